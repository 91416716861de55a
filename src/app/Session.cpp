/*
 * Keeps the one shared connection: openDatabase records the spec, opens through the replaceable
 * opener, then calls the on-opened callback. setDatabase puts in a ready connection without
 * calling that callback.
 */
#include "Session.h"

namespace fin {

Session::Session(Prompter &prompter, Clock &clock, SettingsStore &settings, Shell &shell)
    : m_prompter(prompter)
    , m_clock(clock)
    , m_settings(settings)
    , m_shell(shell)
    , m_opener([](const ConnectionSpec &spec) { return Database::open(spec); })
{}

Database &Session::db()
{
    if (!m_db) {
        throw DbError(QStringLiteral("数据库未连接"));
    }
    return *m_db;
}

void Session::openDatabase(const ConnectionSpec &spec)
{
    m_connection = spec;
    // The old connection goes first; if the opener throws, hasDatabase() is false while
    // connection() already returns spec.
    m_db.reset();
    m_db = m_opener(spec);
    if (m_onOpened) {
        m_onOpened(spec);
    }
}

void Session::setDatabase(std::unique_ptr<Database> db, const QString &connectionString)
{
    m_db = std::move(db);
    m_connection.reset();
    if (!connectionString.isEmpty()) {
        m_connection = ConnectionSpec::parse(connectionString);
    }
}

} // namespace fin
