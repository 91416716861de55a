// The link to SQL Server breaks, on the ODBC driver the desk is installed
// with: the loopback listener hangs up on a chosen request (an orderly close,
// after which FreeTDS says "Unexpected EOF from the server", or a reset, after
// which it says no more than "Unknown error"). The desk notices, and does as
// on PostgreSQL: a read runs again on a new session, a posting saves nothing
// and says so, and once the server is back the next read works.

#include "platform/db/Database.h"
#include "support/ConnectionLossTexts.h"
#include "support/LoginListener.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace fin {
namespace {

using test::kLostAtCommit;
using test::kLostInPosting;
using test::kNotSavedAtCommit;
using test::kReconnectFailed;

// A new session as the desk sets it up: the driver's own SET, then the lock
// time-out set and read back.
const QStringList kNewSession = {
    QStringLiteral("log-in"),
    QStringLiteral("call: SET QUOTED_IDENTIFIER ON"),
    QStringLiteral("batch: SET LOCK_TIMEOUT 10000"),
    QStringLiteral("batch: SELECT @@LOCK_TIMEOUT"),
};

// One thing the listener reported, as a line: "log-in", "batch: TEXT",
// "call: STATEMENT" (a call that carries a statement; the cursor's and the
// prepared statement's housekeeping are left out), "BEGIN TRANSACTION",
// "COMMIT AND BEGIN", "ROLLBACK", "dropped"; empty for the rest.
QString lineOf(const QJsonObject &o)
{
    if (o.contains(QStringLiteral("user"))) {
        return QStringLiteral("log-in");
    }
    if (o.contains(QStringLiteral("dropped"))) {
        return QStringLiteral("dropped");
    }
    if (o.contains(QStringLiteral("batch"))) {
        return QStringLiteral("batch: ") + o.value(QStringLiteral("batch")).toString();
    }
    if (o.contains(QStringLiteral("transaction"))) {
        return o.value(QStringLiteral("transaction")).toString();
    }
    static const QStringList carriers = {QStringLiteral("sp_cursoropen"),
                                         QStringLiteral("sp_prepexec"),
                                         QStringLiteral("sp_executesql")};
    if (carriers.contains(o.value(QStringLiteral("rpc")).toString())) {
        for (const QJsonValue p : o.value(QStringLiteral("params")).toArray()) {
            const QString value = p.toObject().value(QStringLiteral("value")).toString();
            if (p.toObject().value(QStringLiteral("type")).toString() == QLatin1String("NTEXT") &&
                !value.startsWith(QLatin1String("@P"))) {
                return QStringLiteral("call: ") + value;
            }
        }
    }
    return {};
}

// The next count lines of what the listener saw (fewer when it fell silent
// for a few seconds).
QStringList seen(LoginListener &listener, qsizetype count)
{
    QStringList lines;
    while (lines.size() < count) {
        const QJsonObject o = listener.next();
        if (o.isEmpty()) {
            break;
        }
        if (const QString line = lineOf(o); !line.isEmpty()) {
            lines << line;
        }
    }
    return lines;
}

// A desk on a listener started with options, its first session set up.
struct ServedDesk
{
    explicit ServedDesk(const QStringList &options)
        : listener(QStringList{QStringLiteral("--serve")} + options)
    {
        if (listener.port() <= 0) {
            return;
        }
        db = Database::open(servedSpec(listener));
        session = seen(listener, kNewSession.size());
    }

    LoginListener listener;
    std::unique_ptr<Database> db;
    QStringList session;
};

const QString kRead = QStringLiteral("select 'test'"); // the listener answers 'test'
const QString kNameUpdate = QStringLiteral("UPDATE 员工档案 SET 姓名 = ? WHERE 工号 = ?");
const QString kNoteUpdate = QStringLiteral("UPDATE 员工档案 SET 备注 = ? WHERE 工号 = ?");

void posting(Database &db)
{
    runPosting(db, [&] {
        db.execute(kNameUpdate, {QStringLiteral("钱禄"), QStringLiteral("A01")});
        db.execute(kNoteUpdate, {QStringLiteral("调岗"), QStringLiteral("A01")});
    });
}

// What step told the clerk, or nothing when it went through.
std::optional<QString> errorOf(const std::function<void()> &step)
{
    try {
        step();
    } catch (const DbError &e) {
        return e.text();
    }
    return std::nullopt;
}

QStringList concat(std::initializer_list<QStringList> parts)
{
    QStringList out;
    for (const QStringList &p : parts) {
        out += p;
    }
    return out;
}

// A read the link broke under runs once more on a new session, set up as the
// first was; the caller sees its answer and nothing of the loss.
TEST(SqlServerLinkLoss, AReadTheLinkBrokeUnderRunsAgainOnANewSession)
{
    const QString namedRead = QStringLiteral("call: SELECT 姓名 FROM 员工档案 WHERE 工号 = @P1");
    const auto readTest = [](Database &db) {
        EXPECT_EQ(db.scalar(kRead).toString(), QStringLiteral("test"));
    };
    const QStringList readAgain =
        concat({{QStringLiteral("batch: ") + kRead, QStringLiteral("dropped")},
                kNewSession,
                {QStringLiteral("batch: ") + kRead}});
    const struct
    {
        const char *how;
        QStringList options;
        std::function<void(Database &)> before; // what runs before the read
        std::function<void(Database &)> read;
        QStringList seen;
    } cases[] = {
        {"hung up on before its answer",
         {QStringLiteral("--drop"), kRead},
         [](Database &) {},
         readTest,
         readAgain},
        {"reset before its answer (the driver's text names no cause)",
         {QStringLiteral("--reset"), QStringLiteral("--drop"), kRead},
         [](Database &) {},
         readTest,
         readAgain},
        {"a read with values, hung up on",
         {QStringLiteral("--drop"), QStringLiteral("姓名 FROM 员工档案")},
         [](Database &) {},
         [](Database &db) {
             db.query(QStringLiteral("SELECT 姓名 FROM 员工档案 WHERE 工号 = ?"),
                      {QStringLiteral("A01")});
         },
         concat({{namedRead, QStringLiteral("dropped")}, kNewSession, {namedRead}})},
        {"hung up on between two reads",
         {QStringLiteral("--drop-after"), QStringLiteral("SELECT 2")},
         [](Database &db) { db.scalar(QStringLiteral("SELECT 2")); },
         readTest,
         concat({{QStringLiteral("batch: SELECT 2"), QStringLiteral("dropped")},
                 kNewSession,
                 {QStringLiteral("batch: ") + kRead}})},
        {"hung up on before a posting begins",
         {QStringLiteral("--drop-after"), QStringLiteral("SELECT 2")},
         [](Database &db) { db.scalar(QStringLiteral("SELECT 2")); },
         [](Database &db) { posting(db); },
         concat({{QStringLiteral("batch: SELECT 2"), QStringLiteral("dropped")},
                 kNewSession,
                 {QStringLiteral("BEGIN TRANSACTION"),
                  QStringLiteral("call: UPDATE 员工档案 SET 姓名 = @P1 WHERE 工号 = @P2"),
                  QStringLiteral("call: UPDATE 员工档案 SET 备注 = @P1 WHERE 工号 = @P2"),
                  QStringLiteral("COMMIT AND BEGIN")}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        ServedDesk desk(c.options);
        ASSERT_TRUE(desk.db) << "the loopback listener did not start";
        ASSERT_EQ(desk.session, kNewSession);
        c.before(*desk.db);
        EXPECT_NO_THROW(c.read(*desk.db));
        EXPECT_EQ(seen(desk.listener, c.seen.size()), c.seen);
        EXPECT_EQ(desk.db->transactionDepth(), 0);
    }
}

// The link breaks in the middle of a posting: the server undoes its
// transaction as the session ends, so the clerk is told that nothing was
// saved (or, when only the commit met the loss, that it cannot be known), and
// the next read runs on a new session.
TEST(SqlServerLinkLoss, APostingTheLinkBrokeUnderSavesNothingAndSaysSo)
{
    const QString name = QStringLiteral("call: UPDATE 员工档案 SET 姓名 = @P1 WHERE 工号 = @P2");
    const QString note = QStringLiteral("call: UPDATE 员工档案 SET 备注 = @P1 WHERE 工号 = @P2");
    const QString begin = QStringLiteral("BEGIN TRANSACTION");
    const QString dropped = QStringLiteral("dropped");
    const struct
    {
        const char *how;
        QStringList options;
        QString message;
        QStringList seen;
    } cases[] = {
        {"its first statement hung up on",
         {QStringLiteral("--drop"), QStringLiteral("SET 姓名")},
         kLostInPosting,
         {begin, name, dropped}},
        {"its first statement reset (the driver's text names no cause)",
         {QStringLiteral("--reset"), QStringLiteral("--drop"), QStringLiteral("SET 姓名")},
         kLostInPosting,
         {begin, name, dropped}},
        {"hung up on between its two statements",
         {QStringLiteral("--drop-after"), QStringLiteral("SET 姓名")},
         kLostInPosting,
         {begin, name, dropped}},
        {"its commit hung up on",
         {QStringLiteral("--drop"), QStringLiteral("COMMIT")},
         kLostAtCommit,
         {begin, name, note, QStringLiteral("COMMIT AND BEGIN"), dropped}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        ServedDesk desk(c.options);
        ASSERT_TRUE(desk.db) << "the loopback listener did not start";
        const std::optional<QString> error = errorOf([&] { posting(*desk.db); });
        ASSERT_TRUE(error.has_value()) << "a posting the link broke under was taken as saved";
        EXPECT_EQ(*error, c.message);
        EXPECT_EQ(desk.db->transactionDepth(), 0);
        EXPECT_EQ(seen(desk.listener, c.seen.size()), c.seen);

        // The next read, on a new session.
        EXPECT_EQ(desk.db->scalar(kRead).toString(), QStringLiteral("test"));
        const QStringList next = concat({kNewSession, {QStringLiteral("batch: ") + kRead}});
        EXPECT_EQ(seen(desk.listener, next.size()), next);
    }
}

// COMMIT's answer lost with the link: the desk looks for the posting's own
// record on a new session and says whether it was saved; only when no new
// session can be had is the clerk told that it cannot be known.
TEST(SqlServerLinkLoss, ALostCommitAnswerIsLookedForOnANewSession)
{
    // The listener answers kRead with a row, any other read with none.
    const SavedProbe found = [](Database &db) {
        return db.scalar(kRead).toString() == QLatin1String("test");
    };
    const SavedProbe notFound = [](Database &db) {
        return db.exists(QStringLiteral("SELECT 1 FROM 工资支付表 WHERE 编号 = '202403-00000003'"));
    };
    const QStringList posted = {
        QStringLiteral("BEGIN TRANSACTION"),
        QStringLiteral("call: UPDATE 员工档案 SET 姓名 = @P1 WHERE 工号 = @P2"),
        QStringLiteral("call: UPDATE 员工档案 SET 备注 = @P1 WHERE 工号 = @P2"),
        QStringLiteral("COMMIT AND BEGIN"), QStringLiteral("dropped")};
    const struct
    {
        const char *how;
        QStringList options;
        SavedProbe probe;
        std::optional<QString> told;
        QStringList seenAfter; // after the posting's own lines
    } cases[] = {
        {"the record is found",
         {QStringLiteral("--drop"), QStringLiteral("COMMIT")},
         found,
         std::nullopt,
         concat({kNewSession, {QStringLiteral("batch: ") + kRead}})},
        {"the record is not found",
         {QStringLiteral("--drop"), QStringLiteral("COMMIT")},
         notFound,
         kNotSavedAtCommit,
         concat({kNewSession,
                 {QStringLiteral("batch: SELECT 1 FROM 工资支付表 WHERE 编号 = "
                                 "'202403-00000003'")}})},
        {"no new session can be had",
         {QStringLiteral("--drop"), QStringLiteral("COMMIT"), QStringLiteral("--down-on-drop")},
         found,
         kLostAtCommit,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        ServedDesk desk(c.options);
        ASSERT_TRUE(desk.db) << "the loopback listener did not start";
        const std::optional<QString> error = errorOf([&] {
            runPosting(*desk.db, c.probe, [&] {
                desk.db->execute(kNameUpdate, {QStringLiteral("钱禄"), QStringLiteral("A01")});
                desk.db->execute(kNoteUpdate, {QStringLiteral("调岗"), QStringLiteral("A01")});
            });
        });
        EXPECT_EQ(error, c.told);
        EXPECT_EQ(desk.db->transactionDepth(), 0);
        const QStringList expected = concat({posted, c.seenAfter});
        EXPECT_EQ(seen(desk.listener, expected.size()), expected);
    }
}

// A caller that swallows the loss and goes on: the rest of its posting is
// refused, never sent statement by statement on a new session (half a
// posting saved); the next read after the posting ends runs on one.
TEST(SqlServerLinkLoss, APostingGoingOnAfterTheLossSendsNothingMore)
{
    ServedDesk desk({QStringLiteral("--drop"), QStringLiteral("SET 姓名")});
    ASSERT_TRUE(desk.db) << "the loopback listener did not start";
    std::optional<QString> later;
    const std::optional<QString> error = errorOf([&] {
        runPosting(*desk.db, [&] {
            EXPECT_TRUE(
                errorOf([&] {
                    desk.db->execute(kNameUpdate, {QStringLiteral("钱禄"), QStringLiteral("A01")});
                }).has_value());
            later = errorOf([&] {
                desk.db->execute(kNoteUpdate, {QStringLiteral("调岗"), QStringLiteral("A01")});
            });
        });
    });
    EXPECT_EQ(later, kLostInPosting);
    EXPECT_EQ(error, kLostInPosting);
    EXPECT_EQ(desk.db->transactionDepth(), 0);

    EXPECT_EQ(desk.db->scalar(kRead).toString(), QStringLiteral("test"));
    const QStringList expected =
        concat({{QStringLiteral("BEGIN TRANSACTION"),
                 QStringLiteral("call: UPDATE 员工档案 SET 姓名 = @P1 WHERE 工号 = @P2"),
                 QStringLiteral("dropped")},
                kNewSession,
                {QStringLiteral("batch: ") + kRead}});
    EXPECT_EQ(seen(desk.listener, expected.size()), expected);
}

// A write outside a posting commits as the server runs it: once the link
// broke after the server had it, nobody can tell whether it was done, so it is
// not sent again on the new session (a second row, a second change); the clerk
// is told to look first, and the next statement runs on a new session.
TEST(SqlServerLinkLoss, AWriteOutsideAPostingTheLinkBrokeUnderIsNotSentAgain)
{
    const struct
    {
        const char *how;
        QStringList options;
        std::function<void(Database &)> write;
        QString sent; // the statement as the listener saw it
    } cases[] = {
        {"a change hung up on",
         {QStringLiteral("--drop"), QStringLiteral("SET 姓名")},
         [](Database &db) {
             db.execute(kNameUpdate, {QStringLiteral("钱禄"), QStringLiteral("A01")});
         },
         QStringLiteral("call: UPDATE 员工档案 SET 姓名 = @P1 WHERE 工号 = @P2")},
        {"a change reset (the driver's text names no cause)",
         {QStringLiteral("--reset"), QStringLiteral("--drop"), QStringLiteral("SET 姓名")},
         [](Database &db) {
             db.execute(kNameUpdate, {QStringLiteral("钱禄"), QStringLiteral("A01")});
         },
         QStringLiteral("call: UPDATE 员工档案 SET 姓名 = @P1 WHERE 工号 = @P2")},
        {"a new row hung up on",
         {QStringLiteral("--drop"), QStringLiteral("INSERT INTO 员工档案")},
         [](Database &db) {
             db.insert(QStringLiteral("INSERT INTO 员工档案 (工号, 姓名) VALUES (?, ?)"),
                       {QStringLiteral("A02"), QStringLiteral("孙丽")}, QStringLiteral("ID"));
         },
         QStringLiteral("call: DECLARE @keys TABLE (k BIGINT); INSERT INTO 员工档案 (工号, 姓名) "
                        "OUTPUT INSERTED.ID INTO @keys VALUES (@P1, @P2); SELECT k FROM @keys")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        ServedDesk desk(c.options);
        ASSERT_TRUE(desk.db) << "the loopback listener did not start";
        const std::optional<QString> error = errorOf([&] { c.write(*desk.db); });
        ASSERT_TRUE(error.has_value()) << "a write the link broke under was taken as done";
        EXPECT_EQ(*error, kLostAtCommit);
        EXPECT_EQ(desk.db->transactionDepth(), 0);

        // Not sent again: the next thing the server sees is the next read, on
        // a new session.
        EXPECT_EQ(desk.db->scalar(kRead).toString(), QStringLiteral("test"));
        const QStringList expected = concat({{c.sent, QStringLiteral("dropped")},
                                             kNewSession,
                                             {QStringLiteral("batch: ") + kRead}});
        EXPECT_EQ(seen(desk.listener, expected.size()), expected);
    }
}

// FreeTDS reads a long list's rows off the link as the desk takes them: a
// link that breaks part-way fails the read, through readRows and through
// query's cursor alike, never hands on part of the list as the whole, and the
// next read runs on a new session.
TEST(SqlServerLinkLoss, ALongListTheLinkBrokeUnderFailsRatherThanComeShort)
{
    const QString rows = QStringLiteral("select 'rows'"); // the listener answers 2,000 rows
    const struct
    {
        const char *name;
        std::function<int(Database &)> count;
    } readers[] = {
        {"readRows",
         [&](Database &db) {
             int n = 0;
             db.readRows(rows, {}, [&](const ResultRow &) { ++n; });
             return n;
         }},
        {"query's cursor",
         [&](Database &db) {
             int n = 0;
             RowCursor q = db.query(rows);
             while (q.next()) {
                 ++n;
             }
             return n;
         }},
    };
    for (const auto &r : readers) {
        SCOPED_TRACE(r.name);
        {
            ServedDesk whole({});
            ASSERT_TRUE(whole.db) << "the loopback listener did not start";
            EXPECT_EQ(r.count(*whole.db), 2000);
        }
        ServedDesk desk({QStringLiteral("--drop-midway"), rows});
        ASSERT_TRUE(desk.db) << "the loopback listener did not start";
        int handedOn = 0;
        const std::optional<QString> error = errorOf([&] { handedOn = r.count(*desk.db); });
        ASSERT_TRUE(error.has_value())
            << "a list cut short was taken as whole (" << handedOn << " rows)";
        EXPECT_EQ(*error, kLostInPosting);
        EXPECT_EQ(desk.db->scalar(kRead).toString(), QStringLiteral("test"));
        const QStringList expected =
            concat({{QStringLiteral("batch: ") + rows, QStringLiteral("dropped")},
                    kNewSession,
                    {QStringLiteral("batch: ") + kRead}});
        EXPECT_EQ(seen(desk.listener, expected.size()), expected);
    }
}

// The link breaks right after a list's last row, before the word that ends
// the answer: the read fails (its rows were handed on) rather than pass a
// list whose end never came, and the next read runs on a new session. Where
// the row set itself was ended, with more to follow, FreeTDS ends the rows as
// if they were all, with no error: only the link, asked, says it is gone.
TEST(SqlServerLinkLoss, AListWhoseEndNeverCameFailsRatherThanPassAsWhole)
{
    const char *const cuts[] = {"--drop-before-done", "--drop-before-last-done"};
    const QString rows = QStringLiteral("select 'rows'"); // the listener answers 2,000 rows
    const struct
    {
        const char *name;
        std::function<int(Database &)> count;
    } readers[] = {
        {"readRows",
         [&](Database &db) {
             int n = 0;
             db.readRows(rows, {}, [&](const ResultRow &) { ++n; });
             return n;
         }},
        {"query's cursor",
         [&](Database &db) {
             int n = 0;
             RowCursor q = db.query(rows);
             while (q.next()) {
                 ++n;
             }
             return n;
         }},
    };
    for (const char *cut : cuts) {
        for (const auto &r : readers) {
            SCOPED_TRACE(cut);
            SCOPED_TRACE(r.name);
            ServedDesk desk({QString::fromLatin1(cut), rows});
            ASSERT_TRUE(desk.db) << "the loopback listener did not start";
            int handedOn = 0;
            const std::optional<QString> error = errorOf([&] { handedOn = r.count(*desk.db); });
            ASSERT_TRUE(error.has_value())
                << "a list whose end never came was taken as whole (" << handedOn << " rows)";
            EXPECT_EQ(*error, kLostInPosting);
            EXPECT_EQ(desk.db->transactionDepth(), 0);
            EXPECT_EQ(desk.db->scalar(kRead).toString(), QStringLiteral("test"));
            const QStringList expected =
                concat({{QStringLiteral("batch: ") + rows, QStringLiteral("dropped")},
                        kNewSession,
                        {QStringLiteral("batch: ") + kRead}});
            EXPECT_EQ(seen(desk.listener, expected.size()), expected);
        }
    }
}

// The server goes down with the link: while nothing listens, a read and a
// posting each say that the new connection was refused; once the server is
// back, the next read (the clerk's 刷新) and posting work.
TEST(SqlServerLinkLoss, WhileTheServerIsDownTheDeskSaysSoAndWorksOnceItIsBack)
{
    ServedDesk desk({QStringLiteral("--drop"), kRead, QStringLiteral("--down-on-drop")});
    ASSERT_TRUE(desk.db) << "the loopback listener did not start";
    for (const char *step : {"read", "posting", "read again"}) {
        SCOPED_TRACE(step);
        try {
            if (qstrcmp(step, "posting") == 0) {
                posting(*desk.db);
            } else {
                desk.db->scalar(kRead);
            }
            ADD_FAILURE() << "a statement ran while the server was down";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.text().startsWith(kReconnectFailed)) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QStringLiteral("拒绝连接"))) << e.text().toStdString();
        }
        EXPECT_EQ(desk.db->transactionDepth(), 0);
    }
    const QStringList down = {QStringLiteral("batch: ") + kRead, QStringLiteral("dropped")};
    EXPECT_EQ(seen(desk.listener, down.size()), down);

    ASSERT_TRUE(desk.listener.back());
    EXPECT_EQ(desk.db->scalar(kRead).toString(), QStringLiteral("test"));
    EXPECT_NO_THROW(posting(*desk.db));
    const QStringList back =
        concat({kNewSession,
                {QStringLiteral("batch: ") + kRead, QStringLiteral("BEGIN TRANSACTION"),
                 QStringLiteral("call: UPDATE 员工档案 SET 姓名 = @P1 WHERE 工号 = @P2"),
                 QStringLiteral("call: UPDATE 员工档案 SET 备注 = @P1 WHERE 工号 = @P2"),
                 QStringLiteral("COMMIT AND BEGIN")}});
    EXPECT_EQ(seen(desk.listener, back.size()), back);
}

} // namespace
} // namespace fin
