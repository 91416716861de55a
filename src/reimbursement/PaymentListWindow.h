// The reimbursement payment list window (报销支付清单).
#pragma once

#include "PaymentList.h"
#include "app/DepartmentTree.h"
#include "app/Session.h"

#include <QWidget>

#include <array>
#include <vector>

class QDateEdit;
class QListWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

class FlexGrid;

// The reimbursement payment list: paid cash forms of one claimant and paid
// online forms of a department, printed and exported.
class PaymentListWindow : public QWidget
{
    Q_OBJECT

public:
    PaymentListWindow(Session &session, QWidget *parent);
    ~PaymentListWindow() override;

    // A department clicked in the cash tab's tree: its claimants in the list.
    void listClaimants(QTreeWidgetItem *node);
    void refreshCashList();
    void refreshOnlineList();
    void printCashList();
    void printOnlineList();
    void exportCashList();
    void exportOnlineList();

    QTreeWidget *tree(int i) const { return i == 0 ? m_cashTree : m_onlineTree; }
    QListWidget *claimants() const { return m_claimantList; }
    FlexGrid *grid(int i) const { return i == 0 ? m_cashGrid : m_onlineGrid; }
    QDateEdit *date(int i) const { return m_days[i]; }

private:
    QWidget *buildPanel(int i);
    QString subtitle(int i) const;
    bool guarded(const std::function<void()> &work);

    Session &m_session;
    std::vector<DepartmentTreeEntry> m_departments;
    std::vector<Claimant> m_claimants; // the list's entry r is m_claimants[r]
    QTabWidget *m_tabs = nullptr;
    QTreeWidget *m_cashTree = nullptr;
    QTreeWidget *m_onlineTree = nullptr;
    QListWidget *m_claimantList = nullptr;
    FlexGrid *m_cashGrid = nullptr;
    FlexGrid *m_onlineGrid = nullptr;
    std::array<QDateEdit *, 4> m_days{}; // cash from, to; online from, to
};

} // namespace fin
