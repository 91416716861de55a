#pragma once

#include "../SettingsWindowFixture.h"
#include "app/MainWindow.h"
#include "platform/paint/FlexGrid.h"
#include "platform/paint/PageSurface.h"
#include "report/PrintJob.h"

#include <QApplication>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStyle>
#include <QTest>

namespace fin::test {

// The demo database made on a fixed day (its rows are dated from that day),
// logged in as the receipt manager CW04 (李丽) of 财务部票据组.
struct WriteOffWindowFixture : TestSession
{
    static inline const QDate Day{2026, 6, 15};

    WriteOffWindowFixture()
        : TestSession(QDateTime(Day, QTime(9, 30)))
    {
        const QString conn = QStringLiteral("Provider=SQLite;Data Source=") +
                             dir.filePath(QStringLiteral("demo.db"));
        auto db = Database::create(conn);
        createSchema(*db);
        loadDemoData(*db, Day);
        session.setDatabase(std::move(db), conn);
        LoginContext &login = session.login();
        login.UserCode = QStringLiteral("1002");
        login.UserName = QStringLiteral("李丽");
        login.DeptCode = QStringLiteral("02");
        login.DeptName = QStringLiteral("财务部");
        login.PostCode = QStringLiteral("CW04");
        login.PostName = QStringLiteral("票据管理员");
    }
    ~WriteOffWindowFixture()
    {
        setPrintJobRunner({});
        // Windows opened from the one under test go before the connection.
        const QStringList opened = {QStringLiteral("frm票据核销记录"),
                                    QStringLiteral("frm票据税务注销记录"),
                                    QStringLiteral("frm打印预览")};
        std::vector<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (opened.contains(w->objectName())) {
                windows.emplace_back(w);
            }
        }
        // Deleting one may take others (its children) with it.
        for (const QPointer<QWidget> &w : windows) {
            delete w.data();
        }
        session.setDatabase(nullptr, {});
    }

    Database &db() { return session.db(); }
    QVariant value(const QString &sql, const QVariantList &params = {})
    {
        return db().scalar(sql, params);
    }

    // Print jobs go into a recorder; the orientation each job asked for is kept.
    void recordPrintJobs()
    {
        setPrintJobRunner([this](QWidget *, const PageDrawing &draw) {
            printed.push_back(std::make_unique<RecordingPageSurface>());
            orientations.push_back(printJobOrientation());
            draw(*printed.back());
            printed.back()->endDoc();
            return true;
        });
    }

    template<typename T> static T *control(QWidget &window, const QString &name)
    {
        return SettingsWindowFixture::control<T>(window, name);
    }
    static void click(QWidget &window, const QString &name)
    {
        SettingsWindowFixture::click(window, name);
    }
    static void shot(QWidget &window, const QString &name)
    {
        SettingsWindowFixture::shot(window, name);
    }
    // The texts of a grid's column over its data rows.
    static QStringList column(const FlexGrid &grid, int col)
    {
        QStringList out;
        for (int r = grid.fixedRows(); r < grid.rows(); ++r) {
            out << grid.textMatrix(r, col);
        }
        return out;
    }
    // The data row holding text in col, or -1.
    static int rowOf(const FlexGrid &grid, int col, const QString &text)
    {
        for (int r = grid.fixedRows(); r < grid.rows(); ++r) {
            if (grid.textMatrix(r, col) == text) {
                return r;
            }
        }
        return -1;
    }

    // The columns of a grid whose heading or cell text does not show whole
    // (their headings), as the grid's font measures it.
    static QStringList tightColumns(const FlexGrid &grid)
    {
        QStringList out;
        for (int c = 0; c < grid.cols(); ++c) {
            if (grid.colWidth(c) <= 0) {
                continue;
            }
            const int width = grid.columnWidth(c);
            for (int r = 0; r < grid.rows(); ++r) {
                // A heading's label stands the style's header margin inside
                // each side of its section; a cell's text the view's padding
                // inside its cell, which ends in a grid line.
                const int inset =
                    r < grid.fixedRows()
                        ? 2 * grid.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr,
                                                        grid.horizontalHeader())
                        : grid.cellTextPadding() + 1;
                const int needed =
                    grid.fontMetrics().horizontalAdvance(grid.textMatrix(r, c)) + inset;
                if (!grid.textMatrix(r, c).isEmpty() && needed > width) {
                    out << grid.textMatrix(0, c);
                    break;
                }
            }
        }
        return out;
    }

    // Opens a window by its menu entry in the main window and waits until it is
    // maximised there.
    template<typename W> static W *openInDesk(MainWindow &main, const QString &name)
    {
        auto *w = qobject_cast<W *>(main.openEntry(name));
        if (w) {
            auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
            [[maybe_unused]] const bool maximised =
                QTest::qWaitFor([sub] { return sub->isMaximized(); });
            QCoreApplication::processEvents();
        }
        return w;
    }

    std::vector<std::unique_ptr<RecordingPageSurface>> printed;
    std::vector<QPageLayout::Orientation> orientations;
    QTemporaryDir dir;
};

} // namespace fin::test
