#include "WriteOffWindowFixture.h"
#include "app/MainWindow.h"
#include "app/WindowRegistry.h"
#include "receipts/writeoff/WriteOffWindow.h"
#include "support/QtTestMain.h"

#include <QComboBox>
#include <QFrame>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

using namespace fin;
using Fixture = fin::test::WriteOffWindowFixture;
using W = WriteOffWindow;

namespace {

// The headings of the columns that do not lie wholly inside the grid's view as
// it stands (scrolled fully to the left).
QStringList columnsOutOfView(const FlexGrid &grid)
{
    QStringList out;
    for (int c = 0; c < grid.cols(); ++c) {
        if (grid.colWidth(c) > 0 &&
            grid.columnViewportPosition(c) + grid.columnWidth(c) > grid.viewport()->width()) {
            out << grid.textMatrix(0, c);
        }
    }
    return out;
}

} // namespace

class WriteOffFitTest : public QObject
{
    Q_OBJECT

private slots:
    // On a 1024 x 768 screen (and a larger one) the book list of every
    // department shows each heading and number whole, and the counts at its
    // right end (核销数, 通过数) and the 查看 column without scrolling sideways.
    void bookListShowsEveryColumnWholeAndInView_data()
    {
        QTest::addColumn<QSize>("desk");
        QTest::newRow("1024x768") << QSize(1024, 738); // the screen less the title
        QTest::newRow("1400x1000") << QSize(1400, 970);
    }
    void bookListShowsEveryColumnWholeAndInView()
    {
        QFETCH(QSize, desk);
        Fixture f;
        WindowRegistry registry;
        registry.add(QStringLiteral("票据核销"), {[](Session &s, QWidget *) { return new W(s); }});
        MainWindow main(f.session, registry);
        main.resize(desk);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        auto *w = Fixture::openInDesk<W>(main, QStringLiteral("票据核销"));
        QVERIFY(w);
        Fixture::control<QComboBox>(*w, QStringLiteral("Combo3"))->setCurrentIndex(0);
        w->chooseGroup();
        auto *tree = Fixture::control<QTreeWidget>(*w, QStringLiteral("TreeView1"));
        auto *grid = Fixture::control<FlexGrid>(*w, QStringLiteral("MSFlexGrid1"));
        Fixture::click(*w, QStringLiteral("Command6"));
        const int departments = tree->topLevelItemCount();
        QVERIFY(departments >= 4);
        int listed = 0;
        for (int i = 0; i < departments; ++i) {
            if (i > 0) {
                Fixture::click(*w, QStringLiteral("Command6"));
            }
            tree->setCurrentItem(tree->topLevelItem(i));
            const QString department = tree->topLevelItem(i)->text(0);
            Fixture::click(*w, QStringLiteral("Command8"));
            QCoreApplication::processEvents();
            listed += grid->rows() - 1;
            if (department.startsWith(QStringLiteral("11 "))) {
                Fixture::shot(
                    main, QStringLiteral("writeoff_%1x%2").arg(desk.width()).arg(desk.height()));
            }
            QVERIFY2(Fixture::tightColumns(*grid).isEmpty(),
                     qPrintable(department + QLatin1Char(' ') +
                                Fixture::tightColumns(*grid).join(QLatin1Char(','))));
            QVERIFY2(columnsOutOfView(*grid).isEmpty(),
                     qPrintable(department + QLatin1Char(' ') +
                                columnsOutOfView(*grid).join(QLatin1Char(','))));
        }
        QVERIFY(listed > 3);
    }
};

FIN_QTEST_MAIN(WriteOffFitTest)
#include "writeoff_fit_qtest.moc"
