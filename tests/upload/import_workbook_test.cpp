/*
 * Checks the writer of the voucher import workbook and the export flow around it by reading each
 * written .xlsx back through Python's openpyxl. sampleInput builds a heading row plus two voucher
 * lines from line(), and the fixtures write it with writeImportWorkbook or exportImportWorkbook,
 * then compare cells' values, types, number formats, look and column widths. ImportExportTest
 * drives the export through FixedChooser in place of the save dialog and a ScriptedPrompter,
 * checking the messages and that a failed or cancelled export leaves the folder holding only the
 * old workbook or nothing. The disk tests skip whenever a SmallDisk cannot be mounted.
 */
#include "platform/base/Prompter.h"
#include "platform/files/Workbook.h"
#include "report/ReportTestSupport.h"
#include "support/DiskFullForAMoment.h"
#include "support/SmallDisk.h"
#include "upload/ImportWorkbook.h"
#include "upload/UploadLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace fin::test {
namespace {

using upload::ImportWorkbookInput;

// One line of the import layout: the credit line of a voucher, changed where
// a test needs it.
QStringList line(int row, std::initializer_list<std::pair<int, QString>> cells = {})
{
    // Seventy empty strings, so every index up to 69 can be assigned; an index left unset stays
    // empty and reads back as None, as B2 (index 2) does.
    QStringList l(70);
    // Index 0 is the row number; the sheet starts at index 1, so sheet column A holds l[1] and,
    // for instance, sheet column M holds l[13].
    l[0] = QString::number(row);
    l[1] = QStringLiteral("01");
    l[3] = QStringLiteral("2024-01-31");
    l[4] = QStringLiteral("1");
    l[5] = QStringLiteral("收");
    l[6] = QStringLiteral("0001");
    l[7] = QStringLiteral("1");
    l[8] = QStringLiteral("翠湖花园收物业费");
    l[9] = QStringLiteral("5101001");
    l[10] = QStringLiteral("BB01");
    l[11] = QStringLiteral("1");
    l[12] = QStringLiteral("0");
    l[13] = QStringLiteral("1234.50");
    l[14] = QStringLiteral("0");
    l[15] = QStringLiteral("0");
    l[17] = QStringLiteral("1234.50");
    l[21] = QStringLiteral("1");
    l[22] = QStringLiteral("FALSE");
    l[27] = QStringLiteral("SK-2024-001");
    l[29] = QStringLiteral("6");
    l[34] = QStringLiteral("项目核算");
    l[35] = QStringLiteral("0102");
    l[66] = QStringLiteral("2024-01-31");
    l[69] = QStringLiteral("17");
    // Overrides apply after the defaults, so a pair can also clear one, as {17, QString()} empties
    // the credit amount.
    for (const auto &[col, text] : cells) {
        l[col] = text;
    }
    return l;
}

ImportWorkbookInput sampleInput()
{
    // Sheet row 2 moves the amount from index 17 to 16 and sets the entry number to 2; sheet row 3
    // puts number-like strings into columns 14, 15, 18, 19, 20 and 23 to show which ones become
    // numbers and which stay text.
    ImportWorkbookInput in;
    in.voucherRows = {importHeadings(),
                      line(1, {{7, QStringLiteral("2")},
                               {12, QStringLiteral("1")},
                               {16, QStringLiteral("1234.50")},
                               {17, QString()}}),
                      line(2, {{14, QStringLiteral("-.5")},
                               {15, QStringLiteral("1.")},
                               {18, QStringLiteral("1e")},
                               {19, QStringLiteral(".")},
                               {20, QStringLiteral("2E3")},
                               {23, QStringLiteral("+7")}})};
    // Widths are in twips, one per list index; indices 68 and 69 get 0, matching the two columns
    // the sheet leaves out. Index 1, sheet column A, gets 550 + 110 = 660.
    for (int col = 0; col < 70; ++col) {
        in.voucherWidths << (col >= 68 ? 0 : 550 + col * 110);
    }
    in.cashFlowHeadings = fin::cashFlowHeadings();
    // Forty cash-flow widths rising from 1100 twips in steps of 11, so the last one, index 39, is
    // 1529.
    for (int col = 0; col < 40; ++col) {
        in.cashFlowWidths << 1100 + col * 11;
    }
    return in;
}

// Every written cell of a workbook as openpyxl reads it, with its look, and the
// sheets' column widths.
QJsonObject readBack(const QString &path)
{
    // Prints one JSON object: the sheet names, and per sheet every cell by coordinate, only the
    // columns whose width is set, and max_row and max_column. A fill is reported only when it is
    // solid; "quoted" reads the cell style's quotePrefix flag.
    const char *script = R"PY(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames}
for ws in wb.worksheets:
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            b = c.border
            cells[c.coordinate] = {
                "value": c.value, "type": type(c.value).__name__, "format": c.number_format,
                "font": c.font.name, "size": c.font.sz, "bold": bool(c.font.b),
                "fill": (c.fill.fgColor.rgb if c.fill.fill_type == "solid" else None),
                "borders": [s.style for s in (b.left, b.right, b.top, b.bottom)],
                "align": c.alignment.horizontal, "quoted": bool(c._style.quotePrefix)}
    widths = {k: d.width for k, d in ws.column_dimensions.items() if d.width}
    out[ws.title] = {"cells": cells, "widths": widths, "rows": ws.max_row, "cols": ws.max_column}
print(json.dumps(out, ensure_ascii=False))
)PY";
    QString error;
    const QString out = runTool(pythonWithOpenpyxl(),
                                {QStringLiteral("-c"), QString::fromUtf8(script), path}, &error);
    // EXPECT rather than ASSERT, since the function returns a value; on failure the empty output
    // parses to an empty object and every later lookup compares as missing.
    EXPECT_FALSE(out.isEmpty()) << error.toStdString();
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

// Gives each test a fresh temporary folder and a workbook path inside it; SetUp stops the test
// when no python3 with openpyxl is found.
class ImportWorkbookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pythonWithOpenpyxl().isEmpty()) << "python3 with openpyxl is needed";
        path = dir.filePath(QStringLiteral("凭证.xlsx"));
    }

    // Returns an empty object when the sheet or the cell is absent, so a missing cell fails the
    // value comparison instead of crashing.
    QJsonObject cell(const QJsonObject &book, const QString &sheet, const QString &name)
    {
        return book[sheet].toObject()[QStringLiteral("cells")].toObject()[name].toObject();
    }

    QTemporaryDir dir;
    QString path;
};

// Sheet column col - 1 holds heading index col, so index 0's heading and the two hidden ones at 68
// and 69 never appear.
TEST_F(ImportWorkbookTest, VoucherSheetHoldsGridColumnsOneTo67CellByCell)
{
    upload::writeImportWorkbook(path, sampleInput());
    const QJsonObject book = readBack(path);
    ASSERT_EQ(book[QStringLiteral("sheets")].toArray(),
              QJsonArray({QStringLiteral("凭证"), QStringLiteral("现金流量")}));
    const QJsonObject sheet = book[QStringLiteral("凭证")].toObject();
    // One heading row plus the two voucher lines of sampleInput.
    EXPECT_EQ(sheet[QStringLiteral("rows")].toInt(), 3);
    EXPECT_EQ(sheet[QStringLiteral("cols")].toInt(), 67); // not 序, not the hidden two

    const QStringList headings = importHeadings();
    for (int col = 1; col <= 67; ++col) {
        EXPECT_EQ(cell(book, QStringLiteral("凭证"), cellName(0, col - 1))[QStringLiteral("value")]
                      .toString(),
                  headings[col])
            << col;
    }
    // The package reads its headings with their blanks, typing slips included.
    EXPECT_EQ(cell(book, QStringLiteral("凭证"), QStringLiteral("B1"))[QStringLiteral("value")]
                  .toString(),
              QStringLiteral("记账日起 "));
    EXPECT_EQ(
        cell(book, QStringLiteral("凭证"), cellName(0, 56))[QStringLiteral("value")].toString(),
        QStringLiteral("名称8  "));

    // I2 ("5101001") stays quoted text while AI2 ("0102") becomes the integer 102, so whether a
    // digit string is kept as text depends on its column, not its contents; text columns carry the
    // "@" format and the quote prefix.
    struct Case
    {
        const char *cell;
        QJsonValue value;
        const char *type;
        const char *format;
        bool quoted;
    };
    const Case cases[] = {
        {"A2", 1, "int", "General", false},                              // "01"
        {"B2", QJsonValue(), "NoneType", "General", false},              // empty
        {"C2", QStringLiteral("2024-01-31"), "str", "@", true},          // 业务日期
        {"D2", 1, "int", "General", false},                              // 会计期间
        {"E2", QStringLiteral("收"), "str", "General", false},           // 凭证类型
        {"F2", QStringLiteral("0001"), "str", "@", true},                // 凭证号
        {"G2", 2, "int", "General", false},                              // 分录号
        {"I2", QStringLiteral("5101001"), "str", "@", true},             // 科目代号
        {"J2", QStringLiteral("BB01"), "str", "General", false},         // 币种
        {"M2", 1234.5, "float", "#0.00", false},                         // 原币金额
        {"P2", 1234.5, "float", "#0.00", false},                         // 借方金额
        {"Q2", QJsonValue(), "NoneType", "#0.00", false},                // 贷方金额 empty
        {"P3", QJsonValue(), "NoneType", "#0.00", false},                // 借方金额 empty
        {"Q3", 1234.5, "float", "#0.00", false},                         // 贷方金额
        {"V2", false, "bool", "General", false},                         // 过账标记 FALSE
        {"AA2", QStringLiteral("SK-2024-001"), "str", "General", false}, // 参考信息
        {"AI2", 102, "int", "General", false},                           // 编码1 "0102"
        {"N3", -0.5, "float", "General", false},                         // "-.5"
        {"O3", 1, "int", "General", false},                              // "1."
        {"R3", QStringLiteral("1e"), "str", "General", false},           // not a number
        {"S3", QStringLiteral("."), "str", "General", false},            // not a number
        {"T3", 2000, "int", "General", false},                           // "2E3"
        {"W3", 7, "int", "General", false},                              // "+7"
        {"BN2", QStringLiteral("2024-01-31"), "str", "@", true},         // 辅助账业务日期
        {"BO2", QJsonValue(), "NoneType", "General", false},             // 到期日
    };
    // Each mismatch names the cell, so one failing case does not hide the rest.
    for (const Case &c : cases) {
        const QJsonObject got = cell(book, QStringLiteral("凭证"), QString::fromLatin1(c.cell));
        EXPECT_EQ(got[QStringLiteral("value")], c.value) << c.cell;
        EXPECT_EQ(got[QStringLiteral("type")].toString(), QLatin1String(c.type)) << c.cell;
        EXPECT_EQ(got[QStringLiteral("format")].toString(), QLatin1String(c.format)) << c.cell;
        EXPECT_EQ(got[QStringLiteral("quoted")].toBool(), c.quoted) << c.cell;
    }
}

// Every checked cell, headings and data alike, is 9-point 微软雅黑 with thin borders on all four
// sides; only heading cells are bold, filled FFC0C0FF and centred.
TEST_F(ImportWorkbookTest, BlockIsBorderedInSmallFontAndHeadingsAreColouredBold)
{
    upload::writeImportWorkbook(path, sampleInput());
    const QJsonObject book = readBack(path);
    const QJsonArray thin = {QStringLiteral("thin"), QStringLiteral("thin"), QStringLiteral("thin"),
                             QStringLiteral("thin")};
    struct Case
    {
        const char *sheet;
        const char *cell;
        bool bold;
        bool filled;
        const char *align; // "" for none
    };
    // Data alignment follows the column: G, K, L and AC centred, the amount columns M, P and Q
    // right-aligned, the rest with none; an empty align string stands for none.
    const Case cases[] = {
        {"凭证", "A1", true, true, "center"},      {"凭证", "BO1", true, true, "center"},
        {"凭证", "A2", false, false, ""},          {"凭证", "B3", false, false, ""},
        {"凭证", "C2", false, false, ""},          {"凭证", "G2", false, false, "center"},
        {"凭证", "K2", false, false, "center"},    {"凭证", "L3", false, false, "center"},
        {"凭证", "AC2", false, false, "center"},   {"凭证", "M3", false, false, "right"},
        {"凭证", "P3", false, false, "right"},     {"凭证", "Q2", false, false, "right"},
        {"凭证", "BO3", false, false, ""},         {"现金流量", "A1", true, true, "center"},
        {"现金流量", "AN1", true, true, "center"},
    };
    for (const Case &c : cases) {
        const QJsonObject got = cell(book, QString::fromUtf8(c.sheet), QString::fromLatin1(c.cell));
        const std::string where = std::string(c.sheet) + " " + c.cell;
        EXPECT_EQ(got[QStringLiteral("font")].toString(), QStringLiteral("微软雅黑")) << where;
        EXPECT_EQ(got[QStringLiteral("size")].toDouble(), 9) << where;
        EXPECT_EQ(got[QStringLiteral("borders")].toArray(), thin) << where;
        EXPECT_EQ(got[QStringLiteral("bold")].toBool(), c.bold) << where;
        EXPECT_EQ(got[QStringLiteral("fill")].toString(),
                  c.filled ? QStringLiteral("FFC0C0FF") : QString())
            << where;
        EXPECT_EQ(got[QStringLiteral("align")].toString(), QString::fromLatin1(c.align)) << where;
    }
}

// The cash-flow sheet carries only the forty headings of in.cashFlowHeadings, in one row, with its
// own widths.
TEST_F(ImportWorkbookTest, CashFlowSheetIsOneRowOfFortyHeadingsAndWidthsComeFromTwips)
{
    const ImportWorkbookInput in = sampleInput();
    upload::writeImportWorkbook(path, in);
    const QJsonObject book = readBack(path);
    const QJsonObject cash = book[QStringLiteral("现金流量")].toObject();
    EXPECT_EQ(cash[QStringLiteral("rows")].toInt(), 1);
    EXPECT_EQ(cash[QStringLiteral("cols")].toInt(), 40);
    for (int col = 0; col < 40; ++col) {
        EXPECT_EQ(cell(book, QStringLiteral("现金流量"), cellName(0, col))[QStringLiteral("value")]
                      .toString(),
                  in.cashFlowHeadings[col]);
    }
    // The cash-flow layout's last heading is the one without a closing blank.
    EXPECT_EQ(cell(book, QStringLiteral("现金流量"), QStringLiteral("AN1"))[QStringLiteral("value")]
                  .toString(),
              QStringLiteral("名称8"));
    // Unlike AN1, the heading beside it keeps its trailing blank, so headings are written exactly
    // as given.
    EXPECT_EQ(cell(book, QStringLiteral("现金流量"), QStringLiteral("AM1"))[QStringLiteral("value")]
                  .toString(),
              QStringLiteral("编码8 "));

    // The spreadsheet stores a width with its cell padding: 0.71 more than
    // the width set (twips / 110) for the default font.
    struct Case
    {
        const char *sheet;
        const char *column;
        double twips;
    };
    // Each voucher twips value is the width of the list index one past the sheet column, since
    // column A holds index 1: BO is index 67, 550 + 67 * 110 = 7920 twips, which is 72 + 0.71 =
    // 72.71 read back; cash-flow A is 1100 / 110 + 0.71 = 10.71.
    const Case cases[] = {
        {"凭证", "A", 550 + 110.0},         {"凭证", "P", 550 + 16 * 110.0},
        {"凭证", "BO", 550 + 67 * 110.0},   {"现金流量", "A", 1100},
        {"现金流量", "AN", 1100 + 39 * 11},
    };
    for (const Case &c : cases) {
        const double width = book[QString::fromUtf8(c.sheet)]
                                 .toObject()[QStringLiteral("widths")]
                                 .toObject()[QString::fromLatin1(c.column)]
                                 .toDouble();
        // The tolerance of 0.15 allows for how the stored width is rounded.
        EXPECT_NEAR(width, c.twips / 110 + 0.71, 0.15) << c.sheet << " " << c.column;
    }
}

// Only the last path component's suffix changes: ".xls" becomes ".xlsx", ".xlsx" stays, a dot in a
// folder name like v1.2 is ignored, "a.b.xls" keeps "a.b", and ".hidden" is treated as having no
// suffix and gains ".xlsx".
TEST(ImportWorkbookPath, OnlyTheFileNamesSuffixBecomesXlsx)
{
    const struct
    {
        const char *chosen;
        const char *path;
    } cases[] = {
        {"/data/凭证数据_20240101_20240131.xls", "/data/凭证数据_20240101_20240131.xlsx"},
        {"/data/凭证数据.xlsx", "/data/凭证数据.xlsx"},
        {"/data/v1.2/凭证数据", "/data/v1.2/凭证数据.xlsx"},
        {"/data/v1.2/a.b.xls", "/data/v1.2/a.b.xlsx"},
        {"/data/.hidden", "/data/.hidden.xlsx"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(upload::importWorkbookPath(QString::fromUtf8(c.chosen)),
                  QString::fromUtf8(c.path))
            << c.chosen;
    }
    // The proposed name joins the two dates as yyyyMMdd after a fixed prefix.
    EXPECT_EQ(upload::proposedImportFileName(QDate(2024, 1, 1), QDate(2024, 1, 31)),
              QStringLiteral("凭证数据_20240101_20240131"));
}

// Answers the save dialog with a fixed file and records what it was offered.
class FixedChooser final : public upload::SaveFileChooser
{
public:
    // Counts the calls and records the proposed name and filter; the answer starts empty, which
    // the export takes as a cancelled dialog.
    QString chooseSaveFile(const QString &proposedName, const QString &filter) override
    {
        ++calls;
        proposed = proposedName;
        offeredFilter = filter;
        return answer;
    }
    QString answer;
    QString proposed;
    QString offeredFilter;
    int calls = 0;
};

class ImportExportTest : public ImportWorkbookTest
{
protected:
    // The dates are fixed, so the proposed name is always 凭证数据_20240101_20240131.
    bool run(const ImportWorkbookInput &in)
    {
        return upload::exportImportWorkbook(in, QDate(2024, 1, 1), QDate(2024, 1, 31), chooser,
                                            prompter);
    }
    // A file that cannot be opened, including a missing one, reads as empty bytes.
    QByteArray contents(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The planted bytes are no workbook at all, so any later match proves the old file was never
    // replaced or touched.
    void plant(const QString &file, const QByteArray &bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    FixedChooser chooser;
    ScriptedPrompter prompter;
};

// With only the heading row there is nothing to export: false is returned before the dialog is
// opened or any message is shown.
TEST_F(ImportExportTest, HeadingsAloneOrACancelledDialogWriteNothing)
{
    ImportWorkbookInput in = sampleInput();
    in.voucherRows = {importHeadings()};
    EXPECT_FALSE(run(in));
    EXPECT_EQ(chooser.calls, 0);
    EXPECT_TRUE(prompter.entries().empty());

    // The empty default answer cancels: the proposed name and filter are still offered, one
    // message is shown, and the folder stays empty.
    EXPECT_FALSE(run(sampleInput()));
    EXPECT_EQ(chooser.proposed, QStringLiteral("凭证数据_20240101_20240131"));
    // Only what is written is offered: no "*.xls".
    EXPECT_EQ(chooser.offeredFilter, QStringLiteral("电子表 (*.xlsx)"));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("您取消了导出操作！")});
    EXPECT_EQ(prompter.entries().back().title, QStringLiteral("系统提示"));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(ImportExportTest, WritesUnderTheXlsxNameAndAsksBeforeReplacingAFileTheDialogDidNotName)
{
    // The dialog returns an .xls name while the .xlsx name it turns into already exists, so the
    // dialog itself never asked about that file.
    chooser.answer = dir.filePath(QStringLiteral("凭证数据.xls"));
    const QString target = dir.filePath(QStringLiteral("凭证数据.xlsx"));
    plant(target, "old workbook");

    // Declining the replace question counts as cancelling: false, the cancel message, and the old
    // bytes untouched.
    prompter.answer({false});
    EXPECT_FALSE(run(sampleInput()));
    EXPECT_EQ(contents(target), QByteArray("old workbook"));
    EXPECT_EQ(prompter.entries().front().question, true);
    EXPECT_TRUE(prompter.entries().front().text.contains(QStringLiteral("已存在")));
    EXPECT_EQ(prompter.lastText(), QStringLiteral("您取消了导出操作！"));

    prompter.clear();
    // Accepting writes the two-sheet workbook under the .xlsx name; the .xls name from the dialog
    // is never created.
    prompter.answer({true});
    EXPECT_TRUE(run(sampleInput()));
    EXPECT_EQ(prompter.lastText(), QStringLiteral("凭证数据导出成功!"));
    EXPECT_EQ(readBack(target)[QStringLiteral("sheets")].toArray().size(), 2);
    EXPECT_FALSE(QFile::exists(chooser.answer));

    // The dialog itself asked about an .xlsx name: no second question.
    chooser.answer = target;
    prompter.clear();
    EXPECT_TRUE(run(sampleInput()));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("凭证数据导出成功!")});
}

TEST_F(ImportExportTest, AFailedWriteLeavesTheOldFileWholeAndSaysWhy)
{
    chooser.answer = dir.filePath(QStringLiteral("凭证数据.xlsx"));
    plant(chooser.answer, "old workbook");
    ImportWorkbookInput in = sampleInput();
    // Ordinary lines up to row 1999, then one with 40000 characters in column 8, more than the
    // 32767 an xlsx cell can hold, so the write fails only near the end.
    for (int r = 3; r < 2000; ++r) {
        in.voucherRows << line(r);
    }
    in.voucherRows << line(2000, {{8, QString(40000, QLatin1Char('x'))}}); // over a cell's limit
    EXPECT_FALSE(run(in));
    EXPECT_EQ(contents(chooser.answer), QByteArray("old workbook"));
    EXPECT_TRUE(prompter.lastText().startsWith(QStringLiteral("凭证数据导出失败！")));
    // Exactly one file remains, counting hidden ones, so nothing written along the way is left
    // beside the old workbook.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    prompter.clear();
    // A folder that does not exist fails the export with the same message prefix.
    chooser.answer = dir.filePath(QStringLiteral("无此文件夹/凭证数据.xlsx"));
    EXPECT_FALSE(run(sampleInput()));
    EXPECT_TRUE(prompter.lastText().startsWith(QStringLiteral("凭证数据导出失败！")));
}

// On a disk with too little room for the workbook, or room for it but not for
// the copy the text columns' style is marked in: the old workbook stays as it
// was, nothing is left beside it, and the message names the file and says the
// disk is full.
TEST_F(ImportExportTest, OnAFullDiskTheOldWorkbookStaysAndTheMessageSaysWhy)
{
    ImportWorkbookInput in = sampleInput();
    for (int r = 3; r < 200; ++r) {
        in.voucherRows << line(r);
    }
    // Run at 16 KiB and at 64 KiB; each loop pass mounts a new disk and plants a new old workbook.
    for (const int kib : {16, 64}) {
        SCOPED_TRACE(kib);
        SmallDisk disk(kib, 64);
        if (!disk.mounted()) {
            GTEST_SKIP() << disk.whyNot().toStdString();
        }
        chooser.answer = disk.path(QStringLiteral("凭证数据.xlsx"));
        plant(chooser.answer, "old workbook");
        prompter.clear();
        EXPECT_FALSE(run(in));
        // The message gives the path in native separators and ends by saying the file stays as it
        // was.
        EXPECT_EQ(prompter.lastText(),
                  QStringLiteral("凭证数据导出失败！错误描述: 无法写入文件 %1（磁盘已满："
                                 "没有剩余空间，或已不能再建立文件），文件保持原样。")
                      .arg(QDir::toNativeSeparators(chooser.answer)));
        EXPECT_EQ(contents(chooser.answer), QByteArray("old workbook"));
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("凭证数据.xlsx")});
    }
}

// The library's temporary files go beside the workbook, not into the
// system's temporary folder: with that folder full the workbook is written
// whole all the same. Under a file-size limit the sheet the library writes is
// cut short where the limit stands, which the library does not notice; read
// back, such a workbook is not put in place: the old one stays, or none is
// made, and the message says why.
TEST_F(ImportExportTest, AWorkbookCutShortIsNeverPutInPlace)
{
    ImportWorkbookInput in = sampleInput();
    for (int r = 3; r < 300; ++r) {
        in.voucherRows << line(r);
    }
    // This disk is filled and then used as the temporary folder in the cases that need a full one.
    SmallDisk temp(16, 64);
    if (!temp.mounted()) {
        GTEST_SKIP() << temp.whyNot().toStdString();
    }
    temp.fillSpace();
    enum class Trouble { FullTempFolder, FileSizeLimit };
    const struct
    {
        const char *name;
        Trouble trouble;
        bool existing;
    } cases[] = {
        {"temporary folder full, new file", Trouble::FullTempFolder, false},
        {"temporary folder full, existing file", Trouble::FullTempFolder, true},
        {"file-size limit, new file", Trouble::FileSizeLimit, false},
        {"file-size limit, existing file", Trouble::FileSizeLimit, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        chooser.answer = QDir(folder.path()).filePath(QStringLiteral("凭证数据.xlsx"));
        if (c.existing) {
            plant(chooser.answer, "old workbook");
        }
        prompter.clear();
        // With the temporary folder on the full disk the export still succeeds, and row 300's
        // entry number, l[7] = "1", reads back as 1.
        if (c.trouble == Trouble::FullTempFolder) {
            const TempFolderAt full(temp.path());
            EXPECT_TRUE(run(in));
            EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("凭证数据导出成功!")});
            const QJsonObject book = readBack(chooser.answer);
            EXPECT_EQ(book[QStringLiteral("凭证")].toObject()[QStringLiteral("rows")].toInt(), 300);
            EXPECT_EQ(cell(book, QStringLiteral("凭证"), QStringLiteral("G300"))
                          .value(QStringLiteral("value"))
                          .toInt(),
                      1);
        } else {
            {
                // The inner block lifts the limit before the checks, so reading the file back and
                // listing the folder run without it.
                const FileSizeLimit limit(64 * 1024);
                ASSERT_TRUE(limit.set());
                EXPECT_FALSE(run(in));
            }
            // The message ends by saying the file stays as it was when one existed, or that no
            // file was made when none did.
            EXPECT_EQ(
                prompter.texts(),
                QStringList{QStringLiteral("凭证数据导出失败！错误描述: 无法写入文件 %1（文件超出了"
                                           "允许的大小），%2")
                                .arg(QDir::toNativeSeparators(chooser.answer),
                                     c.existing ? QStringLiteral("文件保持原样。")
                                                : QStringLiteral("没有建立这个文件。"))});
            EXPECT_EQ(QFileInfo::exists(chooser.answer), c.existing);
            if (c.existing) {
                EXPECT_EQ(contents(chooser.answer), QByteArray("old workbook"));
            }
        }
        // Nothing but the workbook, if any, is left in its folder.
        const QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, QFileInfo::exists(chooser.answer)
                            ? QStringList{QStringLiteral("凭证数据.xlsx")}
                            : QStringList());
    }
}

// Another program fills the disk while the import workbook is written, and
// frees it a few writes later: the workbook said to be exported reads whole
// with every voucher line and every cell as written, or the export fails
// naming the file and the disk and the old workbook (or none) stays as it
// was. Many lines with the disk full for 8 writes at 3 places; and 300 lines
// with a 3,000-character text with one write lost at each of 40 places, which
// leaves the sheet well-formed with every line and a line short of columns
// unless the cells are read back too.
TEST_F(ImportExportTest, ADiskFullForAMomentNeverPutsABrokenWorkbookInPlace)
{
    // The disk's folder and workbook path stay the same for every shape and case; only its
    // contents are reset between attempts.
    SmallDisk disk(24 * 1024, 256);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    const struct
    {
        const char *name;
        int lines;
        int text; // the length of column 8's text; 0: a short one
        int span;
        int places;
    } shapes[] = {
        {"many lines", 1500, 0, 8, 3},
        {"long lines", 300, 3000, 1, 40},
    };
    // A proper workbook written outside the small disk supplies the old bytes for the
    // existing-workbook cases.
    const QString kept = dir.filePath(QStringLiteral("kept.xlsx"));
    upload::writeImportWorkbook(kept, sampleInput());
    const QString folder = disk.path(QStringLiteral("凭证"));
    ASSERT_TRUE(QDir().mkpath(folder));
    chooser.answer = QDir(folder).filePath(QStringLiteral("凭证数据.xlsx"));
    for (const auto &shape : shapes) {
        SCOPED_TRACE(shape.name);
        ImportWorkbookInput in = sampleInput();
        for (int r = 3; r < shape.lines; ++r) {
            // Pieces are appended until the text reaches shape.text and then cut to exactly that
            // length: at 3000 the text is always 3000 characters long, and at 0 a single
            // scrambled(r) is used.
            QString text = scrambled(r);
            while (text.size() < shape.text) {
                text += scrambled(r * 17 + int(text.size()));
            }
            in.voucherRows << line(
                r, {{8, shape.text > 0 ? text.left(shape.text) : text}, {27, scrambled(-r)}});
        }
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(existing ? "over an existing workbook" : "a new workbook");
            const QByteArray old = existing ? fileBytes(kept) : QByteArray();
            // The check receives the path, the bytes that must survive a failure (empty for a new
            // workbook) and the prefix each failure message must start with.
            FullMomentCheck check(pythonWithOpenpyxl(), chooser.answer, old,
                                  QStringLiteral("凭证数据导出失败！错误描述: "));
            // A non-empty return means the disk-full moments could not be staged, and the case is
            // skipped.
            const QString whyNot = exportWithDiskFullForAMoment(
                disk,
                [&] {
                    // Before each attempt the workbook is removed, the old bytes are put back when
                    // one exists, and the prompter is cleared, so every attempt starts from the
                    // same state.
                    QFile::remove(chooser.answer);
                    if (existing) {
                        ASSERT_TRUE(putBytes(chooser.answer, old));
                    }
                    prompter.clear();
                },
                [&] {
                    // A success has to show the success message alone; a failure returns the last
                    // message for the check to judge.
                    if (run(in)) {
                        EXPECT_EQ(prompter.texts(),
                                  QStringList{QStringLiteral("凭证数据导出成功!")});
                        return QString();
                    }
                    return prompter.lastText();
                },
                std::ref(check), shape.span, shape.places);
            if (!whyNot.isEmpty()) {
                GTEST_SKIP() << whyNot.toStdString();
            }
            // At least one staged moment has to have ended in a refused export, or the disk-full
            // path was never reached.
            EXPECT_GT(check.refused(), 0);
        }
    }
}

} // namespace
} // namespace fin::test
