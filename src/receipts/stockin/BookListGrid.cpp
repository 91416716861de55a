/*
 * Sets up the book list's columns and keeps m_books, the rows the window gave, in step with the
 * grid's data rows: data row i is grid row i + fixedRows(), and column 0 holds its 1-based
 * sequence number. showBooks and removeBook rewrite every row so the numbering stays contiguous,
 * while appendBook and replaceBook touch one row and grow the columns only for its texts. bookAt
 * and rowOfBook translate between grid rows and kept books.
 */
#include "receipts/stockin/BookListGrid.h"

namespace fin {

namespace {

// The empty headings belong to the hidden columns.
const QStringList kHeadings = {QStringLiteral("序"),
                               QStringLiteral("票据类型"),
                               QStringLiteral("票据本编号"),
                               QStringLiteral("税控机编号"),
                               QStringLiteral("份数"),
                               QStringLiteral("票据号码范围"),
                               QStringLiteral("入库时间"),
                               QStringLiteral("领用时间"),
                               QStringLiteral("核销时间"),
                               QStringLiteral("税务注销时间"),
                               QStringLiteral("查看"),
                               QStringLiteral("备注"),
                               QStringLiteral("状态"),
                               QString(),
                               QString(),
                               QString(),
                               QString(),
                               QString()};
// Design widths in twips of the visible columns; the hidden ones are closed.
const int kWidths[] = {500, 1500, 1700, 1100, 600, 1900, 1300, 1200, 1200, 1400, 500, 1600, 900};

} // namespace

BookListGrid::BookListGrid(QWidget *parent)
    : FlexGrid(parent)
{
    setObjectName(QStringLiteral("MSFlexGrid1"));
    setCols(bookcol::Count);
    setFixedCols(1);
    setHeadings(kHeadings);
    for (int c = 0; c < bookcol::Count; ++c) {
        // Copies are right-aligned, the view link and the state centred, all other columns
        // left-aligned.
        setColAlignment(c, c == bookcol::Copies                          ? RightCenter
                           : c == bookcol::Detail || c == bookcol::State ? CenterCenter
                                                                         : LeftCenter);
        // Columns before bookcol::InUse take their design width and the rest are closed at 0, so
        // kWidths must have an entry for every column before InUse.
        setColWidth(c, c < bookcol::InUse ? kWidths[c] : 0);
        setFixedAlignment(c, CenterCenter);
    }
    clearBooks();
}

FlexGrid::ColumnFit BookListGrid::shownColumnsFit(int firstRow, int lastRow) const
{
    // The text, 90 twips, and the cell's own margins and grid line, which this
    // grid draws inside the column (the text would be cut short otherwise).
    // Every shown column, the remark and the state included; none narrows.
    ColumnFit fit;
    fit.lastCol = bookcol::State;
    fit.firstRow = firstRow;
    fit.lastRow = lastRow;
    fit.paddingPixels = cellTextPadding() + 1;
    fit.marginTwips = 90;
    return fit;
}

void BookListGrid::clearBooks()
{
    m_books.clear();
    clearData();
}

void BookListGrid::showAllBooks()
{
    std::vector<QStringList> texts;
    texts.reserve(m_books.size());
    for (const BookListRow &b : m_books) {
        // The number is the book's position plus one, taken before the push, so the first book is
        // 1.
        texts.push_back(b.cells(static_cast<int>(texts.size()) + 1));
    }
    setDataRows(std::move(texts));
}

void BookListGrid::showBooks(std::vector<BookListRow> books)
{
    // Updates are paused so the new rows and the column fitting repaint once.
    setUpdatesEnabled(false);
    m_books = std::move(books);
    showAllBooks();
    if (!m_books.empty()) {
        // Fitting covers every data row; an empty list skips it and keeps the current widths.
        fitColumnsToTexts(shownColumnsFit(fixedRows(), rows() - 1));
    }
    setUpdatesEnabled(true);
}

void BookListGrid::appendBook(const BookListRow &book)
{
    // rows() before the add is the new grid row, and the number shown is that row, which matches
    // showAllBooks' numbering when the grid has one heading row.
    const int row = rows();
    m_books.push_back(book);
    addRow(book.cells(row));
    fitColumnsToTexts(shownColumnsFit(row, row));
    setRow(row);
    // selectRow is given the data row index, hence the subtraction.
    selectRow(row - fixedRows());
}

void BookListGrid::replaceBook(int row, const BookListRow &book)
{
    if (!bookAt(row)) {
        return;
    }
    m_books[row - fixedRows()] = book;
    // The number already in column 0 is reused, so the replaced book keeps its place in the
    // sequence.
    const QStringList cells = book.cells(textMatrix(row, 0).toInt());
    for (int c = 0; c < cells.size(); ++c) {
        setTextMatrix(row, c, cells[c]);
    }
    fitColumnsToTexts(shownColumnsFit(row, row));
}

void BookListGrid::markRequisitioned(int row)
{
    if (!bookAt(row)) {
        return;
    }
    // Both the kept row and the shown cell change, so bookAt also reports the book as 领用.
    m_books[row - fixedRows()].state = QStringLiteral("领用");
    setTextMatrix(row, bookcol::State, QStringLiteral("领用"));
}

void BookListGrid::removeBook(int row)
{
    if (!bookAt(row)) {
        return;
    }
    m_books.erase(m_books.begin() + (row - fixedRows()));
    // The whole grid is rewritten so the later rows are renumbered; column widths are not
    // refitted.
    showAllBooks();
}

const BookListRow *BookListGrid::bookAt(int row) const
{
    const int index = row - fixedRows();
    // Heading rows give a negative index and rows past the list an index too large; both return
    // null.
    return index >= 0 && index < static_cast<int>(m_books.size()) ? &m_books[index] : nullptr;
}

int BookListGrid::rowOfBook(const QString &bookNumber) const
{
    // A linear search that returns the first match, so with duplicate book numbers only the
    // earliest row is found.
    for (size_t i = 0; i < m_books.size(); ++i) {
        if (m_books[i].bookNumber == bookNumber) {
            return static_cast<int>(i) + fixedRows();
        }
    }
    return -1;
}

} // namespace fin
