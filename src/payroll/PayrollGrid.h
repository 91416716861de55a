#pragma once

#include "platform/paint/FlexGrid.h"

#include <QStringList>

#include <vector>

class QFrame;
class QLineEdit;
class QString;
class QTreeWidget;
class QWidget;

namespace fin {

// A list of the payroll windows: one heading row and one fixed column, the
// headings centred, the given content alignment per column, and each column as
// wide as its heading (blanks in a heading widen it).
FlexGrid *makePayrollGrid(QWidget *parent, const char *name, const QStringList &headings,
                          const std::vector<int> &alignments);

// The fit of columns firstCol..lastCol to their widest data text as the view
// draws it, inside the style's cell margins and left of the grid line; it
// never narrows a column.
FlexGrid::ColumnFit dataTextFit(const FlexGrid &grid, int firstCol, int lastCol);

// A raised panel of the payroll windows, named.
QFrame *newPayrollPanel(QWidget *parent, const QString &name);

// Widens the tree's column to its longest node text and lets the tree scroll
// sideways, so that no node text is cut short.
void showWholeNodeTexts(QTreeWidget &tree);

// The width of a text box that shows the sample text whole.
int textBoxWidth(const QLineEdit &box, const QString &sample);

} // namespace fin
