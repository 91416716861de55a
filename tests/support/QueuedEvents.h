#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

namespace fin::test {

// Runs every event queued so far, and what those queue in turn, a round at a
// time: each round queues a marker behind whatever is waiting and processes
// events until the marker has run. For a test that checks that something does
// not follow an event (a window coming to the front after the main window is
// active again): there is no signal to wait for, but by then every deferred
// reaction to the event has had its turn.
inline void runQueuedEvents(int rounds = 3)
{
    for (int round = 0; round < rounds; ++round) {
        bool reached = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
        while (!reached) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
}

} // namespace fin::test
