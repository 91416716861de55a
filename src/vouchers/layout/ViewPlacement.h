#pragma once

namespace fin {

// The viewport's inner size, its scroll bars' breadth and the paper's size, mm.
struct ViewportState
{
    double innerWidth = 0;
    double innerHeight = 0;
    double vBarWidth = 0;
    double hBarHeight = 0;
    double paperWidth = 0;
    double paperHeight = 0;
};

// Where the paper goes and what the scroll bars allow. A bar made scrollable
// has its value reset to 0; a disabled bar keeps its value.
struct Placement
{
    double paperLeft = 0;
    double paperTop = 0;
    bool hEnabled = false;
    bool vEnabled = false;
    int hMax = 0;
    int vMax = 0;
};

// At load the paper must fit beside the other bar to be centred, and the
// maximum carries no margin.
Placement placeAtLoad(const ViewportState &v);
// On a resize the paper is centred whenever it is not larger than the
// viewport; the maximum adds the other bar's breadth and 45 mm.
Placement placeOnResize(const ViewportState &v);

} // namespace fin
