/*
 * Checks the stock statistics window. Its heading lists types by code length then code, so type 10
 * comes last, and each press of Command4 rebuilds the same four rows of states and total. Once the
 * window is maximised, its state and type columns share the width left by column 0. Export uses
 * the table's title, and no step raises a prompt.
 */
#include "QueryWindowFixture.h"
#include "platform/paint/FlexGrid.h"
#include "receipts/queries/StockStatisticsWindow.h"
#include "support/QtTestMain.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

using namespace fin;
using Fixture = fin::test::QueryWindowFixture;
using Ui = fin::test::SettingsWindowFixture;

class StockStatisticsWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Type columns by code length; 统计 twice gives the same table; the window
    // works maximised and its columns share the width; export under its title.
    void countsStretchesAndExports()
    {
        Fixture f;
        QPointer<StockStatisticsWindow> w = f.open<StockStatisticsWindow>();
        QCOMPARE(w->windowTitle(), QStringLiteral("票据库存情况统计"));
        auto *grid = Ui::control<FlexGrid>(*w, "MSFlexGrid1");
        QCOMPARE(grid->rowTexts(0), QStringList({"序", "票据状态", "1 收据甲", "2 增值税 普通发票",
                                                 "3 定额发票", "10 收据十"}));
        // Polls, because the sub-window need not be maximised yet when open() returns.
        QTRY_VERIFY(qobject_cast<QMdiSubWindow *>(w->parentWidget())->isMaximized());

        // The rows are the states 在库, 领用 and 核销 plus the total, and each total cell adds its
        // column: 1 + 4 + 0 = 5 for type 1.
        const std::vector<QStringList> expected = {{"1", "在库", "1", "1", "1", "0"},
                                                   {"2", "领用", "4", "1", "1", "2"},
                                                   {"3", "核销", "0", "1", "0", "0"},
                                                   {"", "合计", "5", "3", "2", "2"}};
        // Two rounds show that counting again replaces the rows rather than appending them, since
        // the row count stays 5.
        for (int round = 0; round < 2; ++round) {
            Ui::click(*w, "Command4");
            QCOMPARE(grid->rows(), 5);
            for (int r = 0; r < 4; ++r) {
                QCOMPARE(grid->rowTexts(r + 1), expected[r]);
            }
        }
        // Columns 1 to the last share the width left by column 0.
        for (int c = 2; c < grid->cols(); ++c) {
            QCOMPARE(grid->colWidth(c), grid->colWidth(1));
        }
        // A width above 2000 shows the columns were stretched, not merely left equal at some
        // narrow default.
        QVERIFY(grid->colWidth(1) > 2000);
        Ui::shot(*w, QStringLiteral("frm票据库存情况统计"));

        Ui::click(*w, "Command6");
        const auto [texts, exported] = f.exported(w);
        QCOMPARE(texts, QStringList({"票据库存情况表", "票据库存情况表"}));
        QCOMPARE(exported, grid);
        QVERIFY(f.prompter.entries().empty());

        Ui::click(*w, "Command3");
        QTRY_VERIFY(w.isNull());
    }
};

FIN_QTEST_MAIN(StockStatisticsWindowTest)
#include "stock_statistics_window_qtest.moc"
