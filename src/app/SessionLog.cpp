#include "SessionLog.h"

#include "app/AppVersion.h"

namespace fin {

void attachSupportLog(Session &session, LoggingPrompter &prompter, SupportLog &log)
{
    prompter.setUser([&session] {
        const LoginContext &login = session.login();
        return QStringList{login.UserCode, login.UserName, login.DeptName, login.PostName}
            .join(QLatin1Char(' '))
            .simplified();
    });
    Clock &clock = session.clock();
    // Each log-in attempt opens the connection anew: the line is written for
    // the first and whenever the database changes.
    session.setOnOpened([&clock, &log, logged = QString()](const ConnectionSpec &spec) mutable {
        const QString database = spec.describe();
        if (database == logged) {
            return;
        }
        logged = database;
        log.note(clock.now(), QStringLiteral("start"),
                 QStringLiteral("finance-desk %1, database %2").arg(versionNumberText(), database));
    });
}

} // namespace fin
