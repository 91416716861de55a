#pragma once

#include "TaxDeregistration.h"
#include "app/Session.h"

#include <QWidget>

class QLineEdit;
class QPushButton;
class QStatusBar;

namespace fin {

class FlexGrid;

// 票据注销记录: the deregistration records in a date range and the books of
// the record clicked. Reads only.
class TaxDeregistrationRecordsWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TaxDeregistrationRecordsWindow(Session &session, QWidget *parent = nullptr);

    void load();
    void refreshOnActivation();
    void refreshList();
    void showClickedRecord();
    void exitWindow();

private:
    void buildControls();

    Session &m_session;
    TaxDeregistration m_deregistration;
    // The records listed, in the grid's order.
    std::vector<DeregistrationRecordRow> m_recordRows;

    QLineEdit *m_dateBoxes[2] = {};
    FlexGrid *m_recordGrid = nullptr;
    FlexGrid *m_lineGrid = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_exit = nullptr;
    QStatusBar *m_statusBar = nullptr;
};

// Opens the one records window beside the caller.
TaxDeregistrationRecordsWindow *showDeregistrationRecords(Session &session, QWidget *caller);

} // namespace fin
