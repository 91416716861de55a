#include "platform/paint/Fonts.h"
#include "support/QtTestMain.h"

#include <QDateEdit>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>

using namespace fin;

class DateBoxFontTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installFontSubstitutions(); }

    // In a window drawn in 微软雅黑 (WenQuanYi Zen Hei) at 12 pixels a date box
    // shows its hyphens as dashes half a digit wide or more, not as dots; its
    // size still follows the window.
    void hyphensOfADateBoxReadAsHyphens()
    {
        QWidget window;
        QFont yahei(QStringLiteral("微软雅黑"));
        yahei.setPixelSize(12);
        window.setFont(yahei);
        auto *box = new QDateEdit(QDate(2026, 12, 13), &window);
        box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(QFontInfo(window.font()).family(), QStringLiteral("WenQuanYi Zen Hei"));
        const QFontMetrics m(box->font());
        const int hyphen = m.tightBoundingRect(QStringLiteral("-")).width();
        const int digit = m.tightBoundingRect(QStringLiteral("0")).width();
        QVERIFY2(2 * hyphen >= digit, qPrintable(QStringLiteral("hyphen %1, digit %2, face %3")
                                                     .arg(hyphen)
                                                     .arg(digit)
                                                     .arg(QFontInfo(box->font()).family())));
        QCOMPARE(QFontInfo(box->font()).pixelSize(), 12);
        yahei.setPixelSize(16);
        window.setFont(yahei);
        QCOMPARE(QFontInfo(box->font()).pixelSize(), 16);
    }
};

FIN_QTEST_MAIN(DateBoxFontTest)
#include "date_box_font_qtest.moc"
