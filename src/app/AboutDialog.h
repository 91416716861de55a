#pragma once

#include "Session.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace fin {

// The About box: the desk's title and version, the suite it belongs to and the
// rights notice. A window of its own, shown modeless.
class AboutDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(Session &session, QWidget *parent = nullptr);

    // 系统信息: no system-information tool exists on this platform; says so.
    void showSystemInfo();

private:
    void layOutControls();
    Session &m_session;
    QLabel *m_heading;
    QLabel *m_title;
    QLabel *m_version;
    QLabel *m_disclaimer;
    QLabel *m_warning;
    QLabel *m_warningEnd;
    QLabel *m_icon;
    QPushButton *m_ok;
    QPushButton *m_systemInfo;
};

} // namespace fin
