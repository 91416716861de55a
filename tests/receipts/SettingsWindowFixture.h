#pragma once

#include "app/Session.h"
#include "db/Schema.h"
#include "platform/base/Clock.h"
#include "platform/base/Prompter.h"
#include "platform/base/Shell.h"
#include "platform/files/SettingsStore.h"
#include "platform/paint/FlexGrid.h"
#include "support/TestSession.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

#include <memory>

namespace fin::test {

// A session on a fresh demo database (SQLite file), logged in as the receipt
// manager CW04 of the finance department, on a fixed day.
struct SettingsWindowFixture : TestSession
{
    SettingsWindowFixture()
        : TestSession(QDateTime(QDate(2026, 6, 15), QTime(9, 30)))
    {
        const QString conn = QStringLiteral("Provider=SQLite;Data Source=") +
                             dir.filePath(QStringLiteral("demo.db"));
        auto db = Database::create(conn);
        createSchema(*db);
        loadDemoData(*db);
        session.setDatabase(std::move(db), conn);
        LoginContext &login = session.login();
        login.UserCode = QStringLiteral("1002");
        login.UserName = QStringLiteral("李丽");
        login.DeptCode = QStringLiteral("02");
        login.DeptName = QStringLiteral("财务部");
        login.PostCode = QStringLiteral("CW04");
        login.PostName = QStringLiteral("票据管理员");
    }

    // The connection closes before its folder goes.
    ~SettingsWindowFixture() { session.setDatabase(nullptr, {}); }

    Database &db() { return session.db(); }

    template<typename T> static T *control(QWidget &window, const QString &name)
    {
        return window.findChild<T *>(name);
    }

    static void click(QWidget &window, const QString &name)
    {
        auto *b = control<QAbstractButton>(window, name);
        QVERIFY2(b, qPrintable(name));
        QVERIFY2(b->isEnabled(), qPrintable(name + QStringLiteral(" is disabled")));
        b->click();
    }

    // Chooses the node whose text is text, as a click on it would.
    static void pick(QTreeWidget *tree, const QString &text)
    {
        QTreeWidgetItem *found = node(tree, text);
        QVERIFY2(found, qPrintable(text));
        tree->setCurrentItem(found);
        emit tree->itemClicked(found, 0);
    }

    // The node whose text is text, anywhere in the tree.
    static QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
    {
        const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Texts of a grid column that its item view cuts short: those wider than the
    // column less the margins the view draws around a cell's text.
    static QStringList cutShort(FlexGrid *grid, int col)
    {
        const QFontMetrics fm(grid->font());
        const int margins =
            2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
        QStringList out;
        for (int r = grid->fixedRows(); r < grid->rows(); ++r) {
            const QString text = grid->textMatrix(r, col);
            if (fm.horizontalAdvance(text) + margins > grid->columnWidth(col)) {
                out << text;
            }
        }
        return out;
    }

    // With FINANCE_SHOTS set to a folder, saves a picture of the window there.
    static void shot(QWidget &window, const QString &name)
    {
        const QString folder = qEnvironmentVariable("FINANCE_SHOTS");
        if (!folder.isEmpty()) {
            window.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
    }

    QTemporaryDir dir;
};

} // namespace fin::test
