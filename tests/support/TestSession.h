#pragma once

#include "app/Session.h"
#include "platform/base/Clock.h"
#include "platform/base/Prompter.h"
#include "platform/base/Shell.h"
#include "platform/files/SettingsStore.h"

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
