#include "GroupGridPanel.h"

#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "platform/FlexGrid.h"
#include "platform/Prompter.h"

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
    highlight.setColor(QPalette::Base, palette().color(QPalette::Highlight));
    highlight.setColor(QPalette::Text, palette().color(QPalette::HighlightedText));
    m_editor = newControl<QLineEdit>(this, QString::fromLatin1(c.editor), {0, 0, 10, 10});
    m_drop = newControl<QPushButton>(this, QString::fromLatin1(c.drop), {0, 0, 22, 22},
                                     QStringLiteral("…"));
    m_editor->setPalette(highlight);
    m_editor->setReadOnly(true);
    m_editor->hide();
    m_drop->hide();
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
    if (!group) {
        m_grid->clearData();
    }
    hideEditor();
    m_add->setEnabled(group.has_value());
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
    std::vector<QStringList> data;
    data.reserve(rows.size());
    for (const GroupGridRow &r : rows) {
        data.push_back({QString::number(data.size() + 1), r.text, r.id});
    }
    m_grid->setDataRows(std::move(data));
}

std::vector<GroupGridRow> GroupGridPanel::rows() const
{
    std::vector<GroupGridRow> out;
    for (int r = m_grid->fixedRows(); r < m_grid->rows(); ++r) {
        out.push_back({m_grid->textMatrix(r, 2), m_grid->textMatrix(r, 1)});
    }
    return out;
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
    const QRect r = m_grid->visualRect(m_grid->model()->index(row - m_grid->fixedRows(), col));
    return QRect(m_grid->viewport()->mapTo(this, r.topLeft()), r.size());
}

QRect GroupGridPanel::pickerArea() const
{
    const QRect g = m_grid->geometry();
    return QRect(g.left(), g.top(),
                 std::max(g.width(), m_editor->geometry().right() - g.left() + 1), g.height())
        .translated(pos());
}

void GroupGridPanel::editCurrentRow()
{
    if (m_grid->rows() <= m_grid->fixedRows()) {
        return;
    }
    m_grid->setCol(1);
    const int row = m_grid->row();
    const QRect cell = cellRect(row, 1);
    m_editor->setGeometry(cell);
    m_editor->setText(m_grid->textMatrix(row, 1));
    m_drop->move(cell.right() + 2, cell.top() + 2);
    emit rowEditStarted();
    m_editor->show();
    m_editor->raise();
    m_drop->show();
    m_drop->raise();
    m_delete->setEnabled(!m_grid->textMatrix(row, 1).isEmpty());
}

void GroupGridPanel::addRow()
{
    if (m_grid->rows() <= m_grid->fixedRows() ||
        !m_grid->textMatrix(m_grid->rows() - 1, 1).isEmpty()) {
        m_grid->addRow({QString(), QString(), QString()});
    }
    m_grid->setRow(m_grid->rows() - 1);
    m_grid->setCol(1);
    editCurrentRow();
    m_delete->setEnabled(false);
}

void GroupGridPanel::putPicked(const QString &text)
{
    m_editor->setText(text);
    if (m_grid->rows() <= m_grid->fixedRows()) {
        addRow();
    }
    m_grid->setTextMatrix(m_grid->row(), 1, text);
    addRow();
}

void GroupGridPanel::deleteRow()
{
    const int row = m_grid->row();
    if (row < m_grid->fixedRows() || row >= m_grid->rows()) {
        return;
    }
    const QString text = m_grid->textMatrix(row, 1);
    const QString question =
        m_kind == Kind::Departments
            ? QStringLiteral("确认要删除 ") + text + QStringLiteral(" 这个部门")
            : QStringLiteral("确认要删除") + text + QStringLiteral(" 这个票据类型");
    if (!m_prompter.ask(question)) {
        return;
    }
    const QString id = m_grid->textMatrix(row, 2);
    if (!id.isEmpty()) {
        const bool ok = guarded(m_prompter, [&] {
            if (m_kind == Kind::Departments) {
                m_logic.deleteGroupDepartment(id.toLongLong());
            } else {
                m_logic.deleteGroupReceiptType(id.toLongLong());
            }
        });
        if (!ok) {
            return;
        }
    }
    if (m_grid->rows() < m_grid->fixedRows() + 2) {
        m_grid->clearData();
    } else {
        std::vector<QStringList> kept;
        for (int r = m_grid->fixedRows(); r < m_grid->rows(); ++r) {
            if (r != row) {
                QStringList cells = m_grid->rowTexts(r);
                if (r > row) {
                    cells[0] = QString::number(r - m_grid->fixedRows());
                }
                kept.push_back(cells);
            }
        }
        m_grid->setDataRows(std::move(kept));
        m_grid->setRow(std::min(row, m_grid->rows() - 1));
    }
    addRow();
}

void GroupGridPanel::saveRows()
{
    if (!m_group) {
        return;
    }
    const std::vector<GroupGridRow> entered = rows();
    guarded(m_prompter, [&] {
        const bool written = m_kind == Kind::Departments
                                 ? m_logic.saveGroupDepartments(*m_group, entered)
                                 : m_logic.saveGroupReceiptTypes(*m_group, entered);
        if (written) {
            loadRows();
            hideEditor();
        }
    });
}

} // namespace fin
