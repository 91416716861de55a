/*
 * Shows a grid of texts in a QTableView: FlexGridModel holds every row, heading rows first, and
 * FlexGrid is the view that callers drive in the grid's own numbering. The model hands the view
 * only the data rows, adding m_fixedRows to each view row, and joins the heading rows' texts into
 * the horizontal header. Data rows are either stored lists or, after setDataRows with a RowSource,
 * made on demand; a row is made once per visit and kept until another row is asked for. Writing a
 * cell copies the row into storage first. Sizes are kept in twips and turned into pixels by
 * dividing by TwipsPerPixel, and merged-column spans are rebuilt whenever the model resets, gains
 * rows or changes data.
 */
#include "FlexGrid.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace fin {

namespace {

// Turns a grid alignment code into Qt flags. General looks at the text: one that parses as a
// number goes right, anything else (empty text too) goes left. Other codes pick the horizontal
// side from their group of three and the vertical side from code % 3; for example 7 is right, and
// 7 % 3 = 1 gives vertical centre.
Qt::Alignment toQt(int code, const QString &text)
{
    if (code == FlexGrid::General) {
        bool number = false;
        text.toDouble(&number);
        return Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft);
    }
    Qt::Alignment h = Qt::AlignLeft;
    if (code >= 3 && code <= 5) {
        h = Qt::AlignHCenter;
    } else if (code >= 6 && code <= 8) {
        h = Qt::AlignRight;
    }
    Qt::Alignment v = Qt::AlignVCenter;
    if (code % 3 == 0) {
        v = Qt::AlignTop;
    } else if (code % 3 == 2) {
        v = Qt::AlignBottom;
    }
    return h | v;
}

// Reads a sparse per-column setting: a negative or too large index gives the fallback, so vectors
// only grow as far as a setter reached.
template<typename T> T at(const std::vector<T> &v, int i, T fallback)
{
    return i >= 0 && i < static_cast<int>(v.size()) ? v[i] : fallback;
}

// Stores a per-column setting, padding any gap with fill; a negative index is ignored. For example
// put(v, 3, x, -1) on an empty v gives {-1, -1, -1, x}.
template<typename T> void put(std::vector<T> &v, int i, T value, T fill)
{
    if (i < 0) {
        return;
    }
    if (static_cast<int>(v.size()) <= i) {
        v.resize(i + 1, fill);
    }
    v[i] = value;
}

} // namespace

// Only data rows reach the view; when fewer rows are stored than there are heading rows, the count
// is 0 rather than negative.
int FlexGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid()) {
        return 0;
    }
    return std::max(0, static_cast<int>(m_cells.size()) - m_fixedRows);
}

int FlexGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_cols;
}

QVariant FlexGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) {
        return {};
    }
    // The view's row 0 is the first data row, so grid row = view row + m_fixedRows.
    const int r = index.row() + m_fixedRows;
    const int c = index.column();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        const QString t = cell(r, c);
        // Texts under 16 characters get no tooltip.
        if (role == Qt::ToolTipRole && t.size() < 16) {
            return {};
        }
        return t;
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(toQt(at(m_colAlign, c, int(FlexGrid::General)), cell(r, c)));
    }
    if (role == Qt::BackgroundRole) {
        if (const QColor back = backColor(r, c); back.isValid()) {
            return back;
        }
        // The grey for fixed columns shows only when the cell has neither its own colour nor a
        // stripe.
        if (c < m_fixedCols) {
            return QColor(0xE8, 0xE8, 0xE8);
        }
    }
    return {};
}

// A column's header text is its heading rows' non-empty texts, one per line, with a text dropped
// when it repeats the one just above it. For example "Amount", "Amount", "Net" gives
// "Amount\nNet", while "A", "B", "A" keeps all three.
QVariant FlexGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        QStringList parts;
        for (int r = 0; r < m_fixedRows; ++r) {
            const QString t = cell(r, section);
            if (!t.isEmpty() && (parts.isEmpty() || parts.last() != t)) {
                parts << t;
            }
        }
        return parts.join(QLatin1Char('\n'));
    }
    if (role == Qt::TextAlignmentRole) {
        // A heading is drawn up to its section's edges, as a cell's text is up
        // to the cell's: the header would otherwise cut a heading that fills
        // its column (the blanks that widen a heading count) at its margins,
        // and take the outer strokes off its first and last characters.
        const int a = at(m_fixedAlign, section, int(FlexGrid::CenterCenter));
        // A General heading is drawn left and centred, since a header has no text to judge it by;
        // a column with no heading alignment set is centred.
        return toQt(a == FlexGrid::General ? int(FlexGrid::LeftCenter) : a, {}).toInt() |
               int(Qt::TextDontClip);
    }
    return {};
}

// Reads in grid numbering and gives an empty text outside the rows or the row's cells. A source
// row is made once and kept in m_made, so the view's calls for each column of one row call the
// source only once.
QString FlexGridModel::cell(int row, int col) const
{
    if (row < 0 || row >= static_cast<int>(m_cells.size())) {
        return {};
    }
    if (fromSource(row)) {
        if (m_madeRow != row) {
            m_made = m_source(row - m_sourceFirst);
            m_madeRow = row;
        }
        return col >= 0 && col < m_made.size() ? m_made[col] : QString();
    }
    const QStringList &r = m_cells[row];
    return col >= 0 && col < r.size() ? r[col] : QString();
}

bool FlexGridModel::fromSource(int row) const
{
    // A row stops being a source row as soon as setCell stores its texts, because its stored list
    // is then non-empty.
    return row >= m_sourceFirst && row < m_sourceEnd && m_cells[row].isEmpty();
}

void FlexGridModel::dropSource()
{
    m_source = nullptr;
    m_sourceFirst = m_sourceEnd = 0;
    m_madeRow = -1;
    m_made.clear();
}

// A cell's own colour wins over the stripe. Stripes fall on even data rows within the column
// range: with one heading row, grid rows 1, 3, 5 and so on.
QColor FlexGridModel::backColor(int row, int col) const
{
    if (!m_cellBack.empty()) {
        if (const auto it = m_cellBack.find({row, col}); it != m_cellBack.end()) {
            return it->second;
        }
    }
    if (m_stripe.isValid() && row >= m_fixedRows && (row - m_fixedRows) % 2 == 0 &&
        col >= m_stripeFirstCol && col <= m_stripeLastCol) {
        return m_stripe;
    }
    return {};
}

void FlexGridModel::setCell(int row, int col, const QString &text)
{
    // Cells outside the rows or past m_cols are ignored, so a write never widens the grid.
    if (row < 0 || col < 0 || row >= static_cast<int>(m_cells.size()) || col >= m_cols) {
        return;
    }
    // A source row is copied into storage before the write, so its other cells keep the source's
    // texts; from then on the row no longer reads through the cache.
    if (fromSource(row)) {
        m_cells[row] = m_source(row - m_sourceFirst);
        if (m_madeRow == row) {
            m_madeRow = -1;
        }
    }
    QStringList &r = m_cells[row];
    // The stored row is padded with empty texts up to the column being written.
    while (r.size() <= col) {
        r << QString();
    }
    r[col] = text;
    // Heading rows live in the header, so only the header is told; a data cell's dataChanged also
    // triggers the span rebuild.
    if (row < m_fixedRows) {
        emit headerDataChanged(Qt::Horizontal, col, col);
    } else {
        const QModelIndex i = index(row - m_fixedRows, col);
        emit dataChanged(i, i);
    }
}

FlexGrid::FlexGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new FlexGridModel(this))
{
    // With the model's defaults of one heading row and two columns, the grid starts with one
    // heading row and one empty data row.
    m_model->m_cells.resize(2);
    setModel(m_model);
    verticalHeader()->setVisible(false);
    fitRowsToFont();
    verticalHeader()->setMinimumSectionSize(16);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid for the next control, as in the legacy grid; the arrow
    // keys move within it.
    setTabKeyNavigation(false);
    setAlternatingRowColors(true);
    setWordWrap(false);
    // Equal neighbouring cells of the merged columns show as one.
    connect(m_model, &QAbstractItemModel::modelReset, this, &FlexGrid::mergeEqualCells);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &FlexGrid::mergeEqualCells);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &FlexGrid::mergeEqualCells);
    // The view's indexes count only data rows, so the signals add the heading rows back.
    connect(this, &QTableView::clicked, this, [this](const QModelIndex &i) {
        emit cellClicked(i.row() + m_model->m_fixedRows, i.column());
    });
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        emit cellDoubleClicked(i.row() + m_model->m_fixedRows, i.column());
    });
}

int FlexGrid::rows() const
{
    return static_cast<int>(m_model->m_cells.size());
}

void FlexGrid::setRows(int rows)
{
    // The grid never drops below its heading rows.
    rows = std::max(rows, m_model->m_fixedRows);
    m_model->beginResetModel();
    m_model->m_cells.resize(rows);
    // The source range is only ever cut down here; rows added by growing are stored empty rows,
    // not source rows.
    m_model->m_sourceEnd = std::min(m_model->m_sourceEnd, rows);
    m_model->m_madeRow = -1;
    // Cell colours are keyed by (row, col), so everything from the first key at or past the new
    // end is dropped; with rows = 5, keys from (5, 0) onward go.
    m_model->m_cellBack.erase(m_model->m_cellBack.lower_bound({rows, 0}),
                              m_model->m_cellBack.end());
    m_model->endResetModel();
    showCurrentRow();
}

int FlexGrid::cols() const
{
    return m_model->m_cols;
}

void FlexGrid::setCols(int cols)
{
    m_model->beginResetModel();
    m_model->m_cols = std::max(0, cols);
    m_model->endResetModel();
    // Widths stored in twips are set again on the columns that exist after the reset.
    for (int c = 0; c < static_cast<int>(m_colWidths.size()) && c < cols; ++c) {
        setColumnWidth(c, m_colWidths[c] / TwipsPerPixel);
    }
    showCurrentRow();
}

int FlexGrid::fixedRows() const
{
    return m_model->m_fixedRows;
}

void FlexGrid::setFixedRows(int fixedRows)
{
    m_model->beginResetModel();
    m_model->m_fixedRows = std::max(0, fixedRows);
    // Heading rows are added when needed but never removed: lowering the count turns former
    // heading rows into data rows.
    if (static_cast<int>(m_model->m_cells.size()) < m_model->m_fixedRows) {
        m_model->m_cells.resize(m_model->m_fixedRows);
    }
    m_model->endResetModel();
    horizontalHeader()->setVisible(m_model->m_fixedRows > 0);
    showCurrentRow();
}

int FlexGrid::fixedCols() const
{
    return m_model->m_fixedCols;
}

void FlexGrid::setFixedCols(int fixedCols)
{
    // Only affects the grey background of data cells, so a repaint is enough.
    m_model->m_fixedCols = std::max(0, fixedCols);
    viewport()->update();
}

QString FlexGrid::textMatrix(int row, int col) const
{
    return m_model->cell(row, col);
}

void FlexGrid::setTextMatrix(int row, int col, const QString &text)
{
    m_model->setCell(row, col, text);
}

void FlexGrid::setHeadings(const QStringList &headings, int headingRow)
{
    // The column count is widened to fit the headings but never narrowed.
    if (headings.size() > cols()) {
        setCols(static_cast<int>(headings.size()));
    }
    for (int c = 0; c < headings.size(); ++c) {
        setTextMatrix(headingRow, c, headings[c]);
    }
}

int FlexGrid::colWidth(int col) const
{
    const int stored = at(m_colWidths, col, -1);
    // Gives the width last set in twips, else the view's pixel width times 15; for example 100 px
    // gives 1500.
    return stored >= 0 ? stored : columnWidth(col) * TwipsPerPixel;
}

void FlexGrid::setColWidth(int col, int twips)
{
    put(m_colWidths, col, std::max(0, twips), -1);
    // The view gets whole pixels, truncated: 1000 twips gives 66 px, while colWidth still reports
    // 1000.
    setColumnWidth(col, std::max(0, twips) / TwipsPerPixel);
}

int FlexGrid::cellTextPadding() const
{
    // For example, a focus frame margin of 2 gives 2 * (2 + 1) = 6 pixels.
    return 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
}

void FlexGrid::fitColumnsToTexts(const ColumnFit &fit)
{
    const QFontMetrics cellMetrics(fit.font ? *fit.font : font());
    const QFontMetrics headingMetrics(horizontalHeader()->font());
    const int padding = fit.paddingPixels >= 0 ? fit.paddingPixels : cellTextPadding();
    const int headingPadding =
        2 * (style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader()) + 1);
    // A negative last column or row means the last one; larger values are clamped to the grid.
    const int lastCol = fit.lastCol < 0 ? cols() - 1 : std::min(fit.lastCol, cols() - 1);
    const int lastRow = fit.lastRow < 0 ? rows() - 1 : std::min(fit.lastRow, rows() - 1);
    for (int c = std::max(fit.firstCol, 0); c <= lastCol; ++c) {
        // alignedOnly looks at the heading alignment, whose default is General.
        if (fit.alignedOnly && fixedAlignment(c) == General) {
            continue;
        }
        bool anyText = false;
        int pixels = 0;
        for (int r = std::max(fit.firstRow, 0); r <= lastRow; ++r) {
            const QString text = textMatrix(r, c);
            anyText = anyText || !text.isEmpty();
            const QString measured =
                fit.blanksAfter > 0 ? text + QString(fit.blanksAfter, QLatin1Char(' ')) : text;
            const bool heading = fit.headingsInHeaderFont && r < fixedRows();
            pixels = std::max(pixels,
                              heading ? headingMetrics.horizontalAdvance(measured) + headingPadding
                                      : cellMetrics.horizontalAdvance(measured) + padding);
        }
        // For example, an 80 px widest text with 6 px padding gives 86 * 15 = 1290 twips, plus
        // marginTwips.
        const int twips = pixels * TwipsPerPixel + fit.marginTwips;
        // Unless setExactly is set, a column only grows, and a column whose texts are all empty
        // keeps its width.
        if (fit.setExactly || (anyText && twips > colWidth(c))) {
            setColWidth(c, twips);
        }
    }
}

int FlexGrid::rowHeight(int row) const
{
    const int stored = at(m_rowHeights, row, -1);
    if (stored >= 0) {
        return stored;
    }
    // A heading row with no stored height reports 300 twips; a data row reports the view's default
    // height, so 20 px gives 300.
    if (row < m_model->m_fixedRows) {
        return 300;
    }
    return verticalHeader()->defaultSectionSize() * TwipsPerPixel;
}

void FlexGrid::setRowHeight(int row, int twips)
{
    put(m_rowHeights, row, std::max(0, twips), -1);
    // A heading row's height is only stored; data rows are mapped to their view row and set in
    // whole pixels.
    if (row >= m_model->m_fixedRows) {
        QTableView::setRowHeight(row - m_model->m_fixedRows, twips / TwipsPerPixel);
    }
}

int FlexGrid::colAlignment(int col) const
{
    return at(m_model->m_colAlign, col, int(General));
}

void FlexGrid::setColAlignment(int col, int alignment)
{
    put(m_model->m_colAlign, col, alignment, int(General));
    viewport()->update();
}

int FlexGrid::fixedAlignment(int col) const
{
    return at(m_model->m_fixedAlign, col, int(General));
}

void FlexGrid::setFixedAlignment(int col, int alignment)
{
    put(m_model->m_fixedAlign, col, alignment, int(General));
    // Heading alignment is served through headerData, so only the header is told.
    emit m_model->headerDataChanged(Qt::Horizontal, col, col);
}

bool FlexGrid::mergeCol(int col) const
{
    return at(m_model->m_merge, col, false);
}

void FlexGrid::setMergeCol(int col, bool merge)
{
    put(m_model->m_merge, col, merge, false);
    mergeEqualCells();
}

void FlexGrid::mergeEqualCells()
{
    const std::vector<bool> &merge = m_model->m_merge;
    // Skips the rebuild when no spans are set and no column merges, so changing data in an
    // unmerged grid does not clear spans each time.
    if (!m_merged && std::find(merge.begin(), merge.end(), true) == merge.end()) {
        return;
    }
    clearSpans();
    m_merged = false;
    // Every data row is read, so with a row source each row is made once per rebuild.
    const int n = m_model->rowCount();
    // breaks[r]: data rows r and r + 1 stay apart in every merged column from
    // here on, as they do in the merged columns to the left.
    std::vector<bool> breaks(static_cast<size_t>(std::max(n - 1, 0)), false);
    // Columns are walked left to right and share breaks, so each merged column can split only
    // further. For example, with col 0 A, A, B and col 1 x, x, x, col 0 spans rows 0 and 1 and
    // sets a break after row 1, so col 1 also spans only rows 0 and 1.
    for (int c = 0; c < m_model->m_cols && c < static_cast<int>(merge.size()); ++c) {
        if (!merge[static_cast<size_t>(c)]) {
            continue;
        }
        int start = 0;
        for (int r = 0; r < n; ++r) {
            const QString text = m_model->cell(r + m_model->m_fixedRows, c);
            // A row joins the next one only when no column to its left split them, its text is
            // non-empty and the next text is equal.
            const bool joins = r + 1 < n && !breaks[static_cast<size_t>(r)] && !text.isEmpty() &&
                               m_model->cell(r + 1 + m_model->m_fixedRows, c) == text;
            if (r + 1 < n && !joins) {
                breaks[static_cast<size_t>(r)] = true;
            }
            if (!joins) {
                // A run of two or more rows, from start to r, becomes one span.
                if (r > start) {
                    setSpan(start, c, r - start + 1, 1);
                    m_merged = true;
                }
                start = r + 1;
            }
        }
    }
}

int FlexGrid::row() const
{
    const QModelIndex i = currentIndex();
    // With no current cell this gives the first data row, even when there are no data rows.
    return i.isValid() ? i.row() + m_model->m_fixedRows : m_model->m_fixedRows;
}

std::optional<std::size_t> FlexGrid::recordAt(int row, std::size_t count) const
{
    if (row < m_model->m_fixedRows || row >= rows()) {
        return std::nullopt;
    }
    // For example, with one heading row, row 3 is record 2 when count is 5, and none when count is
    // 2.
    const auto index = static_cast<std::size_t>(row - m_model->m_fixedRows);
    if (index >= count) {
        return std::nullopt;
    }
    return index;
}

std::optional<std::size_t> FlexGrid::currentRecord(std::size_t count) const
{
    return recordAt(row(), count);
}

void FlexGrid::setRow(int row)
{
    const int r = row - m_model->m_fixedRows;
    if (r >= 0 && r < m_model->rowCount()) {
        // Keeps the current column; rows outside the data rows are ignored.
        setCurrentIndex(m_model->index(r, std::max(0, col())));
    }
}

int FlexGrid::col() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : 0;
}

void FlexGrid::setCol(int col)
{
    const QModelIndex i = currentIndex();
    // With no current cell the column is set on the first data row, and nothing happens when there
    // are no data rows.
    const int r = i.isValid() ? i.row() : 0;
    if (r < m_model->rowCount() && col >= 0 && col < cols()) {
        setCurrentIndex(m_model->index(r, col));
    }
}

QString FlexGrid::text() const
{
    return textMatrix(row(), col());
}

void FlexGrid::setText(const QString &text)
{
    setTextMatrix(row(), col(), text);
}

int FlexGrid::topRow() const
{
    // rowAt gives -1 when no row is at the top, which maps to the first data row.
    const int r = rowAt(0);
    return (r < 0 ? 0 : r) + m_model->m_fixedRows;
}

void FlexGrid::setTopRow(int row)
{
    const int r = row - m_model->m_fixedRows;
    if (r >= 0 && r < m_model->rowCount()) {
        verticalScrollBar()->setValue(r);
        scrollTo(m_model->index(r, 0), QAbstractItemView::PositionAtTop);
    }
}

bool FlexGrid::rowIsVisible(int row) const
{
    const int r = row - m_model->m_fixedRows;
    if (r < 0) {
        // Heading rows, drawn in the header, count as visible; data rows count only when they lie
        // wholly inside the viewport.
        return row >= 0;
    }
    if (r >= m_model->rowCount()) {
        return false;
    }
    const int y = rowViewportPosition(r);
    return y >= 0 && y + QTableView::rowHeight(r) <= viewport()->height();
}

void FlexGrid::clearData()
{
    m_model->beginResetModel();
    m_model->dropSource();
    // Row colours go too, and the reset rebuilds the spans through the modelReset connection.
    m_model->m_cells.resize(m_model->m_fixedRows);
    m_model->m_cellBack.clear();
    m_model->endResetModel();
}

void FlexGrid::addRow(const QStringList &cells)
{
    // The new row is appended after all stored rows and is a stored row, not a source row.
    const int r = m_model->rowCount();
    m_model->beginInsertRows({}, r, r);
    m_model->m_cells.push_back(cells);
    m_model->endInsertRows();
    showCurrentRow();
}

void FlexGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    // A new font changes the default row height, which is worked out from the font.
    if (event->type() == QEvent::FontChange) {
        fitRowsToFont();
    }
}

void FlexGrid::fitRowsToFont()
{
    // 300 twips, or taller when the font's Chinese text would not fit.
    const int text = QFontMetrics(font()).boundingRect(QStringLiteral("国Ag")).height();
    verticalHeader()->setDefaultSectionSize(std::max(20, text + 2));
}

// Marks the first data row when no cell is current, so row() and the highlight agree.
void FlexGrid::showCurrentRow()
{
    // row() names the first data row while no cell is current; the clerk sees
    // that row marked, as the row a button will act on.
    if (!currentIndex().isValid() && m_model->rowCount() > 0) {
        setCurrentIndex(m_model->index(0, 0));
    }
}

void FlexGrid::setDataRows(std::vector<QStringList> rows)
{
    m_model->beginResetModel();
    m_model->dropSource();
    m_model->m_cells.resize(m_model->m_fixedRows);
    m_model->m_cellBack.clear();
    // Reserved once so that moving a long list in does not reallocate as it grows.
    m_model->m_cells.reserve(m_model->m_fixedRows + rows.size());
    for (auto &r : rows) {
        m_model->m_cells.push_back(std::move(r));
    }
    m_model->endResetModel();
    showCurrentRow();
}

void FlexGrid::setDataRows(int count, RowSource source)
{
    m_model->beginResetModel();
    m_model->dropSource();
    m_model->m_cells.resize(m_model->m_fixedRows);
    m_model->m_cellBack.clear();
    count = std::max(0, count);
    // Rows are stored as empty lists, which is what makes them source rows; shrink_to_fit returns
    // storage left over from a longer list.
    m_model->m_cells.resize(size_t(m_model->m_fixedRows) + size_t(count));
    m_model->m_cells.shrink_to_fit();
    m_model->m_source = std::move(source);
    m_model->m_sourceFirst = m_model->m_fixedRows;
    // For example, with one heading row and count 1000, grid rows 1 to 1000 come from the source
    // as data rows 0 to 999.
    m_model->m_sourceEnd = m_model->m_fixedRows + count;
    m_model->endResetModel();
    showCurrentRow();
}

QStringList FlexGrid::rowTexts(int row) const
{
    QStringList out;
    // Always gives cols() texts, with empty ones for cells never set.
    for (int c = 0; c < cols(); ++c) {
        out << textMatrix(row, c);
    }
    return out;
}

QColor FlexGrid::cellBackColor(int row, int col) const
{
    // Heading cells and cells outside the grid have no background, so the result is invalid;
    // otherwise it may be the stripe.
    if (row < m_model->m_fixedRows || row >= rows() || col < 0 || col >= cols()) {
        return {};
    }
    return m_model->backColor(row, col);
}

void FlexGrid::setCellBackColor(int row, int col, const QColor &color)
{
    if (row < m_model->m_fixedRows || row >= rows() || col < 0 || col >= cols()) {
        return;
    }
    if (color.isValid()) {
        m_model->m_cellBack[{row, col}] = color;
    } else {
        // An invalid colour removes the cell's own colour, so the stripe or default shows again.
        m_model->m_cellBack.erase({row, col});
    }
    const QModelIndex i = m_model->index(row - m_model->m_fixedRows, col);
    emit m_model->dataChanged(i, i, {Qt::BackgroundRole});
}

void FlexGrid::setRowStripe(const QColor &color, int firstCol, int lastCol)
{
    m_model->m_stripe = color;
    m_model->m_stripeFirstCol = firstCol;
    m_model->m_stripeLastCol = lastCol;
    // Every data cell's background is redrawn; when lastCol is below firstCol, no column is
    // striped.
    if (m_model->rowCount() > 0 && m_model->columnCount() > 0) {
        emit m_model->dataChanged(
            m_model->index(0, 0),
            m_model->index(m_model->rowCount() - 1, m_model->columnCount() - 1),
            {Qt::BackgroundRole});
    }
}

} // namespace fin
