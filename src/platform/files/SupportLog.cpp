#include "platform/files/SupportLog.h"

#include "platform/base/Clock.h"
#include "platform/files/OwnFiles.h"
#include "platform/rules/TextRules.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QWidget>

namespace fin {

namespace {

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString iconWord(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Critical:
        return QStringLiteral("error");
    case MsgIcon::Warning:
        return QStringLiteral("warning");
    case MsgIcon::Information:
        return QStringLiteral("notice");
    case MsgIcon::Question:
        return QStringLiteral("question");
    case MsgIcon::None:
        break;
    }
    return QStringLiteral("message");
}

// One field of a line: its line breaks and tabs as blanks, so a line is one entry.
QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" / "));
    text.replace(QLatin1Char('\n'), QLatin1String(" / "));
    text.replace(QLatin1Char('\r'), QLatin1String(" / "));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

QString describeWindow(const QWidget *w)
{
    const QString name = w->objectName().isEmpty()
                             ? QString::fromLatin1(w->metaObject()->className())
                             : w->objectName();
    const QString title = w->windowTitle();
    return title.isEmpty() || title == name ? name : name + QStringLiteral(" (") + title + u')';
}

} // namespace

SupportLog::SupportLog(QString path, qint64 cap)
    : m_path(std::move(path))
    , m_cap(cap)
{}

void SupportLog::write(const QDateTime &when, const QString &user, const QString &window,
                       MsgIcon icon, const QString &text)
{
    append(when.toString(Qt::ISODate) + QLatin1Char('\t') + iconWord(icon), user, window, text);
}

void SupportLog::note(const QDateTime &when, const QString &kind, const QString &text)
{
    append(when.toString(Qt::ISODate) + QLatin1Char('\t') + kind, {}, {}, text);
}

void SupportLog::append(const QString &timeAndKind, const QString &user, const QString &window,
                        const QString &text)
{
    const QString line =
        QStringList{timeAndKind, QStringLiteral("user=") + oneLine(user),
                    QStringLiteral("window=") + oneLine(window), oneLine(withoutPasswords(text))}
            .join(QLatin1Char('\t')) +
        QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Never through a link put at the log's name, nor into a database file.
    QFile file;
    if (!openToAppend(file, m_path, OwnerOnly).isEmpty()) {
        return;
    }
    if (file.size() > 0 && file.size() + bytes.size() > m_cap) {
        // The file just opened is a plain file of the owner's only: renamed as
        // it stands, it keeps that.
        file.close();
        const QString older = m_path + QStringLiteral(".1");
        QFile::remove(older);
        QFile::rename(m_path, older);
        if (!openToAppend(file, m_path, OwnerOnly).isEmpty()) {
            return;
        }
    }
    // A line the disk has no room for is cut off again: the log stays whole.
    appendWhole(file, bytes);
}

QString withoutPasswords(QString text)
{
    // A value: quoted ('' or "" for a quote inside), braced (}} for a brace
    // inside) or up to the next ';' or line end.
    const QString value = QStringLiteral(
        "(?:'(?:[^']|'')*'?|\"(?:[^\"]|\"\")*\"?|\\{(?:[^}]|\\}\\})*\\}?|[^;\\r\\n]*)");
    // A connection string: "Provider=" and the key=value pairs that follow it.
    static const QRegularExpression connection(QStringLiteral("provider\\s*=") + value +
                                                   QStringLiteral("(?:;[^;=\\r\\n]*=") + value +
                                                   QStringLiteral(")*;?"),
                                               QRegularExpression::CaseInsensitiveOption);
    // A password's key, its letters ASCII or full-width ("ＰＷＤ") with
    // characters that show nothing between them, and its "=" or full-width
    // "＝", blanks of any width (the full-width one, a no-break space) and
    // characters that show nothing allowed on both sides of the sign.
    const QString invisible = invisibleClass();
    const auto eitherWidth = [&](const char *word) {
        QString out;
        for (const char *c = word; *c; ++c) {
            const char upper = char(*c - 'a' + 'A');
            out += QStringLiteral("[%1%2\\x{%3}\\x{%4}]")
                       .arg(QLatin1Char(*c))
                       .arg(QLatin1Char(upper))
                       .arg(*c + 0xFEE0, 0, 16)
                       .arg(upper + 0xFEE0, 0, 16);
            if (c[1]) {
                out += invisible + QLatin1Char('*');
            }
        }
        return out;
    };
    static const QRegularExpression password(
        QStringLiteral("(%1|%2|%3)((?:\\s|%4)*[=\\x{FF1D}](?:\\s|%4)*)")
                .arg(eitherWidth("password"), eitherWidth("pwd"), eitherWidth("passwd"),
                     invisible) +
            value,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    text.replace(connection, QStringLiteral("<connection>"));
    return text.replace(password, QStringLiteral("\\1\\2***"));
}

QString activeWindowName()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return {};
    }
    QWidget *w = QApplication::focusWidget();
    if (!w) {
        w = QApplication::activeWindow();
    }
    // Without a window manager no window may be active after a message box
    // closed: then the open modal dialog, else the main window with its area.
    if (!w) {
        w = QApplication::activeModalWidget();
    }
    if (!w) {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->findChild<QMdiArea *>()) {
                w = top;
                break;
            }
        }
    }
    for (; w; w = w->parentWidget()) {
        if (qobject_cast<QMdiSubWindow *>(w->parentWidget())) {
            return describeWindow(w);
        }
        if (w->isWindow()) {
            const auto *area = w->findChild<QMdiArea *>();
            if (area && area->activeSubWindow() && area->activeSubWindow()->widget()) {
                return describeWindow(area->activeSubWindow()->widget());
            }
            return describeWindow(w);
        }
    }
    return {};
}

LoggingPrompter::LoggingPrompter(Prompter &shown, SupportLog &log, const Clock &clock)
    : m_shown(shown)
    , m_log(log)
    , m_clock(clock)
    , m_window(activeWindowName)
{}

void LoggingPrompter::message(const QString &text, const QString &title, MsgIcon icon)
{
    m_log.write(m_clock.now(), m_user ? m_user() : QString(), m_window ? m_window() : QString(),
                icon, text);
    m_shown.message(text, title, icon);
}

bool LoggingPrompter::ask(const QString &text, const QString &title, MsgIcon icon,
                          DefaultAnswer byDefault)
{
    return m_shown.ask(text, title, icon, byDefault);
}

} // namespace fin
