#pragma once

#include <QStringList>

#include <vector>

class QBoxLayout;
class QLabel;
class QPushButton;
class QStatusBar;
class QWidget;

namespace fin {

class Clock;
class FlexGrid;

// Parts the four receipt query windows share.

// Sets the grid's heading row: each heading with its alignment (data and
// heading alike) and a starting width that fits it; data rows dropped.
void setGridColumns(FlexGrid &grid, const QStringList &headings, const std::vector<int> &aligns);

// The table's title line (Label1) and its unit (Label2) above the grid.
void addTitle(QWidget *window, QBoxLayout *layout, const QString &title);

// The button panel Picture1 of the statistics windows: 统计 (Command4),
// 输出EXCEL (Command6) and 退出 (Command3).
struct StatisticsButtons
{
    QWidget *panel = nullptr;
    QPushButton *count = nullptr;
    QPushButton *exportToExcel = nullptr;
    QPushButton *exit = nullptr;
};
StatisticsButtons addStatisticsButtons(QWidget *parent);

// The status bar StatusBar1 with its seven panels Panel1..Panel7: 部门, the
// department, 岗位, the post, the message (stretched), the date and the time
// kept on the clock.
QStatusBar *statusBarWithPanels(QWidget *window, QLabel *(&panels)[7], const QString &deptName,
                                const QString &postName, const QString &message,
                                const Clock &clock);

} // namespace fin
