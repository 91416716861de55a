#pragma once

#include "app/Session.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "platform/Shell.h"

namespace fin::test {

// A session with scripted messages, settings in memory, a recording shell and a
// fixed clock; no connection until the test gives it one.
struct TestSession
{
    explicit TestSession(const QDateTime &now)
        : clock(now)
    {}

    ScriptedPrompter prompter;
    FixedClock clock;
    MemorySettingsStore settings;
    RecordingShell shell;
    Session session{prompter, clock, settings, shell};
};

} // namespace fin::test
