// How the parts of a package name each other: the part a relationship's
// target leads to, and where a part's relationships are.

#include "platform/files/xlsx/Relationships.h"
#include "platform/files/xlsx/WorkbookError.h"

#include <gtest/gtest.h>

namespace fin::xlsx {
namespace {

// Each case pairs an owning part and a relationship target with the part name expected. A target
// resolves against the owner's folder, and a leading slash starts from the package root. An empty
// owner is the root itself, "..", "./" and doubled slashes fold away, and percent escapes decode
// as UTF-8.
TEST(RelationshipsTest, TargetsLeadToTheirParts)
{
    const struct
    {
        const char *owner;
        const char *target;
        const char *part;
    } cases[] = {
        {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "/xl/styles.xml", "xl/styles.xml"},
        {"", "xl/workbook.xml", "xl/workbook.xml"},
        {"xl/worksheets/sheet1.xml", "../drawings/drawing1.xml", "xl/drawings/drawing1.xml"},
        {"xl/drawings/drawing1.xml", "../media/image%201.png", "xl/media/image 1.png"},
        {"xl/workbook.xml", "worksheets/%E6%98%8E%E7%BB%86.xml", "xl/worksheets/明细.xml"},
        {"xl/workbook.xml", "./worksheets//sheet2.xml", "xl/worksheets/sheet2.xml"},
    };
    for (const auto &c : cases) {
        // The owner and target go into the failure message so a failing case is named.
        EXPECT_EQ(resolvePart(QString::fromUtf8(c.owner), QString::fromUtf8(c.target)),
                  QString::fromUtf8(c.part))
            << c.owner << " -> " << c.target;
    }
}

TEST(RelationshipsTest, EachPartHasItsRelationshipsBesideIt)
{
    // The empty name stands for the package as a whole; every other part's relationships sit in a
    // _rels folder beside it, named after the part with ".rels" added.
    EXPECT_EQ(relsNameOf(QString()), QStringLiteral("_rels/.rels"));
    EXPECT_EQ(relsNameOf(QStringLiteral("xl/workbook.xml")),
              QStringLiteral("xl/_rels/workbook.xml.rels"));
    EXPECT_EQ(relsNameOf(QStringLiteral("xl/worksheets/sheet1.xml")),
              QStringLiteral("xl/worksheets/_rels/sheet1.xml.rels"));
    // Names that differ only in case are expected to give one key.
    EXPECT_EQ(partKey(QStringLiteral("XL/Worksheets/Sheet1.XML")),
              partKey(QStringLiteral("xl/worksheets/sheet1.xml")));
}

// A new relationship gets the first free id from the count on, and goes
// before the end tag with the part's prefix.
TEST(RelationshipsTest, NewRelationshipsTakeAFreeIdAndThePartsPrefix)
{
    Relationships rels;
    rels.relsName = QStringLiteral("xl/_rels/workbook.xml.rels");
    const QString text = QStringLiteral(
        R"(<p:Relationships xmlns:p="urn:r"><p:Relationship Id="rId3" Type="t" Target="a"/>)"
        R"(<p:Relationship Id="rId1" Type="t" Target="b"/></p:Relationships>)");
    // The fields are filled by hand as loading would leave them: the parsed text, its element
    // prefix, and insertAt, the end tag's offset where new entries are written.
    rels.xml.emplace(text, rels.relsName);
    rels.prefix = QStringLiteral("p");
    rels.insertAt = text.indexOf(QStringLiteral("</p:Relationships>"));
    // The list is out of order and skips rId2; with two entries the search starts at rId3, which
    // is taken, so rId4 comes back.
    rels.list = {{QStringLiteral("rId3"), QStringLiteral("t"), QStringLiteral("a"), 0, 0},
                 {QStringLiteral("rId1"), QStringLiteral("t"), QStringLiteral("b"), 0, 0}};
    const QString id = rels.newId();
    EXPECT_EQ(id, QStringLiteral("rId4"));
    rels.add(id, QStringLiteral("urn:styles"), QStringLiteral("styles.xml"),
             QStringLiteral("book.xlsx"));
    EXPECT_TRUE(QString::fromUtf8(rels.xml->bytes())
                    .endsWith(QStringLiteral(R"(<p:Relationship Id="rId4" Type="urn:styles")"
                                             R"( Target="styles.xml"/></p:Relationships>)")));

    // Holding no XML, it still hands out rId1, but add has nowhere to write and throws.
    Relationships none;
    none.relsName = QStringLiteral("xl/_rels/workbook.xml.rels");
    EXPECT_EQ(none.newId(), QStringLiteral("rId1"));
    EXPECT_THROW(none.add(QStringLiteral("rId1"), QStringLiteral("t"), QStringLiteral("x"),
                          QStringLiteral("book.xlsx")),
                 WorkbookError);
}

} // namespace
} // namespace fin::xlsx
