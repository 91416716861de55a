#include "receipts/SettingsWindowFixture.h"
#include "receipts/settings/TaxMachineWindow.h"
#include "support/DemoRows.h"
#include "support/QtTestMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

using namespace fin;
using Fixture = fin::test::SettingsWindowFixture;

class TaxMachineWindowTest : public QObject
{
    Q_OBJECT

private:
    static QStringList machines(QTreeWidget *tree)
    {
        QStringList out;
        QTreeWidgetItem *root = tree->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i) {
            out << root->child(i)->text(0);
        }
        return out;
    }

    // The widget that Tab moves to from w.
    static QWidget *nextTabStop(QWidget *w)
    {
        QWidget *next = w->nextInFocusChain();
        while (next != w && !(next->focusPolicy() & Qt::TabFocus)) {
            next = next->nextInFocusChain();
        }
        return next;
    }

private slots:
    void keepsMachinesAndTheirDates()
    {
        Fixture f;
        test::clearReceiptBooks(f.db()); // no book names a machine yet
        TaxMachineWindow w(f.session);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("税控机设置"));
        auto *list = Fixture::control<QTreeWidget>(w, QStringLiteral("TreeView1"));
        auto *picker = Fixture::control<QTreeWidget>(w, QStringLiteral("TreeView2"));
        auto *number = Fixture::control<QLineEdit>(w, QStringLiteral("Text1"));
        auto *department = Fixture::control<QLineEdit>(w, QStringLiteral("Text2"));
        auto *bank = Fixture::control<QLineEdit>(w, QStringLiteral("Text5"));
        auto *types = Fixture::control<QComboBox>(w, QStringLiteral("Combo1"));
        auto *newButton = Fixture::control<QPushButton>(w, QStringLiteral("Command2"));
        auto *startStop = Fixture::control<QPushButton>(w, QStringLiteral("Command5"));
        auto *frame = Fixture::control<QFrame>(w, QStringLiteral("Frame1"));
        auto *frameLabel = Fixture::control<QLabel>(w, QStringLiteral("Label1(2)"));
        auto *date = Fixture::control<QDateEdit>(w, QStringLiteral("DTPicker1"));

        // Machines in service, shorter numbers first; the stopped one on request.
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("税控机列表"));
        // Tab goes from the department box to its picker button, then to the type.
        auto *pickerButton = Fixture::control<QWidget>(w, QStringLiteral("Command1"));
        QCOMPARE(nextTabStop(department), pickerButton);
        QCOMPARE(nextTabStop(pickerButton), static_cast<QWidget *>(types));
        QCOMPARE(machines(list), QStringList({"1", "2"}));
        Fixture::click(w, QStringLiteral("Check1"));
        QCOMPARE(machines(list), QStringList({"1", "2", "10"}));
        // The picker: departments valid today under their current parents.
        QVERIFY(Fixture::node(picker, QStringLiteral("14 阳光新城管理处")));
        QCOMPARE(Fixture::node(picker, QStringLiteral("14 阳光新城管理处"))->parent()->text(0),
                 QStringLiteral("01 总经理室"));

        Fixture::pick(list, QStringLiteral("1"));
        QCOMPARE(w.shownMachine(), QStringLiteral("1"));
        QCOMPARE(department->text(), QStringLiteral("翠湖花园管理处"));
        QCOMPARE(types->currentText(), QStringLiteral("01 增值税普通发票"));
        QCOMPARE(startStop->text(), QStringLiteral("停用"));
        QVERIFY(number->isReadOnly()); // an edit cannot be turned onto another machine
        Fixture::pick(list, QStringLiteral("10"));
        QCOMPARE(startStop->text(), QStringLiteral("启用"));
        QVERIFY(!startStop->isEnabled());
        Fixture::shot(w, QStringLiteral("machine-shown"));

        // A new machine: a taken number is refused, a fresh one is stored.
        Fixture::click(w, QStringLiteral("Command2"));
        QCOMPARE(newButton->text(), QStringLiteral("取消"));
        QVERIFY(number->text().isEmpty());
        number->setText(QStringLiteral(" 2 "));
        Fixture::click(w, QStringLiteral("Command1"));
        picker->expandAll();
        Fixture::shot(w, QStringLiteral("machine-picker"));
        Fixture::pick(picker, QStringLiteral("12 金桥大厦管理处"));
        QCOMPARE(department->text(), QStringLiteral("金桥大厦管理处"));
        types->setCurrentIndex(1);
        Fixture::click(w, QStringLiteral("Command3"));
        QCOMPARE(f.prompter.lastText(), QStringLiteral("已存在相同编号的税控机，请重新设置！"));
        QCOMPARE(newButton->text(), QStringLiteral("取消"));
        number->setText(QStringLiteral("3"));
        bank->setText(QStringLiteral("农业银行"));
        Fixture::click(w, QStringLiteral("Command3"));
        QCOMPARE(newButton->text(), QStringLiteral("新增"));
        QCOMPARE(machines(list), QStringList({"1", "2", "3", "10"}));
        QCOMPARE(w.shownMachine(), QStringLiteral("3"));
        QCOMPARE(startStop->text(), QStringLiteral("启用"));
        QVERIFY(startStop->isEnabled());

        // Start it today; the button follows at once.
        Fixture::click(w, QStringLiteral("Command5"));
        QVERIFY(frame->isVisible());
        QCOMPARE(frameLabel->text(), QStringLiteral("启用日期"));
        QCOMPARE(date->date(), QDate(2026, 6, 15));
        Fixture::shot(w, QStringLiteral("machine-date"));
        Fixture::click(w, QStringLiteral("Command7"));
        QVERIFY(!frame->isVisible());
        QCOMPARE(startStop->text(), QStringLiteral("停用"));
        const QString started = QStringLiteral(
            "SELECT COUNT(*) FROM 票据税控机 WHERE 税控机编号 = '3' AND 启用日期 = ?");
        QCOMPARE(f.db().scalar(started, {QDate(2026, 6, 15)}).toInt(), 1);

        // A stop date before the start date is refused; a later one stops it.
        Fixture::click(w, QStringLiteral("Command5"));
        QCOMPARE(frameLabel->text(), QStringLiteral("停用日期"));
        date->setDate(QDate(2026, 6, 1));
        Fixture::click(w, QStringLiteral("Command7"));
        QCOMPARE(f.prompter.lastText(), QStringLiteral("停用日期不能早于启用日期！"));
        QVERIFY(frame->isVisible());
        date->setDate(QDate(2026, 7, 1));
        Fixture::click(w, QStringLiteral("Command7"));
        QCOMPARE(startStop->text(), QStringLiteral("启用"));
        QVERIFY(!startStop->isEnabled());

        // Editing asks first and keeps the number.
        Fixture::pick(list, QStringLiteral("2"));
        bank->setText(QStringLiteral("交通银行"));
        f.prompter.answer({true});
        Fixture::click(w, QStringLiteral("Command3"));
        QCOMPARE(f.prompter.lastText(), QStringLiteral("确定要修改当前税控机信息吗？"));
        QCOMPARE(
            f.db()
                .scalar(QStringLiteral("SELECT 开户银行 FROM 票据税控机 WHERE 税控机编号 = '2'"))
                .toString(),
            QStringLiteral("交通银行"));

        // A machine that a receipt book names is not deleted.
        f.db().execute(
            QStringLiteral("INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号, 状态,"
                           " 税控机编号) VALUES (1, '2026-00000001', '01', '在库', '2')"));
        f.prompter.answer({true});
        Fixture::click(w, QStringLiteral("Command4"));
        QCOMPARE(f.prompter.lastText(),
                 QStringLiteral("编号为 '2'的税控机已有票据使用，不能删除！"));
        Fixture::pick(list, QStringLiteral("1"));
        f.prompter.answer({true});
        Fixture::click(w, QStringLiteral("Command4"));
        QCOMPARE(f.prompter.lastText(), QStringLiteral("编号为 '1'的税控机已经删除！"));
        QCOMPARE(machines(list), QStringList({"2", "3", "10"}));
        QVERIFY(!startStop->isEnabled()); // the machine shown is gone
        QCOMPARE(f.prompter.unanswered(), 0);
    }

    void startStopIsOffWhileTheBoxesHoldNoShownMachine()
    {
        Fixture f;
        TaxMachineWindow w(f.session);
        w.show();
        auto *list = Fixture::control<QTreeWidget>(w, QStringLiteral("TreeView1"));
        auto *startStop = Fixture::control<QPushButton>(w, QStringLiteral("Command5"));
        auto *number = Fixture::control<QLineEdit>(w, QStringLiteral("Text1"));

        Fixture::pick(list, QStringLiteral("1"));
        QVERIFY(startStop->isEnabled());
        // 新增 empties the boxes; 取消 leaves them empty: no date can be aimed at machine 1.
        Fixture::click(w, QStringLiteral("Command2"));
        Fixture::click(w, QStringLiteral("Command2"));
        QVERIFY(number->text().isEmpty());
        QVERIFY(!startStop->isEnabled());
        // A number typed in new mode, then the list reloaded: still no machine shown.
        Fixture::click(w, QStringLiteral("Command2"));
        number->setText(QStringLiteral("2"));
        Fixture::click(w, QStringLiteral("Check1"));
        QVERIFY(!startStop->isEnabled());
        Fixture::pick(list, QStringLiteral("2"));
        QVERIFY(startStop->isEnabled());
        QCOMPARE(startStop->text(), QStringLiteral("停用"));
    }

    // A date goes to the machine shown under the department it is stored with, and
    // every date that is not written is said.
    void datesGoToTheStoredMachineAndEveryRefusalIsSaid()
    {
        Fixture f;
        TaxMachineWindow w(f.session);
        w.show();
        auto *list = Fixture::control<QTreeWidget>(w, QStringLiteral("TreeView1"));
        auto *picker = Fixture::control<QTreeWidget>(w, QStringLiteral("TreeView2"));
        auto *frame = Fixture::control<QFrame>(w, QStringLiteral("Frame1"));
        auto *date = Fixture::control<QDateEdit>(w, QStringLiteral("DTPicker1"));
        const QString stopOf =
            QStringLiteral("SELECT 终止日期 FROM 票据税控机 WHERE 税控机编号 = ?");

        // Another department picked for machine 1 and not saved: 停用 still stops it.
        Fixture::pick(list, QStringLiteral("1"));
        Fixture::click(w, QStringLiteral("Command1"));
        Fixture::pick(picker, QStringLiteral("12 金桥大厦管理处"));
        Fixture::click(w, QStringLiteral("Command5"));
        date->setDate(QDate(2026, 6, 30));
        Fixture::click(w, QStringLiteral("Command7"));
        QVERIFY2(f.prompter.texts().isEmpty(), qPrintable(f.prompter.lastText()));
        QVERIFY(!frame->isVisible());
        QCOMPARE(variantToDate(f.db().scalar(stopOf, {QStringLiteral("1")})), QDate(2026, 6, 30));
        QCOMPARE(
            f.db()
                .scalar(QStringLiteral("SELECT 使用单位 FROM 票据税控机 WHERE 税控机编号 = '1'"))
                .toString(),
            QStringLiteral("11"));

        // Machine 2 lost its start date on another desk: the stop is refused aloud.
        Fixture::pick(list, QStringLiteral("2"));
        f.db().execute(
            QStringLiteral("UPDATE 票据税控机 SET 启用日期 = NULL WHERE 税控机编号 = '2'"));
        Fixture::click(w, QStringLiteral("Command5"));
        Fixture::click(w, QStringLiteral("Command7"));
        QCOMPARE(f.prompter.lastText(), QStringLiteral("编号为 '2'的税控机还没有启用，不能停用！"));
        QVERIFY(f.db().scalar(stopOf, {QStringLiteral("2")}).isNull());
        // The button follows what is stored now.
        QCOMPARE(Fixture::control<QPushButton>(w, QStringLiteral("Command5"))->text(),
                 QStringLiteral("启用"));

        // Machine 2 deleted on another desk while shown.
        Fixture::click(w, QStringLiteral("Command5"));
        f.db().execute(QStringLiteral("DELETE FROM 票据税控机 WHERE 税控机编号 = '2'"));
        Fixture::click(w, QStringLiteral("Command7"));
        QCOMPARE(f.prompter.lastText(), QStringLiteral("没有找到编号为 '2'的税控机！"));
        QCOMPARE(f.prompter.texts().size(), 2);
    }

    // 确定 with boxes that hold neither a new machine nor the one shown stores
    // nothing, and says so.
    void okThatStoresNothingSaysSo()
    {
        Fixture f;
        TaxMachineWindow w(f.session);
        w.show();
        auto *list = Fixture::control<QTreeWidget>(w, QStringLiteral("TreeView1"));
        auto *picker = Fixture::control<QTreeWidget>(w, QStringLiteral("TreeView2"));
        auto *number = Fixture::control<QLineEdit>(w, QStringLiteral("Text1"));
        auto *types = Fixture::control<QComboBox>(w, QStringLiteral("Combo1"));
        const QString count =
            QStringLiteral("SELECT COUNT(*) FROM 票据税控机 WHERE 税控机编号 = ?");

        // 新增, a machine typed in full, then a click on the list's root ends new mode.
        Fixture::pick(list, QStringLiteral("1"));
        Fixture::click(w, QStringLiteral("Command2"));
        number->setText(QStringLiteral("7"));
        Fixture::click(w, QStringLiteral("Command1"));
        Fixture::pick(picker, QStringLiteral("12 金桥大厦管理处"));
        types->setCurrentIndex(1);
        Fixture::pick(list, QStringLiteral("税控机列表"));
        QCOMPARE(number->text(), QStringLiteral("7"));
        Fixture::click(w, QStringLiteral("Command3"));
        QCOMPARE(f.prompter.lastText(),
                 QStringLiteral("编号为 '7'的税控机没有保存：新增请先点“新增”，修改请先在列表"
                                "中选择该税控机！"));
        QCOMPARE(f.db().scalar(count, {QStringLiteral("7")}).toInt(), 0);

        // The machine shown, deleted on another desk before 确定.
        Fixture::pick(list, QStringLiteral("2"));
        f.db().execute(QStringLiteral("DELETE FROM 票据税控机 WHERE 税控机编号 = '2'"));
        Fixture::click(w, QStringLiteral("Command3"));
        QCOMPARE(f.prompter.lastText(), QStringLiteral("没有找到编号为 '2'的税控机！"));
        QCOMPARE(f.db().scalar(count, {QStringLiteral("2")}).toInt(), 0);
        QCOMPARE(f.prompter.texts().size(), 2);
    }

    // A child window of the main window with a fixed border: no minimise or maximise.
    void itsFrameHasNoMinimiseOrMaximiseButton()
    {
        Fixture f;
        QMdiArea area;
        area.resize(900, 600);
        area.show();
        QMdiSubWindow *frame = area.addSubWindow(new TaxMachineWindow(f.session));
        frame->show();
        Fixture::shot(area, QStringLiteral("machine-frame"));
        QVERIFY(!(frame->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(frame->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(frame->windowFlags() & Qt::WindowCloseButtonHint);
        area.closeAllSubWindows();
    }
};

FIN_QTEST_MAIN(TaxMachineWindowTest)
#include "tax_machine_window_qtest.moc"
