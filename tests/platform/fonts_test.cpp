#include "platform/paint/Fonts.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace fin {
namespace {

// A character drawn in black on white the way a window draws its text (the
// main program installs the substitutions before any window opens).
QImage drawn(const QString &character, double points)
{
    installFontSubstitutions();
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(points);
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, character);
    return image;
}

bool dark(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

// The dark pixels of the two rows holding the most, the upper row first: the
// two horizontal strokes of 未 and 末.
std::pair<int, int> twoLongestStrokes(const QImage &image)
{
    std::vector<std::pair<int, int>> rows; // (dark pixels, row)
    for (int y = 0; y < image.height(); ++y) {
        int n = 0;
        for (int x = 0; x < image.width(); ++x) {
            n += dark(image, x, y);
        }
        rows.push_back({n, y});
    }
    std::sort(rows.begin(), rows.end(), [](auto a, auto b) { return a.first > b.first; });
    return rows[0].second < rows[1].second ? std::pair{rows[0].first, rows[1].first}
                                           : std::pair{rows[1].first, rows[0].first};
}

int darkDifference(const QImage &a, const QImage &b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            n += dark(a, x, y) != dark(b, x, y);
        }
    }
    return n;
}

// At the size of the windows' text (宋体 9 point, 12 pixels) the characters a
// clerk confuses most stay apart: 未's upper stroke is the shorter, 末's the
// longer, each by two pixels at least; 银 and 眼 differ in a quarter of their
// 12 × 12 cell.
TEST(Fonts, SmallSongCharactersStayApartOnScreen)
{
    const auto [weiTop, weiBottom] = twoLongestStrokes(drawn(QStringLiteral("未"), 9));
    const auto [moTop, moBottom] = twoLongestStrokes(drawn(QStringLiteral("末"), 9));
    EXPECT_GE(weiBottom - weiTop, 2) << "未 " << weiTop << " over " << weiBottom;
    EXPECT_GE(moTop - moBottom, 2) << "末 " << moTop << " over " << moBottom;
    EXPECT_GE(darkDifference(drawn(QStringLiteral("银"), 9), drawn(QStringLiteral("眼"), 9)), 36);
}

} // namespace
} // namespace fin
