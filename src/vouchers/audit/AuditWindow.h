#pragma once

#include "ReceiptAttachments.h"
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
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

class FlexGrid;

// 收入凭证审核: the submitted income vouchers the post may audit, each shown
// with its lines, receipts and billing lines; approves or rejects the shown
// voucher and prints or exports it.
// No Q_OBJECT: moc cannot read the Chinese class name.
class frm收入凭证审核 : public QWidget
{
public:
    explicit frm收入凭证审核(Session &session, QWidget *parent = nullptr);

    void Form_Load();
    void Form_Activate();
    void FillPendingVoucherTree();
    void FillQueriedVoucherTree();
    void Check1_Click(); // 用于查询
    void Text6_Change(); // 部门关键字
    void List1_DblClick(const QString &name);
    void TreeView1_NodeClick(QTreeWidgetItem *node);
    void ClearControl();
    void ShouCertificate(qint64 voucherId);
    void ShouNotesNew(qint64 voucherId);
    void Command1_Click(int index); // page buttons
    void MSFlexGrid1_Click(int row);
    void cmdAgree_Click();
    void cmdDisagree_Click();
    void cmdPrintVoucher_Click();
    void cmdPrintAttachments_Click();
    void cmdExportAttachments_Click();
    void cmdExit_Click();

    // The voucher the panel shows, if any.
    const std::optional<VoucherPanelData> &shownVoucher() const { return m_shown; }

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void fillTree(const std::vector<AuditDepartmentNode> &roots);
    void clearTree();
    void drawPage(int n);
    void decide(bool approve);
    void updateButtons();

    Session &m_session;
    VoucherAudit m_audit;
    std::optional<VoucherPanelData> m_shown;
    int m_page = 0;
    int m_highlighted = 0;
    bool m_activateHooked = false;
    QPointer<QMdiSubWindow> m_lastActive; // the main window's active child, as last told
    // The tree's voucher nodes by voucher id, and the node last clicked (shown
    // in colour): a click or a decision touches those alone, however long the
    // tree.
    QHash<qint64, QTreeWidgetItem *> m_voucherNodes;
    QTreeWidgetItem *m_clickedNode = nullptr;

    QTreeWidget *TreeView1 = nullptr;
    QCheckBox *Check1 = nullptr;
    QDateEdit *DTPicker1 = nullptr;
    QDateEdit *DTPicker2 = nullptr;
    QLineEdit *Text6 = nullptr;
    QListWidget *List1 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5[6] = {};
    QLabel *Label6[2] = {};
    QLabel *Label8[6] = {};
    QLabel *Label9 = nullptr;
    QLabel *Label10 = nullptr;
    QLineEdit *Text1[8] = {};
    QLineEdit *Text2[7] = {};
    QLineEdit *Text3[7] = {};
    QLineEdit *Text4[8] = {};
    QLineEdit *Text5[8] = {};
    QPushButton *Command1[4] = {};
    FlexGrid *MSFlexGrid1 = nullptr;
    FlexGrid *MSFlexGrid3 = nullptr;
    QPushButton *cmdQuery = nullptr;
    QPushButton *cmdExit = nullptr;
    QPushButton *cmdPrintVoucher = nullptr;
    QPushButton *cmdExportAttachments = nullptr;
    QPushButton *cmdPrintAttachments = nullptr;
    QPushButton *cmdAgree = nullptr;
    QPushButton *cmdDisagree = nullptr;
};

} // namespace fin
