/*
 * Qt Test cases for the income voucher window, opened on voucher 2401-0087 from each fixture's
 * database. They check the paper placement arithmetic, paging with the four Command4 buttons,
 * scrolling the paper, printing to a chosen PDF checked with pdfinfo, pdffonts and a word finder,
 * a print runner that throws, and where the paging strip sits at several window sizes. They also
 * cover refusing a layout line with a NULL X2, and keeping a printer choice across sessions
 * through a settings file. Each case builds its own Fixture, and prompts are collected by
 * f.prompter for the asserts instead of being shown.
 */
#include "../VoucherWindowFixture.h"
#include "platform/base/DialogFileGuard.h"
#include "platform/paint/Fonts.h"
#include "support/PrinterSetUpDriver.h"
#include "support/QtTestMain.h"
#include "vouchers/collection/CollectionVoucherWindow.h"
#include "vouchers/layout/ViewPlacement.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace fin;
using Fixture = fin::test::VoucherWindowFixture;

class CollectionVoucherWindowTest : public QObject
{
    Q_OBJECT

private:
    // The ID is looked up by number in the fixture database, while the two total lines are fixed
    // texts; the maker field carries its 制单人： label.
    static CollectionVoucherEntry demoEntry(Fixture &f)
    {
        CollectionVoucherEntry e;
        e.voucherId =
            f.db()
                .scalar(QStringLiteral("SELECT ID FROM 收入凭证 WHERE 凭证编号 = '2401-0087'"))
                .toLongLong();
        e.number = QStringLiteral("2401-0087");
        e.date = QDate(2026, 6, 12);
        e.department = QStringLiteral("翠湖花园管理处");
        e.method = QStringLiteral("现金");
        e.attachments = QStringLiteral("9");
        e.maker = QStringLiteral("制单人：赵磊");
        e.creditTotalLine = QStringLiteral("贷方总计：4830.00元");
        e.debitTotalLine = QStringLiteral("借方总计：4830.00元");
        return e;
    }

private slots:
    void initTestCase()
    {
        installFontSubstitutions();
        keepDialogsOutOfFiles(*qobject_cast<QApplication *>(qApp));
    }

    void viewPlacesThePaper()
    {
        // A 150 x 100 paper in a 250 x 160 viewport with 5 mm bars: centred.
        Placement p = placeAtLoad({250, 160, 5, 5, 150, 100});
        // Centring works out as (250 − 150) / 2 = 50 mm left and (160 − 100) / 2 = 30 mm top, so
        // neither bar is enabled.
        QCOMPARE(p.paperLeft, 50.0);
        QCOMPARE(p.paperTop, 30.0);
        QVERIFY(!p.hEnabled && !p.vEnabled);
        // 300 mm wide in 250: scrollable from 0, maximum 50 at load; on resize
        // 300 - 250 + 5 (the vertical bar) + 45 = 100.
        p = placeAtLoad({250, 160, 5, 5, 300, 100});
        QCOMPARE(p.paperLeft, 0.0);
        QVERIFY(p.hEnabled);
        QCOMPARE(p.hMax, 50);
        QCOMPARE(placeOnResize({250, 160, 5, 5, 300, 100}).hMax, 100);
    }

    void pagesAndPrintsAnIncomeVoucher()
    {
        Fixture f;
        const QString pdf = f.dir.filePath(QStringLiteral("voucher.pdf"));
        CollectionVoucherWindow w(f.session, demoEntry(f));
        w.resize(1200, 800);
        w.show();
        QTRY_VERIFY(w.activated());
        auto *label = Fixture::control<QLabel>(w, QStringLiteral("Label1"));
        QCOMPARE(label->text(), QStringLiteral("第 1 张 共 2张"));
        QCOMPARE(w.pageCount(), 2);
        QCOMPARE(f.prompter.entries().size(), std::size_t(0));
        // Presses at the ends must not move: "<" stays on page 1, and after Command4(3) reaches
        // page 2, ">" stays there; Command4(2) then returns to page 1.
        Fixture::click(w, QStringLiteral("Command4(0)")); // "<" on page 1
        QCOMPARE(w.currentPage(), 1);
        Fixture::click(w, QStringLiteral("Command4(3)"));
        QCOMPARE(label->text(), QStringLiteral("第 2 张 共 2 张"));
        // Page 2's recorded texts carry the -02 number from the page cutting.
        QVERIFY(w.paper()->recording().texts(0).contains(QStringLiteral("凭证编号:2401-0087-02")));
        Fixture::click(w, QStringLiteral("Command4(1)")); // ">" on the last page
        QCOMPARE(w.currentPage(), 2);
        Fixture::click(w, QStringLiteral("Command4(2)"));
        QCOMPARE(w.currentPage(), 1);
        Fixture::shot(w, QStringLiteral("collection_voucher"));

        // Scrolling moves the paper, the paging strip stays.
        auto *h = Fixture::control<QScrollBar>(w, QStringLiteral("HScroll1"));
        const int stripX = w.pagingStrip()->x();
        // The bar is enabled and given a range by hand so that setValue(40) takes effect; the
        // paper must then sit 40 mm left, within half a millimetre, while the strip keeps its x.
        h->setEnabled(true);
        h->setRange(0, 100);
        h->setValue(40);
        QVERIFY(std::abs(w.paperLeftMm() + 40) < 0.5);
        QCOMPARE(w.pagingStrip()->x(), stripX);

        // 打印机设置 cancelled, then a PDF chosen; 打印 prints page 1 without a dialog.
        setVoucherPrinterSetUp([](QWidget *) { return false; });
        // The first click is cancelled and prompts once; after choosePdf, neither the second
        // set-up click nor 打印 adds a prompt.
        Fixture::click(w, QStringLiteral("Command2"));
        QCOMPARE(f.prompter.lastText(), QStringLiteral("取消打印机设置!"));
        QCOMPARE(f.prompter.entries().back().title, QStringLiteral("系统提示"));
        f.choosePdf(pdf);
        Fixture::click(w, QStringLiteral("Command2"));
        QCOMPARE(f.prompter.entries().size(), std::size_t(1));
        Fixture::click(w, QStringLiteral("Command1"));
        QCOMPARE(f.prompter.entries().size(), std::size_t(1));
        // Exactly one page in the PDF: 打印 prints page 1 only.
        QCOMPARE(Fixture::run(QStringLiteral("pdfinfo"), {pdf})
                     .contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))),
                 true);
        const auto type = Fixture::findWord(pdf, QStringLiteral("凭证类型:收款凭证"));
        QCOMPARE(type.size(), 1);
        // The 凭证类型 text must lie within 0.3 of 10 across and within 1.0 of 17 down, in the units
        // findWord reports.
        QVERIFY2(std::abs(type[0].x - 10) < 0.3, qPrintable(QString::number(type[0].x)));
        QVERIFY2(std::abs(type[0].y - 17) < 1.0, qPrintable(QString::number(type[0].y)));
        QCOMPARE(Fixture::findWord(pdf, QStringLiteral("凭证编号:2401-0087-01")).size(), 1);
        QCOMPARE(Fixture::findWord(pdf, QStringLiteral("合计(大写):肆仟壹佰叁拾圆整")).size(), 1);
        const auto debit = Fixture::findWord(pdf, QStringLiteral("4830.00"));
        QCOMPARE(debit.size(), 2); // line 1 and the debit total figure
        QCOMPARE(Fixture::findWord(pdf, QStringLiteral("4130.00")).size(),
                 2); // credit and 合计 totals
        const auto fonts = Fixture::run(QStringLiteral("pdffonts"), {pdf});
        QVERIFY2(fonts.contains(QStringLiteral("UMing")), qPrintable(fonts));
        // Every font embedded (the emb column, fifth from the end).
        const QStringList fontLines = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        for (const QString &fl : fontLines) {
            const QStringList cols = fl.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QVERIFY2(cols.size() >= 5 && cols[cols.size() - 5] == QStringLiteral("yes"),
                     qPrintable(fl));
        }
        // When FINANCE_SHOTS is set, the PDF is also copied there under a fixed name.
        if (!qEnvironmentVariableIsEmpty("FINANCE_SHOTS")) {
            QFile::copy(pdf, qEnvironmentVariable("FINANCE_SHOTS") +
                                 QStringLiteral("/collection_voucher.pdf"));
        }

        // A printer that fails: shown, and no PDF is left behind.
        QFile::remove(pdf);
        setVoucherPrintRunner(
            [](const PageDrawing &) { throw PrintError(QStringLiteral("打印机无法开始打印")); });
        Fixture::click(w, QStringLiteral("Command1"));
        // The thrown message appears after the 打印失败： prefix.
        QCOMPARE(f.prompter.lastText(), QStringLiteral("打印失败：打印机无法开始打印"));
        QVERIFY(!QFile::exists(pdf));
    }

    // Whatever the window's size, the paging strip with its page count and
    // buttons lies in view, clear of the horizontal scroll bar.
    void pagingStripStaysInViewAboveTheScrollBar()
    {
        Fixture f;
        CollectionVoucherWindow w(f.session, demoEntry(f));
        w.show();
        QTRY_VERIFY(w.activated());
        // Clears any maximized or full-screen state so the resizes below are not overridden.
        w.setWindowState(Qt::WindowNoState);
        auto *hBar = Fixture::control<QScrollBar>(w, QStringLiteral("HScroll1"));
        auto *vBar = Fixture::control<QScrollBar>(w, QStringLiteral("VScroll1"));
        QWidget *viewport = w.pagingStrip()->parentWidget();
        for (const QSize size : {QSize(1024, 768), QSize(1000, 700), QSize(800, 560),
                                 QSize(1400, 1000), QSize(640, 480)}) {
            w.resize(size);
            // Waits for the size to be applied, then lets pending events run so the layout is
            // settled before geometry is read.
            QTRY_COMPARE(w.size(), size);
            QCoreApplication::processEvents();
            const QString at = QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
            const QRect strip = w.pagingStrip()->geometry();
            QVERIFY2(w.pagingStrip()->isVisible(), qPrintable(at));
            QVERIFY2(!strip.intersects(hBar->geometry()), qPrintable(at));
            QVERIFY2(!strip.intersects(vBar->geometry()), qPrintable(at));
            QVERIFY2(viewport->rect().contains(strip), qPrintable(at));
            // The page count and the four buttons lie within the strip.
            const QList<QWidget *> parts = {w.pageLabel(), w.pageButton(0), w.pageButton(1),
                                            w.pageButton(2), w.pageButton(3)};
            for (QWidget *part : parts) {
                // Each part is mapped into viewport coordinates, the same ones the strip's
                // geometry uses as the viewport's child.
                const QRect r(part->mapTo(viewport, QPoint(0, 0)), part->size());
                QVERIFY2(strip.contains(r), qPrintable(at + QLatin1Char(' ') + part->objectName()));
            }
            if (size == QSize(1024, 768)) {
                Fixture::shot(w, QStringLiteral("collection_voucher_1024x768"));
            }
        }
    }

    // Sets X2 to NULL on the lowest-ID layout line; the window must show one 系统提示 naming the X2
    // column, then close as rejected.
    void malformedLayoutIsRefused()
    {
        Fixture f;
        f.db().execute(QStringLiteral("UPDATE 凭证自定义格式线 SET X2 = NULL WHERE ID = (SELECT "
                                      "MIN(ID) FROM 凭证自定义格式线)"));
        CollectionVoucherWindow w(f.session, demoEntry(f));
        w.show();
        QTRY_VERIFY(w.activated());
        QCOMPARE(f.prompter.entries().size(), std::size_t(1));
        QVERIFY(f.prompter.lastText().contains(QStringLiteral("X2 列没有数值或不是数值")));
        QCOMPARE(f.prompter.entries().back().title, QStringLiteral("系统提示"));
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
    }

    // 打印机设置 shows the set-up dialog, which only chooses; the choice is kept
    // in the user's settings file, so 打印 in a later session (a new settings
    // store over the same file, a new window) prints on it.
    void thePrinterChosenIsKeptForLaterSessions()
    {
        Fixture f;
        const QString ini = f.dir.filePath(QStringLiteral("Rodeduri2011.ini"));
        const QString pdf = f.dir.filePath(QStringLiteral("收款凭证.pdf"));
        const QString connection = QStringLiteral("Provider=SQLite;Data Source=") +
                                   f.dir.filePath(QStringLiteral("demo.db"));
        // Each call builds a new settings store and session over the same ini file and database;
        // the window lives in its own block so it is destroyed before the database is detached.
        const auto inSession = [&](const std::function<void(CollectionVoucherWindow &)> &act) {
            QtSettingsStore settings(ini);
            Session session(f.prompter, f.clock, settings, f.shell);
            session.setDatabase(Database::open(connection), connection);
            session.login() = f.session.login();
            {
                CollectionVoucherWindow w(session, demoEntry(f));
                w.show();
                QTRY_VERIFY(w.activated());
                act(w);
            }
            session.setDatabase(nullptr, {});
        };
        inSession([&](CollectionVoucherWindow &w) {
            // Starts true so the check fails if the dialog never opens; inside, it becomes true
            // only if some button's text contains 打印.
            bool printButton = true;
            test::onNextModal<PrinterSetUpDialog>([&](PrinterSetUpDialog *dialog) {
                printButton = false;
                for (const QPushButton *b : dialog->findChildren<QPushButton *>()) {
                    printButton = printButton || b->text().contains(QStringLiteral("打印"));
                }
                test::browseTo(*dialog, pdf);
                test::confirm(*dialog);
            });
            Fixture::click(w, QStringLiteral("Command2"));
            QVERIFY(!printButton);
            // Choosing only records the printer; nothing is printed yet.
            QVERIFY(!QFile::exists(pdf));
        });
        QCOMPARE(f.prompter.texts(), QStringList{});
        inSession(
            [&](CollectionVoucherWindow &w) { Fixture::click(w, QStringLiteral("Command1")); });
        QCOMPARE(f.prompter.texts(), QStringList{});
        // The second session's 打印 writes one page to the PDF chosen in the first session, with no
        // prompt in either.
        QVERIFY(Fixture::run(QStringLiteral("pdfinfo"), {pdf})
                    .contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
        QCOMPARE(Fixture::findWord(pdf, QStringLiteral("凭证编号:2401-0087-01")).size(), 1);
    }
};

FIN_QTEST_MAIN(CollectionVoucherWindowTest)
#include "collection_voucher_window_qtest.moc"
