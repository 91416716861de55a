/*
 * Drives one upload conversation with the interface program over an InterfaceSocket. startUpload
 * checks the lines and their records, then sendCurrent writes one message per line, each only
 * after onReadyRead has matched a whole answer to the one before, and finally sends the closing
 * check. An answer timer armed by send bounds each wait. Socket failures, timeouts and unexpected
 * bytes all end in stopUpload, which drops the socket and schedules a reconnect. Only a Saved
 * answer to the check leads to markUploaded, which puts itself off while the database waits on
 * another statement; each change to the shown texts ends with statusChanged.
 */
#include "UploadLink.h"

#include "platform/base/Clock.h"
#include "platform/base/Prompter.h"
#include "platform/db/Database.h"

#include <QNetworkInterface>

namespace fin::upload {

namespace {

// Texts for the connection status field; startUpload compares m_connectionStatus with Connected,
// so this field also serves as the connected flag.
const QString Connected = QStringLiteral("凭证接口连接成功!");
const QString NotRunning = QStringLiteral("凭证接口程序未运行!");
const QString Closed = QStringLiteral("凭证接口程序已关闭!");
// Appended to stop reasons: stopUpload never reaches markUploaded, so nothing is marked.
const QString NothingMarked = QStringLiteral("没有凭证被标记为已上传。");
// Once the closing check is sent, the interface program may have saved the
// vouchers whatever stops the upload: the user must look before sending again.
const QString CheckBeforeRetry =
    QStringLiteral("请先在第三方财务软件中核对这些凭证是否已保存，再决定是否重新上传。");

// The socket error numbers the panel shows.
int errorNumber(QAbstractSocket::SocketError e)
{
    // Error kinds not listed all map to 10053, so the status field cannot tell them apart.
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
        return 10061;
    case QAbstractSocket::RemoteHostClosedError:
        return 10054;
    case QAbstractSocket::HostNotFoundError:
        return 11001;
    case QAbstractSocket::SocketTimeoutError:
        return 10060;
    case QAbstractSocket::NetworkError:
        return 10051;
    default:
        return 10053;
    }
}

} // namespace

UploadLink::UploadLink(Database &db, Prompter &prompter, Clock &clock, QString userCode,
                       QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_prompter(prompter)
    , m_clock(clock)
    , m_userCode(std::move(userCode))
    , m_progressText(QStringLiteral("等待上传"))
{
    // The port can still be changed through setPort before connectTo.
    m_socket.setPort(DefaultPort);
    // Single-shot: each send restarts it with that message's timeout, and every answer, endWait or
    // stopUpload halts it.
    m_answerTimer.setSingleShot(true);
    connect(&m_answerTimer, &QTimer::timeout, this, [this] {
        // Milliseconds are rounded up to seconds, e.g. finalAnswer 30500 gives (30500 + 999) /
        // 1000 = 31; while sending, m_current names the line still waiting for its answer.
        stopUpload(m_phase == Phase::Checking
                       ? QStringLiteral("接口程序在 %1 秒内没有回传凭证保存结果，上传已停止。%2")
                             .arg((m_timings.finalAnswer + 999) / 1000)
                             .arg(NothingMarked)
                       : QStringLiteral("接口程序在 %1 秒内没有应答第 %2 条数据，上传已停止。%3")
                             .arg((m_timings.answer + 999) / 1000)
                             .arg(m_current)
                             .arg(NothingMarked));
    });
    connect(&m_socket, &InterfaceSocket::connected, this, &UploadLink::onConnected);
    connect(&m_socket, &InterfaceSocket::disconnected, this, &UploadLink::onDisconnected);
    connect(&m_socket, &InterfaceSocket::failed, this, &UploadLink::onError);
    connect(&m_socket, &InterfaceSocket::timedOut, this, &UploadLink::onConnectTimeout);
    connect(&m_socket, &InterfaceSocket::readyRead, this, &UploadLink::onReadyRead);
}

UploadLink::~UploadLink()
{
    // Gone before the marking it waited for (its window closed as the wait
    // ended): marked now.
    if (m_markPending && !m_db.waitingForServer()) {
        // Only when the database is free, so markUploaded goes straight to marking instead of
        // arming its retry timer.
        markUploaded();
    }
}

// Takes effect from the next send; a wait already running keeps the timeout it was started with.
void UploadLink::setTimings(const LinkTimings &timings)
{
    m_timings = timings;
    m_socket.setTimings(timings);
}

QString UploadLink::localAddress()
{
    // Takes the first match in the order allAddresses lists them, so with several adapters the
    // result depends on that order.
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) {
            return a.toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}

void UploadLink::connectTo(const QString &address)
{
    const int state = stateNumber();
    // Ignored while looking up, connecting or connected (4, 6, 7), so repeated presses start no
    // second attempt.
    if (state == 6 || state == 7 || state == 4) {
        return;
    }
    // "本地" stands for this computer's own address.
    m_socket.open(address == QStringLiteral("本地") ? localAddress() : address);
    // Until connected or failed fires, the status shows the bare state number.
    m_socketStatus = QString::number(stateNumber());
    emit statusChanged();
}

void UploadLink::onConnected()
{
    // Bytes left from an earlier connection must not be read as the first answer.
    m_buffer.clear();
    m_socketStatus = QStringLiteral("%1 连接成功").arg(stateNumber());
    m_connectionStatus = Connected;
    emit statusChanged();
}

void UploadLink::onDisconnected()
{
    m_socketStatus = QStringLiteral("%1 连接失败").arg(stateNumber());
    m_connectionStatus = Closed;
    // A disconnect during an upload ends it; stopUpload schedules its own reconnect, hence the
    // return.
    if (m_phase != Phase::Idle) {
        stopUpload((m_phase == Phase::Checking
                        ? QStringLiteral("接口程序在回传凭证保存结果前断开了连接，上传已停止。")
                        : QStringLiteral("接口程序在上传结束前断开了连接，上传已停止。")) +
                   NothingMarked);
        return;
    }
    emit statusChanged();
    // When idle, only the status changes and a new connection attempt is scheduled.
    m_socket.reconnectLater();
}

void UploadLink::onError(QAbstractSocket::SocketError error)
{
    const int number = errorNumber(error);
    m_socketStatus = QStringLiteral("%1(%2)").arg(m_socket.errorString()).arg(number);
    // Only a refused connection reads as the program not running; every other error reads as
    // closed.
    m_connectionStatus = number == 10061 ? NotRunning : Closed;
    if (m_phase != Phase::Idle) {
        stopUpload(
            QStringLiteral("与接口程序的连接出错（%1），上传已停止。").arg(m_socket.errorString()) +
            NothingMarked);
        return;
    }
    // The socket is dropped before the reconnect is scheduled, and its buffered bytes are cleared
    // with it.
    dropSocket();
    emit statusChanged();
    m_socket.reconnectLater();
}

void UploadLink::onConnectTimeout()
{
    dropSocket();
    m_socketStatus =
        QStringLiteral("连接超时(%1)").arg(errorNumber(QAbstractSocket::SocketTimeoutError));
    m_connectionStatus = Closed;
    emit statusChanged();
    m_socket.reconnectLater();
}

void UploadLink::dropSocket()
{
    m_socket.drop();
    // Clearing here keeps a partial answer from joining bytes that arrive on the next connection.
    m_buffer.clear();
}

void UploadLink::startUpload(const QList<UploadLine> &lines)
{
    // Ignored for an empty list, and whenever m_canStart is false, which lasts from one upload's
    // start until close resets it.
    if (!m_canStart || lines.isEmpty()) {
        return;
    }
    // Both the shown status and the socket itself must be connected.
    if (m_connectionStatus != Connected || !m_socket.isConnected()) {
        m_prompter.info(QStringLiteral("凭证接口程序连接失败！"), SystemTitle);
        return;
    }
    if (!m_prompter.ask(QStringLiteral("您确定要开始上传凭证吗?"), SystemTitle,
                        MsgIcon::Question)) {
        return;
    }
    // Every message is built before the first byte goes out.
    UploadBatch batch;
    // A non-empty refusal from build stops before anything is sent.
    if (const QString refusal = batch.build(lines); !refusal.isEmpty()) {
        m_prompter.info(refusal, SystemTitle);
        return;
    }
    try {
        // Records another user has already marked stop the upload before any message goes out;
        // mark checks again at the end for those marked meanwhile.
        const std::vector<SourceRecord> marked =
            UploadMarker(m_db).alreadyUploaded(batch.records());
        if (!marked.empty()) {
            m_prompter.info(QStringLiteral("以下凭证已由其他用户上传，请重新列出凭证后再上传：\n") +
                                batch.recordNames(marked),
                            SystemTitle);
            return;
        }
    } catch (const DbError &e) {
        m_prompter.info(QStringLiteral("无法读取凭证的上传状态：%1").arg(e.text()), SystemTitle);
        return;
    }
    m_batch = std::move(batch);
    m_canStart = false;
    m_resultText = QStringLiteral(" 正在上传...");
    m_phase = Phase::Sending;
    // m_current is 1-based: message(1) is the first line, and size + 1 makes sendCurrent send the
    // check.
    m_current = 1;
    m_resends = 0;
    m_buffer.clear();
    sendCurrent();
}

void UploadLink::sendCurrent()
{
    const int total = m_batch.size();
    // For 3 lines, m_current 1 to 3 sends the line messages with the answer timeout; at 4 the
    // check goes out with finalAnswer and the phase becomes Checking.
    if (m_current <= total) {
        m_progressText = QStringLiteral("第 %1 条 / 共 %2 条数据").arg(m_current).arg(total);
        send(m_batch.message(m_current), m_timings.answer);
    } else {
        m_resultText = QStringLiteral("凭证上传结束!");
        m_phase = Phase::Checking;
        // awaitingResult disables 关闭 through canClose and shows the waiting label.
        m_awaitingResult = true;
        send(m_batch.check(), m_timings.finalAnswer);
    }
    emit statusChanged();
}

void UploadLink::send(const QByteArray &message, int timeout)
{
    // A failed write is treated like a lost connection.
    if (!m_socket.write(message)) {
        stopUpload(QStringLiteral("与接口程序的连接已断开，上传已停止。") + NothingMarked);
        return;
    }
    // The timer is armed only after a successful write.
    m_answerTimer.start(timeout);
}

void UploadLink::onReadyRead()
{
    // Bytes accumulate because an answer may arrive split over several reads.
    m_buffer += m_socket.readAll();
    if (m_phase == Phase::Idle) {
        m_buffer.clear(); // nothing is awaited: no answer can count
        return;
    }
    const AnswerMatch match = matchAnswer(m_buffer);
    // A whole answer, and nothing after it: the interface program answers one
    // message at a time, so more bytes are an answer to nothing.
    if (match.length > 0 && match.length == m_buffer.size()) {
        // Cleared before onAnswer, which may already send the next message.
        m_buffer.clear();
        onAnswer(match.answer);
    } else if (match.length != 0 || m_buffer.size() > AnswerBufferLimit) {
        stopUpload(QStringLiteral("接口程序回传了无法识别的内容，上传已停止。") + NothingMarked);
    }
}

void UploadLink::onAnswer(Answer answer)
{
    m_answerTimer.stop();
    const bool sending = m_phase == Phase::Sending;
    const bool lineAnswer = answer == Answer::Received || answer == Answer::ReceiveFailed;
    // Received and ReceiveFailed are valid only while Sending, and the three save answers only
    // while Checking; any mismatch stops the upload.
    if (sending != lineAnswer) {
        stopUpload(QStringLiteral("接口程序的应答与所发送的数据不符，上传已停止。") +
                   NothingMarked);
        return;
    }
    switch (answer) {
    case Answer::Received:
        // Resends are counted per line, so they restart with each new line.
        m_resends = 0;
        ++m_current;
        sendCurrent();
        break;
    case Answer::ReceiveFailed:
        // With ResendLimit 3 a line goes out at most four times: the fourth failure makes
        // m_resends 4 and stops the upload.
        if (++m_resends > ResendLimit) {
            stopUpload(QStringLiteral("第 %1 条数据已重发 %2 次仍接收失败，上传已停止。")
                           .arg(m_current)
                           .arg(ResendLimit) +
                       NothingMarked);
            return;
        }
        // m_current is unchanged, so the same line is sent again.
        sendCurrent();
        break;
    case Answer::AmountsDiffer:
        // The wait ends with no marking; unlike stopUpload, endWait keeps the socket open.
        endWait(QStringLiteral("本次上传凭证金额不一致,请重新上传!"));
        break;
    case Answer::SaveFailed:
        endWait(QStringLiteral("上传凭证数据保存失败,请检查接口程序!"));
        break;
    case Answer::Saved:
        endWait(QStringLiteral("上传凭证数据已保存"));
        // endWait runs first, so the panel shows the saved result and re-enables 关闭 before marking
        // and its prompts.
        markUploaded();
        break;
    }
}

void UploadLink::endWait(const QString &result)
{
    m_answerTimer.stop();
    // m_canStart stays false, so another upload needs close first.
    m_phase = Phase::Idle;
    m_awaitingResult = false;
    m_resultText = result;
    emit statusChanged();
}

void UploadLink::stopUpload(const QString &reason)
{
    // Read before the phase is reset: only a stop during Checking leaves it unknown whether the
    // program saved, so CheckBeforeRetry is added.
    const bool resultUnknown = m_phase == Phase::Checking;
    // The socket goes too: an answer arriving late must not count for anything.
    dropSocket();
    m_answerTimer.stop();
    m_phase = Phase::Idle;
    m_awaitingResult = false;
    m_resultText = resultUnknown ? reason + CheckBeforeRetry : reason;
    m_socketStatus = QString::number(stateNumber());
    m_connectionStatus = Closed;
    emit statusChanged();
    // The prompt comes after statusChanged, so the panel already shows the reason behind it.
    m_prompter.info(m_resultText, SystemTitle);
    m_socket.reconnectLater();
}

void UploadLink::markUploaded()
{
    // Saved by the interface program while a statement of another window
    // waits for the server: marked once that wait is over (a statement now
    // would be refused, and the vouchers left shown as not uploaded).
    if (m_db.waitingForServer()) {
        m_markPending = true;
        // Retries every 100 ms on this object's event loop until the other statement has been
        // answered.
        QTimer::singleShot(100, this, &UploadLink::markUploaded);
        return;
    }
    m_markPending = false;
    std::vector<SourceRecord> elsewhere;
    try {
        // mark returns the records that were already marked by others, not those it marked.
        elsewhere = UploadMarker(m_db).mark(m_batch.records(), m_clock.now(), m_userCode);
    } catch (const DbError &e) {
        m_prompter.info(QStringLiteral("凭证已被第三方财务软件保存，但标记上传状态失败，这些凭证仍"
                                       "显示为未上传：%1\n请不要重新上传，请联系系统管理员。")
                            .arg(e.text()),
                        SystemTitle);
        // No linesMarked on failure, so the list stays as it was.
        return;
    }
    // Lets the window empty its list of lines.
    emit linesMarked();
    QString text = QStringLiteral("凭证上传成功，并且已被保存！");
    if (!elsewhere.empty()) {
        text += QStringLiteral("\n以下凭证在上传期间已被其他用户标记为已上传，第三方财务软件中可能"
                               "重复保存了它们，请核对：\n") +
                m_batch.recordNames(elsewhere);
    }
    m_prompter.info(text, SystemTitle);
}

void UploadLink::close()
{
    m_answerTimer.stop();
    // Per the header, shut also stops the reconnecting; the goodbye message is built by the
    // protocol code.
    m_socket.shut(goodbyeMessage());
    m_buffer.clear();
    m_phase = Phase::Idle;
    m_awaitingResult = false;
    // The batch and m_current stay as they are until the next startUpload replaces them.
    m_canStart = true;
    m_socketStatus.clear();
    m_connectionStatus.clear();
    m_resultText.clear();
    m_progressText = QStringLiteral("等待上传");
    emit statusChanged();
}

} // namespace fin::upload
