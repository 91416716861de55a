/*
 * Helpers that the payroll windows use to build and size their controls: grids with one heading
 * row and one fixed column, fits of columns to their data text, named raised panels, trees that
 * show whole node texts, and text box widths measured the way the style sizes a line edit.
 */
#include "payroll/PayrollGrid.h"

#include "app/Controls.h"
#include "platform/paint/GridDesign.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTreeWidget>

namespace fin {

FlexGrid *makePayrollGrid(QWidget *parent, const char *name, const QStringList &headings,
                          const std::vector<int> &alignments)
{
    auto *grid = newControl<FlexGrid>(parent, QString::fromUtf8(name));
    std::vector<GridColumn> columns;
    for (int c = 0; c < headings.size(); ++c) {
        // Alignments are read by heading index, so the vector must hold at least one entry per
        // heading.
        columns.push_back({.heading = headings[c], .alignment = alignments[size_t(c)]});
    }
    grid->setFixedCols(1);
    // The widths are fitted from row 0, the heading row, and setRows(1) then leaves the grid with
    // just that row.
    applyGridDesign(*grid, columns, FlexGrid::headingFit(0));
    grid->setRows(1);
    return grid;
}

FlexGrid::ColumnFit dataTextFit(const FlexGrid &grid, int firstCol, int lastCol)
{
    FlexGrid::ColumnFit fit;
    fit.firstCol = firstCol;
    fit.lastCol = lastCol;
    // The fit starts below the fixed rows, so headings never widen it.
    fit.firstRow = grid.fixedRows();
    fit.paddingPixels = grid.cellTextPadding() + 2;
    return fit;
}

QFrame *newPayrollPanel(QWidget *parent, const QString &name)
{
    auto *panel = newControl<QFrame>(parent, name);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    return panel;
}

void showWholeNodeTexts(QTreeWidget &tree)
{
    tree.setTextElideMode(Qt::ElideNone);
    tree.header()->setStretchLastSection(false);
    tree.header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

int textBoxWidth(const QLineEdit &box, const QString &sample)
{
    // As QLineEdit sizes itself: the text, its inner margins of 2 pixels a side,
    // the text and contents margins, then the frame the style draws around it.
    const QMargins tm = box.textMargins();
    const QMargins cm = box.contentsMargins();
    const int inner = box.fontMetrics().horizontalAdvance(sample) + 1 + 2 * 2 + tm.left() +
                      tm.right() + cm.left() + cm.right();
    QStyleOptionFrame opt;
    opt.initFrom(&box);
    // A frameless box adds no frame width to the size the style computes.
    opt.lineWidth = box.hasFrame() ? box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    return box.style()
        ->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(inner, box.fontMetrics().height()),
                           &box)
        .width();
}

} // namespace fin
