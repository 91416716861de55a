#include "DeskWindows.h"
#include "app/MainWindow.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <map>

namespace fin {
namespace {

const QString kSource = QStringLiteral(FINANCE_SOURCE_DIR);

// One row of the README's table "menu entry | window | logic".
struct MenuRow
{
    QString entry;
    QString window;
    QStringList logic; // classes, or headers (under src/) of free functions
};

// The rows of the first table under the README's heading "## Menu entries".
std::map<QString, MenuRow> readmeMenuRows(QStringList &duplicates)
{
    std::map<QString, MenuRow> rows;
    QFile file(kSource + QStringLiteral("/README.md"));
    if (!file.open(QIODevice::ReadOnly)) {
        return rows;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    qsizetype i = lines.indexOf(QStringLiteral("## Menu entries"));
    if (i < 0) {
        return rows;
    }
    while (++i < lines.size() && !lines[i].startsWith(QLatin1Char('|'))) {
        if (lines[i].startsWith(QLatin1Char('#'))) {
            return rows;
        }
    }
    const QRegularExpression code(QStringLiteral("`([^`]+)`"));
    // Past the heading row and the line under it.
    for (i += 2; i < lines.size() && lines[i].startsWith(QLatin1Char('|')); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char('|'));
        MenuRow row{
            cells.value(1).trimmed(), cells.value(2).trimmed().remove(QLatin1Char('`')), {}};
        for (auto m = code.globalMatch(cells.value(3)); m.hasNext();) {
            row.logic << m.next().captured(1);
        }
        if (!rows.emplace(row.entry, row).second) {
            duplicates << row.entry;
        }
    }
    return rows;
}

std::map<QString, MenuRow> readmeMenuRows()
{
    QStringList duplicates;
    return readmeMenuRows(duplicates);
}

WindowRegistry deskRegistry()
{
    WindowRegistry registry;
    registerDeskWindows(registry);
    return registry;
}

// Every window the desk puts under a menu entry has its row, naming its class.
TEST(ReadmeMenuTable, EveryRegisteredEntryIsARowWithItsWindowClass)
{
    const auto rows = readmeMenuRows();
    ASSERT_FALSE(rows.empty()) << "no table under \"## Menu entries\" in the README";
    const WindowRegistry registry = deskRegistry();
    ASSERT_FALSE(registry.names().isEmpty());
    for (const QString &name : registry.names()) {
        SCOPED_TRACE(name.toStdString());
        const auto row = rows.find(name);
        ASSERT_NE(row, rows.end()) << "registered, but not in the README's table";
        const QMetaObject *window = registry.find(name)->windowClass;
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(
            QString::fromLatin1(window->className()).remove(QStringLiteral("fin::")).toStdString(),
            row->second.window.toStdString());
    }
}

// A row names an entry of the menu that opens a registered window, once; and
// every entry of the menu that is no action of the main window has its row.
TEST(ReadmeMenuTable, RowsAreTheMenuEntriesThatOpenWindows)
{
    QStringList duplicates;
    const auto rows = readmeMenuRows(duplicates);
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(duplicates.isEmpty()) << duplicates.join(QLatin1Char(' ')).toStdString();
    const WindowRegistry registry = deskRegistry();
    for (const auto &[entry, row] : rows) {
        SCOPED_TRACE(entry.toStdString());
        EXPECT_NE(findMenuEntry(entry), nullptr) << "no such menu entry";
        EXPECT_NE(registry.find(entry), nullptr) << "no window registered for it";
    }
    for (const MenuGroupDef &group : mainMenuDefinition()) {
        for (const MenuEntryDef &entry : group.entries) {
            if (entry.name != QLatin1String("-") && !isBuiltInEntry(entry.name)) {
                EXPECT_TRUE(rows.count(entry.name)) << entry.name.toStdString();
            }
        }
    }
}

// The logic a row names is there: a class or struct declared in a header under
// src/, or a header of free functions.
TEST(ReadmeMenuTable, TheLogicNamedIsInTheSources)
{
    QSet<QString> declared;
    const QRegularExpression declaration(QStringLiteral("^(?:class|struct) (\\w+)\\b"),
                                         QRegularExpression::MultilineOption);
    for (QDirIterator it(kSource + QStringLiteral("/src"), {QStringLiteral("*.h")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile header(it.next());
        ASSERT_TRUE(header.open(QIODevice::ReadOnly));
        for (auto m = declaration.globalMatch(QString::fromUtf8(header.readAll())); m.hasNext();) {
            declared.insert(m.next().captured(1));
        }
    }
    ASSERT_TRUE(declared.contains(QStringLiteral("StockInWindow")));
    const auto rows = readmeMenuRows();
    ASSERT_FALSE(rows.empty());
    for (const auto &[entry, row] : rows) {
        SCOPED_TRACE(entry.toStdString());
        EXPECT_FALSE(row.logic.isEmpty());
        for (const QString &logic : row.logic) {
            if (logic.endsWith(QStringLiteral(".h"))) {
                EXPECT_TRUE(QFile::exists(kSource + QStringLiteral("/src/") + logic))
                    << logic.toStdString();
            } else {
                EXPECT_TRUE(declared.contains(logic)) << logic.toStdString();
            }
        }
    }
}

} // namespace
} // namespace fin
