#include "UploadLink.h"

#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/Prompter.h"

#include <QNetworkInterface>

#include <algorithm>
#include <set>

namespace fin::upload {

namespace {

const QString Connected = QStringLiteral("凭证接口连接成功!");
const QString NotRunning = QStringLiteral("凭证接口程序未运行!");
const QString Closed = QStringLiteral("凭证接口程序已关闭!");
const QString NothingMarked = QStringLiteral("没有凭证被标记为已上传。");
// Once the closing check is sent, the interface program may have saved the
// vouchers whatever stops the upload: the user must look before sending again.
const QString CheckBeforeRetry =
    QStringLiteral("请先在第三方财务软件中核对这些凭证是否已保存，再决定是否重新上传。");

// The socket error numbers the panel shows.
int errorNumber(QAbstractSocket::SocketError e)
{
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
    for (QTimer *t : {&m_connectTimer, &m_answerTimer, &m_retryTimer}) {
        t->setSingleShot(true);
    }
    connect(&m_connectTimer, &QTimer::timeout, this, &UploadLink::onConnectTimeout);
    connect(&m_retryTimer, &QTimer::timeout, this, &UploadLink::attemptConnect);
    connect(&m_answerTimer, &QTimer::timeout, this, [this] {
        stopUpload(m_phase == Phase::Checking
                       ? QStringLiteral("接口程序在 %1 秒内没有回传凭证保存结果，上传已停止。%2")
                             .arg((m_timings.finalAnswer + 999) / 1000)
                             .arg(NothingMarked)
                       : QStringLiteral("接口程序在 %1 秒内没有应答第 %2 条数据，上传已停止。%3")
                             .arg((m_timings.answer + 999) / 1000)
                             .arg(m_current)
                             .arg(NothingMarked));
    });
    connect(&m_socket, &QTcpSocket::connected, this, &UploadLink::onConnected);
    connect(&m_socket, &QTcpSocket::disconnected, this, &UploadLink::onDisconnected);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &UploadLink::onError);
    connect(&m_socket, &QTcpSocket::readyRead, this, &UploadLink::onReadyRead);
}

UploadLink::~UploadLink()
{
    m_closed = true;
    dropSocket();
}

int UploadLink::stateNumber() const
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

QString UploadLink::localAddress()
{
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
    if (state == 6 || state == 7 || state == 4) {
        return;
    }
    m_host = address == QStringLiteral("本地") ? localAddress() : address;
    m_closed = false;
    m_retryDelay = m_timings.firstRetry;
    m_retryTimer.stop();
    attemptConnect();
    m_socketStatus = QString::number(stateNumber());
    emit statusChanged();
}

void UploadLink::attemptConnect()
{
    if (m_closed) {
        return;
    }
    dropSocket();
    m_socket.connectToHost(m_host, m_port);
    m_connectTimer.start(m_timings.connect);
}

void UploadLink::scheduleReconnect()
{
    if (m_closed || m_retryTimer.isActive()) {
        return;
    }
    m_retryTimer.start(m_retryDelay);
    m_retryDelay = std::min(m_retryDelay * 2, m_timings.lastRetry);
}

void UploadLink::onConnected()
{
    m_connectTimer.stop();
    m_retryDelay = m_timings.firstRetry;
    m_buffer.clear();
    // One small message waits for its answer: nothing to gain by batching.
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socketStatus = QStringLiteral("%1 连接成功").arg(stateNumber());
    m_connectionStatus = Connected;
    emit statusChanged();
}

void UploadLink::onDisconnected()
{
    if (m_dropping) {
        return;
    }
    m_connectTimer.stop();
    m_socketStatus = QStringLiteral("%1 连接失败").arg(stateNumber());
    m_connectionStatus = Closed;
    if (m_phase != Phase::Idle) {
        stopUpload((m_phase == Phase::Checking
                        ? QStringLiteral("接口程序在回传凭证保存结果前断开了连接，上传已停止。")
                        : QStringLiteral("接口程序在上传结束前断开了连接，上传已停止。")) +
                   NothingMarked);
        return;
    }
    emit statusChanged();
    scheduleReconnect();
}

void UploadLink::onError(QAbstractSocket::SocketError error)
{
    if (m_dropping || error == QAbstractSocket::RemoteHostClosedError) {
        return; // a close by the peer is told by disconnected()
    }
    m_connectTimer.stop();
    const int number = errorNumber(error);
    m_socketStatus = QStringLiteral("%1(%2)").arg(m_socket.errorString()).arg(number);
    m_connectionStatus = number == 10061 ? NotRunning : Closed;
    if (m_phase != Phase::Idle) {
        stopUpload(
            QStringLiteral("与接口程序的连接出错（%1），上传已停止。").arg(m_socket.errorString()) +
            NothingMarked);
        return;
    }
    dropSocket();
    emit statusChanged();
    scheduleReconnect();
}

void UploadLink::onConnectTimeout()
{
    dropSocket();
    m_socketStatus =
        QStringLiteral("连接超时(%1)").arg(errorNumber(QAbstractSocket::SocketTimeoutError));
    m_connectionStatus = Closed;
    emit statusChanged();
    scheduleReconnect();
}

void UploadLink::dropSocket()
{
    m_dropping = true;
    m_socket.abort();
    m_dropping = false;
    m_buffer.clear();
}

void UploadLink::startUpload(const QList<UploadLine> &lines)
{
    if (!m_canStart || lines.isEmpty()) {
        return;
    }
    if (m_connectionStatus != Connected || m_socket.state() != QAbstractSocket::ConnectedState) {
        m_prompter.info(QStringLiteral("凭证接口程序连接失败！"), SystemTitle);
        return;
    }
    if (!m_prompter.ask(QStringLiteral("您确定要开始上传凭证吗?"), SystemTitle,
                        MsgIcon::Question)) {
        return;
    }
    // Every message is built before the first byte goes out.
    QList<QByteArray> messages;
    Money debit;
    Money credit;
    for (int i = 0; i < lines.size(); ++i) {
        // An amount, or a running total, beyond what Money holds stops the
        // upload here, naming the line: nothing has gone out yet.
        try {
            const QStringList fields = dataFields(i + 1, lines[i].cells);
            const QString refusal = refusalOf(i + 1, fields);
            if (!refusal.isEmpty()) {
                m_prompter.info(refusal, SystemTitle);
                return;
            }
            messages << dataMessage(fields);
            debit = debit + cellNumber(lines[i].cells.value(7));
            credit = credit + cellNumber(lines[i].cells.value(8));
        } catch (const AmountError &e) {
            m_prompter.info(QStringLiteral("第 %1 条数据的金额无法上传：%2。上传没有开始。")
                                .arg(i + 1)
                                .arg(e.text()),
                            SystemTitle);
            return;
        }
    }
    m_lines = lines;
    try {
        const std::vector<SourceRecord> marked =
            UploadMarker(m_db).alreadyUploaded(sourceRecords(lines));
        if (!marked.empty()) {
            m_prompter.info(QStringLiteral("以下凭证已由其他用户上传，请重新列出凭证后再上传：\n") +
                                recordNames(marked),
                            SystemTitle);
            return;
        }
    } catch (const DbError &e) {
        m_prompter.info(QStringLiteral("无法读取凭证的上传状态：%1").arg(e.text()), SystemTitle);
        return;
    }
    m_messages = messages;
    m_debitTotal = debit;
    m_creditTotal = credit;
    m_canStart = false;
    m_resultText = QStringLiteral(" 正在上传...");
    m_phase = Phase::Sending;
    m_current = 1;
    m_resends = 0;
    m_buffer.clear();
    sendCurrent();
}

void UploadLink::sendCurrent()
{
    const int total = static_cast<int>(m_messages.size());
    if (m_current <= total) {
        m_progressText = QStringLiteral("第 %1 条 / 共 %2 条数据").arg(m_current).arg(total);
        send(m_messages[m_current - 1], m_timings.answer);
    } else {
        m_resultText = QStringLiteral("凭证上传结束!");
        m_phase = Phase::Checking;
        m_awaitingResult = true;
        send(checkMessage(m_debitTotal, m_creditTotal), m_timings.finalAnswer);
    }
    emit statusChanged();
}

void UploadLink::send(const QByteArray &message, int timeout)
{
    if (m_socket.state() != QAbstractSocket::ConnectedState ||
        m_socket.write(message) != message.size()) {
        stopUpload(QStringLiteral("与接口程序的连接已断开，上传已停止。") + NothingMarked);
        return;
    }
    m_answerTimer.start(timeout);
}

void UploadLink::onReadyRead()
{
    m_buffer += m_socket.readAll();
    if (m_phase == Phase::Idle) {
        m_buffer.clear(); // nothing is awaited: no answer can count
        return;
    }
    const AnswerMatch match = matchAnswer(m_buffer);
    // A whole answer, and nothing after it: the interface program answers one
    // message at a time, so more bytes are an answer to nothing.
    if (match.length > 0 && match.length == m_buffer.size()) {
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
    if (sending != lineAnswer) {
        stopUpload(QStringLiteral("接口程序的应答与所发送的数据不符，上传已停止。") +
                   NothingMarked);
        return;
    }
    switch (answer) {
    case Answer::Received:
        m_resends = 0;
        ++m_current;
        sendCurrent();
        break;
    case Answer::ReceiveFailed:
        if (++m_resends > ResendLimit) {
            stopUpload(QStringLiteral("第 %1 条数据已重发 %2 次仍接收失败，上传已停止。")
                           .arg(m_current)
                           .arg(ResendLimit) +
                       NothingMarked);
            return;
        }
        sendCurrent();
        break;
    case Answer::AmountsDiffer:
        endWait(QStringLiteral("本次上传凭证金额不一致,请重新上传!"));
        break;
    case Answer::SaveFailed:
        endWait(QStringLiteral("上传凭证数据保存失败,请检查接口程序!"));
        break;
    case Answer::Saved:
        endWait(QStringLiteral("上传凭证数据已保存"));
        markUploaded();
        break;
    }
}

void UploadLink::endWait(const QString &result)
{
    m_answerTimer.stop();
    m_phase = Phase::Idle;
    m_awaitingResult = false;
    m_resultText = result;
    emit statusChanged();
}

void UploadLink::stopUpload(const QString &reason)
{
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
    m_prompter.info(m_resultText, SystemTitle);
    scheduleReconnect();
}

void UploadLink::markUploaded()
{
    std::vector<SourceRecord> elsewhere;
    try {
        elsewhere = UploadMarker(m_db).mark(sourceRecords(m_lines), m_clock.now(), m_userCode);
    } catch (const DbError &e) {
        m_prompter.info(QStringLiteral("凭证已被第三方财务软件保存，但标记上传状态失败，这些凭证仍"
                                       "显示为未上传：%1\n请不要重新上传，请联系系统管理员。")
                            .arg(e.text()),
                        SystemTitle);
        return;
    }
    emit linesMarked();
    QString text = QStringLiteral("凭证上传成功，并且已被保存！");
    if (!elsewhere.empty()) {
        text += QStringLiteral("\n以下凭证在上传期间已被其他用户标记为已上传，第三方财务软件中可能"
                               "重复保存了它们，请核对：\n") +
                recordNames(elsewhere);
    }
    m_prompter.info(text, SystemTitle);
}

QString UploadLink::recordNames(const std::vector<SourceRecord> &records) const
{
    const std::set<SourceRecord> wanted(records.begin(), records.end());
    std::set<SourceRecord> named;
    QStringList names;
    for (const UploadLine &l : m_lines) {
        if (wanted.count(l.source) && named.insert(l.source).second) {
            names << l.name();
        }
    }
    return names.join(QLatin1Char('\n'));
}

void UploadLink::close()
{
    m_closed = true;
    m_retryTimer.stop();
    m_connectTimer.stop();
    m_answerTimer.stop();
    if (m_socket.state() == QAbstractSocket::ConnectedState) {
        m_socket.write(goodbyeMessage());
        m_socket.flush();
    }
    dropSocket();
    m_phase = Phase::Idle;
    m_awaitingResult = false;
    m_canStart = true;
    m_socketStatus.clear();
    m_connectionStatus.clear();
    m_resultText.clear();
    m_progressText = QStringLiteral("等待上传");
    emit statusChanged();
}

} // namespace fin::upload
