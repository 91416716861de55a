#pragma once

#include "ReceiptQueries.h"
#include "app/Session.h"

#include <QWidget>

namespace fin {

class FlexGrid;

// 票据库存情况统计: books by state and receipt type, deregistered ones left out.
class StockStatisticsWindow : public QWidget
{
    Q_OBJECT

public:
    explicit StockStatisticsWindow(Session &session, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // One column per receipt type, by the length of its code.
    void buildTypeColumns();
    void count();
    void exportToExcel();

    Session &m_session;
    ReceiptQueries m_queries;
    QStringList m_typeCodes; // the type columns' codes, left to right
    FlexGrid *m_stockGrid = nullptr;
};

} // namespace fin
