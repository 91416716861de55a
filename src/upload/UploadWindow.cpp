#include "upload/UploadWindow.h"

#include "upload/ImportLineBuilder.h"
#include "upload/ImportWorkbook.h"
#include "upload/MessageLineBuilder.h"
#include "upload/UploadLink.h"
#include "upload/UploadSettings.h"

#include "app/WindowUtils.h"
#include "platform/FlexGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSqlQuery>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace fin {

// Red text for the grid rows whose account has no outside account.
class LineColourDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSet<int> redRows; // view rows (data rows from 0)

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (redRows.contains(index.row())) {
            option->palette.setColor(QPalette::Text, QColor(255, 0, 0));
            option->palette.setColor(QPalette::HighlightedText, QColor(255, 0, 0));
        }
    }
};

namespace {

const QString Title = QStringLiteral("系统提示");
const QColor OddRowTint(208, 248, 255);

struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

QLabel *label(QWidget *parent, const QString &text, int index)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("Label1_%1").arg(index));
    return l;
}

QFrame *panel(QWidget *parent, const char *name)
{
    auto *f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    return f;
}

void setGridLayout(FlexGrid &grid, const QStringList &headings)
{
    grid.setRows(1);
    grid.setCols(int(headings.size()));
    grid.setHeadings(headings);
    const QFontMetrics fm(grid.font());
    for (int c = 0; c < headings.size(); ++c) {
        grid.setFixedAlignment(c, FlexGrid::CenterCenter);
        grid.setColAlignment(c, FlexGrid::LeftCenter);
        grid.setColWidth(c, fm.horizontalAdvance(headings[c]) * FlexGrid::TwipsPerPixel + 90);
    }
}

// The message lines as the link sends and marks them.
QList<upload::UploadLine> linkLines(const UploadLines &lines)
{
    QList<upload::UploadLine> out;
    out.reserve(lines.size());
    for (const UploadLine &line : lines.lines()) {
        upload::UploadLine l;
        l.cells = line.cells;
        l.source.table = line.source.table == UploadSource::ReimbursementForm
                             ? upload::SourceTable::ReimbursementForm
                             : upload::SourceTable::IncomeVoucher;
        l.source.id = line.source.id;
        out.append(l);
    }
    return out;
}

QList<int> widths(const FlexGrid &grid)
{
    QList<int> out;
    for (int c = 0; c < grid.cols(); ++c) {
        out << grid.colWidth(c);
    }
    return out;
}

} // namespace

frm财务凭证上传::frm财务凭证上传(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("frm财务凭证上传"));
    setWindowTitle(QStringLiteral("财务凭证上传"));
    setFont(QFont(QStringLiteral("宋体"), 9));

    // Banner.
    QFrame *banner = panel(this, "Picture1");
    auto *bannerRow = new QHBoxLayout(banner);
    QLabel *title = label(banner, QStringLiteral("财务凭证上传处理"), 0);
    title->setFont(QFont(QStringLiteral("微软雅黑"), 14, QFont::Bold));
    bannerRow->addWidget(title);
    m_check2 = new QCheckBox(QStringLiteral("检查对应科目遗漏"), banner);
    m_check2->setObjectName(QStringLiteral("Check2"));
    m_check2->hide();
    bannerRow->addWidget(m_check2);
    m_redNotice =
        label(banner,
              QStringLiteral("说明：凭证列表中字体为红色，表示第三方软件对应科目没有设置，"
                             "所有凭证将不上传！"),
              4);
    m_redNotice->hide();
    bannerRow->addWidget(m_redNotice);
    bannerRow->addStretch();

    // Date range and department tree.
    QFrame *left = panel(this, "Picture2");
    auto *leftCol = new QVBoxLayout(left);
    leftCol->addWidget(label(left, QStringLiteral("请设定凭证日期范围"), 6));
    m_from = new QDateEdit(left);
    m_from->setObjectName(QStringLiteral("DTPicker1"));
    m_to = new QDateEdit(left);
    m_to->setObjectName(QStringLiteral("DTPicker2"));
    for (QDateEdit *d : {m_from, m_to}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    auto *fromRow = new QHBoxLayout;
    fromRow->addWidget(label(left, QStringLiteral("从"), 7));
    fromRow->addWidget(m_from, 1);
    auto *toRow = new QHBoxLayout;
    toRow->addWidget(label(left, QStringLiteral("至"), 8));
    toRow->addWidget(m_to, 1);
    leftCol->addLayout(fromRow);
    leftCol->addLayout(toRow);
    auto *treeHead = new QHBoxLayout;
    treeHead->addWidget(label(left, QStringLiteral("请选择部门"), 1));
    treeHead->addStretch();
    m_check1 = new QCheckBox(QStringLiteral("全选"), left);
    m_check1->setObjectName(QStringLiteral("Check1"));
    treeHead->addWidget(m_check1);
    leftCol->addLayout(treeHead);
    m_tree = new QTreeWidget(left);
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setHeaderHidden(true);
    leftCol->addWidget(m_tree, 1);
    m_ticks = std::make_unique<UploadTreeTicks>(*m_tree);

    // The list.
    QFrame *listPanel = panel(this, "Picture3");
    auto *listCol = new QVBoxLayout(listPanel);
    QLabel *heading = label(listPanel, QStringLiteral("待上传财务凭证列表"), 2);
    heading->setAlignment(Qt::AlignCenter);
    listCol->addWidget(heading);
    m_count = label(listPanel, QStringLiteral("部门"), 3);
    listCol->addWidget(m_count);
    m_grid = new FlexGrid(listPanel);
    m_grid->setObjectName(QStringLiteral("MSFlexGrid1"));
    m_colours = new LineColourDelegate(m_grid);
    m_grid->setItemDelegate(m_colours);
    listCol->addWidget(m_grid, 1);
    m_cashFlow = new FlexGrid(listPanel);
    m_cashFlow->setObjectName(QStringLiteral("MSFlexGrid2"));
    m_cashFlow->hide();
    m_wait = panel(listPanel, "Picture6");
    m_wait->setFrameShape(QFrame::Box);
    auto *waitRow = new QHBoxLayout(m_wait);
    auto *waitText = new QLabel(QStringLiteral("正在提取凭证数据，请稍等......"), m_wait);
    waitText->setObjectName(QStringLiteral("Label4"));
    waitRow->addWidget(waitText);
    m_wait->setAutoFillBackground(true);
    m_wait->hide();

    // Buttons.
    m_buttonBar = panel(this, "Picture4");
    auto *buttons = new QHBoxLayout(m_buttonBar);
    auto button = [this](const QString &caption, int index) {
        auto *b = new QPushButton(caption, m_buttonBar);
        b->setObjectName(QStringLiteral("Command%1").arg(index));
        return b;
    };
    m_list = button(QStringLiteral("凭证列表"), 1);
    m_upload = button(QStringLiteral("上传"), 3);
    m_upload->hide();
    m_export = button(QStringLiteral("导出Excel"), 7);
    m_exit = button(QStringLiteral("退出"), 2);
    m_progress = new QProgressBar(m_buttonBar);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->hide();
    QLabel *important =
        label(m_buttonBar,
              QStringLiteral("重要说明：凭证数据上传前，请确保第三方财务软件所需科目都已"
                             "建立对照表，否则会出现数据遗漏情况！"),
              5);
    important->hide();
    buttons->addWidget(m_list);
    buttons->addWidget(m_upload);
    buttons->addWidget(m_export);
    buttons->addWidget(m_progress, 1);
    buttons->addStretch();
    buttons->addWidget(m_exit);

    buildUploadPanel();

    auto *right = new QVBoxLayout;
    right->addWidget(listPanel, 1);
    right->addWidget(m_buttonBar);
    auto *body = new QHBoxLayout;
    body->addWidget(left);
    body->addLayout(right, 1);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(banner);
    outer->addLayout(body, 1);
    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    const LoginContext &login = m_session.login();
    for (const QString &text :
         {QStringLiteral("操作员"), login.UserName, QStringLiteral("部门"), login.DeptName,
          QStringLiteral("岗位"), login.PostName, QString()}) {
        status->addWidget(new QLabel(text, status));
    }
    auto *date = new QLabel(status);
    auto *time = new QLabel(status);
    status->addPermanentWidget(date);
    status->addPermanentWidget(time);
    keepOnClock(date, m_session.clock(), QStringLiteral("yyyy-MM-dd"));
    keepOnClock(time, m_session.clock(), QStringLiteral("HH:mm:ss"));
    outer->addWidget(status);

    connect(m_check1, &QCheckBox::clicked, this, [this] { Check1_Click(); });
    connect(m_check2, &QCheckBox::clicked, this, [this] { Check2_Click(); });
    connect(m_tree, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *node) { TreeView1_NodeCheck(node); });
    connect(m_list, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(m_exit, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(m_upload, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(m_export, &QPushButton::clicked, this, [this] { Command7_Click(); });
    connect(m_grid, &FlexGrid::cellClicked, this, [this] { MSFlexGrid1_Click(); });

    Form_Load();
}

frm财务凭证上传::~frm财务凭证上传() = default;

// The upload panel, hidden until 上传 opens it; the mouse drags it.
void frm财务凭证上传::buildUploadPanel()
{
    m_uploadPanel = panel(this, "Picture5");
    m_uploadPanel->setFrameShape(QFrame::Panel);
    m_uploadPanel->setFrameShadow(QFrame::Raised);
    m_uploadPanel->setAutoFillBackground(true);
    auto *grid = new QGridLayout(m_uploadPanel);
    auto caption = [this](const QString &text, int index) {
        auto *l = new QLabel(text, m_uploadPanel);
        l->setObjectName(QStringLiteral("Label2_%1").arg(index));
        return l;
    };
    auto field = [this](const char *name, bool readOnly) {
        auto *e = new QLineEdit(m_uploadPanel);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(readOnly);
        return e;
    };
    auto *closeIcon = new QToolButton(m_uploadPanel);
    closeIcon->setObjectName(QStringLiteral("Image1_0"));
    closeIcon->setText(QStringLiteral("×"));
    grid->addWidget(caption(QStringLiteral("凭证上传接口通讯状态"), 0), 0, 0, 1, 2);
    grid->addWidget(closeIcon, 0, 2, Qt::AlignRight);
    m_address = field("Text1_0", false);
    m_connect = new QPushButton(QStringLiteral("连接"), m_uploadPanel);
    m_connect->setObjectName(QStringLiteral("Command6"));
    grid->addWidget(caption(QStringLiteral("接口程序IP地址"), 1), 1, 0);
    grid->addWidget(m_address, 1, 1);
    grid->addWidget(m_connect, 1, 2);
    m_socketState = field("Text1_1", true);
    grid->addWidget(caption(QStringLiteral("接口程序通讯状态"), 2), 2, 0);
    grid->addWidget(m_socketState, 2, 1, 1, 2);
    m_connectionState = field("Text1_2", true);
    grid->addWidget(caption(QStringLiteral("接口程序连接状态"), 3), 3, 0);
    grid->addWidget(m_connectionState, 3, 1, 1, 2);
    auto *frame = new QGroupBox(QStringLiteral("上传状态"), m_uploadPanel);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto *frameGrid = new QGridLayout(frame);
    m_uploadProgress = field("Text2_0", true);
    m_uploadResult = field("Text2_1", true);
    frameGrid->addWidget(caption(QStringLiteral("上传过程"), 4), 0, 0);
    frameGrid->addWidget(m_uploadProgress, 0, 1);
    frameGrid->addWidget(caption(QStringLiteral("上传结果"), 5), 1, 0);
    frameGrid->addWidget(m_uploadResult, 1, 1);
    grid->addWidget(frame, 4, 0, 1, 3);
    m_awaiting = new QLabel(QStringLiteral("请等待接口回传凭证保存结果......"), m_uploadPanel);
    m_awaiting->setObjectName(QStringLiteral("Label3"));
    m_awaiting->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    m_awaiting->hide();
    grid->addWidget(m_awaiting, 5, 0, 1, 3);
    m_start = new QPushButton(QStringLiteral("开始上传"), m_uploadPanel);
    m_start->setObjectName(QStringLiteral("Command5"));
    m_closePanel = new QPushButton(QStringLiteral("关闭"), m_uploadPanel);
    m_closePanel->setObjectName(QStringLiteral("Command4"));
    grid->addWidget(m_start, 6, 1, Qt::AlignRight);
    grid->addWidget(m_closePanel, 6, 2);
    m_uploadPanel->adjustSize();
    m_uploadPanel->installEventFilter(this);
    m_uploadPanel->hide();

    connect(m_connect, &QPushButton::clicked, this, [this] { Command6_Click(); });
    connect(m_start, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(m_closePanel, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(closeIcon, &QToolButton::clicked, this, [this] { Command4_Click(); });
}

bool frm财务凭证上传::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_uploadPanel) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressPoint = static_cast<QMouseEvent *>(event)->position().toPoint();
            m_dragging = true;
        } else if (event->type() == QEvent::MouseMove && m_dragging) {
            m_uploadPanel->move(m_uploadPanel->pos() +
                                static_cast<QMouseEvent *>(event)->position().toPoint() -
                                m_pressPoint);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_dragging = false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frm财务凭证上传::setSaveFileChooser(std::unique_ptr<upload::SaveFileChooser> chooser)
{
    m_chooser = std::move(chooser);
}

void frm财务凭证上传::Form_Load()
{
    const QDate today = m_session.clock().today();
    m_from->setDate(today.addMonths(-1));
    m_to->setDate(today);
    setGridLayout(*m_grid, importHeadings());
    m_grid->setColWidth(ImportColumnCount - 2, 0);
    m_grid->setColWidth(ImportColumnCount - 1, 0);
    setGridLayout(*m_cashFlow, cashFlowHeadings());
    CenterFormInMdi(this);
}

void frm财务凭证上传::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Form_Activate();
}

void frm财务凭证上传::Form_Activate()
{
    if (m_prepared) {
        return;
    }
    guarded(m_session.prompter(), [this] {
        Database &db = m_session.db();
        const auto voucherStart = readSystemSetting(db, UploadSetting::VoucherStartMonth);
        std::optional<QString> formStart;
        if (voucherStart) {
            formStart = readSystemSetting(db, UploadSetting::FormStartMonth);
        }
        if (!voucherStart || !formStart) {
            m_session.prompter().info(
                voucherStart
                    ? QStringLiteral("上传接口的财务凭证报销单报批起始年月没有设置,"
                                     "请先设置报销单报批起始年月!")
                    : QStringLiteral("上传接口的财务凭证起始年月没有设置,请先设置凭证起始年月!"),
                Title);
            // Closed once the menu's show has returned.
            QTimer::singleShot(0, this, [this] { UnloadWindow(this); });
            return;
        }
        m_voucherStartMonth = *voucherStart;
        m_formStartMonth = *formStart;
        m_prepared = true;
        LoadDepartments();
    });
}

void frm财务凭证上传::LoadDepartments()
{
    const QSignalBlocker block(m_tree);
    m_tree->clear();
    m_ticks = std::make_unique<UploadTreeTicks>(*m_tree);
    m_departments = loadUploadDepartments(m_session.db());
    addDepartmentNodes(*m_tree, m_departments, buildDepartmentTree(m_departments),
                       QStringLiteral("$"));
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        (*it)->setFlags((*it)->flags() | Qt::ItemIsUserCheckable);
        (*it)->setCheckState(0, Qt::Unchecked);
        if ((*it)->parent()) {
            (*it)->setIcon(0, QApplication::style()->standardIcon(QStyle::SP_FileIcon));
        }
    }
    QTreeWidgetItemIterator first(m_tree);
    if (*first && (*first)->childCount() + m_tree->topLevelItemCount() >= 2) {
        (*first)->setExpanded(true);
    }
}

void frm财务凭证上传::TreeView1_NodeCheck(QTreeWidgetItem *node)
{
    if (node) {
        m_ticks->nodeChecked(node);
    }
}

void frm财务凭证上传::Check1_Click()
{
    m_ticks->selectAll(m_check1->isChecked());
}

void frm财务凭证上传::Check2_Click()
{
    m_redNotice->setVisible(m_check2->isChecked());
}

QStringList frm财务凭证上传::tickedCodes() const
{
    QStringList codes;
    for (QTreeWidgetItem *node : m_ticks->tickedNodes()) {
        codes << node->text(0).section(QLatin1Char(' '), 0, 0);
    }
    return codes;
}

void frm财务凭证上传::Command1_Click()
{
    if (m_to->date() < m_from->date()) {
        m_session.prompter().info(QStringLiteral("截至日期不能小于开始日期，请重新设定日期范围！"),
                                  Title);
        m_to->setFocus();
        return;
    }
    WaitCursor wait;
    m_unmapped = false;
    m_count->setText(QStringLiteral("正在读取上传凭证明细数据,请稍等..."));
    m_wait->adjustSize();
    QWidget *listPanel = m_grid->parentWidget();
    m_wait->move((listPanel->width() - m_wait->width()) / 2,
                 (listPanel->height() - m_wait->height()) / 2);
    m_wait->show();
    m_wait->raise();
    QApplication::processEvents();
    m_lines = UploadLines(UploadLayout::Import);
    showLines();
    // A failing statement leaves no part of a list behind.
    if (!guarded(m_session.prompter(), [this] {
            listIncomeVoucherLines(m_session.db(), m_session.prompter(), m_voucherStartMonth,
                                   m_from->date(), m_to->date(), tickedCodes(), m_lines);
        })) {
        m_lines.clear();
    }
    showLines();
    m_count->setText(QStringLiteral("凭证明细数据共【%1】条").arg(m_lines.size()));
    m_wait->hide();
}

void frm财务凭证上传::ListMessageLines()
{
    m_unmapped = false;
    m_lines = UploadLines(UploadLayout::Message);
    std::vector<UploadDepartment> departments;
    for (QTreeWidgetItem *node : m_ticks->tickedNodes()) {
        const QString text = node->text(0);
        departments.push_back(
            {text.section(QLatin1Char(' '), 0, 0), text.section(QLatin1Char(' '), 1)});
    }
    if (!guarded(m_session.prompter(), [&] {
            listMessageLines(m_session.db(), m_session.prompter(), m_voucherStartMonth,
                             m_formStartMonth, m_check2->isChecked(), departments, m_lines);
        })) {
        m_lines.clear();
    }
    m_unmapped = m_lines.anyUnmapped();
    showLines();
    m_count->setText(QStringLiteral("凭证明细数据共【%1】条").arg(m_lines.size()));
}

// Shows the model: headings of its layout, its rows, red unmapped lines and
// tinted odd rows in the message layout; columns only ever widen.
void frm财务凭证上传::showLines()
{
    const bool message = m_lines.layout() == UploadLayout::Message;
    if (m_grid->cols() != m_lines.columnCount()) {
        setGridLayout(*m_grid, m_lines.headings());
        if (!message) {
            m_grid->setColWidth(ImportColumnCount - 2, 0);
            m_grid->setColWidth(ImportColumnCount - 1, 0);
        }
    }
    std::vector<QStringList> rows;
    rows.reserve(size_t(m_lines.size()));
    m_colours->redRows.clear();
    for (int i = 0; i < m_lines.size(); ++i) {
        rows.push_back(m_lines.lines()[i].cells);
        if (m_lines.lines()[i].unmapped) {
            m_colours->redRows.insert(i);
        }
    }
    m_grid->setDataRows(std::move(rows));
    const int shown = message ? MessageColumnCount - 10 : ImportColumnCount - 2;
    if (message) {
        for (int r = 1; r <= m_lines.size(); r += 2) {
            for (int c = 0; c < shown; ++c) {
                m_grid->setCellBackColor(r, c, OddRowTint);
            }
        }
    }
    // The text, the margins the grid draws around it and the grid line, then 90
    // twips: without the margins a date or a long summary is cut short.
    const QFontMetrics fm(m_grid->font());
    const int margins = m_grid->cellTextPadding() + (m_grid->showGrid() ? 1 : 0);
    std::vector<int> widths(size_t(shown), 0);
    for (const UploadLine &line : m_lines.lines()) {
        for (int c = 0; c < shown; ++c) {
            widths[size_t(c)] = std::max(widths[size_t(c)], fm.horizontalAdvance(line.cells[c]));
        }
    }
    for (int c = 0; c < shown; ++c) {
        const int wanted = (widths[size_t(c)] + margins) * FlexGrid::TwipsPerPixel + 90;
        if (!m_lines.isEmpty() && wanted > m_grid->colWidth(c)) {
            m_grid->setColWidth(c, wanted);
        }
    }
}

void frm财务凭证上传::MSFlexGrid1_Click()
{
    m_grid->setCol(0);
}

void frm财务凭证上传::Command2_Click()
{
    m_prepared = false;
    UnloadWindow(this);
}

void frm财务凭证上传::Command3_Click()
{
    // The link sends lines of the message layout only.
    if (m_lines.isEmpty() || m_lines.layout() != UploadLayout::Message) {
        return;
    }
    Prompter &prompter = m_session.prompter();
    prompter.warning(QStringLiteral("请确保第三方财务软件所需会计科目已建立科目对照表！"), Title);
    if (m_unmapped) {
        prompter.info(QStringLiteral("上传凭证列表中存在\r\n无第三方对应科目的凭证数据\r\n"
                                     "请去设置第三方软件对应科目! "),
                      Title);
        return;
    }
    guarded(prompter, [&] {
        QSqlQuery row =
            m_session.db().query(QStringLiteral("SELECT Value FROM SystemSetup WHERE Code = ?"),
                                 {UploadSetting::InterfaceAddress});
        if (!row.next()) {
            prompter.info(QStringLiteral("第三方财务软件接口地址没有设置,请先设置接口IP地址!"),
                          QStringLiteral("系统提示:"));
            return;
        }
        if (!m_link) {
            m_link = std::make_unique<upload::UploadLink>(
                m_session.db(), prompter, m_session.clock(), m_session.login().UserCode);
            connect(m_link.get(), &upload::UploadLink::statusChanged, this,
                    [this] { showLinkStatus(); });
            connect(m_link.get(), &upload::UploadLink::linesMarked, this, [this] {
                m_lines.clear();
                showLines();
                m_count->setText(QStringLiteral("凭证明细数据共【0】条"));
            });
        }
        m_address->setText(variantToText(row.value(0)));
        m_uploadPanel->adjustSize();
        m_uploadPanel->move((width() - m_uploadPanel->width()) / 2,
                            (height() - m_uploadPanel->height()) / 2);
        m_uploadPanel->show();
        m_uploadPanel->raise();
        m_socketState->clear();
        m_connectionState->clear();
        m_uploadResult->clear();
        m_uploadProgress->setText(QStringLiteral("等待上传"));
        m_start->setEnabled(true);
        m_closePanel->setEnabled(true);
        m_buttonBar->setEnabled(false);
    });
}

void frm财务凭证上传::showLinkStatus()
{
    m_socketState->setText(m_link->socketStatus());
    m_connectionState->setText(m_link->connectionStatus());
    m_uploadProgress->setText(m_link->progressText());
    m_uploadResult->setText(m_link->resultText());
    m_start->setEnabled(m_link->canStart());
    m_closePanel->setEnabled(m_link->canClose());
    m_awaiting->setVisible(m_link->awaitingResult());
}

void frm财务凭证上传::Command6_Click()
{
    m_link->connectTo(m_address->text());
}

void frm财务凭证上传::Command5_Click()
{
    m_link->startUpload(linkLines(m_lines));
}

void frm财务凭证上传::Command4_Click()
{
    if (m_link) {
        m_link->close();
    }
    m_uploadPanel->hide();
    m_buttonBar->setEnabled(true);
}

void frm财务凭证上传::Command7_Click()
{
    if (m_lines.isEmpty() || m_lines.layout() != UploadLayout::Import) {
        return;
    }
    upload::ImportWorkbookInput input;
    input.voucherRows = m_lines.rows();
    input.voucherWidths = widths(*m_grid);
    input.cashFlowHeadings = cashFlowHeadings();
    input.cashFlowWidths = widths(*m_cashFlow);
    if (!m_chooser) {
        m_chooser = std::make_unique<upload::QtSaveFileChooser>(this);
    }
    for (QPushButton *b : {m_list, m_exit, m_export}) {
        b->hide();
    }
    // The bar appears once the file is chosen and the writing starts.
    guarded(m_session.prompter(), [&] {
        upload::exportImportWorkbook(input, m_from->date(), m_to->date(), *m_chooser,
                                     m_session.prompter(), [this](int row, int rows) {
                                         if (m_progress->isHidden()) {
                                             m_progress->setRange(0, rows);
                                             m_progress->show();
                                         }
                                         m_progress->setValue(row);
                                     });
    });
    m_progress->hide();
    for (QPushButton *b : {m_list, m_exit, m_export}) {
        b->show();
    }
}

void registerUploadWindows(WindowRegistry &registry)
{
    registry.add(
        QStringLiteral("财务凭证上传"),
        {[](Session &s, QWidget *parent) { return new frm财务凭证上传(s, parent); }, false});
}

} // namespace fin
