/*
 * Builds four MDI query windows over receipt books and registers a factory for each. Each
 * constructor lays out its controls with the local helpers, names every control and connects
 * signals through lambdas to plain member handlers, then loads its starting data. Every data read
 * goes through the window's ReceiptQueries on the session database, inside guarded with the
 * session's prompter. The two statistics windows share a button panel that calls Command4_Click,
 * Command6_Click and Command3_Click, and a seven-panel status bar. Both maximise themselves when
 * their sub-window becomes active.
 */
#include "QueryWindows.h"

#include "app/WindowUtils.h"
#include "platform/FlexGrid.h"
#include "platform/Prompter.h"
#include "platform/TextRules.h"
#include "receipts/settings/DepartmentTree.h"
#include "report/ExportWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace fin {

namespace {

// Sets the object name and returns the same pointer, so a control can be created, named and
// assigned in one expression.
template<typename T> T *named(T *control, const QString &name)
{
    control->setObjectName(name);
    return control;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &caption)
{
    return named(new QPushButton(caption, parent), name);
}


// Does nothing when the window's parent is not a QMdiSubWindow.
void maximiseSubWindow(QWidget *window)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget())) {
        sub->showMaximized();
    }
}

// Sets the grid's heading row: each heading with its alignment (data and
// heading alike) and a starting width that fits it; data rows dropped.
void setGridColumns(FlexGrid &grid, const QStringList &headings, const std::vector<int> &aligns)
{
    grid.setRows(1);
    grid.setCols(static_cast<int>(headings.size()));
    const QFontMetrics metrics(grid.font());
    for (int c = 0; c < headings.size(); ++c) {
        // Missing alignments fall back to General. The 票据库存情况统计 grid passes two, so all its type
        // columns are General with CenterCenter headings.
        const int align = c < static_cast<int>(aligns.size()) ? aligns[c] : FlexGrid::General;
        grid.setTextMatrix(0, c, headings[c]);
        grid.setColAlignment(c, align);
        grid.setFixedAlignment(c, align == FlexGrid::General ? FlexGrid::CenterCenter : align);
        // The starting width in twips is the heading's pixel width times TwipsPerPixel, plus 240;
        // an empty heading gets just 240.
        grid.setColWidth(c, metrics.horizontalAdvance(headings[c]) * FlexGrid::TwipsPerPixel + 240);
    }
}

// The table's title line (Label1) and its unit (Label2) above the grid.
void addTitle(QWidget *window, QBoxLayout *layout, const QString &title)
{
    auto *Label1 = named(new QLabel(title, window), QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont titleFont = Label1->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    Label1->setFont(titleFont);
    layout->addWidget(Label1);
    auto *Label2 = named(new QLabel(QStringLiteral("单位：本"), window), QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignRight);
    layout->addWidget(Label2);
}

// The button panel Picture1 of the statistics windows: 统计, 输出EXCEL, 退出,
// wired to the window's handlers.
template<typename W> QWidget *statisticsButtons(QWidget *parent, W *window)
{
    // W must provide Command4_Click, Command6_Click and Command3_Click. The panel parents all
    // three buttons, so they go with it.
    auto *Picture1 = named(new QWidget(parent), QStringLiteral("Picture1"));
    auto *buttons = new QHBoxLayout(Picture1);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto *Command4 = button(Picture1, QStringLiteral("Command4"), QStringLiteral("统计"));
    auto *Command6 = button(Picture1, QStringLiteral("Command6"), QStringLiteral("输出EXCEL"));
    auto *Command3 = button(Picture1, QStringLiteral("Command3"), QStringLiteral("退出"));
    buttons->addWidget(Command4);
    buttons->addWidget(Command6);
    buttons->addWidget(Command3);
    // With window as the connection context, each connection is dropped when the window is
    // destroyed.
    QObject::connect(Command4, &QPushButton::clicked, window,
                     [window] { window->Command4_Click(); });
    QObject::connect(Command6, &QPushButton::clicked, window,
                     [window] { window->Command6_Click(); });
    QObject::connect(Command3, &QPushButton::clicked, window,
                     [window] { window->Command3_Click(); });
    return Picture1;
}

QStatusBar *statusBarWithPanels(QWidget *window, QLabel *(&panels)[7], const QString &deptName,
                                const QString &postName, const QString &message, const Clock &clock)
{
    auto *bar = named(new QStatusBar(window), QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    // Panels 5 and 6 start empty and are handed to keepOnClock below.
    const QString texts[7] = {
        QStringLiteral("部门"), deptName, QStringLiteral("岗位"), postName, message, {}, {}};
    for (int i = 0; i < 7; ++i) {
        panels[i] = new QLabel(texts[i], bar);
        panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        // Only the message panel at index 4 gets stretch 1, so it takes the bar's spare width.
        if (i == 4) {
            bar->addWidget(panels[i], 1);
        } else {
            bar->addWidget(panels[i]);
        }
    }
    // Panel6 gets a date format and Panel7 an hour-and-minute format, both passed to keepOnClock
    // with the session's clock.
    keepOnClock(panels[5], clock, QStringLiteral("yyyy-MM-dd"));
    keepOnClock(panels[6], clock, QStringLiteral("HH:mm"));
    return bar;
}

} // namespace

// ---------------------------------------------------------------------------
// 管理处现有票据查询

frm管理处现有票据查询::frm管理处现有票据查询(Session &session, QWidget *parent)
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
    top->addWidget(named(new QLabel(QStringLiteral("部门"), this), QStringLiteral("Label1")));
    Combo1 = named(new QComboBox(this), QStringLiteral("Combo1"));
    Combo1->setMinimumWidth(260);
    top->addWidget(Combo1);
    top->addStretch(1);
    layout->addLayout(top);
    MSFlexGrid2 = named(new FlexGrid(this), QStringLiteral("MSFlexGrid2"));
    MSFlexGrid2->setFixedCols(1);
    // Eight headings and seven alignments: the empty eighth column gets General data and a
    // CenterCenter heading.
    setGridColumns(*MSFlexGrid2,
                   {QStringLiteral("序"), QStringLiteral("票据类型"), QStringLiteral("票据本编号"),
                    QStringLiteral("入库时间"), QStringLiteral("领用时间"),
                    QStringLiteral("票据号码范围"), QStringLiteral("份数"), QString()},
                   {FlexGrid::General, FlexGrid::General, FlexGrid::General, FlexGrid::LeftCenter,
                    FlexGrid::LeftCenter, FlexGrid::CenterCenter, FlexGrid::RightCenter});
    // setGridColumns left only the heading row; this adds one blank data row that shows until a
    // department is picked.
    MSFlexGrid2->setRows(2);
    layout->addWidget(MSFlexGrid2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *Command1 = button(this, QStringLiteral("Command1"), QStringLiteral("导出至Excel"));
    auto *Command3 = button(this, QStringLiteral("Command3"), QStringLiteral("退出"));
    buttons->addWidget(Command1);
    buttons->addWidget(Command3);
    layout->addLayout(buttons);

    // activated fires only on a user's pick, so the clear and setCurrentIndex(-1) in Form_Load
    // trigger nothing.
    connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    Form_Load();
}

void frm管理处现有票据查询::Form_Load()
{
    CenterFormInMdi(this);
    guarded(m_session.prompter(), [&] {
        Combo1->clear();
        for (const auto &[code, name] : m_queries.requisitioningDepartments()) {
            // Item text is the code, a space and the name; the item data is the bare code that
            // Combo1_Click reads back.
            Combo1->addItem(code + QLatin1Char(' ') + name, code);
        }
        Combo1->setCurrentIndex(-1);
    });
    // Zero width hides the empty eighth column. This runs outside guarded, so it happens even when
    // loading the departments fails.
    MSFlexGrid2->setColWidth(MSFlexGrid2->cols() - 1, 0);
    MSFlexGrid2->clearSelection();
}

void frm管理处现有票据查询::Combo1_Click()
{
    // Index -1 means nothing is picked, as right after Form_Load.
    if (Combo1->currentIndex() < 0) {
        return;
    }
    const QString code = Combo1->currentData().toString();
    guarded(m_session.prompter(), [&] {
        std::vector<QStringList> rows = m_queries.heldBooks(code);
        // Back to the heading row alone before the chosen department's rows are set.
        MSFlexGrid2->setRows(1);
        for (QStringList &row : rows) {
            row << QString(); // the hidden eighth column
        }
        MSFlexGrid2->setDataRows(std::move(rows));
        MSFlexGrid2->clearSelection();
        // Columns only widen to their texts; the eighth stays hidden.
        MSFlexGrid2->fitColumnsToTexts({.marginTwips = 90});
        // Fitting also sizes the empty eighth column to its 90-twip margin, so it is hidden again
        // here.
        MSFlexGrid2->setColWidth(MSFlexGrid2->cols() - 1, 0);
    });
}

void frm管理处现有票据查询::Command1_Click()
{
    showExportWindow(m_session.report(), *MSFlexGrid2, QStringLiteral("票据信息列表"),
                     QStringLiteral("票据信息列表"), this);
}

void frm管理处现有票据查询::Command3_Click()
{
    UnloadWindow(this);
}

// ---------------------------------------------------------------------------
// 票据使用查询

frm票据使用查询::frm票据使用查询(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_queries(session.db())
{
    setObjectName(QStringLiteral("frm票据使用查询"));
    setWindowTitle(QStringLiteral("票据使用查询"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(460, 400);

    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(
        named(new QLabel(QStringLiteral("票据本编号："), this), QStringLiteral("Label2")));
    Text2 = named(new QLineEdit(this), QStringLiteral("Text2"));
    row->addWidget(Text2, 1);
    layout->addLayout(row);
    row = new QHBoxLayout;
    row->addWidget(named(new QLabel(QStringLiteral("票据号码："), this), QStringLiteral("Label1")));
    Text1 = named(new QLineEdit(this), QStringLiteral("Text1"));
    row->addWidget(Text1, 1);
    auto *Command1 = button(this, QStringLiteral("Command1"), QStringLiteral("查询"));
    auto *Command2 = button(this, QStringLiteral("Command2"), QStringLiteral("关闭"));
    row->addWidget(Command1);
    row->addWidget(Command2);
    layout->addLayout(row);
    Text3 = named(new QPlainTextEdit(this), QStringLiteral("Text3"));
    Text3->setReadOnly(true);
    Text3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(Text3, 1);
    // The result box starts with only its heading line, the same text each query resets it to.
    showResult(QStringLiteral("票据信息："));

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    CenterFormInMdi(this);
}

void frm票据使用查询::showResult(const QString &text)
{
    // m_text keeps the look-up's CR LF line ends for resultText; only the displayed copy has them
    // turned into LF.
    m_text = text;
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text3->setPlainText(shown);
}

void frm票据使用查询::Command1_Click()
{
    // Reset first, so a look-up that ends in a notice leaves only the heading line.
    showResult(QStringLiteral("票据信息："));
    guarded(m_session.prompter(), [&] {
        // The book number from Text2 goes first and the receipt number from Text1 second; the
        // look-up itself judges empty fields and reports them through outcome.
        const ReceiptLookup found = m_queries.lookUpReceipt(Text2->text(), Text1->text());
        Prompter &p = m_session.prompter();
        // Every outcome except Found shows a notice and focuses the field to correct: Text2 for a
        // missing book number or an unknown receipt, Text1 for a missing receipt number.
        switch (found.outcome) {
        case ReceiptLookup::NoBookNumber:
            p.info(QStringLiteral("请输入入库单编号！"));
            Text2->setFocus();
            return;
        case ReceiptLookup::NoReceiptNumber:
            p.info(QStringLiteral("请输入票据编号！"));
            Text1->setFocus();
            return;
        case ReceiptLookup::NotFound:
            p.info(QStringLiteral("票据信息不存在！"));
            Text2->setFocus();
            return;
        case ReceiptLookup::Found:
            showResult(found.text);
            return;
        }
    });
}

void frm票据使用查询::Command2_Click()
{
    UnloadWindow(this);
}

// ---------------------------------------------------------------------------
// 票据库存情况统计

frm票据库存情况统计::frm票据库存情况统计(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_queries(session.db())
{
    setObjectName(QStringLiteral("frm票据库存情况统计"));
    setWindowTitle(QStringLiteral("票据库存情况统计"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 480);

    auto *layout = new QVBoxLayout(this);
    addTitle(this, layout, QStringLiteral("票据库存情况表"));
    MSFlexGrid1 = named(new FlexGrid(this), QStringLiteral("MSFlexGrid1"));
    // Two fixed columns, matching 序 and 票据状态, which BuildReceiptTypeColumns always puts first.
    MSFlexGrid1->setFixedCols(2);
    layout->addWidget(MSFlexGrid1, 1);
    auto *panelRow = new QHBoxLayout;
    panelRow->addStretch(1);
    panelRow->addWidget(statisticsButtons(this, this));
    layout->addLayout(panelRow);
    // The panel pointers are needed only for this call; the labels stay children of the status
    // bar.
    QLabel *panels[7] = {};
    layout->addWidget(statusBarWithPanels(this, panels, {}, {}, QStringLiteral("票据库存情况统计"),
                                          m_session.clock()));
    // Maximises the window each time its sub-window becomes the active MDI child.
    onBecomingActiveChild(this, [this] { maximiseSubWindow(this); });
    Form_Load();
}

void frm票据库存情况统计::Form_Load()
{
    BuildReceiptTypeColumns();
}

void frm票据库存情况统计::BuildReceiptTypeColumns()
{
    // Cleared so a rebuild never keeps codes from an earlier load.
    m_typeCodes.clear();
    QStringList headings{QStringLiteral("序"), QStringLiteral("票据状态")};
    guarded(m_session.prompter(), [&] {
        for (const ReceiptTypeColumn &t : m_queries.typesByCodeLength()) {
            // Codes and headings grow together, so code i belongs to grid column i + 2;
            // Command4_Click hands the codes to stockByState in that order.
            m_typeCodes << t.code;
            headings << t.heading();
        }
    });
    // Outside guarded: if the type query fails, the grid still gets 序 and 票据状态, plus any types
    // appended before the failure.
    setGridColumns(*MSFlexGrid1, headings, {FlexGrid::LeftCenter, FlexGrid::LeftCenter});
}

void frm票据库存情况统计::Form_Activate()
{
    maximiseSubWindow(this);
}

void frm票据库存情况统计::resizeEvent(QResizeEvent *event)
{
    // The base handler runs first, then the grid's columns are stretched again for the new size.
    QWidget::resizeEvent(event);
    StretchGridColumns(*MSFlexGrid1, 1, MSFlexGrid1->cols() - 1, 40);
}

void frm票据库存情况统计::Command4_Click()
{
    guarded(m_session.prompter(), [&] {
        BusyPointer busy;
        // Drops the old rows and keeps the headings that BuildReceiptTypeColumns set.
        MSFlexGrid1->setRows(1);
        MSFlexGrid1->setDataRows(m_queries.stockByState(m_typeCodes));
        MSFlexGrid1->clearSelection();
    });
}

void frm票据库存情况统计::Command6_Click()
{
    showExportWindow(m_session.report(), *MSFlexGrid1, QStringLiteral("票据库存情况表"),
                     QStringLiteral("票据库存情况表"), this);
}

void frm票据库存情况统计::Command3_Click()
{
    UnloadWindow(this);
}

// ---------------------------------------------------------------------------
// 部门票据领用汇总

frm部门票据领用汇总::frm部门票据领用汇总(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_queries(session.db())
{
    setObjectName(QStringLiteral("frm部门票据领用汇总"));
    setWindowTitle(QStringLiteral("部门票据领用汇总"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 600);

    auto *outer = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    outer->addLayout(body, 1);

    auto *Frame1 = named(new QWidget(this), QStringLiteral("Frame1"));
    // A fixed-width left panel holds the department tree, the type list and the buttons; the grid
    // on the right takes the remaining width.
    Frame1->setFixedWidth(280);
    auto *left = new QVBoxLayout(Frame1);
    left->setContentsMargins(0, 0, 0, 0);
    auto *deptHead = new QHBoxLayout;
    deptHead->addWidget(new QLabel(QStringLiteral("选择部门"), Frame1));
    deptHead->addStretch(1);
    Check1 = named(new QCheckBox(QStringLiteral("全选"), Frame1), QStringLiteral("Check1"));
    deptHead->addWidget(Check1);
    left->addLayout(deptHead);
    TreeView1 = named(new QTreeWidget(Frame1), QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    left->addWidget(TreeView1, 3);
    auto *typeHead = new QHBoxLayout;
    typeHead->addWidget(
        named(new QLabel(QStringLiteral("选择票据类型"), Frame1), QStringLiteral("Label4")));
    typeHead->addStretch(1);
    Check2 = named(new QCheckBox(QStringLiteral("全选"), Frame1), QStringLiteral("Check2"));
    typeHead->addWidget(Check2);
    left->addLayout(typeHead);
    TreeView2 = named(new QTreeWidget(Frame1), QStringLiteral("TreeView2"));
    TreeView2->setHeaderHidden(true);
    // Type items form a flat list, so the root decoration is turned off.
    TreeView2->setRootIsDecorated(false);
    left->addWidget(TreeView2, 2);
    left->addWidget(statisticsButtons(Frame1, this));
    body->addWidget(Frame1);

    auto *right = new QVBoxLayout;
    addTitle(this, right, QStringLiteral("部门票据领用汇总表"));
    MSFlexGrid1 = named(new FlexGrid(this), QStringLiteral("MSFlexGrid1"));
    setGridColumns(*MSFlexGrid1, {QStringLiteral("序"), QStringLiteral("部门名称")},
                   {FlexGrid::LeftCenter, FlexGrid::LeftCenter});
    // Only 序 and 部门名称 until the first count replaces the columns.
    MSFlexGrid1->setFixedCols(2);
    right->addWidget(MSFlexGrid1, 1);
    body->addLayout(right, 1);

    const LoginContext &login = m_session.login();
    StatusBar1 =
        statusBarWithPanels(this, Panel, login.DeptName + QLatin1Char(' '),
                            login.PostName + QLatin1Char(' '), QString(), m_session.clock());
    outer->addWidget(StatusBar1);

    connect(Check1, &QCheckBox::clicked, this, [this] { Check1_Click(); });
    connect(Check2, &QCheckBox::clicked, this, [this] { Check2_Click(); });
    // Only column-0 changes made by hand reach nodeCheck. m_settingTicks is true while code sets
    // ticks; without it, each programmatic tick would run this handler again for every item
    // touched.
    connect(TreeView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *node, int column) {
        if (column == 0 && !m_settingTicks) {
            nodeCheck(node);
        }
    });
    onBecomingActiveChild(this, [this] { maximiseSubWindow(this); });
    Form_Load();
}

void frm部门票据领用汇总::Form_Load()
{
    guarded(m_session.prompter(), [&] {
        RebuildDepartmentTree();
        if (TreeView1->topLevelItemCount() > 0) {
            TreeView1->topLevelItem(0)->setExpanded(true);
        }
        LoadReceiptTypeTree();
    });
}

void frm部门票据领用汇总::RebuildDepartmentTree()
{
    // Set before clear and the unchecking loop, so none of the itemChanged signals they raise runs
    // nodeCheck.
    m_settingTicks = true;
    TreeView1->clear();
    const std::vector<DepartmentTreeEntry> entries =
        loadDepartmentEntries(m_session.db(), DepartmentOrder::DisplayPosition);
    // Command4_Click later takes only ticked nodes whose key starts with '$', the marker passed
    // here.
    addDepartmentNodes(*TreeView1, entries, buildDepartmentTree(entries), QStringLiteral("$"));
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
        (*it)->setCheckState(0, Qt::Unchecked);
    }
    if (TreeView1->topLevelItemCount() > 0) {
        TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
    }
    m_settingTicks = false;
}

void frm部门票据领用汇总::LoadReceiptTypeTree()
{
    TreeView2->clear();
    const QIcon plain = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    const QIcon taxed = QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (const ReceiptTypeColumn &t : m_queries.typesByCode()) {
        auto *item = new QTreeWidgetItem(TreeView2);
        item->setText(0, t.heading());
        // Stored as 'P' followed by the code, e.g. code 01 gives P01; Command4_Click drops the
        // key's first character.
        item->setData(0, Qt::UserRole, QStringLiteral("P") + t.code);
        // Tax-controlled types get the drive icon, others the file icon.
        item->setIcon(0, t.taxControlled ? taxed : plain);
        item->setCheckState(0, Qt::Unchecked);
    }
}

void frm部门票据领用汇总::Form_Activate()
{
    maximiseSubWindow(this);
}

void frm部门票据领用汇总::nodeCheck(QTreeWidgetItem *node)
{
    const Qt::CheckState state = node->checkState(0);
    // While this is set, the itemChanged signals the cascade raises do not call nodeCheck again.
    m_settingTicks = true;
    // Depth-first: for a node with two children and one grandchild, all three get the node's
    // state, each child before its own children.
    std::function<void(QTreeWidgetItem *)> pass = [&](QTreeWidgetItem *parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            parent->child(i)->setCheckState(0, state);
            pass(parent->child(i));
        }
    };
    pass(node);
    m_settingTicks = false;
}

void frm部门票据领用汇总::Check1_Click()
{
    // Keeps each item's itemChanged from cascading through nodeCheck; the loop already reaches
    // every item.
    m_settingTicks = true;
    const Qt::CheckState state = Check1->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
        (*it)->setCheckState(0, state);
    }
    m_settingTicks = false;
}

void frm部门票据领用汇总::Check2_Click()
{
    // No flag is needed here: TreeView2's itemChanged is not connected.
    const Qt::CheckState state = Check2->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (QTreeWidgetItemIterator it(TreeView2); *it; ++it) {
        (*it)->setCheckState(0, state);
    }
}

void frm部门票据领用汇总::Command4_Click()
{
    BusyPointer busy;
    // Shown before the checks, so this text stays if either check returns early.
    Panel[4]->setText(QStringLiteral("正在进行统计，请稍候... "));
    std::vector<DepartmentPick> departments;
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
        const QString key = nodeKey(*it);
        if ((*it)->checkState(0) == Qt::Checked && key.startsWith(QLatin1Char('$'))) {
            const QString text = (*it)->text(0);
            // The code is the key without its '$'. The name is the text after the first space, so
            // 'A B' gives 'B'; a text with no space stays whole, since indexOf gives -1 and mid(0)
            // keeps everything.
            departments.push_back({key.mid(1), text.mid(text.indexOf(QLatin1Char(' ')) + 1)});
        }
    }
    if (departments.empty()) {
        m_session.prompter().info(QStringLiteral("请选择要统计的部门！"), QStringLiteral("提示"));
        return;
    }
    QStringList codes;
    QStringList headings{QStringLiteral("序"), QStringLiteral("部门名称")};
    // Codes and headings are appended together, so each ticked type's column lines up with its
    // code.
    for (QTreeWidgetItemIterator it(TreeView2); *it; ++it) {
        if ((*it)->checkState(0) == Qt::Checked) {
            codes << nodeKey(*it).mid(1);
            headings << (*it)->text(0);
        }
    }
    if (codes.isEmpty()) {
        m_session.prompter().info(QStringLiteral("请选择收费项目!"), QStringLiteral("提示！"));
        return;
    }
    const bool done = guarded(m_session.prompter(), [&] {
        // The query runs before setGridColumns clears the grid's rows.
        std::vector<QStringList> rows = m_queries.heldByDepartment(departments, codes);
        // Rebuilds the columns as 序, 部门名称 and the ticked types, dropping the previous rows; type
        // columns get General data and CenterCenter headings.
        setGridColumns(*MSFlexGrid1, headings, {FlexGrid::LeftCenter, FlexGrid::LeftCenter});
        MSFlexGrid1->setDataRows(std::move(rows));
        MSFlexGrid1->clearSelection();
        // Every column shows its whole texts; the type columns then share the
        // width left over.
        MSFlexGrid1->fitColumnsToTexts({.marginTwips = 90});
        StretchGridColumns(*MSFlexGrid1, 2, MSFlexGrid1->cols() - 1, 200);
    });
    // guarded's result decides whether the completion text replaces the in-progress text.
    if (done) {
        Panel[4]->setText(QStringLiteral("统计完成！ "));
    }
}

void frm部门票据领用汇总::Command6_Click()
{
    showExportWindow(m_session.report(), *MSFlexGrid1, QStringLiteral("部门票据领用汇总表"),
                     QStringLiteral("部门票据领用汇总表"), this);
}

void frm部门票据领用汇总::Command3_Click()
{
    UnloadWindow(this);
}

// ---------------------------------------------------------------------------

void registerReceiptQueryWindows(WindowRegistry &registry)
{
    // The factories only construct; each window loads its own data in its constructor. 票据使用查询 is
    // registered under the entry 票据使用情况.
    registry.add(
        QStringLiteral("管理处现有票据查询"),
        {[](Session &s, QWidget *parent) { return new frm管理处现有票据查询(s, parent); }, true});
    registry.add(
        QStringLiteral("票据使用情况"),
        {[](Session &s, QWidget *parent) { return new frm票据使用查询(s, parent); }, true});
    registry.add(
        QStringLiteral("票据库存情况统计"),
        {[](Session &s, QWidget *parent) { return new frm票据库存情况统计(s, parent); }, true});
    registry.add(
        QStringLiteral("部门票据领用汇总"),
        {[](Session &s, QWidget *parent) { return new frm部门票据领用汇总(s, parent); }, true});
}

} // namespace fin
