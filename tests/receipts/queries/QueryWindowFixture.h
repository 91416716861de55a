#pragma once

#include "QueryFixture.h"
#include "db/Schema.h"
#include "receipts/SettingsWindowFixture.h"
#include "report/ExportWindow.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace fin::test {

// A session on the query fixture (SQLite file, no demo rows), logged in as a
// finance manager, with a main window's MDI area to hold the windows.
struct QueryWindowFixture : TestSession
{
    QueryWindowFixture()
        : TestSession(QDateTime(QDate(2026, 6, 15), QTime(9, 30)))
    {
        const QString conn = QStringLiteral("Provider=SQLite;Data Source=") +
                             dir.filePath(QStringLiteral("queries.db"));
        auto db = Database::create(conn);
        createSchema(*db);
        loadQueryFixture(*db);
        session.setDatabase(std::move(db), conn);
        session.login().DeptName = QStringLiteral("财务部");
        session.login().PostName = QStringLiteral("财务经理");
        area.resize(1200, 800);
        area.show();
    }
    ~QueryWindowFixture() { session.setDatabase(nullptr, {}); }

    // Shows the window in the MDI area as the menu does.
    template<typename W> W *open()
    {
        auto *w = new W(session, &area);
        QMdiSubWindow *sub = area.addSubWindow(w);
        sub->show();
        area.setActiveSubWindow(sub);
        return w;
    }

    // The export window the last export opened: its title and sheet boxes, and
    // the grid it exports.
    std::pair<QStringList, FlexGrid *> exported(QWidget *caller)
    {
        ExportWindow *excel = ExportWindow::instance(session.report(), caller);
        std::pair<QStringList, FlexGrid *> out{
            {excel->titleBox()->text(), excel->sheetNameBox()->text()}, excel->sourceGrid()};
        delete excel;
        return out;
    }

    QTemporaryDir dir;
    QMdiArea area;
};

} // namespace fin::test
