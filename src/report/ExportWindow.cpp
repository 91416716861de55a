/*
 * A single export window writes a grid's chosen columns to an Excel workbook. showExportWindow
 * gets or makes the window through instance, and configure copies the grid's headings into a strip
 * of ticks with each headed column ticked; the user then ticks or clears columns and sets the
 * path, title and sheet. exportAndClose checks the title and sheet, and exportGrid gathers the
 * ticked columns and writes the workbook; the window closes only when that succeeds. m_lastError
 * carries a write failure from exportGrid to the message exportAndClose shows.
 */
#include "ExportWindow.h"

#include "GridExport.h"
#include "ReportWindows.h"
#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "platform/base/Clock.h"
#include "platform/base/Prompter.h"
#include "platform/base/Shell.h"
#include "platform/files/Workbook.h"
#include "platform/paint/FlexGrid.h"
#include "report/GridTick.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace fin {

namespace {

// Held in a QPointer, it turns null once the window, which deletes itself on close, is gone, so
// the next instance call makes a new one.
QPointer<ExportWindow> &theExportWindow()
{
    static QPointer<ExportWindow> window;
    return window;
}

} // namespace

// While a window lives it is returned as it is: report and caller are only used when making it,
// the caller's top-level window becoming its parent.
ExportWindow *ExportWindow::instance(const ReportContext &report, QWidget *caller)
{
    QPointer<ExportWindow> &w = theExportWindow();
    if (!w) {
        w = new ExportWindow(report, caller ? caller->window() : nullptr);
    }
    return w;
}

ExportWindow::ExportWindow(const ReportContext &report, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_report(report)
{
    setObjectName(QStringLiteral("frmToExcel"));
    setWindowTitle(QStringLiteral("输出到Excel表"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_toolbar = newControl<QToolBar>(this, QStringLiteral("Toolbar1"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction *exportAction =
        named(m_toolbar->addAction(QStringLiteral(" 输  出 ")), QStringLiteral("输出"));
    connect(exportAction, &QAction::triggered, this, &ExportWindow::exportAndClose);
    QAction *closeAction =
        named(m_toolbar->addAction(QStringLiteral(" 退  出 ")), QStringLiteral("退出"));
    connect(closeAction, &QAction::triggered, this, [this] { UnloadWindow(this); });

    auto *fields = new QGridLayout;
    const QString labels[] = {QStringLiteral("Excel文件路径和名称"), QStringLiteral("文档标题"),
                              QStringLiteral("工作表名称")};
    QLineEdit **boxes[3] = {&m_fileName, &m_title, &m_sheetName};
    for (int i = 0; i < 3; ++i) {
        *boxes[i] = newControl<QLineEdit>(this, QStringLiteral("Text1_%1").arg(i));
        fields->addWidget(new QLabel(labels[i], this), i, 0);
        fields->addWidget(*boxes[i], i, 1);
    }
    m_browse = newControl<QPushButton>(this, QStringLiteral("Command1"), QStringLiteral("..."));
    fields->addWidget(m_browse, 0, 2);
    connect(m_browse, &QPushButton::clicked, this, &ExportWindow::browseForWorkbook);

    m_openWorkbook = newControl<QCheckBox>(this, QStringLiteral("Check1"),
                                           QStringLiteral("输出时启动Microsoft Excel程序"));
    m_openWorkbook->setChecked(true);
    fields->addWidget(m_openWorkbook, 3, 1);

    // The choice strip: row 0 holds the grid's headings, row 1 a tick for each column to export
    // and nothing for one left out; a click on a cell or heading ticks its column, a double-click
    // clears it.
    m_choice = newControl<FlexGrid>(this, QStringLiteral("Grid1"));
    m_choice->setFixedRows(1);
    m_choice->setRows(2);
    m_choice->setCols(0);
    m_choice->setMinimumHeight(70);
    connect(m_choice, &FlexGrid::cellClicked, this, [this](int, int c) { chooseColumn(c); });
    connect(m_choice, &FlexGrid::cellDoubleClicked, this,
            [this](int, int c) { leaveOutColumn(c); });
    connect(m_choice->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &ExportWindow::chooseColumn);
    connect(m_choice->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
            &ExportWindow::leaveOutColumn);

    // Tab runs down the form: the path and its browse button, title, sheet.
    setTabOrder(m_fileName, m_browse);
    setTabOrder(m_browse, m_title);
    setTabOrder(m_title, m_sheetName);
    setTabOrder(m_sheetName, m_openWorkbook);
    setTabOrder(m_openWorkbook, m_choice);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 6);
    layout->addWidget(m_toolbar);
    layout->addLayout(fields);
    layout->addWidget(new QLabel(QStringLiteral("单击选择输出的列，双击取消"), this));
    layout->addWidget(m_choice, 1);
    resize(560, 300);
    CenterFormInMdi(this);
}

ExportWindow::~ExportWindow() = default;

void ExportWindow::showFor(QWidget *caller, bool modal)
{
    if (modal) {
        showModalToCaller(this, caller);
    } else {
        showBesideCaller(this, caller);
    }
}

// Makes the strip match the grid column for column; a null grid leaves it with no columns. The
// grid itself is kept for exportAndClose.
void ExportWindow::configure(FlexGrid *grid, const QString &sheetName, const QString &title)
{
    m_grid = grid;
    const int cols = grid ? grid->cols() : 0;
    m_choice->setCols(cols);
    for (int i = 0; i < cols; ++i) {
        QString heading = grid->textMatrix(0, i);
        // A heading in the general alignment shows on the left; given so,
        // its column is fitted to it like the others.
        const int align = grid->colAlignment(i);
        m_choice->setFixedAlignment(i, align == FlexGrid::General ? FlexGrid::LeftCenter : align);
        m_choice->setColAlignment(i, FlexGrid::General);
        // With two fixed rows the second heading is added in brackets unless it only repeats the
        // first: "Amount" over "Debit" gives "Amount(Debit)".
        if (grid->fixedRows() == 2) {
            const QString second = grid->textMatrix(1, i);
            if (second.trimmed() != heading.trimmed()) {
                heading = heading + QLatin1Char('(') + second + QLatin1Char(')');
            }
        }
        m_choice->setTextMatrix(0, i, heading);
        m_choice->setTextMatrix(1, i, TickMark);
    }
    fitGridColumns(*m_choice, *this);
    // A column without a heading is hidden and left unticked, so exportGrid leaves it out.
    for (int i = 0; i < cols; ++i) {
        if (m_choice->textMatrix(0, i).isEmpty()) {
            m_choice->setColWidth(i, 0);
            m_choice->setTextMatrix(1, i, {});
        }
    }
    m_title->setText(title);
    m_sheetName->setText(sheetName);
}

void ExportWindow::chooseColumn(int col)
{
    // Indexes outside the strip's columns are ignored.
    if (col < 0 || col >= m_choice->cols()) {
        return;
    }
    m_choice->setTextMatrix(1, col, TickMark);
    // A tick set by a click is centred; the ticks set by configure keep the general alignment.
    m_choice->setColAlignment(col, FlexGrid::CenterCenter);
}

void ExportWindow::leaveOutColumn(int col)
{
    if (col < 0 || col >= m_choice->cols()) {
        return;
    }
    m_choice->setTextMatrix(1, col, {});
}

void ExportWindow::browseForWorkbook()
{
    // Starts in the application data folder when no name is typed, else in the folder of the typed
    // path as workbookPath resolves it, so a relative name starts under the data folder too.
    // Overwriting is not confirmed.
    QString folder =
        m_fileName->text().isEmpty() ? appDataFolder() : QFileInfo(workbookPath()).absolutePath();
    const QString chosen = QFileDialog::getSaveFileName(
        this, QString(), folder, QStringLiteral("Excel Flie *.xlsx (*.xlsx);;All flie *.* (*)"),
        nullptr, QFileDialog::DontConfirmOverwrite);
    if (!chosen.isEmpty()) {
        m_fileName->setText(QDir::toNativeSeparators(chosen));
    }
}

QString ExportWindow::workbookPath() const
{
    // The box shows native separators, so the text is turned back to forward slashes before use.
    const QString typed = xlsxFileName(QDir::fromNativeSeparators(m_fileName->text()));
    if (QFileInfo(typed).isAbsolute()) {
        return typed;
    }
    return QDir(appDataFolder()).filePath(typed);
}

bool ExportWindow::exportGrid(FlexGrid *grid, const QString &title, const QString &sheetName)
{
    m_lastError.clear();
    // The only failure that shows its own message, and the only one that leaves m_lastError empty.
    if (m_fileName->text().isEmpty()) {
        m_report.prompter.message(QStringLiteral("请确定输出的文件名"), {}, MsgIcon::None);
        return false;
    }
    if (!grid) {
        m_lastError = QStringLiteral("要输出的表格已经关闭");
        return false;
    }
    GridExportLayout layout;
    // Bounded by both column counts, since the grid may have gained or lost columns since
    // configure.
    for (int j = 0; j < grid->cols() && j < m_choice->cols(); ++j) {
        if (!m_choice->textMatrix(1, j).isEmpty()) {
            layout.columns.push_back(j);
        }
    }
    layout.title = title;
    layout.subtitle = m_subtitle;
    layout.today = m_report.clock.today();
    const QString path = workbookPath();
    // The failure comes back as text, empty when the write went through; the workbook is opened
    // only then.
    m_lastError =
        workbookWriteFailure([&] { exportGridToWorkbook(*grid, layout, path, sheetName); });
    if (!m_lastError.isEmpty()) {
        return false;
    }
    if (m_openWorkbook->isChecked()) {
        m_report.shell.openFile(path);
    }
    return true;
}

void ExportWindow::exportAndClose()
{
    // Both must be filled before anything is written; the file name is checked in exportGrid.
    if (m_title->text().isEmpty() || m_sheetName->text().isEmpty()) {
        m_report.prompter.message(QStringLiteral("请输入标题内容"), {}, MsgIcon::None);
        return;
    }
    // The window stays open after a failure, so the export can be tried again with the same
    // choices.
    if (exportGrid(m_grid, m_title->text(), m_sheetName->text())) {
        UnloadWindow(this);
    } else if (!m_lastError.isEmpty()) {
        // (A missing file name was asked for already: one message is enough.)
        m_report.prompter.message(QStringLiteral("输出到Execl失败: ") + m_lastError, {},
                                  MsgIcon::Information);
    }
}

ExportWindow *showExportWindow(const ReportContext &report, FlexGrid &grid,
                               const QString &tableName, const QString &title, QWidget *caller)
{
    // The grid stands in for a missing caller, both as the parent of a new window and, through its
    // top-level window, as the window it is shown for; the table name becomes the sheet name.
    ExportWindow *w = ExportWindow::instance(report, caller ? caller : &grid);
    w->configure(&grid, tableName, title);
    w->showFor(caller ? caller : grid.window());
    return w;
}

} // namespace fin
