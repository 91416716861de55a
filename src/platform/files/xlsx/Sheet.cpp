/*
 * Keeps a worksheet's cells, looks and merges in memory, and turns typed texts into numbers or
 * dates. Cells live in a map from row number to a column vector: cell() grows it on demand, while
 * find() and text() only read. setStyle stores each distinct look once in m_styles, and
 * m_styleIndex maps a look back to its position so that cells share indices. merge folds
 * overlapping ranges together, so the stored merges never intersect one another. typedValue tries
 * a decimal before a date, and the name and text checks throw WorkbookError.
 */
#include "Sheet.h"

#include <QDate>

#include <set>
#include <vector>

namespace fin {

// Bijective base 26 with no zero digit: column 27 gives c = 28, then 27 % 26 = 1 ('B'), then c =
// 27 / 26 = 1 and 0 % 26 = 0 ('A'), so "AB"; row 0 gives "1".
QString cellName(int row, int col)
{
    QString letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26) {
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    }
    return letters + QString::number(row + 1);
}

// Creates the row if it is missing and pads it with default cells (style -1, empty text) up to
// col; the reference stays valid only until the same row is grown again.
SheetCell &Sheet::cell(int row, int col)
{
    std::vector<SheetCell> &r = m_rows[row];
    if (static_cast<int>(r.size()) <= col) {
        r.resize(col + 1);
    }
    return r[col];
}

// Never creates anything: a missing row, a negative column or one past the row's length gives
// null.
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

namespace {

// The spreadsheet keeps 15 significant digits.
constexpr int MaxTypedDigits = 15;

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The number of the digits at text[from, from + n), or -1 when one is none.
int digitsAt(QStringView text, qsizetype from, qsizetype n)
{
    if (from + n > text.size()) {
        return -1;
    }
    int value = 0;
    for (qsizetype i = from; i < from + n; ++i) {
        if (!isDigit(text[i])) {
            return -1;
        }
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return value;
}

// The format code of a number shown with that many decimals, for 0 to
// MaxTypedDigits decimals (made once: a list has a number in every row).
const QString &decimalsFormat(qsizetype decimals)
{
    // Indexed by the number of decimals: codes[0] is "0" and codes[2] is "0.00". typedDecimal
    // never asks for more than 14 decimals, because at least one integer digit counts toward the
    // 15.
    static const std::vector<QString> codes = [] {
        std::vector<QString> out{QStringLiteral("0")};
        for (int d = 1; d <= MaxTypedDigits; ++d) {
            out.push_back(QStringLiteral("0.") + QString(d, QLatin1Char('0')));
        }
        return out;
    }();
    return codes[decimals];
}

TypedValue typedDecimal(QStringView text)
{
    qsizetype i = text.startsWith(u'-') ? 1 : 0;
    const qsizetype intStart = i;
    // At most 15 digits: their value is exact as an integer in a double.
    qint64 digits = 0;
    // The check comes after the digit is added, so the integer part stops at 15 digits and a 16th
    // is refused.
    while (i < text.size() && isDigit(text[i])) {
        digits = digits * 10 + (text[i].unicode() - u'0');
        if (i - intStart >= MaxTypedDigits) {
            return {};
        }
        ++i;
    }
    const qsizetype intDigits = i - intStart;
    // Refuses ".5", a lone "-" and leading zeros such as "0101", but lets "0" and "0.5" through.
    if (intDigits == 0 || (intDigits > 1 && text[intStart] == u'0')) {
        return {};
    }
    qsizetype decimals = 0;
    if (i < text.size() && text[i] == u'.') {
        const qsizetype fracStart = ++i;
        while (i < text.size() && isDigit(text[i])) {
            if (intDigits + (i - fracStart) >= MaxTypedDigits) {
                return {};
            }
            digits = digits * 10 + (text[i].unicode() - u'0');
            ++i;
        }
        decimals = i - fracStart;
        // "1." has a point but no decimals, so it stays text.
        if (decimals == 0) {
            return {};
        }
    }
    // Any character left over, such as the "e" in "1e5" or a trailing blank, keeps the text as
    // text.
    if (i != text.size()) {
        return {};
    }
    if (digits == 0 && intStart == 1) {
        return {}; // "-0.00" would lose its sign
    }
    // Both the digits and the power of ten are exact in a double, so one
    // division gives the double nearest the decimal, as reading the text does.
    static constexpr double powersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // "-12.50" gives digits = 1250 and decimals = 2, so 1250 / 100 = 12.5, negated to -12.5 with
    // the format "0.00".
    const double number = static_cast<double>(digits) / powersOfTen[decimals];
    return {true, intStart == 1 ? -number : number, decimalsFormat(decimals)};
}

TypedValue typedDate(QStringView text)
{
    // The lengths 10, 16 and 19 match "yyyy-MM-dd", then with " HH:mm", then with " HH:mm:ss".
    if (text.size() != 10 && text.size() != 16 && text.size() != 19) {
        return {};
    }
    if (text[4] != u'-' || text[7] != u'-') {
        return {};
    }
    const QDate date(digitsAt(text, 0, 4), digitsAt(text, 5, 2), digitsAt(text, 8, 2));
    // Day numbers before March 1900 differ by the spreadsheet's leap day 1900-02-29.
    if (!date.isValid() || date < QDate(1900, 3, 1)) {
        return {};
    }
    // Days from 1899-12-30: 1900-03-01 gives 61.
    double number = static_cast<double>(QDate(1899, 12, 30).daysTo(date));
    if (text.size() == 10) {
        return {true, number, QStringLiteral("yyyy-mm-dd")};
    }
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = text.size() == 19 ? digitsAt(text, 17, 2) : 0;
    if (text[10] != u' ' || text[13] != u':' || (text.size() == 19 && text[16] != u':') ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return {};
    }
    // The time becomes a fraction of a day: 12:00:00 adds 43200 / 86400 = 0.5.
    number += (hour * 3600 + minute * 60 + second) / 86400.0;
    return {true, number,
            text.size() == 19 ? QStringLiteral("yyyy-mm-dd hh:mm:ss")
                              : QStringLiteral("yyyy-mm-dd hh:mm")};
}

} // namespace

TypedValue typedValue(QStringView text)
{
    if (text.isEmpty()) {
        return {};
    }
    const TypedValue number = typedDecimal(text);
    // Because the decimal is tried first, "2024" becomes a number; only a text of a date's exact
    // length can become a date.
    return number.isNumber ? number : typedDate(text);
}

TypedValue Sheet::typed(const SheetCell &cell) const
{
    // Typed entry off, or a blank cell, always stays text.
    if (!m_typedEntry || cell.text.isEmpty()) {
        return {};
    }
    const CellStyle *style = styleOf(cell);
    if (style && style->textFormat) {
        return {};
    }
    return typedValue(cell.text);
}

void Sheet::setStyle(int row, int col, const CellStyle &style)
{
    SheetCell &c = cell(row, col);
    // The default look is never stored in m_styles; the cell simply goes back to -1.
    if (style.isDefault()) {
        c.style = -1;
        return;
    }
    const auto it = m_styleIndex.find(style);
    if (it != m_styleIndex.end()) {
        c.style = it->second;
        return;
    }
    // A new look is appended, so existing indices never move; only clear() empties the list.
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
        // The scan starts over after each erase, because erasing invalidates the iterator and the
        // grown range may now reach a merge that was passed earlier. With A1:B2 and D1:E2 stored,
        // merging B1:D1 first takes in A1:D2 and then E2, leaving one merge, A1:E2.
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
    m_styles.clear();
    m_styleIndex.clear();
}

std::vector<int> Sheet::rowNumbers() const
{
    std::set<int> numbers;
    for (const auto &entry : m_rows) {
        numbers.insert(entry.first);
    }
    for (const auto &entry : m_rowStyles) {
        numbers.insert(entry.first);
    }
    for (const CellRange &r : m_merges) {
        // The last row of a merge is listed even when it has no cells or row style.
        numbers.insert(r.lastRow);
    }
    return {numbers.begin(), numbers.end()};
}

void checkCellText(const QString &sheetName, int row, int col, qsizetype length)
{
    if (length > MaxCellText) {
        throw WorkbookError(QStringLiteral("工作表 %1 的单元格 %2 的文字超过了 %3 个字符")
                                .arg(sheetName, cellName(row, col))
                                .arg(MaxCellText));
    }
}

void checkSheetName(const QString &name)
{
    if (name.isEmpty()) {
        throw WorkbookError(QStringLiteral("工作表名称不能为空"));
    }
    // The limit is counted in UTF-16 units, since it uses QString::size.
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

} // namespace fin
