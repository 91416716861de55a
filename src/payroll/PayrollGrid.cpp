#include "payroll/PayrollGrid.h"

#include "platform/FlexGrid.h"

#include <QFontMetrics>

namespace fin {

FlexGrid *makePayrollGrid(QWidget *parent, const char *name, const QStringList &headings,
                          const std::vector<int> &alignments)
{
    auto *grid = new FlexGrid(parent);
    grid->setObjectName(QString::fromUtf8(name));
    grid->setCols(int(headings.size()));
    grid->setFixedCols(1);
    grid->setHeadings(headings);
    QFontMetrics fm(grid->font());
    for (int c = 0; c < headings.size(); ++c) {
        grid->setColAlignment(c, alignments[size_t(c)]);
        grid->setFixedAlignment(c, FlexGrid::CenterCenter);
        grid->setColWidth(c, fm.horizontalAdvance(headings[c]) * FlexGrid::TwipsPerPixel);
    }
    grid->setRows(1);
    return grid;
}

} // namespace fin
