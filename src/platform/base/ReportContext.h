// platform/base: services every floor may use: messages, clock, shell, links, memory, DbError.
#pragma once

#include <QString>

namespace fin {

class Clock;
class Prompter;
class Shell;

// What report output needs from the desk around it: the organisation named on
// the first heading line of every page, where messages and questions go, today's
// date, and how a written file is opened. A window takes it from its log-in
// session: session.report().
struct ReportContext
{
    QString organisation;
    Prompter &prompter;
    const Clock &clock;
    Shell &shell;
};

} // namespace fin
