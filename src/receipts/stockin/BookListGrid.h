#pragma once

#include "platform/paint/FlexGrid.h"
#include "receipts/stockin/StockIn.h"

#include <vector>

namespace fin {

// The stock-in window's book list: one grid row per book, numbered from 1, with
// the rows the logic returned kept behind it, so that the window asks a book
// (may it still be edited?) rather than reading hidden cells. Every shown column
// grows to its texts.
class BookListGrid : public FlexGrid
{
    Q_OBJECT

public:
    explicit BookListGrid(QWidget *parent = nullptr);

    // Removes every book.
    void clearBooks();
    // Shows these books, in their order.
    void showBooks(std::vector<BookListRow> books);
    // Adds a book after the last row, makes its row current and selects it.
    void appendBook(const BookListRow &book);
    // Shows the book, as saved, in the grid row under the number the row has.
    void replaceBook(int row, const BookListRow &book);
    // Shows the book in the grid row as issued (领用).
    void markRequisitioned(int row);
    // Removes the book in the grid row; the rows after it are numbered again.
    void removeBook(int row);

    // The book in the grid row; null for a heading row or none.
    const BookListRow *bookAt(int row) const;
    // The grid row of the book with this number; -1 when none shows it.
    int rowOfBook(const QString &bookNumber) const;

private:
    // Writes every kept book into the grid, numbered from 1.
    void showAllBooks();
    // How the shown columns grow to the texts of rows firstRow..lastRow.
    ColumnFit shownColumnsFit(int firstRow, int lastRow) const;

    std::vector<BookListRow> m_books; // by data row
};

} // namespace fin
