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
// log-in); rejected by Cancel or by closing it, which ends the program. The
// first log-in connects to the database; a new log-in after a log-off (切换)
// stays on the database and organisation the desk was started with.
class LoginDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit LoginDialog(Session &session, QWidget *parent = nullptr);

    // A new log-in after a log-off (the form's Tag "切换").
    void setRelogin(bool relogin) { m_relogin = relogin; }
    bool isRelogin() const { return m_relogin; }
    // Fills the employee number box (the new log-in after a log-off keeps it).
    void setUserText(const QString &text);

    // 确定 (or Enter in the password box): checks the number and password and
    // lists the posts to choose from, the main post highlighted.
    void logIn();
    // A double click, Enter or Space on a listed post logs in under it.
    void chooseListedPost();

    const std::vector<PostChoice> &postChoices() const { return m_posts; }

    // 取消, Esc or closing the dialog: while a server is tried, ends that wait
    // and the dialog stays for another try; otherwise rejects the log-in.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void choosePost(int index);
    bool credentialsTyped();
    void forgetEarlierAttempt();
    bool connectKeepingTyped();
    void offerPosts(std::vector<PostChoice> posts);
    void sayLookupError(const DbError &e);
    // Shows a refusal of the 工号 typed, which the support log then names.
    void sayForTried(const QString &typed, const QString &text, MsgIcon icon);

    Session &m_session;
    bool m_relogin = false;
    // The 工号 box took the focus and has not been clicked or typed in since.
    bool m_userClickSelects = false;
    std::vector<PostChoice> m_posts;
    QLineEdit *m_userNumber;
    QLineEdit *m_password;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QLabel *m_version;
    QLabel *m_postPrompt;
    QListWidget *m_postList;
};

} // namespace fin
