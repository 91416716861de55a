#pragma once

#include "Requisition.h"

#include <vector>

namespace fin {

// The two lists of the requisition window: the stock list with its marks and
// the chosen list, with the count and total boxes. Rows are numbered from 1 as
// in the grids; 0 means none.
class BookChoice
{
public:
    // A new stock list without the books already chosen: no marks, no anchor.
    void loadStock(std::vector<StockBook> books);
    void clearStock() { loadStock({}); }
    void clearChosen();

    const std::vector<StockBook> &stock() const { return m_stock; }
    const std::vector<StockBook> &chosen() const { return m_chosen; }
    bool isMarked(int row) const;
    int anchor() const { return m_anchor; }

    // A left click on row: with a modifier key, marks from the anchor towards
    // the row (the anchor itself untouched; no anchor marks from row 1); else
    // toggles the row, which becomes the anchor when marked. Recounts the boxes.
    void click(int row, bool modifier);
    // A right click clears every mark; the boxes and the anchor stay.
    void clearMarks();
    // ">": moves the marked books to the end of the chosen list; the boxes show
    // the chosen list. False when nothing was marked.
    bool moveMarked();
    // "<": moves chosen row back to the end of the stock list, unmarked.
    void moveBack(int chosenRow);

    // The boxes: what the last count wrote (marked books after marking, the
    // chosen list after a move).
    int countBox() const { return m_count; }
    Money totalBox() const { return m_total; }
    void setBoxes(int count, Money total);
    // The chosen list's own count and total.
    Money chosenTotal() const;

private:
    void countMarked();
    void countChosen();

    std::vector<StockBook> m_stock;
    std::vector<bool> m_marks;
    std::vector<StockBook> m_chosen;
    int m_anchor = 0;
    int m_count = 0;
    Money m_total;
};

} // namespace fin
