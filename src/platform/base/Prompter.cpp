/*
 * Shows message boxes and Yes/No questions on screen through QMessageBox, with plain-text bodies,
 * the program's title when none is given, and relabelled buttons. For tests, it instead records
 * each message and question in order and answers questions from a queue of scripted answers,
 * answering No once the queue runs dry.
 */
#include "Prompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace fin {

QString programTitle()
{
    return QStringLiteral("物业财务处理系统");
}

namespace {

// Maps each MsgIcon to the matching QMessageBox icon; the final return only catches a value
// outside the enumerators, which gets no icon.
QMessageBox::Icon toQt(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None:
        return QMessageBox::NoIcon;
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void QtPrompter::message(const QString &text, const QString &title, MsgIcon icon)
{
    QMessageBox box(toQt(icon), title.isEmpty() ? programTitle() : title, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    // Texts carry names and codes from outside (a launcher, stored records):
    // shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

bool QtPrompter::ask(const QString &text, const QString &title, MsgIcon icon,
                     DefaultAnswer byDefault)
{
    QMessageBox box(toQt(icon), title.isEmpty() ? programTitle() : title, text,
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    // Enter gives No only when No is asked for; any other value falls back to Yes.
    box.setDefaultButton(byDefault == DefaultAnswer::No ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void ScriptedPrompter::message(const QString &text, const QString &title, MsgIcon icon)
{
    m_entries.push_back({false, text, title, icon});
}

bool ScriptedPrompter::ask(const QString &text, const QString &title, MsgIcon icon,
                           DefaultAnswer byDefault)
{
    // The question is recorded before it is answered, so entries() shows it even when no answer
    // was queued.
    m_entries.push_back({true, text, title, icon, byDefault});
    // An empty queue answers No and counts the question, so a test can check unanswered() instead
    // of stopping here.
    if (m_answers.empty()) {
        ++m_unanswered;
        return false;
    }
    const bool a = m_answers.front();
    m_answers.pop_front();
    return a;
}

void ScriptedPrompter::answer(std::initializer_list<bool> answers)
{
    m_answers.insert(m_answers.end(), answers.begin(), answers.end());
}

QStringList ScriptedPrompter::texts() const
{
    QStringList out;
    for (const auto &e : m_entries) {
        out << e.text;
    }
    return out;
}

QString ScriptedPrompter::lastText() const
{
    return m_entries.empty() ? QString() : m_entries.back().text;
}

// Drops the recorded entries, any leftover answers and the count together, so the next test starts
// from nothing.
void ScriptedPrompter::clear()
{
    m_entries.clear();
    m_answers.clear();
    m_unanswered = 0;
}

} // namespace fin
