#pragma once

#include "platform/base/Clock.h"
#include "platform/base/Prompter.h"
#include "platform/base/ReportContext.h"
#include "platform/base/Shell.h"
#include "platform/db/Database.h"
#include "platform/files/SettingsStore.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace fin {

// The eleven values set at log-in and read by the business windows.
struct LoginContext
{
    QString UserCode; // employee number, or "超级用户" for the maintenance log-in
    QString UserName;
    QString DeptCode;
    QString DeptName;
    QString PostCode;
    QString PostName;
    QString DeptCategoryCode;
    QString DeptCategoryName;
    QString PostCategoryCode;
    QString PostCategoryName;
    QString OrganisationName; // first heading line of printed grid reports

    void clear() { *this = LoginContext(); }
    bool isMaintenanceUser() const { return UserCode == QStringLiteral("超级用户"); }
};

// What every window of the desk works with: the log-in context, the one shared
// database connection and the platform services. Windows take it by reference.
class Session
{
public:
    using Opener = std::function<std::unique_ptr<Database>(const ConnectionSpec &)>;

    Session(Prompter &prompter, Clock &clock, SettingsStore &settings, Shell &shell);

    LoginContext &login() { return m_login; }
    const LoginContext &login() const { return m_login; }

    // The shared connection. Throws DbError when none is open.
    Database &db();
    bool hasDatabase() const { return m_db != nullptr; }
    // Opens a new shared connection, replacing the earlier one; what it was opened
    // with is kept, also when the opening fails. Throws DbError, which never holds
    // the password.
    void openDatabase(const ConnectionSpec &spec);
    // Puts an open connection in place (tests), with the connection string it was
    // opened from (empty: none).
    void setDatabase(std::unique_ptr<Database> db, const QString &connectionString);
    // What the shared connection was last opened with; nothing before the first.
    const std::optional<ConnectionSpec> &connection() const { return m_connection; }
    // How connections are opened; tests replace it.
    void setOpener(Opener opener)
    {
        m_opener = std::move(opener);
        m_defaultOpener = false;
    }
    // True while connections are opened by Database::open (no opener set).
    bool opensByDefault() const { return m_defaultOpener; }
    // Called with what a connection was opened with, each time one opens.
    void setOnOpened(std::function<void(const ConnectionSpec &)> onOpened)
    {
        m_onOpened = std::move(onOpened);
    }

    Prompter &prompter() { return m_prompter; }
    Clock &clock() { return m_clock; }
    SettingsStore &settings() { return m_settings; }
    Shell &shell() { return m_shell; }
    // What report output needs of this session: organisation, prompter, clock, shell.
    ReportContext report() { return {m_login.OrganisationName, m_prompter, m_clock, m_shell}; }

private:
    Prompter &m_prompter;
    Clock &m_clock;
    SettingsStore &m_settings;
    Shell &m_shell;
    LoginContext m_login;
    std::unique_ptr<Database> m_db;
    std::optional<ConnectionSpec> m_connection;
    Opener m_opener;
    bool m_defaultOpener = true;
    std::function<void(const ConnectionSpec &)> m_onOpened;
};

} // namespace fin
