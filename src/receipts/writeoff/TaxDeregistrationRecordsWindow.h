#pragma once

#include "TaxDeregistration.h"
#include "app/Session.h"

#include <QWidget>

class QLineEdit;
class QPushButton;
class QStatusBar;

namespace fin {

class FlexGrid;

// 票据注销记录: the deregistration records in a date range and the books of
// the record clicked. Reads only.
// No Q_OBJECT: moc cannot read the Chinese class name.
class frm票据税务注销记录 : public QWidget
{
public:
    explicit frm票据税务注销记录(Session &session, QWidget *parent = nullptr);

    void Form_Load();
    void Form_Activate();
    void Command1_Click();
    void MSFlexGrid1_Click();
    void Command3_Click();

private:
    void buildControls();

    Session &m_session;
    TaxDeregistration m_deregistration;

    QLineEdit *Text1[2] = {};
    FlexGrid *MSFlexGrid1 = nullptr;
    FlexGrid *MSFlexGrid2 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command3 = nullptr;
    QStatusBar *StatusBar2 = nullptr;
};

// Opens the one records window beside the caller.
frm票据税务注销记录 *showDeregistrationRecords(Session &session, QWidget *caller);

} // namespace fin
