// The cells of a pending list's rows and of a form's detail lines, as the grids show them.
#pragma once

#include "PendingList.h"

#include <QStringList>

#include <vector>

namespace fin {

// The texts of a row's 选择 and 打印 cells, ticked or not; a cheque's unticked
// 选择 cell is blank.
QString payMarkText(PayMethod method, bool ticked);
QString printMarkText(bool ticked);

// The cells of a pending list's row (1-based row number): number, ticks, the
// form's columns as the method's list shows them, and the hidden keys.
QStringList pendingRowCells(PayMethod method, int row, const PendingForm &form);

// The rows (from 1) of the longest 报销金额, 税额 and 合计金额 texts of a
// pending list (cells 7, 8 and 9 of pendingRowCells), each the first row of
// its longest text; 0 for an empty list. Found without writing a row's texts:
// a long list's column is fitted to them.
struct LongestAmountRows
{
    int amount = 0;
    int tax = 0;
    int total = 0;
};
LongestAmountRows longestAmountRows(PayMethod method, const PendingList &forms);

// The detail pop-up's rows for a form's lines: number, the form's department,
// payee and day, the line's summary, amount, tax and their sum, "附件" and the
// line id; then the total row.
std::vector<QStringList> formDetailRows(const PendingForm &form,
                                        const std::vector<FormLine> &lines);

} // namespace fin
