/*
 * Wraps a QTcpSocket with two single-shot timers: m_connectTimer bounds each connection attempt
 * and m_retryTimer delays the next one. The retry pause doubles up to lastRetry and falls back to
 * firstRetry on open() and on each successful connect. m_closed stops further attempts after
 * shut() or destruction, and m_dropping silences the socket's signals while drop() aborts it on
 * purpose.
 */
#include "InterfaceSocket.h"

#include <algorithm>

namespace fin::upload {

InterfaceSocket::InterfaceSocket(QObject *parent)
    : QObject(parent)
{
    for (QTimer *t : {&m_connectTimer, &m_retryTimer}) {
        t->setSingleShot(true);
    }
    connect(&m_connectTimer, &QTimer::timeout, this, &InterfaceSocket::timedOut);
    connect(&m_retryTimer, &QTimer::timeout, this, &InterfaceSocket::attemptConnect);
    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        m_connectTimer.stop();
        // A connection that stood resets the backoff, so the next loss retries after the shortest
        // pause.
        m_retryDelay = m_timings.firstRetry;
        // One small message waits for its answer: nothing to gain by batching.
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        emit connected();
    });
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
        // abort() inside drop() can emit disconnected at once; the flag keeps that from being
        // passed on.
        if (m_dropping) {
            return;
        }
        m_connectTimer.stop();
        emit disconnected();
    });
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (m_dropping || e == QAbstractSocket::RemoteHostClosedError) {
            return; // a close by the peer is told by disconnected()
        }
        m_connectTimer.stop();
        emit failed(e);
    });
    connect(&m_socket, &QTcpSocket::readyRead, this, &InterfaceSocket::readyRead);
}

InterfaceSocket::~InterfaceSocket()
{
    // Set before the drop so that no timer can start a new attempt.
    m_closed = true;
    drop();
}

void InterfaceSocket::open(const QString &host)
{
    m_host = host;
    m_closed = false;
    m_retryDelay = m_timings.firstRetry;
    m_retryTimer.stop();
    attemptConnect();
}

void InterfaceSocket::attemptConnect()
{
    if (m_closed) {
        return;
    }
    // A pending or stale connection is dropped silently before the new attempt.
    drop();
    m_socket.connectToHost(m_host, m_port);
    m_connectTimer.start(m_timings.connect);
}

void InterfaceSocket::reconnectLater()
{
    if (m_closed || m_retryTimer.isActive()) {
        return;
    }
    m_retryTimer.start(m_retryDelay);
    // Example with the default timings: pauses of 1000, 2000, 4000, 8000, 16000, then 30000 each
    // time.
    m_retryDelay = std::min(m_retryDelay * 2, m_timings.lastRetry);
}

void InterfaceSocket::drop()
{
    m_dropping = true;
    m_socket.abort();
    m_dropping = false;
}

void InterfaceSocket::shut(const QByteArray &goodbye)
{
    m_closed = true;
    m_retryTimer.stop();
    m_connectTimer.stop();
    // The goodbye is flushed before the drop because abort() discards anything still buffered.
    if (isConnected()) {
        m_socket.write(goodbye);
        m_socket.flush();
    }
    drop();
}

int InterfaceSocket::stateNumber() const
{
    switch (m_socket.state()) {
    case QAbstractSocket::HostLookupState:
        return 4;
    case QAbstractSocket::ConnectingState:
        return 6;
    case QAbstractSocket::ConnectedState:
        return 7;
    case QAbstractSocket::ClosingState:
        return 8;
    default:
        return 0;
    }
}

bool InterfaceSocket::write(const QByteArray &data)
{
    // A partial write counts as failure.
    return isConnected() && m_socket.write(data) == data.size();
}

} // namespace fin::upload
