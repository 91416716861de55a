/*
 * Tests the bonus exports and the bonus roll print from end to end. Each workbook the exporters
 * write is read back by a Python script using openpyxl. That script dumps cell values, Python
 * types, number formats, fonts, fills, borders, alignment and custom column widths as JSON, and
 * the tests compare the dump against expected tables. The fixture builds two payment rows and
 * three roster lines in SetUp. Every test goes through a test::ReportSession, whose prompter
 * records the messages shown and whose shell records the files opened. Further tests cover merging
 * both exports into one workbook, refusing an unreadable file, a full temporary folder, a
 * file-size limit, a disk that is full for a moment, and the text of a printed PDF.
 */
#include "StoredSum.h"
#include "payroll/BonusPrint.h"
#include "platform/files/Workbook.h"
#include "platform/paint/PageSurface.h"
#include "report/PrintJob.h"
#include "report/WorkbookTestSupport.h"
#include "support/DiskFullForAMoment.h"
#include "support/QtPrinters.h"
#include "support/SmallDisk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace fin {
namespace {

// Every written cell of a workbook as openpyxl reads it: value and its Python
// type, number format, font, fill, borders and alignment; and the sheets'
// custom column widths.
const char *DumpScript = R"PY(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames}
for ws in wb.worksheets:
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is None and not c.has_style:
                continue
            f = c.font
            fill = c.fill.fgColor.rgb if c.fill.fill_type == "solid" else None
            b = c.border
            cells[c.coordinate] = {
                "value": None if c.value is None else str(c.value),
                "type": type(c.value).__name__,
                "format": c.number_format,
                "font": [f.name, f.sz, bool(f.b), f.color.rgb if f.color is not None and f.color.type == "rgb" else None,
                         f.scheme],
                "fill": fill,
                "border": [b.left.style, b.right.style, b.top.style, b.bottom.style],
                "align": [c.alignment.horizontal, c.alignment.vertical]}
    out[ws.title] = {"cells": cells,
                     "widths": {k: v.width for k, v in ws.column_dimensions.items()
                                if v.customWidth}}
print(json.dumps(out, ensure_ascii=False))
)PY";

// Fixture shared by the workbook tests: it holds the interpreter that reads workbooks back, a
// temporary folder for output, a report session and the sample rows.
class BonusWorkbookTest : public ::testing::Test
{
protected:
    // A fatal assertion here stops the test body from running, so every workbook test needs
    // python3 with openpyxl.
    void SetUp() override
    {
        python = test::pythonWithOpenpyxl();
        ASSERT_FALSE(python.isEmpty()) << "python3 with openpyxl is needed";
        // The first row fills every field, including a 19-digit card that would lose precision if
        // it were written as a number.
        BonusRow a;
        a.employee = QStringLiteral("0012");
        a.name = QStringLiteral("王小明");
        a.amount = test::storedSum(QStringLiteral("120.00"));
        a.bank = QStringLiteral("工商银行");
        a.card = QStringLiteral("6222021234567890123"); // 19 digits
        BonusRow b;
        b.employee = QStringLiteral("0013");
        b.name = QStringLiteral("李四");
        // A negative amount is the row the list must mark as 有误 instead of writing it as a number.
        b.amount = test::storedSum(QStringLiteral("-0.05"));
        // This row has no bank, and its card has a leading zero, which only survives if the card
        // is written as text.
        b.card = QStringLiteral("0012345");
        rows = {a, b};
        // The second line has leading and trailing blanks that must be kept, and an empty name,
        // category and ID that must come out as no value. The third line repeats employee 0012
        // with an amount of 300.5 and an ID ending in X.
        lines = {{QStringLiteral("01 财务部"), QStringLiteral("0101 出纳"), QStringLiteral("0012"),
                  QStringLiteral("王小明"), test::storedSum(QStringLiteral("120")),
                  QStringLiteral("正式"), QStringLiteral("110105194912310021")},
                 {QStringLiteral(" 工程部"), QStringLiteral("0201 "), QStringLiteral("00077"),
                  QString(), test::storedSum(QStringLiteral("0.05")), QString(), QString()},
                 {QStringLiteral("01 财务部"), QStringLiteral("0101 出纳"), QStringLiteral("0012"),
                  QStringLiteral("王小明"), test::storedSum(QStringLiteral("300.5")),
                  QStringLiteral("正式"), QStringLiteral("11010519491231002X")}};
    }

    // Runs DumpScript on the given workbook with the interpreter found in SetUp and returns the
    // JSON it prints.
    QJsonObject dump(const QString &path) { return test::scriptJson(python, DumpScript, path); }
    // A missing sheet or cell yields an empty object, because each lookup on an absent key gives
    // an undefined value whose toObject is empty. The A5 check in the roster test relies on this.
    static QJsonObject cell(const QJsonObject &book, const QString &sheet, const QString &name)
    {
        return book[sheet].toObject()[QStringLiteral("cells")].toObject()[name].toObject();
    }
    // The sheet's custom widths are these (the file adds the cell padding).
    static void expectWidths(const QJsonObject &book, const QString &sheet,
                             const std::map<QString, double> &widths)
    {
        // Only columns marked with a custom width appear here, so the size check fails if the
        // exporter sets a width on any column not listed.
        const QJsonObject w = book[sheet].toObject()[QStringLiteral("widths")].toObject();
        EXPECT_EQ(w.size(), static_cast<qsizetype>(widths.size()));
        for (const auto &[col, width] : widths) {
            // The stored width is the requested one plus about 0.71. For example, a requested 20
            // for column B must read back between 20.70 and 20.72.
            EXPECT_NEAR(w[col].toDouble(), width + 0.71, 0.01) << col.toStdString();
        }
    }
    // Every output file lives in the fixture's temporary folder, which is removed when the fixture
    // is destroyed.
    QString file(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Empty when no interpreter with openpyxl was found; SetUp then fails the test.
    QString python;
    QTemporaryDir dir;
    test::ReportSession rs;
    std::vector<BonusRow> rows;
    std::vector<BonusSheetLineRow> lines;
};

// The card stays text with all its digits; the amount is a number shown with
// two decimals, so a sum over the column in the spreadsheet gives the list's
// total (支付合计), which leaves out a row that cannot be paid.
TEST_F(BonusWorkbookTest, ListKeepsCardsAsTextAndAmountsAsNumbers)
{
    // The caller passes an .xls name and gets back the .xlsx path, so the exporter replaces the
    // extension.
    const QString path = exportBonusList(rs.context(), file("清单.xls"), rows);
    ASSERT_EQ(path, file("清单.xlsx"));
    // A successful export says nothing; any message is printed to help diagnose the failure.
    EXPECT_TRUE(rs.prompter.texts().isEmpty()) << rs.prompter.lastText().toStdString();
    // The written workbook is opened for the clerk exactly once.
    EXPECT_EQ(rs.shell.opened, QStringList{path});
    const QJsonObject book = dump(path);
    EXPECT_EQ(book[QStringLiteral("sheets")].toArray(), QJsonArray{QStringLiteral("清单")});
    const QString sheet = QStringLiteral("清单");
    // Only column B, the card, gets a custom width.
    expectWidths(book, sheet, {{QStringLiteral("B"), 20}});

    // value, Python type, number format
    const std::tuple<const char *, const char *, const char *, const char *> expected[] = {
        {"A1", "姓名", "str", "General"},
        {"B1", "卡号", "str", "General"},
        {"C1", "金额", "str", "General"},
        {"A2", "王小明", "str", "General"},
        {"B2", "6222021234567890123", "str", "@"},
        {"C2", "120", "int", "0.00"},
        {"A3", "李四", "str", "General"},
        {"B3", "0012345", "str", "@"},
        // A row below zero is never paid: it goes out marked, as the list
        // shows it, and adds nothing to the column's sum.
        {"C3", "有误：-0.05", "str", "General"},
    };
    const QJsonObject cells = book[sheet].toObject()[QStringLiteral("cells")].toObject();
    // Exactly nine cells means three headings and three per row, with nothing else styled or
    // written.
    EXPECT_EQ(cells.size(), 9);
    for (const auto &[name, value, type, format] : expected) {
        const QJsonObject c = cell(book, sheet, QString::fromUtf8(name));
        EXPECT_EQ(c[QStringLiteral("value")].toString(), QString::fromUtf8(value)) << name;
        EXPECT_EQ(c[QStringLiteral("type")].toString(), QString::fromUtf8(type)) << name;
        EXPECT_EQ(c[QStringLiteral("format")].toString(), QString::fromUtf8(format)) << name;
        const QJsonArray font = c[QStringLiteral("font")].toArray();
        EXPECT_EQ(font[0].toString(), QStringLiteral("微软雅黑")) << name;
        EXPECT_EQ(font[1].toDouble(), 9) << name;
        // Index 4 is the font scheme from the dump; it must be absent so that the named font is
        // the one shown.
        EXPECT_TRUE(font[4].isNull()) << name << ": a theme scheme would win over the name";
        EXPECT_EQ(c[QStringLiteral("border")].toArray(),
                  QJsonArray({"thin", "thin", "thin", "thin"}))
            << name;
        EXPECT_TRUE(c[QStringLiteral("fill")].isNull()) << name;
        // The second character is '1' only for A1, B1 and C1, since the table has fewer than ten
        // rows.
        const bool heading = name[1] == '1';
        EXPECT_EQ(c[QStringLiteral("align")].toArray(),
                  heading ? QJsonArray({"center", "center"})
                          : QJsonArray({QJsonValue(), QJsonValue()}))
            << name;
    }
}

TEST_F(BonusWorkbookTest, RosterColoursColumnAAndTypesTheAmount)
{
    // The name has no extension, and the returned path adds .xlsx.
    const QString path = exportBonusRoster(rs.context(), file("详细"), lines);
    ASSERT_EQ(path, file("详细.xlsx"));
    EXPECT_TRUE(rs.prompter.texts().isEmpty()) << rs.prompter.lastText().toStdString();
    const QJsonObject book = dump(path);
    const QString sheet = QStringLiteral("详细清单");
    EXPECT_EQ(book[QStringLiteral("sheets")].toArray(), QJsonArray{sheet});
    expectWidths(book, sheet,
                 {{QStringLiteral("A"), 4},
                  {QStringLiteral("B"), 24},
                  {QStringLiteral("C"), 28},
                  {QStringLiteral("D"), 31},
                  {QStringLiteral("H"), 22}});
    // Row 1 headings for columns A to H, in column order.
    const QStringList headings = {"序",   "所在部门", "岗位", "员工类别",
                                  "工号", "姓名",     "金额", "身份证"};
    // Row 2 to 4: value and Python type by column; an empty text is no value.
    const std::vector<std::vector<std::pair<QString, QString>>> data = {
        {{"1", "int"},
         {"01 财务部", "str"},
         {"0101 出纳", "str"},
         {"正式", "str"},
         {"0012", "str"},
         {"王小明", "str"},
         {"120", "int"},
         {"110105194912310021", "str"}},
        {{"2", "int"},
         {" 工程部", "str"},
         {"0201 ", "str"},
         {"", "NoneType"},
         {"00077", "str"},
         {"", "NoneType"},
         {"0.05", "float"},
         {"", "NoneType"}},
        {{"3", "int"},
         {"01 财务部", "str"},
         {"0101 出纳", "str"},
         {"正式", "str"},
         {"0012", "str"},
         {"王小明", "str"},
         {"300.5", "float"},
         {"11010519491231002X", "str"}},
    };
    const QString columns = QStringLiteral("ABCDEFGH");
    // r runs over rows 1 to 4 (headings, then the three lines), and c runs over columns A to H.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 8; ++c) {
            const QString name = columns[c] + QString::number(r + 1);
            const QJsonObject x = cell(book, sheet, name);
            // Row 0 is checked against the headings as strings; later rows use the data table for
            // the matching line.
            const auto &[value, type] =
                r == 0 ? std::pair<QString, QString>{headings[c], "str"} : data[r - 1][c];
            EXPECT_EQ(x[QStringLiteral("value")].toString(), value) << name.toStdString();
            EXPECT_EQ(x[QStringLiteral("type")].toString(), type) << name.toStdString();
            // Numbers are shown as the desk shows them: 序 whole, 金额 in cents.
            const bool text = c == 4 || c == 7;
            // Text columns get "@". Headings, and any column where c%6 is not zero, get General.
            // That leaves A and G in data rows: A gets "0" and G gets "0.00". For example, A2
            // expects "0", G4 expects "0.00", and G1 expects General.
            const char *format = text ? "@" : r == 0 || c % 6 ? "General" : c == 0 ? "0" : "0.00";
            EXPECT_EQ(x[QStringLiteral("format")].toString(), QString::fromUtf8(format))
                << name.toStdString();
            // Headings and column A carry the solid fill and the second font colour. toString on a
            // null value gives "", which is what every other cell must show.
            const bool coloured = r == 0 || c == 0;
            EXPECT_EQ(x[QStringLiteral("fill")].toString(), coloured ? "FF996633" : "")
                << name.toStdString();
            const QJsonArray font = x[QStringLiteral("font")].toArray();
            EXPECT_EQ(font[0].toString(), QStringLiteral("微软雅黑")) << name.toStdString();
            EXPECT_EQ(font[1].toDouble(), 10.5) << name.toStdString();
            EXPECT_EQ(font[3].toString(), coloured ? "FFFFFFFF" : "") << name.toStdString();
            EXPECT_EQ(x[QStringLiteral("border")].toArray(),
                      QJsonArray({"thin", "thin", "thin", "thin"}))
                << name.toStdString();
            EXPECT_EQ(x[QStringLiteral("align")].toArray(),
                      r == 0 ? QJsonArray({"center", "center"})
                             : QJsonArray({QJsonValue(), QJsonValue()}))
                << name.toStdString();
        }
    }
    // Nothing is written below the last line, not even styling.
    EXPECT_TRUE(cell(book, sheet, QStringLiteral("A5")).isEmpty());
}

// Each export into a workbook that holds the other one: the sheet written by
// patching the package reads back exactly as in a new workbook, the other
// sheet stays as it was, and exporting again replaces the sheet's content.
TEST_F(BonusWorkbookTest, BothExportsIntoOneFileKeepEachOther)
{
    // Both lambdas bind the fixture's session, so messages from every export build up in the same
    // prompter.
    const auto list = [&](const QString &p, const std::vector<BonusRow> &r) {
        return exportBonusList(rs.context(), p, r);
    };
    const auto roster = [&](const QString &p, const std::vector<BonusSheetLineRow> &l) {
        return exportBonusRoster(rs.context(), p, l);
    };
    const QString listName = QStringLiteral("清单");
    const QString rosterName = QStringLiteral("详细清单");
    // Reference dumps of each sheet written alone into its own new file, which the combined files
    // must match exactly.
    const QJsonObject alone = [&] {
        list(file("list.xlsx"), rows);
        roster(file("roster.xlsx"), lines);
        QJsonObject o;
        o[listName] = dump(file("list.xlsx"))[listName];
        o[rosterName] = dump(file("roster.xlsx"))[rosterName];
        return o;
    }();
    // Both orders are run, so each exporter is tested both as the one creating the file and as the
    // one patching it.
    const bool listFirst[] = {true, false};
    for (const bool first : listFirst) {
        SCOPED_TRACE(first ? "清单 first" : "详细清单 first");
        const QString path = file(first ? "both1.xlsx" : "both2.xlsx");
        if (first) {
            list(path, rows);
            roster(path, lines);
        } else {
            roster(path, lines);
            list(path, rows);
        }
        const QJsonObject both = dump(path);
        // The sheet written second is added after the one already there.
        EXPECT_EQ(both[QStringLiteral("sheets")].toArray(),
                  first ? QJsonArray({listName, rosterName}) : QJsonArray({rosterName, listName}));
        // Comparing whole sheet objects covers cells, styles and custom widths together.
        EXPECT_EQ(both[listName], alone[listName]);
        EXPECT_EQ(both[rosterName], alone[rosterName]);

        // Again, shorter (an empty payment list leaves the headings alone):
        // the old rows go, the other sheet stays.
        list(path, {});
        // One line gives 8 headings plus 8 data cells, 16 in all. H2 holding the third line's ID
        // shows the old rows were replaced rather than kept.
        roster(path, {lines[2]});
        const QJsonObject again = dump(path);
        EXPECT_EQ(again[QStringLiteral("sheets")], both[QStringLiteral("sheets")]);
        const QJsonObject listCells =
            again[listName].toObject()[QStringLiteral("cells")].toObject();
        EXPECT_EQ(listCells.keys(), (QStringList{"A1", "B1", "C1"}));
        EXPECT_EQ(cell(again, listName, QStringLiteral("C1")),
                  cell(both, listName, QStringLiteral("C1")));
        const QJsonObject rosterCells =
            again[rosterName].toObject()[QStringLiteral("cells")].toObject();
        EXPECT_EQ(rosterCells.size(), 16);
        EXPECT_EQ(cell(again, rosterName, QStringLiteral("H2"))[QStringLiteral("value")].toString(),
                  QStringLiteral("11010519491231002X"));
    }
    EXPECT_TRUE(rs.prompter.texts().isEmpty()) << rs.prompter.lastText().toStdString();
}

TEST_F(BonusWorkbookTest, UnreadableFileIsRefusedAndLeftAlone)
{
    // A plain text file under an .xlsx name is a workbook neither exporter can open.
    const QString path = file("旧.xlsx");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a workbook\n");
    f.close();
    // SHA-256 of the file's bytes, or empty when the file cannot be read, to prove it was left
    // untouched.
    const auto digest = [&] {
        QFile r(path);
        return r.open(QIODevice::ReadOnly)
                   ? QCryptographicHash::hash(r.readAll(), QCryptographicHash::Sha256)
                   : QByteArray();
    };
    const QByteArray before = digest();
    // Both exports fail by returning an empty path.
    EXPECT_TRUE(exportBonusList(rs.context(), path, rows).isEmpty());
    EXPECT_TRUE(exportBonusRoster(rs.context(), path, lines).isEmpty());
    // One failure message per export, each starting with the export-failed prefix.
    ASSERT_EQ(rs.prompter.texts().size(), 2);
    for (const QString &t : rs.prompter.texts()) {
        EXPECT_TRUE(t.startsWith(QStringLiteral("导出失败："))) << t.toStdString();
    }
    EXPECT_EQ(digest(), before);
    EXPECT_TRUE(rs.shell.opened.isEmpty());
    // Hidden files are listed too, so any temporary or backup file left beside the old one would
    // show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"旧.xlsx"});

    // A cancelled dialog: nothing written, nothing said.
    EXPECT_TRUE(exportBonusList(rs.context(), QString(), rows).isEmpty());
    EXPECT_EQ(rs.prompter.texts().size(), 2);
}

// The bonus list into a new file or into a workbook the clerk keeps. With the
// system's temporary folder full it is written whole all the same; under a
// file-size limit nothing cut short takes the name: the old workbook stays,
// or none is made, nothing else is left, nothing is opened, and the clerk is
// told which file and why.
TEST_F(BonusWorkbookTest, AWorkbookCutShortIsNeverPutInPlace)
{
    test::SmallDisk temp(16, 64);
    // The test is skipped where the small disk cannot be mounted, and the reason is reported.
    if (!temp.mounted()) {
        GTEST_SKIP() << temp.whyNot().toStdString();
    }
    // From here on, the small disk has no space left for anything written to it.
    temp.fillSpace();
    // Names and cards a compression does not shrink far.
    std::vector<BonusRow> many;
    // 1500 rows of scrambled text, so the compressed workbook stays large enough to hit the limits
    // below.
    for (int i = 0; i < 1500; ++i) {
        BonusRow r;
        r.name = test::scrambled(i);
        // A negative seed gives cards that differ from the names, cut to 19 characters.
        r.card = test::scrambled(-i).left(19);
        // Amounts run 0.25, 1.25, … 1499.25, all positive, so every row is written as a number.
        r.amount = test::storedSum(QStringLiteral("%1.25").arg(i));
        many.push_back(r);
    }
    const struct
    {
        const char *name;
        bool fileSizeLimit;
        bool existing;
        QString message; // %1 the file; empty: written whole
    } cases[] = {
        {"temporary folder full, new file", false, false, {}},
        {"temporary folder full, existing file", false, true, {}},
        {"file-size limit, new file", true, false,
         QStringLiteral("导出失败：无法写入文件 %1（文件超出了允许的大小），没有建立这个文件。")},
        {"file-size limit, existing file", true, true,
         QStringLiteral("导出失败：无法写入文件 %1（文件超出了允许的大小），文件保持原样。")},
    };
    // Each case uses a fresh folder, so leftover files from one case cannot hide another's.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("奖金.xlsx"));
        if (c.existing) {
            // An existing-file case first writes the roster there, so the old workbook has
            // different content from the list.
            ASSERT_EQ(exportBonusRoster(rs.context(), path, lines), path);
        }
        QFile old(path);
        // The bytes before the export, or empty when there is no file, for the comparison after a
        // failure.
        const QByteArray before = old.open(QIODevice::ReadOnly) ? old.readAll() : QByteArray();
        old.close();
        // Cleared so that only this export's messages and opened files are checked.
        rs.prompter.clear();
        rs.shell.opened.clear();
        QString written;
        if (c.fileSizeLimit) {
            // The file-size limit holds only in this scope, and the test stops if it cannot be
            // set.
            const test::FileSizeLimit limit(64 * 1024);
            ASSERT_TRUE(limit.set());
            written = exportBonusList(rs.context(), path, many);
        } else {
            // Points the temporary folder at the full small disk for this scope only.
            const test::TempFolderAt at(temp.path());
            written = exportBonusList(rs.context(), path, many);
        }
        if (c.message.isEmpty()) {
            EXPECT_EQ(written, path);
            EXPECT_EQ(rs.prompter.texts(), QStringList());
            const QJsonObject book = dump(path);
            // With one heading row, the row for i=1499 lands in row 1501, so a complete last row
            // shows the file was written whole.
            EXPECT_EQ(cell(book, QStringLiteral("清单"), QStringLiteral("A1501"))
                          .value(QStringLiteral("value"))
                          .toString(),
                      test::scrambled(1499));
        } else {
            EXPECT_EQ(written, QString());
            EXPECT_EQ(rs.prompter.texts(),
                      QStringList{c.message.arg(QDir::toNativeSeparators(path))});
            EXPECT_TRUE(rs.shell.opened.isEmpty());
            QFile after(path);
            // After a failure the file reads exactly as before, or it is still missing, since both
            // sides are then empty.
            EXPECT_EQ(after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray(), before);
        }
        // The folder holds only the workbook, or nothing when none exists, so no partial or
        // temporary file is left behind.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                  QFileInfo::exists(path) ? QStringList{QStringLiteral("奖金.xlsx")}
                                          : QStringList());
    }
}

// Another program fills the disk while the bonus list is exported, and frees
// it a few writes later: the workbook opened for the clerk reads whole with
// every row, or the export fails naming the file and the disk, nothing is
// opened, and the old workbook (or none) stays as it was.
TEST_F(BonusWorkbookTest, ADiskFullForAMomentNeverPutsABrokenWorkbookInPlace)
{
    // The test is skipped where this small disk cannot be mounted.
    test::SmallDisk disk(24 * 1024, 256);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    std::vector<BonusRow> many;
    // 6000 rows with every field filled, large enough that several writes happen while the disk is
    // full.
    for (int i = 0; i < 6000; ++i) {
        BonusRow r;
        r.employee = QString::number(100000 + i);
        r.name = test::scrambled(i);
        r.bank = test::scrambled(i + 50000).left(12);
        r.card = test::scrambled(-i).left(19);
        r.amount = test::storedSum(QStringLiteral("%1.25").arg(i));
        many.push_back(r);
    }
    // Written on the normal disk, so its bytes can serve as the old workbook in the existing case.
    const QString kept = file("kept.xlsx");
    ASSERT_EQ(exportBonusRoster(rs.context(), kept, lines), kept);
    const QString folder = disk.path(QStringLiteral("奖金"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("奖金.xlsx"));
    // Run once into a new workbook and once over an existing one.
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "into an existing workbook" : "a new workbook");
        // Empty in the new-workbook round, so the check expects no file after a failure.
        const QByteArray old = existing ? test::fileBytes(kept) : QByteArray();
        test::FullMomentCheck check(python, path, old, QStringLiteral("导出失败："));
        // Takes the disk, a reset run before each attempt, the export attempt, the check and the
        // value 8. A non-empty result is a reason to skip.
        const QString whyNot = test::exportWithDiskFullForAMoment(
            disk,
            [&] {
                // Each attempt starts from the same state: the file removed, and the old bytes put
                // back if this round has any.
                QFile::remove(path);
                if (existing) {
                    ASSERT_TRUE(test::putBytes(path, old));
                }
                rs.prompter.clear();
                rs.shell.opened.clear();
            },
            [&] {
                const QString written = exportBonusList(rs.context(), path, many);
                // Success must be silent and must open the workbook exactly once.
                if (written == path) {
                    EXPECT_EQ(rs.prompter.texts(), QStringList());
                    EXPECT_EQ(rs.shell.opened, QStringList{path});
                    return QString();
                }
                EXPECT_TRUE(rs.shell.opened.isEmpty());
                // On failure, nothing may be opened. The first message is handed on, or a
                // placeholder when nothing was said, so an empty reason never stands for success.
                return rs.prompter.texts().value(0, QStringLiteral("(nothing said)"));
            },
            std::ref(check), 8);
        if (!whyNot.isEmpty()) {
            GTEST_SKIP() << whyNot.toStdString();
        }
        // At least one export must have failed while the disk was full.
        EXPECT_GT(check.refused(), 0);
    }
}

// A workbook of the user's own, with a sheet whose name differs from the
// list's by a blank: the list goes into a new sheet, in the workbook's own
// fonts otherwise, and what was there stays.
TEST_F(BonusWorkbookTest, SheetNamedWithABlankIsNotTheListSheet)
{
    const QString path = file("own.xlsx");
    QString error;
    // Builds the user's own workbook: the default sheet "Sheet", plus a sheet named 清单 with a
    // trailing blank and one value in A1.
    test::runTool(python,
                  {QStringLiteral("-c"),
                   QStringLiteral("import sys, openpyxl\n"
                                  "wb = openpyxl.Workbook()\n"
                                  "wb.create_sheet('清单 ')['A1'] = '旧'\n"
                                  "wb.save(sys.argv[1])\n"),
                   path},
                  &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The export still succeeds and returns the same path.
    ASSERT_EQ(exportBonusList(rs.context(), path, rows), path);
    const QJsonObject book = dump(path);
    // The name with the blank does not count as the list sheet, so a third sheet is added at the
    // end and the two existing ones stay in order.
    EXPECT_EQ(
        book[QStringLiteral("sheets")].toArray(),
        QJsonArray({QStringLiteral("Sheet"), QStringLiteral("清单 "), QStringLiteral("清单")}));
    EXPECT_EQ(cell(book, QStringLiteral("清单 "), QStringLiteral("A1"))[QStringLiteral("value")],
              QStringLiteral("旧"));
    // The new sheet keeps the card as text in the list's own font, with no theme scheme, even
    // inside a workbook that was not made by the exporter.
    const QJsonObject card = cell(book, QStringLiteral("清单"), QStringLiteral("B2"));
    EXPECT_EQ(card[QStringLiteral("value")], QStringLiteral("6222021234567890123"));
    EXPECT_EQ(card[QStringLiteral("format")], QStringLiteral("@"));
    const QJsonArray font = card[QStringLiteral("font")].toArray();
    EXPECT_EQ(font[0], QStringLiteral("微软雅黑"));
    EXPECT_EQ(font[1].toDouble(), 9);
    EXPECT_TRUE(font[4].isNull()) << "a theme scheme would win over the name";
}

// 名册 printed into a real PDF and read back as text.
TEST(BonusRollPrint, TitleFooterAndNoStoredCardColumn)
{
    // A session of its own, since this test does not use the workbook fixture.
    test::ReportSession rs;
    rs.organisation = QStringLiteral("宏远物业管理有限公司");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("roll.pdf"));
    test::printJobsIntoPdf(pdf);
    std::vector<BonusRow> rows;
    // 120 rows, enough for the roll to run over at least two pages.
    for (int i = 1; i <= 120; ++i) {
        BonusRow r;
        r.employee = QStringLiteral("E%1").arg(i, 4, 10, QLatin1Char('0'));
        r.name = QStringLiteral("员工%1").arg(i);
        // Amounts are i times 10050 cents: row 1 gives 100.50 and row 60 gives 6030.00, both
        // checked at the end.
        r.amount = test::storedSum(Money::fromCents(i * 10050).toPlainText());
        r.bank = QStringLiteral("建设银行");
        // Cards have a 14-digit prefix plus a five-digit zero-padded number, so row 1 gives
        // 6227000000000000001.
        r.card = QStringLiteral("62270000000000%1").arg(i, 5, 10, QLatin1Char('0'));
        // Stored cards are set on every row but must not appear on any page.
        r.storedCards = QStringLiteral("旧卡行;999900%1").arg(i);
        rows.push_back(r);
    }
    printBonusRoll(rs.context(), rows);
    setPrintJobRunner({});
    ASSERT_TRUE(rs.prompter.texts().isEmpty()) << rs.prompter.lastText().toStdString();

    QString error;
    const QString text = test::pdfText(pdf, &error);
    ASSERT_FALSE(text.isEmpty()) << error.toStdString();
    // pdfText separates pages with form feeds, so each part is one page's text.
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2);
    for (int p = 0; p < pages.size(); ++p) {
        const QString &page = pages[p];
        for (const char *expected :
             {"宏远物业管理有限公司", "名册", "序", "员工编号", "姓名", "金额", "银行", "卡号",
              "打印日期 2011-03-05", "审核", "制单"}) {
            EXPECT_TRUE(page.contains(QString::fromUtf8(expected))) << p << ' ' << expected;
        }
        // Each page's footer gives its own number and the total page count, for example 第1页 共2页 on
        // the first of two pages.
        EXPECT_TRUE(page.contains(QStringLiteral("第%1页 共%2页").arg(p + 1).arg(pages.size())));
        EXPECT_FALSE(page.contains(QStringLiteral("旧卡行"))) << page.toStdString();
    }
    EXPECT_TRUE(text.contains(QStringLiteral("6227000000000000001")));
    EXPECT_TRUE(text.contains(QStringLiteral("100.50")));
    EXPECT_TRUE(text.contains(QStringLiteral("6030.00")));
}

} // namespace
} // namespace fin
