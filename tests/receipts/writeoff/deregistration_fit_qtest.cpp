#include "WriteOffWindowFixture.h"
#include "app/MDIForm1.h"
#include "app/WindowRegistry.h"
#include "receipts/writeoff/TaxDeregistrationWindow.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

using namespace fin;
using Fixture = fin::test::WriteOffWindowFixture;

namespace {

// The columns of the grid whose heading or cell text is wider than the column,
// as the grid's font measures it.
QStringList tightColumns(FlexGrid &grid)
{
    QStringList out;
    for (int c = 0; c < grid.cols(); ++c) {
        if (grid.colWidth(c) <= 0) {
            continue;
        }
        const int width = grid.columnWidth(c);
        for (int r = 0; r < grid.rows(); ++r) {
            const int needed = grid.fontMetrics().horizontalAdvance(grid.textMatrix(r, c)) + 6;
            if (!grid.textMatrix(r, c).isEmpty() && needed > width) {
                out << grid.textMatrix(0, c);
                break;
            }
        }
    }
    return out;
}

template<typename W> W *openInDesk(MDIForm1 &main, const QString &name)
{
    auto *w = dynamic_cast<W *>(main.openEntry(name));
    if (w) {
        auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
        [[maybe_unused]] const bool maximised =
            QTest::qWaitFor([sub] { return sub->isMaximized(); });
        QCoreApplication::processEvents();
    }
    return w;
}

void shot(QWidget &main, const QString &name)
{
    if (!qEnvironmentVariableIsEmpty("FINANCE_SHOTS")) {
        main.grab().save(qEnvironmentVariable("FINANCE_SHOTS") + QLatin1Char('/') + name +
                         QStringLiteral(".png"));
    }
}

} // namespace

class DeregistrationFitTest : public QObject
{
    Q_OBJECT

private slots:
    // On a 1024 x 768 screen the deregistration list shows every heading and
    // cell whole (it scrolls sideways rather than cut them).
    void deregistrationListShowsItsTextsWholeOnA1024PixelDesk()
    {
        Fixture f;
        WindowRegistry registry;
        registry.add(QStringLiteral("税务注销"),
                     {[](Session &s, QWidget *) { return new frm票据税务注销处理(s); }, false});
        MDIForm1 main(f.session, registry);
        main.resize(1024, 738); // the screen less the window's title
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        auto *deregistration = openInDesk<frm票据税务注销处理>(main, QStringLiteral("税务注销"));
        QVERIFY(deregistration);
        auto *list = Fixture::control<FlexGrid>(*deregistration, QStringLiteral("MSFlexGrid1"));
        QVERIFY(list->rows() > 2);
        shot(main, QStringLiteral("deregistration_1024x768"));
        QCOMPARE(tightColumns(*list), QStringList());
    }
};

QTEST_MAIN(DeregistrationFitTest)
#include "deregistration_fit_qtest.moc"
