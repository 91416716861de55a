#include "Session.h"

namespace fin {

Session::Session(Prompter &prompter, Clock &clock, SettingsStore &settings, Shell &shell)
    : m_prompter(prompter)
    , m_clock(clock)
    , m_settings(settings)
    , m_shell(shell)
    , m_opener([](const QString &text) { return Database::open(text); })
{}

Database &Session::db()
{
    if (!m_db) {
        throw DbError(QStringLiteral("数据库未连接"));
    }
    return *m_db;
}

void Session::openDatabase(const QString &connectionString)
{
    m_connectionString = connectionString;
    m_db.reset();
    m_db = m_opener(connectionString);
}

void Session::setDatabase(std::unique_ptr<Database> db, const QString &connectionString)
{
    m_db = std::move(db);
    m_connectionString = connectionString;
}

} // namespace fin
