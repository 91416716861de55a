/*
 * Tests the upload link and its wire format against a local TCP peer. The protocol helpers
 * (dataFields, dataMessage, checkMessage, matchAnswer, refusalOf) are checked directly against
 * hand-built bytes. TestPeer is a localhost QTcpServer that splits incoming bytes into messages,
 * using the 0x16 byte after the name and the 0x15 byte after each field, and answers each message
 * with GBK bytes chosen by a per-test function. The UploadLinkTest fixture builds an UploadLink on
 * the test database with short timings, a scripted prompter and a fixed clock. Each test connects,
 * confirms the upload, drives the event loop with waitFor until the final notice arrives, then
 * checks what the peer received, what the clerk was told and the 上传日期/上传人 marks.
 */
#include "platform/base/Clock.h"
#include "platform/base/Prompter.h"
#include "support/FailingDatabase.h"
#include "support/TestDb.h"
#include "upload/UploadLink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace fin::test {
namespace {

using upload::Answer;
using upload::LinkTimings;
using upload::UploadLine;
using upload::UploadLink;

// Answers travel as GBK, so every reply the peer sends and every buffer given to matchAnswer is
// built through this helper rather than from UTF-8.
QByteArray gbk(const char *utf8)
{
    QStringEncoder e("GBK");
    return e.encode(QString::fromUtf8(utf8));
}

// A message-layout line (20 cells) of a voucher type, number and record ID.
QStringList cells(const QString &type, const QString &number, qint64 id,
                  std::initializer_list<std::pair<int, QString>> changes = {})
{
    // Cells use 0-based indices: 1 is the voucher type, 2 the number, 7 and 8 the two amounts, 9
    // the department ("code name"), 12 and 13 the cash and bank accounts, 14 the payment method,
    // 10 and 11 dealer and item, and 19 the record ID.
    QStringList c = {QStringLiteral("1"),
                     type,
                     number,
                     QStringLiteral("2024-01-31"),
                     QStringLiteral("报销"),
                     QStringLiteral("6602"),
                     QStringLiteral("管理费用"),
                     QStringLiteral("1200.50"),
                     QStringLiteral("0.00"),
                     QStringLiteral("0102 翠湖花园"),
                     QStringLiteral("D7"),
                     QStringLiteral("I9"),
                     QStringLiteral("1001001 库存现金"),
                     QStringLiteral("1001001 库存现金"),
                     QStringLiteral("现金"),
                     QStringLiteral("WB01"),
                     QStringLiteral("3"),
                     QStringLiteral("660201"),
                     QStringLiteral("管理费用"),
                     QString::number(id)};
    // Overrides are applied after the defaults, so a test names only the cells it varies; each
    // column must lie in 0..19.
    for (const auto &[col, text] : changes) {
        c[col] = text;
    }
    return c;
}

// The DATA message is the name, a 0x16 byte, then all 18 fields, each followed by 0x15, the last
// one included. The expected bytes are written out by hand so the test does not rest on the code
// under test to encode them.
TEST(UploadProtocol, DataMessageIsTheHandMadeGbkBytes)
{
    // The first argument becomes field 1, the line's number within the upload.
    const QStringList fields =
        upload::dataFields(1, cells(QStringLiteral("付款凭证"), QStringLiteral("BX01"), 41));
    // The trace from the default cells: "1200.50" goes out as "1200.5" and "0.00" as "0". The
    // department cell is split into the code "0102" and its name. Field 6 carries "660201", not
    // "6602". The method is cash, so the bank-account field is empty. Item "I9" is sent before
    // dealer "D7".
    const QByteArray expected = QByteArray("DATA\x16"
                                           "1\x15") +
                                QByteArray::fromHex("b8b6bfeec6bed6a4") +
                                "\x15"
                                "BX01\x15"
                                "2024-01-31\x15" +
                                QByteArray::fromHex("b1a8cffa") +
                                "\x15"
                                "660201\x15" +
                                QByteArray::fromHex("b9dcc0edb7d1d3c3") +
                                "\x15"
                                "1200.5\x15"
                                "0\x15"
                                "0102\x15" +
                                QByteArray::fromHex("b4e4bafebba8d4b0") +
                                "\x15"
                                "3\x15"
                                "WB01\x15" +
                                QByteArray::fromHex("cfd6bdf0") +
                                "\x15"
                                "1001001 " +
                                QByteArray::fromHex("bfe2b4e6cfd6bdf0") +
                                "\x15"
                                "\x15"
                                "I9\x15"
                                "D7\x15";
    EXPECT_EQ(upload::dataMessage(fields), expected);
    // The check message carries the debit and credit totals as its two fields, formatted like the
    // line amounts; a default Money goes out as "0".
    EXPECT_EQ(upload::checkMessage(Money::fromText(QStringLiteral("1250.5")), Money()),
              QByteArray("CHKJD\x16"
                         "1250.5\x15"
                         "0\x15"));
    // The goodbye message has a name and its separator but no fields, so the peer's parser counts
    // it as complete at once.
    EXPECT_EQ(upload::goodbyeMessage(), QByteArray("Bye\x16"));
}

// The table uses 0-based cell indices for its changes but 1-based field numbers for the result,
// matching the protocol's numbering.
TEST(UploadProtocol, FieldsFollowTheMessageLayout)
{
    struct Case
    {
        const char *what;
        std::initializer_list<std::pair<int, QString>> changes;
        int field; // 1-based
        QString expected;
    };
    // Worked cases: with the method cell empty, the line counts as a bank payment, so field 16
    // takes the account from cell 13 and field 15 is left empty. "3元" keeps only its leading
    // number. "01 A B" gives the code "01" and the name "A B", everything after the first blank.
    const Case cases[] = {
        {"amount 0.00", {{7, QStringLiteral("0.00")}}, 8, QStringLiteral("0")},
        {"amount 12.50", {{7, QStringLiteral("12.50")}}, 8, QStringLiteral("12.5")},
        {"empty amount", {{8, QString()}}, 9, QStringLiteral("0")},
        {"leading number", {{8, QStringLiteral("3元")}}, 9, QStringLiteral("3")},
        {"no department code", {{9, QString()}}, 10, QString()},
        {"no department name", {{9, QString()}}, 11, QString()},
        {"name after first blank", {{9, QStringLiteral("01 A B")}}, 11, QStringLiteral("A B")},
        {"cash account", {}, 15, QStringLiteral("1001001 库存现金")},
        {"no bank account for cash", {}, 16, QString()},
        {"bank method",
         {{14, QStringLiteral("银行-网上银行")}, {13, QStringLiteral("1002001 银行存款")}},
         16,
         QStringLiteral("1002001 银行存款")},
        {"empty method is bank", {{14, QString()}}, 16, QStringLiteral("1001001 库存现金")},
        {"no cash account for bank", {{14, QString()}}, 15, QString()},
        {"itemid", {}, 17, QStringLiteral("I9")},
        {"dealerid", {}, 18, QStringLiteral("D7")},
    };
    for (const Case &c : cases) {
        const QStringList fields = upload::dataFields(
            5, cells(QStringLiteral("付款凭证"), QStringLiteral("BX01"), 41, c.changes));
        // Every DATA line has exactly 18 fields, whatever the cells hold.
        ASSERT_EQ(fields.size(), 18);
        EXPECT_EQ(fields[c.field - 1], c.expected) << c.what;
        // The line number passed in (5) must come through as field 1 in every case.
        EXPECT_EQ(fields[0], QStringLiteral("5"));
    }
}

TEST(UploadProtocol, SeparatorsAndCharactersGbkLacksAreRefusedNamingTheLine)
{
    const QStringList ok =
        upload::dataFields(2, cells(QStringLiteral("付款凭证"), QStringLiteral("BX"), 1));
    EXPECT_TRUE(upload::refusalOf(2, ok).isEmpty());
    for (const QString &bad :
         {QStringLiteral("a\x15"), QStringLiteral("\x16"), QStringLiteral("笑😀")}) {
        QStringList fields = ok;
        fields[4] = bad;
        EXPECT_TRUE(upload::refusalOf(2, fields).startsWith(QStringLiteral("第 2 条数据的第 5 项")))
            << bad.toStdString();
    }
}

// matchAnswer reports how many bytes at the buffer's front form a known answer. 6 is three GBK
// characters of two bytes each. A length of 0 means the bytes so far are the start of a known
// answer, so the caller waits for more. -1 means no answer can start this way, as with the same
// text in UTF-8.
TEST(UploadProtocol, AnswersMatchAtTheBufferFront)
{
    EXPECT_EQ(upload::matchAnswer(gbk("已保存")).length, 6);
    EXPECT_EQ(upload::matchAnswer(gbk("已保存")).answer, Answer::Saved);
    EXPECT_EQ(upload::matchAnswer(gbk("金额不一致")).answer, Answer::AmountsDiffer);
    EXPECT_EQ(upload::matchAnswer(gbk("已接收")).answer, Answer::Received);
    EXPECT_EQ(upload::matchAnswer(gbk("已")).length, 0); // 已接收 or 已保存 still arriving
    EXPECT_EQ(upload::matchAnswer(gbk("已接收").left(3)).length, 0);
    EXPECT_EQ(upload::matchAnswer(gbk("好的")).length, -1);
    EXPECT_EQ(upload::matchAnswer(QString::fromUtf8("已接收").toUtf8()).length, -1); // not GBK
}

// Runs the event loop until cond holds or ms passed.
bool waitFor(const std::function<bool()> &cond, int ms = 5000)
{
    // The loop pumps events for up to 10 ms per turn and sleeps 1 ms between turns, so socket
    // signals and single-shot timers run on this thread. On the deadline it returns false instead
    // of failing. That is why tests that only need time to pass hand it a condition that is never
    // true and ignore the result.
    QDeadlineTimer deadline(ms);
    while (!cond()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// The interface program for tests: takes messages apart and answers each as
// the test says.
class TestPeer : public QObject
{
public:
    // Returns the answer bytes for a message (name, fields); empty for none.
    std::function<QByteArray(const QByteArray &, const QList<QByteArray> &)> reply =
        [](const QByteArray &name, const QList<QByteArray> &) {
            // By default each line is acknowledged and the check is answered as saved; any other
            // message, such as Bye, gets no answer.
            return name == "DATA" ? gbk("已接收") : name == "CHKJD" ? gbk("已保存") : QByteArray();
        };
    // When set, answers reach the link one byte at a time, which exercises the link's handling of
    // answers that arrive in pieces.
    bool byteByByte = false;
    // Messages are stored in arrival order, including resends and the final Bye, so tests can
    // compare them byte for byte.
    QList<QByteArray> messages; // whole messages as they arrived
    // The count goes up for each accepted connection, letting tests see whether the link
    // reconnected and how many times.
    int connections = 0;

    // Port 0 lets the system choose a free port. Passing a port number lets a test bring the peer
    // up on a port the link is already retrying.
    bool listen(quint16 port = 0)
    {
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            // Every pending connection is drained. socket keeps only the latest one, which the
            // tests use to drop the link from the peer's side.
            while (QTcpSocket *s = server.nextPendingConnection()) {
                ++connections;
                socket = s;
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { take(s); });
            }
        });
        return server.listen(QHostAddress::LocalHost, port);
    }
    quint16 port() const { return server.serverPort(); }
    // Only DATA messages are concatenated, so the result can be compared with the link's messages
    // rebuilt from the lines.
    QByteArray dataMessages() const
    {
        QByteArray all;
        for (const QByteArray &m : messages) {
            if (m.startsWith("DATA")) {
                all += m;
            }
        }
        return all;
    }
    // Each name is the text before the first 0x16 byte. Only messages that contain that byte are
    // ever stored, so this never takes the whole message.
    QStringList names() const
    {
        QStringList out;
        for (const QByteArray &m : messages) {
            out << QString::fromLatin1(m.left(m.indexOf('\x16')));
        }
        return out;
    }

    QTcpServer server;
    QTcpSocket *socket = nullptr;

private:
    // Bytes build up across readyRead calls, and the loop takes as many complete messages as the
    // buffer holds. A message cut short at any point leaves the buffer untouched until more bytes
    // arrive.
    void take(QTcpSocket *s)
    {
        buffer += s->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf('\x16');
            if (end < 0) {
                return;
            }
            const QByteArray name = buffer.left(end);
            // How many fields a message has depends on its name: 18 for DATA, 2 for CHKJD and 0
            // otherwise, so Bye is complete right after its separator.
            const int count = name == "DATA" ? 18 : name == "CHKJD" ? 2 : 0;
            QList<QByteArray> fields;
            qsizetype at = end + 1;
            while (fields.size() < count) {
                const qsizetype f = buffer.indexOf('\x15', at);
                if (f < 0) {
                    return;
                }
                fields << buffer.mid(at, f - at);
                at = f + 1;
            }
            // The message is recorded and removed from the buffer before the reply runs. A reply
            // that closes the socket therefore still leaves the message counted.
            messages << buffer.left(at);
            buffer.remove(0, at);
            answer(s, reply(name, fields));
        }
    }
    // An empty reply writes nothing, which is how a test makes the peer hang.
    void answer(QTcpSocket *s, const QByteArray &bytes)
    {
        if (!byteByByte) {
            s->write(bytes);
            return;
        }
        // One byte per turn of the event loop, so the link sees each alone.
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            // The bytes are staggered by 5 ms each so they leave in order on separate turns of the
            // event loop. Each write first checks the connection, because the link may already
            // have closed it.
            QTimer::singleShot(static_cast<int>(i) * 5, s, [s, b = bytes.mid(i, 1)] {
                if (s->state() == QAbstractSocket::ConnectedState) {
                    s->write(b);
                }
            });
        }
    }
    QByteArray buffer;
};

class UploadLinkTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // DbTest may skip the case when no database is available; the link is not built then.
        if (IsSkipped()) {
            return;
        }
        // "1003" is the clerk recorded as 上传人 in the marks the tests expect.
        link = std::make_unique<UploadLink>(db(), prompter, clock, QStringLiteral("1003"));
        // Small timings keep the hang and retry cases well inside waitFor's default 5000 ms.
        // firstRetry and lastRetry bound the reconnect back-off that the refused-connection test
        // waits through.
        LinkTimings t;
        t.connect = 2000;
        t.answer = 400;
        t.finalAnswer = 600;
        t.firstRetry = 50;
        t.lastRetry = 400;
        link->setTimings(t);
    }

    qint64 form(const QString &number)
    {
        // Only the number is inserted, so the new form is unmarked, and the generated 报销单ID is
        // returned for use as the line's record ID.
        return db().insert(QStringLiteral("INSERT INTO 报销单表 (报销单编号) VALUES (?)"), {number},
                           QStringLiteral("报销单ID"));
    }
    qint64 voucher(const QString &number)
    {
        // Transfer and "01" vouchers alike are stored in 收入凭证 here; the voucher type in the line's
        // cells decides which table a line marks.
        return db().insert(QStringLiteral("INSERT INTO 收入凭证 (凭证编号) VALUES (?)"), {number},
                           QStringLiteral("ID"));
    }
    // (上传日期, 上传人) of a record as text, "" when not marked.
    QString markOf(const char *table, const char *key, qint64 id)
    {
        // The table and key names are spliced in with arg because SQL cannot bind identifiers;
        // only literals from these tests are passed.
        RowCursor q = db().query(QStringLiteral("SELECT 上传日期, 上传人 FROM %1 WHERE %2 = ?")
                                     .arg(QString::fromUtf8(table), QString::fromUtf8(key)),
                                 {id});
        // A missing row and a NULL 上传日期 both read as not marked.
        if (!q.next() || q.value(0).isNull()) {
            return {};
        }
        return variantToDateTime(q.value(0)).toString(Qt::ISODate) + QLatin1Char(' ') +
               q.value(1).toString();
    }

    // A form with two lines, a transfer voucher and an income-layout line.
    void makeLines()
    {
        // Debits are 1200.50 + 50 + 0 + 1200.50 = 2451 and credits are 0 + 0 + 99.99 + 0 = 99.99,
        // the totals the check message must carry. The form's two lines share formId.
        formId = form(QStringLiteral("BX01"));
        voucherId = voucher(QStringLiteral("ZZ01"));
        otherVoucherId = voucher(QStringLiteral("SK01"));
        lines = {UploadLine::fromCells(
                     cells(QStringLiteral("付款凭证"), QStringLiteral("BX01"), formId)),
                 UploadLine::fromCells(cells(QStringLiteral("付款凭证"), QStringLiteral("BX01"),
                                             formId, {{7, QStringLiteral("50")}})),
                 UploadLine::fromCells(
                     cells(QStringLiteral("转帐凭证"), QStringLiteral("ZZ01"), voucherId,
                           {{7, QStringLiteral("0.00")}, {8, QStringLiteral("99.99")}})),
                 UploadLine::fromCells(
                     cells(QStringLiteral("01"), QStringLiteral("SK01"), otherVoucherId))};
    }

    bool connectLink()
    {
        // Success is recognised only by the status text the link shows once connected.
        link->connectTo(QStringLiteral("127.0.0.1"));
        return waitFor(
            [&] { return link->connectionStatus() == QStringLiteral("凭证接口连接成功!"); });
    }
    void start()
    {
        // startUpload asks the clerk to confirm first, so the yes is scripted before the call.
        prompter.answer({true});
        link->startUpload(lines);
    }
    bool nothingMarked()
    {
        return markOf("报销单表", "报销单ID", formId).isEmpty() &&
               markOf("收入凭证", "ID", voucherId).isEmpty() &&
               markOf("收入凭证", "ID", otherVoucherId).isEmpty();
    }

    ScriptedPrompter prompter;
    // A fixed clock makes every mark this link writes read 2024-02-03T10:20:30.
    FixedClock clock{QDateTime(QDate(2024, 2, 3), QTime(10, 20, 30))};
    std::unique_ptr<UploadLink> link;
    TestPeer peer;
    QList<UploadLine> lines;
    qint64 formId = 0;
    qint64 voucherId = 0;
    qint64 otherVoucherId = 0;
};

TEST_P(UploadLinkTest, SendsEveryLineAfterTheLastAnswerThenTheCheckAndMarksByVoucherType)
{
    makeLines();
    ASSERT_TRUE(peer.listen());
    link->setPort(peer.port());
    ASSERT_TRUE(connectLink());
    EXPECT_EQ(link->socketStatus(), QStringLiteral("7 连接成功"));
    QStringList progress;
    QObject::connect(link.get(), &UploadLink::statusChanged,
                     [&] { progress << link->progressText(); });
    // The spy counts linesMarked emissions, which happen when the marks are written.
    QSignalSpy marked(link.get(), &UploadLink::linesMarked);
    start();
    EXPECT_FALSE(link->canStart());
    // The upload is over once the prompter's last entry is a notice rather than a question.
    ASSERT_TRUE(waitFor(
        [&] { return !prompter.entries().empty() && !prompter.entries().back().question; }));

    // All four lines and then the check are sent, each only after the answer to the one before it.
    EXPECT_EQ(peer.names(), (QStringList{"DATA", "DATA", "DATA", "DATA", "CHKJD"}));
    QByteArray data;
    for (int i = 0; i < lines.size(); ++i) {
        data += upload::dataMessage(upload::dataFields(i + 1, lines[i].cells));
    }
    EXPECT_EQ(peer.dataMessages(), data);
    // The totals traced in makeLines: 2451 and 99.99.
    EXPECT_EQ(peer.messages.last(), QByteArray("CHKJD\x16"
                                               "2451\x15"
                                               "99.99\x15"));
    // Progress is recorded at each status change, so the middle line's text can be found among
    // them.
    EXPECT_TRUE(progress.contains(QStringLiteral("第 3 条 / 共 4 条数据")));
    EXPECT_EQ(prompter.texts(), (QStringList{QStringLiteral("您确定要开始上传凭证吗?"),
                                             QStringLiteral("凭证上传成功，并且已被保存！")}));
    EXPECT_EQ(link->resultText(), QStringLiteral("上传凭证数据已保存"));
    EXPECT_EQ(marked.count(), 1);
    EXPECT_EQ(markOf("报销单表", "报销单ID", formId), QStringLiteral("2024-02-03T10:20:30 1003"));
    EXPECT_EQ(markOf("收入凭证", "ID", voucherId), QStringLiteral("2024-02-03T10:20:30 1003"));
    // Type "01" maps to no source record, so SK01 stays unmarked.
    EXPECT_EQ(markOf("收入凭证", "ID", otherVoucherId), QString()); // type "01": no record
    // After a saved upload, a new one cannot start until the link is closed.
    EXPECT_FALSE(link->canStart());
    EXPECT_TRUE(link->canClose());

    // Closing sends Bye to the peer and allows a new upload.
    link->close();
    EXPECT_TRUE(link->canStart());
    ASSERT_TRUE(waitFor([&] { return peer.names().last() == QStringLiteral("Bye"); }));
}

TEST_P(UploadLinkTest, ResendsARefusedLineThreeTimesAtMostAndTakesAnswersByteByByte)
{
    makeLines();
    lines = lines.mid(0, 2);
    int refusals = 2;
    peer.byteByByte = true;
    peer.reply = [&](const QByteArray &name, const QList<QByteArray> &fields) {
        if (name == "DATA" && fields[0] == "1" && refusals-- > 0) {
            return gbk("接收失败");
        }
        return name == "DATA" ? gbk("已接收") : gbk("已保存");
    };
    ASSERT_TRUE(peer.listen());
    link->setPort(peer.port());
    ASSERT_TRUE(connectLink());
    start();
    ASSERT_TRUE(waitFor([&] { return prompter.entries().size() == 2; }));
    EXPECT_EQ(peer.names(), (QStringList{"DATA", "DATA", "DATA", "DATA", "CHKJD"}));
    EXPECT_EQ(peer.messages[0], peer.messages[2]);
    EXPECT_NE(peer.messages[2], peer.messages[3]);
    EXPECT_EQ(prompter.lastText(), QStringLiteral("凭证上传成功，并且已被保存！"));

    // A line refused a fourth time stops the upload.
    link->close();
    ASSERT_TRUE(waitFor([&] { return peer.names().last() == QStringLiteral("Bye"); }));
    peer.messages.clear();
    refusals = 10;
    prompter.clear();
    // The first round marked the form; clearing the mark keeps the second round from being refused
    // as already uploaded.
    db().execute(QStringLiteral("UPDATE 报销单表 SET 上传日期 = NULL"));
    ASSERT_TRUE(connectLink());
    start();
    ASSERT_TRUE(waitFor([&] { return prompter.entries().size() == 2; }));
    // One send plus three resends, then the link stops without sending the check.
    EXPECT_EQ(peer.names(), (QStringList{"DATA", "DATA", "DATA", "DATA"}));
    EXPECT_TRUE(prompter.lastText().startsWith(QStringLiteral("第 1 条数据已重发 3 次仍接收失败")));
    EXPECT_TRUE(markOf("报销单表", "报销单ID", formId).isEmpty());
}

TEST_P(UploadLinkTest, APeerThatHangsClosesOrBabblesStopsTheUploadAndNothingIsMarked)
{
    struct Case
    {
        const char *what;
        std::function<QByteArray(const QByteArray &, const QList<QByteArray> &)> reply;
        QString message;
        int messages;
        // afterCheck is set when the check went out before the failure. The vouchers may already
        // be saved then, so the message must tell the clerk to verify before uploading again.
        bool afterCheck; // the check was sent: the vouchers may have been saved
    };
    // The lambdas capture a pointer to the peer so they can drop the link from the peer's side.
    TestPeer *p = &peer;
    const Case cases[] = {
        {"hangs on a line",
         [](const QByteArray &name, const QList<QByteArray> &f) {
             return name == "DATA" && f[0] == "2" ? QByteArray() : gbk("已接收");
         },
         QStringLiteral("接口程序在 1 秒内没有应答第 2 条数据"), 2, false},
        {"hangs after the check",
         [](const QByteArray &name, const QList<QByteArray> &) {
             return name == "DATA" ? gbk("已接收") : QByteArray();
         },
         QStringLiteral("接口程序在 1 秒内没有回传凭证保存结果"), 5, true},
        {"closes after the check",
         [p](const QByteArray &name, const QList<QByteArray> &) {
             if (name == "CHKJD") {
                 p->socket->disconnectFromHost();
                 return QByteArray();
             }
             return gbk("已接收");
         },
         QStringLiteral("接口程序在回传凭证保存结果前断开了连接"), 5, true},
        {"babbles after the check",
         [](const QByteArray &name, const QList<QByteArray> &) {
             return name == "DATA" ? gbk("已接收") : gbk("好的");
         },
         QStringLiteral("接口程序回传了无法识别的内容"), 5, true},
        {"answers the check as a line",
         [](const QByteArray &, const QList<QByteArray> &) { return gbk("已接收"); },
         QStringLiteral("接口程序的应答与所发送的数据不符"), 5, true},
        {"closes early",
         [p](const QByteArray &name, const QList<QByteArray> &f) {
             if (name == "DATA" && f[0] == "3") {
                 p->socket->disconnectFromHost();
                 return QByteArray();
             }
             return gbk("已接收");
         },
         QStringLiteral("接口程序在上传结束前断开了连接"), 3, false},
        {"babbles", [](const QByteArray &, const QList<QByteArray> &) { return gbk("好的"); },
         QStringLiteral("接口程序回传了无法识别的内容"), 1, false},
        {"two answers at once",
         [](const QByteArray &, const QList<QByteArray> &) { return gbk("已接收已接收"); },
         QStringLiteral("接口程序回传了无法识别的内容"), 1, false},
        {"saved for a line",
         [](const QByteArray &, const QList<QByteArray> &) { return gbk("已保存"); },
         QStringLiteral("接口程序的应答与所发送的数据不符"), 1, false},
    };
    makeLines();
    ASSERT_TRUE(peer.listen());
    link->setPort(peer.port());
    // One link and one peer serve every case in turn; each case reconnects and is closed at the
    // end so the next one starts fresh.
    for (const Case &c : cases) {
        peer.reply = c.reply;
        peer.messages.clear();
        prompter.clear();
        ASSERT_TRUE(connectLink()) << c.what;
        start();
        // Two entries are the confirmation question and the final notice.
        ASSERT_TRUE(waitFor([&] { return prompter.entries().size() == 2; })) << c.what;
        EXPECT_TRUE(prompter.lastText().startsWith(c.message))
            << c.what << " " << prompter.lastText().toStdString();
        EXPECT_TRUE(prompter.lastText().contains(QStringLiteral("没有凭证被标记为已上传")))
            << c.what;
        // Whatever ends the wait for the result, the user is told to look
        // before uploading again; before the check nothing can have been saved.
        EXPECT_EQ(prompter.lastText().endsWith(QStringLiteral(
                      "请先在第三方财务软件中核对这些凭证是否已保存，再决定是否重新上传。")),
                  c.afterCheck)
            << c.what << " " << prompter.lastText().toStdString();
        EXPECT_EQ(link->resultText(), prompter.lastText()) << c.what;
        EXPECT_EQ(peer.messages.size(), c.messages) << c.what;
        EXPECT_TRUE(nothingMarked()) << c.what;
        // After any of these failures the link must no longer report itself connected.
        EXPECT_NE(link->connectionStatus(), QStringLiteral("凭证接口连接成功!")) << c.what;
        EXPECT_TRUE(link->canClose()) << c.what;
        link->close();
    }
}

TEST_P(UploadLinkTest, ARefusedConnectionIsRetriedWithBackOffUntilThePeerRuns)
{
    makeLines();
    // Find a free port, then leave it closed.
    ASSERT_TRUE(peer.server.listen(QHostAddress::LocalHost));
    const quint16 port = peer.server.serverPort();
    peer.server.close();
    link->setPort(port);

    // Without a connection, startUpload only reports the failure and asks no confirmation
    // question, so none is scripted.
    link->startUpload(lines);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("凭证接口程序连接失败！")});

    link->connectTo(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(
        waitFor([&] { return link->connectionStatus() == QStringLiteral("凭证接口程序未运行!"); }));
    EXPECT_TRUE(link->socketStatus().endsWith(QStringLiteral("(10061)")))
        << link->socketStatus().toStdString();
    // Retries fail for a while first, so the peer comes up while the link is backing off.
    waitFor([] { return false; }, 600);
    ASSERT_TRUE(peer.listen(port));
    ASSERT_TRUE(
        waitFor([&] { return link->connectionStatus() == QStringLiteral("凭证接口连接成功!"); }));
    // Exactly one connection shows the retries stop once connected.
    EXPECT_EQ(peer.connections, 1);

    // The peer going away is followed by a reconnect without a click.
    peer.socket->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return peer.connections == 2; }));
    ASSERT_TRUE(
        waitFor([&] { return link->connectionStatus() == QStringLiteral("凭证接口连接成功!"); }));

    link->close();
    // After close, a pause with no new connection shows the reconnecting has stopped.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(peer.connections, 2);
}

TEST_P(UploadLinkTest, LinesWithUnsendableTextOrMarkedElsewhereAreRefusedBeforeTheFirstByte)
{
    makeLines();
    ASSERT_TRUE(peer.listen());
    link->setPort(peer.port());
    ASSERT_TRUE(connectLink());

    QList<UploadLine> bad = lines;
    bad[2].cells[4] = QStringLiteral("收款\x15");
    prompter.answer({true});
    link->startUpload(bad);
    EXPECT_TRUE(prompter.lastText().startsWith(QStringLiteral("第 3 条数据的第 5 项")));

    // A mark by someone else on the transfer voucher makes the link refuse the batch and name that
    // voucher by type and number.
    db().execute(QStringLiteral("UPDATE 收入凭证 SET 上传日期 = ? WHERE ID = ?"),
                 {QDateTime(QDate(2024, 2, 1), QTime(9, 0)), voucherId});
    prompter.clear();
    start();
    EXPECT_TRUE(prompter.lastText().startsWith(QStringLiteral("以下凭证已由其他用户上传")));
    EXPECT_TRUE(prompter.lastText().contains(QStringLiteral("转帐凭证 ZZ01")));
    EXPECT_TRUE(link->canStart());
    waitFor([] { return false; }, 100);
    // Both refusals must happen before any bytes reach the peer.
    EXPECT_TRUE(peer.messages.isEmpty());
}

TEST_P(UploadLinkTest, AmountsOrTotalsBeyondTheMoneyRangeAreRefusedBeforeTheFirstByte)
{
    makeLines();
    ASSERT_TRUE(peer.listen());
    link->setPort(peer.port());
    ASSERT_TRUE(connectLink());

    const struct
    {
        const char *what;
        int line; // 1-based
        int column;
        const char *amount;
        const char *named;
    } cases[] = {
        {"debit of one line", 2, 7, "999999999999999.00", "第 2 条数据"},
        {"credit of one line", 3, 8, "-999999999999999.00", "第 3 条数据"},
        {"debit total", 2, 7, "922337203685000.00", "第 2 条数据"},
        {"credit total", 4, 8, "922337203685477.58", "第 4 条数据"},
    };
    for (const auto &c : cases) {
        QList<UploadLine> big = lines;
        big[c.line - 1].cells[c.column] = QString::fromLatin1(c.amount);
        prompter.clear();
        prompter.answer({true});
        link->startUpload(big);
        EXPECT_TRUE(prompter.lastText().startsWith(QString::fromUtf8(c.named)))
            << c.what << " " << prompter.lastText().toStdString();
        EXPECT_TRUE(prompter.lastText().contains(QStringLiteral("超出了本程序能处理的范围")))
            << c.what << " " << prompter.lastText().toStdString();
        EXPECT_TRUE(link->canStart()) << c.what;
    }
    waitFor([] { return false; }, 100);
    EXPECT_TRUE(peer.messages.isEmpty());
    EXPECT_TRUE(nothingMarked());
}

TEST_P(UploadLinkTest, AFailedMarkingSaysTheVouchersAreSavedButUnmarkedAndKeepsTheList)
{
    makeLines();
    // The link is built on a FailingDatabase wrapper so that marking fails after the vouchers were
    // saved. linesMarked must not fire and no record may carry a mark.
    FailingDatabase failing(db(), 2, QStringLiteral("UPDATE"));
    UploadLink failingLink(failing, prompter, clock, QStringLiteral("1003"));
    ASSERT_TRUE(peer.listen());
    failingLink.setPort(peer.port());
    QSignalSpy marked(&failingLink, &UploadLink::linesMarked);
    failingLink.connectTo(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(waitFor(
        [&] { return failingLink.connectionStatus() == QStringLiteral("凭证接口连接成功!"); }));
    prompter.answer({true});
    failingLink.startUpload(lines);
    ASSERT_TRUE(waitFor([&] { return prompter.entries().size() == 2; }));
    EXPECT_TRUE(prompter.lastText().startsWith(
        QStringLiteral("凭证已被第三方财务软件保存，但标记上传状态失败")));
    EXPECT_EQ(marked.count(), 0);
    EXPECT_TRUE(nothingMarked());
}

// The interface program's "saved" comes while a statement of another window
// waits for the server (a statement now is refused): the vouchers are marked
// once that wait is over, and the clerk told they were uploaded and saved.
TEST_P(UploadLinkTest, SavedWhileAnotherWindowWaitsIsMarkedOnceTheWaitIsOver)
{
    makeLines();
    FailingDatabase waiting(db(), 0);
    UploadLink waitingLink(waiting, prompter, clock, QStringLiteral("1003"));
    ASSERT_TRUE(peer.listen());
    waitingLink.setPort(peer.port());
    QSignalSpy marked(&waitingLink, &UploadLink::linesMarked);
    waitingLink.connectTo(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(waitFor(
        [&] { return waitingLink.connectionStatus() == QStringLiteral("凭证接口连接成功!"); }));
    peer.reply = [&](const QByteArray &name, const QList<QByteArray> &) {
        if (name != "DATA") {
            // The wrapper's waitingCalls is set when the check arrives. Its reaching 0 by the end
            // shows the link kept asking through the whole wait before writing the marks.
            waiting.waitingCalls = 3; // the other window's wait, asked about three times
        }
        return name == "DATA" ? gbk("已接收") : gbk("已保存");
    };
    prompter.answer({true});
    waitingLink.startUpload(lines);
    ASSERT_TRUE(waitFor([&] { return prompter.entries().size() == 2; }));
    EXPECT_EQ(prompter.lastText(), QStringLiteral("凭证上传成功，并且已被保存！"));
    EXPECT_EQ(waiting.waitingCalls, 0);
    EXPECT_EQ(marked.count(), 1);
    EXPECT_FALSE(nothingMarked());
}

TEST_P(UploadLinkTest, TwoDesksMarkingTheSameRecordsNameThoseTheOtherMarked)
{
    makeLines();
    // The form's two lines give one record, "01" gives none, and the form comes first.
    const std::vector<upload::SourceRecord> records = upload::sourceRecords(lines);
    ASSERT_EQ(records.size(), 2u); // the form's two lines mark it once; "01" marks nothing
    EXPECT_EQ(records[0].table, upload::SourceTable::ReimbursementForm);
    EXPECT_EQ(records[1].table, upload::SourceTable::IncomeVoucher);
    EXPECT_EQ(records[1].id, voucherId);

    // A second connection to the same database stands for another desk.
    std::unique_ptr<Database> other = scratch().connect();
    const QDateTime first(QDate(2024, 2, 3), QTime(9, 0));
    // Marking an unmarked record names nobody, so the other desk's list is empty.
    EXPECT_TRUE(
        upload::UploadMarker(*other).mark({records[1]}, first, QStringLiteral("1001")).empty());

    // This desk's upload meanwhile: saved by the package, the other desk's
    // record named, its mark kept.
    ASSERT_TRUE(peer.listen());
    link->setPort(peer.port());
    ASSERT_TRUE(connectLink());
    peer.reply = [&](const QByteArray &name, const QList<QByteArray> &f) {
        if (name == "DATA" && f[0] == "4") {
            upload::UploadMarker(*other).mark({records[0]}, first, QStringLiteral("1001"));
        }
        return name == "DATA" ? gbk("已接收") : gbk("已保存");
    };
    // The lines become the form line, the "01" line, SK01 as 收入凭证 so that it marks its record, and
    // the form again.
    lines = {lines[0], lines[3]};
    lines << UploadLine::fromCells(
        cells(QStringLiteral("收入凭证"), QStringLiteral("SK01"), otherVoucherId));
    lines << UploadLine::fromCells(
        cells(QStringLiteral("付款凭证"), QStringLiteral("BX01"), formId));
    start();
    ASSERT_TRUE(waitFor([&] { return prompter.entries().size() == 2; }));
    EXPECT_TRUE(prompter.lastText().startsWith(
        QStringLiteral("凭证上传成功，并且已被保存！\n以下凭证在上传期间已被其他用户标记")));
    EXPECT_TRUE(prompter.lastText().endsWith(QStringLiteral("付款凭证 BX01")));
    // The other desk's mark on the form is kept and named in the notice, while SK01 carries this
    // desk's mark.
    EXPECT_EQ(markOf("报销单表", "报销单ID", formId), QStringLiteral("2024-02-03T09:00:00 1001"));
    EXPECT_EQ(markOf("收入凭证", "ID", otherVoucherId), QStringLiteral("2024-02-03T10:20:30 1003"));
}

FIN_DB_TEST_SUITE(UploadLinkTest);

} // namespace
} // namespace fin::test
