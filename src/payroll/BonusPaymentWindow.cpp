#include "payroll/BonusPaymentWindow.h"

#include "app/WindowUtils.h"
#include "payroll/BonusPrint.h"
#include "payroll/PayrollGrid.h"
#include "platform/FlexGrid.h"
#include "platform/TextRules.h"

#include <algorithm>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fin {

namespace {

const int BankCol = 4;
const int CardCol = 5;
const int ViewCol = 14;
// The names panel keeps its designed size (10665 by 7785 twips).
const QSize NamesPanelSize(711, 519);

const int L = FlexGrid::LeftCenter;
const int R = FlexGrid::RightCenter;
const int C = FlexGrid::CenterCenter;
const int G = FlexGrid::General;

// Draws the cells of its column in blue.
class BlueText final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->palette.setColor(QPalette::Text, QColor(0, 0, 255));
        option->palette.setColor(QPalette::HighlightedText, QColor(0, 0, 255));
    }
};

QString dateText(const QDate &d)
{
    return d.isValid() ? dateTextIso(d) : QString();
}

QWidget *panel(QWidget *parent, const char *name)
{
    auto *w = new QFrame(parent);
    w->setFrameShape(QFrame::StyledPanel);
    w->setObjectName(QString::fromLatin1(name));
    w->setAutoFillBackground(true);
    return w;
}

QPushButton *closeImage(QWidget *parent, const char *name)
{
    auto *b = new QPushButton(QStringLiteral("×"), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFlat(true);
    b->setFixedSize(20, 20);
    return b;
}

// Heading label, grid and a row of buttons at the bottom right, with an
// optional close picture at the top right.
void layOutListPanel(QWidget *p, const QString &title, FlexGrid *grid, QPushButton *close,
                     std::initializer_list<QPushButton *> buttons)
{
    auto *v = new QVBoxLayout(p);
    auto *head = new QHBoxLayout;
    head->addWidget(new QLabel(title, p));
    head->addStretch();
    if (close) {
        head->addWidget(close);
    }
    v->addLayout(head);
    v->addWidget(grid, 1);
    if (buttons.size() > 0) {
        auto *h = new QHBoxLayout;
        h->addStretch();
        for (QPushButton *b : buttons) {
            h->addWidget(b);
        }
        v->addLayout(h);
    }
}

} // namespace

frm奖金财务处理::frm奖金财务处理(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("frm奖金财务处理"));
    setWindowTitle(QStringLiteral("奖金财务处理"));
    setFont(QFont(QStringLiteral("宋体"), 9));

    const char *captions[] = {nullptr,    "支付清单列表", "已支付情况", "支付确认", "退出",
                              "打印清单", "导出清单",     nullptr,      "确定",     "返回",
                              "导出",     "关闭",         "查看详细",   "关闭",     "导出"};
    for (int i = 1; i <= 14; ++i) {
        if (i == 7) {
            continue;
        }
        m_cmd[i] = new QPushButton(QString::fromUtf8(captions[i]), this);
        m_cmd[i]->setObjectName(QStringLiteral("Command%1").arg(i));
    }
    const char *labels[] = {"未支付奖金单", "奖金支付处理", "经办人",     "支付方式",
                            "支付日期",     nullptr,        "支付日期 从"};
    for (int i = 0; i < 7; ++i) {
        if (labels[i]) {
            Label1[i] = new QLabel(QString::fromUtf8(labels[i]), this);
            Label1[i]->setObjectName(QStringLiteral("Label1(%1)").arg(i));
        }
    }

    // Top bar.
    auto *top = panel(this, "Picture1(0)");
    auto *topRow = new QHBoxLayout(top);
    QFont titleFont = Label1[1]->font();
    titleFont.setPointSize(14);
    titleFont.setBold(true);
    Label1[1]->setFont(titleFont);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    topRow->addWidget(Label1[1]);
    topRow->addWidget(m_cmd[5]);
    topRow->addWidget(m_cmd[6]);
    topRow->addStretch();
    topRow->addWidget(Label2);

    // Left panel: the tree, or the paid list over it.
    auto *left = panel(this, "Picture1(1)");
    m_leftStack = new QStackedLayout(left);
    m_treePage = new QWidget(left);
    auto *treeColumn = new QVBoxLayout(m_treePage);
    treeColumn->setContentsMargins(0, 0, 0, 0);
    treeColumn->addWidget(Label1[0]);
    TreeView1 = new QTreeWidget(m_treePage);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setRootIsDecorated(false);
    showWholeNodeTexts(*TreeView1);
    treeColumn->addWidget(TreeView1, 1);
    Check1 = new QCheckBox(QStringLiteral("全选"), m_treePage);
    Check1->setObjectName(QStringLiteral("Check1"));
    treeColumn->addWidget(Check1);
    m_leftStack->addWidget(m_treePage);

    m_grids[1] = makePayrollGrid(this, "MSFlexGrid1",
                                 {QStringLiteral("序   "), QStringLiteral("员工编号      "),
                                  QStringLiteral("姓名        "), QStringLiteral("金额          "),
                                  QStringLiteral("银行                "),
                                  QStringLiteral("卡号                            "), QString()},
                                 {C, L, L, R, L, L, L});
    m_grids[1]->setColWidth(BankCol, 1800);
    m_grids[1]->setColWidth(CardCol, 3200);
    m_grids[1]->setColWidth(6, 0);
    m_grids[2] = makePayrollGrid(this, "MSFlexGrid2",
                                 {QStringLiteral("序  "), QStringLiteral("发放编号            "),
                                  QStringLiteral("发放日期    "), QStringLiteral("经办人  "),
                                  QStringLiteral("支付方式")},
                                 {G, L, L, L, L});
    m_grids[3] = makePayrollGrid(
        this, "MSFlexGrid3",
        {QStringLiteral("序  "), QStringLiteral("编号        "),
         QStringLiteral("标题                "), QStringLiteral("制单部门        "),
         QStringLiteral("日期        "), QStringLiteral("总金额      "), QStringLiteral("总人数"),
         QStringLiteral("奖金项目    "), QStringLiteral("经费渠道          "),
         QStringLiteral("额度        "), QStringLiteral("基数        "),
         QStringLiteral("计税方式    "), QStringLiteral("审批日期    "),
         QStringLiteral("科目名称            "), QStringLiteral("查看")},
        {G, L, L, L, L, R, R, G, L, R, R, L, L, L, C});
    m_grids[3]->setItemDelegateForColumn(ViewCol, new BlueText(m_grids[3]));
    m_grids[4] =
        makePayrollGrid(this, "MSFlexGrid4",
                        {QStringLiteral("序  "), QStringLiteral("所在部门                "),
                         QStringLiteral("岗位                "), QStringLiteral("工号      "),
                         QStringLiteral("姓名      "), QStringLiteral("金额        ")},
                        {L, L, L, L, L, R});
    m_grids[5] = makePayrollGrid(
        this, "MSFlexGrid5",
        {QStringLiteral("序  "), QStringLiteral("所在部门                "),
         QStringLiteral("岗位                "), QStringLiteral("员工类别  "),
         QStringLiteral("工号      "), QStringLiteral("姓名      "), QStringLiteral("金额        "),
         QStringLiteral("身份证                  ")},
        {L, L, L, L, L, L, R, L});
    for (int n = 2; n <= 5; ++n) {
        m_grids[n]->setRows(2); // the heading and one empty row until filled
    }

    Picture2 = panel(left, "Picture2");
    layOutListPanel(Picture2, QStringLiteral("已支付列表"), m_grids[2], nullptr, {});
    m_leftStack->addWidget(Picture2);

    // The payment list, or the payout panel over it.
    auto *right = new QWidget(this);
    m_rightStack = new QStackedLayout(right);
    m_rightStack->addWidget(m_grids[1]);
    Picture4 = panel(right, "Picture4");
    layOutListPanel(Picture4, QStringLiteral("奖金单列表"), m_grids[3], nullptr, {m_cmd[12]});
    m_rightStack->addWidget(Picture4);
    Picture5 = panel(Picture4, "Picture5");
    auto *image1 = closeImage(Picture5, "Image1");
    layOutListPanel(Picture5, QStringLiteral("奖金名单列表"), m_grids[4], image1,
                    {m_cmd[10], m_cmd[11]});
    Picture5->resize(NamesPanelSize);
    Picture5->hide();
    Picture6 = panel(Picture4, "Picture6");
    auto *image2 = closeImage(Picture6, "Image2");
    layOutListPanel(Picture6, QStringLiteral("奖金名单列表"), m_grids[5], image2,
                    {m_cmd[14], m_cmd[13]});
    Picture6->hide();
    Picture4->installEventFilter(this);
    m_cmd[10]->setEnabled(false); // the names panel exports nothing

    Text2 = new QLineEdit(m_grids[1]->viewport());
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setFrame(false);
    Text2->hide();
    Text2->installEventFilter(this);

    // Bottom bar: the list buttons, or the date strip over them; then the
    // payment fields and buttons.
    auto *bottom = panel(this, "Picture1(2)");
    auto *bar = new QHBoxLayout(bottom);
    auto *barLeft = new QWidget(bottom);
    m_barStack = new QStackedLayout(barLeft);
    m_listButtons = new QWidget(barLeft);
    auto *listButtons = new QHBoxLayout(m_listButtons);
    listButtons->setContentsMargins(0, 0, 0, 0);
    listButtons->addWidget(m_cmd[2]);
    listButtons->addWidget(m_cmd[1]);
    m_barStack->addWidget(m_listButtons);
    Picture3 = panel(barLeft, "Picture3");
    auto *strip = new QHBoxLayout(Picture3);
    strip->setContentsMargins(0, 0, 0, 0);
    auto *to = new QLabel(QStringLiteral("至"), Picture3);
    strip->addWidget(Label1[6]);
    for (int i = 0; i < 2; ++i) {
        Text3[i] = new QLineEdit(Picture3);
        Text3[i]->setObjectName(QStringLiteral("Text3(%1)").arg(i));
        Text3[i]->setFixedWidth(textBoxWidth(*Text3[i], QStringLiteral("0000-00-00")));
        Command7[i] = new QPushButton(QStringLiteral("▾"), Picture3);
        Command7[i]->setObjectName(QStringLiteral("Command7(%1)").arg(i));
        Command7[i]->setFixedWidth(22);
        if (i == 1) {
            strip->addWidget(to);
        }
        strip->addWidget(Text3[i]);
        strip->addWidget(Command7[i]);
    }
    strip->addWidget(m_cmd[8]);
    strip->addWidget(m_cmd[9]);
    m_barStack->addWidget(Picture3);
    bar->addWidget(barLeft);
    bar->addStretch();
    DTPicker1 = new QDateEdit(bottom);
    DTPicker1->setObjectName(QStringLiteral("DTPicker1"));
    DTPicker1->setCalendarPopup(true);
    DTPicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    Combo1 = new QComboBox(bottom);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->addItems({QStringLiteral("银行卡"), QStringLiteral("现金")});
    Text1 = new QLineEdit(bottom);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setEnabled(false);
    Text1->setFixedWidth(textBoxWidth(*Text1, QStringLiteral("欧阳建国")));
    bar->addWidget(Label1[4]);
    bar->addWidget(DTPicker1);
    bar->addWidget(Label1[3]);
    bar->addWidget(Combo1);
    bar->addWidget(Label1[2]);
    bar->addWidget(Text1);
    bar->addWidget(m_cmd[3]);
    bar->addWidget(m_cmd[4]);
    // The bottom bar fits a 1024-pixel desk: these buttons may shrink to their
    // captions rather than keep the style's smallest button width.
    for (int i : {3, 4, 8, 9}) {
        const QFontMetrics metrics(m_cmd[i]->font());
        m_cmd[i]->setMinimumWidth(metrics.horizontalAdvance(m_cmd[i]->text()) + 24);
    }

    MonthView1 = new QCalendarWidget(this);
    MonthView1->setObjectName(QStringLiteral("MonthView1"));
    MonthView1->hide();

    auto *middle = new QHBoxLayout;
    middle->addWidget(left, 1);
    middle->addWidget(right, 3);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(top);
    outer->addLayout(middle, 1);
    outer->addWidget(bottom);

    connect(Check1, &QCheckBox::clicked, this, [this] { Check1_Click(); });
    connect(TreeView1, &QTreeWidget::itemChanged, this, [this] { TreeView1_NodeCheck(); });
    connect(m_cmd[1], &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(m_cmd[2], &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(m_cmd[3], &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(m_cmd[4], &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(m_cmd[5], &QPushButton::clicked, this, &frm奖金财务处理::Command5_Click);
    connect(m_cmd[6], &QPushButton::clicked, this, &frm奖金财务处理::Command6_Click);
    for (int i = 0; i < 2; ++i) {
        connect(Command7[i], &QPushButton::clicked, this, [this, i] { Command7_Click(i); });
    }
    connect(MonthView1, &QCalendarWidget::clicked, this,
            [this](const QDate &d) { MonthView1_DateClick(d); });
    connect(m_cmd[8], &QPushButton::clicked, this, [this] { Command8_Click(); });
    connect(m_cmd[9], &QPushButton::clicked, this, [this] { Command9_Click(); });
    connect(m_cmd[11], &QPushButton::clicked, this, [this] { Command11_Click(); });
    connect(image1, &QPushButton::clicked, this, [this] { Command11_Click(); });
    connect(m_cmd[12], &QPushButton::clicked, this, [this] { Command12_Click(); });
    connect(m_cmd[13], &QPushButton::clicked, this, [this] { Command13_Click(); });
    connect(image2, &QPushButton::clicked, this, [this] { Command13_Click(); });
    connect(m_cmd[14], &QPushButton::clicked, this, &frm奖金财务处理::Command14_Click);
    connect(m_grids[1], &FlexGrid::cellClicked, this, [this] { MSFlexGrid1_Click(); });
    connect(Text2, &QLineEdit::textChanged, this, [this] { Text2_Change(); });
    connect(m_grids[2], &FlexGrid::cellClicked, this, [this] { MSFlexGrid2_Click(); });
    connect(m_grids[3], &FlexGrid::cellClicked, this, [this] { MSFlexGrid3_Click(); });
    connect(m_grids[3], &FlexGrid::cellDoubleClicked, this, [this] { MSFlexGrid3_DblClick(); });

    // Maximised when it becomes the main window's active child; the main window
    // getting the focus back must not bring it to the front.
    onBecomingActiveChild(this, [this] { Form_Activate(); });
    Form_Load();
}

void frm奖金财务处理::Form_Load()
{
    const QDate today = m_session.clock().today();
    DTPicker1->setDate(today);
    Text1->setText(m_session.login().UserName);
    Combo1->setCurrentIndex(0);
    获取未支付奖金单();
    Text3[0]->setText(dateTextIso(today));
    Text3[1]->setText(dateTextIso(today));
}

bool frm奖金财务处理::event(QEvent *e)
{
    const bool handled = QWidget::event(e);
    if (isWindow() && e->type() == QEvent::WindowActivate) {
        Form_Activate();
    }
    return handled;
}

bool frm奖金财务处理::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == Picture4 && e->type() == QEvent::Resize) {
        placeNamesPanels();
    } else if (watched == Text2 && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Text2_KeyPress(13);
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void frm奖金财务处理::Form_Activate()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        if (!sub->isMaximized()) {
            sub->showMaximized();
        }
    } else if (isWindow() && !isMaximized()) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

void frm奖金财务处理::placeNamesPanels()
{
    const QSize inner = Picture4->size();
    Picture5->move(int((inner.width() - Picture5->width()) / 2.5),
                   (inner.height() - Picture5->height()) / 3);
    Picture6->setGeometry(0, 0, inner.width(), inner.height());
}

// ---- the payment list ----

void frm奖金财务处理::setListControls(bool enabled)
{
    m_cmd[3]->setEnabled(enabled);
    Combo1->setEnabled(enabled);
    DTPicker1->setEnabled(enabled);
    for (int i = 2; i <= 4; ++i) {
        Label1[i]->setEnabled(enabled);
    }
}

void frm奖金财务处理::setNoList(bool withOutputButtons)
{
    m_grids[1]->setRows(1);
    m_rows.clear();
    m_builtFrom.clear();
    setListControls(false);
    if (withOutputButtons) {
        m_cmd[5]->setEnabled(false);
        m_cmd[6]->setEnabled(false);
    }
    Label2->clear();
}

void frm奖金财务处理::获取未支付奖金单()
{
    {
        const QSignalBlocker block(TreeView1);
        TreeView1->clear();
    }
    guarded(m_session.prompter(), [&] {
        const QSignalBlocker block(TreeView1);
        for (const BonusSheetNode &node : BonusPayments(m_session.db()).unpaidSheets()) {
            auto *item = new QTreeWidgetItem(TreeView1, {node.text});
            item->setData(0, Qt::UserRole, node.number);
            item->setCheckState(0, Qt::Unchecked);
        }
    });
    setNoList(true);
}

void frm奖金财务处理::Check1_Click()
{
    {
        const QSignalBlocker block(TreeView1);
        for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
            TreeView1->topLevelItem(i)->setCheckState(0, Check1->isChecked() ? Qt::Checked
                                                                             : Qt::Unchecked);
        }
    }
    setNoList(true);
}

void frm奖金财务处理::TreeView1_NodeCheck()
{
    setNoList(false);
}

QStringList frm奖金财务处理::tickedSheets() const
{
    QStringList sheets;
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = TreeView1->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked) {
            sheets << item->data(0, Qt::UserRole).toString();
        }
    }
    return sheets;
}

void frm奖金财务处理::Command1_Click()
{
    setHistoryPanels(false);
    const QStringList sheets = tickedSheets();
    if (sheets.isEmpty()) {
        m_session.prompter().message(QStringLiteral("没有选择任何奖金单，请选择奖金单"));
        return;
    }
    guarded(m_session.prompter(), [&] {
        m_session.db().ensureOpen();
        std::vector<BonusRow> rows = BonusPayments(m_session.db()).paymentList(sheets);
        std::vector<QStringList> cells;
        Money total;
        for (const BonusRow &r : rows) {
            cells.push_back({QString::number(cells.size() + 1), r.employee, r.name,
                             r.amount.toText(), r.bank, r.card, r.storedCards});
            total += r.amount;
        }
        m_grids[1]->setDataRows(std::move(cells));
        widenToTexts(*m_grids[1], BankCol);
        widenToTexts(*m_grids[1], CardCol);
        m_rows = std::move(rows);
        m_builtFrom = sheets;
        m_cmd[3]->setEnabled(false);
        if (!m_rows.empty()) {
            setListControls(true);
            m_cmd[5]->setEnabled(true);
            m_cmd[6]->setEnabled(true);
            Label2->setText(QStringLiteral("支付合计：") + total.toText());
        }
    });
}

void frm奖金财务处理::MSFlexGrid1_Click()
{
    Text2->hide();
    if (m_rows.empty() || m_grids[1]->col() < BankCol) {
        return;
    }
    openEditor();
}

void frm奖金财务处理::openEditor()
{
    FlexGrid *list = m_grids[1];
    Text2->setText(list->text());
    const QModelIndex cell = list->model()->index(list->row() - 1, list->col());
    Text2->setGeometry(list->visualRect(cell));
    Text2->show();
    Text2->raise();
    Text2->selectAll();
    Text2->setFocus();
}

void frm奖金财务处理::Text2_Change()
{
    FlexGrid *list = m_grids[1];
    const int row = list->row();
    const int col = list->col();
    if (row < 1 || size_t(row) > m_rows.size() || (col != BankCol && col != CardCol)) {
        return;
    }
    list->setTextMatrix(row, col, Text2->text());
    const int width = list->colWidth(col);
    widenToTexts(*list, col);
    if (list->colWidth(col) != width) {
        Text2->setGeometry(list->visualRect(list->model()->index(row - 1, col)));
    }
    BonusRow &r = m_rows[size_t(row) - 1];
    (col == BankCol ? r.bank : r.card) = Text2->text();
    r.saved = false;
}

void frm奖金财务处理::Text2_KeyPress(int key)
{
    if (key != 13) {
        return;
    }
    if (m_grids[1]->col() == BankCol) {
        m_grids[1]->setCol(CardCol);
        openEditor();
    } else {
        Text2->hide();
    }
}

bool frm奖金财务处理::存在卡号为空()
{
    for (const BonusRow &r : m_rows) {
        if (r.card.trimmed().isEmpty()) { // blanks are no card either
            m_session.prompter().message(
                QStringLiteral("存在未设置银行卡的员工，请输入银行卡信息"));
            return true;
        }
    }
    return false;
}

bool frm奖金财务处理::存在未保存卡号() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const BonusRow &r) { return !r.saved; });
}

std::vector<BoundStatement> frm奖金财务处理::保存银行卡() const
{
    return cardSaveStatements(m_rows);
}

void frm奖金财务处理::Command3_Click()
{
    Text2->hide();
    if (m_rows.empty()) {
        return;
    }
    std::vector<BoundStatement> cards;
    if (Combo1->currentIndex() == 0) {
        if (存在卡号为空()) {
            return;
        }
        if (存在未保存卡号() &&
            m_session.prompter().ask(QStringLiteral("有员工的银行卡信息未保存，是否要保存这些银行"
                                                    "卡信息，以便今后不必再输入？"),
                                     {}, MsgIcon::None)) {
            cards = 保存银行卡();
        }
    }
    const bool posted = guarded(m_session.prompter(), [&] {
        BonusPayments(m_session.db())
            .post(m_rows, m_builtFrom, cards, DTPicker1->date(), Text1->text(),
                  Combo1->currentText(), m_session.clock().today());
    });
    if (posted) {
        获取未支付奖金单();
    }
}

void frm奖金财务处理::Command4_Click()
{
    UnloadWindow(this);
}

// Printing and exporting the lists.

void frm奖金财务处理::Command5_Click()
{
    printBonusRoll(m_session.report(), m_rows, this);
}

// The save dialog of both exports: it offers the file chosen last and gives
// an empty name when cancelled. An existing workbook is written into, not
// replaced, so it asks no question about overwriting.
static QString chooseWorkbook(QWidget *parent, QString &last, const QString &filter)
{
    const QString chosen = QFileDialog::getSaveFileName(parent, QString(), last, filter, nullptr,
                                                        QFileDialog::DontConfirmOverwrite);
    if (!chosen.isEmpty()) {
        last = chosen;
    }
    return chosen;
}

void frm奖金财务处理::Command6_Click()
{
    exportBonusList(
        m_session.report(),
        chooseWorkbook(this, m_lastWorkbook, QStringLiteral("Excel文件 (*.xls *.xlsx)")), m_rows);
}

void frm奖金财务处理::Command14_Click()
{
    exportBonusRoster(
        m_session.report(),
        chooseWorkbook(this, m_lastWorkbook, QStringLiteral("Excel文件 (*.xlsx *.xls)")), m_roster);
}

// ---- the payout history ----

void frm奖金财务处理::setHistoryPanels(bool shown)
{
    m_leftStack->setCurrentWidget(shown ? Picture2 : m_treePage);
    m_rightStack->setCurrentWidget(shown ? Picture4 : static_cast<QWidget *>(m_grids[1]));
}

void frm奖金财务处理::fillHistoryGrid(int n, std::vector<QStringList> rows)
{
    FlexGrid &grid = *m_grids[n];
    grid.setDataRows(std::move(rows));
    FlexGrid::ColumnFit fit;
    fit.paddingPixels = 0;
    fit.marginTwips = 90;
    fit.alignedOnly = true;
    fit.setExactly = true;
    grid.fitColumnsToTexts(fit);
    // The fit leaves a little less room than the view draws a text in.
    for (int c = 0; c < grid.cols(); ++c) {
        if (grid.fixedAlignment(c) != FlexGrid::General && grid.colWidth(c) > 0) {
            widenToTexts(grid, c);
        }
    }
}

void frm奖金财务处理::Command2_Click()
{
    setHistoryPanels(true);
    m_cmd[3]->hide();
    m_barStack->setCurrentWidget(Picture3);
}

void frm奖金财务处理::Command9_Click()
{
    setHistoryPanels(false);
    m_cmd[3]->show();
    m_barStack->setCurrentWidget(m_listButtons);
}

void frm奖金财务处理::Command7_Click(int index)
{
    m_calendarFor = index;
    const QDate typed = parseTypedDate(Text3[index]->text());
    if (typed.isValid()) {
        MonthView1->setSelectedDate(typed);
    }
    MonthView1->adjustSize();
    const QPoint corner = Command7[index]->mapTo(this, QPoint(Command7[index]->width(), 0));
    MonthView1->move(corner.x() - MonthView1->width(), corner.y() - MonthView1->height());
    MonthView1->setVisible(MonthView1->isHidden());
    MonthView1->raise();
}

void frm奖金财务处理::MonthView1_DateClick(const QDate &date)
{
    Text3[m_calendarFor]->setText(dateTextIso(date));
    MonthView1->hide();
}

void frm奖金财务处理::Command8_Click()
{
    guarded(m_session.prompter(), [&] {
        const auto payouts =
            BonusHistory(m_session.db())
                .payouts(parseTypedDate(Text3[0]->text()), parseTypedDate(Text3[1]->text()));
        std::vector<QStringList> cells;
        for (const BonusPayoutRow &p : payouts) {
            cells.push_back({QString::number(cells.size() + 1), p.number, dateText(p.date),
                             p.handler, p.method});
        }
        fillHistoryGrid(2, std::move(cells));
    });
}

void frm奖金财务处理::MSFlexGrid2_Click()
{
    FlexGrid *paid = m_grids[2];
    if (paid->rows() <= 1) {
        return;
    }
    const QString payout = paid->textMatrix(paid->row(), 1);
    paid->setCol(0);
    guarded(m_session.prompter(), [&] {
        std::vector<QStringList> cells;
        for (const BonusPaidSheetRow &s : BonusHistory(m_session.db()).sheets(payout)) {
            cells.push_back({QString::number(cells.size() + 1), s.number, s.title, s.department,
                             dateText(s.date), s.total.toText(), s.headCount, s.item, s.funding,
                             s.quota.toText(), s.base.toText(), s.taxation, dateText(s.approved),
                             s.account, QStringLiteral("查看")});
        }
        fillHistoryGrid(3, std::move(cells));
    });
}

void frm奖金财务处理::MSFlexGrid3_Click()
{
    FlexGrid *sheets = m_grids[3];
    if (sheets->rows() <= 1) {
        return;
    }
    if (sheets->col() == ViewCol) {
        MSFlexGrid3_DblClick();
    }
    sheets->setCol(0);
}

void frm奖金财务处理::MSFlexGrid3_DblClick()
{
    FlexGrid *sheets = m_grids[3];
    if (sheets->rows() <= 1) {
        return;
    }
    const QString sheet = sheets->textMatrix(sheets->row(), 1);
    guarded(m_session.prompter(), [&] {
        std::vector<QStringList> cells;
        for (const BonusSheetLineRow &l : BonusHistory(m_session.db()).names(sheet)) {
            cells.push_back({QString::number(cells.size() + 1), l.department, l.post, l.employee,
                             l.name, l.amount.toText()});
        }
        fillHistoryGrid(4, std::move(cells));
        placeNamesPanels();
        Picture5->show();
        Picture5->raise();
    });
}

void frm奖金财务处理::Command12_Click()
{
    FlexGrid *sheets = m_grids[3];
    if (sheets->rows() <= 1) {
        return;
    }
    QStringList numbers;
    for (int r = 1; r < sheets->rows(); ++r) {
        if (!sheets->textMatrix(r, 1).isEmpty()) {
            numbers << sheets->textMatrix(r, 1);
        }
    }
    guarded(m_session.prompter(), [&] {
        m_roster = BonusHistory(m_session.db()).roster(numbers);
        std::vector<QStringList> cells;
        for (const BonusSheetLineRow &l : m_roster) {
            cells.push_back({QString::number(cells.size() + 1), l.department, l.post, l.category,
                             l.employee, l.name, l.amount.toText(), l.idCard});
        }
        fillHistoryGrid(5, std::move(cells));
        placeNamesPanels();
        Picture6->show();
        Picture6->raise();
    });
}

void frm奖金财务处理::Command11_Click()
{
    Picture5->hide();
}

void frm奖金财务处理::Command13_Click()
{
    Picture6->hide();
}

void registerBonusWindows(WindowRegistry &registry)
{
    registry.add(
        QStringLiteral("奖金财务处理"),
        {[](Session &s, QWidget *parent) { return new frm奖金财务处理(s, parent); }, false});
}

} // namespace fin
