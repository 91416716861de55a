/*
 * Computes, in millimetres, where the paper sits in the viewport and how far each scroll bar may
 * move. The two functions differ only in the fit test and in the margin added to the maximum.
 */
#include "ViewPlacement.h"

#include <cmath>

namespace fin {

Placement placeAtLoad(const ViewportState &v)
{
    Placement p;
    // For example, inner width 200, bar 5 and paper 190 give 195 ≥ 190, so the paper is centred at
    // left 5.
    if (v.innerWidth - v.vBarWidth >= v.paperWidth) {
        p.paperLeft = (v.innerWidth - v.paperWidth) / 2;
    } else {
        p.hEnabled = true;
        // std::lround rounds halves away from zero, so an overflow of 10.5 mm gives a maximum of
        // 11.
        p.hMax = static_cast<int>(std::lround(v.paperWidth - v.innerWidth));
    }
    if (v.innerHeight - v.hBarHeight >= v.paperHeight) {
        p.paperTop = (v.innerHeight - v.paperHeight) / 2;
    } else {
        p.vEnabled = true;
        p.vMax = static_cast<int>(std::lround(v.paperHeight - v.innerHeight));
    }
    return p;
}

Placement placeOnResize(const ViewportState &v)
{
    Placement p;
    if (v.paperHeight > v.innerHeight) {
        p.vEnabled = true;
        // For example, paper 300, inner 250 and bar 5 give vMax = 300 − 250 + 5 + 45 = 100.
        p.vMax = static_cast<int>(std::lround(v.paperHeight - v.innerHeight + v.hBarHeight + 45));
    } else {
        p.paperTop = (v.innerHeight - v.paperHeight) / 2;
    }
    if (v.paperWidth > v.innerWidth) {
        p.hEnabled = true;
        p.hMax = static_cast<int>(std::lround(v.paperWidth - v.innerWidth + v.vBarWidth + 45));
    } else {
        p.paperLeft = (v.innerWidth - v.paperWidth) / 2;
    }
    return p;
}

} // namespace fin
