// The tag scanner and the in-place editor that the workbook patch reads and
// edits its XML parts with.

#include "platform/files/xlsx/WorkbookError.h"
#include "platform/files/xlsx/XmlScan.h"
#include "platform/files/xlsx/XmlText.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <gtest/gtest.h>

namespace fin::xlsx {
namespace {

// Every tag the scan stops at: "+name" for a start, "-name" for an end, then
// the depth, the text of the tag as it stands in the part ("" for the end of a
// self-closing element) and "/" for a self-closing element.
QStringList tags(const QString &text, bool partial = false)
{
    QStringList out;
    XmlScan scan(text, QStringLiteral("part.xml"), QStringLiteral("book.xlsx"), partial);
    while (scan.next()) {
        out << (scan.isStart() ? u'+' : u'-') + scan.local() + u' ' +
                   QString::number(scan.depth()) + u' ' + scan.tag() +
                   (scan.selfClosing() ? QStringLiteral(" /") : QString());
    }
    return out;
}

struct ScanCase
{
    const char *name;
    const char *xml;
    std::vector<const char *> tags;
};

void PrintTo(const ScanCase &c, std::ostream *os)
{
    *os << c.name;
}

class XmlScanTags : public ::testing::TestWithParam<ScanCase>
{
};

// Where each tag stands is found from the text itself, whatever is around it
// or inside its values: an edit at those places changes that tag and nothing
// else.
TEST_P(XmlScanTags, FindsEachTagWhereItStands)
{
    const ScanCase &c = GetParam();
    QStringList expected;
    for (const char *t : c.tags) {
        expected << QString::fromUtf8(t);
    }
    EXPECT_EQ(tags(QString::fromUtf8(c.xml)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlScanTags,
    ::testing::Values(
        ScanCase{
            "nested",
            R"(<a><b x="1"/><c></c></a>)",
            {"+a 1 <a>", R"(+b 2 <b x="1"/> /)", "-b 2  /", "+c 2 <c>", "-c 2 </c>", "-a 1 </a>"}},
        ScanCase{"declarationAndSpaces",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a  x = \"1\"  >\n  <b />\n</a >",
                 {"+a 1 <a  x = \"1\"  >", "+b 2 <b /> /", "-b 2  /", "-a 1 </a >"}},
        ScanCase{"singleQuotesAndMarkupInValues",
                 R"(<a v='x>y/' w="it's"><b v="/"/></a>)",
                 {R"(+a 1 <a v='x>y/' w="it's">)", R"(+b 2 <b v="/"/> /)", "-b 2  /", "-a 1 </a>"}},
        ScanCase{"commentsAndCdataAreNoTags",
                 "<a><!-- <b/> --><![CDATA[<c>]]><?pi <d/>?><e/></a>",
                 {"+a 1 <a>", "+e 2 <e/> /", "-e 2  /", "-a 1 </a>"}},
        ScanCase{"prefixes",
                 R"(<x:a xmlns:x="urn:a"><x:b r:id="1" xmlns:r="urn:r"/></x:a>)",
                 {R"(+a 1 <x:a xmlns:x="urn:a">)", R"(+b 2 <x:b r:id="1" xmlns:r="urn:r"/> /)",
                  "-b 2  /", "-a 1 </x:a>"}},
        ScanCase{"lineBreaksInTags",
                 "<a\r\n  x=\"1\"\r\n><b\r\n/></a>",
                 {"+a 1 <a\r\n  x=\"1\"\r\n>", "+b 2 <b\r\n/> /", "-b 2  /", "-a 1 </a>"}},
        ScanCase{"charactersBeyondTheBasicPlane",
                 "<a v=\"😀\">😀😀<b w=\"𠀀\"/></a>",
                 {"+a 1 <a v=\"😀\">", "+b 2 <b w=\"𠀀\"/> /", "-b 2  /", "-a 1 </a>"}},
        ScanCase{"entitiesInValuesAndText",
                 R"(<a v="&amp;&#x41;&quot;">&lt;&gt;<b/>&#13;</a>)",
                 {R"(+a 1 <a v="&amp;&#x41;&quot;">)", "+b 2 <b/> /", "-b 2  /", "-a 1 </a>"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Attributes are found by their local name, namespace declarations aside, and
// with their entities read.
TEST(XmlScanTest, AttributesAndNamespaces)
{
    const QString text = QStringLiteral(
        R"(<x:sheet xmlns:x="urn:main" xmlns:r="urn:rel" name='A&amp;B' r:id="rId3"/>)");
    XmlScan scan(text, QStringLiteral("part.xml"), QStringLiteral("book.xlsx"));
    ASSERT_TRUE(scan.next());
    EXPECT_EQ(scan.prefix(), QStringLiteral("x"));
    EXPECT_EQ(scan.attr(u"name"), QStringLiteral("A&B"));
    EXPECT_EQ(scan.attr(u"id"), QStringLiteral("rId3"));
    EXPECT_EQ(scan.attr(u"r"), QString()); // a declaration, not an attribute
    EXPECT_EQ(scan.declared(QStringLiteral("x")), QStringLiteral("urn:main"));
    EXPECT_EQ(scan.declared(QString()), QString());
    EXPECT_EQ(scan.prefixOf(QStringLiteral("urn:rel")), QStringLiteral("r"));
    EXPECT_EQ(scan.prefixOf(QStringLiteral("urn:other")), std::nullopt);
}

// Equal content compares equal however it is written; any difference in
// names, values or children does not.
TEST(XmlScanTest, CanonicalFormIgnoresOnlyTheWriting)
{
    const auto canonical = [](const char *xml) {
        const QString text = QString::fromUtf8(xml);
        XmlScan scan(text, QStringLiteral("part.xml"), QStringLiteral("book.xlsx"));
        scan.next();
        QString form = scan.canonical();
        EXPECT_TRUE(scan.isEnd() && scan.depth() == 1) << xml;
        return form;
    };
    const QString font = canonical(R"(<font><b/><sz val="11"/><name val="宋体"/></font>)");
    EXPECT_EQ(canonical(R"(<x:font xmlns:x="urn:m"><x:b></x:b><x:sz  val='11' /><x:name )"
                        R"(val="宋体"/></x:font>)"),
              font);
    EXPECT_EQ(canonical(R"(<xf fontId="1" numFmtId="0"/>)"),
              canonical(R"(<xf numFmtId="0" fontId="1"></xf>)"));
    for (const char *other : {R"(<font><b/><sz val="12"/><name val="宋体"/></font>)",
                              R"(<font><sz val="11"/><b/><name val="宋体"/></font>)",
                              R"(<font><b/><sz val="11"/></font>)",
                              R"(<font><i/><sz val="11"/><name val="宋体"/></font>)"}) {
        EXPECT_NE(canonical(other), font) << other;
    }
}

// A part that is not well-formed is refused as damaged, naming the file and
// the part; the head of a part (partial) may end anywhere.
TEST(XmlScanTest, MalformedPartsAreRefusedButHeadsMayEndEarly)
{
    for (const char *bad : {"<a><b></a>", "<a x=1/>", "<a></a><b/>", "<a>"}) {
        try {
            tags(QString::fromUtf8(bad));
            ADD_FAILURE() << "not refused: " << bad;
        } catch (const WorkbookError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("book.xlsx")) &&
                        e.message().contains(QStringLiteral("part.xml")))
                << e.message().toStdString();
        }
    }
    EXPECT_EQ(tags(QStringLiteral("<a><b x=\"1\"/><c"), true),
              (QStringList{"+a 1 <a>", "+b 2 <b x=\"1\"/> /", "-b 2  /"}));
}

struct AttributeCase
{
    const char *name;
    const char *tag;
    const char *attribute;
    const char *value; // null: taken out
    const char *expected;
};

void PrintTo(const AttributeCase &c, std::ostream *os)
{
    *os << c.name;
}

class TagAttributes : public ::testing::TestWithParam<AttributeCase>
{
};

// Setting or taking out one attribute changes that attribute alone, however
// the tag quotes its values and whatever the other values hold.
TEST_P(TagAttributes, ChangeOnlyTheAttributeNamed)
{
    const AttributeCase &c = GetParam();
    const QString tag = QString::fromUtf8(c.tag);
    const QString name = QString::fromUtf8(c.attribute);
    const QString out = c.value ? withAttribute(tag, name, QString::fromUtf8(c.value))
                                : withoutAttribute(tag, name);
    EXPECT_EQ(out, QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TagAttributes,
    ::testing::Values(
        AttributeCase{"replaceDoubleQuoted", R"(<fonts count="2">)", "count", "3",
                      R"(<fonts count="3">)"},
        AttributeCase{"replaceSingleQuoted", R"(<fonts count='2' x="1">)", "count", "3",
                      R"(<fonts count="3" x="1">)"},
        AttributeCase{"replaceSpacedAroundEquals", "<fonts\ncount = '2'>", "count", "3",
                      "<fonts\ncount = \"3\">"},
        AttributeCase{"addToSelfClosing", R"(<calcPr calcId="1"/>)", "fullCalcOnLoad", "1",
                      R"(<calcPr calcId="1" fullCalcOnLoad="1"/>)"},
        AttributeCase{"addToStartTag", R"(<workbookView xWindow="0">)", "activeTab", "2",
                      R"(<workbookView xWindow="0" activeTab="2">)"},
        AttributeCase{"valueEscaped", R"(<a/>)", "v", R"(<&">)", R"(<a v="&lt;&amp;&quot;&gt;"/>)"},
        AttributeCase{"longerNameNotTaken", R"(<a xcount="5" count_="6"/>)", "count", "1",
                      R"(<a xcount="5" count_="6" count="1"/>)"},
        AttributeCase{"prefixedNameNotTaken", R"(<a x:state="hidden"/>)", "state", nullptr,
                      R"(<a x:state="hidden"/>)"},
        AttributeCase{"removeDoubleQuoted", R"(<sheet name="A" state="hidden" r:id="rId1"/>)",
                      "state", nullptr, R"(<sheet name="A" r:id="rId1"/>)"},
        AttributeCase{"removeSingleQuoted", R"(<sheetView tabSelected='1' workbookViewId="0">)",
                      "tabSelected", nullptr, R"(<sheetView workbookViewId="0">)"},
        AttributeCase{"removeMissing", R"(<sheet name="A"/>)", "state", nullptr,
                      R"(<sheet name="A"/>)"},
        // A sheet's name may hold what looks like an attribute.
        AttributeCase{"removeNotFromAnotherValue",
                      R"(<sheet name="x state='1'" sheetId="2" state="hidden"/>)", "state", nullptr,
                      R"(<sheet name="x state='1'" sheetId="2"/>)"},
        AttributeCase{"replaceNotInAnotherValue",
                      R"(<workbookView name='a activeTab="5"' activeTab="1"/>)", "activeTab", "0",
                      R"(<workbookView name='a activeTab="5"' activeTab="0"/>)"},
        AttributeCase{"addNotFoundInAnotherValue", R"(<calcPr note=" fullCalcOnLoad='0'"/>)",
                      "fullCalcOnLoad", "1",
                      R"(<calcPr note=" fullCalcOnLoad='0'" fullCalcOnLoad="1"/>)"}),
    [](const auto &info) { return std::string(info.param.name); });

// Edits are made at the places of the text as read, in any order; the part
// keeps its encoding and byte-order mark.
TEST(XmlTextTest, EditsKeepTheirPlacesAndThePartItsEncoding)
{
    const QString text = QStringLiteral(R"(<a><b/><c/></a>)");
    XmlText xml(text, QStringLiteral("part.xml"));
    EXPECT_FALSE(xml.changed());
    xml.insert(11, QStringLiteral("<d/>"));            // before </a>
    xml.replace(3, 4, QStringLiteral("<b x=\"1\"/>")); // <b/>
    xml.insert(11, QStringLiteral("<e/>"));            // after <d/>
    xml.replace(7, 4, {});                             // <c/>
    EXPECT_TRUE(xml.changed());
    EXPECT_EQ(xml.text(), text);
    EXPECT_EQ(xml.bytes(), QByteArray(R"(<a><b x="1"/><d/><e/></a>)"));

    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray bytes = utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>"
                                                  "<名 v=\"值\"/>"));
    XmlText wide(bytes, QStringLiteral("part.xml"), QStringLiteral("book.xlsx"));
    EXPECT_EQ(wide.bytes(), bytes);
    wide.insert(wide.text().indexOf(u'/'), QStringLiteral(" w=\"二\""));
    EXPECT_TRUE(wide.bytes().startsWith("\xFF\xFE"));
    EXPECT_EQ(QStringDecoder(QStringConverter::Utf16LE)(wide.bytes()),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><名 v=\"值\" w=\"二\"/>"));

    EXPECT_THROW(XmlText(QByteArray("<a v=\"\xFF\xFE\xFD\"/>"), QStringLiteral("part.xml"),
                         QStringLiteral("book.xlsx")),
                 WorkbookError);
}

TEST(XmlTextTest, ElementsAreWrittenWithPrefixAndEscapedValues)
{
    EXPECT_EQ(element({}, QStringLiteral("b"), {}), QStringLiteral("<b/>"));
    EXPECT_EQ(element(QStringLiteral("x"), QStringLiteral("sz"),
                      {{QStringLiteral("val"), QStringLiteral("1&2")}}),
              QStringLiteral(R"(<x:sz val="1&amp;2"/>)"));
    EXPECT_EQ(element(QStringLiteral("x"), QStringLiteral("font"), {}, QStringLiteral("<x:b/>")),
              QStringLiteral("<x:font><x:b/></x:font>"));
}

} // namespace
} // namespace fin::xlsx
