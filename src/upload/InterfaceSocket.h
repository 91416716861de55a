#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

namespace fin::upload {

// How long the link waits, in milliseconds.
struct LinkTimings
{
    int connect = 10000;      // for a connection to stand
    int answer = 30000;       // for the answer to a data line
    int finalAnswer = 120000; // for the answer to the closing check
    int firstRetry = 1000;    // before the first reconnect; doubles each time
    int lastRetry = 30000;    // the longest pause between reconnects
};

// The connection to the interface program: connects to a host, gives up on a
// connection that does not stand in time, and connects again when asked, after
// a pause that doubles each time, until it is shut. What happens to the socket
// is passed on as signals; a socket dropped on purpose passes nothing on.
class InterfaceSocket : public QObject
{
    Q_OBJECT

public:
    explicit InterfaceSocket(QObject *parent = nullptr);
    ~InterfaceSocket() override;

    void setPort(quint16 port) { m_port = port; }
    void setTimings(const LinkTimings &timings) { m_timings = timings; }

    // Connects to host, keeping it for the reconnects, and starts over with the
    // shortest pause.
    void open(const QString &host);
    // Connects again after the pause, unless shut or a reconnect waits already.
    void reconnectLater();
    // Drops the socket without passing anything on.
    void drop();
    // Stops reconnecting; a connected socket is sent goodbye before it is dropped.
    void shut(const QByteArray &goodbye);

    // The socket's state as the panel numbers it: 0 closed, 6 connecting, 7
    // connected (4 looking up the host, 8 closing).
    int stateNumber() const;
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QString errorString() const { return m_socket.errorString(); }
    // Writes all of data; false when the socket is not connected or takes less.
    bool write(const QByteArray &data);
    QByteArray readAll() { return m_socket.readAll(); }

signals:
    void connected();
    // The peer closed the connection, or it was lost.
    void disconnected();
    // Any error but the peer's close, which disconnected() tells.
    void failed(QAbstractSocket::SocketError error);
    // The connection did not stand in time.
    void timedOut();
    void readyRead();

private:
    void attemptConnect();

    QTcpSocket m_socket;
    QTimer m_connectTimer;
    QTimer m_retryTimer;
    quint16 m_port = 0;
    LinkTimings m_timings;
    QString m_host;
    int m_retryDelay = 0;
    bool m_closed = true;
    bool m_dropping = false;
};

} // namespace fin::upload
