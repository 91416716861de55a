#include "platform/paint/FlexGrid.h"
#include "receipts/SettingsWindowFixture.h"
#include "receipts/settings/ReceiptManagerWindow.h"
#include "support/DemoRows.h"
#include "support/QtTestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

using namespace fin;
using Fixture = fin::test::SettingsWindowFixture;

class ReceiptManagerWindowTest : public QObject
{
    Q_OBJECT

private:
    static void pick(QListWidget *list, const QString &text)
    {
        const auto items = list->findItems(text, Qt::MatchExactly);
        QVERIFY2(!items.isEmpty(), qPrintable(text));
        list->setCurrentItem(items.first());
        emit list->itemClicked(items.first());
    }

    // Chooses the group of that name, as a click in the group box does.
    static void choose(QComboBox *combo, const QString &name)
    {
        const int i = combo->findText(name);
        QVERIFY2(i >= 0, qPrintable(name));
        combo->setCurrentIndex(i);
        emit combo->activated(i);
    }

private slots:
    void keepsGroupsMembersDepartmentsAndReceiptTypes()
    {
        Fixture f;
        ReceiptManagerWindow w(f.session);
        w.show();
        QCOMPARE(w.objectName(), QStringLiteral("frm票据管理人员设置"));
        QCOMPARE(w.windowTitle(), QStringLiteral("票据管理人员设置"));

        auto *combo = Fixture::control<QComboBox>(w, QStringLiteral("Combo1"));
        auto *tree = Fixture::control<QTreeWidget>(w, QStringLiteral("TreeView1"));
        auto *members = Fixture::control<QListWidget>(w, QStringLiteral("List1"));
        auto *posts = Fixture::control<QListWidget>(w, QStringLiteral("List2"));
        auto *types = Fixture::control<QListWidget>(w, QStringLiteral("List3"));
        auto *text1 = Fixture::control<QLineEdit>(w, QStringLiteral("Text1"));
        auto *text3 = Fixture::control<QLineEdit>(w, QStringLiteral("Text3"));
        auto *text5 = Fixture::control<QLineEdit>(w, QStringLiteral("Text5"));
        auto *deptGrid = Fixture::control<FlexGrid>(w, QStringLiteral("MSFlexGrid1"));
        auto *typeGrid = Fixture::control<FlexGrid>(w, QStringLiteral("MSFlexGrid2"));

        // Loaded: the groups, the first chosen with its members; the tree by
        // code; the receipt types.
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->currentIndex(), 0);
        QVERIFY(members->count() > 0);
        QVERIFY(Fixture::control<QPushButton>(w, QStringLiteral("Command3"))->isEnabled());
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("01 总经理室"));
        QCOMPARE(types->count(), 5);
        QVERIFY(!types->findItems(QStringLiteral("03 定额发票(10元)[定额]"), Qt::MatchExactly)
                     .isEmpty());
        Fixture::shot(w, QStringLiteral("manager-loaded"));

        // A new group with a quote in its name; it is listed but not chosen while
        // another group is.
        // The panel opens on the chosen group; 新增 starts a new one.
        const QString name = QStringLiteral("物业'A'组");
        Fixture::click(w, QStringLiteral("Command13"));
        QCOMPARE(Fixture::control<QPushButton>(w, QStringLiteral("Command16"))->text(),
                 QStringLiteral("新增"));
        Fixture::click(w, QStringLiteral("Command16"));
        QCOMPARE(Fixture::control<QPushButton>(w, QStringLiteral("Command16"))->text(),
                 QStringLiteral("取消"));
        text5->setText(name);
        Fixture::shot(w, QStringLiteral("manager-group-panel"));
        Fixture::click(w, QStringLiteral("Command15"));
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->currentIndex(), 0);
        Fixture::click(w, QStringLiteral("Command13"));
        text5->setText(name);
        Fixture::click(w, QStringLiteral("Command15"));
        QCOMPARE(f.prompter.lastText(),
                 name + QStringLiteral(" 组名称已经存在，请重新输入新的名称"));
        Fixture::click(w, QStringLiteral("Command17"));

        combo->setCurrentIndex(2);
        emit combo->activated(2);
        QCOMPARE(combo->currentText(), name);
        QCOMPARE(members->count(), 0);

        // A member: department from the tree, post from the post list, two rights.
        Fixture::click(w, QStringLiteral("Command3"));
        QVERIFY(w.addMode());
        Fixture::click(w, QStringLiteral("Command1"));
        QVERIFY(tree->isVisible());
        tree->expandAll();
        Fixture::shot(w, QStringLiteral("manager-picker"));
        Fixture::pick(tree, QStringLiteral("02 财务部"));
        QCOMPARE(text1->text(), QStringLiteral("02 财务部"));
        QVERIFY(!tree->isVisible());
        Fixture::click(w, QStringLiteral("Command9"));
        pick(posts, QStringLiteral("CW04 票据管理员[李丽]"));
        QCOMPARE(text3->text(), QStringLiteral("CW04 票据管理员[李丽]"));
        Fixture::control<QCheckBox>(w, QStringLiteral("Check1(0)"))->setChecked(true);
        Fixture::control<QCheckBox>(w, QStringLiteral("Check1(2)"))->setChecked(true);
        Fixture::click(w, QStringLiteral("Command5"));
        QVERIFY(!w.addMode());
        QCOMPARE(members->count(), 1);
        QCOMPARE(members->item(0)->text(), QStringLiteral("财务部 票据管理员[李丽]"));
        const QString rights =
            QStringLiteral("SELECT 入库 * 1000 + 领用 * 100 + 核销 * 10 + 凭证审核"
                           " FROM 票据管理人员 m INNER JOIN 票据管理人组 g"
                           " ON m.管理人ID = g.管理人ID WHERE g.名称 = ?");
        QCOMPARE(f.db().scalar(rights, {name}).toInt(), 1010);

        // Edit its rights.
        Fixture::control<QCheckBox>(w, QStringLiteral("Check1(2)"))->setChecked(false);
        Fixture::control<QCheckBox>(w, QStringLiteral("Check1(3)"))->setChecked(true);
        Fixture::click(w, QStringLiteral("Command5"));
        QCOMPARE(f.db().scalar(rights, {name}).toInt(), 1001);

        // A department: a pick fills the row and opens a fresh one; the save writes it.
        Fixture::click(w, QStringLiteral("Command4"));
        QCOMPARE(deptGrid->rows(), 2);
        QVERIFY(Fixture::control<QLineEdit>(w, QStringLiteral("Text2"))->isVisible());
        Fixture::click(w, QStringLiteral("Command2"));
        QVERIFY(tree->isVisible());
        Fixture::pick(tree, QStringLiteral("11 翠湖花园管理处"));
        QCOMPARE(deptGrid->rows(), 3);
        QCOMPARE(deptGrid->textMatrix(1, 1), QStringLiteral("11 翠湖花园管理处"));
        Fixture::click(w, QStringLiteral("Command18"));
        QCOMPARE(deptGrid->rows(), 2);
        QCOMPARE(deptGrid->textMatrix(1, 0), QStringLiteral("1"));
        QVERIFY(!deptGrid->textMatrix(1, 2).isEmpty());

        // A fixed-value receipt type, saved by its code.
        Fixture::click(w, QStringLiteral("Command10"));
        Fixture::click(w, QStringLiteral("Command12"));
        QVERIFY(types->isVisible());
        Fixture::shot(w, QStringLiteral("manager-types"));
        pick(types, QStringLiteral("03 定额发票(10元)[定额]"));
        Fixture::click(w, QStringLiteral("Command19"));
        QCOMPARE(typeGrid->rows(), 2);
        QCOMPARE(typeGrid->textMatrix(1, 1), QStringLiteral("03 定额发票(10元)"));
        Fixture::shot(w, QStringLiteral("manager-group"));

        // Deleting a saved department asks first and leaves one empty row.
        deptGrid->setRow(1);
        emit deptGrid->cellClicked(1, 1);
        f.prompter.answer({true});
        Fixture::click(w, QStringLiteral("Command7"));
        QCOMPARE(f.prompter.lastText(), QStringLiteral("确认要删除 11 翠湖花园管理处 这个部门"));
        QCOMPARE(deptGrid->rows(), 2);
        QVERIFY(deptGrid->textMatrix(1, 1).isEmpty());

        // Deleting the member.
        members->setCurrentRow(0);
        emit members->itemClicked(members->item(0));
        f.prompter.answer({true});
        Fixture::click(w, QStringLiteral("Command6"));
        QCOMPARE(f.prompter.lastText(),
                 QStringLiteral("确认要删除 CW04 票据管理员[李丽] 这个票据管理人"));
        QCOMPARE(members->count(), 0);

        // Deleting the group takes its rows along.
        Fixture::click(w, QStringLiteral("Command13"));
        QCOMPARE(text5->text(), name);
        f.prompter.answer({true});
        Fixture::click(w, QStringLiteral("Command14"));
        QCOMPARE(f.prompter.lastText(),
                 QStringLiteral("是否要删除 ") + name + QStringLiteral(" 这个组？"));
        QCOMPARE(combo->count(), 2);
        QVERIFY(!w.chosenGroup());
        QCOMPARE(f.db()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM 票据管理人票据类型 t"
                                            " LEFT JOIN 票据管理人组 g ON t.管理人ID = g.管理人ID"
                                            " WHERE g.管理人ID IS NULL"))
                     .toInt(),
                 0);
        QCOMPARE(f.prompter.unanswered(), 0);
    }

    void saveAndDeleteActOnTheMemberChosenWithTheKeys()
    {
        Fixture f;
        ReceiptManagerWindow w(f.session);
        w.show();
        auto *combo = Fixture::control<QComboBox>(w, QStringLiteral("Combo1"));
        auto *members = Fixture::control<QListWidget>(w, QStringLiteral("List1"));
        auto *text3 = Fixture::control<QLineEdit>(w, QStringLiteral("Text3"));
        const int finance = combo->findText(QStringLiteral("财务部票据组"));
        combo->setCurrentIndex(finance);
        emit combo->activated(finance);
        QCOMPARE(members->count(), 3);

        pick(members, members->item(0)->text());
        const QString first = text3->text();
        members->setFocus();
        QTest::keyClick(members, Qt::Key_Down);
        QCOMPARE(members->currentRow(), 1);
        const QString second = text3->text();
        QVERIFY(second != first); // the editor follows the keys

        f.prompter.answer({true});
        Fixture::click(w, QStringLiteral("Command6"));
        QCOMPARE(f.prompter.lastText(),
                 QStringLiteral("确认要删除 ") + second + QStringLiteral(" 这个票据管理人"));
        QCOMPARE(f.db()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM 票据管理人员 WHERE 岗位 = ?"),
                             {postCodeOfText(first)})
                     .toInt(),
                 1);
        QCOMPARE(f.db()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM 票据管理人员 WHERE 岗位 = ?"),
                             {postCodeOfText(second)})
                     .toInt(),
                 0);
        // After the delete no member is chosen and the editor stays empty.
        QCOMPARE(members->count(), 2);
        QVERIFY(members->selectedItems().isEmpty());
        QVERIFY(text3->text().isEmpty());
        QVERIFY(!Fixture::control<QPushButton>(w, QStringLiteral("Command6"))->isEnabled());

        // Another group: the editor still shows the member chosen before, but no
        // member of this group is chosen (a list that merely has the focus chooses
        // none), so 保存 and 删除人员 are off until one is.
        pick(members, members->item(0)->text());
        auto *save = Fixture::control<QPushButton>(w, QStringLiteral("Command5"));
        auto *remove = Fixture::control<QPushButton>(w, QStringLiteral("Command6"));
        QVERIFY(save->isEnabled() && remove->isEnabled());
        choose(combo, QStringLiteral("管理处票据组"));
        QCOMPARE(text3->text(), first);
        QApplication::setActiveWindow(&w);
        members->setFocus(Qt::TabFocusReason);
        QVERIFY(members->hasFocus());
        QVERIFY(!save->isEnabled());
        QVERIFY(!remove->isEnabled());
        QCOMPARE(f.db().scalar(QStringLiteral("SELECT COUNT(*) FROM 票据管理人员")).toInt(), 4);
        pick(members, members->item(0)->text());
        QVERIFY(save->isEnabled() && remove->isEnabled());
        QVERIFY(text3->text() != first);
        QCOMPARE(f.prompter.unanswered(), 0);
        f.prompter.clear();
    }

    void groupPanelRenamesAndDeletesTheGroupItWasOpenedFor()
    {
        Fixture f;
        test::clearReceiptBooks(f.db()); // a group that owns books is never deleted
        ReceiptManagerWindow w(f.session);
        w.show();
        auto *combo = Fixture::control<QComboBox>(w, QStringLiteral("Combo1"));
        auto *text5 = Fixture::control<QLineEdit>(w, QStringLiteral("Text5"));
        const int finance = combo->findText(QStringLiteral("财务部票据组"));
        const int offices = combo->findText(QStringLiteral("管理处票据组"));
        combo->setCurrentIndex(finance);
        emit combo->activated(finance);
        Fixture::click(w, QStringLiteral("Command13"));

        // Another group chosen while the panel is open: the rename still goes to the first.
        combo->setCurrentIndex(offices);
        emit combo->activated(offices);
        text5->setText(QStringLiteral("财务部收据组"));
        Fixture::click(w, QStringLiteral("Command15"));
        QCOMPARE(combo->itemText(finance), QStringLiteral("财务部收据组"));
        QCOMPARE(combo->itemText(offices), QStringLiteral("管理处票据组"));
        QCOMPARE(f.db()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM 票据管理人组 WHERE 名称 IN"
                                            " ('财务部收据组', '管理处票据组')"))
                     .toInt(),
                 2);

        // With the group deleted nothing is chosen, so nothing can be added to it.
        Fixture::click(w, QStringLiteral("Command13"));
        f.prompter.answer({true});
        Fixture::click(w, QStringLiteral("Command14"));
        QVERIFY(!w.chosenGroup());
        for (const char *name : {"Command3", "Command4", "Command18", "Command10", "Command19"}) {
            QVERIFY2(!Fixture::control<QPushButton>(w, QString::fromUtf8(name))->isEnabled(), name);
        }
    }

    // The panel edits the group whose name it shows: 取消 brings it back to the group
    // chosen now, and 保存 and 删除 act on that group, never on the one the panel
    // was opened on, nor on none at all.
    void groupPanelActsOnTheGroupItShows()
    {
        Fixture f;
        test::clearReceiptBooks(f.db()); // a group that owns books is never deleted
        ReceiptManagerWindow w(f.session);
        w.show();
        auto *combo = Fixture::control<QComboBox>(w, QStringLiteral("Combo1"));
        auto *text5 = Fixture::control<QLineEdit>(w, QStringLiteral("Text5"));
        const QString names = QStringLiteral("SELECT 名称 FROM 票据管理人组 ORDER BY 管理人ID");
        const auto stored = [&] {
            QStringList out;
            RowCursor q = f.db().query(names);
            while (q.next()) {
                out << q.value(0).toString();
            }
            return out;
        };

        // Opened on group 1, group 2 chosen, 新增 then 取消: the rename goes to group 2.
        choose(combo, QStringLiteral("财务部票据组"));
        Fixture::click(w, QStringLiteral("Command13"));
        choose(combo, QStringLiteral("管理处票据组"));
        Fixture::click(w, QStringLiteral("Command16"));
        Fixture::click(w, QStringLiteral("Command16"));
        QCOMPARE(text5->text(), QStringLiteral("管理处票据组"));
        text5->setText(QStringLiteral("管理处票据组-改名"));
        Fixture::click(w, QStringLiteral("Command15"));
        QCOMPARE(stored(), QStringList({"财务部票据组", "管理处票据组-改名"}));
        QCOMPARE(combo->currentText(), QStringLiteral("管理处票据组-改名"));

        // The same way for 删除: the question names group 2, and group 2 goes.
        choose(combo, QStringLiteral("财务部票据组"));
        Fixture::click(w, QStringLiteral("Command13"));
        choose(combo, QStringLiteral("管理处票据组-改名"));
        Fixture::click(w, QStringLiteral("Command16"));
        Fixture::click(w, QStringLiteral("Command16"));
        f.prompter.answer({true});
        Fixture::click(w, QStringLiteral("Command14"));
        QCOMPARE(f.prompter.lastText(), QStringLiteral("是否要删除 管理处票据组-改名 这个组？"));
        QCOMPARE(stored(), QStringList({"财务部票据组"}));
        QCOMPARE(f.db().scalar(QStringLiteral("SELECT COUNT(*) FROM 票据管理人员")).toInt(), 3);

        // Opened with no group chosen, then a group chosen and 取消: the panel edits
        // that group, so a rename is written, not lost.
        QVERIFY(!w.chosenGroup());
        Fixture::click(w, QStringLiteral("Command13"));
        choose(combo, QStringLiteral("财务部票据组"));
        Fixture::click(w, QStringLiteral("Command16"));
        QCOMPARE(text5->text(), QStringLiteral("财务部票据组"));
        text5->setText(QStringLiteral("财务部收据组"));
        Fixture::click(w, QStringLiteral("Command15"));
        QCOMPARE(stored(), QStringList({"财务部收据组"}));

        // A group deleted from another desk while the panel edits it: said, not
        // passed off as saved.
        Fixture::click(w, QStringLiteral("Command13"));
        f.db().execute(QStringLiteral("DELETE FROM 票据管理人组"));
        text5->setText(QStringLiteral("又一个名称"));
        Fixture::click(w, QStringLiteral("Command15"));
        QCOMPARE(f.prompter.lastText(), QStringLiteral("财务部收据组 这个组已经不存在"));
        QCOMPARE(combo->count(), 0);
        QVERIFY(!w.chosenGroup());
        QVERIFY(stored().isEmpty());
        QCOMPARE(f.prompter.unanswered(), 0);
    }

    // The window keeps its layout across its panels: the controls at their
    // places in the window, each picker floating over what it serves (the
    // department tree below the member's department box or over the department
    // grid, the receipt types over theirs), a row's editor over its cell, and
    // each of them, like 退出, the control under the pointer there.
    void pickersAndEditorsFloatOverWhatTheyServe()
    {
        Fixture f;
        ReceiptManagerWindow w(f.session);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const auto at = [&w](const char *name) {
            auto *c = Fixture::control<QWidget>(w, QString::fromUtf8(name));
            return c ? QRect(c->mapTo(&w, QPoint(0, 0)), c->size()) : QRect();
        };
        const auto onTop = [&w](const char *name) {
            auto *c = Fixture::control<QWidget>(w, QString::fromUtf8(name));
            QWidget *hit = w.childAt(QRect(c->mapTo(&w, QPoint(0, 0)), c->size()).center());
            return c->isVisible() && (hit == c || c->isAncestorOf(hit));
        };
        QCOMPARE(at("Combo1"), QRect(96, 10, 200, 26));
        QCOMPARE(at("List1"), QRect(12, 68, 384, 196));
        QCOMPARE(at("Text1"), QRect(96, 276, 274, 26));
        QCOMPARE(at("Check1(3)"), QRect(300, 350, 92, 24));
        QCOMPARE(at("Command6"), QRect(208, 392, 90, 30));
        QCOMPARE(at("MSFlexGrid1"), QRect(416, 36, 472, 170));
        QCOMPARE(at("Command18"), QRect(612, 212, 90, 30));
        QCOMPARE(at("MSFlexGrid2"), QRect(416, 274, 472, 148));
        QCOMPARE(at("Command19"), QRect(612, 428, 90, 30));
        QVERIFY(onTop("Command8"));
        choose(Fixture::control<QComboBox>(w, QStringLiteral("Combo1")),
               QStringLiteral("财务部票据组"));

        // The member's department: the tree drops below its box, over the post.
        Fixture::click(w, QStringLiteral("Command3"));
        Fixture::click(w, QStringLiteral("Command1"));
        QCOMPARE(at("TreeView1"), QRect(12, 303, 358, 173));
        QVERIFY(onTop("TreeView1"));
        Fixture::pick(Fixture::control<QTreeWidget>(w, QStringLiteral("TreeView1")),
                      QStringLiteral("02 财务部"));
        QVERIFY(!Fixture::control<QWidget>(w, QStringLiteral("TreeView1"))->isVisible());
        Fixture::click(w, QStringLiteral("Command9"));
        QCOMPARE(at("List2"), QRect(96, 336, 300, 120));
        QVERIFY(onTop("List2"));

        // A department row: the editor over its cell, its drop button beside it,
        // the tree over the grid; the post list closes.
        auto *deptGrid = Fixture::control<FlexGrid>(w, QStringLiteral("MSFlexGrid1"));
        Fixture::click(w, QStringLiteral("Command4"));
        QVERIFY(!Fixture::control<QWidget>(w, QStringLiteral("List2"))->isVisible());
        const QRect cell = deptGrid->visualRect(deptGrid->model()->index(deptGrid->row() - 1, 1));
        QCOMPARE(at("Text2"), QRect(deptGrid->viewport()->mapTo(&w, cell.topLeft()), cell.size()));
        QCOMPARE(at("Command2").topLeft(), at("Text2").topRight() + QPoint(2, 2));
        QVERIFY(onTop("Text2"));
        QVERIFY(onTop("Command2"));
        Fixture::click(w, QStringLiteral("Command2"));
        const QRect grid = at("MSFlexGrid1");
        QCOMPARE(at("TreeView1").topLeft(), grid.topLeft());
        QCOMPARE(at("TreeView1").height(), grid.height());
        QCOMPARE(at("TreeView1").right(), std::max(grid.right(), at("Text2").right()));
        QVERIFY(onTop("TreeView1"));
        Fixture::click(w, QStringLiteral("Command2"));

        // A receipt-type row: the list over its grid.
        Fixture::click(w, QStringLiteral("Command10"));
        QVERIFY(onTop("Text4"));
        Fixture::click(w, QStringLiteral("Command12"));
        const QRect types = at("MSFlexGrid2");
        QCOMPARE(at("List3").topLeft(), types.topLeft());
        QCOMPARE(at("List3").height(), types.height());
        QVERIFY(onTop("List3"));

        // The group panel over the member list.
        Fixture::click(w, QStringLiteral("Command13"));
        QCOMPARE(at("Picture1"), QRect(60, 40, 340, 120));
        QVERIFY(onTop("Text5"));
        QVERIFY(onTop("Command8"));
    }

    // A row entered and not saved goes without touching what is stored; a stored
    // row goes from the database, the rows below move up and take their new
    // numbers, and a save keeps the others.
    void deletingRowsOfTheDepartmentGrid()
    {
        Fixture f;
        ReceiptManagerWindow w(f.session);
        w.show();
        choose(Fixture::control<QComboBox>(w, QStringLiteral("Combo1")),
               QStringLiteral("财务部票据组"));
        auto *grid = Fixture::control<FlexGrid>(w, QStringLiteral("MSFlexGrid1"));
        auto *tree = Fixture::control<QTreeWidget>(w, QStringLiteral("TreeView1"));
        const QString stored =
            QStringLiteral("SELECT COUNT(*) FROM 票据管理人管理部门 d INNER JOIN 票据管理人组 g"
                           " ON d.管理人ID = g.管理人ID WHERE g.名称 = '财务部票据组'");
        const int saved = f.db().scalar(stored).toInt();
        QVERIFY(saved >= 3);
        QCOMPARE(grid->rows(), 1 + saved);
        const auto choose = [&](int row) {
            grid->setRow(row);
            emit grid->cellClicked(row, 1);
        };

        // Entered, then deleted before a save.
        Fixture::click(w, QStringLiteral("Command4"));
        Fixture::click(w, QStringLiteral("Command2"));
        Fixture::pick(tree, QStringLiteral("02 财务部"));
        QCOMPARE(grid->rows(), 1 + saved + 2);
        QCOMPARE(grid->textMatrix(saved + 1, 1), QStringLiteral("02 财务部"));
        QVERIFY(grid->textMatrix(saved + 1, 2).isEmpty());
        choose(saved + 1);
        QVERIFY(Fixture::control<QPushButton>(w, QStringLiteral("Command7"))->isEnabled());
        f.prompter.answer({true});
        Fixture::click(w, QStringLiteral("Command7"));
        QCOMPARE(f.prompter.lastText(), QStringLiteral("确认要删除 02 财务部 这个部门"));
        QCOMPARE(f.db().scalar(stored).toInt(), saved);
        QCOMPARE(grid->rows(), 1 + saved + 1);
        QVERIFY(grid->textMatrix(saved + 1, 1).isEmpty());

        // A stored row in the middle.
        const QString second = grid->textMatrix(2, 1);
        const QString third = grid->textMatrix(3, 1);
        choose(2);
        f.prompter.answer({true});
        Fixture::click(w, QStringLiteral("Command7"));
        QCOMPARE(f.prompter.lastText(),
                 QStringLiteral("确认要删除 ") + second + QStringLiteral(" 这个部门"));
        QCOMPARE(f.db().scalar(stored).toInt(), saved - 1);
        QCOMPARE(grid->rowTexts(1).at(0), QStringLiteral("1"));
        QCOMPARE(grid->textMatrix(2, 0), QStringLiteral("2"));
        QCOMPARE(grid->textMatrix(2, 1), third);

        Fixture::click(w, QStringLiteral("Command18"));
        QCOMPARE(grid->rows(), 1 + saved - 1);
        QCOMPARE(f.db().scalar(stored).toInt(), saved - 1);
        for (int r = 1; r < grid->rows(); ++r) {
            QVERIFY(grid->textMatrix(r, 1) != second);
            QCOMPARE(grid->textMatrix(r, 0), QString::number(r));
        }
        QCOMPARE(f.prompter.unanswered(), 0);
    }

    // On a new database, as the clerks' guide leads: the group panel takes the
    // typing, the group saved is the chosen one, and the post's picker asks for
    // the department first.
    void aNewDatabaseLeadsFromTheFirstGroupToItsFirstMember()
    {
        Fixture f;
        test::clearReceiptBooks(f.db());
        for (const char *table :
             {"票据管理人员", "票据管理人管理部门", "票据管理人票据类型", "票据管理人组"}) {
            f.db().execute(QStringLiteral("DELETE FROM ") + QString::fromUtf8(table));
        }
        ReceiptManagerWindow w(f.session);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto *combo = Fixture::control<QComboBox>(w, QStringLiteral("Combo1"));
        auto *text5 = Fixture::control<QLineEdit>(w, QStringLiteral("Text5"));
        auto *posts = Fixture::control<QListWidget>(w, QStringLiteral("List2"));
        QCOMPARE(combo->count(), 0);
        QVERIFY(!w.chosenGroup());

        // 管理组编辑: the name is typed straight into 管理组 (as an input method
        // hands over Chinese text, to the widget with the focus).
        Fixture::click(w, QStringLiteral("Command13"));
        QCOMPARE(QApplication::focusWidget(), text5);
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("物业票据组"));
        QApplication::sendEvent(QApplication::focusWidget(), &typed);
        QCOMPARE(text5->text(), QStringLiteral("物业票据组"));
        Fixture::shot(w, QStringLiteral("manager-first-group"));
        Fixture::click(w, QStringLiteral("Command15"));
        Fixture::shot(w, QStringLiteral("manager-first-group-chosen"));
        QVERIFY(!Fixture::control<QWidget>(w, QStringLiteral("Picture1"))->isVisible());
        QCOMPARE(combo->currentText(), QStringLiteral("物业票据组"));
        const qint64 stored = f.db()
                                  .scalar(QStringLiteral("SELECT 管理人ID FROM 票据管理人组"
                                                         " WHERE 名称 = '物业票据组'"))
                                  .toLongLong();
        QCOMPARE(w.chosenGroup(), stored);

        // Opened again on the group now chosen: its name, and the focus in it.
        Fixture::click(w, QStringLiteral("Command13"));
        QCOMPARE(text5->text(), QStringLiteral("物业票据组"));
        QCOMPARE(QApplication::focusWidget(), text5);
        Fixture::click(w, QStringLiteral("Command17"));

        // 添加人员 at once; the post's … before a department says what comes first.
        Fixture::click(w, QStringLiteral("Command3"));
        Fixture::click(w, QStringLiteral("Command9"));
        QCOMPARE(f.prompter.lastText(), QStringLiteral("请先选择管理人部门"));
        QCOMPARE(f.prompter.entries().back().icon, MsgIcon::None);
        QVERIFY(!posts->isVisible());
        Fixture::click(w, QStringLiteral("Command1"));
        Fixture::pick(Fixture::control<QTreeWidget>(w, QStringLiteral("TreeView1")),
                      QStringLiteral("02 财务部"));
        f.prompter.clear();
        Fixture::click(w, QStringLiteral("Command9"));
        QVERIFY(posts->isVisible());
        QVERIFY(f.prompter.entries().empty());
        pick(posts, QStringLiteral("CW04 票据管理员[李丽]"));
        Fixture::control<QCheckBox>(w, QStringLiteral("Check1(0)"))->setChecked(true);
        Fixture::click(w, QStringLiteral("Command5"));
        QCOMPARE(f.db()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM 票据管理人员"
                                            " WHERE 管理人ID = ? AND 岗位 = 'CW04' AND 入库 = 1"),
                             {stored})
                     .toInt(),
                 1);
        QCOMPARE(f.prompter.unanswered(), 0);
    }

    void savingNeedsAPickedDepartmentAndPost()
    {
        Fixture f;
        ReceiptManagerWindow w(f.session);
        auto *combo = Fixture::control<QComboBox>(w, QStringLiteral("Combo1"));
        combo->setCurrentIndex(0);
        emit combo->activated(0);
        Fixture::click(w, QStringLiteral("Command3"));
        Fixture::click(w, QStringLiteral("Command5"));
        QCOMPARE(f.prompter.lastText(), QStringLiteral("请确定票据管理人所在部门"));
        Fixture::control<QLineEdit>(w, QStringLiteral("Text1"))
            ->setText(QStringLiteral("02 财务部"));
        Fixture::click(w, QStringLiteral("Command5"));
        QCOMPARE(f.prompter.lastText(), QStringLiteral("请确定票据管理人的岗位"));
        // Plain messages: no icon, the program's title.
        for (const ScriptedPrompter::Entry &e : f.prompter.entries()) {
            QCOMPARE(e.icon, MsgIcon::None);
            QVERIFY(e.title.isEmpty());
        }
    }
};

FIN_QTEST_MAIN(ReceiptManagerWindowTest)
#include "receipt_manager_window_qtest.moc"
