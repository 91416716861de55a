/*
 * Registers the receipt query windows into a fresh WindowRegistry and checks that exactly four
 * entries appear. For each entry it confirms the menu opens it under the busy pointer, then calls
 * its create callback with the fixture session and MDI area. The built widget is compared against
 * the expected class, object name and title, and deleted before the next one is made.
 */
#include "QueryWindowFixture.h"
#include "receipts/queries/DepartmentHoldingsWindow.h"
#include "receipts/queries/HeldBooksWindow.h"
#include "receipts/queries/ReceiptLookupWindow.h"
#include "receipts/queries/ReceiptQueryMenuEntries.h"
#include "receipts/queries/StockStatisticsWindow.h"
#include "support/MenuNames.h"
#include "support/QtTestMain.h"

#include <QPointer>
#include <QTest>

using namespace fin;
using Fixture = fin::test::QueryWindowFixture;

class QueryWindowsRegistrationTest : public QObject
{
    Q_OBJECT

private slots:
    // Each menu entry opens its own window, under the busy pointer while it
    // loads: the class that does the job, under the form's name (by which a
    // report of the window finds it) and with the form's title.
    void menuEntriesOpenTheirWindows()
    {
        Fixture f;
        WindowRegistry registry;
        registerReceiptQueryWindows(registry);
        // Each row holds the menu entry, window class, object name and window title. The object
        // names carry the frm prefix and the titles do not, and the entry 票据使用情况 opens a window
        // titled 票据使用查询.
        const struct
        {
            const char *entry;
            const QMetaObject *type;
            const char *objectName;
            const char *title;
        } expected[] = {
            {"管理处现有票据查询", &HeldBooksWindow::staticMetaObject, "frm管理处现有票据查询",
             "管理处现有票据查询"},
            {"票据使用情况", &ReceiptLookupWindow::staticMetaObject, "frm票据使用查询",
             "票据使用查询"},
            {"票据库存情况统计", &StockStatisticsWindow::staticMetaObject, "frm票据库存情况统计",
             "票据库存情况统计"},
            {"部门票据领用汇总", &DepartmentHoldingsWindow::staticMetaObject, "frm部门票据领用汇总",
             "部门票据领用汇总"},
        };
        // The size check rules out any entry registered beyond these four.
        QCOMPARE(registry.names().size(), int(std::size(expected)));
        for (const auto &e : expected) {
            const QString entryName = QString::fromUtf8(e.entry);
            const WindowEntry *entry = registry.find(entryName);
            QVERIFY2(entry && entry->create, e.entry);
            QCOMPARE(entry->windowClass, e.type);
            QVERIFY2(test::opensUnderBusyPointer(entryName), e.entry);
            // QPointer lets the next check catch a create callback that returns null.
            QPointer<QWidget> w = entry->create(f.session, &f.area);
            QVERIFY2(w, e.entry);
            QCOMPARE(w->metaObject(), e.type);
            QCOMPARE(w->objectName(), QString::fromUtf8(e.objectName));
            QCOMPARE(w->windowTitle(), QString::fromUtf8(e.title));
            delete w;
        }
        // Building all four windows raises no message.
        QVERIFY(f.prompter.entries().empty());
    }
};

FIN_QTEST_MAIN(QueryWindowsRegistrationTest)
#include "query_windows_registration_qtest.moc"
