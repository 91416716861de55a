/*
 * Shared pieces of the write-off windows: a centred button strip, tick display and range ticking
 * for selection grids, a delegate that colours cells by their text, reading a typed date range,
 * and maximising a window on its first show. The range-tick helpers work as a set. trackTickAnchor
 * records the row made current by a plain click, and ticksRange decides from the held keys whether
 * a click ticks a range. rangeToTick then turns the anchor and the clicked row into the rows to
 * tick. MaximiseOnShow is a one-shot event filter owned by the window it watches.
 */
#include "WriteOffUi.h"

#include "WriteOffRecords.h"
#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "platform/base/Prompter.h"
#include "platform/paint/FlexGrid.h"
#include "platform/paint/GridDesign.h"
#include "platform/rules/TextRules.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace fin::writeoffui {

namespace {

class MaximiseOnShow final : public QObject
{
public:
    explicit MaximiseOnShow(QWidget *window)
        : QObject(window)
    {
        // Parented to the window, so the filter goes with the window even if it is never shown.
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // On the first Show it maximises the window, stops watching and schedules its own
        // deletion. deleteLater is needed because deleting the object directly inside its own
        // eventFilter call would destroy it while Qt is still using it. Returning false lets the
        // Show event reach the window as usual.
        if (event->type() == QEvent::Show) {
            auto *w = static_cast<QWidget *>(watched);
            maximiseInFrame(w);
            w->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

} // namespace

QWidget *buttonStrip(QWidget *parent, std::initializer_list<QPushButton *> buttons,
                     QPushButton *exit)
{
    auto *strip = newControl<QWidget>(parent, QStringLiteral("Picture2"));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 4, 0, 4);
    // The stretch here and the one after the exit button centre the whole strip; the 40-pixel
    // spacing sets the exit button apart.
    row->addStretch(1);
    for (QPushButton *b : buttons) {
        b->setParent(strip);
        row->addWidget(b);
    }
    row->addSpacing(40);
    exit->setParent(strip);
    row->addWidget(exit);
    row->addStretch(1);
    return strip;
}

void showTick(FlexGrid &grid, int row, int tickColumn, bool ticked)
{
    grid.setTextMatrix(row, tickColumn, ticked ? TickMark : QString());
}

void applyFormat(FlexGrid &grid, const QString &format)
{
    grid.clearData();
    applyGridDesign(grid, gridDesignOfFormat(format), FlexGrid::headingFit(150));
}

bool ticksRange(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

void trackTickAnchor(FlexGrid &grid, int &anchor)
{
    QObject::connect(grid.selectionModel(), &QItemSelectionModel::currentRowChanged, &grid,
                     [&grid, &anchor](const QModelIndex &current) {
                         // A Shift, Ctrl or Alt click also moves the current row; skipping it
                         // keeps the anchor where the range started. Model rows start after the
                         // fixed rows, so fixedRows is added to get grid numbering. The lambda
                         // holds anchor by reference, so anchor must live as long as the grid.
                         if (current.isValid() && !ticksRange(QApplication::keyboardModifiers())) {
                             anchor = current.row() + grid.fixedRows();
                         }
                     });
}

std::pair<int, int> rangeToTick(int anchor, int clicked, int firstDataRow)
{
    // Example with firstDataRow 1: anchor 5 and clicked 2 give (2, 4); anchor 5 and clicked 8 give
    // (6, 8); a click on the anchor itself gives (5, 5).
    if (clicked < anchor) {
        return {std::max(clicked, firstDataRow), anchor - 1};
    }
    if (clicked == anchor) {
        return {clicked, clicked};
    }
    return {std::max(anchor + 1, firstDataRow), clicked};
}

CellColours::CellColours(QObject *parent, int tickColumn, std::vector<Rule> rules)
    : QStyledItemDelegate(parent)
    , m_tickColumn(tickColumn)
    , m_rules(std::move(rules))
{}

void CellColours::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    QColor background;
    bool white = false;
    if (index.column() == m_tickColumn && !text.isEmpty()) {
        background = TickColour;
    }
    for (const Rule &r : m_rules) {
        // A cell matched by a rule gets that rule's colour over the tick colour; empty text, or
        // text whose value is 0, keeps the default look.
        if (index.column() == r.column && !text.isEmpty() && valueOfText(text) != 0) {
            background = r.background;
            white = true;
        }
    }
    if (background.isValid()) {
        option->backgroundBrush = background;
        // The colour stays visible on the current row.
        option->state &= ~QStyle::State_Selected;
        if (white) {
            option->palette.setColor(QPalette::Text, Qt::white);
        }
    }
}

bool readDateRange(Prompter &prompter, QLineEdit *fromBox, QLineEdit *toBox, QDate &from, QDate &to)
{
    from = parseTypedDate(fromBox->text());
    to = parseTypedDate(toBox->text());
    if (from.isValid() && to.isValid()) {
        return true;
    }
    // Both boxes are read before either is checked; the focus goes to the to-box only when the
    // from-date is the valid one, otherwise to the from-box.
    prompter.info(QStringLiteral("日期范围不是有效的日期，请按 2026/01/01 的样式输入！"));
    (from.isValid() ? toBox : fromBox)->setFocus();
    return false;
}

void maximiseInMdi(QWidget *window)
{
    // The filter is owned by the window it watches, so no pointer to it is kept here.
    new MaximiseOnShow(window);
}

} // namespace fin::writeoffui
