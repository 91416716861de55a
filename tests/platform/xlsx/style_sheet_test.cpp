// The stylesheet merger: the looks of an exported sheet appended to the
// stylesheet of a workbook the user made, whose own formats keep their numbers.

#include "platform/files/xlsx/StyleSheet.h"
#include "platform/files/xlsx/WorkbookError.h"
#include "platform/files/xlsx/XmlScan.h"

#include <gtest/gtest.h>

namespace fin::xlsx {
namespace {

// A stylesheet as a spreadsheet program writes it: custom number formats,
// two fonts (the default one with a theme colour, family and scheme), three
// fills, two borders, one cell style and four cell formats, the fourth using
// the custom number format 165.
const char *ClerksStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<numFmts count="2"><numFmt numFmtId="164" formatCode="0.00_ "/>)"
    R"(<numFmt numFmtId="165" formatCode="yyyy&quot;年&quot;m&quot;月&quot;"/></numFmts>)"
    R"(<fonts count="2"><font><sz val="11"/><color theme="1"/><name val="等线"/>)"
    R"(<family val="2"/><charset val="134"/><scheme val="minor"/></font>)"
    R"(<font><b/><sz val="16"/><color rgb="FFFF0000"/><name val="宋体"/></font></fonts>)"
    R"(<fills count="3"><fill><patternFill patternType="none"/></fill>)"
    R"(<fill><patternFill patternType="gray125"/></fill>)"
    R"(<fill><patternFill patternType="solid"><fgColor rgb="FFFFFF00"/>)"
    R"(<bgColor indexed="64"/></patternFill></fill></fills>)"
    R"(<borders count="2"><border><left/><right/><top/><bottom/><diagonal/></border>)"
    R"(<border><left style="thin"/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>)"
    R"(</cellStyleXfs><cellXfs count="4"><xf numFmtId="0" fontId="0" fillId="0" borderId="0")"
    R"( xfId="0"/><xf numFmtId="0" fontId="1" fillId="2" borderId="0" xfId="0" applyFont="1")"
    R"( applyFill="1"/><xf numFmtId="164" fontId="0" fillId="0" borderId="1" xfId="0")"
    R"( applyNumberFormat="1"/><xf numFmtId="165" fontId="0" fillId="0" borderId="0" xfId="0")"
    R"( applyNumberFormat="1"/></cellXfs><cellStyles count="1"><cellStyle name="常规")"
    R"( xfId="0" builtinId="0"/></cellStyles><dxfs count="0"/></styleSheet>)";

// The stylesheet after the looks were appended, and their cell formats.
struct Merged
{
    QString text;
    std::vector<int> formats;
};

Merged merge(const QString &styles, const std::vector<CellStyle> &looks)
{
    StyleSheet sheet(XmlText(styles, QStringLiteral("xl/styles.xml")), QStringLiteral("book.xlsx"));
    Merged out;
    for (const CellStyle &s : looks) {
        out.formats.push_back(sheet.format(s));
    }
    out.text = QString::fromUtf8(sheet.finish().bytes());
    return out;
}

// The entries of a section (cellXfs, fonts...) in canonical form, and the
// section's count attribute.
struct Section
{
    QString count;
    QStringList entries;
};

Section section(const QString &styles, QStringView name)
{
    Section out;
    XmlScan scan(styles, QStringLiteral("xl/styles.xml"), QStringLiteral("book.xlsx"));
    bool inside = false;
    while (scan.next()) {
        if (scan.depth() == 2 && scan.is(name)) {
            inside = scan.isStart() && !scan.selfClosing();
            if (scan.isStart()) {
                out.count = scan.attr(u"count");
            }
        } else if (inside && scan.isStart() && scan.depth() == 3) {
            out.entries << scan.canonical();
        }
    }
    return out;
}

QString canonical(const char *element)
{
    const QString text = QString::fromUtf8(element);
    XmlScan scan(text, QStringLiteral("expected"), QStringLiteral("test"));
    scan.next();
    return scan.canonical();
}

QStringList canonical(std::initializer_list<const char *> elements)
{
    QStringList out;
    for (const char *e : elements) {
        out << canonical(e);
    }
    return out;
}

// The sheet's looks go after the workbook's own fonts, borders and cell
// formats, which keep their numbers; a look the workbook already has (a fill,
// a plain cell format) or one asked for twice is used again; the custom
// number formats and the counts of what was not added stay as they were.
TEST(StyleSheetTest, AppendsAfterTheWorkbooksOwnEntriesAndUsesEqualOnesAgain)
{
    const QString before = QString::fromUtf8(ClerksStyles);
    CellStyle text;
    text.textFormat = true;
    CellStyle yellow;
    yellow.fill = 0xFFFF00;
    const CellStyle title = CellStyle::aligned(14, 3, 5, false);
    const Merged merged = merge(
        before, {title, CellStyle::aligned(10.5, 0, 0, true), text, yellow, title, CellStyle{}});
    EXPECT_EQ(merged.formats, (std::vector<int>{4, 5, 6, 7, 4, 0}));

    const QString &after = merged.text;
    EXPECT_EQ(after.left(after.indexOf(QStringLiteral("<fonts"))),
              before.left(before.indexOf(QStringLiteral("<fonts"))));
    const Section numFmts = section(after, u"numFmts");
    EXPECT_EQ(numFmts.count, QStringLiteral("2"));
    EXPECT_EQ(numFmts.entries, section(before, u"numFmts").entries);
    EXPECT_EQ(section(after, u"cellStyles").entries, section(before, u"cellStyles").entries);
    EXPECT_EQ(section(after, u"fills").count, QStringLiteral("3"));
    EXPECT_EQ(section(after, u"fills").entries, section(before, u"fills").entries);

    const Section fonts = section(after, u"fonts");
    EXPECT_EQ(fonts.count, QStringLiteral("4"));
    EXPECT_EQ(fonts.entries.mid(0, 2), section(before, u"fonts").entries);
    // The default font's colour, face, family, character set and scheme with
    // the size asked for.
    EXPECT_EQ(fonts.entries.mid(2),
              canonical({R"(<font><sz val="14"/><color theme="1"/><name val="等线"/>)"
                         R"(<family val="2"/><charset val="134"/><scheme val="minor"/></font>)",
                         R"(<font><sz val="10.5"/><color theme="1"/><name val="等线"/>)"
                         R"(<family val="2"/><charset val="134"/><scheme val="minor"/></font>)"}));

    const Section borders = section(after, u"borders");
    EXPECT_EQ(borders.count, QStringLiteral("3"));
    EXPECT_EQ(borders.entries.mid(0, 2), section(before, u"borders").entries);
    EXPECT_EQ(borders.entries.mid(2),
              canonical({R"(<border><left style="thin"><color indexed="64"/></left>)"
                         R"(<right style="thin"><color indexed="64"/></right>)"
                         R"(<top style="thin"><color indexed="64"/></top>)"
                         R"(<bottom style="thin"><color indexed="64"/></bottom><diagonal/>)"
                         R"(</border>)"}));

    const Section xfs = section(after, u"cellXfs");
    EXPECT_EQ(xfs.count, QStringLiteral("8"));
    EXPECT_EQ(xfs.entries.mid(0, 4), section(before, u"cellXfs").entries);
    EXPECT_EQ(
        xfs.entries.mid(4),
        canonical({R"(<xf numFmtId="0" fontId="2" fillId="0" borderId="0" xfId="0" applyFont="1")"
                   R"( applyAlignment="1"><alignment horizontal="center")"
                   R"( vertical="distributed"/></xf>)",
                   R"(<xf numFmtId="0" fontId="3" fillId="0" borderId="2" xfId="0" applyFont="1")"
                   R"( applyBorder="1"/>)",
                   R"(<xf numFmtId="49" fontId="0" fillId="0" borderId="0" xfId="0")"
                   R"( applyNumberFormat="1"/>)",
                   R"(<xf numFmtId="0" fontId="0" fillId="2" borderId="0" xfId="0")"
                   R"( applyFill="1"/>)"}));

    // Merging the same looks into the merged stylesheet adds nothing.
    StyleSheet again(XmlText(after, QStringLiteral("xl/styles.xml")), QStringLiteral("book.xlsx"));
    EXPECT_EQ(again.format(title), 4);
    EXPECT_EQ(again.format(yellow), 7);
    EXPECT_FALSE(again.finish().changed());
}

// A stylesheet written with a prefix, single quotes, no counts and no cell
// styles: the entries added carry the prefix, no count is made up, no cell
// format names a cell style, and an equal font written otherwise is found.
TEST(StyleSheetTest, FollowsTheWayTheStylesheetIsWritten)
{
    const QString before = QStringLiteral(
        "<x:styleSheet xmlns:x='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>"
        "<x:fonts><x:font><x:sz val='11'/><x:name val='Calibri'/></x:font>"
        "<x:font><x:sz val = '10.5' /><x:name val='Calibri'></x:name></x:font></x:fonts>"
        "<x:fills><x:fill><x:patternFill patternType='none'/></x:fill></x:fills>"
        "<x:borders><x:border/></x:borders>"
        "<x:cellXfs><x:xf numFmtId='0' fontId='0' fillId='0' borderId='0'/></x:cellXfs>"
        "</x:styleSheet>");
    CellStyle named;
    named.fontName = QStringLiteral("宋体");
    named.bold = true;
    named.fontColor = 0x0000FF;
    const Merged merged = merge(before, {CellStyle::aligned(10.5, 4, 0, false), named});
    EXPECT_EQ(merged.formats, (std::vector<int>{1, 2}));
    EXPECT_FALSE(merged.text.contains(QStringLiteral("count")));
    EXPECT_FALSE(merged.text.contains(QStringLiteral("xfId")));
    EXPECT_TRUE(merged.text.contains(
        QStringLiteral("<x:font><x:b/><x:sz val=\"11\"/><x:color rgb=\"FF0000FF\"/>"
                       "<x:name val=\"宋体\"/></x:font></x:fonts>")))
        << merged.text.toStdString();
    EXPECT_TRUE(merged.text.contains(
        QStringLiteral("<x:xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" "
                       "applyFont=\"1\" applyAlignment=\"1\"><x:alignment "
                       "horizontal=\"right\"/></x:xf>")))
        << merged.text.toStdString();
    EXPECT_EQ(section(merged.text, u"fonts").entries.size(), 3);
}

// A named face leaves out the default font's family, character set and
// scheme, which would win over the name; counts follow the entries there are,
// not a count attribute that says otherwise.
TEST(StyleSheetTest, NamedFaceAndCountsThatDoNotMatch)
{
    QString before = QString::fromUtf8(ClerksStyles);
    before.replace(QStringLiteral("<fonts count=\"2\">"), QStringLiteral("<fonts count=\"9\">"));
    CellStyle named;
    named.fontName = QStringLiteral("黑体");
    const Merged merged = merge(before, {named});
    EXPECT_EQ(merged.formats, std::vector<int>{4});
    const Section fonts = section(merged.text, u"fonts");
    EXPECT_EQ(fonts.count, QStringLiteral("3"));
    EXPECT_EQ(fonts.entries.value(2),
              canonical(R"(<font><sz val="11"/><color theme="1"/><name val="黑体"/></font>)"));
}

// A look's number format: the built-in one for "0" and "0.00", the
// workbook's own of that code, else one appended after the workbook's own
// numbers; a stylesheet without numFmts gets them before its fonts.
TEST(StyleSheetTest, NumberFormatsAreBuiltInTheWorkbooksOwnOrAppended)
{
    const auto look = [](const char *code) {
        CellStyle s = CellStyle::aligned(10.5, 0, 0, true);
        s.numberFormat = QString::fromUtf8(code);
        return s;
    };
    const std::vector<CellStyle> looks = {look("0.00"),   look("0"),     look("yyyy-mm-dd"),
                                          look("0.00_ "), look("0.000"), look("yyyy-mm-dd")};
    const Merged clerks = merge(QString::fromUtf8(ClerksStyles), looks);
    EXPECT_EQ(clerks.formats, (std::vector<int>{4, 5, 6, 7, 8, 6}));
    const Section numFmts = section(clerks.text, u"numFmts");
    EXPECT_EQ(numFmts.count, QStringLiteral("4"));
    EXPECT_EQ(numFmts.entries.mid(2),
              canonical({R"(<numFmt numFmtId="166" formatCode="yyyy-mm-dd"/>)",
                         R"(<numFmt numFmtId="167" formatCode="0.000"/>)"}));
    const QStringList xfs = section(clerks.text, u"cellXfs").entries;
    const char *ids[] = {"2", "1", "166", "164", "167"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(xfs.value(4 + i).contains(
                        QStringLiteral("numFmtId=%1 ").arg(QString::fromLatin1(ids[i]))) &&
                    xfs.value(4 + i).contains(QStringLiteral("applyNumberFormat=1")))
            << xfs.value(4 + i).toStdString();
    }

    QString selfClosing = QString::fromUtf8(DefaultStyles);
    selfClosing.replace(QStringLiteral("<fonts"), QStringLiteral("<numFmts count=\"0\"/><fonts"));
    for (const QString &styles : {QString::fromUtf8(DefaultStyles), selfClosing}) {
        const Merged merged = merge(styles, {look("yyyy-mm-dd hh:mm:ss")});
        EXPECT_EQ(merged.formats, std::vector<int>{1});
        EXPECT_EQ(section(merged.text, u"numFmts").entries,
                  canonical({R"(<numFmt numFmtId="164" formatCode="yyyy-mm-dd hh:mm:ss"/>)"}));
        EXPECT_EQ(section(merged.text, u"numFmts").count, QStringLiteral("1"));
        EXPECT_LT(merged.text.indexOf(QStringLiteral("<numFmts")),
                  merged.text.indexOf(QStringLiteral("<fonts")));
    }
}

// The stylesheet a workbook without one gets takes the looks like any other.
TEST(StyleSheetTest, DefaultStylesheetTakesTheLooks)
{
    const Merged merged =
        merge(QString::fromUtf8(DefaultStyles), {CellStyle::aligned(14, 3, 5, true)});
    EXPECT_EQ(merged.formats, std::vector<int>{1});
    EXPECT_EQ(section(merged.text, u"fonts").count, QStringLiteral("2"));
    EXPECT_EQ(section(merged.text, u"borders").count, QStringLiteral("2"));
    EXPECT_EQ(section(merged.text, u"cellXfs").count, QStringLiteral("2"));
    EXPECT_EQ(section(merged.text, u"cellXfs").entries.value(1),
              canonical(R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="1" xfId="0")"
                        R"( applyFont="1" applyBorder="1" applyAlignment="1"><alignment)"
                        R"( horizontal="center" vertical="distributed"/></xf>)"));
}

// A stylesheet that lacks what every look needs is refused as damaged, naming
// the file; one without fills only when a fill is asked for.
TEST(StyleSheetTest, StylesheetsLackingSectionsAreRefused)
{
    const QString full = QString::fromUtf8(ClerksStyles);
    const auto without = [&](const QString &name) {
        QString text = full;
        const qsizetype from = text.indexOf(u'<' + name);
        const QString end = QStringLiteral("</") + name + u'>';
        text.remove(from, text.indexOf(end) + end.size() - from);
        return text;
    };
    for (const char *name : {"fonts", "borders", "cellXfs"}) {
        try {
            merge(without(QString::fromLatin1(name)), {});
            ADD_FAILURE() << "not refused without " << name;
        } catch (const WorkbookError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("book.xlsx")))
                << e.message().toStdString();
        }
    }
    QString emptyXfs = full;
    emptyXfs.replace(emptyXfs.indexOf(QStringLiteral("<cellXfs")),
                     emptyXfs.indexOf(QStringLiteral("</cellXfs>")) + 10 -
                         emptyXfs.indexOf(QStringLiteral("<cellXfs")),
                     QStringLiteral("<cellXfs count=\"0\"/>"));
    EXPECT_THROW(merge(emptyXfs, {}), WorkbookError);

    const QString noFills = without(QStringLiteral("fills"));
    EXPECT_EQ(merge(noFills, {CellStyle::aligned(12, 0, 0, true)}).formats, std::vector<int>{4});
    CellStyle filled;
    filled.fill = 0x00FF00;
    EXPECT_THROW(merge(noFills, {filled}), WorkbookError);
}

} // namespace
} // namespace fin::xlsx
