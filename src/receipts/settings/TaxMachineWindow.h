#pragma once

#include "TaxMachineRegister.h"
#include "app/Session.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

// 税控机设置: the register of tax-control machines.
// No Q_OBJECT: moc cannot read the Chinese class name; the handlers are
// connected through member pointers, which need no meta-object.
class frm税控机设置 : public QWidget
{
public:
    explicit frm税控机设置(Session &session, QWidget *parent = nullptr);

    // The number of the machine the boxes were last filled from.
    const QString &shownMachine() const { return m_shownNumber; }

    // Handlers of the controls' events (connected in the constructor).
    void Form_Load();
    void Check1_Click();
    void TreeView1_NodeClick(QTreeWidgetItem *node);
    void Command1_Click();
    void TreeView2_NodeClick(QTreeWidgetItem *node);
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command7_Click();
    void Command8_Click();
    void Command6_Click();
    void LoadTaxMachineList();

private:
    void buildControls();
    void loadDepartmentPicker();
    void setNewMode(bool on);
    // The start/stop button: which date it sets, and whether it can be pressed.
    void setStartStop(bool start, bool enabled);
    void showMachine(const TaxMachine &m);
    void updateStartStop();
    TaxMachine machineFromBoxes() const;

    Session &m_session;
    TaxMachineRegister m_register;
    QString m_shownNumber;
    QString m_departmentCode; // the Tag of Text2
    bool m_newMode = false;   // 新增 pressed: the boxes hold a machine to create
    bool m_setsStart = true;  // the start/stop button sets the start date (else the stop date)

    QTreeWidget *TreeView1 = nullptr;
    QCheckBox *Check1 = nullptr;
    QLineEdit *Text[9] = {}; // Text1 .. Text8 at their numbers
    QPushButton *Command1 = nullptr;
    QTreeWidget *TreeView2 = nullptr;
    QComboBox *Combo1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command3 = nullptr;
    QPushButton *Command4 = nullptr;
    QPushButton *Command5 = nullptr;
    QPushButton *Command6 = nullptr;
    QFrame *Frame1 = nullptr;
    QLabel *FrameLabel = nullptr;
    QDateEdit *DTPicker1 = nullptr;
    QPushButton *Command7 = nullptr;
    QPushButton *Command8 = nullptr;
};

} // namespace fin
