#pragma once

#include "app/Session.h"
#include "platform/files/SupportLog.h"

namespace fin {

// Ties the support log to the session: each message names the user of the
// log-in context (工号, name, department and post; for a refused log-in the
// 工号 that was tried), and when the session first opens its connection (and
// whenever it opens another database) a "start" line names the desk's version,
// the back end and the database, never the password
// ("finance-desk 1.0.0, database PostgreSQL finance@db:5432/suite").
void attachSupportLog(Session &session, LoggingPrompter &prompter, SupportLog &log);

} // namespace fin
