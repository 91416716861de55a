/*
 * Holds the requisition window's two book lists and their state: the stock list with one mark flag
 * per row, the chosen list, the anchor row for range marking, and the count and total boxes. click
 * and clearMarks change only the marks. moveMarked and moveBack move books between the lists and
 * keep m_marks the same length as m_stock. Totals add each book's face total rounded to cents.
 */
#include "BookChoice.h"

#include <algorithm>

namespace fin {

void BookChoice::loadStock(std::vector<StockBook> books)
{
    // A book already chosen (the chosen list outlives a change of type) is
    // not offered a second time.
    m_stock.clear();
    // Books match by book number alone; if B7 is already chosen, a stock load that includes B7
    // leaves it out.
    for (StockBook &b : books) {
        const bool chosen = std::any_of(m_chosen.begin(), m_chosen.end(), [&](const StockBook &c) {
            return c.bookNumber == b.bookNumber;
        });
        if (!chosen) {
            m_stock.push_back(std::move(b));
        }
    }
    // Marks are resized to the new list, and the anchor is dropped because old row numbers no
    // longer apply.
    m_marks.assign(m_stock.size(), false);
    m_anchor = 0;
}

void BookChoice::clearChosen()
{
    m_chosen.clear();
}

bool BookChoice::isMarked(int row) const
{
    return row >= 1 && row <= static_cast<int>(m_marks.size()) && m_marks[row - 1];
}

void BookChoice::click(int row, bool modifier)
{
    const int rows = static_cast<int>(m_stock.size());
    if (row < 1 || row > rows) {
        return;
    }
    if (modifier) {
        // With anchor 3, a modifier click on row 6 marks rows 4 to 6, and one on row 1 marks rows
        // 2 and 1. With no anchor (0), a click on row 4 marks rows 1 to 4. Marks are never cleared
        // this way, and the anchor stays put.
        const int a = std::min(m_anchor, rows + 1);
        if (row < a) {
            for (int r = a - 1; r >= row; --r) {
                m_marks[r - 1] = true;
            }
        } else {
            for (int r = a + 1; r <= row; ++r) {
                m_marks[r - 1] = true;
            }
        }
    } else if (m_marks[row - 1]) {
        m_marks[row - 1] = false;
        // Unmarking drops the anchor, so the next modifier click marks from row 1.
        m_anchor = 0;
    } else {
        m_marks[row - 1] = true;
        m_anchor = row;
    }
    countMarked();
}

void BookChoice::clearMarks()
{
    m_marks.assign(m_stock.size(), false);
}

bool BookChoice::moveMarked()
{
    bool moved = false;
    std::vector<StockBook> kept;
    for (size_t i = 0; i < m_stock.size(); ++i) {
        if (m_marks[i]) {
            m_chosen.push_back(std::move(m_stock[i]));
            moved = true;
        } else {
            kept.push_back(std::move(m_stock[i]));
        }
    }
    m_stock = std::move(kept);
    m_marks.assign(m_stock.size(), false);
    // The anchor named a row of the list as it was.
    m_anchor = 0;
    countChosen();
    return moved;
}

void BookChoice::moveBack(int chosenRow)
{
    if (chosenRow < 1 || chosenRow > static_cast<int>(m_chosen.size())) {
        return;
    }
    // The book returns to the end of the stock list, not to its old place. The pushed false keeps
    // m_marks aligned with m_stock.
    m_stock.push_back(std::move(m_chosen[chosenRow - 1]));
    m_marks.push_back(false);
    m_chosen.erase(m_chosen.begin() + (chosenRow - 1));
    countChosen();
}

void BookChoice::setBoxes(int count, Money total)
{
    m_count = count;
    m_total = total;
}

Money BookChoice::chosenTotal() const
{
    Money sum;
    for (const StockBook &b : m_chosen) {
        // Each book is rounded before it is added, so the total equals the sum of the rounded
        // amounts.
        sum += b.faceTotal.roundedToCents();
    }
    return sum;
}

void BookChoice::countMarked()
{
    int count = 0;
    Money sum;
    for (size_t i = 0; i < m_stock.size(); ++i) {
        if (m_marks[i]) {
            ++count;
            sum += m_stock[i].faceTotal.roundedToCents();
        }
    }
    setBoxes(count, sum);
}

void BookChoice::countChosen()
{
    Money sum;
    for (const StockBook &b : m_chosen) {
        sum += b.faceTotal.roundedToCents();
    }
    setBoxes(static_cast<int>(m_chosen.size()), sum);
}

} // namespace fin
