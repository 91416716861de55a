#pragma once

#include <QColor>
#include <QDate>
#include <QString>
#include <QStyledItemDelegate>

class QLineEdit;
class QPushButton;
class QWidget;

namespace fin {

class FlexGrid;
class Prompter;

namespace writeoffui {

// The window's button strip "Picture2": the buttons centred, the exit button
// set apart after them.
QWidget *buttonStrip(QWidget *parent, std::initializer_list<QPushButton *> buttons,
                     QPushButton *exit);

// Takes the ticked rows out of a selection grid and numbers the rest 1, 2, ...
// in column 0.
void removeTickedRows(FlexGrid &grid, int tickColumn);

// The tick text of a selection grid and its cell colour.
inline const QString Tick = QStringLiteral("√");
inline const QColor TickColour{187, 204, 250};

// Sets a grid from its design format "序|^选择|<编号|...": the headings (centred),
// each column's alignment ('<' left, '>' right, '^' centred, none general) and
// its first width, the heading text's width in the grid's font plus a margin.
void applyFormat(FlexGrid &grid, const QString &format);

// True when a click with these keys held ticks a range.
bool ticksRange(Qt::KeyboardModifiers modifiers);
// Keeps anchor at the grid row made current without Shift, Ctrl or Alt held:
// a range tick runs from the row after it to the row clicked.
void trackTickAnchor(FlexGrid &grid, int &anchor);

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
