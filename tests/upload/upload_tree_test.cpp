/*
 * Tests how departments are loaded into an upload tree and how ticks spread through it. The
 * fixture inserts department and parent-link rows, each with an optional end date. tree() then
 * loads the entries, builds the tree, adds the nodes to a QTreeWidget and flattens it into
 * indented text. The second test builds a tree by hand and drives UploadTreeTicks: each tick sets
 * the check state first and then calls nodeChecked.
 */
#include "upload/UploadDepartments.h"

#include "support/TestDb.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace fin {
namespace {

class UploadTree : public test::DbTest
{
protected:
    // Without an end date the row stores a Null date, so the department counts as still open.
    void department(const QString &code, const QString &name, const QVariant &ended = {})
    {
        db().execute(
            QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 终止日期)"
                           " VALUES (?, ?, ?)"),
            {code, name, ended.isValid() ? ended : QVariant(QMetaType::fromType<QDate>())});
    }
    void link(const QString &code, const QString &parent, const QVariant &ended = {})
    {
        db().execute(
            QStringLiteral("INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 终止日期)"
                           " VALUES (?, ?, ?)"),
            {code, parent, ended.isValid() ? ended : QVariant(QMetaType::fromType<QDate>())});
    }

    // The tree as the window builds it: "code" per node, children indented.
    QStringList tree(QTreeWidget &widget)
    {
        const auto entries = loadUploadDepartments(db());
        addDepartmentNodes(widget, entries, buildDepartmentTree(entries), QStringLiteral("$"));
        QStringList out;
        for (QTreeWidgetItemIterator it(&widget); *it; ++it) {
            // Depth is the number of ancestors, and each level adds one leading space: a child of
            // a top node reads " 11 两个上级".
            int depth = 0;
            for (auto *p = (*it)->parent(); p; p = p->parent()) {
                ++depth;
            }
            out << QString(depth, QLatin1Char(' ')) + (*it)->text(0);
        }
        return out;
    }
};

TEST_P(UploadTree, OpenParentLinksPlaceEachDepartmentOnce)
{
    // Department 13 has ended, and 12's only parent link has ended, so neither is listed.
    // Department 11 appears once under 10 despite two open links. Department 14 sits under 10
    // because its link to 9 has ended. The line break in 9's name is dropped.
    department(QStringLiteral("10"), QStringLiteral("总部"));
    department(QStringLiteral("9"), QStringLiteral("九号\r\n楼"));
    department(QStringLiteral("11"), QStringLiteral("两个上级"));
    department(QStringLiteral("12"), QStringLiteral("上级已止"));
    department(QStringLiteral("13"), QStringLiteral("已撤销"), QDate(2024, 1, 1));
    department(QStringLiteral("14"), QStringLiteral("换过上级"));
    link(QStringLiteral("11"), QStringLiteral("10"));
    link(QStringLiteral("11"), QStringLiteral("9"));
    link(QStringLiteral("12"), QStringLiteral("10"), QDate(2023, 1, 1));
    link(QStringLiteral("14"), QStringLiteral("9"), QDate(2023, 1, 1));
    link(QStringLiteral("14"), QStringLiteral("10"));

    QTreeWidget widget;
    EXPECT_EQ(tree(widget), QStringList({"9 九号楼", "10 总部", " 11 两个上级", " 14 换过上级"}));
}

FIN_DB_TEST_SUITE(UploadTree);

// 01 with children 02 (child 03) and "04 Selbrin中心"; 05 at the top.
TEST(UploadTreeTicks, SubtreesFollowAndTheCentreStaysAlone)
{
    QTreeWidget widget;
    auto add = [&](QTreeWidgetItem *parent, const char *text) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&widget);
        item->setText(0, QString::fromUtf8(text));
        item->setCheckState(0, Qt::Unchecked);
        return item;
    };
    QTreeWidgetItem *n01 = add(nullptr, "01 总部");
    QTreeWidgetItem *n02 = add(n01, "02 东区");
    add(n02, "03 东一");
    QTreeWidgetItem *centre = add(n01, "04 Selbrin中心");
    QTreeWidgetItem *n05 = add(nullptr, "05 西区");
    UploadTreeTicks ticks(widget);
    auto ticked = [&] {
        QStringList out;
        for (QTreeWidgetItem *n : ticks.tickedNodes()) {
            out << n->text(0).left(2);
        }
        return out;
    };
    auto tick = [&](QTreeWidgetItem *n, Qt::CheckState state) {
        n->setCheckState(0, state);
        ticks.nodeChecked(n);
    };

    // Ticking 02 also ticks its child 03, and unticking it clears both.
    tick(n02, Qt::Checked);
    EXPECT_EQ(ticked(), QStringList({"02", "03"}));
    tick(n02, Qt::Unchecked);
    EXPECT_EQ(ticked(), QStringList());

    // Once the centre 04 is ticked, ticking 05 is undone, so the centre stays the only tick.
    tick(centre, Qt::Checked);
    tick(n05, Qt::Checked);
    EXPECT_EQ(ticked(), QStringList({"04"}));
    ticks.selectAll(true); // the others are ticked beside the centre
    EXPECT_EQ(ticked(), QStringList({"01", "02", "03", "04", "05"}));
    tick(n05, Qt::Unchecked); // restores the centre alone
    EXPECT_EQ(ticked(), QStringList({"04"}));
    ticks.selectAll(false); // ends the exclusive state as well
    EXPECT_FALSE(ticks.exclusive());
    tick(n05, Qt::Checked);
    EXPECT_EQ(ticked(), QStringList({"05"}));
    // Ticking the centre clears 05, and unticking the centre does not bring 05 back, so only 02's
    // subtree ends up ticked.
    tick(centre, Qt::Checked);
    tick(centre, Qt::Unchecked);
    tick(n02, Qt::Checked);
    EXPECT_EQ(ticked(), QStringList({"02", "03"}));
}

} // namespace
} // namespace fin
