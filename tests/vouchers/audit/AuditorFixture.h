#pragma once

#include "db/Schema.h"
#include "platform/paint/FlexGrid.h"
#include "support/TestSession.h"

#include <QFontMetrics>
#include <QStyle>
#include <QTemporaryDir>

namespace fin::test {

// The demo database as 张敏 (CW03), the demo's auditor, sees it on a fixed day.
struct AuditorFixture : TestSession
{
    AuditorFixture()
        : TestSession(QDateTime(QDate(2026, 6, 30), QTime(17, 0)))
    {
        const QString conn = QStringLiteral("Provider=SQLite;Data Source=") +
                             dir.filePath(QStringLiteral("demo.db"));
        auto db = Database::create(conn);
        createSchema(*db);
        loadDemoData(*db, QDate(2026, 6, 30));
        session.setDatabase(std::move(db), conn);
        LoginContext &login = session.login();
        login.UserCode = QStringLiteral("1003");
        login.UserName = QStringLiteral("张敏");
        login.DeptName = QStringLiteral("财务部");
        login.PostCode = QStringLiteral("CW03");
        login.PostName = QStringLiteral("会计");
    }
    ~AuditorFixture() { session.setDatabase(nullptr, {}); }

    QTemporaryDir dir;
};

// The cells of the columns whose text does not fit the column as the view
// draws it (inside the style's text margins and the grid line), as
// "row,col:text": a clerk would see them cut short.
inline QStringList clippedCells(const FlexGrid &grid, const QWidget &window,
                                std::initializer_list<int> cols)
{
    const QFontMetrics metrics(window.font());
    const int margins =
        2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1) + 1;
    QStringList out;
    for (int r = 1; r < grid.rows(); ++r) {
        for (int c : cols) {
            const QString text = grid.textMatrix(r, c);
            if ((metrics.horizontalAdvance(text) + margins) * FlexGrid::TwipsPerPixel >
                grid.colWidth(c)) {
                out << QStringLiteral("%1,%2:%3").arg(r).arg(c).arg(text);
            }
        }
    }
    return out;
}

} // namespace fin::test
