/*
 * Checks how department entries, each a code, a name and a parent code, become nested nodes.
 * buildDepartmentTree drops every entry whose parent chain does not reach the top level, while
 * buildPickerTree keeps such entries at the top and breaks cycles. The in-memory cases compare a
 * text outline of each placed tree. The widget tests check the keys and texts that
 * addDepartmentNodes gives, and how departmentOfNode reads a department back from a key. The
 * database fixture inserts departments and dated parent links, then checks which link the loaders
 * take as the current parent and in which order siblings come.
 */
#include "app/DepartmentTree.h"
#include "support/TestDb.h"

#include <QTreeWidget>

namespace fin {
namespace {

// The placed tree as text: "code[child child]" per node, top level separated by blanks.
QString outline(const std::vector<DepartmentTreeEntry> &entries,
                const std::vector<DepartmentNode> &nodes)
{
    // Works depth first: each node gives its code, then its children's outline in brackets. So the
    // entries "01 12>01" yield "01[12]", and an empty node list yields an empty string, which the
    // "nothing at all" case expects.
    QStringList parts;
    for (const DepartmentNode &n : nodes) {
        // A node holds a position in entries rather than a copy, so entries must be the same
        // vector the nodes were built from.
        QString s = entries[n.entry].code;
        if (!n.children.empty()) {
            s += QLatin1Char('[') + outline(entries, n.children) + QLatin1Char(']');
        }
        parts << s;
    }
    return parts.join(QLatin1Char(' '));
}

// "code>parent" items; a code alone has no parent.
std::vector<DepartmentTreeEntry> entriesOf(const QString &items)
{
    std::vector<DepartmentTreeEntry> out;
    // SkipEmptyParts makes "" produce no entries at all, and doubled blanks harmless.
    for (const QString &item : items.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList p = item.split(QLatin1Char('>'));
        // p.value(1) is an empty QString when the item has no '>', so "01" becomes code 01 with no
        // parent; the name is always "部门" plus the code, which the widget tests expect in item
        // text.
        out.push_back({p[0], QStringLiteral("部门") + p[0], p.value(1)});
    }
    return out;
}

// One row per placement rule: the entries in entriesOf syntax, then the outline each builder
// should give for them.
struct TreeCase
{
    const char *what;
    const char *entries;
    const char *tree;   // buildDepartmentTree
    const char *picker; // buildPickerTree
};

TEST(DepartmentTreeBuilder, PlacesEachDepartmentUnderItsParent)
{
    // Worked row: in "01 11>99 21>11" no 99 exists, so the tree drops 11 and, with it, its child
    // 21, leaving "01"; the picker lifts 11 to the top and keeps 21 under it.
    const TreeCase cases[] = {
        {"children keep list order, subtree before next sibling", "01 12>01 02 11>01 21>11",
         "01[12 11[21]] 02", "01[12 11[21]] 02"},
        {"child listed before its parent", "21>11 11>01 01", "01[11[21]]", "01[11[21]]"},
        {"missing parent hides the subtree; the picker keeps it at the top", "01 11>99 21>11", "01",
         "01 11[21]"},
        {"a cycle is left out of the tree and broken in the picker", "01 11>12 12>11", "01",
         "01 11[12]"},
        {"a self parent", "01 11>11", "01", "01 11"},
        {"a repeated code counts once, its first entry", "01 02 11>01 11>02", "01[11] 02",
         "01[11] 02"},
        {"nothing at all", "", "", ""},
    };
    for (const TreeCase &c : cases) {
        // Labels any failing expectation with the case's description, since all rows share the
        // same two checks.
        SCOPED_TRACE(c.what);
        const auto entries = entriesOf(QString::fromUtf8(c.entries));
        EXPECT_EQ(outline(entries, buildDepartmentTree(entries)), QString::fromUtf8(c.tree));
        EXPECT_EQ(outline(entries, buildPickerTree(entries)), QString::fromUtf8(c.picker));
    }
}

TEST(DepartmentTreeBuilder, NodesCarryKeyAndCodeNameText)
{
    const auto entries = entriesOf(QStringLiteral("01 11>01"));
    QTreeWidget tree;
    // "$" is the key prefix; every placed item's key is the prefix followed by the department
    // code.
    addDepartmentNodes(tree, entries, buildDepartmentTree(entries), QStringLiteral("$"));
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem *top = tree.topLevelItem(0);
    EXPECT_EQ(top->text(0), QStringLiteral("01 部门01"));
    EXPECT_EQ(nodeKey(top), QStringLiteral("$01"));
    ASSERT_EQ(top->childCount(), 1);
    EXPECT_EQ(nodeKey(top->child(0)), QStringLiteral("$11"));
    // Placed items start collapsed.
    EXPECT_FALSE(top->isExpanded());
}

// A ticked node names its department: the code from its key, the name of the
// first entry of that code; a node of another kind names none.
TEST(DepartmentTreeBuilder, NodeNamesTheFirstEntryOfItsCode)
{
    auto entries = entriesOf(QStringLiteral("01 11>01"));
    // A second entry for code 11 with another name and no parent; it is appended before the tree
    // is built, so the builder must ignore it as a repeat.
    entries.push_back({QStringLiteral("11"), QStringLiteral("后来的名称"), QString()});
    QTreeWidget tree;
    addDepartmentNodes(tree, entries, buildDepartmentTree(entries), QStringLiteral("$"));
    QTreeWidgetItem *child = tree.topLevelItem(0)->child(0);
    EXPECT_EQ(departmentOfNode(child, entries, QStringLiteral("$")).code, QStringLiteral("11"));
    EXPECT_EQ(departmentOfNode(child, entries, QStringLiteral("$")).name, QStringLiteral("部门11"));
    // Known by its key only: the code, no name.
    QTreeWidgetItem orphan;
    // Never placed by addDepartmentNodes: only the key in column 0 under Qt::UserRole is set,
    // which is all departmentOfNode reads the code from.
    orphan.setData(0, Qt::UserRole, QStringLiteral("$99"));
    EXPECT_EQ(departmentOfNode(&orphan, entries, QStringLiteral("$")).code, QStringLiteral("99"));
    EXPECT_TRUE(departmentOfNode(&orphan, entries, QStringLiteral("$")).name.isEmpty());
    // A receipt-type node ("B11") is no department.
    QTreeWidgetItem type;
    type.setData(0, Qt::UserRole, QStringLiteral("B11"));
    // A key without the "$" prefix yields an empty code, not a department.
    EXPECT_TRUE(departmentOfNode(&type, entries, QStringLiteral("$")).code.isEmpty());
}

// A small organisation on a real database: departments and dated parent links.
class DepartmentTreeDbTest : public test::DbTest
{
protected:
    // A missing end date is bound as a null typed as QDate, so the column gets SQL NULL rather
    // than an invalid variant.
    void department(const QString &code, int serial, const QVariant &ended = {},
                    const QDate &from = QDate(2015, 1, 1))
    {
        db().execute(
            QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 序号, 起始日期,"
                           " 终止日期) VALUES (?, ?, ?, ?, ?)"),
            {code, QStringLiteral("部门") + code, serial, from,
             ended.isValid() ? ended : QVariant(QMetaType::fromType<QDate>())});
    }
    void link(const QString &code, const QVariant &parent, const QDate &from,
              const QVariant &until = {})
    {
        // An invalid parent is bound as a null string, which differs from the empty string some
        // tests pass on purpose; both must read as top level.
        db().execute(QStringLiteral(
                         "INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期, 终止日期)"
                         " VALUES (?, ?, ?, ?)"),
                     {code, parent.isValid() ? parent : QVariant(QMetaType::fromType<QString>()),
                      from, until.isValid() ? until : QVariant(QMetaType::fromType<QDate>())});
    }
    QString tree(DepartmentOrder order)
    {
        // Reads the entries in the given order and outlines the resulting tree.
        const auto entries = loadDepartmentEntries(db(), order);
        return outline(entries, buildDepartmentTree(entries));
    }
};

TEST_P(DepartmentTreeDbTest, CurrentParentIsTheLatestLinkWhateverItsDate)
{
    // Serials follow the codes, so only the links decide placement. 11's future link to 02
    // outranks its older one, 12's later link to 01 outranks the one to 02, and 13's tie goes to
    // 02: hence "01[12] 02[11 13] 14".
    department(QStringLiteral("01"), 1);
    department(QStringLiteral("02"), 2);
    department(QStringLiteral("11"), 3);
    department(QStringLiteral("12"), 4);
    department(QStringLiteral("13"), 5);
    department(QStringLiteral("14"), 6);
    link(QStringLiteral("01"), {}, QDate(2015, 1, 1));                 // Null parent: top level
    link(QStringLiteral("02"), QStringLiteral(""), QDate(2015, 1, 1)); // empty parent: top level
    link(QStringLiteral("11"), QStringLiteral("01"), QDate(2015, 1, 1));
    link(QStringLiteral("11"), QStringLiteral("02"), QDate(2099, 1, 1)); // future link counts
    link(QStringLiteral("12"), QStringLiteral("02"), QDate(2015, 1, 1));
    link(QStringLiteral("12"), QStringLiteral("01"), QDate(2020, 1, 1)); // older link ignored
    // Two links on the same latest day: shown once, under the greater parent code.
    link(QStringLiteral("13"), QStringLiteral("01"), QDate(2021, 1, 1));
    link(QStringLiteral("13"), QStringLiteral("02"), QDate(2021, 1, 1));
    // 14 has no link at all: top level.
    EXPECT_EQ(tree(DepartmentOrder::Code), QStringLiteral("01[12] 02[11 13] 14"));
}

TEST_P(DepartmentTreeDbTest, EndedOrMissingParentsHideTheirSubtrees)
{
    department(QStringLiteral("01"), 1);
    department(QStringLiteral("02"), 2, QDate(2099, 12, 31)); // ends in the future: still absent
    department(QStringLiteral("11"), 3);
    department(QStringLiteral("12"), 4);
    department(QStringLiteral("21"), 5);
    department(QStringLiteral("31"), 6);
    department(QStringLiteral("32"), 7);
    link(QStringLiteral("11"), QStringLiteral("02"), QDate(2015, 1, 1));
    link(QStringLiteral("21"), QStringLiteral("11"), QDate(2015, 1, 1));
    link(QStringLiteral("12"), QStringLiteral("99"), QDate(2015, 1, 1)); // no such department
    link(QStringLiteral("31"), QStringLiteral("32"), QDate(2015, 1, 1)); // each other's parent
    link(QStringLiteral("32"), QStringLiteral("31"), QDate(2015, 1, 1));
    // 11 hangs under the absent 02 and 21 under 11, 12 under a missing 99, and 31 and 32 under
    // each other: none of them reaches the top, so only 01 is left.
    EXPECT_EQ(tree(DepartmentOrder::Code), QStringLiteral("01"));
}

TEST_P(DepartmentTreeDbTest, SharingWindowOrdersBySerialManagerWindowByCode)
{
    department(QStringLiteral("01"), 3);
    department(QStringLiteral("02"), 1);
    department(QStringLiteral("11"), 9);
    department(QStringLiteral("12"), 2);
    link(QStringLiteral("11"), QStringLiteral("01"), QDate(2015, 1, 1));
    link(QStringLiteral("12"), QStringLiteral("01"), QDate(2015, 1, 1));
    // A department without a serial comes first, on every back end.
    db().execute(QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 起始日期)"
                                " VALUES ('03', ?, ?)"),
                 {QStringLiteral("部门03"), QDate(2015, 1, 1)});
    // By serial, 03 (no serial) comes first, then 02 (1) and 01 (3); under 01, 12 (2) precedes 11
    // (9). By code, everything is ascending.
    EXPECT_EQ(tree(DepartmentOrder::DisplaySerial), QStringLiteral("03 02 01[12 11]"));
    EXPECT_EQ(tree(DepartmentOrder::Code), QStringLiteral("01[11 12] 02 03"));
}

TEST_P(DepartmentTreeDbTest, PickerListsDepartmentsAndLinksValidOnTheDay)
{
    const QDate today(2026, 6, 15);
    department(QStringLiteral("01"), 1);
    department(QStringLiteral("11"), 2);
    department(QStringLiteral("12"), 3, QDate(2026, 6, 15));     // ends today: not valid
    department(QStringLiteral("13"), 4, {}, QDate(2026, 6, 16)); // starts tomorrow
    department(QStringLiteral("14"), 5);
    department(QStringLiteral("15"), 6);
    link(QStringLiteral("01"), {}, QDate(2015, 1, 1));
    link(QStringLiteral("11"), QStringLiteral("01"), QDate(2015, 1, 1));
    link(QStringLiteral("12"), QStringLiteral("01"), QDate(2015, 1, 1));
    link(QStringLiteral("13"), QStringLiteral("01"), QDate(2015, 1, 1));
    link(QStringLiteral("14"), QStringLiteral("01"), QDate(2015, 1, 1), QDate(2026, 6, 15));
    // Two links valid today: once, under the more recent one.
    link(QStringLiteral("15"), QStringLiteral("01"), QDate(2015, 1, 1));
    link(QStringLiteral("15"), QStringLiteral("11"), QDate(2024, 1, 1));
    // 12 ends on the day and 13 starts after it, so both are out. 14's only link ends on the day,
    // which leaves it out entirely. 15's later link puts it under 11.
    const auto entries = loadPickerEntries(db(), today);
    EXPECT_EQ(outline(entries, buildPickerTree(entries)), QStringLiteral("01[11[15]]"));
}

// The suite's link table has no ID column: the tree and the picker read it by the
// columns it has.
TEST_P(DepartmentTreeDbTest, ReadsTheSuitesLinkTableWithoutAnIdColumn)
{
    // Strips the link table down to these four columns, so any loader that asks for another column
    // fails here.
    test::keepOnlyColumns(db(), QStringLiteral("上级部门new"),
                          {QStringLiteral("职能部门编号"), QStringLiteral("上级部门编号"),
                           QStringLiteral("起始日期"), QStringLiteral("终止日期")});
    department(QStringLiteral("01"), 1);
    department(QStringLiteral("02"), 2);
    department(QStringLiteral("11"), 3);
    department(QStringLiteral("12"), 4);
    link(QStringLiteral("01"), {}, QDate(2015, 1, 1));
    link(QStringLiteral("02"), {}, QDate(2015, 1, 1));
    link(QStringLiteral("11"), QStringLiteral("01"), QDate(2015, 1, 1));
    link(QStringLiteral("11"), QStringLiteral("02"), QDate(2024, 1, 1));
    // Same day, inserted in the other order: the greater parent code still wins.
    link(QStringLiteral("12"), QStringLiteral("02"), QDate(2020, 1, 1));
    link(QStringLiteral("12"), QStringLiteral("01"), QDate(2020, 1, 1));
    // 11's later link moves it to 02; 12's tie goes to 02 even though 01 was inserted last, so the
    // tie is decided by code, not by insertion order.
    EXPECT_EQ(tree(DepartmentOrder::Code), QStringLiteral("01 02[11 12]"));
    const auto entries = loadPickerEntries(db(), QDate(2026, 6, 15));
    EXPECT_EQ(outline(entries, buildPickerTree(entries)), QStringLiteral("01 02[11 12]"));
}

// The TEST_P cases above run only through the suite this macro declares.
FIN_DB_TEST_SUITE(DepartmentTreeDbTest);

} // namespace
} // namespace fin
