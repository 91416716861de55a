#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace fin {

class PageSurface;

// The layout of a printed requisition list (票据领用清单): title top, the
// column heading, where the eight cells go and whether long lists break into
// pages. A cell's X is the width of a text in 宋体 10.5: for the left-aligned
// columns where the cell starts, for 份数 (5) and 金额 (7) where it ends.
struct RequisitionListLayout
{
    double titleTop = 10;
    QString heading;
    std::array<QString, 8> placement;
    // The total ends at the width of this text.
    QString totalEdge;
    // Printer: a new page after every 50 rows and before a row, or the closing
    // total and footer, that would cross the page's bottom edge; the document is
    // ended. Preview: everything goes down the one page.
    bool paged = true;

    // The window printout (heading C), the record printout (heading C2) and the
    // record preview (heading C3, its own placements).
    static RequisitionListLayout window();
    static RequisitionListLayout record();
    static RequisitionListLayout preview();
};

struct RequisitionListValues
{
    QString department; // printed after "领用部门："; empty prints nothing
    QString recipient;
    QString date;
    QString number;
    // 序, 票据类型, 票据本编号, 入库时间, 编号范围, 份数, 起始号, 金额; the amount
    // prints as "#0.00".
    std::vector<std::array<QString, 8>> rows;
    QString total; // printed after "合计" and 13 blanks
    QString printDate;
};

// Draws the list on a surface (printer, PDF or the preview's page). Reads
// nothing from the database.
void DrawRequisitionList(PageSurface &surface, const RequisitionListLayout &layout,
                         const RequisitionListValues &values);

// The sum of the amounts as printed, each rounded to two decimals, as "0.00".
QString printedAmountTotal(const std::vector<std::array<QString, 8>> &rows);

} // namespace fin
