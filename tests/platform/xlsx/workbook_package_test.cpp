// Exports into workbooks the user made: everything but the exported sheet's
// old content stays as it was.

#include "ListExport.h"
#include "platform/files/Workbook.h"
#include "platform/files/xlsx/WorkbookPackage.h"
#include "platform/paint/FlexGrid.h"
#include "support/SmallDisk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <cstdio>
#include <functional>

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fin {
namespace {

// A monthly workbook as a clerk keeps it: a summary with fonts, a fill, a row
// height, a comment, conditional formatting, data validation, a picture, a
// print area and formulas that refer to the sheet 明细; a chart on 图表; the
// last export on 明细 with a tab colour, a comment, a picture and formats of
// its own; a sheet 备注; two defined names. The summary is the selected sheet.
// Options (argv[2], JSON): "hidden" hides 明细; "prefixed" writes the
// workbook and its styles with an "x:" prefix, as some programs do;
// "extras" adds what a spreadsheet program writes and openpyxl does not: a
// calculation chain, shared strings (备注!A1 is one), and no order to
// recalculate on opening; "bare" leaves out the stylesheet, as minimal
// writers do, and with it every look; "chartsheet" adds the chart sheet 图表页.
const char *MakeScript = R"PY(
import io, json, re, sys, zipfile, openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.comments import Comment
from openpyxl.drawing.image import Image
from openpyxl.formatting.rule import CellIsRule
from openpyxl.styles import Font, PatternFill
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.datavalidation import DataValidation
from PIL import Image as PILImage

path, options = sys.argv[1], json.loads(sys.argv[2])

def picture(colour):
    data = io.BytesIO()
    PILImage.new("RGB", (40, 30), colour).save(data, format="PNG")
    data.seek(0)
    return Image(data)

wb = openpyxl.Workbook()
summary = wb.active
summary.title = "Summary"
summary.sheet_view.tabSelected = True
summary["A1"] = "月报"
summary["A1"].font = Font(name="宋体", bold=True, color="FF0000", size=16)
summary["A1"].fill = PatternFill("solid", fgColor="FFFF00")
summary["A1"].comment = Comment("请核对", "会计")
summary.row_dimensions[1].height = 30
summary["B2"] = 5
summary["B3"] = 7
summary["B4"] = "=SUM(B2:B3)"
summary["C2"] = "='明细'!A4"
summary["C3"] = "=COUNTA('明细'!A:A)"
summary.conditional_formatting.add("B2:B3", CellIsRule(
    operator="greaterThan", formula=["6"], fill=PatternFill("solid", bgColor="FFC7CE")))
validation = DataValidation(type="list", formula1='"是,否"', allow_blank=True)
summary.add_data_validation(validation)
validation.add("D2:D10")
summary.add_image(picture("blue"), "F2")
summary.print_area = "A1:D10"

charts = wb.create_sheet("图表")
for i in range(1, 6):
    charts.append(["项%d" % i, i * 10])
chart = BarChart()
chart.add_data(Reference(charts, min_col=2, min_row=1, max_row=5))
chart.set_categories(Reference(charts, min_col=1, min_row=1, max_row=5))
charts.add_chart(chart, "D2")

old = wb.create_sheet("明细")
old.sheet_properties.tabColor = "00B050"
old["A1"] = "旧标题"
old["Z100"] = "旧数据"
old.merge_cells("A1:F1")
old["B5"].comment = Comment("旧批注", "会计")
old["B5"].fill = PatternFill("solid", fgColor="00FF00")
old["C9"].font = Font(size=20)
old.row_dimensions[7].height = 40
old.add_image(picture("red"), "H2")
old.conditional_formatting.add("A2:A9", CellIsRule(
    operator="equal", formula=["1"], fill=PatternFill("solid", bgColor="00FF00")))
if options.get("hidden"):
    old.sheet_state = "hidden"
wb.create_sheet("备注")["A1"] = "其他"
if options.get("chartsheet"):
    bars = BarChart()
    bars.add_data(Reference(charts, min_col=2, min_row=1, max_row=5))
    wb.create_chartsheet("图表页").add_chart(bars)
wb.defined_names.append(DefinedName("合计", attr_text="Summary!$B$4"))
wb.defined_names.append(DefinedName("明细标题", attr_text="'明细'!$A$1"))
wb.save(path)

main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
office = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
types = "application/vnd.openxmlformats-officedocument.spreadsheetml."
with zipfile.ZipFile(path) as z:
    parts = {i.filename: z.read(i.filename).decode("utf-8", "surrogateescape")
             for i in z.infolist()}
if options.get("prefixed"):
    for name in ("xl/workbook.xml", "xl/styles.xml"):
        text = re.sub(r"<(/?)([A-Za-z])", r"<\1x:\2", parts[name])
        parts[name] = text.replace('xmlns="%s"' % main, 'xmlns:x="%s"' % main)
if options.get("extras"):
    parts["xl/calcChain.xml"] = ('<calcChain xmlns="%s"><c r="B4" i="1"/><c r="C2"/>'
                                 '<c r="C3"/></calcChain>' % main)
    parts["xl/sharedStrings.xml"] = ('<sst xmlns="%s" count="1" uniqueCount="1">'
                                     '<si><t>其他</t></si></sst>' % main)
    parts["xl/worksheets/sheet4.xml"] = re.sub(
        r'<c r="A1" t="inlineStr">.*?</c>', '<c r="A1" t="s"><v>0</v></c>',
        parts["xl/worksheets/sheet4.xml"])
    parts["xl/_rels/workbook.xml.rels"] = parts["xl/_rels/workbook.xml.rels"].replace(
        "</Relationships>",
        '<Relationship Id="rId90" Type="%scalcChain" Target="calcChain.xml"/>'
        '<Relationship Id="rId91" Type="%ssharedStrings" Target="sharedStrings.xml"/>'
        "</Relationships>" % (office, office))
    parts["[Content_Types].xml"] = parts["[Content_Types].xml"].replace(
        "</Types>",
        '<Override PartName="/xl/calcChain.xml" ContentType="%scalcChain+xml"/>'
        '<Override PartName="/xl/sharedStrings.xml" ContentType="%ssharedStrings+xml"/>'
        "</Types>" % (types, types))
    parts["xl/workbook.xml"] = parts["xl/workbook.xml"].replace(' fullCalcOnLoad="1"', "")
if options.get("bare"):
    del parts["xl/styles.xml"]
    for name in parts:
        if name.startswith("xl/worksheets/sheet"):
            text = re.sub(r' s="\d+"', "", parts[name])
            parts[name] = re.sub(r"<conditionalFormatting.*?</conditionalFormatting>", "", text)
    parts["xl/_rels/workbook.xml.rels"] = re.sub(
        r"<Relationship[^>]*/styles\"[^>]*/>", "", parts["xl/_rels/workbook.xml.rels"])
    parts["[Content_Types].xml"] = re.sub(
        r'<Override PartName="/xl/styles.xml"[^>]*/>', "", parts["[Content_Types].xml"])
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    for name, text in parts.items():
        z.writestr(name, text.encode("utf-8", "surrogateescape"))
)PY";

// What a program reading the workbook finds, as JSON: every part's digest
// (and for sheets, the digest with the selection taken off), the parts each
// sheet's relationships lead to, faults of the package (XML that does not
// parse, relationships to missing parts, parts without a content type or
// that nothing refers to), and what openpyxl reads.
const char *InspectScript = R"PY(
import hashlib, json, posixpath, sys, zipfile, openpyxl
import xml.etree.ElementTree as ET
path = sys.argv[1]
z = zipfile.ZipFile(path)
names = {n.lower(): n for n in z.namelist()}
digest = lambda data: hashlib.sha256(data).hexdigest()
out = {"parts": {}, "deselected": {}, "faults": [], "below": {}, "data": {}}
for n in z.namelist():
    data = z.read(n)
    out["parts"][n] = digest(data)
    out["deselected"][n] = digest(data.replace(b' tabSelected="1"', b""))
    if n.endswith((".xml", ".rels")):
        try:
            ET.fromstring(data)
        except ET.ParseError as e:
            out["faults"].append("%s: %s" % (n, e))

def targets(part):
    folder, name = posixpath.split(part)
    rels = posixpath.join(folder, "_rels", name + ".rels").lower()
    if rels not in names:
        return []
    found = []
    for rel in ET.fromstring(z.read(names[rels])):
        target = rel.get("Target")
        if rel.get("TargetMode") != "External":
            found.append(posixpath.normpath(target[1:] if target.startswith("/")
                                            else posixpath.join(folder, target)))
    return found

def reach(start):
    seen, todo = set(), [start]
    while todo:
        part = todo.pop()
        for t in targets(part):
            if t.lower() not in names:
                out["faults"].append("%s refers to missing %s" % (part or "package", t))
            elif t.lower() not in seen:
                seen.add(t.lower())
                todo.append(names[t.lower()])
    return seen

reachable = reach("")
types = ET.fromstring(z.read("[Content_Types].xml"))
ns = "{http://schemas.openxmlformats.org/package/2006/content-types}"
overrides = {e.get("PartName").lstrip("/").lower() for e in types.iter(ns + "Override")}
defaults = {e.get("Extension").lower() for e in types.iter(ns + "Default")}
for o in overrides - set(names):
    out["faults"].append("content type for missing " + o)
for low, n in names.items():
    if n == "[Content_Types].xml" or n.endswith(".rels"):
        continue
    if low not in overrides and low.rsplit(".", 1)[-1] not in defaults:
        out["faults"].append("no content type for " + n)
    if low not in reachable:
        out["faults"].append("nothing refers to " + n)

wb = openpyxl.load_workbook(path)
out["sheets"] = wb.sheetnames
out["active"] = wb.active.title
out["selected"] = [ws.title for ws in wb.worksheets if ws.sheet_view.tabSelected]
out["hidden"] = [ws.title for ws in wb.worksheets if ws.sheet_state != "visible"]
out["names"] = {d.name: d.attr_text for d in wb.defined_names.definedName}
out["fullCalc"] = b'fullCalcOnLoad="1"' in z.read("xl/workbook.xml")
rels = {r.get("Id"): r.get("Target") for r in ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))}
for ws in wb.worksheets:
    d = {"cells": {}, "styled": {}, "comments": {}}
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                d["cells"][c.coordinate] = str(c.value)
            if c.has_style:
                d["styled"][c.coordinate] = [c.font.sz, c.font.b, c.font.name, c.fill.fgColor.rgb,
                                             c.border.left.style, c.alignment.horizontal,
                                             c.alignment.vertical]
            if c.comment:
                d["comments"][c.coordinate] = c.comment.text
    d["merges"] = sorted(str(r) for r in ws.merged_cells.ranges)
    d["charts"] = len(ws._charts)
    d["images"] = len(ws._images)
    d["tab"] = ws.sheet_properties.tabColor.rgb if ws.sheet_properties.tabColor else ""
    d["heights"] = {str(k): v.height for k, v in ws.row_dimensions.items() if v.height}
    d["widths"] = {k: [v.width, bool(v.hidden)] for k, v in ws.column_dimensions.items()
                   if v.customWidth}
    d["validations"] = len(ws.data_validations.dataValidation)
    d["conditional"] = len(ws.conditional_formatting)
    d["printArea"] = str(ws.print_area or "")
    out["data"][ws.title] = d
for sheet in ET.fromstring(z.read("xl/workbook.xml")).iter():
    if sheet.tag.endswith("}sheet"):
        rid = [v for k, v in sheet.attrib.items() if k.endswith("}id")][0]
        target = rels[rid]
        part = target[1:] if target.startswith("/") else posixpath.normpath("xl/" + target)
        out["below"][sheet.get("name")] = sorted(names[p] for p in reach(part))
        out["data"][sheet.get("name")]["part"] = part
print(json.dumps(out, ensure_ascii=False))
)PY";

// Parts an export may change besides the exported sheet's.
const QStringList Listing = {
    "xl/styles.xml",       "xl/sharedStrings.xml", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
    "[Content_Types].xml", "xl/calcChain.xml",     "docProps/app.xml"};

class PackageTest : public test::ListWorkbookTest
{
protected:
    void SetUp() override
    {
        test::ListWorkbookTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        path = dir.filePath(QStringLiteral("月报.xlsx"));
    }

    void make(const QString &options = QStringLiteral("{}"))
    {
        QString error;
        test::runTool(python, {QStringLiteral("-c"), QString::fromUtf8(MakeScript), path, options},
                      &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    QJsonObject inspect()
    {
        QString error;
        const QString out = test::runTool(
            python, {QStringLiteral("-c"), QString::fromUtf8(InspectScript), path}, &error);
        EXPECT_FALSE(out.isEmpty()) << error.toStdString();
        return QJsonDocument::fromJson(out.toUtf8()).object();
    }
    static QJsonObject sheet(const QJsonObject &book, const QString &name)
    {
        return book[QStringLiteral("data")].toObject()[name].toObject();
    }
    static QJsonObject cells(const QJsonObject &book, const QString &name)
    {
        return sheet(book, name)[QStringLiteral("cells")].toObject();
    }
    static QJsonObject styled(const QJsonObject &book, const QString &name)
    {
        return sheet(book, name)[QStringLiteral("styled")].toObject();
    }

    // The list on 明细 of a new workbook at path, then of an existing one
    // (made at existing.xlsx, path from then on), each as inspected.
    std::pair<QJsonObject, QJsonObject> exportedAloneAndInto()
    {
        test::exportList(grid, layout, path, QStringLiteral("明细"));
        const QJsonObject alone = inspect();
        path = dir.filePath(QStringLiteral("existing.xlsx"));
        make();
        test::exportList(grid, layout, path, QStringLiteral("明细"));
        return {alone, inspect()};
    }

    // A grid of rows x cols under one heading row; texts tell row and column.
    void fill(int rows, int cols, int headingRows = 1)
    {
        grid.setFixedRows(headingRows);
        grid.setCols(cols);
        layout.columns.clear();
        for (int h = 0; h < headingRows; ++h) {
            QStringList headings;
            for (int c = 0; c < cols; ++c) {
                headings << (c == 0 ? QStringLiteral("编号") : QStringLiteral("列%1").arg(c));
            }
            grid.setHeadings(headings, h);
        }
        std::vector<QStringList> data;
        for (int r = 0; r < rows; ++r) {
            QStringList row;
            for (int c = 0; c < cols; ++c) {
                row << QStringLiteral("%1-%2").arg(r).arg(c);
            }
            data.push_back(row);
        }
        grid.setDataRows(std::move(data));
        for (int c = 0; c < cols; ++c) {
            layout.columns.push_back(c);
        }
    }

    QString path;
};

struct IntoCase
{
    const char *name;
    const char *sheet; // 明细 is there already; 新表 is not
    const char *options;
};

void PrintTo(const IntoCase &c, std::ostream *os)
{
    *os << c.name;
}

class ExportIntoWorkbook : public PackageTest, public ::testing::WithParamInterface<IntoCase>
{
};

TEST_P(ExportIntoWorkbook, KeepsEverythingButTheSheetsOldContent)
{
    const IntoCase c = GetParam();
    const QString target = QString::fromUtf8(c.sheet);
    make(QString::fromUtf8(c.options));
    const QJsonObject before = inspect();
    ASSERT_EQ(test::strings(before[QStringLiteral("faults")]), QStringList());
    fill(3, 3);
    test::exportList(grid, layout, path, target);
    const QJsonObject after = inspect();

    // A sound package: every XML part parses, every relationship leads to a
    // part, every part has a content type and is referred to.
    EXPECT_EQ(test::strings(after[QStringLiteral("faults")]), QStringList());

    // Byte for byte: every part but those listing sheets and formats and the
    // exported sheet's own. The old content's comment, picture and drawing
    // go; the summary loses only its selection, the exported sheet being the
    // one selected now.
    const QString summaryPart =
        sheet(before, QStringLiteral("Summary"))[QStringLiteral("part")].toString();
    const QString targetPart = sheet(after, target)[QStringLiteral("part")].toString();
    const QStringList oldContent = test::strings(before[QStringLiteral("below")][target]);
    const auto relsOf = [](const QString &part) {
        const QFileInfo f(part);
        return f.path() + QStringLiteral("/_rels/") + f.fileName() + QStringLiteral(".rels");
    };
    const auto ofOldContent = [&](const QString &part) {
        if (part == relsOf(targetPart)) {
            return true;
        }
        for (const QString &p : oldContent) {
            if (part == p || part == relsOf(p)) {
                return true;
            }
        }
        return false;
    };
    const QJsonObject parts = before[QStringLiteral("parts")].toObject();
    const QJsonObject now = after[QStringLiteral("parts")].toObject();
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        const QString part = it.key();
        if (Listing.contains(part) || part == targetPart) {
            continue;
        }
        if (ofOldContent(part)) {
            EXPECT_FALSE(now.contains(part)) << part.toStdString();
        } else if (part == summaryPart) {
            EXPECT_EQ(now[part].toString(), before[QStringLiteral("deselected")][part].toString())
                << part.toStdString();
            EXPECT_NE(now[part].toString(), it.value().toString());
        } else {
            EXPECT_EQ(now[part].toString(), it.value().toString()) << part.toStdString();
        }
    }
    for (auto it = now.begin(); it != now.end(); ++it) {
        EXPECT_TRUE(parts.contains(it.key()) || it.key() == targetPart ||
                    Listing.contains(it.key()))
            << it.key().toStdString();
    }
    if (target == QStringLiteral("明细")) {
        // Its comment with the comment's drawing, its picture with its drawing.
        EXPECT_EQ(oldContent.size(), 4) << oldContent.join(u' ').toStdString();
    }

    // What a spreadsheet user sees elsewhere is all there.
    EXPECT_EQ(test::strings(after[QStringLiteral("sheets")]).mid(0, 4),
              (QStringList{"Summary", "图表", "明细", "备注"}));
    // The other sheets' values, fonts, fills, row heights, comments,
    // pictures, charts, validation, conditional formats and print areas.
    for (const QString name : {"Summary", "图表", "明细", "备注"}) {
        if (name != target) {
            EXPECT_EQ(sheet(after, name), sheet(before, name)) << name.toStdString();
        }
    }
    const QJsonObject summary = sheet(after, QStringLiteral("Summary"));
    if (QByteArray(c.options).contains("bare")) {
        // The workbook gets a stylesheet for the list's looks.
        EXPECT_FALSE(parts.contains(QStringLiteral("xl/styles.xml")));
        EXPECT_TRUE(now.contains(QStringLiteral("xl/styles.xml")));
    } else {
        EXPECT_EQ(
            summary[QStringLiteral("styled")].toObject()[QStringLiteral("A1")].toArray(),
            (QJsonArray{16, true, "宋体", "00FFFF00", QJsonValue(), QJsonValue(), QJsonValue()}));
        EXPECT_EQ(summary[QStringLiteral("conditional")].toInt(), 1);
    }
    EXPECT_EQ(summary[QStringLiteral("images")].toInt(), 1);
    EXPECT_EQ(summary[QStringLiteral("comments")].toObject()[QStringLiteral("A1")].toString(),
              QStringLiteral("请核对"));
    EXPECT_EQ(cells(after, QStringLiteral("Summary"))[QStringLiteral("C2")].toString(),
              QStringLiteral("='明细'!A4"));
    EXPECT_EQ(cells(after, QStringLiteral("Summary"))[QStringLiteral("C3")].toString(),
              QStringLiteral("=COUNTA('明细'!A:A)"));
    EXPECT_EQ(sheet(after, QStringLiteral("图表"))[QStringLiteral("charts")].toInt(), 1);
    EXPECT_EQ(after[QStringLiteral("names")].toObject(),
              before[QStringLiteral("names")].toObject());
    if (QByteArray(c.options).contains("extras")) {
        EXPECT_EQ(cells(after, QStringLiteral("备注"))[QStringLiteral("A1")].toString(),
                  QStringLiteral("其他"));
        EXPECT_EQ(now[QStringLiteral("xl/sharedStrings.xml")].toString(),
                  parts[QStringLiteral("xl/sharedStrings.xml")].toString());
        // Replacing a sheet drops the calculation chain, which held its old
        // formulas, and has the spreadsheet recalculate on opening.
        const bool replacing = target == QStringLiteral("明细");
        EXPECT_EQ(now.contains(QStringLiteral("xl/calcChain.xml")), !replacing);
        EXPECT_EQ(after[QStringLiteral("fullCalc")].toBool(), replacing);
    }
    EXPECT_EQ(after[QStringLiteral("names")].toObject()[QStringLiteral("明细标题")].toString(),
              QStringLiteral("'明细'!$A$1"));

    // The exported sheet holds the list alone, keeps its tab colour, is shown
    // and is where the workbook opens.
    EXPECT_EQ(test::strings(after[QStringLiteral("sheets")]).indexOf(target),
              target == QStringLiteral("明细") ? 2 : 4);
    EXPECT_EQ(after[QStringLiteral("active")].toString(), target);
    EXPECT_EQ(test::strings(after[QStringLiteral("selected")]), QStringList{target});
    EXPECT_FALSE(test::strings(after[QStringLiteral("hidden")]).contains(target));
    const QJsonObject exported = sheet(after, target);
    EXPECT_EQ(exported[QStringLiteral("tab")].toString(),
              target == QStringLiteral("明细") ? QStringLiteral("0000B050") : QString());
    EXPECT_EQ(exported[QStringLiteral("images")].toInt(), 0);
    EXPECT_EQ(exported[QStringLiteral("comments")].toObject(), QJsonObject());
    EXPECT_EQ(exported[QStringLiteral("conditional")].toInt(), 0);
    EXPECT_EQ(exported[QStringLiteral("heights")].toObject(), QJsonObject());
    EXPECT_EQ(test::strings(exported[QStringLiteral("merges")]),
              (QStringList{"A1:C1", "A2:C2", "A3:C3"}));
    const QJsonObject values = exported[QStringLiteral("cells")].toObject();
    EXPECT_EQ(values.size(), 3 + 4 * 3);
    EXPECT_EQ(values[QStringLiteral("A1")].toString(), QStringLiteral("收支明细"));
    EXPECT_EQ(values[QStringLiteral("B4")].toString(), QStringLiteral("列1"));
    EXPECT_EQ(values[QStringLiteral("C7")].toString(), QStringLiteral("2-2"));
    // Looks from the workbook's stylesheet, appended to it: the title 14 pt
    // centred, the table bordered at 10.5 pt, nothing bold or filled.
    const QJsonObject looks = exported[QStringLiteral("styled")].toObject();
    EXPECT_EQ(
        looks[QStringLiteral("A1")].toArray(),
        (QJsonArray{14, false, "Calibri", "00000000", QJsonValue(), "center", "distributed"}));
    EXPECT_EQ(looks[QStringLiteral("C7")].toArray(),
              (QJsonArray{10.5, false, "Calibri", "00000000", "thin", QJsonValue(), QJsonValue()}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportIntoWorkbook,
    ::testing::Values(IntoCase{"existingSheet", "明细", R"({"extras": true})"},
                      IntoCase{"hiddenSheet", "明细", R"({"hidden": true})"},
                      IntoCase{"newSheet", "新表", R"({"extras": true})"},
                      IntoCase{"prefixedExisting", "明细", R"({"prefixed": true})"},
                      IntoCase{"prefixedNew", "新表", R"({"prefixed": true})"},
                      IntoCase{"withoutStylesheet", "明细", R"({"bare": true})"}),
    [](const auto &info) { return std::string(info.param.name); });

// A hidden sheet whose name holds what looks like an attribute is shown when
// the list goes into it, and keeps its name.
TEST_F(PackageTest, HiddenSheetKeepsANameThatLooksLikeAnAttribute)
{
    const QString name = QStringLiteral("旧 state='1' 表");
    const QString script = QStringLiteral("import sys, openpyxl\n"
                                          "wb = openpyxl.Workbook()\n"
                                          "wb.active.title = 'Summary'\n"
                                          "ws = wb.create_sheet(sys.argv[2])\n"
                                          "ws.sheet_state = 'hidden'\n"
                                          "wb.save(sys.argv[1])\n");
    QString error;
    test::runTool(python, {QStringLiteral("-c"), script, path, name}, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    fill(2, 2);
    test::exportList(grid, layout, path, name);
    const QJsonObject after = inspect();
    EXPECT_EQ(test::strings(after[QStringLiteral("faults")]), QStringList());
    EXPECT_EQ(test::strings(after[QStringLiteral("sheets")]),
              (QStringList{QStringLiteral("Summary"), name}));
    EXPECT_EQ(test::strings(after[QStringLiteral("hidden")]), QStringList());
    EXPECT_EQ(after[QStringLiteral("active")].toString(), name);
}

// A long export with two heading rows and then a short one into the same
// sheet of a workbook the desk made: the second leaves no cell, merge or look
// of the first behind, and exporting the same again adds no formats.
TEST_F(PackageTest, SecondExportLeavesNothingOfTheFirst)
{
    fill(200, 8, 2);
    test::exportList(grid, layout, path, QStringLiteral("明细"));
    test::exportList(grid, layout, path, QStringLiteral("其他"));
    fill(1, 2);
    test::exportList(grid, layout, path, QStringLiteral("明细"));
    const QJsonObject second = inspect();
    EXPECT_EQ(test::strings(second[QStringLiteral("faults")]), QStringList());
    EXPECT_EQ(test::strings(second[QStringLiteral("sheets")]), (QStringList{"明细", "其他"}));

    const QJsonObject values = cells(second, QStringLiteral("明细"));
    EXPECT_EQ(values.keys(), (QStringList{"A1", "A2", "A3", "A4", "A5", "B4", "B5"}));
    EXPECT_EQ(values[QStringLiteral("B5")].toString(), QStringLiteral("0-1"));
    EXPECT_EQ(test::strings(sheet(second, QStringLiteral("明细"))[QStringLiteral("merges")]),
              (QStringList{"A1:B1", "A2:B2", "A3:B3"}));
    // (openpyxl reports no look for the covered cells of a merge.)
    EXPECT_EQ(styled(second, QStringLiteral("明细")).keys(),
              (QStringList{"A1", "A2", "A3", "A4", "A5", "B4", "B5"}));
    // The headings of the first, merged down, and its rows.
    EXPECT_EQ(cells(second, QStringLiteral("其他")).size(), 3 + 8 + 200 * 8);

    test::exportList(grid, layout, path, QStringLiteral("明细"));
    const QJsonObject third = inspect();
    const auto part = [](const QJsonObject &book, const char *name) {
        return book[QStringLiteral("parts")].toObject()[QLatin1String(name)].toString();
    };
    EXPECT_EQ(part(third, "xl/styles.xml"), part(second, "xl/styles.xml"));
    EXPECT_EQ(part(third, "xl/worksheets/sheet1.xml"), part(second, "xl/worksheets/sheet1.xml"));
    EXPECT_EQ(part(third, "xl/worksheets/sheet2.xml"), part(second, "xl/worksheets/sheet2.xml"));
}

// The list reads the same from a new workbook and from one it was put into:
// texts with markup characters, spaces at the ends, a line break and a
// control character, accented letters and characters beyond the basic plane
// (with markup beside them), two heading rows merged, widths, a hidden column.
TEST_F(PackageTest, SheetIsTheSameInANewWorkbookAndInAnExistingOne)
{
    grid.setFixedRows(2);
    grid.setCols(4);
    grid.setHeadings({"编号", "金额", "金额", "备注"});
    grid.setHeadings({"编号", "借方", "贷方", "备注"}, 1);
    grid.setDataRows(
        {{"001", "<b>&amp;", " 前后空格 ", "第一行\n第二行"},
         {"002", "a\"b'c", QStringLiteral("控制\x01字符"), "_x0041_"},
         {"003", QStringLiteral("é ü €"), QStringLiteral("表情😀"), QStringLiteral("😀<&>\t")}});
    const int widths[] = {1000, 1550, 0, 2000};
    for (int c = 0; c < 4; ++c) {
        grid.setColWidth(c, widths[c]);
    }
    layout.columns = {0, 1, 2, 3};
    const auto [alone, put] = exportedAloneAndInto();

    QJsonObject expected = sheet(alone, QStringLiteral("明细"));
    QJsonObject actual = sheet(put, QStringLiteral("明细"));
    for (const char *key : {"part", "tab"}) {
        expected.remove(QLatin1String(key));
        actual.remove(QLatin1String(key));
    }
    EXPECT_EQ(QJsonDocument(actual).toJson().toStdString(),
              QJsonDocument(expected).toJson().toStdString());
    EXPECT_EQ(cells(put, QStringLiteral("明细"))[QStringLiteral("C6")].toString(),
              QStringLiteral(" 前后空格 "));
    EXPECT_EQ(cells(put, QStringLiteral("明细"))[QStringLiteral("B6")].toString(),
              QStringLiteral("<b>&amp;"));
    EXPECT_EQ(cells(put, QStringLiteral("明细"))[QStringLiteral("D8")].toString(),
              QStringLiteral("😀<&>\t"));
}

// A list whose sheet goes into the package in pieces (about 700 KB of cells,
// a few hundred KB a piece): every row, the first and the last of each piece
// among them, reads as in a new workbook.
TEST_F(PackageTest, ALongListReadsTheSameInANewWorkbookAndInAnExistingOne)
{
    fill(1500, 9);
    const auto [alone, put] = exportedAloneAndInto();

    EXPECT_TRUE(put[QStringLiteral("faults")].toArray().isEmpty());
    const QJsonObject expected = cells(alone, QStringLiteral("明细"));
    const QJsonObject actual = cells(put, QStringLiteral("明细"));
    EXPECT_EQ(actual.size(), expected.size());
    EXPECT_EQ(actual, expected);
    int lastRowCells = 0;
    for (const QJsonValue &v : actual) {
        lastRowCells += v.toString().startsWith(QStringLiteral("1499-"));
    }
    EXPECT_EQ(lastRowCells, 9);
}

#ifdef Q_OS_UNIX
// A list whose sheet stops part way, at its last short piece or a later piece
// of a long list (a file-size limit), or at a text too long for a cell after
// pieces went to the disk: the workbook stays byte for byte, nothing is left
// beside it, and the clerk reads why in Chinese, naming the file.
TEST_F(PackageTest, AListStoppedPartWayLeavesTheWorkbookAsItWas)
{
    const QString tooLarge =
        QStringLiteral("无法写入文件 %1（文件超出了允许的大小），文件保持原样。");
    const struct
    {
        const char *name;
        int rows;
        rlim_t fileSizeLimit; // 0: none
        int longTextRow;      // -1: none
    } cases[] = {
        {"limit in the last short piece", 20, 4 * 1024, -1},
        {"limit in a later piece", 1500, 400 * 1024, -1},
        {"text too long for a cell after pieces were written", 1500, 0, 1400},
    };
    make();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fill(c.rows, 9);
        if (c.longTextRow >= 0) {
            grid.setTextMatrix(c.longTextRow + 1, 2, QString(32768, QLatin1Char('y')));
        }
        QString failure;
        if (c.fileSizeLimit > 0) {
            const test::FileSizeLimit limit(c.fileSizeLimit);
            ASSERT_TRUE(limit.set());
            failure = workbookWriteFailure(
                [&] { test::exportList(grid, layout, path, QStringLiteral("明细")); });
        } else {
            failure = workbookWriteFailure(
                [&] { test::exportList(grid, layout, path, QStringLiteral("明细")); });
        }
        if (c.fileSizeLimit > 0) {
            EXPECT_EQ(failure, tooLarge.arg(QDir::toNativeSeparators(path)));
        } else {
            EXPECT_TRUE(failure.contains(QStringLiteral("C%1").arg(c.longTextRow + 5)))
                << failure.toStdString();
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        f.close();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("月报.xlsx")});
    }
}

// The same on a small disk with room for the lock and a few KB but not for the
// sheet: the disk's refusal is said as such.
TEST_F(PackageTest, ASheetTheDiskHasNoRoomForLeavesTheWorkbookAsItWas)
{
    test::SmallDisk disk(256, 64);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    path = disk.path(QStringLiteral("月报.xlsx"));
    make();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    // All but 8 KB taken.
    struct statvfs room;
    ASSERT_EQ(::statvfs(QFile::encodeName(disk.path()).constData(), &room), 0);
    QFile filler(disk.path(QStringLiteral("filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    ASSERT_TRUE(filler.resize(qint64(room.f_bavail * room.f_bsize) - 8 * 1024));
    ASSERT_EQ(filler.write(QByteArray(filler.size(), 'f')), filler.size());
    filler.close();
    fill(20, 9);

    EXPECT_EQ(
        workbookWriteFailure([&] { test::exportList(grid, layout, path, QStringLiteral("明细")); }),
        QStringLiteral("无法写入文件 %1（磁盘已满：没有剩余空间，或已不能再建立文件），"
                       "文件保持原样。")
            .arg(QDir::toNativeSeparators(path)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("filler"), QStringLiteral("月报.xlsx")}));
}
#endif

struct RefusedCase
{
    const char *name;
    // "truncated", "encrypted", "text", "zip" (no workbook in it), "chartsheet"
    // (the name is a chart sheet's)
    const char *file;
};

void PrintTo(const RefusedCase &c, std::ostream *os)
{
    *os << c.name;
}

class RefusedWorkbook : public PackageTest, public ::testing::WithParamInterface<RefusedCase>
{
};

// A file that is no readable workbook, or a sheet that cannot take a list, is
// refused with the file's name; the file is left byte for byte, and nothing is
// written beside it.
TEST_P(RefusedWorkbook, IsLeftAsItWas)
{
    const QByteArray kind = GetParam().file;
    QByteArray bytes;
    if (kind == "truncated") {
        make();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll().left(f.size() * 2 / 3);
    } else if (kind == "encrypted") {
        // An encrypted workbook is a compound document: its signature, then
        // the encrypted package.
        bytes = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(4088, '\0');
    } else if (kind == "chartsheet") {
        make(QStringLiteral(R"({"chartsheet": true})"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    } else if (kind == "text") {
        bytes = "编号,名称\n001,收据\n";
    } else {
        const QString other = dir.filePath(QStringLiteral("other.zip"));
        const QString script =
            QStringLiteral("import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                           "    z.writestr('readme.txt', 'no workbook here')\n");
        test::runTool(python, {QStringLiteral("-c"), script, other});
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
        f.remove();
    }
    ASSERT_FALSE(bytes.isEmpty());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    fill(2, 2);
    try {
        test::exportList(grid, layout, path,
                         kind == "chartsheet" ? QStringLiteral("图表页") : QStringLiteral("明细"));
        ADD_FAILURE() << "the export was not refused";
    } catch (const WorkbookError &e) {
        EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        if (kind == "encrypted") {
            EXPECT_TRUE(e.message().contains(QStringLiteral("加密"))) << e.message().toStdString();
        } else if (kind == "chartsheet") {
            EXPECT_TRUE(e.message().contains(QStringLiteral("“图表页”不是工作表")))
                << e.message().toStdString();
        }
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("月报.xlsx")});
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedWorkbook,
                         ::testing::Values(RefusedCase{"truncated", "truncated"},
                                           RefusedCase{"encrypted", "encrypted"},
                                           RefusedCase{"text", "text"},
                                           RefusedCase{"zipWithoutWorkbook", "zip"},
                                           RefusedCase{"chartSheet", "chartsheet"}),
                         [](const auto &info) { return std::string(info.param.name); });

#ifdef Q_OS_UNIX
// From the workbook argv[1], two bombs of about 300 KB: argv[2], whose
// xl/workbook.xml inflates to 300 MB, and argv[3], the same with both headers
// of that part saying it holds 1,000 bytes.
const char *BombScript = R"PY(
import shutil, struct, sys, zipfile
src, honest, lying = sys.argv[1:4]
name = "xl/workbook.xml"
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(honest, "w", zipfile.ZIP_DEFLATED) as zout:
    for info in zin.infolist():
        data = zin.read(info)
        if info.filename != name:
            zout.writestr(info, data)
            continue
        big = zipfile.ZipInfo(name)
        big.compress_type = zipfile.ZIP_DEFLATED
        with zout.open(big, "w") as part:
            part.write(data)
            chunk = b" " * (1 << 20)
            for _ in range(300):
                part.write(chunk)
raw = bytearray(open(honest, "rb").read())
for sig, size_at, name_at, head in ((b"PK\x03\x04", 22, 26, 30), (b"PK\x01\x02", 24, 28, 46)):
    i = raw.find(sig)
    while i >= 0:
        length = struct.unpack_from("<H", raw, i + name_at)[0]
        if bytes(raw[i + head:i + head + length]) == name.encode():
            struct.pack_into("<I", raw, i + size_at, 1000)
        i = raw.find(sig, i + 4)
open(lying, "wb").write(raw)
)PY";

// Runs work in a child process whose memory may grow by 160 MB at most: 0 when
// work threw a WorkbookError, 1 when it returned, 2 when memory ran out.
int inLittleMemory(const std::function<void()> &work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        long pages = 0;
        if (FILE *f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) {
                pages = 0;
            }
            std::fclose(f);
        }
        const rlim_t room = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (160u << 20);
        const rlimit limit{room, room};
        ::setrlimit(RLIMIT_AS, &limit);
        int code = 1;
        try {
            work();
        } catch (const WorkbookError &) {
            code = 0;
        } catch (const std::bad_alloc &) {
            code = 2;
        } catch (...) {
            code = 3;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A small file whose part inflates far beyond what any workbook holds is
// refused before it is inflated, whether its headers say the size or lie
// about it: the export fails with a message, within little memory, and the
// file stays as it was.
TEST_F(PackageTest, APartInflatingBeyondItsLimitIsRefusedBeforeItIsInflated)
{
    make();
    const QString honest = dir.filePath(QStringLiteral("炸弹.xlsx"));
    const QString lying = dir.filePath(QStringLiteral("假头.xlsx"));
    QString error;
    test::runTool(
        python, {QStringLiteral("-c"), QString::fromUtf8(BombScript), path, honest, lying}, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_LT(QFileInfo(honest).size(), 1024 * 1024);
    const struct
    {
        QString path;
        QString message;
    } cases[] = {
        {honest,
         QStringLiteral("工作簿文件中的 xl/workbook.xml 解压后超过 256 MB，无法写入：") + honest},
        {lying, QStringLiteral("工作簿文件已损坏：%1（xl/workbook.xml）").arg(lying)},
    };
    fill(2, 2);
    for (const auto &c : cases) {
        QFile f(c.path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray before = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
        f.close();
        EXPECT_EQ(
            inLittleMemory([&] { test::exportList(grid, layout, c.path, QStringLiteral("明细")); }),
            0)
            << c.path.toStdString();
        try {
            test::exportList(grid, layout, c.path, QStringLiteral("明细"));
            ADD_FAILURE() << "not refused: " << c.path.toStdString();
        } catch (const WorkbookError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256), before);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}
#endif

// Parts that each stay within the limit for one part are refused once together
// they inflate beyond the limit for all.
TEST_F(PackageTest, PartsInflatingTogetherBeyondTheTotalAreRefused)
{
    make();
    fill(2, 2);
    Sheet sheet(QStringLiteral("明细"));
    test::fillListSheet(sheet, grid, layout);
    const QString out = dir.filePath(QStringLiteral("out.xlsx"));
    EXPECT_NO_THROW(patchWorkbookPackage(path, out, sheet, {1 << 20, 4 << 20}));
    try {
        patchWorkbookPackage(path, out, sheet, {1 << 20, 4096});
        ADD_FAILURE() << "not refused";
    } catch (const WorkbookError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("工作簿文件解压后超过 ")) &&
                    e.message().endsWith(QStringLiteral(" MB，无法写入：") + path))
            << e.message().toStdString();
    }
}

// A spreadsheet program opens the patched workbook and reads the list and the
// formulas that refer to it (only where LibreOffice is installed).
TEST_F(PackageTest, LibreOfficeReadsThePatchedWorkbook)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        GTEST_SKIP() << "LibreOffice is not installed";
    }
    make();
    fill(3, 3);
    test::exportList(grid, layout, path, QStringLiteral("明细"));
    QString error;
    // A profile of its own: a second LibreOffice started meanwhile (another
    // test, the user's own) neither takes the conversion over nor locks it out.
    test::runTool(soffice,
                  {QStringLiteral("-env:UserInstallation=") +
                       QUrl::fromLocalFile(dir.filePath(QStringLiteral("lo-profile"))).toString(),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                   QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                   QStringLiteral("--outdir"), dir.filePath(QStringLiteral("csv")), path},
                  &error);
    QFile csv(dir.filePath(QStringLiteral("csv/月报.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << error.toStdString();
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n');
    // C2 is ='明细'!A4, the list's first heading; C3 counts the list's rows.
    EXPECT_EQ(lines.value(1).split(u',').value(2), QStringLiteral("编号"));
    EXPECT_EQ(lines.value(2).split(u',').value(2), QStringLiteral("7"));
}

} // namespace
} // namespace fin
