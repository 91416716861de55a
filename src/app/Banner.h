#pragma once

#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <vector>

namespace fin {

// One copy of the banner picture onto the strip, in twips.
struct BannerPiece
{
    QRect source;
    QRect target;
};

// How the banner picture is stretched along a strip of width x height twips: 300
// twip slices from left 8850 of the picture repeated after it, then the picture's
// region from 8850 (4000 twips wide) at the right end. The picture itself is
// drawn at its natural size at the left edge before these pieces.
std::vector<BannerPiece> bannerLayout(int widthTwips, int heightTwips, int pictureHeightTwips);

// The generated banner picture (1028 x 54 pixels): a band with the desk's title.
QPixmap bannerPicture();

// The desk's icon (main window and About box).
QPixmap deskIcon(int size = 64);

// The strip along the top of the main window that shows the banner.
class BannerStrip final : public QWidget
{
public:
    explicit BannerStrip(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};

} // namespace fin
