#pragma once

#include "TaxMachineRegister.h"
#include "app/Session.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

// 税控机设置: the register of tax-control machines.
class TaxMachineWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TaxMachineWindow(Session &session, QWidget *parent = nullptr);

    // The number of the machine the boxes were last filled from.
    const QString &shownMachine() const { return m_shownNumber; }

private:
    void buildControls();
    void buildMachineFields();
    void buildDateFrame();
    void connectControls();
    void load();
    void loadDepartmentPicker();
    void loadMachineList();
    void reloadMachineList();
    void showChosenMachine(QTreeWidgetItem *node);
    void toggleDepartmentPicker();
    void pickDepartment(QTreeWidgetItem *node);
    void toggleNewMachine();
    void saveMachine();
    void deleteMachine();
    void openDateFrame();
    void setMachineDate();

    void setNewMode(bool on);
    // The start/stop button: which date it sets, and whether it can be pressed.
    void setStartStop(bool start, bool enabled);
    void showMachine(const TaxMachine &m);
    void updateStartStop();
    TaxMachine machineFromBoxes() const;
    // The eight boxes of a machine, top to bottom.
    std::array<QLineEdit *, 8> boxes() const;

    Session &m_session;
    TaxMachineRegister m_register;
    QString m_shownNumber;
    QString m_departmentCode; // the code of the department in m_department
    bool m_newMode = false;   // 新增 pressed: the boxes hold a machine to create
    bool m_setsStart = true;  // the start/stop button sets the start date (else the stop date)

    QTreeWidget *m_machineList = nullptr;
    QCheckBox *m_showStopped = nullptr;
    QLineEdit *m_number = nullptr;
    QLineEdit *m_department = nullptr;
    QPushButton *m_pickDepartment = nullptr;
    QTreeWidget *m_departmentPicker = nullptr;
    QComboBox *m_receiptType = nullptr;
    QLineEdit *m_taxCode = nullptr;
    QLineEdit *m_taxRegistration = nullptr;
    QLineEdit *m_bank = nullptr;
    QLineEdit *m_bankAccount = nullptr;
    QLineEdit *m_startDate = nullptr;
    QLineEdit *m_stopDate = nullptr;
    QPushButton *m_newMachine = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_startStop = nullptr;
    QPushButton *m_exit = nullptr;
    QFrame *m_dateFrame = nullptr;
    QLabel *m_dateLabel = nullptr;
    QDateEdit *m_date = nullptr;
    QPushButton *m_confirmDate = nullptr;
    QPushButton *m_cancelDate = nullptr;
};

} // namespace fin
