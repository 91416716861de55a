#include "PaymentWindow.h"

#include "BankFiles.h"
#include "GridText.h"
#include "PendingRows.h"
#include "SlipBrowserWindow.h"
#include "app/MainWindow.h"
#include "app/VoucherHandOff.h"
#include "app/WindowRegistry.h"
#include "app/WindowUtils.h"
#include "platform/FlexGrid.h"
#include "platform/Shell.h"
#include "report/ExportWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace fin {

namespace {

const QString kTick = QStringLiteral("√");
const QString kUntick = QStringLiteral("□");
const QColor kOddRow(208, 248, 255);

struct GridLayout
{
    QStringList headings;
    QList<int> widths;  // twips
    QString alignments; // per column: < left, > right, ^ centre
};

GridLayout layoutOf(PayMethod m)
{
    switch (m) {
    case PayMethod::Cash:
        return {{"序", "选择", "打印", "凭证编号", "摘要", "报销日期", "批准日期", "报销金额",
                 "税额", "合计金额", "报销部门", "报销人", "开户银行", "银行卡类别", "银行卡帐号",
                 "查看", "", "", ""},
                {500, 600, 600, 1600, 2600, 1300, 1300, 1200, 1000, 1200, 1800, 900, 1100, 1100,
                 1800, 600, 0, 0, 0},
                QStringLiteral("^^^<<<<>>><<<<<^<<<")};
    case PayMethod::Cheque:
        return {{"序", "选择", "打印", "凭证编号", "摘要", "报销日期", "批准日期", "报销金额",
                 "税额", "合计金额", "报销部门", "对方单位", "查看", "", "", ""},
                {500, 600, 600, 1600, 2600, 1300, 1300, 1200, 1000, 1200, 1800, 3000, 600, 0, 0, 0},
                QStringLiteral("^^^<<<<>>><<^<<<")};
    case PayMethod::Online:
        return {{"序", "选择", "打印", "凭证编号", "摘要", "报销日期", "批准日期", "报销金额",
                 "税额", "合计金额", "报销部门", "对方单位名称", "开户银行", "银行帐号", "查看", "",
                 "", ""},
                {500, 600, 600, 1600, 2600, 1300, 1300, 1200, 1000, 1200, 1800, 2200, 1100, 1600,
                 600, 0, 0, 0},
                QStringLiteral("^^^<<<<>>><<<<^<<<")};
    }
    return {};
}

int alignmentCode(QChar c)
{
    return c == QLatin1Char('>')   ? FlexGrid::RightCenter
           : c == QLatin1Char('^') ? FlexGrid::CenterCenter
                                   : FlexGrid::LeftCenter;
}

QFrame *panel(QWidget *parent, const QString &name)
{
    auto *p = control<QFrame>(parent, name);
    p->setFrameShape(QFrame::Box);
    p->setAutoFillBackground(true);
    p->hide();
    return p;
}

} // namespace

frm报销支付确认::frm报销支付确认(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("frm报销支付确认"));
    setWindowTitle(QStringLiteral("报销支付确认"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1100, 680);
    buildControls();
    guarded([&] {
        m_session.db().ensureOpen();
        LoadDepartments();
    });
    const QDateTime now = m_session.clock().now();
    for (Tab &t : m_tabs) {
        t.payDate->setDateTime(now);
    }
    DTPicker4->setDate(now.date());
    TabStrip1->setCurrentIndex(0);
    fillStatusBar(*StatusBar1,
                  {QStringLiteral("部门"), m_session.login().DeptName, QStringLiteral("岗位"),
                   m_session.login().PostName},
                  m_session.clock());
    CenterFormInMdi(this);
}

frm报销支付确认::~frm报销支付确认() = default;

bool frm报销支付确认::guarded(const std::function<void()> &work)
{
    return fin::guarded(m_session.prompter(), work);
}

void frm报销支付确认::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (QWidget *frame = parentWidget(); frame && frame->inherits("QMdiSubWindow")) {
        frame->showMaximized();
    }
}

bool frm报销支付确认::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Picture5) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_dragGrab = static_cast<QMouseEvent *>(event)->position().toPoint();
            m_dragging = true;
            return true;
        case QEvent::MouseMove:
            if (m_dragging) {
                Picture5->move(Picture5->pos() +
                               static_cast<QMouseEvent *>(event)->position().toPoint() -
                               m_dragGrab);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frm报销支付确认::buildControls()
{
    auto *root = new QVBoxLayout(this);
    auto *top = control<QWidget>(this, QStringLiteral("Picture2(0)"));
    auto *bar = new QHBoxLayout(top);
    bar->setContentsMargins(4, 2, 4, 2);
    bar->addWidget(control<QLabel>(top, QStringLiteral("Label5"), QStringLiteral("部门选择")));
    Text10 = control<QLineEdit>(top, QStringLiteral("Text10"));
    Text10->setReadOnly(true);
    Text10->setMinimumWidth(220);
    bar->addWidget(Text10);
    Command11 = control<QPushButton>(top, QStringLiteral("Command11"), QStringLiteral("▼"));
    Command11->setFixedWidth(28);
    bar->addWidget(Command11);
    Check1 = control<QCheckBox>(top, QStringLiteral("Check1"), QStringLiteral("全部部门"));
    bar->addWidget(Check1);
    bar->addSpacing(16);
    bar->addWidget(control<QLabel>(top, QStringLiteral("Label6"), QStringLiteral("截止日期")));
    DTPicker4 = control<QDateEdit>(top, QStringLiteral("DTPicker4"));
    DTPicker4->setCalendarPopup(true);
    DTPicker4->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    bar->addWidget(DTPicker4);
    Command12 = control<QPushButton>(top, QStringLiteral("Command12"), QStringLiteral("刷新"));
    bar->addWidget(Command12);
    bar->addStretch();
    Command13 = control<QPushButton>(top, QStringLiteral("Command13"), QStringLiteral("退出"));
    bar->addWidget(Command13);
    root->addWidget(top);

    TabStrip1 = control<QTabWidget>(this, QStringLiteral("TabStrip1"));
    TabStrip1->addTab(buildTab(0, QStringLiteral("现金支付"), QStringLiteral("生成支付清单")),
                      QStringLiteral("现金支付"));
    TabStrip1->addTab(buildTab(1, QStringLiteral("支票支付"), QStringLiteral("打印支票开票单")),
                      QStringLiteral("支票支付"));
    TabStrip1->addTab(buildTab(2, QStringLiteral("网上银行"), QStringLiteral("打印转帐清单")),
                      QStringLiteral("网上银行"));
    root->addWidget(TabStrip1, 1);
    StatusBar1 = control<QStatusBar>(this, QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    root->addWidget(StatusBar1);

    TreeView1 = control<QTreeWidget>(this, QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->resize(300, 320);
    TreeView1->hide();

    // The cashier's return panel.
    Picture1 = panel(this, QStringLiteral("Picture1"));
    Picture1->resize(420, 220);
    auto *rl = new QVBoxLayout(Picture1);
    rl->addWidget(
        control<QLabel>(Picture1, QStringLiteral("Label1"), QStringLiteral("请输入退回原因")));
    ReturnForm = control<QLabel>(Picture1, QStringLiteral("ReturnForm"));
    rl->addWidget(ReturnForm);
    Text4 = control<QPlainTextEdit>(Picture1, QStringLiteral("Text4"));
    rl->addWidget(Text4);
    auto *rb = new QHBoxLayout();
    rb->addStretch();
    Command18 = control<QPushButton>(Picture1, QStringLiteral("Command18"), QStringLiteral("确定"));
    Command19 = control<QPushButton>(Picture1, QStringLiteral("Command19"), QStringLiteral("关闭"));
    rb->addWidget(Command18);
    rb->addWidget(Command19);
    rl->addLayout(rb);

    // The detail pop-up.
    Picture5 = panel(this, QStringLiteral("Picture5"));
    Picture5->resize(900, 320);
    auto *dl = new QVBoxLayout(Picture5);
    dl->addWidget(
        control<QLabel>(Picture5, QStringLiteral("Label7"), QStringLiteral("报销单明细")));
    MSFlexGrid4 = control<FlexGrid>(Picture5, QStringLiteral("MSFlexGrid4"));
    MSFlexGrid4->setCols(10);
    MSFlexGrid4->setFixedCols(0);
    MSFlexGrid4->setRows(1);
    MSFlexGrid4->setHeadings({"序", "报销部门", "报销人或对方单位", "报销日期", "摘要", "报销金额",
                              "税额", "合计金额", "附件", ""});
    const int dw[] = {500, 1800, 2200, 1300, 3200, 1300, 1100, 1300, 600, 0};
    for (int c = 0; c < 10; ++c) {
        MSFlexGrid4->setColWidth(c, dw[c]);
        MSFlexGrid4->setFixedAlignment(c, FlexGrid::CenterCenter);
        MSFlexGrid4->setColAlignment(c, c >= 5 && c <= 7   ? FlexGrid::RightCenter
                                        : c == 8 || c == 0 ? FlexGrid::CenterCenter
                                                           : FlexGrid::LeftCenter);
    }
    dl->addWidget(MSFlexGrid4, 1);
    auto *db = new QHBoxLayout();
    db->addStretch();
    Command24 = control<QPushButton>(Picture5, QStringLiteral("Command24"), QStringLiteral("关闭"));
    db->addWidget(Command24);
    dl->addLayout(db);

    connect(Command12, &QPushButton::clicked, this, &frm报销支付确认::Command12_Click);
    connect(Command13, &QPushButton::clicked, this, &frm报销支付确认::Command13_Click);
    connect(Check1, &QCheckBox::clicked, this, &frm报销支付确认::Check1_Click);
    connect(Command11, &QPushButton::clicked, this, &frm报销支付确认::Command11_Click);
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *node) { TreeView1_NodeClick(node); });
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { TreeView1_DblClick(); });
    connect(Command18, &QPushButton::clicked, this, &frm报销支付确认::Command18_Click);
    connect(Command19, &QPushButton::clicked, this, &frm报销支付确认::Command19_Click);
    connect(Command24, &QPushButton::clicked, Picture5, &QWidget::hide);
    Picture5->installEventFilter(this);
    connect(MSFlexGrid4, &FlexGrid::cellClicked, this, &frm报销支付确认::MSFlexGrid4_Click);
}

QWidget *frm报销支付确认::buildTab(int i, const QString &caption, const QString &fileCaption)
{
    static const PayMethod methods[] = {PayMethod::Cash, PayMethod::Cheque, PayMethod::Online};
    static const char *grids[] = {"MSFlexGrid1", "MSFlexGrid2", "MSFlexGrid3"};
    static const char *voucher[] = {"Command7", "Command23", "Command8"};
    static const char *confirm[] = {"Command2", "Command4", "Command6"};
    static const char *file[] = {"Command1", "Command3", "Command5"};
    static const char *ret[] = {"Command14", "Command15", "Command16"};
    static const char *exp[] = {"Command20", "Command21", "Command22"};
    static const char *slip[] = {"Command9", "Command17", "Command10"};
    static const char *totals[] = {"Label2", "Label4", "Label3"};
    Tab &t = m_tabs[i];
    t.method = methods[i];
    t.page = control<QWidget>(this, QStringLiteral("Picture3(%1)").arg(i));
    auto *pl = new QVBoxLayout(t.page);
    auto *title = control<QWidget>(t.page, QStringLiteral("Picture4(%1)").arg(i));
    auto *tl = new QHBoxLayout(title);
    tl->setContentsMargins(2, 0, 2, 0);
    auto *heading = control<QLabel>(title, QStringLiteral("Title%1").arg(i), caption);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    tl->addWidget(heading);
    tl->addStretch();
    t.totalLabel = control<QLabel>(title, QString::fromLatin1(totals[i]),
                                   QStringLiteral("合计未支付金额：0.00"));
    tl->addWidget(t.totalLabel);
    pl->addWidget(title);

    t.grid = control<FlexGrid>(t.page, QString::fromLatin1(grids[i]));
    const GridLayout layout = layoutOf(t.method);
    t.grid->setCols(static_cast<int>(layout.headings.size()));
    t.grid->setFixedCols(1);
    t.grid->setHeadings(layout.headings);
    for (int c = 0; c < t.grid->cols(); ++c) {
        t.grid->setColWidth(c, layout.widths[c]);
        t.grid->setFixedAlignment(c, FlexGrid::CenterCenter);
        t.grid->setColAlignment(c, alignmentCode(layout.alignments[c]));
    }
    t.grid->setRows(1);
    HookWheel(*t.grid);
    t.viewColumn = t.grid->cols() - 4;
    t.grid->setRowStripe(kOddRow, Voucher, t.viewColumn);
    pl->addWidget(t.grid, 1);

    auto *frame = control<QWidget>(t.page, QStringLiteral("Frame1(%1)").arg(i));
    auto *fl = new QHBoxLayout(frame);
    fl->setContentsMargins(2, 2, 2, 2);
    fl->addWidget(control<QLabel>(frame, QStringLiteral("PayDateLabel%1").arg(i),
                                  QStringLiteral("支付日期")));
    t.payDate = control<QDateTimeEdit>(frame, QStringLiteral("DTPicker%1").arg(i + 1));
    t.payDate->setCalendarPopup(true);
    t.payDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    fl->addWidget(t.payDate);
    fl->addWidget(control<QLabel>(frame, QStringLiteral("SelectedLabel%1").arg(i),
                                  QStringLiteral("所选凭证金额合计")));
    t.selected =
        control<QLineEdit>(frame, QStringLiteral("Text%1").arg(i + 1), QStringLiteral("0"));
    t.selected->setReadOnly(true);
    t.selected->setMaximumWidth(130);
    t.selected->setAlignment(Qt::AlignRight);
    fl->addWidget(t.selected);
    fl->addStretch();
    t.voucherButton = control<QPushButton>(frame, QString::fromLatin1(voucher[i]),
                                           QStringLiteral("财务凭证打印"));
    t.confirmButton =
        control<QPushButton>(frame, QString::fromLatin1(confirm[i]), QStringLiteral("支付确认"));
    t.fileButton = control<QPushButton>(frame, QString::fromLatin1(file[i]), fileCaption);
    t.fileButton->setEnabled(false);
    t.returnButton =
        control<QPushButton>(frame, QString::fromLatin1(ret[i]), QStringLiteral("出纳退单"));
    t.returnButton->setEnabled(false);
    t.exportButton =
        control<QPushButton>(frame, QString::fromLatin1(exp[i]), QStringLiteral("输出EXCEL"));
    t.slipButton =
        control<QPushButton>(frame, QString::fromLatin1(slip[i]), QStringLiteral("支付单"));
    t.slipButton->setToolTip(QStringLiteral("报销支付确认单"));
    for (QPushButton *b : {t.voucherButton, t.confirmButton, t.fileButton, t.returnButton,
                           t.exportButton, t.slipButton}) {
        fl->addWidget(b);
    }
    pl->addWidget(frame);

    connect(t.grid, &FlexGrid::cellClicked, this,
            [this, i](int row, int col) { Grid_Click(i, row, col); });
    connect(t.grid, &FlexGrid::cellDoubleClicked, this,
            [this, i](int row, int) { Grid_DblClick(i, row); });
    connect(t.voucherButton, &QPushButton::clicked, this, [this, i] { PrintVouchers(i); });
    connect(t.confirmButton, &QPushButton::clicked, this, [this, i] { ConfirmPayment(i); });
    connect(t.fileButton, &QPushButton::clicked, this, [this, i] { WriteBankFile(i); });
    connect(t.returnButton, &QPushButton::clicked, this, [this, i] { StartReturn(i); });
    connect(t.exportButton, &QPushButton::clicked, this, [this, i] { ExportList(i); });
    connect(t.slipButton, &QPushButton::clicked, this, [this, i] { OpenSlipBrowser(i); });
    return t.page;
}

void frm报销支付确认::LoadDepartments()
{
    TreeView1->clear();
    m_departments = loadDepartmentEntries(m_session.db(), DepartmentOrder::DisplayPosition);
    addDepartmentNodes(*TreeView1, m_departments, buildDepartmentTree(m_departments),
                       QStringLiteral("$"));
}

CashierContext frm报销支付确认::cashier() const
{
    const LoginContext &l = m_session.login();
    return {l.UserName, l.PostCode, l.isMaintenanceUser()};
}

void frm报销支付确认::现金()
{
    fillList(0);
}

void frm报销支付确认::支票()
{
    fillList(1);
}

void frm报销支付确认::转账()
{
    fillList(2);
}

void frm报销支付确认::fillList(int i)
{
    Tab &t = m_tabs[i];
    const QString department = Text10->property("Tag").toString();
    if (!Check1->isChecked() && department.isEmpty()) {
        m_session.prompter().message(QStringLiteral("请选择部门"), {}, MsgIcon::Warning);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    guarded([&] {
        // The list and its total first: a failure leaves the grid and its forms as
        // they were, together.
        std::vector<PendingForm> forms =
            loadPendingForms(m_session.db(), t.method, Check1->isChecked() ? QString() : department,
                             DTPicker4->date());
        std::vector<QStringList> rows;
        rows.reserve(forms.size());
        Money total;
        for (size_t r = 0; r < forms.size(); ++r) {
            rows.push_back(pendingRowCells(t.method, static_cast<int>(r) + 1, forms[r]));
            total += forms[r].total();
        }
        t.forms = std::move(forms);
        t.pay.assign(t.forms.size(), false);
        t.print.assign(t.forms.size(), false);
        t.grid->setDataRows(std::move(rows));
        // Widths grow with the texts; a long list is measured on its first rows.
        for (int r = 0; r < std::min(t.grid->rows(), 200); ++r) {
            growColumnsToRow(*t.grid, r, 0, t.viewColumn, 90);
        }
        if (t.grid->rows() > 1) {
            t.grid->setRow(t.grid->rows() - 1);
        }
        t.totalLabel->setText(QStringLiteral("合计未支付金额：") + total.toText());
    });
    QApplication::restoreOverrideCursor();
}

bool frm报销支付确认::updateSelectedTotal(int i)
{
    Tab &t = m_tabs[i];
    return guarded([&] {
        Money sum;
        for (size_t r = 0; r < t.forms.size(); ++r) {
            if (t.pay[r]) {
                sum += t.forms[r].total();
            }
        }
        t.selected->setText(sum.toPlainText());
    });
}

void frm报销支付确认::Command12_Click()
{
    if (!Check1->isChecked() && Text10->property("Tag").toString().isEmpty()) {
        m_session.prompter().message(QStringLiteral("请选择部门"), {}, MsgIcon::Warning);
        return;
    }
    现金();
    支票();
    转账();
    for (Tab &t : m_tabs) {
        t.selected->setText(QStringLiteral("0.00"));
    }
}

void frm报销支付确认::Command13_Click()
{
    UnloadWindow(this);
}

void frm报销支付确认::Check1_Click()
{
    Command11->setEnabled(!Check1->isChecked());
    TreeView1->hide();
}

void frm报销支付确认::Command11_Click()
{
    if (TreeView1->isVisible()) {
        TreeView1->hide();
        return;
    }
    const QPoint below = Text10->mapTo(this, QPoint(0, Text10->height()));
    TreeView1->move(below);
    TreeView1->show();
    TreeView1->raise();
}

void frm报销支付确认::TreeView1_NodeClick(QTreeWidgetItem *node)
{
    if (!node) {
        return;
    }
    Text10->setText(node->text(0));
    Text10->setProperty("Tag", nodeKey(node).mid(1));
}

void frm报销支付确认::TreeView1_DblClick()
{
    TreeView1_NodeClick(TreeView1->currentItem());
    Command12_Click();
    TreeView1->hide();
}

void frm报销支付确认::Grid_Click(int i, int row, int col)
{
    Tab &t = m_tabs[i];
    if (row < 1 || row >= t.grid->rows()) {
        return;
    }
    t.returnButton->setEnabled(true);
    t.grid->setRow(row);
    const size_t r = static_cast<size_t>(row - 1);
    if (col == Pay) {
        if (t.method != PayMethod::Cheque && t.grid->textMatrix(row, Voucher).isEmpty()) {
            m_session.prompter().message(QStringLiteral("凭证未打印，不能做支付处理"), {},
                                         MsgIcon::None);
            return;
        }
        t.pay[r] = !t.pay[r];
        if (!updateSelectedTotal(i)) {
            t.pay[r] = !t.pay[r]; // the ticked total would not fit: the tick is refused
            return;
        }
        t.grid->setTextMatrix(
            row, Pay, t.pay[r] ? kTick : (t.method == PayMethod::Cheque ? QString() : kUntick));
    } else if (col == Print) {
        t.print[r] = !t.print[r];
        t.grid->setTextMatrix(row, Print, t.print[r] ? kTick : kUntick);
    } else if (col == t.viewColumn) {
        Grid_DblClick(i, row);
    }
}

void frm报销支付确认::Grid_DblClick(int i, int row)
{
    Tab &t = m_tabs[i];
    if (row < 1 || row >= t.grid->rows()) {
        return;
    }
    t.grid->setRow(row);
    guarded([&] {
        LoadFormDetail(t.forms[static_cast<size_t>(row - 1)].id, i, row);
        Picture5->move((width() - Picture5->width()) / 2, (height() - Picture5->height()) / 2);
        Picture5->show();
        Picture5->raise();
    });
}

void frm报销支付确认::LoadFormDetail(qint64 formId, int i, int row)
{
    Tab &t = m_tabs[i];
    const std::vector<FormLine> lines = loadFormLines(m_session.db(), formId);
    std::vector<QStringList> rows;
    Money amount, tax;
    int n = 0;
    for (const FormLine &l : lines) {
        const Money a = l.amount.value_or(Money());
        const Money x = l.tax.value_or(Money());
        amount += a;
        tax += x;
        rows.push_back({QString::number(++n), t.grid->textMatrix(row, Department),
                        t.grid->textMatrix(row, Payee), t.grid->textMatrix(row, 5), l.summary,
                        l.amount ? l.amount->toText() : QString(),
                        l.tax ? l.tax->toText() : QString(), (a + x).toText(),
                        QStringLiteral("附件"), QString::number(l.id)});
    }
    rows.push_back({QString(), QStringLiteral("合计"), QString(), QString(), QString(),
                    amount.toText(), tax.toText(), (amount + tax).toText(), QString(), QString()});
    MSFlexGrid4->setDataRows(std::move(rows));
    MSFlexGrid4->setProperty("Tag", formId);
}

void frm报销支付确认::MSFlexGrid4_Click(int row, int col)
{
    if (row < 1 || col != 8 || MSFlexGrid4->textMatrix(row, 9).isEmpty()) {
        return;
    }
    const qint64 line = MSFlexGrid4->textMatrix(row, 9).toLongLong();
    if (!openAttachmentReview(m_session, line, this)) {
        m_session.prompter().message(QStringLiteral("附件查看功能尚未提供"), {},
                                     MsgIcon::Information);
    }
}

void frm报销支付确认::PrintVouchers(int i)
{
    Tab &t = m_tabs[i];
    QList<qint64> ticked, needNumber;
    for (size_t r = 0; r < t.forms.size(); ++r) {
        if (t.print[r]) {
            ticked << t.forms[r].id;
            if (t.grid->textMatrix(static_cast<int>(r) + 1, Voucher).isEmpty()) {
                needNumber << t.forms[r].id;
            }
        }
    }
    if (!needNumber.isEmpty()) {
        if (!m_session.prompter().ask(
                QStringLiteral("打印凭证之前必须先获得凭证编号\r\n是否要生成凭证编号？"
                               "\r\n\r\n*如果选择否，则退出打印*"),
                {}, MsgIcon::Warning)) {
            return;
        }
        bool ok = guarded([&] {
            try {
                const auto numbered = numberVouchers(m_session.db(), cashier(), needNumber,
                                                     m_session.clock().today());
                for (const NumberedForm &n : numbered) {
                    for (size_t r = 0; r < t.forms.size(); ++r) {
                        if (t.forms[r].id == n.id) {
                            t.forms[r].voucherNo = n.voucherNo;
                            t.grid->setTextMatrix(static_cast<int>(r) + 1, Voucher, n.voucherNo);
                        }
                    }
                }
            } catch (const NoPaymentRight &) {
                throw std::runtime_error("当前岗位没有报销支付确认的权限");
            }
        });
        if (!ok) {
            return;
        }
    }
    if (t.grid->rows() > 1) {
        t.grid->setRow(t.grid->rows() - 1);
    }
    if (!openPaymentVoucher(
            m_session,
            {QStringLiteral("报销支付确认"), payMethodInfo(t.method).voucherMode, ticked}, this)) {
        m_session.prompter().message(QStringLiteral("凭证编号已生成；财务凭证打印功能尚未提供。"),
                                     {}, MsgIcon::Information);
    }
}

void frm报销支付确认::ConfirmPayment(int i)
{
    Tab &t = m_tabs[i];
    QList<qint64> ids;
    for (size_t r = 0; r < t.forms.size(); ++r) {
        if (t.pay[r]) {
            ids << t.forms[r].id;
        }
    }
    if (ids.isEmpty()) {
        m_session.prompter().message(QStringLiteral("请先选择要支付的报销单"), {},
                                     MsgIcon::Warning);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool refill = false;
    guarded([&] {
        try {
            const PostedSlip slip = postPayment(m_session.db(), cashier(), t.method, ids,
                                                t.payDate->dateTime(), m_session.clock().today());
            t.lastSlip = slip.number;
            t.fileButton->setEnabled(true);
            refill = true;
            m_session.prompter().message(
                QStringLiteral("已支付 %1 张报销单，支付确认单编号：%2，金额：%3")
                    .arg(slip.lines)
                    .arg(slip.number, slip.total.toText()),
                {}, MsgIcon::Information);
        } catch (const FormNoLongerPending &e) {
            refill = true;
            m_session.prompter().message(
                QStringLiteral(
                    "报销单 %1 已被支付、退回或未取得凭证编号，本次支付没有保存。列表已刷新。")
                    .arg(e.formNumber()),
                {}, MsgIcon::Warning);
        } catch (const NoPaymentRight &) {
            m_session.prompter().message(QStringLiteral("当前岗位没有报销支付确认的权限"), {},
                                         MsgIcon::Warning);
        }
    });
    QApplication::restoreOverrideCursor();
    if (refill) {
        fillList(i);
        t.selected->setText(t.method == PayMethod::Cash ? QStringLiteral("0")
                                                        : QStringLiteral("0.00"));
    }
}

void frm报销支付确认::WriteBankFile(int i)
{
    Tab &t = m_tabs[i];
    if (t.lastSlip.isEmpty()) {
        return;
    }
    guarded([&] {
        saveBankFile(m_session, t.method,
                     m_tabs[0].payDate->dateTime().toString(QStringLiteral("yyyyMMddHHmmss")),
                     t.lastSlip);
    });
}

void frm报销支付确认::StartReturn(int i)
{
    Tab &t = m_tabs[i];
    const int row = t.grid->row();
    if (t.grid->rows() <= 1 || row < 1) {
        return;
    }
    m_returnTab = i;
    const PendingForm &f = t.forms[static_cast<size_t>(row - 1)];
    m_returnForm = {f.id, f.number};
    ReturnForm->setText(QStringLiteral("报销单 %1  %2").arg(f.number, f.payee));
    Command18->setProperty("Tag", QString::number(i + 1));
    Text4->clear();
    Picture1->move((width() - Picture1->width()) / 2, (height() - Picture1->height()) / 2);
    Picture1->show();
    Picture1->raise();
    Text4->setFocus();
}

void frm报销支付确认::Command18_Click()
{
    const QString reason = Text4->toPlainText();
    if (reason.trimmed().isEmpty()) {
        m_session.prompter().message(QStringLiteral("请输入退回原因"), {}, MsgIcon::None);
        return;
    }
    Tab &t = m_tabs[m_returnTab];
    // The row of the form the panel names; clicks or a refill meanwhile may
    // have moved it or taken it off the list.
    const auto at = std::find_if(t.forms.begin(), t.forms.end(),
                                 [&](const PendingForm &f) { return f.id == m_returnForm.first; });
    const int row = static_cast<int>(at - t.forms.begin()) + 1;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    guarded([&] {
        try {
            const size_t r = static_cast<size_t>(row - 1);
            if (!returnForm(m_session.db(), cashier(), m_returnForm.first, reason,
                            m_session.clock().today())) {
                m_session.prompter().message(
                    QStringLiteral("报销单 %1 已被支付或退回，列表已刷新。")
                        .arg(m_returnForm.second),
                    {}, MsgIcon::Warning);
                fillList(m_returnTab);
                updateSelectedTotal(m_returnTab);
            } else if (at != t.forms.end()) {
                t.forms.erase(t.forms.begin() + static_cast<long>(r));
                t.pay.erase(t.pay.begin() + static_cast<long>(r));
                t.print.erase(t.print.begin() + static_cast<long>(r));
                std::vector<QStringList> rows;
                for (int k = 1; k < t.grid->rows(); ++k) {
                    if (k != row) {
                        QStringList cells = t.grid->rowTexts(k);
                        cells[0] = QString::number(rows.size() + 1);
                        rows.push_back(cells);
                    }
                }
                t.grid->setDataRows(std::move(rows));
                if (t.grid->rows() > 1) {
                    t.grid->setRow(std::min(row, t.grid->rows() - 1));
                }
                updateSelectedTotal(m_returnTab);
            }
            Picture1->hide();
        } catch (const NoPaymentRight &) {
            m_session.prompter().message(QStringLiteral("当前岗位没有报销支付确认的权限"), {},
                                         MsgIcon::Warning);
        }
    });
    QApplication::restoreOverrideCursor();
}

void frm报销支付确认::Command19_Click()
{
    Picture1->hide();
}

void frm报销支付确认::ExportList(int i)
{
    static const char *titles[] = {"现金支付明细列表", "支票支付明细列表", "网上银行支付明细列表"};
    const QString title = QString::fromUtf8(titles[i]);
    guarded([&] {
        ExportWindow *excel =
            showExportWindow(m_session.report(), *m_tabs[i].grid, title, title, this);
        // The tick columns are the clerk's marks, not data: offered unticked.
        for (int col : {Pay, Print}) {
            excel->leaveOutColumn(col);
        }
    });
}

void frm报销支付确认::OpenSlipBrowser(int i)
{
    static const char *tags[] = {"现金", "支票", "转账"};
    const QString entry = QStringLiteral("支付确认清单查询和打印");
    frm报销支付确认单 *browser = nullptr;
    guarded([&] {
        if (auto *main = qobject_cast<MainWindow *>(window())) {
            main->openEntry(entry);
            browser = dynamic_cast<frm报销支付确认单 *>(main->openEntry(entry));
        } else {
            browser = new frm报销支付确认单(m_session, nullptr);
            browser->show();
        }
        if (browser) {
            browser->setTag(QString::fromUtf8(tags[i]));
        }
    });
}

} // namespace fin
