// platform/paint: grids and printed pages: the grid, page surfaces, fonts.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <QTableView>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace fin {

class FlexGridModel;

// The data grid every list of the desk is shown in. It keeps the grid's own
// numbering: rows 0 .. fixedRows()-1 are the heading rows (shown in the column
// header), the data rows follow; sizes are in twips (15 twips to a pixel), and
// alignments use the grid's codes 0..8 (left/centre/right x top/centre/bottom)
// and 9 (general: numbers right, text left).
class FlexGrid : public QTableView
{
    Q_OBJECT

public:
    enum Alignment {
        LeftTop = 0,
        LeftCenter = 1,
        LeftBottom = 2,
        CenterTop = 3,
        CenterCenter = 4,
        CenterBottom = 5,
        RightTop = 6,
        RightCenter = 7,
        RightBottom = 8,
        General = 9
    };
    static constexpr int TwipsPerPixel = 15;

    explicit FlexGrid(QWidget *parent = nullptr);

    int rows() const;
    void setRows(int rows);
    int cols() const;
    void setCols(int cols);
    int fixedRows() const;
    void setFixedRows(int fixedRows);
    int fixedCols() const;
    void setFixedCols(int fixedCols);

    QString textMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString &text);
    // Sets the heading texts of row 0 (and the column count when it is larger).
    void setHeadings(const QStringList &headings, int headingRow = 0);

    int colWidth(int col) const;
    void setColWidth(int col, int twips);
    // Pixels the view draws around a cell's text, both sides together (the grid
    // line not counted): a column fitted to a text needs them on top of it.
    int cellTextPadding() const;

    // How fitColumnsToTexts measures: which columns and rows, in which font, and
    // what room it adds around a text.
    struct ColumnFit
    {
        int firstCol = 0;
        int lastCol = -1; // -1: the last column
        int firstRow = 0; // grid numbering, heading rows included
        int lastRow = -1; // -1: the last row
        // Pixels around a text; -1: the view's own (cellTextPadding()).
        int paddingPixels = -1;
        int marginTwips = 0; // on top of the text and its padding
        // Each text is measured as if this many blanks followed it.
        int blanksAfter = 0;
        // Heading rows are measured in the header's font with the header's own
        // margins (a heading is drawn by the header, not by a cell).
        bool headingsInHeaderFont = false;
        bool alignedOnly = false; // skip columns whose heading alignment is general
        // Set every fitted column to its texts, narrower too; otherwise a column
        // only grows, and one whose measured texts are all empty keeps its width
        // (a hidden key column stays hidden).
        bool setExactly = false;
        const QFont *font = nullptr; // null: the grid's font
    };
    // Fits columns to their texts: each becomes (widest text + padding) pixels
    // plus the margin, in twips.
    void fitColumnsToTexts(const ColumnFit &fit);
    void fitColumnsToTexts() { fitColumnsToTexts(ColumnFit{}); }
    // A column's first width, from its heading (row 0) alone: the heading's
    // width in the grid's font plus marginTwips, with no padding added.
    static ColumnFit headingFit(int marginTwips)
    {
        return {.lastRow = 0, .paddingPixels = 0, .marginTwips = marginTwips, .setExactly = true};
    }
    int rowHeight(int row) const;
    void setRowHeight(int row, int twips);
    int colAlignment(int col) const;
    void setColAlignment(int col, int alignment);
    int fixedAlignment(int col) const;
    void setFixedAlignment(int col, int alignment);
    bool mergeCol(int col) const;
    // Shows runs of equal, non-empty neighbouring data cells of the column as
    // one cell; a column merges only where the merged columns to its left do.
    void setMergeCol(int col, bool merge);

    // The current cell, in the grid's numbering.
    int row() const;
    // The record a grid row shows: its index among the rows below the headings,
    // when that is one of the count records the window holds; none for a heading
    // row or a row past them.
    std::optional<std::size_t> recordAt(int row, std::size_t count) const;
    // The record the current row shows (as recordAt).
    std::optional<std::size_t> currentRecord(std::size_t count) const;
    void setRow(int row);
    int col() const;
    void setCol(int col);
    QString text() const;
    void setText(const QString &text);

    int topRow() const;
    void setTopRow(int row);
    bool rowIsVisible(int row) const;

    // Removes the data rows, keeping the heading rows.
    void clearData();
    void addRow(const QStringList &cells);
    // Replaces the data rows at once (fast for long lists).
    void setDataRows(std::vector<QStringList> rows);
    // The texts of data row dataRow (0 for the first data row).
    using RowSource = std::function<QStringList(int dataRow)>;
    // Replaces the data rows with count rows whose texts source makes when they
    // are shown or read, so a long list holds no texts of its own; a cell set
    // afterwards keeps its row's texts. source must stay valid while the rows
    // are there.
    void setDataRows(int count, RowSource source);
    // The texts of one data row (grid numbering).
    QStringList rowTexts(int row) const;

    // The background of one data cell; an invalid colour gives the grid's own.
    // Cleared with the data rows.
    QColor cellBackColor(int row, int col) const;
    void setCellBackColor(int row, int col, const QColor &color);
    // Colours the first data row and every second one after it in columns
    // firstCol..lastCol, whatever rows are filled in later; a cell's own colour
    // shows over it. An invalid colour removes the stripes.
    void setRowStripe(const QColor &color, int firstCol, int lastCol);

signals:
    // Grid numbering (a data row's index counts the heading rows).
    void cellClicked(int row, int col);
    void cellDoubleClicked(int row, int col);

protected:
    void changeEvent(QEvent *event) override;

private:
    void fitRowsToFont();
    void showCurrentRow();
    void mergeEqualCells();

    FlexGridModel *m_model;
    std::vector<int> m_colWidths;
    std::vector<int> m_rowHeights;
    bool m_merged = false; // spans are set
};

class FlexGridModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    friend class FlexGrid;
    QString cell(int row, int col) const;
    void setCell(int row, int col, const QString &text);
    // Whether row's texts come from the row source (none of its cells set).
    bool fromSource(int row) const;
    // Drops the rows' source: rows it made are empty after.
    void dropSource();
    // The cell's own colour, else the stripe's; invalid when neither.
    QColor backColor(int row, int col) const;

    int m_cols = 2;
    int m_fixedRows = 1;
    int m_fixedCols = 0;
    std::vector<QStringList> m_cells; // every row, heading rows first
    // Rows m_sourceFirst .. m_sourceEnd - 1 whose own texts are empty are made
    // by m_source; the last row made is kept, as a view asks for a row's cells
    // one after the other.
    FlexGrid::RowSource m_source;
    int m_sourceFirst = 0;
    int m_sourceEnd = 0;
    mutable int m_madeRow = -1;
    mutable QStringList m_made;
    std::vector<int> m_colAlign;
    std::vector<int> m_fixedAlign;
    std::vector<bool> m_merge;
    std::map<std::pair<int, int>, QColor> m_cellBack; // (row, col) in grid numbering
    QColor m_stripe;
    int m_stripeFirstCol = 0;
    int m_stripeLastCol = -1;
};

} // namespace fin
