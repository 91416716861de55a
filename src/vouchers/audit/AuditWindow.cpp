#include "AuditWindow.h"

#include "app/WindowUtils.h"
#include "platform/Clock.h"
#include "platform/FlexGrid.h"
#include "report/ChineseCapitals.h"
#include "report/ExportWindow.h"
#include "report/GridReport.h"
#include "vouchers/collection/CollectionVoucher.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fin {

namespace {

template<typename W> W *named(W *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

QString indexed(const char *name, int i)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i);
}

QString dateText(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString keyOf(const QTreeWidgetItem *node)
{
    return node ? node->data(0, Qt::UserRole).toString() : QString();
}

QLineEdit *box(QWidget *parent, const QString &name, Qt::Alignment align = Qt::AlignLeft)
{
    auto *e = named(new QLineEdit(parent), name);
    e->setReadOnly(true);
    e->setAlignment(align | Qt::AlignVCenter);
    return e;
}

} // namespace

frm收入凭证审核::frm收入凭证审核(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_audit(session.db())
{
    setObjectName(QStringLiteral("frm收入凭证审核"));
    setWindowTitle(QStringLiteral("收入凭证审核"));
    resize(1100, 760);

    auto *outer = new QVBoxLayout(this);

    // Query bar: mode, submission range, department keyword, exit.
    auto *bar = new QHBoxLayout;
    Check1 = named(new QCheckBox(QStringLiteral("用于查询"), this), QStringLiteral("Check1"));
    bar->addWidget(Check1);
    bar->addWidget(new QLabel(QStringLiteral("收入凭证提交日期范围"), this));
    DTPicker1 = named(new QDateEdit(this), QStringLiteral("DTPicker1"));
    DTPicker2 = named(new QDateEdit(this), QStringLiteral("DTPicker2"));
    for (QDateEdit *d : {DTPicker1, DTPicker2}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    bar->addWidget(DTPicker1);
    bar->addWidget(new QLabel(QStringLiteral("至"), this));
    bar->addWidget(DTPicker2);
    cmdQuery = named(new QPushButton(QStringLiteral("查询"), this), QStringLiteral("cmdQuery"));
    bar->addWidget(cmdQuery);
    bar->addWidget(new QLabel(QStringLiteral("部门关键字"), this));
    Text6 = named(new QLineEdit(this), QStringLiteral("Text6"));
    bar->addWidget(Text6);
    bar->addStretch();
    cmdExit = named(new QPushButton(QStringLiteral("退出"), this), QStringLiteral("cmdExit"));
    bar->addWidget(cmdExit);
    outer->addLayout(bar);

    List1 = named(new QListWidget(this), QStringLiteral("List1"));
    List1->hide();

    // Tree and voucher panel.
    auto *upper = new QHBoxLayout;
    TreeView1 = named(new QTreeWidget(this), QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setMinimumWidth(260);
    // Long query texts scroll rather than lose their audit result to an ellipsis.
    TreeView1->header()->setStretchLastSection(false);
    TreeView1->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    upper->addWidget(TreeView1, 1);

    auto *panel = named(new QGroupBox(QStringLiteral("收入凭证"), this), QStringLiteral("Frame2"));
    auto *panelLayout = new QVBoxLayout(panel);
    auto *header = new QGridLayout;
    const char *captions[6] = {"凭证编号", "生成日期", "收款部门",
                               "收款方式", "交审日期", "附件数量"};
    for (int i = 0; i < 6; ++i) {
        header->addWidget(new QLabel(QString::fromUtf8(captions[i]), panel), i / 3, (i % 3) * 2);
        Label5[i] = named(new QLabel(panel), indexed("Label5", i));
        header->addWidget(Label5[i], i / 3, (i % 3) * 2 + 1);
    }
    panelLayout->addLayout(header);

    auto *lines = new QGridLayout;
    const char *headings[6] = {"序", "摘      要", "科目代码", "科目名称", "借方金额", "贷方金额"};
    for (int c = 0; c < 6; ++c) {
        lines->addWidget(new QLabel(QString::fromUtf8(headings[c]), panel), 0, c);
    }
    for (int r = 0; r < 8; ++r) {
        lines->addWidget(new QLabel(QString::number(r + 1), panel), r + 1, 0);
        Text1[r] = box(panel, indexed("Text1", r));
        Text4[r] = box(panel, indexed("Text4", r), Qt::AlignRight);
        Text5[r] = box(panel, indexed("Text5", r), Qt::AlignRight);
        if (r < 7) {
            Text2[r] = box(panel, indexed("Text2", r));
            Text3[r] = box(panel, indexed("Text3", r));
            lines->addWidget(Text1[r], r + 1, 1);
            lines->addWidget(Text2[r], r + 1, 2);
            lines->addWidget(Text3[r], r + 1, 3);
        } else {
            lines->addWidget(Text1[r], r + 1, 1, 1, 3);
        }
        lines->addWidget(Text4[r], r + 1, 4);
        lines->addWidget(Text5[r], r + 1, 5);
    }
    lines->setColumnStretch(1, 3);
    lines->setColumnStretch(3, 2);
    // Close rows, so that a 768-pixel screen leaves the receipts below room.
    header->setVerticalSpacing(2);
    lines->setVerticalSpacing(2);
    panelLayout->setSpacing(4);
    panelLayout->addLayout(lines);

    auto *foot = new QHBoxLayout;
    Label4 = named(new QLabel(QStringLiteral("制单人"), panel), QStringLiteral("Label4"));
    Label6[0] = named(new QLabel(panel), QStringLiteral("Label6_0"));
    Label6[1] = named(new QLabel(panel), QStringLiteral("Label6_1"));
    foot->addWidget(Label4);
    foot->addWidget(Label6[0]);
    foot->addWidget(Label6[1]);
    panelLayout->addLayout(foot);

    auto *pages = new QHBoxLayout;
    Label10 = named(new QLabel(QStringLiteral("该凭证为:"), panel), QStringLiteral("Label10"));
    Label9 = named(new QLabel(panel), QStringLiteral("Label9"));
    Label9->setStyleSheet(QStringLiteral("color: red"));
    Label9->hide();
    Label3 = named(new QLabel(panel), QStringLiteral("Label3"));
    pages->addWidget(Label10);
    pages->addWidget(Label9);
    pages->addStretch();
    pages->addWidget(Label3);
    const char *pageCaptions[4] = {"<<", "<", ">", ">>"};
    for (int i = 0; i < 4; ++i) {
        Command1[i] = named(new QPushButton(QString::fromLatin1(pageCaptions[i]), panel),
                            indexed("Command1", i));
        Command1[i]->setEnabled(false);
        pages->addWidget(Command1[i]);
        connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }
    panelLayout->addLayout(pages);
    upper->addWidget(panel, 2);
    outer->addLayout(upper, 0); // its natural height; the receipts below take the rest

    // Receipts collected on the voucher, the billing details, the button column.
    auto *lower = new QHBoxLayout;
    auto *frame = named(new QGroupBox(QStringLiteral("附件信息（开票信息）"), this),
                        QStringLiteral("Frame1"));
    auto *frameLayout = new QHBoxLayout(frame);
    auto *splitter = named(new QSplitter(Qt::Horizontal, frame), QStringLiteral("Splitter1"));
    MSFlexGrid1 = named(new FlexGrid(splitter), QStringLiteral("MSFlexGrid1"));
    MSFlexGrid1->setCols(14);
    MSFlexGrid1->setRows(1);
    MSFlexGrid1->setFixedRows(1);
    MSFlexGrid1->setFixedCols(1);
    MSFlexGrid1->setHeadings(
        {QStringLiteral("序"), QStringLiteral("票据簿"), QStringLiteral("票据"),
         QStringLiteral("付款人"), QStringLiteral("收费项目"), QStringLiteral("摘要"),
         QStringLiteral("开票日期"), QStringLiteral("金额"), QStringLiteral("税额"),
         QStringLiteral("收入"), QStringLiteral("开票人"), QStringLiteral("收款人"),
         QStringLiteral("收款日期"), QString()});
    // Amounts right, the rest left; headings centred, so the columns fit their texts.
    for (int c = 0; c < MSFlexGrid1->cols(); ++c) {
        MSFlexGrid1->setColAlignment(c, c >= 7 && c <= 9 ? FlexGrid::RightCenter
                                                         : FlexGrid::LeftCenter);
        MSFlexGrid1->setFixedAlignment(c, FlexGrid::CenterCenter);
    }
    auto *details = named(new QWidget(splitter), QStringLiteral("Frame3"));
    auto *detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    auto *labels = new QGridLayout;
    const char *detailCaptions[6] = {"付款人：",   "开票日期：", "收款人：",
                                     "收款日期：", "开票人：",   "票据编号 :"};
    for (int i = 0; i < 6; ++i) {
        labels->addWidget(new QLabel(QString::fromUtf8(detailCaptions[i]), details), i / 2,
                          (i % 2) * 2);
        Label8[i] = named(new QLabel(details), indexed("Label8", i));
        labels->addWidget(Label8[i], i / 2, (i % 2) * 2 + 1);
    }
    labels->setVerticalSpacing(0);
    detailsLayout->addLayout(labels);
    MSFlexGrid3 = named(new FlexGrid(details), QStringLiteral("MSFlexGrid3"));
    MSFlexGrid3->setCols(9);
    MSFlexGrid3->setRows(1);
    MSFlexGrid3->setFixedRows(1);
    MSFlexGrid3->setFixedCols(1);
    MSFlexGrid3->setHeadings({QStringLiteral("项目"), QStringLiteral("摘要"),
                              QStringLiteral("单位"), QStringLiteral("数量"),
                              QStringLiteral("单价"), QStringLiteral("金额"),
                              QStringLiteral("税额"), QString(), QStringLiteral("对应科目")});
    for (int c = 0; c < MSFlexGrid3->cols(); ++c) {
        MSFlexGrid3->setFixedAlignment(c, FlexGrid::CenterCenter);
    }
    for (int c : {0, 1, 8}) {
        MSFlexGrid3->setColAlignment(c, FlexGrid::LeftCenter);
    }
    MSFlexGrid3->setColAlignment(2, FlexGrid::CenterCenter);
    detailsLayout->addWidget(MSFlexGrid3, 1);
    splitter->addWidget(MSFlexGrid1);
    splitter->addWidget(details);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    frameLayout->addWidget(splitter);
    lower->addWidget(frame, 1);

    auto *buttons = new QVBoxLayout;
    cmdPrintVoucher =
        named(new QPushButton(QStringLiteral("打印凭证"), this), QStringLiteral("cmdPrintVoucher"));
    cmdExportAttachments = named(new QPushButton(QStringLiteral("导出附件"), this),
                                 QStringLiteral("cmdExportAttachments"));
    cmdPrintAttachments = named(new QPushButton(QStringLiteral("打印附件"), this),
                                QStringLiteral("cmdPrintAttachments"));
    cmdAgree = named(new QPushButton(QStringLiteral("同意"), this), QStringLiteral("cmdAgree"));
    cmdDisagree =
        named(new QPushButton(QStringLiteral("不同意"), this), QStringLiteral("cmdDisagree"));
    for (QPushButton *b :
         {cmdPrintVoucher, cmdExportAttachments, cmdPrintAttachments, cmdAgree, cmdDisagree}) {
        buttons->addWidget(b);
    }
    buttons->addStretch();
    lower->addLayout(buttons);
    outer->addLayout(lower, 1);

    auto *status = named(new QStatusBar(this), QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    const LoginContext &login = m_session.login();
    fillStatusBar(*status,
                  {QStringLiteral("操作员"), login.UserName, QStringLiteral("部门"), login.DeptName,
                   QStringLiteral("岗位"), login.PostName},
                  m_session.clock(), 6);
    outer->addWidget(status);

    connect(Check1, &QCheckBox::clicked, this, [this] { Check1_Click(); });
    connect(cmdQuery, &QPushButton::clicked, this,
            [this] { guarded(m_session.prompter(), [this] { FillQueriedVoucherTree(); }); });
    connect(Text6, &QLineEdit::textChanged, this, [this] { Text6_Change(); });
    connect(List1, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { List1_DblClick(item->text()); });
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *node, int) { TreeView1_NodeClick(node); });
    connect(MSFlexGrid1, &FlexGrid::cellClicked, this,
            [this](int row, int) { MSFlexGrid1_Click(row); });
    connect(cmdAgree, &QPushButton::clicked, this, &frm收入凭证审核::cmdAgree_Click);
    connect(cmdDisagree, &QPushButton::clicked, this, &frm收入凭证审核::cmdDisagree_Click);
    connect(cmdPrintVoucher, &QPushButton::clicked, this, &frm收入凭证审核::cmdPrintVoucher_Click);
    connect(cmdPrintAttachments, &QPushButton::clicked, this,
            &frm收入凭证审核::cmdPrintAttachments_Click);
    connect(cmdExportAttachments, &QPushButton::clicked, this,
            &frm收入凭证审核::cmdExportAttachments_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frm收入凭证审核::cmdExit_Click);

    Form_Load();
}

bool frm收入凭证审核::event(QEvent *e)
{
    const bool handled = QWidget::event(e);
    if (isWindow() && e->type() == QEvent::WindowActivate) {
        Form_Activate();
    }
    return handled;
}

void frm收入凭证审核::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    QMdiArea *area = sub ? sub->mdiArea() : nullptr;
    if (!area || m_activateHooked) {
        return;
    }
    m_activateHooked = true;
    // Activation is this child becoming the active one of the main window. The
    // main window getting the focus back (a message box closed, the user back
    // from another program) is none: it would replace a query tree, and the
    // selection, under the clerk's hands.
    connect(area, &QMdiArea::subWindowActivated, this, [this, sub](QMdiSubWindow *now) {
        if (!now || now == m_lastActive) {
            return; // a null child: the main window lost the focus
        }
        m_lastActive = now;
        if (now == sub) {
            Form_Activate();
        }
    });
    m_lastActive = sub; // shown to be brought to the front: built here once
    Form_Activate();
}

void frm收入凭证审核::Form_Load()
{
    CenterFormInMdi(this);
    const QDate today = m_session.clock().today();
    DTPicker1->setDate(today);
    DTPicker2->setDate(today);
    Text6->clear();
    MSFlexGrid1->clearData();
    MSFlexGrid1->setColWidth(13, 0);
    MSFlexGrid1->setMergeCol(1, true);
    MSFlexGrid1->setMergeCol(2, true);
    MSFlexGrid3->clearData();
    // Centred headings; the fitting of the columns to their texts relies on it.
    for (FlexGrid *grid : {MSFlexGrid1, MSFlexGrid3}) {
        for (int c = 0; c < grid->cols(); ++c) {
            grid->setFixedAlignment(c, FlexGrid::CenterCenter);
        }
    }
    Check1->setChecked(false);
    cmdQuery->setEnabled(false);
    ClearControl();
    guarded(m_session.prompter(), [this] { FillPendingVoucherTree(); });
}

void frm收入凭证审核::Form_Activate()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()); sub && !sub->isMaximized()) {
        sub->showMaximized();
    }
    guarded(m_session.prompter(), [this] { FillPendingVoucherTree(); });
}

void frm收入凭证审核::fillTree(const std::vector<AuditDepartmentNode> &roots)
{
    TreeView1->clear();
    for (const AuditDepartmentNode &root : roots) {
        auto *department = new QTreeWidgetItem(TreeView1, {root.name});
        department->setData(0, Qt::UserRole, QStringLiteral("L") + root.name);
        for (const AuditVoucherNode &v : root.vouchers) {
            auto *node = new QTreeWidgetItem(department, {v.text});
            node->setData(0, Qt::UserRole, QStringLiteral("X") + QString::number(v.id));
        }
    }
}

void frm收入凭证审核::FillPendingVoucherTree()
{
    fillTree(m_audit.pendingTree(m_session.login().PostCode));
}

void frm收入凭证审核::FillQueriedVoucherTree()
{
    fillTree(m_audit.queriedTree(m_session.login().PostCode, DTPicker1->date(), DTPicker2->date()));
}

void frm收入凭证审核::Check1_Click()
{
    if (Check1->isChecked()) {
        TreeView1->clear();
        cmdQuery->setEnabled(true);
        cmdQuery->setFocus();
        ClearControl();
    } else {
        cmdQuery->setEnabled(false);
        Form_Activate();
    }
}

void frm收入凭证审核::Text6_Change()
{
    const QString keyword = Text6->text();
    if (keyword.isEmpty()) {
        List1->hide();
        return;
    }
    guarded(m_session.prompter(), [&] {
        const QStringList names = m_audit.departmentsLike(keyword);
        List1->clear();
        List1->addItems(names);
        if (!names.isEmpty()) {
            List1->move(Text6->mapTo(this, QPoint(0, Text6->height() + 1)));
            List1->resize(Text6->width(), 160);
            List1->show();
            List1->raise();
        }
    });
}

void frm收入凭证审核::List1_DblClick(const QString &name)
{
    List1->hide();
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *node = TreeView1->topLevelItem(i);
        if (keyOf(node).mid(1) == name) {
            TreeView1->setCurrentItem(node);
            TreeView1->setFocus();
            node->setExpanded(true);
        }
    }
}

void frm收入凭证审核::TreeView1_NodeClick(QTreeWidgetItem *node)
{
    const QString key = keyOf(node);
    if (!key.startsWith(QLatin1Char('X'))) {
        return;
    }
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
        (*it)->setBackground(0, QBrush());
    }
    node->setBackground(0, QColor(0, 192, 192));
    const qint64 id = key.mid(1).toLongLong();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    guarded(m_session.prompter(), [&] {
        ClearControl();
        ShouCertificate(id);
        ShouNotesNew(id);
    });
    QApplication::restoreOverrideCursor();
}

void frm收入凭证审核::ClearControl()
{
    m_shown.reset();
    m_page = 0;
    m_highlighted = 0;
    MSFlexGrid1->clearData();
    MSFlexGrid3->clearData();
    for (QLabel *l : Label5) {
        l->clear();
    }
    for (QLabel *l : Label8) {
        l->clear();
    }
    Label3->setText(QStringLiteral("第 0 张 共 0 张"));
    Label4->setText(QStringLiteral("制单人"));
    Label6[0]->setText(QStringLiteral("总计：0.00"));
    Label6[1]->setText(QStringLiteral("总计：0.00"));
    for (int r = 0; r < 7; ++r) {
        Text1[r]->clear();
        Text2[r]->clear();
        Text3[r]->clear();
        Text4[r]->setText(QStringLiteral("0.00"));
        Text5[r]->setText(QStringLiteral("0.00"));
    }
    Text4[7]->setText(QStringLiteral("0.00"));
    Text5[7]->setText(QStringLiteral("0.00"));
    updateButtons();
}

void frm收入凭证审核::updateButtons()
{
    const bool shown = m_shown.has_value();
    const bool decidable = shown && m_shown->canDecide();
    cmdAgree->setEnabled(decidable);
    cmdDisagree->setEnabled(decidable);
    cmdPrintVoucher->setEnabled(shown);
    cmdPrintAttachments->setEnabled(shown);
    const bool paged = shown && m_shown->pageCount() > 0;
    for (QPushButton *b : Command1) {
        b->setEnabled(paged);
    }
}

void frm收入凭证审核::ShouCertificate(qint64 voucherId)
{
    Label9->hide();
    std::optional<VoucherPanelData> data = loadVoucherPanel(m_session.db(), voucherId);
    if (!data) {
        return;
    }
    m_shown = std::move(data);
    const VoucherPanelData &v = *m_shown;
    Label9->setText(v.resultText());
    Label9->setVisible(v.decided);
    Label10->setText(v.kindText());
    Label5[0]->setText(v.pageNumber(1));
    Label5[1]->setText(dateText(v.date));
    Label5[2]->setText(v.departmentName);
    Label5[3]->setText(v.transfer ? QString() : v.method);
    Label5[4]->setText(dateText(v.submitted));
    Label4->setText(QStringLiteral("制单人：") + v.maker);
    Label6[0]->setText(QStringLiteral("贷方总计：") + v.creditTotal.toText() +
                       QStringLiteral("元"));
    Label6[1]->setText(QStringLiteral("借方总计：") + v.debitTotal.toText() + QStringLiteral("元"));
    if (v.pageCount() > 0) {
        drawPage(1);
    }
    updateButtons();
}

void frm收入凭证审核::drawPage(int n)
{
    const VoucherPanelData &v = *m_shown;
    m_page = n;
    const VoucherPanelPage page = v.page(n);
    for (int s = 0; s < VoucherPanelData::SlotsPerPage; ++s) {
        if (s < int(page.lines.size())) {
            const VoucherPanelLine &l = page.lines[std::size_t(s)];
            Text1[s]->setText(l.summary);
            Text2[s]->setText(l.accountCode);
            Text3[s]->setText(l.accountName);
            Text4[s]->setText(l.debit.toText());
            Text5[s]->setText(l.credit.toText());
        } else {
            for (QLineEdit *e : {Text1[s], Text2[s], Text3[s], Text4[s], Text5[s]}) {
                e->clear();
            }
        }
    }
    Text4[7]->setText(page.debit.toText());
    Text5[7]->setText(page.credit.toText());
    Text1[7]->setText(QStringLiteral("合计：") + AmountToChineseCapitals(Text5[7]->text()));
    Label5[0]->setText(v.pageNumber(n));
    Label3->setText(QStringLiteral("第 %1 张 共 %2 张").arg(n).arg(v.pageCount()));
}

void frm收入凭证审核::Command1_Click(int index)
{
    if (!m_shown || m_shown->pageCount() == 0) {
        return;
    }
    const int count = m_shown->pageCount();
    int page = m_page;
    switch (index) {
    case 0:
        page = 1;
        break;
    case 1:
        page = std::max(1, page - 1);
        break;
    case 2:
        page = std::min(count, page + 1);
        break;
    default:
        page = count;
        break;
    }
    drawPage(page);
}

void frm收入凭证审核::ShouNotesNew(qint64 voucherId)
{
    m_highlighted = 0;
    const AttachmentList list = loadVoucherAttachments(m_session.db(), voucherId);
    std::vector<QStringList> cells;
    for (const AttachmentRow &r : list.rows) {
        const bool shown = r.amountsShown;
        cells.push_back({QString::number(int(cells.size()) + 1), r.book, r.number, r.payer, r.item,
                         r.summary, dateText(r.issued), shown ? r.amount.toText() : QString(),
                         shown ? r.tax.toText() : QString(), shown ? r.income.toText() : QString(),
                         r.issuer, r.collector, dateText(r.collected),
                         QString::number(r.attachmentId)});
    }
    if (!cells.empty()) {
        QStringList totals(14);
        totals[1] = QStringLiteral("合计");
        totals[7] = list.amountTotal.toText();
        totals[8] = list.taxTotal.toText();
        totals[9] = list.incomeTotal.toText();
        cells.push_back(totals);
    }
    MSFlexGrid1->setDataRows(std::move(cells));
    fitGridColumns(*MSFlexGrid1, *this);
    MSFlexGrid1->setColWidth(13, 0);
    // A voucher without listed receipts leaves the count empty, on screen and
    // on its print.
    Label5[5]->setText(list.rows.empty() ? QString() : QString::number(list.count));
}

void frm收入凭证审核::MSFlexGrid1_Click(int row)
{
    if (row < 1 || row >= MSFlexGrid1->rows() ||
        MSFlexGrid1->textMatrix(row, 1) == QStringLiteral("合计")) {
        return;
    }
    m_highlighted = row;
    MSFlexGrid1->setRow(row);
    const QString number = MSFlexGrid1->textMatrix(row, 2);
    if (number.isEmpty()) {
        return;
    }
    const int sources[6] = {3, 6, 11, 12, 10, 2};
    for (int i = 0; i < 6; ++i) {
        Label8[i]->setText(MSFlexGrid1->textMatrix(row, sources[i]));
    }
    guarded(m_session.prompter(), [&] {
        const BillingLines billed =
            loadBillingLines(m_session.db(), MSFlexGrid1->textMatrix(row, 1), number);
        std::vector<QStringList> cells;
        for (const BillingLine &l : billed.lines) {
            cells.push_back({l.item, l.summary, l.unit, l.quantity, l.price.toText(),
                             l.amount.toText(), l.tax.toText(), QString(), l.account});
        }
        QStringList totals(9);
        totals[0] = QStringLiteral("合计");
        totals[5] = billed.amountTotal.toText();
        totals[6] = billed.taxTotal.toText();
        cells.push_back(totals);
        MSFlexGrid3->setDataRows(std::move(cells));
        fitGridColumns(*MSFlexGrid3, *this);
        if (!billed.error.isEmpty()) {
            m_session.prompter().message(billed.error);
        }
    });
}

void frm收入凭证审核::decide(bool approve)
{
    if (!m_shown || !m_shown->canDecide()) {
        return;
    }
    const QString question =
        approve ? QStringLiteral("是否确认同意？") : QStringLiteral("是否确认不同意？");
    if (!m_session.prompter().ask(question, {}, MsgIcon::Information)) {
        return;
    }
    AuditDecisionRequest request;
    request.voucherId = m_shown->id;
    request.voucherNumber = m_shown->number;
    request.shown = m_shown->shownState();
    request.approve = approve;
    request.postCode = m_session.login().PostCode;
    request.now = m_session.clock().now();
    guarded(m_session.prompter(), [&] {
        const AuditDecisionResult result = m_audit.decide(request);
        ClearControl();
        if (result == AuditDecisionResult::Changed) {
            m_session.prompter().message(
                QStringLiteral("该凭证已在别处审批、作废或更改，本次未作任何修改"));
            return;
        }
        // In either mode the node goes: its text no longer tells the state.
        const QString key = QStringLiteral("X") + QString::number(request.voucherId);
        for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
            if (keyOf(*it) == key) {
                delete *it;
                break;
            }
        }
    });
}

void frm收入凭证审核::cmdAgree_Click()
{
    decide(true);
}

void frm收入凭证审核::cmdDisagree_Click()
{
    decide(false);
}

void frm收入凭证审核::cmdPrintVoucher_Click()
{
    if (!m_shown) {
        return;
    }
    CollectionVoucherEntry entry;
    entry.voucherId = m_shown->id;
    entry.number = m_shown->number;
    entry.date = m_shown->date;
    entry.department = Label5[2]->text();
    entry.method = Label5[3]->text();
    entry.submitted = Label5[4]->text();
    entry.attachments = Label5[5]->text();
    entry.maker = Label4->text();
    entry.creditTotalLine = Label6[0]->text();
    entry.debitTotalLine = Label6[1]->text();
    guarded(m_session.prompter(), [&] { showCollectionVoucher(m_session, entry, this); });
}

void frm收入凭证审核::cmdPrintAttachments_Click()
{
    if (!m_shown || MSFlexGrid1->rows() < 2) {
        return;
    }
    guarded(m_session.prompter(), [&] {
        PrintGridFixedHeading(m_session.report(), *MSFlexGrid1, 1,
                              m_shown->number + QStringLiteral("凭证附件清单"), QString(), true, 1);
    });
}

void frm收入凭证审核::cmdExportAttachments_Click()
{
    guarded(m_session.prompter(), [&] {
        showExportWindow(m_session.report(), *MSFlexGrid1, QStringLiteral("收入凭证附件列表"),
                         QStringLiteral("收入凭证附件列表"), this);
    });
}

void frm收入凭证审核::cmdExit_Click()
{
    UnloadWindow(this);
}

} // namespace fin
