#pragma once

namespace fin {

class FlexGrid;

// Widens each column whose widest text (heading included), measured in the
// grid's own font, no longer fits with margin twips to spare; columns never
// narrow, so a refresh keeps what the user saw.
void widenColumnsToText(FlexGrid &grid, int marginTwips);

} // namespace fin
