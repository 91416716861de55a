/*
 * Drives the sealing window through widgets found by object name, on an auditor fixture's session
 * and prompter, and checks the 封帐 table through the session's database after each click. One test
 * walks the whole path in order: the refusal with nothing ticked, ticking a subtree and sealing
 * twice, listing a top department's seals, unsealing the chosen row, and closing. Each step relies
 * on the rows and prompter entries the previous one left, so the steps cannot be reordered.
 */
#include "AuditorFixture.h"
#include "db/Schema.h"
#include "platform/paint/FlexGrid.h"
#include "support/QtTestMain.h"
#include "support/TestSession.h"
#include "vouchers/audit/SealingWindow.h"

#include <QDateEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace fin;

namespace {

using Fixture = test::AuditorFixture;

// Searches the whole tree, not only top-level items, for an exact text match; returns the first
// hit, or null when nothing matches.
QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
{
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Collects one column's texts starting at row 1, so row 0 of the grid is left out as its header.
QStringList column(FlexGrid *grid, int col)
{
    QStringList out;
    for (int r = 1; r < grid->rows(); ++r) {
        out << grid->textMatrix(r, col);
    }
    return out;
}

} // namespace

class SealingWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void sealsTickedDepartmentsListsAndLiftsTheChosenSeal()
    {
        Fixture f;
        // Held in a QPointer so that, after the close button, the test can see the window was
        // deleted instead of touching a dangling pointer.
        QPointer<SealingWindow> window = new SealingWindow(f.session);
        SealingWindow &w = *window;
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("解封帐处理"));
        auto *tree = w.findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
        auto *grid = w.findChild<FlexGrid *>(QStringLiteral("MSFlexGrid1"));
        auto *date = w.findChild<QDateEdit *>(QStringLiteral("DTPicker1"));
        QVERIFY(tree && grid && date);
        // The picker's date is the same day the seal count query below filters on.
        QCOMPARE(date->date(), QDate(2026, 6, 30));
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("01 总经理室"));

        // Nothing ticked: refused without a question; 解帐 on the empty list does nothing.
        w.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        QCOMPARE(f.prompter.lastText(), QStringLiteral("请选择封账部门"));
        w.findChild<QPushButton *>(QStringLiteral("Command2"))->click();
        // Still one prompter entry: the unseal click on the empty list asked nothing.
        QCOMPARE(f.prompter.entries().size(), std::size_t(1));

        // Ticking the top ticks its subtree; sealing twice adds each seal once.
        QTreeWidgetItem *top = node(tree, QStringLiteral("01 总经理室"));
        top->setCheckState(0, Qt::Checked);
        QCOMPARE(node(tree, QStringLiteral("11 翠湖花园管理处"))->checkState(0), Qt::Checked);
        // Unticking one child leaves the top ticked, so the top's state is not recomputed from its
        // children; 02 must then stay unsealed.
        node(tree, QStringLiteral("02 财务部"))->setCheckState(0, Qt::Unchecked);
        QCOMPARE(top->checkState(0), Qt::Checked);
        const QString count =
            QStringLiteral("SELECT COUNT(*) FROM 封帐 WHERE 封帐日期 = '2026-06-30'");
        // Queues two yes answers for the seal clicks that follow.
        f.prompter.answer({true, true});
        w.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        const int sealed = f.session.db().scalar(count).toInt();
        // At least four departments of the ticked subtree get a seal; the exact count depends on
        // the fixture's tree, so only a lower bound is checked.
        QVERIFY(sealed >= 4);
        w.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        // A second seal on the same day adds no rows.
        QCOMPARE(f.session.db().scalar(count).toInt(), sealed);
        QVERIFY(!f.session.db().exists(QStringLiteral(
            "SELECT 1 FROM 封帐 WHERE 职能部门代号 = '02' AND 封帐日期 = '2026-06-30'")));

        // The top's list holds its own and its children's seals, newest first,
        // each column as wide as its longest text.
        const QString longName = QStringLiteral("翠湖花园管理处（含商业街及地下停车场）");
        // A long name makes column 1 the widest, so the clipping check below shows the widths
        // follow the text.
        f.session.db().execute(
            QStringLiteral("UPDATE 职能部门new SET 职能部门名称 = ? WHERE 职能部门编号 = '11'"),
            {longName});
        tree->setCurrentItem(top);
        // setCurrentItem alone does not emit itemClicked, so the signal is sent by hand to refresh
        // the list.
        emit tree->itemClicked(top, 0);
        QCOMPARE(column(grid, 2).first(), QStringLiteral("2026-06-30"));
        QVERIFY(column(grid, 1).contains(longName));
        QCOMPARE(column(grid, 0).first(), QStringLiteral("1"));
        // Column 4 holds the seal ID at width zero: hidden, yet readable through textMatrix for
        // the delete check.
        QCOMPARE(grid->colWidth(4), 0);
        QCOMPARE(test::clippedCells(*grid, w, {0, 1, 2, 3}), QStringList());

        // Unsealing the chosen row names its department and deletes that seal only.
        const int listed = grid->rows() - 1;
        // Choosing row 2 lets the check after the delete show that the rows are renumbered: the
        // new row 2 must show 2.
        grid->setRow(2);
        const QString chosenId = grid->textMatrix(2, 4);
        f.prompter.answer({true});
        w.findChild<QPushButton *>(QStringLiteral("Command2"))->click();
        QVERIFY(f.prompter.lastText().startsWith(QStringLiteral("确定[")));
        QVERIFY(!f.session.db().exists(QStringLiteral("SELECT 1 FROM 封帐 WHERE ID = ?"),
                                       {chosenId.toLongLong()}));
        QCOMPARE(grid->rows() - 1, listed - 1);
        QCOMPARE(column(grid, 0).at(1), QStringLiteral("2"));

        // 关闭 closes the window.
        w.findChild<QPushButton *>(QStringLiteral("Command3"))->click();
        // Polls, since the window's deletion may only happen once the event loop runs.
        QTRY_VERIFY(window.isNull());
    }
};

FIN_QTEST_MAIN(SealingWindowTest)
#include "sealing_window_qtest.moc"
