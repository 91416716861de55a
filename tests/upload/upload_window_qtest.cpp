#include "app/MainWindow.h"
#include "app/WindowRegistry.h"
#include "db/Schema.h"
#include "platform/paint/FlexGrid.h"
#include "support/DeskFixture.h"
#include "support/QtTestMain.h"
#include "support/TestSession.h"
#include "upload/ImportWorkbook.h"
#include "upload/UploadLines.h"
#include "upload/UploadLink.h"
#include "upload/UploadMenuEntries.h"
#include "upload/UploadPanel.h"
#include "upload/UploadWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QStyle>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace fin;

namespace {

using test::kNow;

// The demo database made on the test's day, the accountant CW03 logged in.
struct Desk : test::Desk
{
    Desk()
        : test::Desk(test::accountant())
    {}
};

// The save dialog, answered with a file in the test's folder.
struct ChosenFile : upload::SaveFileChooser
{
    explicit ChosenFile(QString path)
        : path(std::move(path))
    {}
    QString chooseSaveFile(const QString &proposed, const QString &) override
    {
        proposedName = proposed;
        if (window) {
            barWhileChoosing =
                window->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"))->isVisible();
        }
        return path;
    }
    QString path;
    QString proposedName;
    QWidget *window = nullptr; // whose progress bar is looked at while the dialog is open
    bool barWhileChoosing = false;
};

QPushButton *button(QWidget &w, int i)
{
    return w.findChild<QPushButton *>(QStringLiteral("Command%1").arg(i));
}

QTreeWidgetItem *node(QTreeWidget *tree, const QString &code)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->text(0).section(QLatin1Char(' '), 0, 0) == code) {
            return *it;
        }
    }
    return nullptr;
}

// The listed cells of columns 0..last that the grid draws cut short: their text,
// the margins the grid draws around it and the grid line do not fit the column.
QStringList cutShort(FlexGrid *grid, int last)
{
    const QFontMetrics fm(grid->font());
    const int margins =
        2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) +
        (grid->showGrid() ? 1 : 0);
    QStringList out;
    for (int r = grid->fixedRows(); r < grid->rows(); ++r) {
        for (int c = 0; c <= last; ++c) {
            const QString text = grid->textMatrix(r, c);
            if (fm.horizontalAdvance(text) + margins > grid->columnWidth(c)) {
                out << text;
            }
        }
    }
    return out;
}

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

class UploadWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The clerk opens the window, ticks two offices and lists last month's
    // approved vouchers, debit lines first.
    void opensTicksAndLists()
    {
        Desk d;
        QPointer<UploadWindow> w = new UploadWindow(d.session, nullptr);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(w->prepared());
        QVERIFY(!button(*w, 3)->isVisible()); // 上传 stays hidden
        QVERIFY(!w->findChild<QCheckBox *>(QStringLiteral("Check2"))->isVisible());
        QTreeWidget *tree = w->tree();
        QVERIFY(node(tree, QStringLiteral("11")));
        QVERIFY(!node(tree, QStringLiteral("15"))); // its parent link has ended

        // The exclusive centre: ticked, it is the only ticked node.
        QTreeWidgetItem *centre = node(tree, QStringLiteral("20"));
        QVERIFY(centre);
        centre->setCheckState(0, Qt::Checked);
        node(tree, QStringLiteral("11"))->setCheckState(0, Qt::Checked);
        QCOMPARE(ticked(tree), QStringList({"20"}));
        // 全选 and back frees the tree.
        auto *all = w->findChild<QCheckBox *>(QStringLiteral("Check1"));
        all->click();
        QVERIFY(ticked(tree).size() > 3);
        all->click();
        QVERIFY(ticked(tree).isEmpty());

        node(tree, QStringLiteral("12"))->setCheckState(0, Qt::Checked);
        node(tree, QStringLiteral("11"))->setCheckState(0, Qt::Checked);
        node(tree, QStringLiteral("13"))->setCheckState(0, Qt::Checked); // no office row
        button(*w, 1)->click();
        const UploadLines &lines = w->lines();
        // 翠湖花园: 3 + 1, 2 (the zero voucher), 2 + 1; 金桥大厦: 2 + 1, 1 + 1.
        QCOMPARE(lines.size(), 14);
        FlexGrid *grid = w->grid();
        QCOMPARE(grid->rows(), 15);
        QCOMPARE(grid->textMatrix(1, ImportCol::Reference), QStringLiteral("SC-11-0301"));
        QCOMPARE(grid->textMatrix(1, ImportCol::Debit), QStringLiteral("1280.00"));
        QCOMPARE(grid->textMatrix(1, ImportCol::AuxName2), QStringLiteral("现金"));
        QCOMPARE(grid->textMatrix(2, ImportCol::AuxName2), QStringLiteral("本年"));
        QCOMPARE(grid->textMatrix(10, ImportCol::Company), QStringLiteral("C02"));
        QCOMPARE(grid->textMatrix(10, ImportCol::VoucherNumber), QStringLiteral("0001"));
        QCOMPARE(grid->colWidth(ImportCol::SourceId), 0);
        QCOMPARE(cutShort(grid, ImportColumnCount - 3), QStringList());
        QVERIFY(d.prompter.entries().empty());

        // 导出Excel: the proposed name carries the range; the workbook is written
        // under the .xlsx name.
        auto chooser = std::make_unique<ChosenFile>(d.dir.filePath(QStringLiteral("凭证.xls")));
        ChosenFile *chosen = chooser.get();
        chosen->window = w;
        w->setSaveFileChooser(std::move(chooser));
        button(*w, 7)->click();
        QCOMPARE(chosen->proposedName, QStringLiteral("凭证数据_20260515_20260615"));
        QCOMPARE(d.prompter.lastText(), QStringLiteral("凭证数据导出成功!"));
        // The progress bar stayed away while the dialog was open, then counted
        // the lines as they were written.
        QVERIFY(!chosen->barWhileChoosing);
        auto *bar = w->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
        QVERIFY(bar->isHidden());
        QCOMPARE(bar->maximum(), 15);
        QCOMPARE(bar->value(), 14);
        QVERIFY(QFileInfo(d.dir.filePath(QStringLiteral("凭证.xlsx"))).size() > 0);
        QVERIFY(button(*w, 1)->isVisible());

        button(*w, 2)->click();
        QVERIFY(w.isNull() || !w->isVisible());
        delete w.data();
    }

    // The message-layout list of a transfer voucher goes through the upload
    // panel to a loopback peer that saves it; the voucher is then marked.
    void uploadsMessageLinesThroughThePanel()
    {
        Desk d;
        Database &db = d.session.db();
        const qint64 id = db.insert(
            QStringLiteral("INSERT INTO 收入凭证 (凭证编号, 收款部门编号, 凭证日期, 转帐, 审批同意)"
                           " VALUES ('ZZ-1', '11', ?, 1, 1)"),
            {QDate(2026, 6, 2)}, QStringLiteral("ID"));
        db.execute(QStringLiteral("INSERT INTO 收入凭证明细 (凭证ID, 摘要, 科目代号, 借方金额,"
                                  " 贷方金额) VALUES (?, '转入', '6602.01', 12.5, 0)"),
                   {id});
        db.execute(QStringLiteral("INSERT INTO 收入凭证明细 (凭证ID, 摘要, 科目代号, 借方金额,"
                                  " 贷方金额) VALUES (?, '转出', '6602.01', 0, 12.5)"),
                   {id});
        db.execute(QStringLiteral("UPDATE SystemSetup SET Value = '127.0.0.1' WHERE Code = ?"),
                   {QStringLiteral("财务凭证接口IP")});
        QTcpServer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost));

        QPointer<UploadWindow> w = new UploadWindow(d.session, nullptr);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        node(w->tree(), QStringLiteral("11"))->setCheckState(0, Qt::Checked);
        w->listMessageVouchers();
        const int lineCount = w->lines().size();
        QVERIFY(lineCount >= 1);
        const QStringList &last = w->lines().lines().last().cells;
        QCOMPARE(last[MessageCol::VoucherNumber], QStringLiteral("ZZ-1"));
        QCOMPARE(last[MessageCol::VoucherDate], QStringLiteral("2026-06-30"));
        QCOMPARE(last[MessageCol::Department], QStringLiteral("11 翠湖花园管理处"));

        w->openUploadPanel();
        QVERIFY(w->uploadPanel()->isVisible());
        // The frame around the upload's progress and result keeps its caption.
        QCOMPARE(w->findChild<QGroupBox *>(QStringLiteral("Frame1"))->title(),
                 QStringLiteral("上传状态"));
        QVERIFY(!button(*w, 1)->isEnabled());
        QVERIFY(w->uploadPanel()->link());
        w->uploadPanel()->link()->setPort(peer.serverPort());
        button(*w, 6)->click();
        QVERIFY(peer.waitForNewConnection(5000));
        QTcpSocket *socket = peer.nextPendingConnection();
        auto *state = w->findChild<QLineEdit *>(QStringLiteral("Text1_2"));
        QTRY_COMPARE(state->text(), QStringLiteral("凭证接口连接成功!"));

        QStringEncoder gbk("GBK");
        d.prompter.answer({true});
        button(*w, 5)->click();
        // Every line is answered as received, the closing check as saved.
        int dataMessages = 0;
        for (;;) {
            QTRY_VERIFY(socket->bytesAvailable() > 0);
            const QByteArray message = socket->readAll();
            if (message.startsWith("CHKJD")) {
                socket->write(gbk(QStringLiteral("已保存")));
                break;
            }
            QVERIFY(message.startsWith("DATA\x16" + QByteArray::number(++dataMessages) + "\x15"));
            socket->write(gbk(QStringLiteral("已接收")));
        }
        QCOMPARE(dataMessages, lineCount);
        QTRY_VERIFY(w->lines().isEmpty());
        QVERIFY(!db.scalar(QStringLiteral("SELECT 上传日期 FROM 收入凭证 WHERE ID = ?"), {id})
                     .isNull());
        QCOMPARE(
            db.scalar(QStringLiteral("SELECT 上传人 FROM 收入凭证 WHERE ID = ?"), {id}).toString(),
            QStringLiteral("1003"));
        button(*w, 4)->click();
        QVERIFY(!w->uploadPanel()->isVisible());
        QVERIFY(button(*w, 1)->isEnabled());
        delete w.data();
    }

    // Opened from the menu on a 1024 x 768 desk, the window is big enough to
    // show the tree and the list's first columns, stays within the desk, and
    // each heading of the list is whole as the header draws it.
    void opensBigEnoughWithWholeHeadings()
    {
        Desk d;
        WindowRegistry registry;
        registerUploadWindows(registry);
        MainWindow main(d.session, registry);
        main.resize(1024, 738);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        auto *w = qobject_cast<UploadWindow *>(main.openEntry(QStringLiteral("财务凭证上传")));
        QVERIFY(w);
        auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
        QVERIFY(sub);
        QVERIFY2(sub->width() >= 900 && sub->height() >= 560,
                 qPrintable(QStringLiteral("%1 x %2").arg(sub->width()).arg(sub->height())));
        QVERIFY(main.mdiArea()->viewport()->rect().contains(sub->geometry()));
        FlexGrid *grid = w->grid();
        const QHeaderView *header = grid->horizontalHeader();
        const int margin = grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int c = 0; c < grid->cols() - 2; ++c) {
            const QString heading = grid->textMatrix(0, c);
            QVERIFY2(header->fontMetrics().horizontalAdvance(heading) + 2 * margin <=
                         grid->columnWidth(c),
                     qPrintable(heading));
        }
    }

    // Opened from the menu, the window holds the keyboard focus, so the keys
    // that close the active window close it as they close the others.
    void theCloseKeysCloseItOnceOpened()
    {
        Desk d;
        WindowRegistry registry;
        registerUploadWindows(registry);
        MainWindow main(d.session, registry);
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
        keys.prepend(QKeySequence(Qt::CTRL | Qt::Key_F4));
        for (const QKeySequence &key : keys) {
            QPointer<QWidget> w = main.openEntry(QStringLiteral("财务凭证上传"));
            QVERIFY(w);
            QTRY_VERIFY2(w->isAncestorOf(QApplication::focusWidget()), qPrintable(key.toString()));
            QCOMPARE(QApplication::focusWidget(), w->findChild<QWidget *>("DTPicker1"));
            QTest::keySequence(QApplication::focusWidget(), key);
            QTRY_VERIFY2(w.isNull(), qPrintable(key.toString()));
            QVERIFY(main.mdiArea()->subWindowList().isEmpty());
        }
    }

    // A missing start month: the message, and the window closes after showing.
    void missingSettingClosesTheWindow()
    {
        Desk d;
        d.session.db().execute(QStringLiteral("DELETE FROM SystemSetup WHERE Code = ?"),
                               {QStringLiteral("报销单报批起始年月")});
        QPointer<UploadWindow> w = new UploadWindow(d.session, nullptr);
        w->show();
        QCOMPARE(d.prompter.lastText(),
                 QStringLiteral("上传接口的财务凭证报销单报批起始年月没有设置,"
                                "请先设置报销单报批起始年月!"));
        QTRY_VERIFY(w.isNull());
    }
};

FIN_QTEST_MAIN(UploadWindowTest)
#include "upload_window_qtest.moc"
