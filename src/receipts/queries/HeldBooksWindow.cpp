/*
 * Shows the receipt books one department holds. A combo lists the requisitioning departments, and
 * picking one fills an eight-column grid whose last column is always kept at zero width. The
 * constructor builds the widgets and connects the combo's activated signal to showDepartment and
 * the buttons to export and close, then calls load, which fills the combo with nothing selected.
 * Each query goes through m_queries inside guarded with the session's prompter.
 */
#include "HeldBooksWindow.h"

#include "QueryWindowParts.h"
#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "platform/paint/FlexGrid.h"
#include "report/ExportWindow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace fin {

HeldBooksWindow::HeldBooksWindow(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_queries(session.db())
{
    setObjectName(QStringLiteral("frm管理处现有票据查询"));
    setWindowTitle(QStringLiteral("管理处现有票据查询"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(780, 480);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(newControl<QLabel>(this, QStringLiteral("Label1"), QStringLiteral("部门")));
    m_department = newControl<QComboBox>(this, QStringLiteral("Combo1"));
    m_department->setMinimumWidth(260);
    top->addWidget(m_department);
    top->addStretch(1);
    layout->addLayout(top);
    m_bookGrid = newControl<FlexGrid>(this, QStringLiteral("MSFlexGrid2"));
    m_bookGrid->setFixedCols(1);
    // Eight headings but seven alignments, so the empty eighth column falls back to General with a
    // CenterCenter heading.
    setGridColumns(*m_bookGrid,
                   {QStringLiteral("序"), QStringLiteral("票据类型"), QStringLiteral("票据本编号"),
                    QStringLiteral("入库时间"), QStringLiteral("领用时间"),
                    QStringLiteral("票据号码范围"), QStringLiteral("份数"), QString()},
                   {FlexGrid::General, FlexGrid::General, FlexGrid::General, FlexGrid::LeftCenter,
                    FlexGrid::LeftCenter, FlexGrid::CenterCenter, FlexGrid::RightCenter});
    // setGridColumns leaves only the heading row; this adds one blank data row that shows until a
    // department is picked.
    m_bookGrid->setRows(2);
    layout->addWidget(m_bookGrid, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *exportButton =
        newControl<QPushButton>(this, QStringLiteral("Command1"), QStringLiteral("导出至Excel"));
    auto *exitButton =
        newControl<QPushButton>(this, QStringLiteral("Command3"), QStringLiteral("退出"));
    buttons->addWidget(exportButton);
    buttons->addWidget(exitButton);
    layout->addLayout(buttons);

    connect(m_department, &QComboBox::activated, this, &HeldBooksWindow::showDepartment);
    connect(exportButton, &QPushButton::clicked, this, &HeldBooksWindow::exportToExcel);
    connect(exitButton, &QPushButton::clicked, this, [this] { UnloadWindow(this); });
    load();
}

void HeldBooksWindow::load()
{
    CenterFormInMdi(this);
    guarded(m_session.prompter(), [&] {
        m_department->clear();
        // Each item reads code, a space and the name, and carries the bare code as data for
        // showDepartment to read back.
        for (const auto &[code, name] : m_queries.requisitioningDepartments()) {
            m_department->addItem(code + QLatin1Char(' ') + name, code);
        }
        // Nothing starts selected. activated fires only on a user's pick, so neither this call nor
        // clear triggers showDepartment.
        m_department->setCurrentIndex(-1);
    });
    // Zero width hides the empty eighth column.
    m_bookGrid->setColWidth(m_bookGrid->cols() - 1, 0);
    m_bookGrid->clearSelection();
}

void HeldBooksWindow::showDepartment()
{
    if (m_department->currentIndex() < 0) {
        return;
    }
    const QString code = m_department->currentData().toString();
    guarded(m_session.prompter(), [&] {
        std::vector<QStringList> rows = m_queries.heldBooks(code);
        // Cuts the grid back to its heading row before the chosen department's rows are set.
        m_bookGrid->setRows(1);
        for (QStringList &row : rows) {
            row << QString(); // the hidden eighth column
        }
        m_bookGrid->setDataRows(std::move(rows));
        m_bookGrid->clearSelection();
        // Columns only widen to their texts; the eighth stays hidden.
        m_bookGrid->fitColumnsToTexts({.marginTwips = 90});
        // Fitting also sizes the empty eighth column to its 90-twip margin, so it is hidden again.
        m_bookGrid->setColWidth(m_bookGrid->cols() - 1, 0);
    });
}

void HeldBooksWindow::exportToExcel()
{
    showExportWindow(m_session.report(), *m_bookGrid, QStringLiteral("票据信息列表"),
                     QStringLiteral("票据信息列表"), this);
}

} // namespace fin
