/*
 * Drives the batch stock-in dialog through its widgets by object name, as a user would, and checks
 * what it prompts, shows and writes. The first test fills the form step by step: each click on
 * Command2 reports the next missing entry through the fixture's prompter, and once everything
 * passes the test queries the stock-in and receipt tables. The second test opens the dialog
 * modally through openBatchStockInDialog and works it from a zero-delay timer, because the opening
 * call does not return until the dialog closes. Each test builds its own Fixture and reads
 * prompts, controls and the database through it.
 */
#include "receipts/SettingsWindowFixture.h"
#include "receipts/stockin/BatchStockInDialog.h"
#include "receipts/stockin/StockInDialogs.h"
#include "support/QtTestMain.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace fin;
using Fixture = fin::test::SettingsWindowFixture;

class BatchStockInDialogTest : public QObject
{
    Q_OBJECT

private:
    // Selects the item whose text matches and emits activated itself, because setCurrentIndex
    // alone does not emit activated and the dialog may react only to that signal. A failed
    // QVERIFY2 returns only from this helper, not from the calling test.
    static void choose(QComboBox *combo, const QString &text)
    {
        const int i = combo->findText(text);
        QVERIFY2(i >= 0, qPrintable(text));
        combo->setCurrentIndex(i);
        emit combo->activated(i);
    }

    // Collects every item text in order, so a whole list can be compared in one QCOMPARE.
    static QStringList items(QComboBox *combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) {
            out << combo->itemText(i);
        }
        return out;
    }

    // Runs a COUNT query on the fixture's database and returns it as an int.
    static int count(Fixture &f, const QString &sql) { return f.db().scalar(sql).toInt(); }

private slots:
    void writesABatchOnceItsEntriesPass()
    {
        Fixture f;
        // QPointer clears itself when the dialog is destroyed, which the QTRY_VERIFY at the end
        // waits for after Command4.
        QPointer<BatchStockInDialog> w = new BatchStockInDialog(f.session);
        int saved = 0;
        // Counts onSaved calls, so the test can check that only a posted batch fires it and a
        // refused rerun does not.
        w->onSaved = [&] { ++saved; };
        w->setGroupTag(QStringLiteral("1"));
        w->show();
        QCOMPARE(w->windowTitle(), QStringLiteral("批量生成票据"));
        auto *types = Fixture::control<QComboBox>(*w, QStringLiteral("Combo1"));
        auto *machines = Fixture::control<QComboBox>(*w, QStringLiteral("Combo2"));
        auto *copies = Fixture::control<QLineEdit>(*w, QStringLiteral("Text2"));
        auto *first = Fixture::control<QLineEdit>(*w, QStringLiteral("Text4"));
        auto *books = Fixture::control<QLineEdit>(*w, QStringLiteral("Text5"));
        auto *last = Fixture::control<QLineEdit>(*w, QStringLiteral("Text3"));
        auto *prefix = Fixture::control<QLineEdit>(*w, QStringLiteral("Text6"));
        auto *serial = Fixture::control<QLineEdit>(*w, QStringLiteral("Text1(0)"));
        auto *pattern = Fixture::control<QLineEdit>(*w, QStringLiteral("Text1(1)"));
        auto *date = Fixture::control<QDateEdit>(*w, QStringLiteral("dtDate"));
        auto *progress = Fixture::control<QProgressBar>(*w, QStringLiteral("ProgressBar1"));
        auto *label = Fixture::control<QLabel>(*w, QStringLiteral("Label2"));

        // The group's types (custom formats last) and machines in use by its offices.
        QCOMPARE(items(types),
                 QStringList({"增值税普通发票", "定额发票(10元)", "收款收据", "停车费收据"}));
        // No type is chosen at first, so the first click on Command2 must fail on the type check.
        QCOMPARE(types->currentIndex(), -1);
        QCOMPARE(items(machines), QStringList({"[无]", "1", "2"}));
        QCOMPARE(machines->currentText(), QStringLiteral("[无]"));
        QCOMPARE(date->date(), QDate(2026, 6, 15));
        QCOMPARE(pattern->text(), QStringLiteral("00000000"));
        QCOMPARE(label->text(), QStringLiteral("进度："));

        // Command2 posts the batch; with no type chosen it only prompts, with an information icon.
        Fixture::click(*w, QStringLiteral("Command2"));
        QCOMPARE(f.prompter.lastText(), QStringLiteral("请选择票据类型！"));
        QCOMPARE(f.prompter.entries().back().icon, MsgIcon::Information);

        // Choosing a type proposes its copies and the next serial.
        choose(types, QStringLiteral("增值税普通发票"));
        QCOMPARE(copies->text(), QStringLiteral("50"));
        // The proposed serial must match what a fresh BatchStockInBooks reads from the same
        // database.
        QCOMPARE(serial->text(), BatchStockInBooks(f.db()).proposedFirstSerial());
        first->setText(QStringLiteral("001"));
        books->setText(QStringLiteral("2"));
        // The last receipt is derived from the other boxes: first 001 plus 2 books of 50, less
        // one, gives 100 at the first number's width of three.
        QCOMPARE(last->text(), QStringLiteral("100"));

        Fixture::click(*w, QStringLiteral("Command2"));
        QCOMPARE(f.prompter.lastText(), QStringLiteral("请选择对应的税控机"));
        // The machine prompt carries no icon, unlike the type prompt above.
        QCOMPARE(f.prompter.entries().back().icon, MsgIcon::None);
        choose(machines, QStringLiteral("1"));
        Fixture::click(*w, QStringLiteral("Command2"));
        QCOMPARE(f.prompter.lastText(), QStringLiteral("请选择票据本编号规则"));

        // The first-receipt rule needs no serial: its boxes are off.
        Fixture::click(*w, QStringLiteral("Option1(1)"));
        QVERIFY(!serial->isEnabled());
        QVERIFY(!pattern->isEnabled());
        Fixture::click(*w, QStringLiteral("Option1(0)"));
        QVERIFY(serial->isEnabled());
        Fixture::click(*w, QStringLiteral("Option1(1)"));
        prefix->setText(QStringLiteral("QT-"));
        Fixture::shot(*w, QStringLiteral("batch-filled"));
        // With prefix QT- and the first-receipt rule, the two books are named QT-001 and QT-051,
        // fifty receipts each.
        Fixture::click(*w, QStringLiteral("Command2"));
        QCOMPARE(f.prompter.lastText(), QStringLiteral("票据生成完毕！"));
        QCOMPARE(f.prompter.entries().back().title, QStringLiteral("提示"));
        QCOMPARE(label->text(), QStringLiteral("票据已生成！"));
        // A finished batch leaves the progress bar full.
        QCOMPARE(progress->value(), progress->maximum());
        QCOMPARE(saved, 1);
        Fixture::shot(*w, QStringLiteral("batch-done"));
        // Both books carry the chosen machine and are marked tax-controlled and in stock.
        QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM 票据入库单 WHERE 入库单编号 IN"
                                         " ('QT-001', 'QT-051') AND 税控 = 1 AND 税控机编号 = '1'"
                                         " AND 票据类型编号 = '01' AND 状态 = '在库'")),
                 2);
        QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 LIKE 'QT-%'")),
                 100);

        // The entries stay: the same batch again finds its numbers taken.
        Fixture::click(*w, QStringLiteral("Command2"));
        QCOMPARE(f.prompter.lastText(),
                 QStringLiteral("下列编号已经存在，请核对！\nQT-001\nQT-051"));
        QCOMPARE(saved, 1);

        Fixture::click(*w, QStringLiteral("Command4"));
        QTRY_VERIFY(w.isNull());
    }

    void theStockInWindowOpensItForAGroup()
    {
        Fixture f;
        bool seen = false;
        // openBatchStockInDialog blocks while the dialog runs modally, so this zero-delay timer
        // fires inside the dialog's own event loop, where activeModalWidget is the dialog.
        QTimer::singleShot(0, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            QCOMPARE(dialog->objectName(), QStringLiteral("frm批量生成票据"));
            seen = true;
            // Opened from a type: that type is chosen, its copies proposed.
            auto *types = Fixture::control<QComboBox>(*dialog, QStringLiteral("Combo1"));
            // Opening with type code "04" preselects that type and fills in its copies without any
            // user action.
            QCOMPARE(types->currentText(), QStringLiteral("收款收据"));
            QCOMPARE(Fixture::control<QLineEdit>(*dialog, QStringLiteral("Text2"))->text(),
                     QStringLiteral("50"));
            choose(types, QStringLiteral("收款收据"));
            Fixture::control<QLineEdit>(*dialog, QStringLiteral("Text4"))
                ->setText(QStringLiteral("7001"));
            Fixture::control<QLineEdit>(*dialog, QStringLiteral("Text5"))
                ->setText(QStringLiteral("1"));
            // The first-receipt rule needs no serial; with first number 7001 and one book of 50
            // this posts book 7001.
            Fixture::click(*dialog, QStringLiteral("Option1(1)"));
            Fixture::click(*dialog, QStringLiteral("Command2"));
            Fixture::click(*dialog, QStringLiteral("Command4"));
        });
        // The call returns true here because a batch was saved before Command4 closed the dialog.
        QVERIFY(openBatchStockInDialog(f.session, 1, QStringLiteral("04"), nullptr));
        QVERIFY(seen);
        QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = '7001'")),
                 50);

        // Closed without a batch: nothing to refresh.
        QTimer::singleShot(0, [] {
            if (QWidget *dialog = QApplication::activeModalWidget()) {
                dialog->close();
            }
        });
        // Closed without a saved batch, the call returns false, so the caller has nothing to
        // refresh.
        QVERIFY(!openBatchStockInDialog(f.session, 1, {}, nullptr));
    }
};

FIN_QTEST_MAIN(BatchStockInDialogTest)
#include "batch_stock_in_dialog_qtest.moc"
