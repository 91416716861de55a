#pragma once

#include "Session.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace fin {

// The About box: the desk's title and version, the suite it belongs to and the
// rights notice. A window of its own, shown modeless.
class frmAbout final : public QDialog
{
    Q_OBJECT

public:
    explicit frmAbout(Session &session, QWidget *parent = nullptr);

    void cmdOK_Click();
    void cmdSysInfo_Click();
    // No system-information tool exists on this platform: says so.
    void StartSysInfo();

private:
    void Form_Load();

    Session &m_session;
    QLabel *Label7;
    QLabel *lblTitle;
    QLabel *lblVersion;
    QLabel *lblDisclaimer;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Picture1;
    QPushButton *cmdOK;
    QPushButton *cmdSysInfo;
};

} // namespace fin
