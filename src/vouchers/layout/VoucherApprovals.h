#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace fin {

class PageSurface;
struct VoucherPage;

// The display lines of an approval chain: steps joined by " / ", a line
// closing once measure finds it closeAt mm or wider. No line is wider than
// room (the first one with lead before it): a step that would carry its line
// past it starts the next line, and a step wider than a whole line fills lines
// of its own, cut between characters, its end going on with the steps after it.
QStringList approvalLines(const QStringList &chain, const QString &lead, double room,
                          double closeAt, const std::function<double(const QString &)> &measure);

// Lays the page's approval chain out under its 审批 slot for an area width by
// height mm from the layout's corner: lines 2.8 line heights apart in 9 pt,
// closing at 108 mm while three hold the chain, else each filled to the
// area's right edge. A chain that does not end within the area that way comes
// closer, one line height apart, and then in smaller type (down to 6 pt).
// False when even that does not hold it: the lines then stand as in the
// layout's own setting, running past the area.
bool placeApprovalLines(VoucherPage &page, double width, double height);

// Replays the page on a sheet whose printable area is the surface's page: the
// approval lines laid out again for that area. A chain that does not fit is
// refused (PrintError, saying so, or saying that the 审批 field itself lies
// below the printable area) before anything is drawn.
void printVoucherOnPaper(const VoucherPage &page, PageSurface &surface);

} // namespace fin
