#pragma once

#include <QStringList>

#include <vector>

class QWidget;

namespace fin {

class FlexGrid;

// A list of the payroll windows: one heading row and one fixed column, the
// headings centred, the given content alignment per column, and each column as
// wide as its heading (blanks in a heading widen it).
FlexGrid *makePayrollGrid(QWidget *parent, const char *name, const QStringList &headings,
                          const std::vector<int> &alignments);

} // namespace fin
