#include "platform/paint/FlexGrid.h"
#include "platform/paint/Fonts.h"
#include "support/QtTestMain.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace fin;

namespace {

// The box of the pixels of the image inside the area dark enough to be text.
QRect inkBox(const QImage &image, const QRect &area)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 160) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// The ink of the text drawn on its own in the font, nothing cutting it.
QSize freeInk(const QFont &font, const QString &text)
{
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 40, metrics.height() + 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(20, 20 + metrics.ascent(), text);
    painter.end();
    return inkBox(image, image.rect()).size();
}

} // namespace

class FlexGridHeadingsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installFontSubstitutions(); }

    // The desk's heading rows in the faces their windows name, each column
    // as narrow as any window makes it (the heading's width, its blanks
    // included): every heading is drawn whole, as wide and as tall as the
    // same text drawn on its own. A heading cut at the header's margins
    // loses the outer strokes of its first character (银 reads as 眼).
    void headingsDrawWhole_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QStringList>("headings");
        const QStringList bonus{QStringLiteral("序   "),
                                QStringLiteral("员工编号      "),
                                QStringLiteral("姓名        "),
                                QStringLiteral("金额          "),
                                QStringLiteral("银行                "),
                                QStringLiteral("卡号                            ")};
        const QStringList payments{QStringLiteral("序  "),
                                   QStringLiteral("凭证编号     "),
                                   QStringLiteral("对方单位名称          "),
                                   QStringLiteral("金额         "),
                                   QStringLiteral("制单人   "),
                                   QStringLiteral("合同编号   "),
                                   QStringLiteral("财务支付日期")};
        const QStringList plain{QStringLiteral("银行"), QStringLiteral("卡号"),
                                QStringLiteral("票据号码"), QStringLiteral("通过数"),
                                QStringLiteral("Ag|gy")};
        const struct
        {
            const char *name;
            const char *family;
            const QStringList &headings;
        } rows[] = {
            {"bonus grid, 宋体", "宋体", bonus},
            {"bonus grid, 微软雅黑", "微软雅黑", bonus},
            {"payment list, 微软雅黑", "微软雅黑", payments},
            {"payment list, 宋体", "宋体", payments},
            {"trimmed headings, 宋体", "宋体", plain},
            {"trimmed headings, 微软雅黑", "微软雅黑", plain},
            {"trimmed headings, desk face", "", plain},
        };
        for (const auto &row : rows) {
            QTest::newRow(row.name) << QString::fromUtf8(row.family) << row.headings;
        }
    }
    void headingsDrawWhole()
    {
        QFETCH(QString, family);
        QFETCH(QStringList, headings);
        QWidget window;
        if (!family.isEmpty()) {
            window.setFont(QFont(family, 9));
        }
        auto *grid = new FlexGrid(&window);
        grid->setCols(int(headings.size()));
        grid->setFixedCols(1);
        grid->setHeadings(headings);
        grid->fitColumnsToTexts(FlexGrid::headingFit(0));
        grid->resize(1000, 200);
        window.resize(1000, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QHeaderView *header = grid->horizontalHeader();
        const QImage drawn = header->grab().toImage();
        for (int c = 0; c < headings.size(); ++c) {
            // The section less its one-pixel grid lines.
            const QRect section(header->sectionViewportPosition(c), 0, header->sectionSize(c) - 1,
                                drawn.height() - 1);
            const QSize got = inkBox(drawn, section).size();
            const QSize whole = freeInk(header->font(), headings[c]);
            const QString what = QStringLiteral("%1: drawn %2 x %3, whole %4 x %5")
                                     .arg(headings[c].trimmed())
                                     .arg(got.width())
                                     .arg(got.height())
                                     .arg(whole.width())
                                     .arg(whole.height());
            // A pixel either way for where the text falls between pixels.
            QVERIFY2(std::abs(got.width() - whole.width()) <= 1, qPrintable(what));
            QVERIFY2(std::abs(got.height() - whole.height()) <= 1, qPrintable(what));
        }
    }
};

FIN_QTEST_MAIN(FlexGridHeadingsTest)
#include "flexgrid_headings_qtest.moc"
