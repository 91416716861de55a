/*
 * Holds a sheet in memory as sparse rows of cells keyed by row number, along with a table of
 * distinct styles that cells point into by index, merged ranges, column widths and row styles.
 * cell() creates and grows rows as they are written, while find() and text() read without adding
 * anything. setStyle keeps m_styles and m_styleIndex in step, so equal styles share one index and
 * the default style is stored as -1. merge folds overlapping ranges together, so the kept merges
 * never overlap. checkSheetName throws WorkbookError for a name a workbook cannot hold.
 */
#include "Sheet.h"

#include <QRegularExpression>

#include <set>

namespace fin {

QString cellName(int row, int col)
{
    QString letters;
    // Bijective base 26 from 1: col 0 gives "A", 25 gives "Z", 26 gives "AA". For col 27, c=28
    // yields 'B', then c=1 yields 'A', giving "AB". Row 0 is written as "1".
    for (int c = col + 1; c > 0; c = (c - 1) / 26) {
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    }
    return letters + QString::number(row + 1);
}

SheetCell &Sheet::cell(int row, int col)
{
    // Indexing creates a missing row. Resizing fills default cells, and it invalidates references
    // already taken into that row.
    std::vector<SheetCell> &r = m_rows[row];
    if (static_cast<int>(r.size()) <= col) {
        r.resize(col + 1);
    }
    return r[col];
}

const SheetCell *Sheet::find(int row, int col) const
{
    const auto it = m_rows.find(row);
    if (it == m_rows.end() || col < 0 || col >= static_cast<int>(it->second.size())) {
        return nullptr;
    }
    return &it->second[col];
}

QString Sheet::text(int row, int col) const
{
    const SheetCell *c = find(row, col);
    return c ? c->text : QString();
}

void Sheet::setText(int row, int col, const QString &text)
{
    cell(row, col).text = text;
}

std::optional<double> Sheet::typedNumber(const SheetCell &cell) const
{
    // A typed number is only reported when m_typedEntry is set and the cell has text.
    if (!m_typedEntry || cell.text.isEmpty()) {
        return std::nullopt;
    }
    const CellStyle *style = styleOf(cell);
    if (style && style->textFormat) {
        return std::nullopt;
    }
    // Accepts "12", "12.", ".5" and "+3.0". It refuses "1e5", " 12" and "1,000", which stay text.
    static const QRegularExpression plainDecimal(
        QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
    if (!plainDecimal.match(cell.text).hasMatch()) {
        return std::nullopt;
    }
    return cell.text.toDouble();
}

void Sheet::setStyle(int row, int col, const CellStyle &style)
{
    SheetCell &c = cell(row, col);
    // A default style uses no slot, so m_styles holds only real styles.
    if (style.isDefault()) {
        c.style = -1;
        return;
    }
    const auto it = m_styleIndex.find(style);
    if (it != m_styleIndex.end()) {
        c.style = it->second;
        return;
    }
    c.style = static_cast<int>(m_styles.size());
    m_styles.push_back(style);
    m_styleIndex.emplace(style, c.style);
}

void Sheet::merge(CellRange range)
{
    if (range.firstRow > range.lastRow) {
        std::swap(range.firstRow, range.lastRow);
    }
    if (range.firstCol > range.lastCol) {
        std::swap(range.firstCol, range.lastCol);
    }
    bool grown = true;
    while (grown) {
        grown = false;
        // After each absorbed range the scan restarts. erase invalidates the iterator, and the
        // grown range may now reach ranges already passed. For example, with A1:B2 and D1:E2
        // merged, merging B1:D1 yields one A1:E2.
        for (auto it = m_merges.begin(); it != m_merges.end(); ++it) {
            if (it->intersects(range)) {
                range.firstRow = std::min(range.firstRow, it->firstRow);
                range.firstCol = std::min(range.firstCol, it->firstCol);
                range.lastRow = std::max(range.lastRow, it->lastRow);
                range.lastCol = std::max(range.lastCol, it->lastCol);
                m_merges.erase(it);
                grown = true;
                break;
            }
        }
    }
    // Absorbed ranges always span several cells, so only a lone single-cell request is dropped
    // here.
    if (range.firstRow == range.lastRow && range.firstCol == range.lastCol) {
        return; // one cell: nothing to merge
    }
    m_merges.push_back(range);
}

void Sheet::clear()
{
    m_rows.clear();
    m_merges.clear();
    m_widths.clear();
    m_rowStyles.clear();
    // Styles and their index are cleared together, so no index outlives the entry it points to.
    m_styles.clear();
    m_styleIndex.clear();
}

std::vector<int> Sheet::rowNumbers() const
{
    // The set sorts the row numbers and drops duplicates. A merge adds only its last row, so a
    // merge reaching below every written row still counts that row.
    std::set<int> numbers;
    for (const auto &entry : m_rows) {
        numbers.insert(entry.first);
    }
    for (const auto &entry : m_rowStyles) {
        numbers.insert(entry.first);
    }
    for (const CellRange &r : m_merges) {
        numbers.insert(r.lastRow);
    }
    return {numbers.begin(), numbers.end()};
}

void checkSheetName(const QString &name)
{
    if (name.isEmpty()) {
        throw WorkbookError(QStringLiteral("工作表名称不能为空"));
    }
    // The limit counts UTF-16 units of the QString.
    if (name.size() > 31) {
        throw WorkbookError(QStringLiteral("工作表名称不能超过31个字符：%1").arg(name));
    }
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    for (QChar ch : name) {
        if (forbidden.contains(ch)) {
            throw WorkbookError(
                QStringLiteral("工作表名称不能含有 %1 中的字符：%2").arg(forbidden, name));
        }
    }
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\''))) {
        throw WorkbookError(QStringLiteral("工作表名称不能以单引号开始或结束：%1").arg(name));
    }
}

// --- a new workbook ------------------------------------------------------------

} // namespace fin
