#pragma once

#include "ReceiptQueries.h"
#include "app/Session.h"

#include <QWidget>

class QComboBox;

namespace fin {

class FlexGrid;

// 管理处现有票据查询: the books a chosen department holds now.
class HeldBooksWindow : public QWidget
{
    Q_OBJECT

public:
    explicit HeldBooksWindow(Session &session, QWidget *parent = nullptr);

    // Lists the books of the department chosen in the box (none chosen: nothing).
    void showDepartment();

private:
    void load();
    void exportToExcel();

    Session &m_session;
    ReceiptQueries m_queries;
    QComboBox *m_department = nullptr;
    FlexGrid *m_bookGrid = nullptr;
};

} // namespace fin
