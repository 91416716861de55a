#pragma once

#include "payroll/BonusHistory.h"
#include "payroll/BonusPayment.h"
#include "platform/base/ReportContext.h"

#include <QString>

#include <vector>

class QWidget;

namespace fin {

class Sheet;

// Prints the payment list as the roster "名册" (no subtitle, the signature
// line under the table, the stored-card column left out). The print dialog
// opens over parent.
void printBonusRoll(const ReportContext &report, const std::vector<BonusRow> &rows,
                    QWidget *parent = nullptr);

// The worksheet "清单": 姓名, 卡号 and 金额 of every row; the card is kept as
// text, the amount is a number shown with two decimals (typed entry).
Sheet bonusListSheet(const std::vector<BonusRow> &rows);
// The worksheet "详细清单": the roster's heading row and one row per line; the
// employee number and identity card are kept as text, the amount is a number.
Sheet bonusRosterSheet(const std::vector<BonusSheetLineRow> &lines);

// Before the "清单" of rows goes to the bank: true when every row can be paid,
// or when the clerk, told which rows a payout refuses and why, still wants
// the list (the question defaults to No).
bool confirmListOfUnpayableRows(Prompter &prompter, const std::vector<BonusRow> &rows);

// Write the sheet into the workbook chosen (see xlsxFileName; the other
// sheets of an existing workbook stay as they are) and open it with the
// desktop's program. An empty name (a cancelled dialog) does nothing; a
// failure is shown. Returns the file written, or an empty text.
QString exportBonusList(const ReportContext &report, const QString &chosen,
                        const std::vector<BonusRow> &rows);
QString exportBonusRoster(const ReportContext &report, const QString &chosen,
                          const std::vector<BonusSheetLineRow> &lines);

} // namespace fin
