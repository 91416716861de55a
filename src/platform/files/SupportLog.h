// platform/files: files written whole: the desk's own files, settings, support log, workbooks.
#pragma once

#include "platform/base/Prompter.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace fin {

class Clock;

// The log for support: one line for each message the desk showed, with the time,
// the user, the window and the text. It never holds a password or a connection
// text: the value of a password key in a text ("Password=...", "PWD=...",
// quoted or braced; the key in full-width letters or with characters that
// show nothing in it, "P<U+034F>WD=...", blanks of any width around its
// sign, "ＰＷＤ　＝　...") is written as ***, a connection
// string ("Provider=...") as <connection>. When a line would take the file
// past its cap, the file becomes FILE.1 (an older FILE.1 gives way) and a new
// one begins. Both are readable by their owner only. A log that cannot be
// written is passed over: the message is still shown.
class SupportLog
{
public:
    static constexpr qint64 DefaultCap = 1024 * 1024;

    explicit SupportLog(QString path, qint64 cap = DefaultCap);

    const QString &path() const { return m_path; }
    void write(const QDateTime &when, const QString &user, const QString &window, MsgIcon icon,
               const QString &text);
    // A line the desk writes of itself, not a message: kind "start" for the
    // line naming the desk's version and its database.
    void note(const QDateTime &when, const QString &kind, const QString &text);

private:
    void append(const QString &timeAndKind, const QString &user, const QString &window,
                const QString &text);

    QString m_path;
    qint64 m_cap;
};

// The text with every connection string replaced by <connection> and every
// password key's value by ***.
QString withoutPasswords(QString text);

// The window the clerk is working in: the business window of the active MDI
// child, else the active window or dialog; when none is active (no window
// manager gave the focus back), the open modal dialog or the main window. Its
// object name and, when it has one, its title in brackets; empty when there is
// no window.
QString activeWindowName();

// Shows through another prompter and writes every message it shows (errors,
// warnings and notices; not the questions) into the support log first.
class LoggingPrompter final : public Prompter
{
public:
    LoggingPrompter(Prompter &shown, SupportLog &log, const Clock &clock);

    // Who is logged in, asked at each message (empty before the log-in).
    void setUser(std::function<QString()> user) { m_user = std::move(user); }
    // Which window a message belongs to; activeWindowName() unless set.
    void setWindow(std::function<QString()> window) { m_window = std::move(window); }

    void message(const QString &text, const QString &title, MsgIcon icon) override;
    bool ask(const QString &text, const QString &title, MsgIcon icon,
             DefaultAnswer byDefault = DefaultAnswer::Yes) override;

private:
    Prompter &m_shown;
    SupportLog &m_log;
    const Clock &m_clock;
    std::function<QString()> m_user;
    std::function<QString()> m_window;
};

} // namespace fin
