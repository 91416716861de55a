#pragma once

#include <QStringList>

#include <vector>

class QLineEdit;
class QString;
class QTreeWidget;
class QWidget;

namespace fin {

class FlexGrid;

// A list of the payroll windows: one heading row and one fixed column, the
// headings centred, the given content alignment per column, and each column as
// wide as its heading (blanks in a heading widen it).
FlexGrid *makePayrollGrid(QWidget *parent, const char *name, const QStringList &headings,
                          const std::vector<int> &alignments);

// Widens column col to its widest data text as the view draws it, inside the
// style's cell margins and left of the grid line; never narrows it.
void widenToTexts(FlexGrid &grid, int col);

// Widens the tree's column to its longest node text and lets the tree scroll
// sideways, so that no node text is cut short.
void showWholeNodeTexts(QTreeWidget &tree);

// The width of a text box that shows the sample text whole.
int textBoxWidth(const QLineEdit &box, const QString &sample);

} // namespace fin
