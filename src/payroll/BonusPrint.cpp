/*
 * Prints the payment list and writes either the list or a sheet's roster to a workbook.
 * printBonusRoll lays the rows out in a hidden FlexGrid as the window shows them and hands it to
 * printGridReport. bonusListSheet and bonusRosterSheet each build one Sheet from shared cell
 * styles, and exportSheet writes it to the chosen file and opens it. confirmListOfUnpayableRows
 * lets a caller stop a list export when rows would be refused at payout.
 */
#include "payroll/BonusPrint.h"

#include "payroll/PayrollAmount.h"
#include "platform/base/Prompter.h"
#include "platform/base/Shell.h"
#include "platform/files/Workbook.h"
#include "platform/paint/FlexGrid.h"
#include "report/GridReport.h"

#include <QFileInfo>
#include <QFont>
#include <QWidget>

namespace fin {

namespace {

const QString WorkbookFont = QStringLiteral("微软雅黑");
constexpr int Centred = 3;
constexpr int MiddleOfRow = 2;
constexpr int RosterFill = 0x996633; // red 153, green 102, blue 51
constexpr int White = 0xFFFFFF;

// Every workbook cell is bordered and in the workbook font; textFormat keeps a cell's value as
// text.
CellStyle workbookStyle(double size, bool textFormat = false)
{
    CellStyle s;
    s.fontName = WorkbookFont;
    s.fontSize = size;
    s.border = true;
    s.textFormat = textFormat;
    return s;
}

// centred and filled take a copy and change only their own fields, so they compose, as in
// filled(centred(s)).
CellStyle centred(CellStyle s)
{
    s.horizontal = Centred;
    s.vertical = MiddleOfRow;
    return s;
}

CellStyle filled(CellStyle s)
{
    s.fill = RosterFill;
    s.fontColor = White;
    return s;
}

// Writes one sheet, opens the workbook and shows what failed.
QString exportSheet(const ReportContext &report, const QString &chosen, const Sheet &sheet)
{
    // An empty name is a cancelled dialog: nothing is written and the empty result says so.
    if (chosen.isEmpty()) {
        return {};
    }
    const QString path = xlsxFileName(chosen);
    // workbookWriteFailure gives the failure's text, empty when the save went through; on a
    // failure the text is shown, the file is not opened and an empty path is returned.
    const QString failure = workbookWriteFailure([&] { saveSheetToWorkbook(path, sheet); });
    if (!failure.isEmpty()) {
        report.prompter.message(QStringLiteral("导出失败：") + failure, {}, MsgIcon::Information);
        return {};
    }
    // Only a written workbook is opened; its path is returned.
    report.shell.openFile(path);
    return path;
}

} // namespace

void printBonusRoll(const ReportContext &report, const std::vector<BonusRow> &rows, QWidget *parent)
{
    // The list as the window lays it out; a hidden child of parent, so that
    // the print dialog opens over parent's window.
    FlexGrid grid(parent);
    grid.hide();
    grid.setFont(QFont(QStringLiteral("宋体"), 9));
    // Seven columns as in the window, the last at zero width holding the stored cards.
    grid.setCols(7);
    grid.setHeadings({QStringLiteral("序"), QStringLiteral("员工编号"), QStringLiteral("姓名"),
                      QStringLiteral("金额"), QStringLiteral("银行"), QStringLiteral("卡号"),
                      QString()});
    const int widths[] = {600, 1200, 1200, 1300, 2400, 2800, 0};
    for (int c = 0; c < 7; ++c) {
        grid.setColWidth(c, widths[c]);
        grid.setFixedAlignment(c, FlexGrid::CenterCenter);
        // Headings are centred in every column; the amount column (3) is right-aligned, the rest
        // left.
        grid.setColAlignment(c, c == 3 ? FlexGrid::RightCenter : FlexGrid::LeftCenter);
    }
    std::vector<QStringList> data;
    data.reserve(rows.size());
    // Rows are numbered from 1 in the order given; amounts use the same listedPayAmount text as
    // the window, marks included.
    for (size_t i = 0; i < rows.size(); ++i) {
        const BonusRow &r = rows[i];
        data.push_back({QString::number(i + 1), r.employee, r.name, listedPayAmount(r.amount),
                        r.bank, r.card, r.storedCards});
    }
    grid.setDataRows(std::move(data));
    printGridReport(report, grid, {.title = QStringLiteral("名册"), .hiddenColumns = 1});
}

Sheet bonusListSheet(const std::vector<BonusRow> &rows)
{
    Sheet sheet(QStringLiteral("清单"));
    sheet.setTypedEntry(true);
    const CellStyle plain = workbookStyle(9);
    const CellStyle text = workbookStyle(9, true);
    const QString headings[] = {QStringLiteral("姓名"), QStringLiteral("卡号"),
                                QStringLiteral("金额")};
    // Row 0 holds the three centred headings; the rows follow from row 1 in the order given.
    for (int c = 0; c < 3; ++c) {
        sheet.setText(0, c, headings[c]);
        sheet.setStyle(0, c, centred(plain));
    }
    sheet.setColumnWidth(1, 20);
    // The card is kept as text, digits and all; the amount is typed, so it
    // goes in as a number with its two decimals and adds up in the sheet.
    constexpr int Card = 1;
    int row = 1;
    for (const BonusRow &r : rows) {
        // An unpayable row's amount goes in as listedPayAmount shows it; exportList asks about
        // such rows before this runs.
        const QString cells[] = {r.name, r.card, listedPayAmount(r.amount)};
        for (int c = 0; c < 3; ++c) {
            sheet.setText(row, c, cells[c]);
            sheet.setStyle(row, c, c == Card ? text : plain);
        }
        ++row;
    }
    return sheet;
}

Sheet bonusRosterSheet(const std::vector<BonusSheetLineRow> &lines)
{
    Sheet sheet(QStringLiteral("详细清单"));
    sheet.setTypedEntry(true);
    const CellStyle plain = workbookStyle(10.5);
    const CellStyle text = workbookStyle(10.5, true);
    const QStringList headings = {QStringLiteral("序"),   QStringLiteral("所在部门"),
                                  QStringLiteral("岗位"), QStringLiteral("员工类别"),
                                  QStringLiteral("工号"), QStringLiteral("姓名"),
                                  QStringLiteral("金额"), QStringLiteral("身份证")};
    constexpr int Employee = 4;
    constexpr int IdCard = 7;
    // The employee number and ID card columns use text format in the heading row as in the data,
    // and every heading is filled.
    for (int c = 0; c < 8; ++c) {
        sheet.setText(0, c, headings[c]);
        sheet.setStyle(0, c, filled(centred(c == Employee || c == IdCard ? text : plain)));
    }
    int row = 1;
    for (const BonusSheetLineRow &l : lines) {
        const QString cells[] = {QString::number(row), l.department, l.post,          l.category,
                                 l.employee,           l.name,       l.amount.text(), l.idCard};
        for (int c = 0; c < 8; ++c) {
            sheet.setText(row, c, cells[c]);
            const CellStyle &s = c == Employee || c == IdCard ? text : plain;
            // In the data rows only the serial column is filled; the serial equals the sheet row,
            // so the first line is 1.
            sheet.setStyle(row, c, c == 0 ? filled(s) : s);
        }
        ++row;
    }
    // Widths for the serial, department, post, category and ID-card columns; the others keep the
    // default width.
    const std::pair<int, double> widths[] = {{0, 4}, {1, 24}, {2, 28}, {3, 31}, {7, 22}};
    for (const auto &[col, width] : widths) {
        sheet.setColumnWidth(col, width);
    }
    return sheet;
}

bool confirmListOfUnpayableRows(Prompter &prompter, const std::vector<BonusRow> &rows)
{
    // With no refusal there is nothing to ask and the export goes ahead.
    const QStringList refusals = unpayableRows(rows);
    if (refusals.isEmpty()) {
        return true;
    }
    // Each refusal stands on its own line after the count; the default answer is No.
    return prompter.ask(QStringLiteral("清单中有 %1 行的奖金不能支付，支付时会被拒绝：\n%2\n"
                                       "银行若按清单发放，这些行会与本程序的支付记录不符。请先"
                                       "更正奖金单。仍要导出清单吗？")
                            .arg(refusals.size())
                            .arg(refusals.join(QLatin1Char('\n'))),
                        SystemTitle, MsgIcon::Warning, DefaultAnswer::No);
}

QString exportBonusList(const ReportContext &report, const QString &chosen,
                        const std::vector<BonusRow> &rows)
{
    return exportSheet(report, chosen, bonusListSheet(rows));
}

QString exportBonusRoster(const ReportContext &report, const QString &chosen,
                          const std::vector<BonusSheetLineRow> &lines)
{
    return exportSheet(report, chosen, bonusRosterSheet(lines));
}

} // namespace fin
