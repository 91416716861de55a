#include "ExportWindow.h"

#include "GridExport.h"
#include "ReportWindows.h"
#include "app/WindowUtils.h"
#include "platform/Clock.h"
#include "platform/FlexGrid.h"
#include "platform/Prompter.h"
#include "platform/Shell.h"
#include "platform/Workbook.h"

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

QPointer<frmToExcel> &theWindow()
{
    static QPointer<frmToExcel> window;
    return window;
}

const QString Tick = QStringLiteral("√");

} // namespace

frmToExcel *frmToExcel::instance(const ReportContext &report, QWidget *caller)
{
    QPointer<frmToExcel> &w = theWindow();
    if (!w) {
        w = new frmToExcel(report, caller ? caller->window() : nullptr);
    }
    return w;
}

frmToExcel::frmToExcel(const ReportContext &report, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_report(report)
{
    setObjectName(QStringLiteral("frmToExcel"));
    setWindowTitle(QStringLiteral("输出到Excel表"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const std::pair<QString, QString> buttons[] = {
        {QStringLiteral("输出"), QStringLiteral(" 输  出 ")},
        {QStringLiteral("退出"), QStringLiteral(" 退  出 ")}};
    for (const auto &[key, caption] : buttons) {
        QAction *a = m_toolbar->addAction(caption);
        a->setObjectName(key);
        const QString k = key;
        connect(a, &QAction::triggered, this, [this, k] { Toolbar1_ButtonClick(k); });
    }

    auto *fields = new QGridLayout;
    const QString labels[] = {QStringLiteral("Excel文件路径和名称"), QStringLiteral("文档标题"),
                              QStringLiteral("工作表名称")};
    for (int i = 0; i < 3; ++i) {
        m_text[i] = new QLineEdit(this);
        m_text[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
        fields->addWidget(new QLabel(labels[i], this), i, 0);
        fields->addWidget(m_text[i], i, 1);
    }
    m_browse = new QPushButton(QStringLiteral("..."), this);
    m_browse->setObjectName(QStringLiteral("Command1"));
    fields->addWidget(m_browse, 0, 2);
    connect(m_browse, &QPushButton::clicked, this, &frmToExcel::Command1_Click);

    m_check = new QCheckBox(QStringLiteral("输出时启动Microsoft Excel程序"), this);
    m_check->setObjectName(QStringLiteral("Check1"));
    m_check->setChecked(true);
    fields->addWidget(m_check, 3, 1);

    m_choice = new FlexGrid(this);
    m_choice->setObjectName(QStringLiteral("Grid1"));
    m_choice->setFixedRows(1);
    m_choice->setRows(2);
    m_choice->setCols(0);
    m_choice->setMinimumHeight(70);
    connect(m_choice, &FlexGrid::cellClicked, this, [this](int, int c) { Grid1_Click(c); });
    connect(m_choice, &FlexGrid::cellDoubleClicked, this,
            [this](int, int c) { Grid1_DblClick(c); });
    connect(m_choice->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &frmToExcel::Grid1_Click);
    connect(m_choice->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
            &frmToExcel::Grid1_DblClick);

    // Tab runs down the form: the path and its browse button, title, sheet.
    setTabOrder(m_text[0], m_browse);
    setTabOrder(m_browse, m_text[1]);
    setTabOrder(m_text[1], m_text[2]);
    setTabOrder(m_text[2], m_check);
    setTabOrder(m_check, m_choice);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 6);
    layout->addWidget(m_toolbar);
    layout->addLayout(fields);
    layout->addWidget(new QLabel(QStringLiteral("单击选择输出的列，双击取消"), this));
    layout->addWidget(m_choice, 1);
    resize(560, 300);
    Form_Load();
}

frmToExcel::~frmToExcel() = default;

QLineEdit *frmToExcel::Text1(int index) const
{
    return index >= 0 && index < 3 ? m_text[index] : nullptr;
}

void frmToExcel::Form_Load()
{
    CenterFormInMdi(this);
}

void frmToExcel::Show(QWidget *caller, bool modal)
{
    if (modal) {
        showModalToCaller(this, caller);
    } else {
        showBesideCaller(this, caller);
    }
}

void frmToExcel::Config(FlexGrid *MGrid, const QString &TableName, const QString &Title)
{
    m_grid = MGrid;
    const int cols = MGrid ? MGrid->cols() : 0;
    m_choice->setCols(cols);
    for (int i = 0; i < cols; ++i) {
        QString heading = MGrid->textMatrix(0, i);
        // A heading in the general alignment shows on the left; given so,
        // its column is fitted to it like the others.
        const int align = MGrid->colAlignment(i);
        m_choice->setFixedAlignment(i, align == FlexGrid::General ? FlexGrid::LeftCenter : align);
        m_choice->setColAlignment(i, FlexGrid::General);
        if (MGrid->fixedRows() == 2) {
            const QString second = MGrid->textMatrix(1, i);
            if (second.trimmed() != heading.trimmed()) {
                heading = heading + QLatin1Char('(') + second + QLatin1Char(')');
            }
        }
        m_choice->setTextMatrix(0, i, heading);
        m_choice->setTextMatrix(1, i, Tick);
    }
    fitGridColumns(*m_choice, *this);
    for (int i = 0; i < cols; ++i) {
        if (m_choice->textMatrix(0, i).isEmpty()) {
            m_choice->setColWidth(i, 0);
            m_choice->setTextMatrix(1, i, {});
        }
    }
    m_text[1]->setText(Title);
    m_text[2]->setText(TableName);
}

void frmToExcel::Grid1_Click(int col)
{
    if (col < 0 || col >= m_choice->cols()) {
        return;
    }
    m_choice->setTextMatrix(1, col, Tick);
    m_choice->setColAlignment(col, FlexGrid::CenterCenter);
}

void frmToExcel::Grid1_DblClick(int col)
{
    if (col < 0 || col >= m_choice->cols()) {
        return;
    }
    m_choice->setTextMatrix(1, col, {});
}

void frmToExcel::Command1_Click()
{
    QString folder =
        m_text[0]->text().isEmpty() ? appDataFolder() : QFileInfo(workbookPath()).absolutePath();
    const QString chosen = QFileDialog::getSaveFileName(
        this, QString(), folder, QStringLiteral("Excel Flie *.xlsx (*.xlsx);;All flie *.* (*)"),
        nullptr, QFileDialog::DontConfirmOverwrite);
    if (!chosen.isEmpty()) {
        m_text[0]->setText(QDir::toNativeSeparators(chosen));
    }
}

QString frmToExcel::workbookPath() const
{
    const QString typed = xlsxFileName(QDir::fromNativeSeparators(m_text[0]->text()));
    if (QFileInfo(typed).isAbsolute()) {
        return typed;
    }
    return QDir(appDataFolder()).filePath(typed);
}

bool frmToExcel::To_Execl(FlexGrid *grid, const QString &Caption, const QString &ExName)
{
    m_lastError.clear();
    if (m_text[0]->text().isEmpty()) {
        m_report.prompter.message(QStringLiteral("请确定输出的文件名"), {}, MsgIcon::None);
        return false;
    }
    if (!grid) {
        m_lastError = QStringLiteral("要输出的表格已经关闭");
        return false;
    }
    GridExportLayout layout;
    for (int j = 0; j < grid->cols() && j < m_choice->cols(); ++j) {
        if (!m_choice->textMatrix(1, j).isEmpty()) {
            layout.columns.push_back(j);
        }
    }
    layout.title = Caption;
    layout.subtitle = m_tag;
    layout.today = m_report.clock.today();
    const QString path = workbookPath();
    m_lastError = workbookWriteFailure([&] { exportGridToWorkbook(*grid, layout, path, ExName); });
    if (!m_lastError.isEmpty()) {
        return false;
    }
    if (m_check->isChecked()) {
        m_report.shell.openFile(path);
    }
    return true;
}

void frmToExcel::Toolbar1_ButtonClick(const QString &key)
{
    if (key == QStringLiteral("输出")) {
        if (m_text[1]->text().isEmpty() || m_text[2]->text().isEmpty()) {
            m_report.prompter.message(QStringLiteral("请输入标题内容"), {}, MsgIcon::None);
            return;
        }
        if (To_Execl(m_grid, m_text[1]->text(), m_text[2]->text())) {
            UnloadWindow(this);
        } else {
            m_report.prompter.message(QStringLiteral("输出到Execl失败: ") + m_lastError, {},
                                      MsgIcon::Information);
        }
    } else if (key == QStringLiteral("退出")) {
        UnloadWindow(this);
    }
}

frmToExcel *showExportWindow(const ReportContext &report, FlexGrid &grid, const QString &tableName,
                             const QString &title, QWidget *caller)
{
    frmToExcel *w = frmToExcel::instance(report, caller ? caller : &grid);
    w->Config(&grid, tableName, title);
    w->Show(caller ? caller : grid.window());
    return w;
}

} // namespace fin
