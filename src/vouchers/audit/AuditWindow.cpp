/*
 * Audits income vouchers. On the left is a tree of departments with their vouchers: the ones
 * pending for the login's post, or, in query mode, the ones submitted within a date range. On the
 * right is the clicked voucher, with its line rows, a total row and page buttons. Below are its
 * receipts through AttachmentsPanel and the print, export, approve and reject buttons. Data comes
 * from m_audit, which is built on the session's database. m_shown holds the voucher on display and
 * m_page its page, and every handler checks m_shown first. fillTree records each voucher node in
 * m_voucherNodes by ID, so that a decision can remove its node. Activation as an MDI child reloads
 * the pending tree.
 */
#include "AuditWindow.h"

#include "AttachmentsPanel.h"
#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "platform/base/Clock.h"
#include "platform/paint/FlexGrid.h"
#include "platform/rules/TextRules.h"
#include "report/ChineseCapitals.h"
#include "report/ExportWindow.h"
#include "report/GridReport.h"
#include "vouchers/collection/CollectionVoucher.h"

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
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fin {

namespace {

// Builds control names such as "Label5" and 2 → "Label5_2".
QString indexed(const char *name, int i)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i);
}

QString keyOf(const QTreeWidgetItem *node)
{
    // A null node gives an empty key, which has no "X" prefix, so showVoucherOfNode ignores it.
    return node ? node->data(0, Qt::UserRole).toString() : QString();
}

// A voucher's node, whose key ("X" and the voucher's ID) is made from the ID
// when asked for: a tree of many vouchers keeps no key text per node.
class VoucherNode final : public QTreeWidgetItem
{
public:
    VoucherNode(const QString &text, qint64 id)
        : m_id(id)
    {
        setText(0, text);
    }

    QVariant data(int column, int role) const override
    {
        // Only the key is computed: ID 1234 gives "X1234", which showVoucherOfNode turns back into
        // 1234 with mid(1). All other data is stored as usual.
        if (column == 0 && role == Qt::UserRole) {
            return QStringLiteral("X") + QString::number(m_id);
        }
        return QTreeWidgetItem::data(column, role);
    }

private:
    qint64 m_id;
};

QLineEdit *box(QWidget *parent, const QString &name, Qt::Alignment align = Qt::AlignLeft)
{
    // Read-only display boxes; the given horizontal alignment is always combined with vertical
    // centring.
    auto *e = newControl<QLineEdit>(parent, name);
    e->setReadOnly(true);
    e->setAlignment(align | Qt::AlignVCenter);
    return e;
}

} // namespace

AuditWindow::AuditWindow(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_audit(session.db())
{
    setObjectName(QStringLiteral("frm收入凭证审核"));
    setWindowTitle(QStringLiteral("收入凭证审核"));
    resize(1100, 760);
    // The controls must exist before prepare sets their dates, states and the tree.
    buildControls();
    prepare();
}

// Query bar: mode, submission range, department keyword, exit; the keyword's
// matches in a list that shows when there are some.
QHBoxLayout *AuditWindow::buildQueryBar()
{
    auto *bar = new QHBoxLayout;
    m_queryMode = newControl<QCheckBox>(this, QStringLiteral("Check1"), QStringLiteral("用于查询"));
    bar->addWidget(m_queryMode);
    bar->addWidget(new QLabel(QStringLiteral("收入凭证提交日期范围"), this));
    m_submittedFrom = newDateBox(this, QStringLiteral("DTPicker1"));
    m_submittedTo = newDateBox(this, QStringLiteral("DTPicker2"));
    bar->addWidget(m_submittedFrom);
    bar->addWidget(new QLabel(QStringLiteral("至"), this));
    bar->addWidget(m_submittedTo);
    m_query = newControl<QPushButton>(this, QStringLiteral("cmdQuery"), QStringLiteral("查询"));
    bar->addWidget(m_query);
    bar->addWidget(new QLabel(QStringLiteral("部门关键字"), this));
    m_departmentKeyword = newControl<QLineEdit>(this, QStringLiteral("Text6"));
    bar->addWidget(m_departmentKeyword);
    bar->addStretch();
    m_exit = newControl<QPushButton>(this, QStringLiteral("cmdExit"), QStringLiteral("退出"));
    bar->addWidget(m_exit);

    m_departmentMatches = newControl<QListWidget>(this, QStringLiteral("List1"));
    // It is a child of the window but not of the bar's layout, so lookUpDepartments can place it
    // over the controls below the keyword box.
    m_departmentMatches->hide();
    return bar;
}

// The vouchers pending (or queried) by department.
QTreeWidget *AuditWindow::buildVoucherTree()
{
    m_voucherTree = newControl<QTreeWidget>(this, QStringLiteral("TreeView1"));
    m_voucherTree->setHeaderHidden(true);
    m_voucherTree->setMinimumWidth(260);
    // Long query texts scroll rather than lose their audit result to an ellipsis.
    m_voucherTree->header()->setStretchLastSection(false);
    m_voucherTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    return m_voucherTree;
}

// The shown voucher: its header, seven lines and the page total, the maker and
// totals, its kind and audit result, and the page buttons.
QGroupBox *AuditWindow::buildVoucherPanel()
{
    auto *panel = named(new QGroupBox(QStringLiteral("收入凭证"), this), QStringLiteral("Frame2"));
    auto *panelLayout = new QVBoxLayout(panel);
    auto *header = new QGridLayout;
    const char *captions[6] = {"凭证编号", "生成日期", "收款部门",
                               "收款方式", "交审日期", "附件数量"};
    for (int i = 0; i < 6; ++i) {
        // Two rows of three caption/value pairs: row i / 3, caption column (i % 3) * 2, value one
        // column to the right. For example, i = 5 (附件数量) lands at row 1, columns 4 and 5.
        header->addWidget(new QLabel(QString::fromUtf8(captions[i]), panel), i / 3, (i % 3) * 2);
        m_header[i] = newControl<QLabel>(panel, indexed("Label5", i));
        header->addWidget(m_header[i], i / 3, (i % 3) * 2 + 1);
    }
    panelLayout->addLayout(header);

    auto *lines = new QGridLayout;
    const char *headings[6] = {"序", "摘      要", "科目代码", "科目名称", "借方金额", "贷方金额"};
    for (int c = 0; c < 6; ++c) {
        lines->addWidget(new QLabel(QString::fromUtf8(headings[c]), panel), 0, c);
    }
    // Rows 0 to 6 are voucher lines. Row 7 is the page total: its summary box spans columns 1 to
    // 3, and only the line rows get account boxes, so m_accountCode and m_accountName hold 7
    // entries.
    for (int r = 0; r < 8; ++r) {
        lines->addWidget(new QLabel(QString::number(r + 1), panel), r + 1, 0);
        m_summary[r] = box(panel, indexed("Text1", r));
        m_debit[r] = box(panel, indexed("Text4", r), Qt::AlignRight);
        m_credit[r] = box(panel, indexed("Text5", r), Qt::AlignRight);
        if (r < 7) {
            m_accountCode[r] = box(panel, indexed("Text2", r));
            m_accountName[r] = box(panel, indexed("Text3", r));
            lines->addWidget(m_summary[r], r + 1, 1);
            lines->addWidget(m_accountCode[r], r + 1, 2);
            lines->addWidget(m_accountName[r], r + 1, 3);
        } else {
            lines->addWidget(m_summary[r], r + 1, 1, 1, 3);
        }
        lines->addWidget(m_debit[r], r + 1, 4);
        lines->addWidget(m_credit[r], r + 1, 5);
    }
    lines->setColumnStretch(1, 3);
    lines->setColumnStretch(3, 2);
    // Close rows, so that a 768-pixel screen leaves the receipts below room.
    header->setVerticalSpacing(2);
    lines->setVerticalSpacing(2);
    panelLayout->setSpacing(4);
    panelLayout->addLayout(lines);

    auto *foot = new QHBoxLayout;
    m_maker = newControl<QLabel>(panel, QStringLiteral("Label4"), QStringLiteral("制单人"));
    m_totals[0] = newControl<QLabel>(panel, QStringLiteral("Label6_0"));
    m_totals[1] = newControl<QLabel>(panel, QStringLiteral("Label6_1"));
    foot->addWidget(m_maker);
    foot->addWidget(m_totals[0]);
    foot->addWidget(m_totals[1]);
    panelLayout->addLayout(foot);

    auto *pages = new QHBoxLayout;
    m_kind = newControl<QLabel>(panel, QStringLiteral("Label10"), QStringLiteral("该凭证为:"));
    m_result = newControl<QLabel>(panel, QStringLiteral("Label9"));
    m_result->setStyleSheet(QStringLiteral("color: red"));
    // Shown again by showVoucher only when the voucher was decided.
    m_result->hide();
    m_pageCount = newControl<QLabel>(panel, QStringLiteral("Label3"));
    pages->addWidget(m_kind);
    pages->addWidget(m_result);
    pages->addStretch();
    pages->addWidget(m_pageCount);
    const char *pageCaptions[4] = {"<<", "<", ">", ">>"};
    for (int i = 0; i < 4; ++i) {
        m_pageButtons[i] = newControl<QPushButton>(panel, indexed("Command1", i),
                                                   QString::fromLatin1(pageCaptions[i]));
        m_pageButtons[i]->setEnabled(false);
        pages->addWidget(m_pageButtons[i]);
        // The button's index picks the move in turnPage: 0 first, 1 previous, 2 next, 3 last.
        connect(m_pageButtons[i], &QPushButton::clicked, this, [this, i] { turnPage(i); });
    }
    panelLayout->addLayout(pages);
    return panel;
}

// Receipts collected on the voucher, the billing details, the button column.
QHBoxLayout *AuditWindow::buildReceiptsAndButtons()
{
    auto *lower = new QHBoxLayout;
    // Parented to this window, so its parentWidget() is the audit window, whose font
    // fitGridColumns measures in.
    m_attachments = new AttachmentsPanel(m_session, this);
    lower->addWidget(m_attachments, 1);

    auto *buttons = new QVBoxLayout;
    m_printVoucher = newControl<QPushButton>(this, QStringLiteral("cmdPrintVoucher"),
                                             QStringLiteral("打印凭证"));
    m_exportAttachments = newControl<QPushButton>(this, QStringLiteral("cmdExportAttachments"),
                                                  QStringLiteral("导出附件"));
    m_printAttachments = newControl<QPushButton>(this, QStringLiteral("cmdPrintAttachments"),
                                                 QStringLiteral("打印附件"));
    m_approve = newControl<QPushButton>(this, QStringLiteral("cmdAgree"), QStringLiteral("同意"));
    m_reject =
        newControl<QPushButton>(this, QStringLiteral("cmdDisagree"), QStringLiteral("不同意"));
    for (QPushButton *b :
         {m_printVoucher, m_exportAttachments, m_printAttachments, m_approve, m_reject}) {
        buttons->addWidget(b);
    }
    buttons->addStretch();
    lower->addLayout(buttons);
    return lower;
}

// Operator, department and post, and the clock.
QStatusBar *AuditWindow::buildStatusBar()
{
    auto *status = newControl<QStatusBar>(this, QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    const LoginContext &login = m_session.login();
    fillStatusBar(*status,
                  {QStringLiteral("操作员"), login.UserName, QStringLiteral("部门"), login.DeptName,
                   QStringLiteral("岗位"), login.PostName},
                  m_session.clock(), 6);
    return status;
}

void AuditWindow::buildControls()
{
    auto *outer = new QVBoxLayout(this);
    // Narrow edges and gaps, the status bar on the bottom edge: the window fits
    // the main area of a 1024 x 768 screen (622 pixels high) whole.
    outer->setContentsMargins(6, 4, 6, 0);
    outer->setSpacing(4);
    outer->addLayout(buildQueryBar());
    auto *upper = new QHBoxLayout;
    upper->addWidget(buildVoucherTree(), 1);
    upper->addWidget(buildVoucherPanel(), 2);
    outer->addLayout(upper, 0); // its natural height; the receipts below take the rest
    outer->addLayout(buildReceiptsAndButtons(), 1);
    outer->addWidget(buildStatusBar());

    // clicked, unlike toggled, does not fire when prepare calls setChecked, so only the user's
    // click switches modes.
    connect(m_queryMode, &QCheckBox::clicked, this, &AuditWindow::queryModeToggled);
    connect(m_query, &QPushButton::clicked, this,
            [this] { guarded(m_session.prompter(), [this] { showQueriedVouchers(); }); });
    // Each edit of the keyword queries the matching departments again.
    connect(m_departmentKeyword, &QLineEdit::textChanged, this, &AuditWindow::lookUpDepartments);
    connect(m_departmentMatches, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { goToDepartment(item->text()); });
    connect(m_voucherTree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *node, int) { showVoucherOfNode(node); });
    connect(m_approve, &QPushButton::clicked, this, &AuditWindow::approve);
    connect(m_reject, &QPushButton::clicked, this, &AuditWindow::reject);
    connect(m_printVoucher, &QPushButton::clicked, this, &AuditWindow::printVoucher);
    connect(m_printAttachments, &QPushButton::clicked, this, &AuditWindow::printAttachmentList);
    connect(m_exportAttachments, &QPushButton::clicked, this, &AuditWindow::exportAttachmentList);
    // The window is unloaded through UnloadWindow rather than closed directly.
    connect(m_exit, &QPushButton::clicked, this, [this] { UnloadWindow(this); });
}

bool AuditWindow::event(QEvent *e)
{
    // The base class deletes the window on a deferred delete: read the type
    // before it, and touch the window after it only for an activation.
    const bool activated = e->type() == QEvent::WindowActivate;
    const bool handled = QWidget::event(e);
    // Only a top-level window gets here; as an MDI child, the subWindowActivated hook from
    // showEvent does this.
    if (activated && isWindow()) {
        onActivated();
    }
    return handled;
}

void AuditWindow::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    QMdiArea *area = sub ? sub->mdiArea() : nullptr;
    // Hooked once per window; a later show neither hooks again nor reloads.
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
        // A return to this child after another child was active reloads; activating any other
        // child only updates m_lastActive.
        if (now == sub) {
            onActivated();
        }
    });
    m_lastActive = sub; // shown to be brought to the front: built here once
    onActivated();
}

void AuditWindow::prepare()
{
    // Both range ends start at today, and the query button stays disabled until query mode is
    // checked.
    CenterFormInMdi(this);
    const QDate today = m_session.clock().today();
    m_submittedFrom->setDate(today);
    m_submittedTo->setDate(today);
    m_departmentKeyword->clear();
    m_queryMode->setChecked(false);
    m_query->setEnabled(false);
    clearShownVoucher();
    guarded(m_session.prompter(), [this] { showPendingVouchers(); });
}

void AuditWindow::onActivated()
{
    // Reloads the pending tree whatever mode the check box is in.
    maximiseInFrame(this);
    guarded(m_session.prompter(), [this] { showPendingVouchers(); });
}

void AuditWindow::clearTree()
{
    // The map and the clicked pointer are emptied before the tree deletes its nodes, so neither is
    // left pointing at a deleted node.
    m_voucherNodes.clear();
    m_clickedNode = nullptr;
    m_voucherTree->clear();
}

void AuditWindow::fillTree(const std::vector<AuditDepartmentNode> &roots)
{
    clearTree();
    // Built apart from the tree and handed to it whole: a node made in the tree
    // tells the tree, its view and its header of itself one by one.
    QList<QTreeWidgetItem *> departments;
    departments.reserve(qsizetype(roots.size()));
    // All voucher nodes are counted first, so the map is reserved once.
    std::size_t nodes = 0;
    for (const AuditDepartmentNode &root : roots) {
        nodes += root.vouchers.size();
    }
    m_voucherNodes.reserve(qsizetype(nodes));
    for (const AuditDepartmentNode &root : roots) {
        auto *department = new QTreeWidgetItem(QStringList{root.name});
        // The key is "L" plus the name; goToDepartment compares the name with the key minus its
        // first character.
        department->setData(0, Qt::UserRole, QStringLiteral("L") + root.name);
        QList<QTreeWidgetItem *> vouchers;
        vouchers.reserve(qsizetype(root.vouchers.size()));
        for (const AuditVoucherNode &v : root.vouchers) {
            auto *node = new VoucherNode(v.text, v.id);
            m_voucherNodes.insert(v.id, node);
            vouchers.append(node);
        }
        department->addChildren(vouchers);
        departments.append(department);
    }
    m_voucherTree->addTopLevelItems(departments);
}

void AuditWindow::showPendingVouchers()
{
    fillTree(m_audit.pendingTree(m_session.login().PostCode));
}

void AuditWindow::showQueriedVouchers()
{
    fillTree(m_audit.queriedTree(m_session.login().PostCode, m_submittedFrom->date(),
                                 m_submittedTo->date()));
}

void AuditWindow::queryModeToggled()
{
    // Query mode starts with an empty tree and panel and waits for 查询; leaving it disables the
    // button and reloads the pending tree.
    if (m_queryMode->isChecked()) {
        clearTree();
        m_query->setEnabled(true);
        m_query->setFocus();
        clearShownVoucher();
    } else {
        m_query->setEnabled(false);
        onActivated();
    }
}

void AuditWindow::lookUpDepartments()
{
    const QString keyword = m_departmentKeyword->text();
    if (keyword.isEmpty()) {
        m_departmentMatches->hide();
        return;
    }
    guarded(m_session.prompter(), [&] {
        const QStringList names = m_audit.departmentsLike(keyword);
        m_departmentMatches->clear();
        m_departmentMatches->addItems(names);
        if (!names.isEmpty()) {
            // Placed one pixel below the keyword box in window coordinates, at the box's width and
            // 160 pixels high.
            m_departmentMatches->move(
                m_departmentKeyword->mapTo(this, QPoint(0, m_departmentKeyword->height() + 1)));
            m_departmentMatches->resize(m_departmentKeyword->width(), 160);
            m_departmentMatches->show();
            m_departmentMatches->raise();
        }
    });
}

void AuditWindow::goToDepartment(const QString &name)
{
    m_departmentMatches->hide();
    // Only top-level (department) nodes are scanned. Each match is made current in turn, so the
    // last match stays selected and expanded.
    for (int i = 0; i < m_voucherTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *node = m_voucherTree->topLevelItem(i);
        if (keyOf(node).mid(1) == name) {
            m_voucherTree->setCurrentItem(node);
            m_voucherTree->setFocus();
            node->setExpanded(true);
        }
    }
}

void AuditWindow::showVoucherOfNode(QTreeWidgetItem *node)
{
    const QString key = keyOf(node);
    // Department nodes ("L…") and a null node are not vouchers.
    if (!key.startsWith(QLatin1Char('X'))) {
        return;
    }
    // Only one node is highlighted: the previous one loses its colour.
    if (m_clickedNode && m_clickedNode != node) {
        m_clickedNode->setBackground(0, QBrush());
    }
    node->setBackground(0, QColor(0, 192, 192));
    m_clickedNode = node;
    const qint64 id = key.mid(1).toLongLong();
    BusyPointer busy;
    guarded(m_session.prompter(), [&] { showVoucherAndReceipts(id); });
}

void AuditWindow::showVoucherAndReceipts(qint64 voucherId)
{
    // Cleared first, so a load that fails leaves an empty panel and receipts rather than parts of
    // the previous voucher.
    clearShownVoucher();
    showVoucher(voucherId);
    m_attachments->showVoucher(voucherId);
    // A voucher without listed receipts leaves the count empty, on screen and
    // on its print.
    m_header[5]->setText(m_attachments->countText());
}

void AuditWindow::clearShownVoucher()
{
    m_shown.reset();
    m_page = 0;
    m_attachments->clear();
    for (QLabel *l : m_header) {
        l->clear();
    }
    m_pageCount->setText(QStringLiteral("第 0 张 共 0 张"));
    m_maker->setText(QStringLiteral("制单人"));
    m_totals[0]->setText(QStringLiteral("总计：0.00"));
    m_totals[1]->setText(QStringLiteral("总计：0.00"));
    // The seven line rows are reset to empty text and 0.00 amounts; the total row (7) has no
    // account boxes.
    for (int r = 0; r < 7; ++r) {
        m_summary[r]->clear();
        m_accountCode[r]->clear();
        m_accountName[r]->clear();
        m_debit[r]->setText(QStringLiteral("0.00"));
        m_credit[r]->setText(QStringLiteral("0.00"));
    }
    m_debit[7]->setText(QStringLiteral("0.00"));
    m_credit[7]->setText(QStringLiteral("0.00"));
    updateButtons();
}

void AuditWindow::updateButtons()
{
    const bool shown = m_shown.has_value();
    // Approve and reject need a voucher that canDecide; printing needs only a shown voucher. This
    // method leaves export enabled whatever is shown.
    const bool decidable = shown && m_shown->canDecide();
    m_approve->setEnabled(decidable);
    m_reject->setEnabled(decidable);
    m_printVoucher->setEnabled(shown);
    m_printAttachments->setEnabled(shown);
    const bool paged = shown && m_shown->pageCount() > 0;
    for (QPushButton *b : m_pageButtons) {
        b->setEnabled(paged);
    }
}

void AuditWindow::showVoucher(qint64 voucherId)
{
    m_result->hide();
    std::optional<VoucherPanelData> data = loadVoucherPanel(m_session.db(), voucherId);
    // With no voucher data, the panel stays as clearShownVoucher left it, buttons included.
    if (!data) {
        return;
    }
    m_shown = std::move(data);
    const VoucherPanelData &v = *m_shown;
    m_result->setText(v.resultText());
    m_result->setVisible(v.decided);
    m_kind->setText(v.kindText());
    m_header[0]->setText(v.pageNumber(1));
    m_header[1]->setText(dateTextIso(v.date));
    m_header[2]->setText(v.departmentName);
    // A transfer voucher shows no payment method.
    m_header[3]->setText(v.transfer ? QString() : v.method);
    m_header[4]->setText(dateTextIso(v.submitted));
    m_maker->setText(QStringLiteral("制单人：") + v.maker);
    // m_totals[0] shows the credit total and m_totals[1] the debit total.
    m_totals[0]->setText(QStringLiteral("贷方总计：") + v.creditTotal.toText() +
                         QStringLiteral("元"));
    m_totals[1]->setText(QStringLiteral("借方总计：") + v.debitTotal.toText() +
                         QStringLiteral("元"));
    // Without pages, the line boxes keep the 0.00 amounts set by clearShownVoucher.
    if (v.pageCount() > 0) {
        drawPage(1);
    }
    updateButtons();
}

void AuditWindow::drawPage(int n)
{
    const VoucherPanelData &v = *m_shown;
    m_page = n;
    const VoucherPanelPage page = v.page(n);
    for (int s = 0; s < VoucherPanelData::SlotsPerPage; ++s) {
        if (s < int(page.lines.size())) {
            const VoucherPanelLine &l = page.lines[std::size_t(s)];
            m_summary[s]->setText(l.summary);
            m_accountCode[s]->setText(l.accountCode);
            m_accountName[s]->setText(l.accountName);
            m_debit[s]->setText(l.debitMark.isEmpty() ? l.debit.toText() : l.debitMark);
            m_credit[s]->setText(l.creditMark.isEmpty() ? l.credit.toText() : l.creditMark);
        } else {
            for (QLineEdit *e :
                 {m_summary[s], m_accountCode[s], m_accountName[s], m_debit[s], m_credit[s]}) {
                e->clear();
            }
        }
    }
    m_debit[7]->setText(page.debit.toText());
    m_credit[7]->setText(page.credit.toText());
    m_summary[7]->setText(QStringLiteral("合计：") + TotalInChineseCapitals(page.credit));
    m_header[0]->setText(v.pageNumber(n));
    m_pageCount->setText(QStringLiteral("第 %1 张 共 %2 张").arg(n).arg(v.pageCount()));
}

void AuditWindow::turnPage(int button)
{
    if (!m_shown || m_shown->pageCount() == 0) {
        return;
    }
    const int count = m_shown->pageCount();
    int page = m_page;
    switch (button) {
    case 0:
        page = 1;
        break;
    case 1:
        // Clamped to 1 to count: with 3 pages, 下一张 on page 3 stays on 3, and 上一张 on page 1 stays
        // on 1.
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

void AuditWindow::decide(bool approve)
{
    // Checked again here because reject calls this without approve's refusal check.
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
    // The state the clerk saw goes with the request, so the decision can be refused when the
    // stored lines differ from it.
    request.shown = m_shown->shownState();
    request.approve = approve;
    request.postCode = m_session.login().PostCode;
    request.now = m_session.clock().now();
    guarded(m_session.prompter(), [&] {
        AuditDecisionResult result = AuditDecisionResult::Decided;
        try {
            result = m_audit.decide(request);
        } catch (const ApprovalRefused &e) {
            // The lines changed since they were shown: shown again as stored.
            m_session.prompter().message(e.text(), {}, MsgIcon::Warning);
            showVoucherAndReceipts(request.voucherId);
            return;
        }
        // Cleared for both remaining outcomes; only a made decision goes on to remove the node.
        clearShownVoucher();
        if (result == AuditDecisionResult::Changed) {
            m_session.prompter().message(
                QStringLiteral("该凭证已在别处审批、作废或更改，本次未作任何修改"));
            return;
        }
        // In either mode the node goes: its text no longer tells the state.
        if (QTreeWidgetItem *node = m_voucherNodes.take(request.voucherId)) {
            if (node == m_clickedNode) {
                m_clickedNode = nullptr;
            }
            delete node;
        }
    });
}

bool AuditWindow::refuse(const QString &refusal)
{
    // An empty refusal means the action may go ahead; otherwise the text is shown as a warning and
    // true tells the caller to stop.
    if (refusal.isEmpty()) {
        return false;
    }
    m_session.prompter().message(refusal, {}, MsgIcon::Warning);
    return true;
}

void AuditWindow::approve()
{
    if (!m_shown || refuse(m_shown->approvalRefusal())) {
        return;
    }
    decide(true);
}

void AuditWindow::reject()
{
    decide(false);
}

void AuditWindow::printVoucher()
{
    if (!m_shown || refuse(m_shown->printRefusal())) {
        return;
    }
    // The print gets the same receipt count text as the header's 附件数量, empty when none is listed.
    const CollectionVoucherEntry entry = m_shown->collectionEntry(m_attachments->countText());
    guarded(m_session.prompter(), [&] { showCollectionVoucher(m_session, entry, this); });
}

void AuditWindow::printAttachmentList()
{
    // Printing needs a shown voucher with at least one receipt row listed.
    if (!m_shown || !m_attachments->listsReceipts()) {
        return;
    }
    guarded(m_session.prompter(), [&] {
        printGridReport(
            m_session.report(), m_attachments->receiptGrid(),
            {.title = m_shown->number + QStringLiteral("凭证附件清单"), .hiddenColumns = 1});
    });
}

void AuditWindow::exportAttachmentList()
{
    // Nothing is checked here; whatever the receipt grid holds is exported.
    guarded(m_session.prompter(), [&] {
        showExportWindow(m_session.report(), m_attachments->receiptGrid(),
                         QStringLiteral("收入凭证附件列表"), QStringLiteral("收入凭证附件列表"),
                         this);
    });
}

} // namespace fin
