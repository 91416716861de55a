#pragma once

#include "Requisition.h"

#include <array>
#include <functional>

namespace fin {

class FlexGrid;

// The two lists of the requisition window. The stock list: 序, the mark cell
// 选择, then the book's cells; the mark cell shows the marked picture on the
// mark colour for the view rows marked says. The chosen list: 序 and the book's
// cells.
void formatStockList(FlexGrid &grid, std::function<bool(int viewRow)> marked);
void formatChosenList(FlexGrid &grid);

// A book's cells as the chosen list and the printed list show them, numbered n:
// 序, 票据类型, 票据本编号, 入库时间, 编号范围, 份数, 起始号, 金额.
std::array<QString, 8> bookListRow(int n, const StockBook &book, const QString &typeName);

} // namespace fin
