#pragma once

// A loopback SQL Server stand-in for tests (tests/platform/tds_login_listener.py):
// it reports, one JSON object a line, what the desk sent on the wire.

#include "platform/db/ConnectionSpec.h"
#include "support/Python.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

namespace fin {

class LoginListener
{
public:
    // options: "--port N" for a fixed port, "--browser" to answer the browser
    // service on UDP 1434 too, "--serve" to take the log-in and answer
    // requests, "--lock-timeout-ignored" to keep the session's lock time-out
    // at -1 whatever the desk sets; "--drop TEXT" and "--drop-after TEXT" to
    // hang up on the first request holding TEXT, before or after answering it
    // ("--reset": with a TCP reset), "--drop-midway TEXT",
    // "--drop-before-done TEXT" and "--drop-before-last-done TEXT" to hang up
    // in the middle of its rows or after them (see the script),
    // "--down-on-drop" to stop listening then until back() is called.
    explicit LoginListener(const QStringList &options = {})
    {
        // Read from the source tree (a compiler cache may shorten __FILE__).
        const QString script =
            QStringLiteral(FINANCE_SOURCE_DIR "/tests/platform/tds_login_listener.py");
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(test::python3(), QStringList{script} + options);
        // Python starts slowly on a busy machine (a full test run): the port
        // may take many seconds to come.
        const QByteArray first = nextLine(60000).trimmed();
        m_taken = first == "taken";
        m_port = first.toInt();
    }

    ~LoginListener()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    int port() const { return m_port; }
    // The port asked for was in use: nothing listens.
    bool taken() const { return m_taken; }

    // The next log-in (or browser question) the listener saw, or nothing
    // within a few seconds.
    QJsonObject nextLogin() { return next(); }

    // The next thing the listener reported (a log-in, a batch, a call), or
    // nothing within a few seconds.
    QJsonObject next() { return QJsonDocument::fromJson(nextLine()).object(); }

    // After "--down-on-drop" hung up: listens again on the same port. False
    // when it did not say so within a few seconds.
    bool back()
    {
        m_process.write("up\n");
        m_process.waitForBytesWritten(5000);
        while (true) {
            const QJsonObject o = next();
            if (o.isEmpty()) {
                return false;
            }
            if (o.contains(QStringLiteral("listening"))) {
                return true;
            }
        }
    }

    // The next remote procedure call the listener was sent (skipping the
    // batches before it), or nothing within a few seconds.
    QJsonObject nextCall()
    {
        while (true) {
            const QJsonObject o = QJsonDocument::fromJson(nextLine()).object();
            if (o.isEmpty() || o.contains(QStringLiteral("rpc"))) {
                return o;
            }
        }
    }

private:
    QByteArray nextLine(int waitMs = 10000)
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(waitMs)) {
                return {};
            }
        }
        return m_process.readLine();
    }

    QProcess m_process;
    int m_port = 0;
    bool m_taken = false;
};

// A connection to a listener that takes the log-in and answers ("--serve").
inline ConnectionSpec servedSpec(const LoginListener &listener)
{
    return ConnectionSpec::sqlServer(QStringLiteral("127.0.0.1,%1").arg(listener.port()),
                                     QStringLiteral("sa"), QStringLiteral("pw"),
                                     QStringLiteral("物业管理"));
}

} // namespace fin
