#include "WorkbookTestSupport.h"
#include "platform/files/Workbook.h"
#include "platform/files/xlsx/WorkbookPackage.h"
#include "platform/paint/FlexGrid.h"
#include "report/GridExport.h"
#include "support/DiskFullForAMoment.h"
#include "support/QtPrinters.h"
#include "support/SmallDisk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fin {
namespace {

// Dumps a workbook as JSON: sheet order, and per sheet its non-empty values
// with their Python types, merges, borders, font sizes, alignments, widths.
const char *DumpScript = R"PY(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames, "active": wb.active.title, "data": {},
       "selected": [ws.title for ws in wb.worksheets if ws.sheet_view.tabSelected]}
for ws in wb.worksheets:
    d = {"cells": {}, "borders": {}, "fonts": {}, "aligns": {}, "formats": {}}
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                d["cells"][c.coordinate] = [type(c.value).__name__, str(c.value)]
                d["formats"][c.coordinate] = c.number_format
            if c.has_style:
                b = c.border
                d["borders"][c.coordinate] = [b.left.style, b.right.style, b.top.style, b.bottom.style]
                d["fonts"][c.coordinate] = c.font.sz
                d["aligns"][c.coordinate] = [c.alignment.horizontal, c.alignment.vertical]
    d["merges"] = sorted(str(r) for r in ws.merged_cells.ranges)
    d["widths"] = {k: v.width for k, v in ws.column_dimensions.items() if v.customWidth}
    d["hidden"] = ws.sheet_state != "visible"
    out["data"][ws.title] = d
print(json.dumps(out, ensure_ascii=False))
)PY";

// An existing workbook: a summary sheet with a number, a date, a formula, a
// merge, a width, a font size, an alignment and a border, and an old export
// sheet with a cell far out.
const char *MakeScript = R"PY(
import sys, datetime, openpyxl, openpyxl.styles
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Summary"
ws["A1"] = "保留"
ws["A1"].font = openpyxl.styles.Font(size=16)
ws["A1"].alignment = openpyxl.styles.Alignment(horizontal="right", vertical="center")
thin = openpyxl.styles.Side(style="thin")
ws["B2"].border = openpyxl.styles.Border(left=thin, right=thin, top=thin, bottom=thin)
ws["B2"] = 123.5
ws["B3"] = 76.5
ws["B4"] = "=SUM(B2:B3)"
ws["C3"] = datetime.datetime(2011, 3, 5)
ws["C3"].number_format = "yyyy-mm-dd"
ws.merge_cells("A5:B6")
ws.column_dimensions["B"].width = 20
old = wb.create_sheet("明细")
old["Z100"] = "旧数据"
old.merge_cells("A1:F1")
wb.save(sys.argv[1])
)PY";

class ExportTest : public test::WorkbookTest
{
protected:
    QJsonObject dump(const QString &path) { return test::scriptJson(python, DumpScript, path); }
    void make(const QString &path)
    {
        QString error;
        test::runTool(python, {QStringLiteral("-c"), QString::fromUtf8(MakeScript), path}, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    static QJsonObject sheet(const QJsonObject &book, const QString &name)
    {
        return book[QStringLiteral("data")].toObject()[name].toObject();
    }
    static QString value(const QJsonObject &sheet, const QString &cell)
    {
        return sheet[QStringLiteral("cells")].toObject()[cell].toArray().at(1).toString();
    }
    static QString type(const QJsonObject &sheet, const QString &cell)
    {
        return sheet[QStringLiteral("cells")].toObject()[cell].toArray().at(0).toString();
    }
    static QByteArray digest(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

    // Grid with one heading row: 编号, 名称, 金额.
    void simpleGrid()
    {
        grid.setCols(3);
        grid.setHeadings({QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("金额")});
        grid.setDataRows(
            {{QStringLiteral("001"), QStringLiteral("收据"), QStringLiteral("12.50")}});
        layout.columns = {0, 1, 2};
    }
};

TEST_F(ExportTest, TwoHeadingRowsReadBackAsTheUserSeesThem)
{
    grid.setFixedRows(2);
    grid.setCols(5);
    grid.setHeadings({QStringLiteral("编号"), QStringLiteral("金额"), QStringLiteral("金额"),
                      QStringLiteral("备注"), QStringLiteral("ID")});
    grid.setHeadings({QStringLiteral("编号"), QStringLiteral("借方"), QStringLiteral("贷方"),
                      QStringLiteral("备注"), QStringLiteral("ID")},
                     1);
    grid.addRow({QStringLiteral("001"), QStringLiteral("100.00"), QString(), QStringLiteral("首笔"),
                 QStringLiteral("7")});
    grid.addRow({QStringLiteral("002"), QString(), QStringLiteral("50.50"), QString(),
                 QStringLiteral("8")});
    const int widths[] = {1000, 1500, 1500, 2000, 900};
    for (int c = 0; c < 5; ++c) {
        grid.setColWidth(c, widths[c]);
    }
    layout.columns = {0, 1, 2, 3}; // the ID column is not ticked
    const QString path = dir.filePath(QStringLiteral("导出.xlsx"));
    exportGridToWorkbook(grid, layout, path, QStringLiteral("明细"));

    const QJsonObject book = dump(path);
    EXPECT_EQ(test::strings(book[QStringLiteral("sheets")]), QStringList{QStringLiteral("明细")});
    const QJsonObject s = sheet(book, QStringLiteral("明细"));
    EXPECT_EQ(value(s, QStringLiteral("A1")), QStringLiteral("收支明细"));
    EXPECT_EQ(value(s, QStringLiteral("A2")), QStringLiteral("票据本编号A001"));
    EXPECT_EQ(value(s, QStringLiteral("A3")), QStringLiteral("打印日期：2011年03月05日"));
    EXPECT_EQ(test::strings(s[QStringLiteral("merges")]),
              (QStringList{"A1:D1", "A2:D2", "A3:D3", "A4:A5", "B4:C4", "D4:D5"}));
    EXPECT_EQ(value(s, QStringLiteral("A4")), QStringLiteral("编号"));
    EXPECT_EQ(value(s, QStringLiteral("B4")), QStringLiteral("金额"));
    EXPECT_EQ(value(s, QStringLiteral("D4")), QStringLiteral("备注"));
    EXPECT_EQ(value(s, QStringLiteral("B5")), QStringLiteral("借方"));
    EXPECT_EQ(value(s, QStringLiteral("C5")), QStringLiteral("贷方"));
    EXPECT_EQ(value(s, QStringLiteral("A5")), QString());
    EXPECT_EQ(value(s, QStringLiteral("E4")), QString());
    // "001" keeps its zeros as text; amounts are numbers shown with two decimals.
    EXPECT_EQ(value(s, QStringLiteral("A6")), QStringLiteral("001"));
    EXPECT_EQ(type(s, QStringLiteral("A6")), QStringLiteral("str"));
    EXPECT_EQ(type(s, QStringLiteral("B6")), QStringLiteral("int")); // "100.00"
    EXPECT_EQ(s[QStringLiteral("formats")].toObject()[QStringLiteral("B6")].toString(),
              QStringLiteral("0.00"));
    EXPECT_EQ(value(s, QStringLiteral("C7")), QStringLiteral("50.5"));
    EXPECT_EQ(s[QStringLiteral("formats")].toObject()[QStringLiteral("C7")].toString(),
              QStringLiteral("0.00"));

    const QJsonObject borders = s[QStringLiteral("borders")].toObject();
    for (const char *cell : {"A4", "C5", "D7", "C6"}) {
        EXPECT_EQ(test::strings(borders[QLatin1String(cell)]),
                  QStringList(4, QStringLiteral("thin")))
            << cell;
    }
    EXPECT_EQ(test::strings(borders[QStringLiteral("A3")]).join(u','), QStringLiteral(",,,"));
    const QJsonObject fonts = s[QStringLiteral("fonts")].toObject();
    EXPECT_EQ(fonts[QStringLiteral("A1")].toDouble(), 14);
    EXPECT_EQ(fonts[QStringLiteral("A3")].toDouble(), 10);
    EXPECT_EQ(fonts[QStringLiteral("B7")].toDouble(), 10.5);
    const QJsonObject aligns = s[QStringLiteral("aligns")].toObject();
    EXPECT_EQ(test::strings(aligns[QStringLiteral("A1")]), (QStringList{"center", "distributed"}));
    EXPECT_EQ(test::strings(aligns[QStringLiteral("A3")]), (QStringList{"right", "distributed"}));
    EXPECT_EQ(test::strings(aligns[QStringLiteral("B4")]), (QStringList{"center", "distributed"}));
    // Widths are twips / 100 (the file adds the cell padding).
    const QJsonObject w = s[QStringLiteral("widths")].toObject();
    EXPECT_NEAR(w[QStringLiteral("A")].toDouble(), 10.71, 0.05);
    EXPECT_NEAR(w[QStringLiteral("B")].toDouble(), 15.71, 0.05);
    EXPECT_NEAR(w[QStringLiteral("D")].toDouble(), 20.71, 0.05);
}

TEST_F(ExportTest, ExistingWorkbookKeepsItsOtherSheets)
{
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    make(path);
    simpleGrid();
    exportGridToWorkbook(grid, layout, path, QStringLiteral("明细"));
    exportGridToWorkbook(grid, layout, path, QStringLiteral("新表"));

    const QJsonObject book = dump(path);
    EXPECT_EQ(test::strings(book[QStringLiteral("sheets")]),
              (QStringList{"Summary", QStringLiteral("明细"), QStringLiteral("新表")}));
    // It opens on the list exported last, that sheet alone selected.
    EXPECT_EQ(book[QStringLiteral("active")].toString(), QStringLiteral("新表"));
    EXPECT_EQ(test::strings(book[QStringLiteral("selected")]), QStringList{QStringLiteral("新表")});
    const QJsonObject kept = sheet(book, QStringLiteral("Summary"));
    EXPECT_EQ(value(kept, QStringLiteral("A1")), QStringLiteral("保留"));
    EXPECT_EQ(type(kept, QStringLiteral("B2")), QStringLiteral("float"));
    EXPECT_EQ(value(kept, QStringLiteral("B2")), QStringLiteral("123.5"));
    EXPECT_EQ(value(kept, QStringLiteral("B4")), QStringLiteral("=SUM(B2:B3)"));
    EXPECT_EQ(type(kept, QStringLiteral("C3")), QStringLiteral("datetime"));
    EXPECT_EQ(kept[QStringLiteral("formats")].toObject()[QStringLiteral("C3")].toString(),
              QStringLiteral("yyyy-mm-dd"));
    EXPECT_EQ(test::strings(kept[QStringLiteral("merges")]), QStringList{QStringLiteral("A5:B6")});
    EXPECT_NEAR(kept[QStringLiteral("widths")].toObject()[QStringLiteral("B")].toDouble(), 20.0,
                0.75);
    // The look of the kept cells: font size, alignment, a border all round.
    EXPECT_EQ(kept[QStringLiteral("fonts")].toObject()[QStringLiteral("A1")].toDouble(), 16);
    EXPECT_EQ(test::strings(kept[QStringLiteral("aligns")].toObject()[QStringLiteral("A1")]),
              (QStringList{"right", "center"}));
    EXPECT_EQ(test::strings(kept[QStringLiteral("borders")].toObject()[QStringLiteral("B2")]),
              QStringList(4, QStringLiteral("thin")));

    // The reused sheet is cleared whole: nothing of the old export survives.
    const QJsonObject reused = sheet(book, QStringLiteral("明细"));
    EXPECT_EQ(value(reused, QStringLiteral("Z100")), QString());
    EXPECT_EQ(test::strings(reused[QStringLiteral("merges")]),
              (QStringList{"A1:C1", "A2:C2", "A3:C3"}));
    EXPECT_EQ(value(reused, QStringLiteral("A4")), QStringLiteral("编号"));
    EXPECT_EQ(value(reused, QStringLiteral("C5")), QStringLiteral("12.5"));
    EXPECT_EQ(value(sheet(book, QStringLiteral("新表")), QStringLiteral("B5")),
              QStringLiteral("收据"));
    // The first export, kept through the second, still looks as it did:
    // title size and alignment, bordered table.
    EXPECT_EQ(reused[QStringLiteral("fonts")].toObject()[QStringLiteral("A1")].toDouble(), 14);
    EXPECT_EQ(test::strings(reused[QStringLiteral("aligns")].toObject()[QStringLiteral("A3")]),
              (QStringList{"right", "distributed"}));
    EXPECT_EQ(reused[QStringLiteral("fonts")].toObject()[QStringLiteral("C5")].toDouble(), 10.5);
    EXPECT_EQ(test::strings(reused[QStringLiteral("borders")].toObject()[QStringLiteral("C5")]),
              QStringList(4, QStringLiteral("thin")));
}

// The list's texts go in as the spreadsheet makes them of typed text, in a
// new file as in an existing workbook (whose stylesheet gets the number
// formats): amounts, counts and dates are numbers a SUM adds up, shown as the
// grid showed them; codes with leading zeros, card numbers and other text stay
// text. Column by column: the grid's text, then openpyxl's data type, value and
// number format.
TEST_F(ExportTest, NumbersAndDatesAreNumbersShownAsTheGridShowedThem)
{
    struct Column
    {
        const char *heading;
        const char *text;
        const char *type; // openpyxl's data_type: n number, d date, s text
        const char *value;
        const char *format;
    };
    const Column columns[] = {
        {"金额", "320.00", "n", "320", "0.00"},
        {"退款", "-12.50", "n", "-12.5", "0.00"},
        {"张数", "1", "n", "1", "0"},
        {"单价", "0.125", "n", "0.125", "0.000"},
        {"日期", "2026-12-13", "d", "2026-12-13 00:00:00", "yyyy-mm-dd"},
        {"时间", "2026-12-13 18:30:05", "d", "2026-12-13 18:30:05", "yyyy-mm-dd hh:mm:ss"},
        {"科目", "0101", "s", "0101", "General"},
        {"卡号", "6222021001000020011", "s", "6222021001000020011", "General"},
        {"合计", "1,234.00", "s", "1,234.00", "General"},
        {"负零", "-0.00", "s", "-0.00", "General"},
        {"名称", "收据", "s", "收据", "General"},
    };
    const int n = static_cast<int>(std::size(columns));
    grid.setCols(n);
    QStringList headings, texts;
    for (const Column &c : columns) {
        headings << QString::fromUtf8(c.heading);
        texts << QString::fromUtf8(c.text);
        layout.columns.push_back(static_cast<int>(layout.columns.size()));
    }
    grid.setHeadings(headings);
    grid.setDataRows({texts, texts});

    const char *CellsScript = R"PY(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])["明细"]
print(json.dumps({c.coordinate: [c.data_type, str(c.value), c.number_format]
                  for row in ws.iter_rows(min_row=4) for c in row if c.value is not None},
                 ensure_ascii=False))
)PY";
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing workbook" : "new file");
        const QString path =
            dir.filePath(existing ? QStringLiteral("book.xlsx") : QStringLiteral("new.xlsx"));
        if (existing) {
            make(path);
        }
        exportGridToWorkbook(grid, layout, path, QStringLiteral("明细"));
        const QJsonObject cells = test::scriptJson(python, CellsScript, path);
        for (int i = 0; i < n; ++i) {
            const Column &c = columns[i];
            const QString column = cellName(0, i).chopped(1);
            EXPECT_EQ(test::strings(cells[column + u'4']),
                      (QStringList{"s", c.heading, "General"}));
            for (const QString &row : {QStringLiteral("5"), QStringLiteral("6")}) {
                EXPECT_EQ(test::strings(cells[column + row]),
                          (QStringList{c.type, c.value, c.format}))
                    << c.text << " in " << (column + row).toStdString();
            }
        }
        if (existing) {
            // The workbook's own cells keep their looks and formats.
            const QJsonObject kept = sheet(dump(path), QStringLiteral("Summary"));
            EXPECT_EQ(kept[QStringLiteral("formats")].toObject()[QStringLiteral("C3")].toString(),
                      QStringLiteral("yyyy-mm-dd"));
            EXPECT_EQ(kept[QStringLiteral("formats")].toObject()[QStringLiteral("B2")].toString(),
                      QStringLiteral("General"));
        }
    }
}

#ifdef Q_OS_UNIX
// The rewritten workbook keeps the access#ifdef Q_OS_UNIX
// The rewritten workbook keeps the access the user's file had; a new one gets
// what new files get (here: readable by all), not the temporary file's.
TEST_F(ExportTest, SavedWorkbookKeepsFileAccess)
{
    const mode_t oldMask = ::umask(022);
    simpleGrid();
    const QString fresh = dir.filePath(QStringLiteral("new.xlsx"));
    exportGridToWorkbook(grid, layout, fresh, QStringLiteral("明细"));
    EXPECT_TRUE(QFile::permissions(fresh) & QFileDevice::ReadOther);
    EXPECT_FALSE(QFile::permissions(fresh) & QFileDevice::WriteOther);

    const QString existing = dir.filePath(QStringLiteral("shared.xlsx"));
    make(existing);
    const QFileDevice::Permissions shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser |
                                            QFileDevice::ReadGroup | QFileDevice::WriteGroup;
    ASSERT_TRUE(QFile::setPermissions(existing, shared));
    exportGridToWorkbook(grid, layout, existing, QStringLiteral("明细"));
    EXPECT_EQ(QFile::permissions(existing), shared);
    ::umask(oldMask);
}
#endif

struct FailCase
{
    const char *name;
    const char *sheet;
    const char *file; // "xlsx": the made workbook; "text": a file that is no workbook; "none"
    bool noColumns;
};

void PrintTo(const FailCase &c, std::ostream *os)
{
    *os << c.name;
}

class ExportFailure : public ExportTest, public ::testing::WithParamInterface<FailCase>
{
};

// A refused export leaves the file as it was and no temporary file beside it.
TEST_P(ExportFailure, LeavesTheFileUntouched)
{
    const FailCase c = GetParam();
    QString path = dir.filePath(QStringLiteral("book.xlsx"));
    if (QByteArray(c.file) == "xlsx") {
        make(path);
    } else if (QByteArray(c.file) == "text") {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("plain text, no workbook");
    } else {
        path = dir.filePath(QStringLiteral("missing/book.xlsx"));
    }
    const QByteArray before = digest(path);
    simpleGrid();
    if (c.noColumns) {
        layout.columns.clear();
    }
    EXPECT_THROW(exportGridToWorkbook(grid, layout, path, QString::fromUtf8(c.sheet)),
                 WorkbookError);
    EXPECT_EQ(digest(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
              QFile::exists(dir.filePath(QStringLiteral("book.xlsx"))) ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportFailure,
                         ::testing::Values(FailCase{"case", "SUMMARY", "xlsx", false},
                                           FailCase{"slash", "a/b", "xlsx", false},
                                           FailCase{"long", "abcdefghijklmnopqrstuvwxyz123456",
                                                    "xlsx", false},
                                           FailCase{"noColumns", "明细", "xlsx", true},
                                           FailCase{"notAWorkbook", "明细", "text", false},
                                           FailCase{"noFolder", "明细", "none", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// A list text beyond the spreadsheet's 32,767 characters, far down the list,
// is refused naming its cell, into a new file as into an existing workbook: the
// file stays as it was and nothing is left beside it. A text of exactly the
// limit goes in whole.
TEST_F(ExportTest, ListTextBeyondTheCellLimitIsRefusedNamingTheCell)
{
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing workbook" : "new file");
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("book.xlsx"));
        if (existing) {
            make(path);
        }
        const QByteArray before = digest(path);
        simpleGrid();
        grid.addRow({QStringLiteral("002"), QString(32767, QLatin1Char('x')), QString()});
        grid.addRow({QStringLiteral("003"), QString(32768, QLatin1Char('y')), QString()});
        try {
            exportGridToWorkbook(grid, layout, path, QStringLiteral("明细"));
            ADD_FAILURE() << "exported";
        } catch (const WorkbookError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("B7"))) << e.message().toStdString();
        }
        EXPECT_EQ(digest(path), before);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(),
                  existing ? 1 : 0);

        grid.setTextMatrix(grid.rows() - 1, 1, QStringLiteral("短"));
        exportGridToWorkbook(grid, layout, path, QStringLiteral("明细"));
        const QJsonObject s = sheet(dump(path), QStringLiteral("明细"));
        EXPECT_EQ(value(s, QStringLiteral("B6")).size(), 32767);
        EXPECT_EQ(value(s, QStringLiteral("B7")), QStringLiteral("短"));
    }
}

#ifdef Q_OS_UNIX
struct LinkCase
{
    const char *name;
    const char *link; // "": the workbook itself; "direct", "chain" (a link to a link), "dangling"
    bool readOnly;    // the workbook has no write permission (as a read-only file)
};

void PrintTo(const LinkCase &c, std::ostream *os)
{
    *os << c.name;
}

class ExportTarget : public ExportTest, public ::testing::WithParamInterface<LinkCase>
{
};

// A read-only workbook is refused and left as it was, even for a user who could
// replace it; an export into a symbolic link writes the workbook the link leads
// to and leaves the link a link. No temporary file stays in either folder.
TEST_P(ExportTarget, ReadOnlyIsRefusedAndALinkIsWrittenThrough)
{
    const LinkCase c = GetParam();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("real")));
    const QString real = dir.filePath(QStringLiteral("real/book.xlsx"));
    const QByteArray kind = c.link;
    if (kind != "dangling") {
        make(real);
    }
    if (c.readOnly) {
        ASSERT_TRUE(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                    QFileDevice::ReadOther));
    }
    QString path = real;
    if (kind == "direct" || kind == "dangling") {
        path = dir.filePath(QStringLiteral("link.xlsx"));
        ASSERT_TRUE(QFile::link(QStringLiteral("real/book.xlsx"), path));
    } else if (kind == "chain") {
        ASSERT_TRUE(QFile::link(QStringLiteral("real/book.xlsx"), dir.filePath("first.xlsx")));
        path = dir.filePath(QStringLiteral("link.xlsx"));
        ASSERT_TRUE(QFile::link(QStringLiteral("first.xlsx"), path));
    }
    const QByteArray before = digest(real);
    simpleGrid();
    if (c.readOnly) {
        try {
            exportGridToWorkbook(grid, layout, path, QStringLiteral("明细"));
            ADD_FAILURE() << "the read-only workbook was written";
        } catch (const WorkbookError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("文件是只读的，不能写入：") + path);
        }
        EXPECT_EQ(digest(real), before);
    } else {
        exportGridToWorkbook(grid, layout, path, QStringLiteral("明细"));
        const QJsonObject book = dump(real);
        EXPECT_EQ(value(sheet(book, QStringLiteral("明细")), QStringLiteral("B5")),
                  QStringLiteral("收据"));
        EXPECT_EQ(test::strings(book[QStringLiteral("sheets")]).contains(QStringLiteral("Summary")),
                  kind != "dangling");
    }
    EXPECT_EQ(QFileInfo(path).isSymLink(), !kind.isEmpty());
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(files.filter(QStringLiteral(".tmp")), QStringList())
        << files.join(u' ').toStdString();
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("real"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("book.xlsx")});
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportTarget,
                         ::testing::Values(LinkCase{"readOnly", "", true},
                                           LinkCase{"link", "direct", false},
                                           LinkCase{"linkToALink", "chain", false},
                                           LinkCase{"danglingLink", "dangling", false},
                                           LinkCase{"linkToReadOnly", "direct", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A list export into a new file or into a workbook the clerk keeps. With the
// system's temporary folder full it is written whole all the same (the
// library's temporary files go beside the workbook). Under a file-size limit
// what would be cut short never takes the name: the old workbook stays, or
// none is made, nothing is left beside it, and the message names the file and
// the reason.
TEST_F(ExportTest, AWorkbookCutShortIsNeverPutInPlace)
{
    test::SmallDisk temp(16, 64);
    if (!temp.mounted()) {
        GTEST_SKIP() << temp.whyNot().toStdString();
    }
    temp.fillSpace();
    simpleGrid();
    // Text a compression does not shrink far: the workbook outgrows the
    // limit as its sheet does.
    for (int r = 0; r < 1500; ++r) {
        grid.addRow({QString::number(r), test::scrambled(r), QStringLiteral("%1.50").arg(r)});
    }
    const QString full = QStringLiteral("文件超出了允许的大小");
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
         QStringLiteral("无法写入文件 %1（%2），没有建立这个文件。")},
        {"file-size limit, existing file", true, true,
         QStringLiteral("无法写入文件 %1（%2），文件保持原样。")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("清单.xlsx"));
        if (c.existing) {
            make(path);
        }
        const QByteArray before = digest(path);
        QString failure;
        if (c.fileSizeLimit) {
            const test::FileSizeLimit limit(64 * 1024);
            ASSERT_TRUE(limit.set());
            failure = workbookWriteFailure(
                [&] { exportGridToWorkbook(grid, layout, path, QStringLiteral("明细")); });
        } else {
            const test::TempFolderAt at(temp.path());
            failure = workbookWriteFailure(
                [&] { exportGridToWorkbook(grid, layout, path, QStringLiteral("明细")); });
        }
        if (c.message.isEmpty()) {
            EXPECT_EQ(failure, QString());
            const QJsonObject s = sheet(dump(path), QStringLiteral("明细"));
            EXPECT_EQ(value(s, QStringLiteral("B1505")), test::scrambled(1499));
        } else {
            EXPECT_EQ(failure, c.message.arg(QDir::toNativeSeparators(path), full));
            EXPECT_EQ(digest(path), before);
        }
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                  QFileInfo::exists(path) ? QStringList{QStringLiteral("清单.xlsx")}
                                          : QStringList());
    }
}

// Another program fills the disk while a list is exported, and frees it a
// few writes later: the workbook the desk puts in place reads whole with every
// row and every cell as written, or the export fails naming the file and the
// disk and the old workbook (or none) stays as it was: new or into an existing
// workbook. A long list with the disk full for 8 writes at 3 places; and 300
// rows with a 3,000-character 备注 with one write lost at each of 40 places,
// which leaves the sheet well-formed with every row and a 备注 short of its
// middle unless the cells are read back too.
TEST_F(ExportTest, ADiskFullForAMomentNeverPutsABrokenWorkbookInPlace)
{
    test::SmallDisk disk(24 * 1024, 256);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    const struct
    {
        const char *name;
        int rows;
        int remark; // the 备注's length; 0: a short one
        int span;
        int places;
    } shapes[] = {
        {"a long list", 4000, 0, 8, 3},
        {"long remarks", 300, 3000, 1, 40},
    };
    for (const auto &shape : shapes) {
        SCOPED_TRACE(shape.name);
        grid.clearData();
        grid.setCols(5);
        grid.setHeadings({QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("金额"),
                          QStringLiteral("摘要"), QStringLiteral("备注")});
        layout.columns = {0, 1, 2, 3, 4};
        for (int r = 0; r < shape.rows; ++r) {
            QString remark = test::scrambled(r + 100000);
            while (remark.size() < shape.remark) {
                remark += test::scrambled(r * 31 + int(remark.size()));
            }
            grid.addRow({QString::number(r), test::scrambled(r), QStringLiteral("%1.50").arg(r),
                         test::scrambled(-r),
                         shape.remark > 0 ? remark.left(shape.remark) : remark});
        }
        QTemporaryDir made;
        const QString kept = made.filePath(QStringLiteral("kept.xlsx"));
        make(kept);
        const QString folder = disk.path(QStringLiteral("导出"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(QStringLiteral("清单.xlsx"));
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(existing ? "into an existing workbook" : "a new workbook");
            const QByteArray old = existing ? test::fileBytes(kept) : QByteArray();
            test::FullMomentCheck check(python, path, old, {});
            const QString whyNot = test::exportWithDiskFullForAMoment(
                disk,
                [&] {
                    QFile::remove(path);
                    if (existing) {
                        ASSERT_TRUE(test::putBytes(path, old));
                    }
                },
                [&] {
                    return workbookWriteFailure(
                        [&] { exportGridToWorkbook(grid, layout, path, QStringLiteral("明细")); });
                },
                std::ref(check), shape.span, shape.places);
            if (!whyNot.isEmpty()) {
                GTEST_SKIP() << whyNot.toStdString();
            }
            EXPECT_GT(check.refused(), 0);
        }
    }
}

// Two desks exporting into one workbook at once each add their sheet: the
// second waits until the first has replaced the file and then works on what it
// left, so that neither sheet is lost.
TEST_F(ExportTest, TwoExportsIntoOneWorkbookAtOnceKeepBothSheets)
{
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    make(path);
    simpleGrid();
    Sheet first(QStringLiteral("甲"));
    fillExportSheet(first, grid, layout);
    Sheet second(QStringLiteral("乙"));
    fillExportSheet(second, grid, layout);
    QString secondFailure = QStringLiteral("not run");
    std::thread other;
    EXPECT_NO_THROW(writeFileInPlace(path, [&](const QString &temp) {
        patchWorkbookPackage(path, temp, first);
        // The other desk starts while this one has read the workbook.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        other = std::thread([&, done] {
            secondFailure = workbookWriteFailure([&] { saveSheetToWorkbook(path, second); });
            done->set_value();
        });
        finished.wait_for(std::chrono::milliseconds(800));
    }));
    if (other.joinable()) {
        other.join();
    }
    EXPECT_EQ(secondFailure, QString());
    const QStringList sheets = test::strings(dump(path)[QStringLiteral("sheets")]);
    for (const QString &name :
         {QStringLiteral("Summary"), QStringLiteral("甲"), QStringLiteral("乙")}) {
        EXPECT_TRUE(sheets.contains(name))
            << name.toStdString() << " lost: " << sheets.join(u' ').toStdString();
    }
}

// An export into a workbook of another user, which this one may write, leaves
// it that user's, in its group and with its access: replacing it must not hand
// it to the exporting user and lock its owner out.
TEST_F(ExportTest, AnotherUsersWorkbookKeepsItsOwnerGroupAndAccess)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the superuser can give a file to another user";
    }
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    make(path);
    const QByteArray name = QFile::encodeName(path);
    ASSERT_EQ(::chown(name.constData(), 4242, 4343), 0);
    ASSERT_EQ(::chmod(name.constData(), 0664), 0);
    simpleGrid();
    exportGridToWorkbook(grid, layout, path, QStringLiteral("明细"));
    struct stat st;
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    EXPECT_EQ(st.st_uid, uid_t(4242));
    EXPECT_EQ(st.st_gid, gid_t(4343));
    EXPECT_EQ(st.st_mode & 07777, mode_t(0664));
    EXPECT_EQ(value(sheet(dump(path), QStringLiteral("明细")), QStringLiteral("B5")),
              QStringLiteral("收据"));
}
#endif

// Heading cells equal across and down merge into one rectangle, also where a
// run across meets an empty cell below it.
TEST(HeadingMergeTest, MergesRunsAcrossThenDown)
{
    Sheet s(QStringLiteral("s"));
    const QStringList top = {"金额", "金额", "备注", "", "", "X"};
    const QStringList below = {"借方", "贷方", "备注", "", "", "Y"};
    for (int c = 0; c < top.size(); ++c) {
        s.setText(3, c, top[c]);
        s.setText(4, c, below[c]);
    }
    mergeHeadingRows(s, static_cast<int>(top.size()));
    const std::vector<CellRange> expected = {{3, 0, 3, 1}, {3, 2, 4, 2}, {3, 3, 4, 4}};
    EXPECT_EQ(s.merges(), expected);
    EXPECT_EQ(s.text(3, 1), QString());
    EXPECT_EQ(s.text(4, 2), QString());
    EXPECT_EQ(s.text(4, 5), QStringLiteral("Y"));
}

} // namespace
} // namespace fin
