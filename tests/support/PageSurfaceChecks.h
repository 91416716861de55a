#pragma once

#include "platform/paint/PageSurface.h"

#include <QFontInfo>
#include <QString>
#include <gtest/gtest.h>

namespace fin::test {

// The two faces the desk prints with are drawn in the fonts installed for
// them, a Chinese character stays near the face's own height, bold or not,
// and fifty lines of 10.5 pt fit the page. Leaves the surface on 宋体 10.5 pt,
// fifty lines down.
inline void expectLinesNearTheFacesHeight(PageSurface &surface)
{
    const struct
    {
        const char *face;
        const char *drawnWith;
        double maxEm;
    } faces[] = {{"宋体", "AR PL UMing CN", 1.1}, {"微软雅黑", "WenQuanYi Zen Hei", 1.32}};

    constexpr double em = 10.5 * 20; // twips
    surface.setFontSize(10.5);
    for (const auto &[face, drawnWith, maxEm] : faces) {
        surface.setFontName(QString::fromUtf8(face));
        for (const bool bold : {false, true}) {
            surface.setFontBold(bold);
            EXPECT_EQ(QFontInfo(surface.currentFont()).family(), QString::fromUtf8(drawnWith));
            for (const char *text : {"中", "的"}) {
                const double h = surface.textHeight(QString::fromUtf8(text));
                EXPECT_LE(h, maxEm * em) << face << " bold " << bold << ": " << h / em << " em";
            }
        }
    }
    surface.setFontName(QStringLiteral("宋体"));
    surface.setFontBold(false);
    for (int i = 1; i <= 50; ++i) {
        surface.print(QStringLiteral("第%1行 票据领用清单").arg(i));
    }
    EXPECT_LE(surface.currentY(), surface.scaleHeight());
}

} // namespace fin::test
