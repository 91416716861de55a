/*
 * Builds pieces the receipt query windows share: a grid heading row, a centred title with its unit
 * line, an unconnected button panel and a seven-panel status bar. Every control gets an object
 * name through newControl, and statusBarWithPanels later finds its labels by name.
 */
#include "QueryWindowParts.h"

#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "platform/paint/FlexGrid.h"
#include "platform/paint/GridDesign.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

namespace fin {

void setGridColumns(FlexGrid &grid, const QStringList &headings, const std::vector<int> &aligns)
{
    // Drops every data row first, so a caller that wants a blank row must add it afterwards.
    grid.setRows(1);
    std::vector<GridColumn> columns;
    for (int c = 0; c < headings.size(); ++c) {
        // Columns beyond the end of aligns get General; a General column's heading is centred,
        // while any other heading keeps its column's alignment.
        const int align = c < static_cast<int>(aligns.size()) ? aligns[c] : FlexGrid::General;
        columns.push_back(
            {.heading = headings[c],
             .alignment = align,
             .headingAlignment = align == FlexGrid::General ? FlexGrid::CenterCenter : align});
    }
    applyGridDesign(grid, columns, FlexGrid::headingFit(240));
}

void addTitle(QWidget *window, QBoxLayout *layout, const QString &title)
{
    auto *heading = newControl<QLabel>(window, QStringLiteral("Label1"), title);
    heading->setAlignment(Qt::AlignCenter);
    QFont titleFont = heading->font();
    // The title is 1.6 times the label's default size, so 9 pt becomes 14.4 pt.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    heading->setFont(titleFont);
    layout->addWidget(heading);
    auto *unit = newControl<QLabel>(window, QStringLiteral("Label2"), QStringLiteral("单位：本"));
    unit->setAlignment(Qt::AlignRight);
    layout->addWidget(unit);
}

StatisticsButtons addStatisticsButtons(QWidget *parent)
{
    StatisticsButtons b;
    b.panel = newControl<QWidget>(parent, QStringLiteral("Picture1"));
    auto *row = new QHBoxLayout(b.panel);
    row->setContentsMargins(0, 0, 0, 0);
    b.count = newControl<QPushButton>(b.panel, QStringLiteral("Command4"), QStringLiteral("统计"));
    b.exportToExcel =
        newControl<QPushButton>(b.panel, QStringLiteral("Command6"), QStringLiteral("输出EXCEL"));
    b.exit = newControl<QPushButton>(b.panel, QStringLiteral("Command3"), QStringLiteral("退出"));
    row->addWidget(b.count);
    row->addWidget(b.exportToExcel);
    row->addWidget(b.exit);
    // The buttons are returned unconnected; the caller wires each one to its handler.
    return b;
}

QStatusBar *statusBarWithPanels(QWidget *window, QLabel *(&panels)[7], const QString &deptName,
                                const QString &postName, const QString &message, const Clock &clock)
{
    auto *bar = newControl<QStatusBar>(window, QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    fillStatusBar(*bar,
                  {QStringLiteral("部门"), deptName, QStringLiteral("岗位"), postName, message},
                  clock, 5);
    // The panels keep the names they had in these windows: Panel1 .. Panel7.
    for (int i = 0; i < 7; ++i) {
        // Relies on fillStatusBar having made labels named StatusBar1(1) to StatusBar1(7). Each
        // label is found and then renamed, so a second lookup by the old name finds nothing.
        panels[i] = bar->findChild<QLabel *>(QStringLiteral("StatusBar1(%1)").arg(i + 1));
        panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
    }
    return bar;
}

} // namespace fin
