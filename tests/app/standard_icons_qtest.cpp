#include "app/MainWindow.h"
#include "app/WindowRegistry.h"
#include "app/WindowUtils.h"
#include "support/DeskFixture.h"
#include "support/QtTestMain.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <malloc.h>

using namespace fin;
using fin::test::Desk;

namespace {

// A desk window as the list windows are: it fills the MDI area as soon as it
// is shown, so the menu bar carries the minimise, restore and close buttons.
class MaximisedWindow : public QWidget
{
public:
    MaximisedWindow(Session &, QWidget *parent)
        : QWidget(parent)
    {
        new QVBoxLayout(this);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) {
            sub->showMaximized();
        }
    }
};

const QString Entry = QStringLiteral("票据库存统计");

long long heapInUse()
{
    return static_cast<long long>(mallinfo2().uordblks);
}

} // namespace

class StandardIconsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        keepStandardIcons();
    }

    // The style hands out one icon per picture however often it is asked, the
    // same icon the desk's own lists take, and still the picture of the style
    // it wraps.
    void styleKeepsEachIcon_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("close button") << int(QStyle::SP_TitleBarCloseButton);
        QTest::newRow("restore button") << int(QStyle::SP_TitleBarNormalButton);
        QTest::newRow("minimise button") << int(QStyle::SP_TitleBarMinButton);
        QTest::newRow("message box warning") << int(QStyle::SP_MessageBoxWarning);
        QTest::newRow("file") << int(QStyle::SP_FileIcon);
    }
    void styleKeepsEachIcon()
    {
        QFETCH(int, which);
        const auto picture = QStyle::StandardPixmap(which);
        QStyle *style = QApplication::style();
        const QIcon first = style->standardIcon(picture);
        QVERIFY(!first.isNull());
        QVERIFY(!first.pixmap(16, 16).isNull());
        QCOMPARE(style->standardIcon(picture).cacheKey(), first.cacheKey());
        QCOMPARE(cachedStandardIcon(picture).cacheKey(), first.cacheKey());
        keepStandardIcons();
        QCOMPARE(QApplication::style(), style);
    }

    // A window that maximises itself, opened, painted and closed a few
    // hundred times after a warm-up, leaves the heap where the warm-up left
    // it: the buttons the menu bar paints add no pictures to the cache.
    void maximisedWindowsLeaveTheHeapFlat()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer keeps the heap of its own");
#endif
        Desk d;
        WindowRegistry registry;
        registry.add<MaximisedWindow>(Entry);
        MainWindow main(d.session, registry);
        main.resize(1024, 738);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        const auto round = [&main] {
            QWidget *w = main.openEntry(Entry);
            QVERIFY(w);
            auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
            QVERIFY(sub && sub->isMaximized());
            QWidget *buttons = main.menuBar()->cornerWidget(Qt::TopRightCorner);
            QVERIFY(buttons && buttons->isVisible());
            main.grab();
            UnloadWindow(w);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            QVERIFY(main.mdiArea()->subWindowList().isEmpty());
        };
        for (int i = 0; i < 50; ++i) {
            round();
        }
        const int rounds = 400;
        const long long before = heapInUse();
        for (int i = 0; i < rounds; ++i) {
            round();
        }
        const long long after = heapInUse();
        std::printf("heap in use: %lld bytes after the warm-up, %lld after %d rounds\n", before,
                    after, rounds);
        // Each round without kept icons adds three new pictures (several
        // hundred bytes even once the cache is full and evicts).
        QVERIFY2(after - before < rounds * 128,
                 qPrintable(QStringLiteral("%1 bytes more").arg(after - before)));
    }
};

FIN_QTEST_MAIN(StandardIconsTest)
#include "standard_icons_qtest.moc"
