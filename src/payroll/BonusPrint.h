#pragma once

#include "payroll/BonusPayment.h"
#include "platform/ReportContext.h"

#include <QString>

#include <vector>

class QWidget;

namespace fin {

class Sheet;

// One line of a payout's roster: a bonus-sheet line with the employee's staff
// record (category and identity card empty when there is none).
struct BonusRosterLine
{
    QString department; // 部门编号, a blank, 部门名称
    QString post;       // 岗位编号, a blank, 岗位名称
    QString category;   // 员工类别
    QString employee;   // 工号
    QString name;
    Money amount;
    QString idCard; // 身份证号码
};

// Prints the payment list as the roster "名册" (no subtitle, the signature
// line under the table, the stored-card column left out). The print dialog
// opens over parent.
void printBonusRoll(const ReportContext &report, const std::vector<BonusRow> &rows,
                    QWidget *parent = nullptr);

// The worksheet "清单": 姓名, 卡号 and 金额 of every row; card and amount are
// kept as text.
Sheet bonusListSheet(const std::vector<BonusRow> &rows);
// The worksheet "详细清单": the roster's heading row and one row per line; the
// employee number and identity card are kept as text, the amount is a number.
Sheet bonusRosterSheet(const std::vector<BonusRosterLine> &lines);

// The file a chosen name is written to: a name ending in ".xls" or without a
// suffix gets ".xlsx".
QString bonusWorkbookPath(const QString &chosen);

// Write the sheet into the workbook chosen (see bonusWorkbookPath; the other
// sheets of an existing workbook stay as they are) and open it with the
// desktop's program. An empty name (a cancelled dialog) does nothing; a
// failure is shown. Returns the file written, or an empty text.
QString exportBonusList(const ReportContext &report, const QString &chosen,
                        const std::vector<BonusRow> &rows);
QString exportBonusRoster(const ReportContext &report, const QString &chosen,
                          const std::vector<BonusRosterLine> &lines);

} // namespace fin
