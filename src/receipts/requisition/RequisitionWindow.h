#pragma once

#include "BookChoice.h"
#include "Requisition.h"
#include "app/Session.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

class FlexGrid;
class PageSurface;

// 票据领用: issues books of a receipt-manager group's stock to a department and
// a recipient under a numbered requisition record.
// No Q_OBJECT: moc cannot read the Chinese class name; the handlers are
// connected through member pointers and lambdas.
class frm票据领用 : public QWidget
{
public:
    explicit frm票据领用(Session &session, QWidget *parent = nullptr);
    ~frm票据领用() override;

    // Fills the group list.
    void 获取管理人ID();
    // The stock list of the chosen group, type and machine.
    void 发票本列表();
    // Recounts the marked books into the boxes.
    void 合计();

    void Form_Load();
    void Combo4_Click();
    void Combo1_Click();
    void Combo2_Click();
    void Check1_Click();
    void Command5_Click();
    void Command8_Click();
    void TreeView1_NodeClick(QTreeWidgetItem *node);
    void MSFlexGrid1_MouseUp(Qt::MouseButton button, bool modifier, int row);
    void Command6_Click();
    void Command7_Click();
    void MSFlexGrid2_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command9_Click();
    void Option2_Click();
    void Option3_Click();
    void Command10_Click();
    void Command11_Click();

    const BookChoice &choice() const { return m_choice; }
    int groupId() const { return m_groupId; }
    bool newEntryMode() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void LoadManagedDepartmentTree();
    void enterNewEntryMode();
    void showStock();
    void showChosen();
    void showBoxes();
    QString departmentCode() const;
    void drawWindowList(PageSurface &surface);
    bool guarded(const std::function<void()> &work);

    Session &m_session;
    RequisitionDesk m_desk;
    BookChoice m_choice;
    int m_groupId = 0;
    std::vector<RequisitionType> m_types;
    std::vector<QString> m_recipientCodes;
    bool m_maximised = false;

    QComboBox *Combo4 = nullptr;
    QComboBox *Combo1 = nullptr;
    QComboBox *Combo2 = nullptr;
    QLabel *StockLabel = nullptr;
    FlexGrid *MSFlexGrid1 = nullptr;
    QLabel *HintLabel = nullptr;
    QPushButton *Command6 = nullptr;
    QPushButton *Command7 = nullptr;
    QLabel *ChosenLabel = nullptr;
    FlexGrid *MSFlexGrid2 = nullptr;
    QWidget *Frame1 = nullptr;
    QLineEdit *Text3 = nullptr;
    QCheckBox *Check1 = nullptr;
    QDateTimeEdit *DTPicker1 = nullptr;
    QLineEdit *Text5 = nullptr;
    QPushButton *Command8 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QComboBox *Combo3 = nullptr;
    QLineEdit *Text1 = nullptr;
    QLineEdit *Text2 = nullptr;
    QRadioButton *Option1[2] = {};
    QPushButton *Command5 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command3 = nullptr;
    QPushButton *Command9 = nullptr;
    QPushButton *Command4 = nullptr;
    QStatusBar *StatusBar2 = nullptr;
    QGroupBox *Frame2 = nullptr;
    QRadioButton *Option2 = nullptr;
    QRadioButton *Option3 = nullptr;
    QLabel *Label6 = nullptr;
    QLineEdit *Text4 = nullptr;
    QPushButton *Command10 = nullptr;
    QPushButton *Command11 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *Label9 = nullptr;
};

} // namespace fin
