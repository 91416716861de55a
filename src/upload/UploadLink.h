#pragma once

#include "InterfaceSocket.h"
#include "UploadBatch.h"
#include "UploadProtocol.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

namespace fin {

class Clock;
class Database;
class Prompter;

namespace upload {

// The link to the accounting package's interface program: connects (and keeps
// reconnecting until closed), sends the lines one message at a time, each after
// the answer to the one before, then the closing check, and marks the lines'
// source records once the interface program has saved them. The texts the
// upload panel shows are read through the getters after statusChanged().
// The socket and its reconnects are InterfaceSocket's, the messages of the
// lines UploadBatch's; the link holds the conversation and what it tells.
class UploadLink : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 5533;
    static constexpr int ResendLimit = 3;
    static constexpr qsizetype AnswerBufferLimit = 64;

    UploadLink(Database &db, Prompter &prompter, Clock &clock, QString userCode,
               QObject *parent = nullptr);
    ~UploadLink() override;

    void setPort(quint16 port) { m_socket.setPort(port); }
    void setTimings(const LinkTimings &timings);

    // "连接": connects to address ("本地" for this computer) unless connected or
    // connecting already.
    void connectTo(const QString &address);
    // "开始上传": checks the connection, asks, and sends the lines.
    void startUpload(const QList<UploadLine> &lines);
    // "关闭": says goodbye, closes the socket and stops reconnecting; an upload
    // still running ends without marking anything.
    void close();

    // The socket's state as the panel numbers it: 0 closed, 6 connecting, 7
    // connected (4 looking up the host, 8 closing).
    int stateNumber() const { return m_socket.stateNumber(); }
    QString socketStatus() const { return m_socketStatus; }         // 接口程序通讯状态
    QString connectionStatus() const { return m_connectionStatus; } // 接口程序连接状态
    QString progressText() const { return m_progressText; }         // 上传过程
    QString resultText() const { return m_resultText; }             // 上传结果
    bool canStart() const { return m_canStart; }                    // 开始上传 enabled
    bool canClose() const { return !m_awaitingResult; }             // 关闭 enabled
    bool awaitingResult() const { return m_awaitingResult; } // "请等待接口回传凭证保存结果......"
    bool uploading() const { return m_phase != Phase::Idle; }

    // The first IPv4 address of this computer that is not a loopback one, or
    // 127.0.0.1.
    static QString localAddress();

signals:
    void statusChanged();
    // The lines were saved and marked: the list is to be emptied.
    void linesMarked();

private:
    enum class Phase { Idle, Sending, Checking };

    void onConnected();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void onConnectTimeout();
    void onReadyRead();
    void onAnswer(Answer answer);
    void sendCurrent();
    void send(const QByteArray &message, int timeout);
    void endWait(const QString &result);
    void stopUpload(const QString &reason);
    void markUploaded();
    void dropSocket();

    Database &m_db;
    Prompter &m_prompter;
    Clock &m_clock;
    QString m_userCode;
    LinkTimings m_timings;

    InterfaceSocket m_socket;
    QTimer m_answerTimer;

    UploadBatch m_batch;
    int m_current = 0;
    int m_resends = 0;
    QByteArray m_buffer;
    Phase m_phase = Phase::Idle;

    QString m_socketStatus;
    QString m_connectionStatus;
    QString m_progressText;
    QString m_resultText;
    bool m_canStart = true;
    bool m_awaitingResult = false;
    // The vouchers were saved by the interface program and wait to be marked
    // until a statement of another window has had its answer.
    bool m_markPending = false;
};

} // namespace upload
} // namespace fin
