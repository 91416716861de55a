#include "LoginDialog.h"

#include "ConnectionWait.h"
#include "Controls.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace fin {

namespace {

constexpr int HeaderHeight = 64;

} // namespace

LoginDialog::LoginDialog(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_userNumber(newControl<QLineEdit>(this, QStringLiteral("TxtUser")))
    , m_password(newControl<QLineEdit>(this, QStringLiteral("txtPassword")))
    , m_ok(newControl<QPushButton>(this, QStringLiteral("cmdOK"), QStringLiteral("确定")))
    , m_cancel(newControl<QPushButton>(this, QStringLiteral("cmdCancel"), QStringLiteral("取消")))
    , m_version(newControl<QLabel>(this, QStringLiteral("Label1")))
    , m_postPrompt(newControl<QLabel>(this, QStringLiteral("Label2"),
                                      QStringLiteral("请您选择要登录的岗位")))
    , m_postList(newControl<QListWidget>(this, QStringLiteral("List1")))
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("财务处理"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont f = font();
    f.setPointSize(11);
    setFont(f);

    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    m_postList->setSortingEnabled(false);
    m_postList->setMinimumHeight(110);
    m_postPrompt->hide();
    m_postList->hide();
    for (QPushButton *b : {m_ok, m_cancel}) {
        // Enter presses a button that has the focus; in the number box it moves
        // on and in the password box it logs in (the event filter takes it
        // before the dialog sees it).
        b->setAutoDefault(true);
        b->setDefault(false);
        b->setMinimumWidth(90);
    }

    auto *form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("工号:"), this), 0, 0);
    form->addWidget(m_userNumber, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("密码:"), this), 1, 0);
    form->addWidget(m_password, 1, 1);
    form->setColumnMinimumWidth(1, 220);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_version);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(36, HeaderHeight + 20, 36, 12);
    layout->setSpacing(10);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(m_postPrompt);
    layout->addWidget(m_postList);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(m_userNumber, m_password);
    setTabOrder(m_password, m_ok);
    setTabOrder(m_ok, m_cancel);

    m_userNumber->installEventFilter(this);
    m_password->installEventFilter(this);
    m_postList->installEventFilter(this);
    connect(m_ok, &QPushButton::clicked, this, &LoginDialog::logIn);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_postList, &QListWidget::itemDoubleClicked, this, &LoginDialog::chooseListedPost);

    m_version->setText(versionLabelText());
    m_userNumber->setFocus();
}

void LoginDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient band(0, 0, width(), 0);
    band.setColorAt(0.0, QColor(0x12, 0x3f, 0x73));
    band.setColorAt(1.0, QColor(0x2d, 0x6c, 0xa8));
    p.fillRect(QRect(0, 0, width(), HeaderHeight), band);
    p.fillRect(QRect(0, HeaderHeight, width(), 3), QColor(0xe8, 0xb0, 0x3c));
    QFont title = font();
    title.setPointSize(18);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(24, 0, width() - 48, HeaderHeight), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("财务处理"));
}

bool LoginDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_postList && event->type() == QEvent::KeyPress) {
        // Enter or Space on a highlighted post chooses it, as a double click
        // does; with none highlighted they choose nothing. The list opens with
        // none, so the first arrow highlights an end of it: Down the first
        // post, Up the last.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            chooseListedPost();
            return true;
        }
        const bool noneChosen = m_postList->selectedItems().isEmpty();
        if (noneChosen && m_postList->count() > 0 &&
            (key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_Home ||
             key == Qt::Key_End)) {
            const bool first = key == Qt::Key_Down || key == Qt::Key_Home;
            m_postList->setCurrentRow(first ? 0 : m_postList->count() - 1,
                                      QItemSelectionModel::ClearAndSelect);
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (!edit) {
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() == QEvent::FocusIn) {
        if (edit == m_userNumber) {
            m_postPrompt->hide();
            m_postList->hide();
            m_userClickSelects = true;
        }
        // Select after the focus change has placed the cursor.
        QMetaObject::invokeMethod(edit, &QLineEdit::selectAll, Qt::QueuedConnection);
    } else if (edit == m_userNumber && event->type() == QEvent::MouseButtonRelease &&
               m_userClickSelects) {
        // The first click into the 工号 box after it took the focus (a clerk
        // clicking into the box the dialog opened on, with the last number
        // selected) leaves the number selected, so that a new one typed
        // replaces it; a part dragged over stays the selection.
        m_userClickSelects = false;
        const qsizetype selected = m_userNumber->selectedText().size();
        if (selected == 0 || selected == m_userNumber->text().size()) {
            QMetaObject::invokeMethod(m_userNumber, &QLineEdit::selectAll, Qt::QueuedConnection);
        }
    } else if (event->type() == QEvent::KeyPress) {
        if (edit == m_userNumber) {
            m_userClickSelects = false;
        }
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (edit == m_userNumber) {
                m_password->setFocus();
            } else {
                logIn();
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void LoginDialog::reject()
{
    if (abandonServerWait()) {
        return;
    }
    QDialog::reject();
}

void LoginDialog::logIn()
{
    if (waitingForServer()) {
        return;
    }
    if (!credentialsTyped()) {
        return;
    }
    forgetEarlierAttempt();
    if (!connectKeepingTyped()) {
        return;
    }
    LoginContext &login = m_session.login();
    const QString typed = m_userNumber->text();
    if (MaintenanceLogin::matches(m_session.settings(), typed, m_password->text())) {
        login.UserCode = QStringLiteral("超级用户");
        accept();
        return;
    }
    try {
        LoginLookup lookup(m_session.db());
        if (!lookup.passwordMatches(typed, m_password->text().trimmed())) {
            sayForTried(typed, QStringLiteral("用户名或密码不正确,请重新输入!"),
                        MsgIcon::Information);
            // Back in the password box, the wrong text chosen, so the next
            // typing replaces it and Enter tries again.
            m_password->setFocus();
            m_password->selectAll();
            return;
        }
        std::vector<PostChoice> posts = lookup.currentPosts(typed);
        if (posts.empty()) {
            sayForTried(typed, QStringLiteral("对不起，您没有岗位，请选择系统管理员"),
                        MsgIcon::None);
            return;
        }
        offerPosts(std::move(posts));
    } catch (const DbError &e) {
        sayLookupError(e);
    }
}

// Both the user number and the password were typed, or the clerk is told.
bool LoginDialog::credentialsTyped()
{
    Prompter &prompter = m_session.prompter();
    if (m_userNumber->text().isEmpty()) {
        prompter.message(QStringLiteral("用户名不能为空!"), {}, MsgIcon::Information);
        return false;
    }
    if (m_password->text().isEmpty()) {
        prompter.message(QStringLiteral("密码不能为空!"), {}, MsgIcon::Information);
        return false;
    }
    return true;
}

// A new attempt forgets the posts an earlier one listed, and all of the
// log-in context but the user's and the organisation's names.
void LoginDialog::forgetEarlierAttempt()
{
    m_postPrompt->hide();
    m_postList->hide();
    m_postList->clear();
    m_posts.clear();
    LoginContext &login = m_session.login();
    const QString userName = login.UserName;
    const QString organisation = login.OrganisationName;
    login.clear();
    login.UserName = userName;
    login.OrganisationName = organisation;
}

// A failed or abandoned connection leaves the dialog open for another try.
// After a log-off the desk stays on the database and organisation it was
// started with. While the server is tried, the number and password stay as
// they were sent and only 取消 (or Esc) is taken.
bool LoginDialog::connectKeepingTyped()
{
    const QPointer<QWidget> focused = focusWidget();
    m_ok->setEnabled(false);
    m_userNumber->setReadOnly(true);
    m_password->setReadOnly(true);
    const auto restore = qScopeGuard([this, focused] {
        m_ok->setEnabled(true);
        m_userNumber->setReadOnly(false);
        m_password->setReadOnly(false);
        if (focused) {
            focused->setFocus();
        }
    });
    return m_relogin ? ReconnectDatabase(m_session) : ConnectDatabase(m_session, {}, {});
}

// The user's current posts: the only one is taken, more are listed to choose.
void LoginDialog::offerPosts(std::vector<PostChoice> posts)
{
    m_posts = std::move(posts);
    for (const PostChoice &choice : m_posts) {
        m_postList->addItem(choice.listText());
    }
    if (m_posts.size() == 1) {
        m_postList->setCurrentRow(0);
        choosePost(0);
        return;
    }
    // The list takes the keyboard with no post highlighted: an Enter
    // pressed once too often chooses nothing.
    m_postPrompt->show();
    m_postList->show();
    m_postList->setFocus();
    m_postList->clearSelection();
    m_postList->setCurrentRow(-1);
}

// A database that cannot answer the log-in: the missing tables named, or the
// server's own words.
void LoginDialog::sayLookupError(const DbError &e)
{
    Prompter &prompter = m_session.prompter();
    const QString code = e.nativeCode();
    if (isMissingTableError(e) && m_session.connection()) {
        prompter.message(missingTablesText(*m_session.connection(), e), {}, MsgIcon::Information);
        return;
    }
    prompter.message(code.isEmpty() ? e.text() : code + QLatin1Char(' ') + e.text(), {},
                     MsgIcon::Information);
}

void LoginDialog::sayForTried(const QString &typed, const QString &text, MsgIcon icon)
{
    // The support log names the user from the log-in context: for a refused
    // log-in, the 工号 that was tried, which nothing else records.
    LoginContext &login = m_session.login();
    login.UserCode = typed;
    m_session.prompter().message(text, {}, icon);
    login.UserCode.clear();
}

void LoginDialog::setUserText(const QString &text)
{
    m_userNumber->setText(text);
    // Selected from the start, before the focus comes (a window manager may
    // not give it to the new dialog at once): a number typed replaces it.
    m_userNumber->selectAll();
}

void LoginDialog::chooseListedPost()
{
    const int index = m_postList->currentRow();
    if (index < 0 || m_postList->currentItem() == nullptr ||
        !m_postList->currentItem()->isSelected()) {
        return;
    }
    choosePost(index);
}

void LoginDialog::choosePost(int index)
{
    if (index < 0 || index >= static_cast<int>(m_posts.size())) {
        return;
    }
    applyPostChoice(m_session.login(), m_posts[static_cast<size_t>(index)]);
    accept();
}

} // namespace fin
