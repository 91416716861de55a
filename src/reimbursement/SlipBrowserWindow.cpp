#include "SlipBrowserWindow.h"

#include "BankFiles.h"
#include "GridText.h"
#include "app/VoucherHandOff.h"
#include "app/WindowUtils.h"
#include "platform/FlexGrid.h"
#include "platform/Shell.h"
#include "report/ExportWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

namespace fin {

namespace {

enum { CashGrid = 0, OnlineGrid = 1, ChequeGrid = 2 };

FlexGrid *makeGrid(QWidget *parent, const QString &name, const QStringList &headings,
                   const QList<int> &widths, const QString &align)
{
    auto *g = control<FlexGrid>(parent, name);
    g->setCols(static_cast<int>(headings.size()));
    g->setFixedCols(1);
    g->setHeadings(headings);
    g->setRows(1);
    for (int c = 0; c < g->cols(); ++c) {
        g->setColWidth(c, widths[c]);
        g->setFixedAlignment(c, FlexGrid::CenterCenter);
        g->setColAlignment(c, align[c] == QLatin1Char('>') ? FlexGrid::RightCenter
                                                           : FlexGrid::LeftCenter);
    }
    return g;
}

QString amountText(const QVariant &v)
{
    return v.isNull() ? QString() : Money::fromVariant(v).toText();
}

} // namespace

frm报销支付确认单::frm报销支付确认单(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("frm报销支付确认单"));
    setWindowTitle(QStringLiteral("报销支付确认单"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1050, 640);
    buildControls();
    const QDate today = m_session.clock().today();
    DTPicker1[0]->setDate(today);
    DTPicker1[1]->setDate(today);
    guarded([&] {
        QSqlQuery q = m_session.db().query(QStringLiteral(
            "SELECT 职能部门编号, 职能部门名称 FROM 职能部门new ORDER BY 职能部门编号"));
        while (q.next()) {
            Combo1->addItem(variantToText(q.value(0)) + QLatin1Char(' ') +
                                variantToText(q.value(1)),
                            variantToText(q.value(0)));
        }
        Combo1->setCurrentIndex(-1);
    });
    CenterFormInMdi(this);
}

frm报销支付确认单::~frm报销支付确认单() = default;

bool frm报销支付确认单::guarded(const std::function<void()> &work)
{
    return fin::guarded(m_session.prompter(), work);
}

void frm报销支付确认单::buildControls()
{
    auto *root = new QVBoxLayout(this);
    auto *body = new QHBoxLayout();
    auto *left = new QVBoxLayout();
    left->addWidget(
        control<QLabel>(this, QStringLiteral("Label1(0)"), QStringLiteral("支付确认单")));
    List1 = control<QListWidget>(this, QStringLiteral("List1"));
    List1->setMaximumWidth(260);
    left->addWidget(List1, 1);
    body->addLayout(left);

    auto *right = new QVBoxLayout();
    auto *frame2 = control<QGroupBox>(this, QStringLiteral("Frame2"));
    auto *hl = new QGridLayout(frame2);
    const char *captions[] = {"支付确认单编号", "支付日期", "支付方式", "支付确认人", "支付金额"};
    for (int i = 0; i < 5; ++i) {
        hl->addWidget(control<QLabel>(frame2, QStringLiteral("Label1(%1)").arg(i + 1),
                                      QString::fromUtf8(captions[i])),
                      0, i);
        m_header[i] = control<QLabel>(frame2, QStringLiteral("Label2(%1)").arg(i));
        m_header[i]->setFrameShape(QFrame::Panel);
        m_header[i]->setFrameShadow(QFrame::Sunken);
        hl->addWidget(m_header[i], 1, i);
    }
    right->addWidget(frame2);
    m_stack = new QStackedWidget(this);
    m_grids[CashGrid] =
        makeGrid(this, QStringLiteral("MSFlexGrid1"),
                 {"序", "凭证编号", "银行", "卡号", "姓名", "金额", "支付部门"},
                 {500, 1600, 1800, 2400, 1100, 1200, 1800}, QStringLiteral("<<<<<><"));
    m_grids[OnlineGrid] =
        makeGrid(this, QStringLiteral("MSFlexGrid2"),
                 {"序", "凭证编号", "对方单位", "账号", "银行", "金额", "支付部门"},
                 {500, 1600, 2600, 2000, 1500, 1200, 1800}, QStringLiteral("<<<<<><"));
    m_grids[ChequeGrid] = makeGrid(this, QStringLiteral("MSFlexGrid3"),
                                   {"序", "凭证编号", "单位", "用途", "金额", "支付部门"},
                                   {500, 1600, 2600, 2400, 1200, 1800}, QStringLiteral("<<<<><"));
    for (FlexGrid *g : m_grids) {
        m_stack->addWidget(g);
    }
    right->addWidget(m_stack, 1);
    body->addLayout(right, 1);
    root->addLayout(body, 1);

    auto *bottom = new QHBoxLayout();
    auto *frame1 = control<QGroupBox>(this, QStringLiteral("Frame1"));
    frame1->setTitle(QStringLiteral("查询条件"));
    auto *fl = new QGridLayout(frame1);
    const char *methods[] = {"现金", "支票", "网上银行", "全部"};
    auto *methodRow = new QHBoxLayout();
    for (int i = 0; i < 4; ++i) {
        Option1[i] = control<QRadioButton>(frame1, QStringLiteral("Option1(%1)").arg(i),
                                           QString::fromUtf8(methods[i]));
        methodRow->addWidget(Option1[i]);
    }
    Option1[3]->setChecked(true);
    fl->addLayout(methodRow, 0, 0, 1, 4);
    Check1[0] = control<QCheckBox>(frame1, QStringLiteral("Check1(0)"), QStringLiteral("日期范围"));
    Check1[0]->setChecked(true);
    fl->addWidget(Check1[0], 1, 0);
    for (int i = 0; i < 2; ++i) {
        DTPicker1[i] = control<QDateEdit>(frame1, QStringLiteral("DTPicker1(%1)").arg(i));
        DTPicker1[i]->setCalendarPopup(true);
        DTPicker1[i]->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        fl->addWidget(DTPicker1[i], 1, 1 + i);
    }
    Check1[1] = control<QCheckBox>(frame1, QStringLiteral("Check1(1)"), QStringLiteral("部门"));
    fl->addWidget(Check1[1], 2, 0);
    Combo1 = control<QComboBox>(frame1, QStringLiteral("Combo1"));
    fl->addWidget(Combo1, 2, 1, 1, 2);
    Check1[2] =
        control<QCheckBox>(frame1, QStringLiteral("Check1(2)"), QStringLiteral("支付确认单编号"));
    fl->addWidget(Check1[2], 3, 0);
    Text1 = control<QLineEdit>(frame1, QStringLiteral("Text1"));
    fl->addWidget(Text1, 3, 1, 1, 2);
    auto *refresh =
        control<QPushButton>(frame1, QStringLiteral("Command2"), QStringLiteral("刷新"));
    fl->addWidget(refresh, 3, 3);
    bottom->addWidget(frame1);
    bottom->addStretch();
    auto *frame3 = control<QWidget>(this, QStringLiteral("Frame3"));
    auto *bl = new QHBoxLayout(frame3);
    auto *print =
        control<QPushButton>(frame3, QStringLiteral("Command4"), QStringLiteral("打印支付凭证"));
    auto *exp =
        control<QPushButton>(frame3, QStringLiteral("Command5"), QStringLiteral("导出支付凭证"));
    auto *file =
        control<QPushButton>(frame3, QStringLiteral("Command1"), QStringLiteral("打印支付确认单"));
    auto *quit = control<QPushButton>(frame3, QStringLiteral("Command3"), QStringLiteral("退出"));
    for (QPushButton *b : {print, exp, file, quit}) {
        bl->addWidget(b);
    }
    bottom->addWidget(frame3, 0, Qt::AlignBottom);
    root->addLayout(bottom);
    auto *status = control<QStatusBar>(this, QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    fillStatusBar(*status,
                  {QStringLiteral("部门"), m_session.login().DeptName, QStringLiteral("岗位"),
                   m_session.login().PostName, QString()},
                  m_session.clock(), 5);
    root->addWidget(status);

    connect(List1, &QListWidget::itemClicked, this, [this] { List1_Click(); });
    connect(refresh, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(print, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(exp, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(file, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(quit, &QPushButton::clicked, this, [this] { Command3_Click(); });
}

bool frm报销支付确认单::event(QEvent *e)
{
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::Show || e->type() == QEvent::WindowActivate) {
        Form_Activate();
    }
    return handled;
}

void frm报销支付确认单::setTag(const QString &tag)
{
    m_tag = tag;
    if (tag == QStringLiteral("现金")) {
        Option1[0]->setChecked(true);
    } else if (tag == QStringLiteral("转账")) {
        Option1[2]->setChecked(true);
    } else if (tag == QStringLiteral("支票")) {
        Option1[1]->setChecked(true);
    }
    Form_Activate();
}

void frm报销支付确认单::Form_Activate()
{
    m_grids[CashGrid]->setRows(1);
    m_grids[OnlineGrid]->setRows(1);
    ShouNotesToList();
    if (m_tag == QStringLiteral("现金")) {
        m_stack->setCurrentIndex(CashGrid);
    } else if (m_tag == QStringLiteral("转账")) {
        m_stack->setCurrentIndex(OnlineGrid);
    } else if (m_tag == QStringLiteral("支票")) {
        m_stack->setCurrentIndex(ChequeGrid);
    }
}

void frm报销支付确认单::ShouNotesToList()
{
    guarded([&] {
        SlipFilter f;
        const char *words[] = {"现金", "支票", "网上银行"};
        for (int i = 0; i < 3; ++i) {
            if (Option1[i]->isChecked()) {
                f.methodWord = QString::fromUtf8(words[i]);
            }
        }
        if (Check1[0]->isChecked()) {
            f.days = std::make_pair(DTPicker1[0]->date(), DTPicker1[1]->date());
        }
        if (Check1[1]->isChecked() && Combo1->currentIndex() >= 0) {
            f.department = Combo1->currentData().toString();
        }
        if (Check1[2]->isChecked()) {
            f.number = Text1->text().trimmed();
        }
        List1->clear();
        for (const SlipListItem &s : listSlips(m_session.db(), f)) {
            auto *item = new QListWidgetItem(s.text(), List1);
            item->setData(Qt::UserRole, s.id);
        }
        List1->setCurrentRow(-1);
    });
}

void frm报销支付确认单::List1_Click()
{
    QListWidgetItem *item = List1->currentItem();
    if (!item) {
        return;
    }
    guarded([&] {
        const auto slip = readSlip(m_session.db(), item->data(Qt::UserRole).toLongLong());
        if (!slip) {
            for (FlexGrid *g : m_grids) {
                g->setRows(1);
            }
            return;
        }
        m_header[0]->setText(slip->number);
        m_header[1]->setText(slip->paid.isValid()
                                 ? slip->paid.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                 : QString());
        m_header[2]->setText(slip->method);
        m_header[3]->setText(slip->confirmer);
        m_header[4]->setText(
            slip->amount.isNull() ? QString() : Money::fromVariant(slip->amount).toPlainText());
        FlexGrid *g = gridOfMethod(slip->method);
        m_stack->setCurrentWidget(g ? g : m_grids[ChequeGrid]);
        if (!g) {
            return;
        }
        std::vector<QStringList> rows;
        int n = 0;
        for (const SlipViewLine &l : slipViewLines(m_session.db(), slip->number)) {
            const QString no = QString::number(++n);
            if (g == m_grids[CashGrid]) {
                rows.push_back(
                    {no, l.voucherNo, l.bank, l.card, l.name, amountText(l.amount), l.department});
            } else if (g == m_grids[OnlineGrid]) {
                rows.push_back(
                    {no, l.voucherNo, l.unit, l.card, l.bank, amountText(l.amount), l.department});
            } else {
                rows.push_back(
                    {no, l.voucherNo, l.unit, l.purpose, amountText(l.amount), l.department});
            }
        }
        g->setDataRows(std::move(rows));
        for (int r = 1; r < g->rows(); ++r) {
            growColumnsToRow(*g, r, 0, g->cols() - 1, 90);
        }
        if (g->rows() > 1) {
            g->setRow(g->rows() - 1);
        }
    });
}

FlexGrid *frm报销支付确认单::gridOfMethod(const QString &method) const
{
    if (method == QStringLiteral("现金")) {
        return m_grids[CashGrid];
    }
    if (method == QStringLiteral("网上银行")) {
        return m_grids[OnlineGrid];
    }
    if (method == QStringLiteral("支票")) {
        return m_grids[ChequeGrid];
    }
    return nullptr;
}

void frm报销支付确认单::Command1_Click()
{
    QListWidgetItem *item = List1->currentItem();
    const auto method = payMethodOfSlipWord(m_header[2]->text());
    if (!item || !method) {
        return;
    }
    const QString slip = item->text().section(QLatin1Char(' '), 0, 0).trimmed();
    guarded([&] {
        const auto header = readSlip(m_session.db(), item->data(Qt::UserRole).toLongLong());
        const QString stamp = header && header->paid.isValid()
                                  ? header->paid.toString(QStringLiteral("yyyyMMdd"))
                                  : QString();
        saveBankFile(m_session, *method, stamp, slip);
    });
}

void frm报销支付确认单::Command2_Click()
{
    m_grids[CashGrid]->setRows(1);
    m_grids[OnlineGrid]->setRows(1);
    ShouNotesToList();
}

void frm报销支付确认单::Command4_Click()
{
    FlexGrid *g = gridOfMethod(m_header[2]->text());
    if (!g || g->rows() <= 1 || g->row() < 1) {
        return;
    }
    guarded([&] {
        const auto id = formOfVoucher(m_session.db(), g->textMatrix(g->row(), 1));
        if (!id) {
            return;
        }
        if (!openPaymentVoucher(m_session, {QStringLiteral("支付确认清单"), QString(), {*id}},
                                this)) {
            m_session.prompter().message(QStringLiteral("财务凭证打印功能尚未提供。"), {},
                                         MsgIcon::Information);
        }
    });
}

void frm报销支付确认单::Command5_Click()
{
    FlexGrid *g = gridOfMethod(m_header[2]->text());
    if (!g) {
        g = m_grids[OnlineGrid];
    }
    const QString title = QStringLiteral("支付凭证列表");
    guarded([&] { showExportWindow(m_session.report(), *g, title, title, this); });
}

void frm报销支付确认单::Command3_Click()
{
    UnloadWindow(this);
}

} // namespace fin
