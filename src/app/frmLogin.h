#pragma once

#include "LoginLogic.h"
#include "Session.h"

#include <QDialog>

#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace fin {

// The log-in dialog: employee number and password, then the post to work under.
// Accepted once the log-in context is filled (a post chosen, or the maintenance
// log-in); rejected by Cancel or by closing it, which ends the program. Tag is
// empty at the first log-in and "切换" for a new log-in after a log-off.
class frmLogin final : public QDialog
{
    Q_OBJECT

public:
    explicit frmLogin(Session &session, QWidget *parent = nullptr);

    QString Tag;
    // Fills the employee number box (the new log-in after a log-off keeps it).
    void setUserText(const QString &text);

    void cmdOK_Click();
    void cmdCancel_Click();
    void List1_DblClick();

    const std::vector<PostChoice> &PostChoiceList() const { return m_posts; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void Form_Load();
    void choosePost(int index);

    Session &m_session;
    std::vector<PostChoice> m_posts;
    QLineEdit *TxtUser;
    QLineEdit *txtPassword;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;
    QLabel *Label1;
    QLabel *Label2;
    QListWidget *List1;
};

} // namespace fin
