// platform/files/xlsx: reading and patching .xlsx packages, and the sheet model they hold.
#pragma once

#include "WorkbookError.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

// A worksheet as the desk fills it before it is written: texts, looks, merged
// ranges, column widths and row looks. Writing it is the business of the
// workbook code (a new workbook) and of WorkbookPackage (an existing one).
namespace fin {

// How a cell looks. Zero, empty and -1 values mean "the workbook's default".
struct CellStyle
{
    double fontSize = 0;
    int horizontal = 0;  // spreadsheet codes: 3 centred, 4 right-aligned
    int vertical = 0;    // spreadsheet codes: 5 distributed
    bool border = false; // a thin line on all four sides
    QString fontName;
    bool bold = false;
    int fontColor = -1;      // 0xRRGGBB
    int fill = -1;           // a solid fill, 0xRRGGBB
    bool textFormat = false; // number format "@": the cell holds its text as it is
    QString numberFormat;    // a number's format code ("0.00"); empty for General

    // A look of that font size and alignment, with a border or not.
    static CellStyle aligned(double fontSize, int horizontal, int vertical, bool border = false)
    {
        CellStyle s;
        s.fontSize = fontSize;
        s.horizontal = horizontal;
        s.vertical = vertical;
        s.border = border;
        return s;
    }

    bool isDefault() const
    {
        return fontSize == 0 && horizontal == 0 && vertical == 0 && !border && fontName.isEmpty() &&
               !bold && fontColor < 0 && fill < 0 && !textFormat && numberFormat.isEmpty();
    }
    // Something of the font differs from the workbook's default font.
    bool hasFont() const { return fontSize > 0 || !fontName.isEmpty() || bold || fontColor >= 0; }
    bool operator==(const CellStyle &) const = default;
    bool operator<(const CellStyle &o) const
    {
        return std::tie(fontSize, horizontal, vertical, border, fontName, bold, fontColor, fill,
                        textFormat, numberFormat) <
               std::tie(o.fontSize, o.horizontal, o.vertical, o.border, o.fontName, o.bold,
                        o.fontColor, o.fill, o.textFormat, o.numberFormat);
    }
};

// What a text typed into a cell becomes where that keeps what the reader
// sees: a number shown with the decimals the text has, or a date (a day
// number) shown as the text writes it. Anything else stays text.
struct TypedValue
{
    bool isNumber = false;
    double number = 0;
    QString numberFormat; // "0", "0.00", "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss" ...
};

// The one rule of typed entry. Numbers: an optional minus, digits without a
// leading zero (but "0.5"), optionally a point and digits; at most 15 digits
// in all (beyond that the spreadsheet rounds); not a negative zero. Dates:
// "yyyy-MM-dd", optionally with " HH:mm" or " HH:mm:ss", from 1900-03-01 on.
// Codes with leading zeros (0101), card numbers, signs written "+", thousands
// separators, blanks around the text and all else stay text.
TypedValue typedValue(QStringView text);

struct SheetCell
{
    int style = -1; // index into the sheet's styles; -1 for the default look
    QString text;   // empty for a blank cell
};

// A rectangle of cells, 0-based, inclusive.
struct CellRange
{
    int firstRow = 0;
    int firstCol = 0;
    int lastRow = 0;
    int lastCol = 0;
    bool intersects(const CellRange &o) const
    {
        return firstRow <= o.lastRow && o.firstRow <= lastRow && firstCol <= o.lastCol &&
               o.firstCol <= lastCol;
    }
    bool operator==(const CellRange &) const = default;
};

// One worksheet as the desk writes it: texts, merged ranges, column widths and
// whole-row styles. Rows and columns are 0-based.
class Sheet
{
public:
    explicit Sheet(QString name = {})
        : m_name(std::move(name))
    {}

    const QString &name() const { return m_name; }

    // Off (the default): every text goes in as text. On: a cell without the
    // text format gets what typedValue makes of its text, so a plain decimal
    // becomes a number shown with its decimals.
    void setTypedEntry(bool on) { m_typedEntry = on; }
    bool typedEntry() const { return m_typedEntry; }
    // What the cell holds under typed entry; not a number when it holds text.
    TypedValue typed(const SheetCell &cell) const;

    SheetCell &cell(int row, int col);
    const SheetCell *find(int row, int col) const;
    QString text(int row, int col) const;
    void setText(int row, int col, const QString &text);
    void setStyle(int row, int col, const CellStyle &style);
    // The distinct looks of the cells, indexed by SheetCell::style.
    const std::vector<CellStyle> &styles() const { return m_styles; }
    // The look of a cell, or null for the default.
    const CellStyle *styleOf(const SheetCell &cell) const
    {
        return cell.style >= 0 ? &m_styles[cell.style] : nullptr;
    }

    // Merges a range; a range that overlaps merged ranges already there merges
    // with them into the rectangle that covers them all.
    void merge(CellRange range);
    const std::vector<CellRange> &merges() const { return m_merges; }

    // Width in the spreadsheet's character units; 0 hides the column.
    void setColumnWidth(int col, double width) { m_widths[col] = width; }
    const std::map<int, double> &columnWidths() const { return m_widths; }
    void setRowStyle(int row, const CellStyle &style) { m_rowStyles[row] = style; }
    const std::map<int, CellStyle> &rowStyles() const { return m_rowStyles; }

    // Rows with cells, by row number; each row's cells by column.
    const std::map<int, std::vector<SheetCell>> &rows() const { return m_rows; }
    // Every row the sheet writes (with cells, a row style or the end of a
    // merge), in order.
    std::vector<int> rowNumbers() const;
    // Removes every cell, merge, width and row style.
    void clear();

private:
    QString m_name;
    bool m_typedEntry = false;
    std::map<int, std::vector<SheetCell>> m_rows;
    std::vector<CellRange> m_merges;
    std::map<int, double> m_widths;
    std::map<int, CellStyle> m_rowStyles;
    std::vector<CellStyle> m_styles; // the distinct looks of the cells
    std::map<CellStyle, int> m_styleIndex;
};

// Rows a sheet is written with but does not hold: rows x columns cells from
// sheet row firstRow on, all in one look, each text asked for (row and column
// counted within these rows) when its row is written. The sheet's own rows,
// row styles and merges all come before firstRow.
struct StreamedRows
{
    int firstRow = 0;
    int rows = 0;
    int columns = 0;
    CellStyle style;
    std::function<QString(int row, int col)> text;
};

// Throws WorkbookError for a worksheet name the spreadsheet refuses: empty, too
// long, with forbidden characters or starting or ending with a quote.
void checkSheetName(const QString &name);

// The most characters a cell's text may have.
constexpr int MaxCellText = 32767;

// Throws WorkbookError naming the cell when a text of length characters is
// too long for a cell of the sheet.
void checkCellText(const QString &sheetName, int row, int col, qsizetype length);

// "A1" style name of a 0-based cell.
QString cellName(int row, int col);

} // namespace fin
