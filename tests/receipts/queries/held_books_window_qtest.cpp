/*
 * Checks the held-books window, whose combo lists the five requisitioning departments with nothing
 * picked at first. Each call to showDepartment refills the grid with the held books of the picked
 * department. The test picks three departments in turn to see the rows replaced and numbered from
 * 1, the column widths never shrinking and the last column kept at zero width. It then exports and
 * closes without raising any prompt.
 */
#include "QueryWindowFixture.h"
#include "platform/paint/FlexGrid.h"
#include "receipts/queries/HeldBooksWindow.h"
#include "support/QtTestMain.h"

#include <QComboBox>
#include <QPointer>
#include <QTest>

using namespace fin;
using Fixture = fin::test::QueryWindowFixture;
using Ui = fin::test::SettingsWindowFixture;

class HeldBooksWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Pick a department: its held books; another: the rows replaced, numbering
    // anew, widths kept; export under the list's title; 退出 closes.
    void choosesCountsAndExports()
    {
        Fixture f;
        QPointer<HeldBooksWindow> w = f.open<HeldBooksWindow>();
        QCOMPARE(w->windowTitle(), QStringLiteral("管理处现有票据查询"));
        auto *combo = Ui::control<QComboBox>(*w, "Combo1");
        auto *grid = Ui::control<FlexGrid>(*w, "MSFlexGrid2");
        QCOMPARE(combo->count(), 5);
        QCOMPARE(combo->itemText(0), QStringLiteral("A1 一处"));
        QCOMPARE(combo->itemText(4), QStringLiteral("B 撤销处"));
        QCOMPARE(combo->currentIndex(), -1);
        // Before any pick the grid has two rows and eight columns, and column 7 has zero width, so
        // it stays out of sight.
        QCOMPARE(grid->rows(), 2);
        QCOMPARE(grid->cols(), 8);
        QCOMPARE(grid->colWidth(7), 0);

        combo->setCurrentIndex(combo->findText(QStringLiteral("A4 四处")));
        // The test calls showDepartment itself after each pick instead of relying on the combo's
        // signal.
        w->showDepartment();
        QCOMPARE(grid->rows(), 2);
        QCOMPARE(grid->rowTexts(1).mid(0, 7), QStringList({"1", "定额发票", "K05", "2026-01-05",
                                                           "2026-02-04", "0501-0550", "50"}));
        // Widths after the first fill; the loop below checks that later fills never make a column
        // narrower.
        std::vector<int> widths;
        for (int c = 0; c < 8; ++c) {
            widths.push_back(grid->colWidth(c));
        }
        combo->setCurrentIndex(combo->findText(QStringLiteral("A3 三处")));
        w->showDepartment();
        // A3 holds no book, so only the heading row is left.
        QCOMPARE(grid->rows(), 1);
        combo->setCurrentIndex(combo->findText(QStringLiteral("A1 一处")));
        w->showDepartment();
        QCOMPARE(grid->rows(), 3);
        // Numbering restarts at 1 for A1's two books, K02 then K03.
        QCOMPARE(grid->textMatrix(1, 0), QStringLiteral("1"));
        QCOMPARE(grid->textMatrix(2, 2), QStringLiteral("K03"));
        for (int c = 0; c < 8; ++c) {
            QVERIFY(grid->colWidth(c) >= widths[c]);
        }
        QCOMPARE(grid->colWidth(7), 0);
        Ui::shot(*w, QStringLiteral("frm管理处现有票据查询"));

        Ui::click(*w, "Command1");
        const auto [texts, exported] = f.exported(w);
        QCOMPARE(texts, QStringList({"票据信息列表", "票据信息列表"}));
        QCOMPARE(exported, grid);
        // Neither the fills nor the export raise a prompt.
        QVERIFY(f.prompter.entries().empty());

        Ui::click(*w, "Command3");
        QTRY_VERIFY(w.isNull());
    }
};

FIN_QTEST_MAIN(HeldBooksWindowTest)
#include "held_books_window_qtest.moc"
