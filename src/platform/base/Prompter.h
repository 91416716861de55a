// platform/base: services every floor may use: messages, clock, shell, links, memory, DbError.
#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

class QWidget;

namespace fin {

enum class MsgIcon { None, Information, Warning, Critical, Question };

// The answer a question's box gives to Enter (its default button).
enum class DefaultAnswer { Yes, No };

// Message boxes and Yes/No questions. Windows and logic never show a message
// box themselves; they go through this, so tests can see the texts and answer.
class Prompter
{
public:
    virtual ~Prompter() = default;

    // A message with an OK button. An empty title shows the program's title.
    virtual void message(const QString &text, const QString &title = {},
                         MsgIcon icon = MsgIcon::Information) = 0;
    // A Yes/No question; true for Yes. byDefault is the answer Enter gives: No
    // where going on is the risky choice.
    virtual bool ask(const QString &text, const QString &title = {},
                     MsgIcon icon = MsgIcon::Question,
                     DefaultAnswer byDefault = DefaultAnswer::Yes) = 0;

    void info(const QString &text, const QString &title = {})
    {
        message(text, title, MsgIcon::Information);
    }
    void warning(const QString &text, const QString &title = {})
    {
        message(text, title, MsgIcon::Warning);
    }
    void error(const QString &text, const QString &title = {})
    {
        message(text, title, MsgIcon::Critical);
    }
};

// The program's title, which message boxes without a title of their own
// carry: the program's name as the desktop shows it, whatever the file that
// runs is called.
QString programTitle();

// The title of the desk's ordinary notices and questions.
inline const QString SystemTitle = QStringLiteral("系统提示");

// Message boxes on screen, parented to the active window.
class QtPrompter final : public Prompter
{
public:
    void message(const QString &text, const QString &title, MsgIcon icon) override;
    bool ask(const QString &text, const QString &title, MsgIcon icon,
             DefaultAnswer byDefault = DefaultAnswer::Yes) override;
};

// For tests: records every message and question, answers from a queue.
class ScriptedPrompter final : public Prompter
{
public:
    struct Entry
    {
        bool question = false;
        QString text;
        QString title;
        MsgIcon icon = MsgIcon::None;
        DefaultAnswer byDefault = DefaultAnswer::Yes; // of a question
    };

    void message(const QString &text, const QString &title, MsgIcon icon) override;
    bool ask(const QString &text, const QString &title, MsgIcon icon,
             DefaultAnswer byDefault = DefaultAnswer::Yes) override;

    // Answers for the next questions, in order. A question with no answer left
    // is answered No and counted in unanswered().
    void answer(std::initializer_list<bool> answers);
    const std::vector<Entry> &entries() const { return m_entries; }
    QStringList texts() const;
    QString lastText() const;
    int unanswered() const { return m_unanswered; }
    void clear();

private:
    std::vector<Entry> m_entries;
    std::deque<bool> m_answers;
    int m_unanswered = 0;
};

} // namespace fin
