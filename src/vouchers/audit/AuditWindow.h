#pragma once

#include "VoucherAudit.h"
#include "VoucherPanel.h"
#include "app/Session.h"

#include <QHash>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

#include <optional>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

class AttachmentsPanel;

// 收入凭证审核: the submitted income vouchers the post may audit, each shown
// with its lines, receipts and billing lines; approves or rejects the shown
// voucher and prints or exports it.
class AuditWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AuditWindow(Session &session, QWidget *parent = nullptr);

    // The window became the active one: maximised, the pending tree read anew.
    void onActivated();
    // The tree: the vouchers pending for the post, or those submitted in the
    // chosen range with their audit state (用于查询).
    void showPendingVouchers();
    void showQueriedVouchers();
    // Shows the voucher of a tree node (a department node does nothing).
    void showVoucherOfNode(QTreeWidgetItem *node);
    void approve();
    void reject();

    // The voucher the panel shows, if any.
    const std::optional<VoucherPanelData> &shownVoucher() const { return m_shown; }

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    // The controls, panel by panel, and the layout that holds them.
    void buildControls();
    QHBoxLayout *buildQueryBar();
    QTreeWidget *buildVoucherTree();
    QGroupBox *buildVoucherPanel();
    QHBoxLayout *buildReceiptsAndButtons();
    QStatusBar *buildStatusBar();
    void prepare();
    void queryModeToggled();
    void lookUpDepartments();
    void goToDepartment(const QString &name);
    void fillTree(const std::vector<AuditDepartmentNode> &roots);
    void clearTree();
    void clearShownVoucher();
    // The voucher in the panel with its receipts, or the panel empty when the
    // ID has no voucher.
    void showVoucherAndReceipts(qint64 voucherId);
    void showVoucher(qint64 voucherId);
    void drawPage(int n);
    void turnPage(int button);
    void decide(bool approve);
    // Tells refusal (why the shown voucher cannot be approved or printed);
    // false when it is empty.
    bool refuse(const QString &refusal);
    void updateButtons();
    void printVoucher();
    void printAttachmentList();
    void exportAttachmentList();

    Session &m_session;
    VoucherAudit m_audit;
    std::optional<VoucherPanelData> m_shown;
    int m_page = 0;
    bool m_activateHooked = false;
    QPointer<QMdiSubWindow> m_lastActive; // the main window's active child, as last told
    // The tree's voucher nodes by voucher id, and the node last clicked (shown
    // in colour): a click or a decision touches those alone, however long the
    // tree.
    QHash<qint64, QTreeWidgetItem *> m_voucherNodes;
    QTreeWidgetItem *m_clickedNode = nullptr;

    QTreeWidget *m_voucherTree = nullptr;
    QCheckBox *m_queryMode = nullptr;
    QDateEdit *m_submittedFrom = nullptr;
    QDateEdit *m_submittedTo = nullptr;
    QLineEdit *m_departmentKeyword = nullptr;
    QListWidget *m_departmentMatches = nullptr;
    // The voucher panel: number, date, department, method, submitted, receipts.
    QLabel *m_header[6] = {};
    QLabel *m_maker = nullptr;
    QLabel *m_totals[2] = {}; // credit, debit
    QLabel *m_kind = nullptr;
    QLabel *m_result = nullptr;
    QLabel *m_pageCount = nullptr;
    // Seven line slots and the page's total line (index 7).
    QLineEdit *m_summary[8] = {};
    QLineEdit *m_accountCode[7] = {};
    QLineEdit *m_accountName[7] = {};
    QLineEdit *m_debit[8] = {};
    QLineEdit *m_credit[8] = {};
    QPushButton *m_pageButtons[4] = {}; // first, previous, next, last
    AttachmentsPanel *m_attachments = nullptr;
    QPushButton *m_query = nullptr;
    QPushButton *m_exit = nullptr;
    QPushButton *m_printVoucher = nullptr;
    QPushButton *m_exportAttachments = nullptr;
    QPushButton *m_printAttachments = nullptr;
    QPushButton *m_approve = nullptr;
    QPushButton *m_reject = nullptr;
};

} // namespace fin
