#pragma once

#include "platform/db/ConnectionSpec.h"

namespace fin {

// What came of waiting for a server.
enum class ServerWait {
    Answered,  // the server took a log-in with these values
    Abandoned, // the clerk ended the wait (abandonServerWait)
};

// Tries a connection to spec on a thread of its own and waits for it with the
// event loop running, so the windows stay live (repainted, 取消 answered)
// while a server that does not answer keeps the attempt waiting. The attempt
// makes its own connection and closes it again in its own thread: a
// connection belongs to the thread that made it, so the caller then opens its
// own, now that the server is known to answer. A failure is thrown as the
// attempt's DbError, with the text opening the connection gives. An abandoned
// attempt runs on until the driver gives up, by itself, and is waited for
// when the application ends. For the user-interface thread.
ServerWait waitForServer(const ConnectionSpec &spec);

// Ends the wait of waitForServer now, if one is running: true when one was.
bool abandonServerWait();

// True while waitForServer waits.
bool waitingForServer();

} // namespace fin
