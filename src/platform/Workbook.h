#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace fin {

// A workbook could not be read or written; the message is for the user.
class WorkbookError : public std::runtime_error
{
public:
    explicit WorkbookError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// How a cell looks. Zero values mean "the workbook's default".
struct CellStyle
{
    double fontSize = 0;
    int horizontal = 0; // spreadsheet codes: 3 centred, 4 right-aligned
    int vertical = 0;   // spreadsheet codes: 5 distributed
    bool border = false;
    QString numberFormat; // kept from a workbook that was read
    int numberFormatIndex = -1;

    bool isDefault() const
    {
        return fontSize == 0 && horizontal == 0 && vertical == 0 && !border &&
               numberFormat.isEmpty() && numberFormatIndex < 0;
    }
    bool operator==(const CellStyle &) const = default;
    bool operator<(const CellStyle &o) const
    {
        return std::tie(fontSize, horizontal, vertical, border, numberFormat, numberFormatIndex) <
               std::tie(o.fontSize, o.horizontal, o.vertical, o.border, o.numberFormat,
                        o.numberFormatIndex);
    }
};

struct SheetCell
{
    enum Kind : int { Empty, Text, Number, Boolean, Formula } kind = Empty;
    int style = -1; // index into the sheet's styles; -1 for the default look
    double number = 0;
    QString text; // text, or the formula without its "="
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

// One worksheet as the desk keeps it: values, merged ranges, column widths and
// whole-row styles. Rows and columns are 0-based.
class Sheet
{
public:
    explicit Sheet(QString name = {})
        : m_name(std::move(name))
    {}

    const QString &name() const { return m_name; }
    bool hidden = false;

    SheetCell &cell(int row, int col);
    const SheetCell *find(int row, int col) const;
    QString text(int row, int col) const;
    void setText(int row, int col, const QString &text);
    void setNumber(int row, int col, double value);
    void setStyle(int row, int col, const CellStyle &style);
    // The look of a cell, or null for the default.
    const CellStyle *styleOf(const SheetCell &cell) const
    {
        return cell.style >= 0 ? &m_styles[cell.style] : nullptr;
    }

    // Merges a range; a range that overlaps merged ranges already there merges
    // with them into the rectangle that covers them all.
    void merge(CellRange range);
    const std::vector<CellRange> &merges() const { return m_merges; }

    void setColumnWidth(int col, double width) { m_widths[col] = width; }
    const std::map<int, double> &columnWidths() const { return m_widths; }
    void setRowStyle(int row, const CellStyle &style) { m_rowStyles[row] = style; }
    const std::map<int, CellStyle> &rowStyles() const { return m_rowStyles; }

    // Rows with cells, by row number; each row's cells by column.
    const std::map<int, std::vector<SheetCell>> &rows() const { return m_rows; }
    // Removes every cell, merge, width and row style.
    void clear();

private:
    QString m_name;
    std::map<int, std::vector<SheetCell>> m_rows;
    std::vector<CellRange> m_merges;
    std::map<int, double> m_widths;
    std::map<int, CellStyle> m_rowStyles;
    std::vector<CellStyle> m_styles; // the distinct looks of the cells
    std::map<CellStyle, int> m_styleIndex;
};

// A .xlsx workbook held in memory. read() takes the sheets of an existing file
// (cell values, merges, column widths, hidden sheets, and of each cell and
// formatted row its number format, font size, alignment and a border drawn
// on all four sides); save() writes the whole workbook anew. What read() does
// not take (charts, pictures, macros, font names and colours, fills, partial
// borders, formulas' cached values, defined names) is not written back.
class Workbook
{
public:
    static Workbook read(const QString &path);

    std::vector<Sheet> &sheets() { return m_sheets; }
    const std::vector<Sheet> &sheets() const { return m_sheets; }
    // The sheet with exactly this name, or null.
    Sheet *find(const QString &name);
    // Adds a sheet after the last one. Throws WorkbookError for a name the
    // spreadsheet refuses (too long, forbidden characters, or equal to another
    // sheet's name apart from letter case).
    Sheet &add(const QString &name);
    QStringList sheetNames() const;
    // The sheet the workbook opens on: its name, or empty for the first
    // visible sheet. A hidden or missing sheet counts as empty.
    QString activeSheet;

    // Writes the workbook to a temporary file beside path and then puts it in
    // place of path, so a failure never leaves a half-written file there.
    void save(const QString &path) const;

private:
    std::vector<Sheet> m_sheets;
};

// "A1" style name of a 0-based cell.
QString cellName(int row, int col);

} // namespace fin
