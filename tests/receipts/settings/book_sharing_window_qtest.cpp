/*
 * Drives BookSharingWindow through one long session on the shared fixture, reaching its combo box,
 * department tree and list by object name. Choosing a department in the combo box loads its
 * sharing list. Tree nodes are added with Command1(0) or a double-click. Command1(1) removes the
 * chosen entry, Command1(2) empties the list, and Command2 writes it to the sharing table. Each
 * step depends on the state the previous one left, ending with a dropped table to show that a
 * failed save is reported and the list kept.
 */
#include "receipts/SettingsWindowFixture.h"
#include "receipts/settings/BookSharingWindow.h"
#include "support/QtTestMain.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QTest>

using namespace fin;
using Fixture = fin::test::SettingsWindowFixture;

class BookSharingWindowTest : public QObject
{
    Q_OBJECT

private:
    // Collects row texts in display order, so the comparisons also check the order in which the
    // window lists entries.
    static QStringList texts(QListWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) {
            out << list->item(i)->text();
        }
        return out;
    }

private slots:
    void keepsTheSharingListOfADepartment()
    {
        Fixture f;
        BookSharingWindow w(f.session);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("票据簿共用设置"));
        auto *combo = Fixture::control<QComboBox>(w, QStringLiteral("Combo1"));
        auto *tree = Fixture::control<QTreeWidget>(w, QStringLiteral("TreeView1"));
        auto *list = Fixture::control<QListWidget>(w, QStringLiteral("List1"));

        // Loaded: the tree with its first node selected, nothing chosen, nothing listed.
        QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("01 总经理室"));
        QVERIFY(!combo->isEditable());
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(list->count(), 0);

        const int cuihu = combo->findText(QStringLiteral("11 翠湖花园管理处"));
        QVERIFY(cuihu >= 0);
        combo->setCurrentIndex(cuihu);
        // setCurrentIndex does not emit activated, the user-action signal the window reacts to, so
        // the test emits it to load department 11's list.
        emit combo->activated(cuihu);
        QCOMPARE(texts(list), QStringList({"12 金桥大厦管理处", "13 滨江苑管理处"}));

        // Adding: a new department once; never the department itself.
        tree->setCurrentItem(Fixture::node(tree, QStringLiteral("14 阳光新城管理处")));
        Fixture::click(w, QStringLiteral("Command1(0)"));
        // The second click on the same node must not add 14 twice; the comparison below sees it
        // once.
        Fixture::click(w, QStringLiteral("Command1(0)"));
        tree->setCurrentItem(Fixture::node(tree, QStringLiteral("11 翠湖花园管理处")));
        // 11 is the department being edited, so the double-click on it adds nothing.
        w.addDoubleClickedDepartment();
        QCOMPARE(texts(list),
                 QStringList({"12 金桥大厦管理处", "13 滨江苑管理处", "14 阳光新城管理处"}));

        // A double-click on an open department with children keeps it open and adds nothing.
        QTreeWidgetItem *top = tree->topLevelItem(0);
        top->setExpanded(true);
        tree->setCurrentItem(top);
        w.addDoubleClickedDepartment();
        QVERIFY(top->isExpanded());
        QCOMPARE(list->count(), 3);
        Fixture::shot(w, QStringLiteral("sharing"));

        // "<" needs a chosen entry: the focus alone chooses none.
        QApplication::setActiveWindow(&w);
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(list->hasFocus());
        Fixture::click(w, QStringLiteral("Command1(1)"));
        QCOMPARE(list->count(), 3);

        // Remove one, save: the table holds exactly the list.
        list->setCurrentRow(0);
        Fixture::click(w, QStringLiteral("Command1(1)"));
        Fixture::click(w, QStringLiteral("Command2"));
        const QString rows =
            QStringLiteral("SELECT 共用部门编号 FROM 票据共用设置 WHERE 领用部门编号 = '11'"
                           " ORDER BY 共用部门编号");
        QStringList stored;
        for (RowCursor q = f.db().query(rows); q.next();) {
            stored << q.value(0).toString();
        }
        QCOMPARE(stored, QStringList({"13", "14"}));

        // Emptying the list and saving removes the department's rows.
        Fixture::click(w, QStringLiteral("Command1(2)"));
        Fixture::click(w, QStringLiteral("Command2"));
        QCOMPARE(f.db().scalar(QStringLiteral("SELECT COUNT(*) FROM 票据共用设置")).toInt(), 0);
        QVERIFY(f.prompter.texts().isEmpty());

        // A database failure is reported and the window keeps its list.
        tree->setCurrentItem(Fixture::node(tree, QStringLiteral("12 金桥大厦管理处")));
        Fixture::click(w, QStringLiteral("Command1(0)"));
        // Dropping the table makes the next save fail inside the database layer.
        f.db().execute(QStringLiteral("DROP TABLE 票据共用设置"));
        Fixture::click(w, QStringLiteral("Command2"));
        QCOMPARE(f.prompter.entries().size(), size_t(1));
        QCOMPARE(f.prompter.entries().front().icon, MsgIcon::Critical);
        QCOMPARE(texts(list), QStringList({"12 金桥大厦管理处"}));
    }
};

FIN_QTEST_MAIN(BookSharingWindowTest)
#include "book_sharing_window_qtest.moc"
