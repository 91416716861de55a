/*
 * Registers the receipt settings windows, then creates each one through its registry entry with
 * the fixture's session and no parent. It checks the concrete class, object name and title of each
 * window, then deletes it before the next.
 */
#include "receipts/SettingsWindowFixture.h"
#include "receipts/settings/BookSharingWindow.h"
#include "receipts/settings/ReceiptManagerWindow.h"
#include "receipts/settings/ReceiptSettingsMenuEntries.h"
#include "receipts/settings/TaxMachineWindow.h"
#include "support/QtTestMain.h"

#include <QPointer>
#include <QTest>

using namespace fin;
using Fixture = fin::test::SettingsWindowFixture;

class SettingsWindowsOpenTest : public QObject
{
    Q_OBJECT

private slots:
    // Each menu entry opens its own window: the class that does the job, under
    // the form's name (by which a report of the window finds it) and with the
    // form's title.
    void menuEntriesOpenTheirWindows()
    {
        Fixture f;
        WindowRegistry registry;
        registerReceiptSettingsWindows(registry);
        const struct
        {
            const char *entry;
            const QMetaObject *type;
        } expected[] = {
            {"票据管理人员设置", &ReceiptManagerWindow::staticMetaObject},
            {"税控机设置", &TaxMachineWindow::staticMetaObject},
            {"票据簿共用设置", &BookSharingWindow::staticMetaObject},
        };
        // The registry must hold exactly these three names, so an extra registration fails here
        // even though the loop looks up only the expected entries.
        QCOMPARE(registry.names().size(), int(std::size(expected)));
        for (const auto &e : expected) {
            const QString entryName = QString::fromUtf8(e.entry);
            const WindowEntry *entry = registry.find(entryName);
            QVERIFY2(entry && entry->create, e.entry);
            // With no parent the test owns the window, which is why it deletes it itself at the
            // end of each turn.
            QPointer<QWidget> w = entry->create(f.session, nullptr);
            QVERIFY2(w, e.entry);
            QCOMPARE(w->metaObject(), e.type);
            // For example, the entry 税控机设置 must give the object name frm税控机设置.
            QCOMPARE(w->objectName(), QStringLiteral("frm") + entryName);
            QCOMPARE(w->windowTitle(), entryName);
            delete w;
        }
        // The fixture's prompter records every message shown; creating all three windows must not
        // have shown any.
        QVERIFY(f.prompter.entries().empty());
    }
};

FIN_QTEST_MAIN(SettingsWindowsOpenTest)
#include "settings_windows_open_qtest.moc"
