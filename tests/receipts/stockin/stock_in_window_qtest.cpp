/*
 * Qt Test cases drive StockInWindow through its named child controls against a Fixture that
 * supplies the session, a scripted prompter and a database. They check the menu registration, then
 * one long flow that adds, lists, edits, deletes and exports receipt books, then how the machine
 * list follows the tree's type, and finally that long grid texts are not cut short. The helpers
 * read tree nodes and combo items, find a book's row by its number in column 2, and fake a cell
 * click. Each test builds its own Fixture and window, and queues the prompter's answers before the
 * click that asks.
 */
#include "platform/paint/FlexGrid.h"
#include "receipts/SettingsWindowFixture.h"
#include "receipts/stockin/StockInMenuEntries.h"
#include "receipts/stockin/StockInWindow.h"
#include "report/ExportWindow.h"
#include "support/MenuNames.h"
#include "support/QtTestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace fin;
using Fixture = fin::test::SettingsWindowFixture;

// Each private slot runs as one test case; the private statics are shared helpers, not tests.
class StockInWindowTest : public QObject
{
    Q_OBJECT

private:
    // Reads column 0 of top-level items only, so child nodes are ignored; an empty tree yields an
    // empty list.
    static QStringList nodes(QTreeWidget *tree)
    {
        QStringList out;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            out << tree->topLevelItem(i)->text(0);
        }
        return out;
    }
    // Collects the combo's texts in index order, so a comparison checks both content and order.
    static QStringList items(QComboBox *combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) {
            out << combo->itemText(i);
        }
        return out;
    }
    // The data row holding the book, or -1.
    static int rowOf(FlexGrid *grid, const QString &book)
    {
        // Starting at fixedRows keeps the header from ever matching; the first data row whose
        // column 2 equals the book is returned.
        for (int r = grid->fixedRows(); r < grid->rows(); ++r) {
            if (grid->textMatrix(r, 2) == book) {
                return r;
            }
        }
        return -1;
    }
    // Moves the grid's current cell and then emits cellClicked itself, standing in for a mouse
    // click; col defaults to 2, the column rowOf searches.
    static void clickRow(FlexGrid *grid, int row, int col = 2)
    {
        grid->setRow(row);
        grid->setCol(col);
        emit grid->cellClicked(row, col);
    }

private slots:
    // The entry is looked up by its menu title and must carry a factory, name StockInWindow's
    // class and open under the busy pointer.
    void registersItsMenuEntry()
    {
        WindowRegistry registry;
        registerStockInWindows(registry);
        const WindowEntry *entry = registry.find(QStringLiteral("票据入库"));
        QVERIFY(entry && entry->create);
        QCOMPARE(entry->windowClass, &StockInWindow::staticMetaObject);
        QVERIFY(test::opensUnderBusyPointer(QStringLiteral("票据入库")));
    }

    // The steps build on each other: the book saved first is later listed, edited, deleted and
    // exported, so reordering them breaks later checks.
    void stocksInListsEditsIssuesAndDeletesBooks()
    {
        Fixture f;
        // A QPointer lets the end of the test see whether closing destroyed the window.
        QPointer<StockInWindow> w = new StockInWindow(f.session);
        w->show();
        QCOMPARE(w->windowTitle(), QStringLiteral("票据入库"));
        auto *groups = Fixture::control<QComboBox>(*w, QStringLiteral("Combo4"));
        auto *tree = Fixture::control<QTreeWidget>(*w, QStringLiteral("TreeView1"));
        auto *grid = Fixture::control<FlexGrid>(*w, QStringLiteral("MSFlexGrid1"));
        auto *machines = Fixture::control<QComboBox>(*w, QStringLiteral("Combo2"));
        auto *number = Fixture::control<QLineEdit>(*w, QStringLiteral("Text1"));
        auto *copies = Fixture::control<QLineEdit>(*w, QStringLiteral("Text2"));
        auto *start = Fixture::control<QLineEdit>(*w, QStringLiteral("Text3"));
        auto *end = Fixture::control<QLineEdit>(*w, QStringLiteral("Text4"));
        auto *remark = Fixture::control<QLineEdit>(*w, QStringLiteral("Text5"));
        auto *add = Fixture::control<QPushButton>(*w, QStringLiteral("Command1"));
        auto *save = Fixture::control<QPushButton>(*w, QStringLiteral("Command2"));
        auto *remove = Fixture::control<QPushButton>(*w, QStringLiteral("Command3"));
        auto *panel = Fixture::control<QFrame>(*w, QStringLiteral("Picture1"));

        // Status panels 2 and 4 show the session's department and post, each with a leading space.
        QCOMPARE(w->statusPanel(2), QStringLiteral(" 财务部"));
        QCOMPARE(w->statusPanel(4), QStringLiteral(" 票据管理员"));
        // The post's only group is chosen at load: its types, the tax-controlled
        // one blue and selected; its machines.
        QCOMPARE(items(groups), QStringList({"财务部票据组"}));
        QCOMPARE(groups->currentIndex(), 0);
        QVERIFY(add->isEnabled());
        QCOMPARE(nodes(tree), QStringList({"01 增值税普通发票", "03 定额发票(10元)", "04 收款收据",
                                           "ZS01 停车费收据"}));
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("01 增值税普通发票"));
        QCOMPARE(tree->currentItem()->foreground(0).color(), QColor(0, 0, 255));
        QCOMPARE(items(machines), QStringList({"[无]", "1 翠湖花园管理处", "2 金桥大厦管理处"}));
        Fixture::shot(*w, QStringLiteral("stockin-group"));

        // A receipt book of 收款收据 with an automatic number.
        Fixture::pick(tree, QStringLiteral("04 收款收据"));
        // A plain type gets its number only on save, so the field is read-only and the machine
        // list is disabled.
        QCOMPARE(number->text(), QStringLiteral("<保存时自动生成>"));
        QVERIFY(number->isReadOnly());
        QVERIFY(!machines->isEnabled());
        // After Command1 the button turns into a cancel, and copies defaults to 50.
        Fixture::click(*w, QStringLiteral("Command1"));
        QCOMPARE(add->text(), QStringLiteral("取消新增"));
        QCOMPARE(copies->text(), QStringLiteral("50"));
        start->setText(QStringLiteral("0001"));
        // setText does not move focus, so a FocusOut is sent by hand to trigger the end-number
        // fill: start 0001 with 50 copies gives 0001 + 50 - 1 = 0050, keeping four digits.
        QFocusEvent leave(QEvent::FocusOut);
        QApplication::sendEvent(start, &leave);
        QCOMPARE(end->text(), QStringLiteral("0050"));
        // Letters never reach the receipt numbers.
        f.prompter.clear();
        QTest::keyClick(start, Qt::Key_A);
        QCOMPARE(start->text(), QStringLiteral("0001"));
        QCOMPARE(f.prompter.texts(), QStringList({"只能输入数字"}));
        remark->setText(QStringLiteral("新到收据"));
        // Saving fills Text1 with the generated number, which begins with the year and a dash.
        Fixture::click(*w, QStringLiteral("Command2"));
        const QString book = number->text();
        QVERIFY2(book.startsWith(QStringLiteral("2026-")), qPrintable(book));
        const int row = rowOf(grid, book);
        // The new book is appended as the last grid row.
        QCOMPARE(row, grid->rows() - 1);
        QCOMPARE(grid->textMatrix(row, 1), QStringLiteral("收款收据"));
        QCOMPARE(grid->textMatrix(row, 5), QStringLiteral("0001 - 0050"));
        QCOMPARE(grid->textMatrix(row, 12), QStringLiteral("在库"));
        QCOMPARE(w->statusPanel(1), QStringLiteral("正在生成票据..."));
        QCOMPARE(add->text(), QStringLiteral("新增"));

        // 批量生成 with the type picked in the tree opens on that type, and the
        // status bar no longer speaks of generating while nothing runs.
        QString statusWhileOpen = QStringLiteral("not opened");
        QString typeWhileOpen;
        // The zero-delay timer fires inside the modal dialog's event loop, while the click below
        // is still blocked in it; it records the state and closes the dialog so the click returns.
        // Without a modal widget both strings keep their initial values and the checks fail.
        QTimer::singleShot(0, [&] {
            if (QWidget *dialog = QApplication::activeModalWidget()) {
                statusWhileOpen = w->statusPanel(1);
                typeWhileOpen =
                    Fixture::control<QComboBox>(*dialog, QStringLiteral("Combo1"))->currentText();
                dialog->close();
            }
        });
        Fixture::click(*w, QStringLiteral("Command5"));
        QCOMPARE(typeWhileOpen, QStringLiteral("收款收据"));
        QCOMPARE(statusWhileOpen, QString());
        // After the dialog the saved book stays selected: save is off, delete still on.
        QVERIFY(!save->isEnabled());
        QVERIFY(remove->isEnabled());
        // One receipt row per number from 0001 to 0050 gives 50.
        QCOMPARE(
            f.db()
                .scalar(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = ?"), {book})
                .toInt(),
            50);

        // A tax-controlled book goes at once to its machine's office.
        Fixture::pick(tree, QStringLiteral("01 增值税普通发票"));
        QVERIFY(machines->isEnabled());
        Fixture::click(*w, QStringLiteral("Command1"));
        machines->setCurrentIndex(1);
        start->setText(QStringLiteral("7001"));
        end->setText(QStringLiteral("7050"));
        f.prompter.clear();
        // The queued true accepts the question about immediate requisition, so the book leaves
        // stock at once.
        f.prompter.answer({true});
        Fixture::click(*w, QStringLiteral("Command2"));
        const QString taxBook = number->text();
        QCOMPARE(grid->textMatrix(rowOf(grid, taxBook), 12), QStringLiteral("领用"));
        const QString requisition =
            f.db()
                .scalar(QStringLiteral("SELECT L.领用记录编号 FROM 票据领用清单 L "
                                       "WHERE L.入库单编号 = ?"),
                        {taxBook})
                .toString();
        // The requisition number, read back from the list table, is expected to start with PL-.
        QCOMPARE(requisition.left(3), QStringLiteral("PL-"));
        // Exactly two prompts: the question, then the completion message quoting the requisition
        // and the book.
        QCOMPARE(f.prompter.texts(),
                 QStringList({QStringLiteral("税控发票是否要立即做领用处理"),
                              QStringLiteral("直接领用处理完成\n领用编号：") + requisition +
                                  QStringLiteral("，票据本：") + taxBook}));

        // The list of 收款收据 through the query panel.
        Fixture::pick(tree, QStringLiteral("04 收款收据"));
        // Command7 opens the query panel for the type picked in the tree; Command6 runs the query,
        // hides the panel and turns off Command1.
        Fixture::click(*w, QStringLiteral("Command7"));
        QVERIFY(panel->isVisible());
        QCOMPARE(Fixture::control<QLabel>(*w, QStringLiteral("Label1(16)"))->text(),
                 QStringLiteral("查询票据类型：04 收款收据"));
        Fixture::shot(*w, QStringLiteral("stockin-query"));
        Fixture::click(*w, QStringLiteral("Command6"));
        QVERIFY(!panel->isVisible());
        QVERIFY(!add->isEnabled());
        const int listed = rowOf(grid, book);
        QVERIFY(listed > 0);
        // Column 0 numbers each data row with its own row index.
        QCOMPARE(grid->textMatrix(listed, 0), QString::number(listed));
        Fixture::shot(*w, QStringLiteral("stockin-list"));

        // Edit the book picked in the list; its receipts stay.
        clickRow(grid, listed);
        QCOMPARE(number->text(), book);
        QVERIFY(number->isReadOnly());
        QVERIFY(save->isEnabled());
        QVERIFY(remove->isEnabled());
        remark->setText(QStringLiteral("已核对"));
        // The range is widened to 0060, yet the receipt count stays 50: editing rewrites the
        // book's row only.
        end->setText(QStringLiteral("0060"));
        Fixture::click(*w, QStringLiteral("Command2"));
        QCOMPARE(grid->textMatrix(listed, 11), QStringLiteral("已核对"));
        QCOMPARE(grid->textMatrix(listed, 5), QStringLiteral("0001 - 0060"));
        QCOMPARE(
            f.db()
                .scalar(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = ?"), {book})
                .toInt(),
            50);

        // Delete it after the question; the rows are numbered again.
        const int before = grid->rows();
        f.prompter.clear();
        f.prompter.answer({true});
        Fixture::click(*w, QStringLiteral("Command3"));
        QCOMPARE(f.prompter.texts().value(0),
                 QStringLiteral("确认是否要删除") + book + QStringLiteral("票据本?"));
        QCOMPARE(grid->rows(), before - 1);
        QCOMPARE(rowOf(grid, book), -1);
        // After the removal every remaining data row is renumbered to match its index.
        for (int r = grid->fixedRows(); r < grid->rows(); ++r) {
            QCOMPARE(grid->textMatrix(r, 0), QString::number(r));
        }
        QVERIFY(
            f.db()
                .scalar(QStringLiteral("SELECT ID FROM 票据入库单 WHERE 入库单编号 = ?"), {book})
                .isNull());

        // The list goes to the shared export window, under no caller's subtitle.
        ExportWindow::instance(f.session.report())->setSubtitle(QStringLiteral("别的窗口"));
        Fixture::click(*w, QStringLiteral("Command9"));
        ExportWindow *excel = ExportWindow::instance(f.session.report());
        QCOMPARE(excel->sourceGrid(), grid);
        QCOMPARE(excel->subtitle(), QString());
        QCOMPARE(excel->sheetNameBox()->text(), QStringLiteral("票据清单"));
        excel->close();

        // Command4 closes the window; QTRY_VERIFY polls until the QPointer is null, since the
        // deletion need not happen inside the click.
        Fixture::click(*w, QStringLiteral("Command4"));
        QTRY_VERIFY(w.isNull());
    }

    // Uses its own Fixture, so the books saved by the previous test are absent here.
    void theMachineListFollowsTheTypeOfTheBookInThePanel()
    {
        Fixture f;
        QPointer<StockInWindow> w = new StockInWindow(f.session);
        w->show();
        auto *groups = Fixture::control<QComboBox>(*w, QStringLiteral("Combo4"));
        auto *tree = Fixture::control<QTreeWidget>(*w, QStringLiteral("TreeView1"));
        auto *machines = Fixture::control<QComboBox>(*w, QStringLiteral("Combo2"));
        // setCurrentIndex does not emit activated, so the signal is emitted by hand to run the
        // group's load handler.
        groups->setCurrentIndex(0);
        emit groups->activated(0);

        // A plain type clicked, then the tax-controlled one chosen with the keys.
        Fixture::pick(tree, QStringLiteral("04 收款收据"));
        QVERIFY(!machines->isEnabled());
        // setCurrentItem without pick stands for a keyboard move; Command1 must read the current
        // item's type to enable the machine list.
        tree->setCurrentItem(Fixture::node(tree, QStringLiteral("01 增值税普通发票")));
        Fixture::click(*w, QStringLiteral("Command1"));
        QVERIFY(machines->isEnabled());
        machines->setCurrentIndex(1);
        Fixture::control<QLineEdit>(*w, QStringLiteral("Text3"))->setText(QStringLiteral("8001"));
        Fixture::control<QLineEdit>(*w, QStringLiteral("Text4"))->setText(QStringLiteral("8050"));
        f.prompter.clear();
        // Declining keeps the book in stock; the only prompt is the question, and machine index 1
        // is stored as "1".
        f.prompter.answer({false});
        Fixture::click(*w, QStringLiteral("Command2"));
        QCOMPARE(f.prompter.texts(), QStringList({"税控发票是否要立即做领用处理"}));
        const QString taxBook = Fixture::control<QLineEdit>(*w, QStringLiteral("Text1"))->text();
        QCOMPARE(
            f.db()
                .scalar(QStringLiteral("SELECT 税控机编号 FROM 票据入库单 WHERE 入库单编号 = ?"),
                        {taxBook})
                .toString(),
            QStringLiteral("1"));

        // The other way round: a plain type's book names no machine.
        tree->setCurrentItem(Fixture::node(tree, QStringLiteral("04 收款收据")));
        Fixture::click(*w, QStringLiteral("Command1"));
        QVERIFY(!machines->isEnabled());
        QCOMPARE(machines->currentIndex(), 0);

        // A listed book of a tax-controlled type whose machine is out of service:
        // the edit asks for a machine, and the list is open to give one.
        f.db().execute(QStringLiteral("UPDATE 票据入库单 SET 税控机编号 = '99' "
                                      "WHERE 入库单编号 = ?"),
                       {taxBook});
        f.db().execute(QStringLiteral("DELETE FROM 票据领用清单 WHERE 入库单编号 = ?"), {taxBook});
        // Picking the plain type and then moving to the tax type makes the query panel list the
        // tax-controlled books.
        Fixture::pick(tree, QStringLiteral("04 收款收据"));
        tree->setCurrentItem(Fixture::node(tree, QStringLiteral("01 增值税普通发票")));
        Fixture::click(*w, QStringLiteral("Command7"));
        Fixture::click(*w, QStringLiteral("Command6"));
        auto *grid = Fixture::control<FlexGrid>(*w, QStringLiteral("MSFlexGrid1"));
        clickRow(grid, rowOf(grid, taxBook));
        f.prompter.clear();
        // With "99" matching no entry, saving prompts for a machine and leaves the list enabled.
        Fixture::click(*w, QStringLiteral("Command2"));
        QCOMPARE(f.prompter.texts(), QStringList({"请选择对应的税控机"}));
        QVERIFY(machines->isEnabled());
        // Index 0 is then accepted, and the remark reaches column 11 of the same row.
        machines->setCurrentIndex(0);
        Fixture::control<QLineEdit>(*w, QStringLiteral("Text5"))->setText(QStringLiteral("停用机"));
        Fixture::click(*w, QStringLiteral("Command2"));
        QCOMPARE(grid->textMatrix(rowOf(grid, taxBook), 11), QStringLiteral("停用机"));
        w->close();
    }

    // Seeds a long remark on type 04 books in stock and turns the requisitioned ones into
    // write-offs with a deregistration date, then checks that no text in columns 0 to 12 of the
    // resulting list is cut short.
    void everyListedTextCanBeReadInFull()
    {
        Fixture f;
        f.db().execute(QStringLiteral("UPDATE 票据入库单 SET 备注 = ? WHERE 票据类型编号 = '04' "
                                      "AND 状态 = '在库'"),
                       {QStringLiteral("已核对：与印刷厂送货单一致，存放于财务部二号保险柜")});
        // A book in state 核销 that has a 税务注销日期 is expected to show 税务注销 in column 12.
        f.db().execute(QStringLiteral("UPDATE 票据入库单 SET 状态 = '核销', 税务注销日期 = ? "
                                      "WHERE 票据类型编号 = '04' AND 状态 = '领用'"),
                       {QDate(2026, 6, 1)});
        QPointer<StockInWindow> w = new StockInWindow(f.session);
        w->show();
        auto *groups = Fixture::control<QComboBox>(*w, QStringLiteral("Combo4"));
        auto *grid = Fixture::control<FlexGrid>(*w, QStringLiteral("MSFlexGrid1"));
        groups->setCurrentIndex(0);
        emit groups->activated(0);
        Fixture::pick(Fixture::control<QTreeWidget>(*w, QStringLiteral("TreeView1")),
                      QStringLiteral("04 收款收据"));
        Fixture::click(*w, QStringLiteral("Command7"));
        Fixture::click(*w, QStringLiteral("Command6"));
        // More than two rows are required so the list holds several books besides the header.
        QVERIFY(grid->rows() > 2);
        bool deregistered = false;
        for (int r = grid->fixedRows(); r < grid->rows(); ++r) {
            // The or-assignment accumulates over all rows, so a single 税务注销 row is enough.
            deregistered |= grid->textMatrix(r, 12) == QStringLiteral("税务注销");
        }
        QVERIFY(deregistered);
        for (int c = 0; c <= 12; ++c) {
            // cutShort lists the texts of a column that do not fit; on failure they are joined
            // with | into the message.
            QVERIFY2(Fixture::cutShort(grid, c).isEmpty(),
                     qPrintable(QStringLiteral("column %1: ").arg(c) +
                                Fixture::cutShort(grid, c).join(QLatin1Char('|'))));
        }
        Fixture::shot(*w, QStringLiteral("stockin-long-texts"));
        w->close();
    }
};

// FIN_QTEST_MAIN supplies the test program's main for this class, and the moc include below
// compiles its Q_OBJECT code in this file.
FIN_QTEST_MAIN(StockInWindowTest)
#include "stock_in_window_qtest.moc"
