#pragma once

#include "BookChoice.h"
#include "Requisition.h"
#include "app/Session.h"

#include <QWidget>

#include <array>

class QComboBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

class FlexGrid;
class HolderLookupPanel;
class RequisitionEntryFrame;
class PageSurface;

// 票据领用: issues books of a receipt-manager group's stock to a department and
// a recipient under a numbered requisition record.
class RequisitionWindow : public QWidget
{
    Q_OBJECT

public:
    explicit RequisitionWindow(Session &session, QWidget *parent = nullptr);
    ~RequisitionWindow() override;

    // Fills the group list.
    void loadGroups();
    // The stock list of the chosen group, type and machine.
    void loadStockList();

    void chooseGroup();
    void chooseType();
    void chooseMachine();
    void toggleNewEntry();
    void toggleDepartmentTree();
    void pickDepartment(QTreeWidgetItem *node);
    // A mouse button released over the stock list's row (from 1).
    void clickStockRow(Qt::MouseButton button, bool modifier, int row);
    void moveMarkedToChosen();
    void moveChosenBack();
    void selectChosenRow();
    void printChosenList();
    void postRequisition();
    void showRecords();
    void exitWindow();
    void showHolderLookup();

    const BookChoice &choice() const { return m_choice; }
    int groupId() const { return m_groupId; }
    bool newEntryMode() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void load();
    void loadDepartmentTree();
    void enterNewEntryMode();
    // Back to browsing: 新增领用, no posting, nothing more moved with ">".
    void leaveNewEntryMode();
    void showStock();
    void showChosen();
    void showBoxes();
    // The chosen books as the chosen list and the printout show them.
    std::vector<std::array<QString, 8>> chosenRows() const;
    QString typeNameOf(const StockBook &book) const;
    void layOutGrids();
    QString departmentCode() const;
    // The department picked, without its code.
    QString departmentName() const;
    void drawChosenList(PageSurface &surface);
    bool guarded(const std::function<void()> &work);

    Session &m_session;
    RequisitionDesk m_desk;
    BookChoice m_choice;
    int m_groupId = 0;
    std::vector<RequisitionType> m_types;
    bool m_maximised = false;
    // The department picked when it has nobody who may take the books.
    QString m_withoutStaff;

    QComboBox *m_groupBox = nullptr;
    QComboBox *m_typeBox = nullptr;
    QComboBox *m_machineBox = nullptr;
    QLabel *m_stockLabel = nullptr;
    FlexGrid *m_stockGrid = nullptr;
    QLabel *m_markHint = nullptr;
    QPushButton *m_moveToChosen = nullptr;
    QPushButton *m_moveBack = nullptr;
    QLabel *m_chosenLabel = nullptr;
    FlexGrid *m_chosenGrid = nullptr;
    RequisitionEntryFrame *m_entryFrame = nullptr;
    QTreeWidget *m_departmentTree = nullptr;
    QStatusBar *m_statusBar = nullptr;
    HolderLookupPanel *m_holderPanel = nullptr;
};

} // namespace fin
