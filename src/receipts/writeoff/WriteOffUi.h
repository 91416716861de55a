#pragma once

#include "platform/paint/FlexGrid.h"
#include "report/GridTick.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <QStyledItemDelegate>

#include <algorithm>
#include <utility>
#include <vector>

class QLineEdit;
class QPushButton;
class QWidget;

namespace fin {

class Prompter;

namespace writeoffui {

// The window's button strip "Picture2": the buttons centred, the exit button
// set apart after them.
QWidget *buttonStrip(QWidget *parent, std::initializer_list<QPushButton *> buttons,
                     QPushButton *exit);

// The rows the logic returned for a selection grid, in the grid's order, each
// with its tick. The window decides from these; its grid only shows them.
template<typename Row> class TickedRows
{
public:
    struct Entry
    {
        Row row;
        bool ticked = false;
    };

    // Lists rows, none ticked.
    void assign(std::vector<Row> rows)
    {
        m_entries.clear();
        m_entries.reserve(rows.size());
        for (Row &r : rows) {
            m_entries.push_back({std::move(r), false});
        }
    }
    void clear() { m_entries.clear(); }
    const std::vector<Entry> &entries() const { return m_entries; }
    bool contains(int i) const { return i >= 0 && i < static_cast<int>(m_entries.size()); }
    const Row &at(int i) const { return m_entries.at(static_cast<size_t>(i)).row; }
    bool isTicked(int i) const { return m_entries.at(static_cast<size_t>(i)).ticked; }
    void setTicked(int i, bool ticked) { m_entries.at(static_cast<size_t>(i)).ticked = ticked; }
    // The indexes of the ticked rows, in order.
    std::vector<int> tickedIndexes() const
    {
        std::vector<int> out;
        for (int i = 0; i < static_cast<int>(m_entries.size()); ++i) {
            if (m_entries[static_cast<size_t>(i)].ticked) {
                out.push_back(i);
            }
        }
        return out;
    }
    // Takes the ticked rows out; the others keep their order.
    void removeTicked()
    {
        std::erase_if(m_entries, [](const Entry &e) { return e.ticked; });
    }

private:
    std::vector<Entry> m_entries;
};

// Shows the rows in a selection grid: each one's cells from cells(n, row), n
// counting the rows from 1, with the tick in tickColumn of a ticked row.
template<typename Row, typename Cells>
void showTickedRows(FlexGrid &grid, const TickedRows<Row> &rows, int tickColumn, Cells cells)
{
    std::vector<QStringList> texts;
    texts.reserve(rows.entries().size());
    for (const auto &e : rows.entries()) {
        QStringList row = cells(static_cast<int>(texts.size()) + 1, e.row);
        row[tickColumn] = e.ticked ? TickMark : QString();
        texts.push_back(std::move(row));
    }
    grid.setDataRows(std::move(texts));
}

// Shows one data row's tick (grid numbering).
void showTick(FlexGrid &grid, int row, int tickColumn, bool ticked);

// The cell colour of a ticked tick cell.
inline const QColor TickColour{187, 204, 250};

// Sets a grid from its design format "序|^选择|<编号|...": the headings (centred),
// each column's alignment ('<' left, '>' right, '^' centred, none general) and
// its first width, the heading text's width in the grid's font plus a margin.
void applyFormat(FlexGrid &grid, const QString &format);

// True when a click with these keys held ticks a range.
bool ticksRange(Qt::KeyboardModifiers modifiers);
// Keeps anchor at the grid row made current without Shift, Ctrl or Alt held:
// a range tick runs from it towards the row clicked (see rangeToTick).
void trackTickAnchor(FlexGrid &grid, int &anchor);
// The rows (first, last; grid numbering) a range tick from anchor to the
// clicked row ticks: the rows after the anchor down to the row clicked, or
// the rows before it up to the row clicked; the anchor row keeps its state
// (the click that set it ticked it already). The clicked row is always among
// them; firstDataRow bounds the range at the top.
std::pair<int, int> rangeToTick(int anchor, int clicked, int firstDataRow);

// Colours cells by their text: a ticked tick cell, and cells of the given
// columns holding a count other than 0 (with white text).
class CellColours final : public QStyledItemDelegate
{
public:
    struct Rule
    {
        int column = -1;
        QColor background;
    };

    CellColours(QObject *parent, int tickColumn, std::vector<Rule> rules);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    int m_tickColumn;
    std::vector<Rule> m_rules;
};

// Reads the typed date range of a records window. An unreadable date is
// refused with a message and the focus goes to its box.
bool readDateRange(Prompter &prompter, QLineEdit *fromBox, QLineEdit *toBox, QDate &from,
                   QDate &to);

// Maximises the window inside the main window when it is first shown there.
void maximiseInMdi(QWidget *window);

} // namespace writeoffui

} // namespace fin
