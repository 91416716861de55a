/*
 * Runs the log-in dialog, beneath a header band painted by paintEvent. An event filter on the two
 * boxes makes Enter move the focus forward and selects a box's text when it gets the focus.
 * cmdOK_Click checks both boxes and resets the session's log-in context. It then connects, or
 * reconnects when Tag is not empty, and tries the maintenance log-in before the password lookup.
 * The posts found fill m_posts and List1 row for row. A single post is taken at once; otherwise
 * the user double-clicks one, and choosePost writes it into the context and accepts.
 */
#include "frmLogin.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace fin {

namespace {

// The header band's height: the layout's top margin starts below it, and the gold rule is drawn
// just under it.
constexpr int HeaderHeight = 64;

} // namespace

frmLogin::frmLogin(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , TxtUser(new QLineEdit(this))
    , txtPassword(new QLineEdit(this))
    , cmdOK(new QPushButton(QStringLiteral("确定"), this))
    , cmdCancel(new QPushButton(QStringLiteral("取消"), this))
    , Label1(new QLabel(this))
    , Label2(new QLabel(QStringLiteral("请您选择要登录的岗位"), this))
    , List1(new QListWidget(this))
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("财务处理"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont f = font();
    f.setPointSize(11);
    setFont(f);

    TxtUser->setObjectName(QStringLiteral("TxtUser"));
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2->setObjectName(QStringLiteral("Label2"));
    List1->setObjectName(QStringLiteral("List1"));
    // Sorting stays off so that list row i is always m_posts[i], which choosePost relies on.
    List1->setSortingEnabled(false);
    List1->setMinimumHeight(110);
    // The post prompt and list stay hidden until a log-in finds more than one post.
    Label2->hide();
    List1->hide();
    for (QPushButton *b : {cmdOK, cmdCancel}) {
        // Enter presses a button that has the focus; in the two boxes it only
        // moves on (the event filter takes it before the dialog sees it).
        b->setAutoDefault(true);
        b->setDefault(false);
        b->setMinimumWidth(90);
    }

    auto *form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("工号:"), this), 0, 0);
    form->addWidget(TxtUser, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("密码:"), this), 1, 0);
    form->addWidget(txtPassword, 1, 1);
    form->setColumnMinimumWidth(1, 220);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Label1);

    auto *layout = new QVBoxLayout(this);
    // A top margin of 64 + 20 = 84 puts the form 20 pixels below the band.
    layout->setContentsMargins(36, HeaderHeight + 20, 36, 12);
    layout->setSpacing(10);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(Label2);
    layout->addWidget(List1);
    layout->addLayout(bottom);
    // With a fixed size, showing Label2 and List1 grows the dialog to fit them, and hiding them
    // shrinks it again.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(TxtUser, txtPassword);
    setTabOrder(txtPassword, cmdOK);
    setTabOrder(cmdOK, cmdCancel);

    // Only the two boxes are filtered, so eventFilter handles line edits and passes everything
    // else to the base class.
    TxtUser->installEventFilter(this);
    txtPassword->installEventFilter(this);
    connect(cmdOK, &QPushButton::clicked, this, &frmLogin::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLogin::cmdCancel_Click);
    connect(List1, &QListWidget::itemDoubleClicked, this, &frmLogin::List1_DblClick);

    Form_Load();
}

void frmLogin::Form_Load()
{
    Label1->setText(versionLabelText());
    // The focus starts on the employee number, and the filter selects its text.
    TxtUser->setFocus();
}

void frmLogin::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The gradient runs horizontally across the full width, from the darker blue on the left to
    // the lighter one.
    QLinearGradient band(0, 0, width(), 0);
    band.setColorAt(0.0, QColor(0x12, 0x3f, 0x73));
    band.setColorAt(1.0, QColor(0x2d, 0x6c, 0xa8));
    p.fillRect(QRect(0, 0, width(), HeaderHeight), band);
    // A 3-pixel gold rule fills rows 64 to 66, directly under the band.
    p.fillRect(QRect(0, HeaderHeight, width(), 3), QColor(0xe8, 0xb0, 0x3c));
    QFont title = font();
    title.setPointSize(18);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    // The title is inset 24 pixels from each side and centred vertically in the band.
    p.drawText(QRect(24, 0, width() - 48, HeaderHeight), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("财务处理"));
}

bool frmLogin::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (!edit) {
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() == QEvent::FocusIn) {
        if (edit == TxtUser) {
            // Going back to the employee number hides posts listed for the earlier attempt.
            Label2->hide();
            List1->hide();
        }
        // Select after the focus change has placed the cursor.
        QMetaObject::invokeMethod(edit, &QLineEdit::selectAll, Qt::QueuedConnection);
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            (edit == TxtUser ? static_cast<QWidget *>(txtPassword) : cmdOK)->setFocus();
            // Returning true consumes the key, so the dialog's default-button handling never sees
            // it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmLogin::cmdOK_Click()
{
    Prompter &prompter = m_session.prompter();
    // Each empty box is reported in turn and returns before the session or the list is touched.
    if (TxtUser->text().isEmpty()) {
        prompter.message(QStringLiteral("用户名不能为空!"), {}, MsgIcon::Information);
        return;
    }
    if (txtPassword->text().isEmpty()) {
        prompter.message(QStringLiteral("密码不能为空!"), {}, MsgIcon::Information);
        return;
    }
    // A new attempt forgets the posts an earlier one listed.
    Label2->hide();
    List1->hide();
    List1->clear();
    m_posts.clear();
    LoginContext &login = m_session.login();
    const QString userName = login.UserName;
    const QString organisation = login.OrganisationName;
    // Clearing wipes the context, but its own UserName and OrganisationName are restored
    // afterwards.
    login.clear();
    login.UserName = userName;
    login.OrganisationName = organisation;

    // A failed connection leaves the dialog open for another try. After a log-off
    // the desk stays on the database and organisation it was started with.
    if (!(Tag.isEmpty() ? ConnectDatabase(m_session, {}, {}) : ReconnectDatabase(m_session))) {
        return;
    }
    const QString typed = TxtUser->text();
    // A maintenance match skips the lookup and post choice: UserCode is set and the dialog is
    // accepted.
    if (MaintenanceLogin::matches(m_session.settings(), typed, txtPassword->text())) {
        login.UserCode = QStringLiteral("超级用户");
        accept();
        return;
    }
    try {
        LoginLookup lookup(m_session.db());
        if (!lookup.passwordMatches(typed, txtPassword->text().trimmed())) {
            prompter.message(QStringLiteral("用户名或密码不正确,请重新输入!"), {},
                             MsgIcon::Information);
            return;
        }
        // The password matched, so the posts are read for the typed number exactly as the user
        // entered it.
        std::vector<PostChoice> posts = lookup.currentPosts(typed);
        if (posts.empty()) {
            prompter.message(QStringLiteral("对不起，您没有岗位，请选择系统管理员"), {},
                             MsgIcon::None);
            return;
        }
        m_posts = std::move(posts);
        // Rows are added in m_posts order, which keeps row index and vector index equal.
        for (const PostChoice &choice : m_posts) {
            List1->addItem(choice.listText());
        }
        // With exactly one post, the list is never shown: row 0 is selected and accepted straight
        // away.
        if (m_posts.size() == 1) {
            List1->setCurrentRow(0);
            choosePost(0);
            return;
        }
        Label2->show();
        List1->show();
        List1->setFocus();
    } catch (const DbError &e) {
        // When the error has a native code, the message is that code, a space, then the error
        // text; otherwise it is the text alone.
        const QString code = e.nativeCode();
        prompter.message(code.isEmpty() ? e.text() : code + QLatin1Char(' ') + e.text(), {},
                         MsgIcon::Information);
    }
}

void frmLogin::setUserText(const QString &text)
{
    TxtUser->setText(text);
}

void frmLogin::cmdCancel_Click()
{
    reject();
}

void frmLogin::List1_DblClick()
{
    const int index = List1->currentRow();
    // A double-click with no current row, or with the current item not selected, does nothing.
    if (index < 0 || List1->currentItem() == nullptr || !List1->currentItem()->isSelected()) {
        return;
    }
    choosePost(index);
}

void frmLogin::choosePost(int index)
{
    // An index outside m_posts is ignored, so the dialog stays open.
    if (index < 0 || index >= static_cast<int>(m_posts.size())) {
        return;
    }
    // The chosen post fills the session's log-in context, and accept then ends exec with Accepted.
    applyPostChoice(m_session.login(), m_posts[static_cast<size_t>(index)]);
    accept();
}

} // namespace fin
