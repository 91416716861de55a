/*
 * Builds the 票据库存情况统计 window, made of a title, a grid with two fixed columns, the statistics
 * buttons and a status bar. The type columns are fixed once, at construction, from
 * typesByCodeLength, and their codes are kept in m_typeCodes in column order. count fills the grid
 * from stockByState using those same codes, which keeps the cells under their headings. Export
 * hands the grid to the report export window.
 */
#include "StockStatisticsWindow.h"

#include "QueryWindowParts.h"
#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "platform/paint/FlexGrid.h"
#include "report/ExportWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace fin {

StockStatisticsWindow::StockStatisticsWindow(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_queries(session.db())
{
    setObjectName(QStringLiteral("frm票据库存情况统计"));
    setWindowTitle(QStringLiteral("票据库存情况统计"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 480);

    auto *layout = new QVBoxLayout(this);
    addTitle(this, layout, QStringLiteral("票据库存情况表"));
    m_stockGrid = newControl<FlexGrid>(this, QStringLiteral("MSFlexGrid1"));
    // The two fixed columns are 序 and 票据状态.
    m_stockGrid->setFixedCols(2);
    layout->addWidget(m_stockGrid, 1);
    auto *panelRow = new QHBoxLayout;
    panelRow->addStretch(1);
    const StatisticsButtons buttons = addStatisticsButtons(this);
    panelRow->addWidget(buttons.panel);
    layout->addLayout(panelRow);
    QLabel *panels[7] = {};
    layout->addWidget(statusBarWithPanels(this, panels, {}, {}, QStringLiteral("票据库存情况统计"),
                                          m_session.clock()));

    connect(buttons.count, &QPushButton::clicked, this, &StockStatisticsWindow::count);
    connect(buttons.exportToExcel, &QPushButton::clicked, this,
            &StockStatisticsWindow::exportToExcel);
    connect(buttons.exit, &QPushButton::clicked, this, [this] { UnloadWindow(this); });
    // Each time the window becomes the active child, it is maximised in its frame.
    onBecomingActiveChild(this, [this] { maximiseInFrame(this); });
    buildTypeColumns();
}

void StockStatisticsWindow::buildTypeColumns()
{
    m_typeCodes.clear();
    QStringList headings{QStringLiteral("序"), QStringLiteral("票据状态")};
    guarded(m_session.prompter(), [&] {
        // Codes and headings are appended in the same loop, so m_typeCodes always matches the type
        // columns one to one.
        for (const ReceiptTypeColumn &t : m_queries.typesByCodeLength()) {
            m_typeCodes << t.code;
            headings << t.heading();
        }
    });
    setGridColumns(*m_stockGrid, headings, {FlexGrid::LeftCenter, FlexGrid::LeftCenter});
}

void StockStatisticsWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // On every resize the columns from 票据状态 through the last one are stretched.
    StretchGridColumns(*m_stockGrid, 1, m_stockGrid->cols() - 1, 40);
}

void StockStatisticsWindow::count()
{
    guarded(m_session.prompter(), [&] {
        BusyPointer busy;
        // Cutting the grid back to one row drops the previous count's rows before the new rows are
        // set.
        m_stockGrid->setRows(1);
        m_stockGrid->setDataRows(m_queries.stockByState(m_typeCodes));
        m_stockGrid->clearSelection();
    });
}

void StockStatisticsWindow::exportToExcel()
{
    showExportWindow(m_session.report(), *m_stockGrid, QStringLiteral("票据库存情况表"),
                     QStringLiteral("票据库存情况表"), this);
}

} // namespace fin
