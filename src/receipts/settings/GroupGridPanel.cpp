/*
 * Runs one list of a receipt-manager group, either its departments or its receipt types, with the
 * layout and captions that controlsOf gives for the Kind. m_rows mirrors the grid's data rows and
 * carries each row's stored id, which sits in a zero-width third column. Clicking a row lays a
 * read-only editor over its text cell, and the text changes only through putPicked. setGroup must
 * give a group before loadRows, which reads *m_group; saving and deleting go through
 * ReceiptManagerSettings under guarded.
 */
#include "GroupGridPanel.h"

#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "platform/base/Prompter.h"
#include "platform/paint/FlexGrid.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

namespace fin {

namespace {

// The controls of one kind of grid, by their names in the window.
struct GridControls
{
    QRect panel; // in the window
    // Height of the grid; the button row sits 6 below it, e.g. 28 + 170 + 6 = 204 for departments.
    int gridHeight;
    const char *label;
    QString caption;
    const char *grid;
    QString heading;
    const char *add;
    QString addCaption;
    const char *remove;
    QString removeCaption;
    const char *save;
    QString saveCaption;
    const char *editor;
    const char *drop;
};

GridControls controlsOf(GroupGridPanel::Kind kind)
{
    if (kind == GroupGridPanel::Kind::Departments) {
        // The departments panel spans y 8 to 246, where the receipt-types panel starts, so the two
        // stack without overlap.
        return {{408, 8, 492, 238},
                170,
                "Label1(2)",
                QStringLiteral("所管理部门"),
                "MSFlexGrid1",
                QStringLiteral("部门"),
                "Command4",
                QStringLiteral("添加部门"),
                "Command7",
                QStringLiteral("删除部门"),
                "Command18",
                QStringLiteral("部门保存"),
                "Text2",
                "Command2"};
    }
    return {{408, 246, 492, 234},
            148,
            "Label1(4)",
            QStringLiteral("所管理票据类型"),
            "MSFlexGrid2",
            QStringLiteral("票据类型"),
            "Command10",
            QStringLiteral("添加票据"),
            "Command11",
            QStringLiteral("删除票据"),
            "Command19",
            QStringLiteral("票据保存"),
            "Text4",
            "Command12"};
}

} // namespace

GroupGridPanel::GroupGridPanel(Kind kind, ReceiptManagerSettings &logic, Prompter &prompter,
                               QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_logic(logic)
    , m_prompter(prompter)
{
    const GridControls c = controlsOf(kind);
    setObjectName(kind == Kind::Departments ? QStringLiteral("departmentPanel")
                                            : QStringLiteral("receiptTypePanel"));
    setGeometry(c.panel);
    newControl<QLabel>(this, QString::fromLatin1(c.label), {8, 6, 120, 20}, c.caption);
    m_grid = newControl<FlexGrid>(this, QString::fromLatin1(c.grid), {8, 28, 472, c.gridHeight});
    const int buttonsTop = 28 + c.gridHeight + 6;
    m_add = newControl<QPushButton>(this, QString::fromLatin1(c.add), {8, buttonsTop, 90, 30},
                                    c.addCaption);
    m_delete = newControl<QPushButton>(this, QString::fromLatin1(c.remove),
                                       {106, buttonsTop, 90, 30}, c.removeCaption);
    m_save = newControl<QPushButton>(this, QString::fromLatin1(c.save), {204, buttonsTop, 90, 30},
                                     c.saveCaption);

    // The cell editor in the highlight colours, with its drop button.
    QPalette highlight = palette();
    // Base and text take the highlight colours so the editor reads as the selected cell it covers.
    highlight.setColor(QPalette::Base, palette().color(QPalette::Highlight));
    highlight.setColor(QPalette::Text, palette().color(QPalette::HighlightedText));
    m_editor = newControl<QLineEdit>(this, QString::fromLatin1(c.editor), {0, 0, 10, 10});
    m_drop = newControl<QPushButton>(this, QString::fromLatin1(c.drop), {0, 0, 22, 22},
                                     QStringLiteral("…"));
    m_editor->setPalette(highlight);
    // Read-only: in this panel only putPicked sets its text.
    m_editor->setReadOnly(true);
    m_editor->hide();
    m_drop->hide();
    // Nothing can be added, deleted or saved before setGroup gives a group.
    for (QPushButton *b : {m_add, m_delete, m_save}) {
        b->setEnabled(false);
    }

    m_grid->setCols(3);
    m_grid->setFixedRows(1);
    m_grid->setFixedCols(1);
    m_grid->setHeadings({QStringLiteral("序"), c.heading, QString()});
    m_grid->clearData();
    m_grid->setColWidth(0, 600);
    m_grid->setColWidth(1, 6300);
    // The third column holds the row's id and has zero width, so it never shows.
    m_grid->setColWidth(2, 0);
    m_grid->setFixedAlignment(0, FlexGrid::CenterCenter);
    m_grid->setFixedAlignment(1, FlexGrid::CenterCenter);
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);

    connect(m_grid, &FlexGrid::cellClicked, this, &GroupGridPanel::editCurrentRow);
    connect(m_drop, &QPushButton::clicked, this, &GroupGridPanel::pickerToggled);
    connect(m_add, &QPushButton::clicked, this, &GroupGridPanel::addRow);
    connect(m_delete, &QPushButton::clicked, this, &GroupGridPanel::deleteRow);
    connect(m_save, &QPushButton::clicked, this, &GroupGridPanel::saveRows);
}

void GroupGridPanel::setGroup(std::optional<qint64> group)
{
    m_group = group;
    // With a group, the rows stay until loadRows replaces them.
    if (!group) {
        m_rows.clear();
        m_grid->clearData();
    }
    hideEditor();
    m_add->setEnabled(group.has_value());
    // Delete stays off until a row with text is opened in the editor.
    m_delete->setEnabled(false);
    m_save->setEnabled(group.has_value());
}

void GroupGridPanel::loadRows()
{
    showRows(m_kind == Kind::Departments ? m_logic.groupDepartments(*m_group)
                                         : m_logic.groupReceiptTypes(*m_group));
}

void GroupGridPanel::showRows(const std::vector<GroupGridRow> &rows)
{
    m_rows.clear();
    for (const GroupGridRow &r : rows) {
        // Numbers run from 1 by position: the size is read before the push, so the first row gets
        // "1".
        m_rows.push_back({r, QString::number(m_rows.size() + 1)});
    }
    fillGrid();
}

void GroupGridPanel::fillGrid()
{
    std::vector<QStringList> data;
    data.reserve(m_rows.size());
    for (const Row &r : m_rows) {
        data.push_back({r.number, r.row.text, r.row.id});
    }
    m_grid->setDataRows(std::move(data));
}

int GroupGridPanel::currentRow() const
{
    // The grid's row count includes its fixed heading row; e.g. grid row 3 with one fixed row is
    // data row 2, and the heading or a row past m_rows gives -1.
    const int row = m_grid->row() - m_grid->fixedRows();
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? row : -1;
}

void GroupGridPanel::hideEditor()
{
    m_editor->hide();
    m_drop->hide();
}

void GroupGridPanel::disableDelete()
{
    m_delete->setEnabled(false);
}

QRect GroupGridPanel::cellRect(int row, int col) const
{
    // The model is indexed by data row, so the fixed rows are subtracted; the rectangle is then
    // mapped from the viewport into this panel, where the editor lives.
    const QRect r = m_grid->visualRect(m_grid->model()->index(row - m_grid->fixedRows(), col));
    return QRect(m_grid->viewport()->mapTo(this, r.topLeft()), r.size());
}

QRect GroupGridPanel::pickerArea() const
{
    const QRect g = m_grid->geometry();
    // E.g. a grid at x 8 and 472 wide, with the editor's right edge at 500, gives width max(472,
    // 493) = 493; translating by pos() moves the area into the parent's coordinates.
    return QRect(g.left(), g.top(),
                 std::max(g.width(), m_editor->geometry().right() - g.left() + 1), g.height())
        .translated(pos());
}

void GroupGridPanel::editCurrentRow()
{
    if (m_rows.empty()) {
        return;
    }
    m_grid->setCol(1);
    const int row = currentRow();
    const QRect cell = cellRect(m_grid->row(), 1);
    // When the grid is on no data row, the editor opens empty and delete stays off.
    const QString text = row < 0 ? QString() : m_rows[row].row.text;
    m_editor->setGeometry(cell);
    m_editor->setText(text);
    m_drop->move(cell.right() + 2, cell.top() + 2);
    // Emitted before the editor shows, so the window closes its pickers first.
    emit rowEditStarted();
    m_editor->show();
    m_editor->raise();
    m_drop->show();
    m_drop->raise();
    m_delete->setEnabled(!text.isEmpty());
}

void GroupGridPanel::addRow()
{
    // A fresh row, unless the last one is still empty.
    if (m_rows.empty() || !m_rows.back().row.text.isEmpty()) {
        m_rows.push_back({});
        m_grid->addRow({QString(), QString(), QString()});
    }
    // Makes the last data row current, e.g. one fixed row and three data rows gives grid row 3.
    m_grid->setRow(m_grid->fixedRows() + static_cast<int>(m_rows.size()) - 1);
    m_grid->setCol(1);
    editCurrentRow();
    m_delete->setEnabled(false);
}

void GroupGridPanel::putPicked(const QString &text)
{
    m_editor->setText(text);
    // With no rows, addRow makes one first so the pick has a row to go into.
    if (m_rows.empty()) {
        addRow();
    }
    if (const int row = currentRow(); row >= 0) {
        m_rows[row].row.text = text;
        m_grid->setTextMatrix(m_grid->row(), 1, text);
    }
    // The picked row now has text, so this opens a new empty row after it, or reuses an empty last
    // row that already exists.
    addRow();
}

void GroupGridPanel::deleteRow()
{
    const int row = currentRow();
    if (row < 0) {
        return;
    }
    const GroupGridRow chosen = m_rows[row].row;
    const QString question =
        m_kind == Kind::Departments
            ? QStringLiteral("确认要删除 ") + chosen.text + QStringLiteral(" 这个部门")
            : QStringLiteral("确认要删除") + chosen.text + QStringLiteral(" 这个票据类型");
    if (!m_prompter.ask(question)) {
        return;
    }
    // A row entered since the grid was filled is not stored yet.
    if (!chosen.id.isEmpty()) {
        const bool ok = guarded(m_prompter, [&] {
            if (m_kind == Kind::Departments) {
                m_logic.deleteGroupDepartment(chosen.id.toLongLong());
            } else {
                m_logic.deleteGroupReceiptType(chosen.id.toLongLong());
            }
        });
        // A failed delete leaves the row in the grid.
        if (!ok) {
            return;
        }
    }
    m_rows.erase(m_rows.begin() + row);
    if (m_rows.empty()) {
        m_grid->clearData();
    } else {
        // The rows below move up and are numbered by their new places.
        for (int r = row; r < static_cast<int>(m_rows.size()); ++r) {
            m_rows[r].number = QString::number(r + 1);
        }
        fillGrid();
        // The same place stays current, or the new last row when the last one went: deleting data
        // row 2 of 3 gives min(2, 1) = 1.
        m_grid->setRow(m_grid->fixedRows() + std::min(row, static_cast<int>(m_rows.size()) - 1));
    }
    // Ends with a blank row opened in the editor, or the existing empty last row reused.
    addRow();
}

void GroupGridPanel::saveRows()
{
    if (!m_group) {
        return;
    }
    std::vector<GroupGridRow> entered;
    for (const Row &r : m_rows) {
        // Blank rows are passed too, in grid order.
        entered.push_back(r.row);
    }
    guarded(m_prompter, [&] {
        const bool written = m_kind == Kind::Departments
                                 ? m_logic.saveGroupDepartments(*m_group, entered)
                                 : m_logic.saveGroupReceiptTypes(*m_group, entered);
        // Only when something was written are the rows reloaded, picking up stored ids and fresh
        // numbers; otherwise the entered rows stay as they are.
        if (written) {
            loadRows();
            hideEditor();
        }
    });
}

} // namespace fin
