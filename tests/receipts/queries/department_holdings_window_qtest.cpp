/*
 * Drives the department holdings window inside the fixture's MDI area. It checks the header labels
 * and that the sub-window is maximised, then ticks the department and type trees to raise the two
 * validation prompts in order. It then counts the ticked departments by ticked type against the
 * fixture data, and finally exports and closes. Every control is reached by its form name through
 * the settings-window helpers. The prompter records each message, so their order and titles can be
 * checked afterwards.
 */
#include "QueryWindowFixture.h"
#include "platform/paint/FlexGrid.h"
#include "receipts/queries/DepartmentHoldingsWindow.h"
#include "support/QtTestMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace fin;
using Fixture = fin::test::QueryWindowFixture;
using Ui = fin::test::SettingsWindowFixture;

namespace {

// Collects the code part of each checked item (the text before the first space, so "A2 二处" gives
// "A2") in the iterator's pre-order walk, parents before their children.
QStringList ticked(QTreeWidget *tree)
{
    QStringList out;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->checkState(0) == Qt::Checked) {
            out << (*it)->text(0).section(QLatin1Char(' '), 0, 0);
        }
    }
    return out;
}

} // namespace

class DepartmentHoldingsWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // The two messages in order; a hand tick reaches every descendant; the count
    // of the ticked departments by ticked type with "-" and totals; export.
    void ticksCountsAndExports()
    {
        Fixture f;
        QPointer<DepartmentHoldingsWindow> w = f.open<DepartmentHoldingsWindow>();
        QCOMPARE(w->windowTitle(), QStringLiteral("部门票据领用汇总"));
        auto *departments = Ui::control<QTreeWidget>(*w, "TreeView1");
        auto *types = Ui::control<QTreeWidget>(*w, "TreeView2");
        auto *grid = Ui::control<FlexGrid>(*w, "MSFlexGrid1");
        auto *message = Ui::control<QLabel>(*w, "Panel5");
        QCOMPARE(Ui::control<QLabel>(*w, "Panel2")->text(), QStringLiteral("财务部 "));
        QCOMPARE(Ui::control<QLabel>(*w, "Panel4")->text(), QStringLiteral("财务经理 "));
        // QTRY_VERIFY polls, because the maximised state need not hold at the moment open()
        // returns.
        QTRY_VERIFY(qobject_cast<QMdiSubWindow *>(w->parentWidget())->isMaximized());
        QCOMPARE(departments->topLevelItemCount(), 1);
        QCOMPARE(types->topLevelItemCount(), 4);
        QCOMPARE(types->topLevelItem(1)->text(0), QStringLiteral("10 收据十"));

        // With nothing ticked, this click raises the department prompt. After the root is ticked,
        // the next click raises the type prompt, so the two messages arrive in that order and the
        // grid keeps only its heading row.
        Ui::click(*w, "Command4");
        QTreeWidgetItem *top = Ui::node(departments, QStringLiteral("A 总部"));
        top->setCheckState(0, Qt::Checked);
        // Ticking the root by hand cascades to every descendant, D under A2 included, in tree
        // order.
        QCOMPARE(ticked(departments), QStringList({"A", "A3", "A2", "D", "A1", "A4"}));
        Ui::click(*w, "Command4");
        QCOMPARE(f.prompter.texts(), QStringList({"请选择要统计的部门！", "请选择收费项目!"}));
        QCOMPARE(f.prompter.entries()[0].title, QStringLiteral("提示"));
        QCOMPARE(f.prompter.entries()[1].title, QStringLiteral("提示！"));
        QCOMPARE(grid->rows(), 1);

        // After Check2 and clearing type 3, the counted columns are types 1, 10 and 2, as the
        // heading below shows.
        Ui::click(*w, "Check2");
        Ui::node(types, QStringLiteral("3 定额发票"))->setCheckState(0, Qt::Unchecked);
        Ui::click(*w, "Command4");
        QCOMPARE(grid->rowTexts(0),
                 QStringList({"序", "部门名称", "1 收据甲", "10 收据十", "2 增值税 普通发票"}));
        // "-" marks a department holding no book at all and "0" one holding only other types. The
        // total row adds the numbers and skips "-": for type 1 that is 3 + 0 + 1 + 0 = 4.
        const std::vector<QStringList> expected = {
            {"1", "总部", "3", "0", "0"}, {"2", "三处", "-", "-", "-"},
            {"3", "二处", "0", "0", "1"}, {"4", "五处", "-", "-", "-"},
            {"5", "一处", "1", "1", "0"}, {"6", "四处", "0", "0", "0"},
            {"", "合计：", "4", "1", "1"}};
        // Eight rows: the heading, the six ticked departments and the total.
        QCOMPARE(grid->rows(), 8);
        for (int r = 0; r < 7; ++r) {
            QCOMPARE(grid->rowTexts(r + 1), expected[r]);
        }
        QCOMPARE(message->text(), QStringLiteral("统计完成！ "));
        // The type columns come out equally wide.
        QCOMPARE(grid->colWidth(3), grid->colWidth(2));
        Ui::shot(*w, QStringLiteral("frm部门票据领用汇总"));

        // Clearing A2 by hand clears D below it, nothing else.
        Ui::node(departments, QStringLiteral("A2 二处"))->setCheckState(0, Qt::Unchecked);
        QCOMPARE(ticked(departments), QStringList({"A", "A3", "A1", "A4"}));

        Ui::click(*w, "Command6");
        // exported() deletes the export window it finds, so only the grid pointer it returns is
        // compared.
        const auto [texts, exported] = f.exported(w);
        QCOMPARE(texts, QStringList({"部门票据领用汇总表", "部门票据领用汇总表"}));
        QCOMPARE(exported, grid);

        Ui::click(*w, "Command3");
        // QPointer turning null shows that Command3 deleted the window rather than only hiding it.
        QTRY_VERIFY(w.isNull());
    }
};

FIN_QTEST_MAIN(DepartmentHoldingsWindowTest)
#include "department_holdings_window_qtest.moc"
