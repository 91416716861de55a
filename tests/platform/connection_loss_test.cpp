#include "platform/db/Database.h"
#include "support/ConnectionLossTexts.h"
#include "support/FailingDatabase.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <functional>
#include <optional>

namespace fin {
namespace {

using test::kLostAtCommit;
using test::kLostInPosting;
using test::kNotSavedAtCommit;
using test::kReconnectFailed;

std::unique_ptr<Database> admin()
{
    return Database::open(qEnvironmentVariable("FINANCE_TEST_PG"));
}

// The server ends the backend of a desk's connection, as a restart of the
// server does, and waits until it is gone.
void cutConnection(qint64 backendPid)
{
    ASSERT_TRUE(admin()
                    ->scalar(QStringLiteral("SELECT pg_terminate_backend(?, 5000)"), {backendPid})
                    .toBool());
}

qint64 backendPid(Database &db)
{
    return db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
}

// A desk on the private PostgreSQL whose connection the server drops.
class ConnectionLossTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!test::postgresWanted()) {
            GTEST_SKIP() << "FINANCE_TEST_PG is not set";
        }
        m_scratch = std::make_unique<test::ScratchDatabase>(test::Kind::Postgres);
        m_db = m_scratch->connect();
        db().execute(QStringLiteral("CREATE TABLE 账目 (") +
                     db().dialect().identityColumn(QStringLiteral("ID")) +
                     QStringLiteral(", 编号 INTEGER NOT NULL, 摘要 VARCHAR(50))"));
        db().execute(QStringLiteral("CREATE UNIQUE INDEX ux_账目_编号 ON 账目 (编号)"));
    }

    Database &db() { return *m_db; }

    int count() { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM 账目")).toInt(); }

    void add(int no)
    {
        db().execute(QStringLiteral("INSERT INTO 账目 (编号, 摘要) VALUES (?, ?)"),
                     {no, QStringLiteral("物业费")});
    }

    std::unique_ptr<test::ScratchDatabase> m_scratch;
    std::unique_ptr<Database> m_db;
};

// Each way a statement reaches the server, run once before the server drops the
// connection (so that a kept prepared statement belongs to the old one) and once
// after: the second runs on a new connection as if nothing had happened.
TEST_F(ConnectionLossTest, AStatementAfterTheServerDroppedTheDeskRunsOnANewConnection)
{
    struct Case
    {
        const char *name;
        std::function<void(Database &, int)> run; // adds the row numbered n
    };
    const Case cases[] = {
        {"execute with values",
         [](Database &d, int n) {
             d.execute(QStringLiteral("INSERT INTO 账目 (编号) VALUES (?)"), {n});
         }},
        {"execute without values",
         [](Database &d, int n) {
             d.execute(QStringLiteral("INSERT INTO 账目 (编号) VALUES (%1)").arg(n));
         }},
        {"query",
         [](Database &d, int n) {
             d.query(QStringLiteral("INSERT INTO 账目 (编号) VALUES (?)"), {n});
         }},
        {"insert returning the key",
         [](Database &d, int n) {
             EXPECT_GT(d.insert(QStringLiteral("INSERT INTO 账目 (编号) VALUES (?)"), {n},
                                QStringLiteral("ID")),
                       0);
         }},
        {"batch",
         [](Database &d, int n) {
             d.insertRows(QStringLiteral("账目"), {QStringLiteral("编号")}, {{n}});
         }},
        {"posting",
         [](Database &d, int n) {
             runPosting(
                 d, [&] { d.execute(QStringLiteral("INSERT INTO 账目 (编号) VALUES (?)"), {n}); });
         }},
    };
    int no = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.run(db(), ++no);
        const qint64 before = backendPid(db());
        cutConnection(before);
        EXPECT_NO_THROW(c.run(db(), ++no));
        EXPECT_NE(backendPid(db()), before);
        EXPECT_EQ(count(), no);
        EXPECT_EQ(db().transactionDepth(), 0);
    }
}

// The server drops the connection in the middle of a posting: its statements
// before the loss are gone with the server's transaction, so the desk says
// plainly that nothing was saved, and the next statement works.
TEST_F(ConnectionLossTest, ALostConnectionInAPostingSavesNothingAndSaysSo)
{
    struct Case
    {
        const char *name;
        std::function<void(Database &)> next; // the posting's step after the loss
        QString message;
    };
    const Case cases[] = {
        {"a statement with values",
         [](Database &d) { d.execute(QStringLiteral("INSERT INTO 账目 (编号) VALUES (?)"), {2}); },
         kLostInPosting},
        {"a query", [](Database &d) { d.scalar(QStringLiteral("SELECT MAX(编号) FROM 账目")); },
         kLostInPosting},
        {"a batch",
         [](Database &d) {
             d.insertRows(QStringLiteral("账目"), {QStringLiteral("编号")}, {{2}, {3}});
         },
         kLostInPosting},
        {"an inner step",
         [](Database &d) {
             Transaction inner(d);
             d.execute(QStringLiteral("INSERT INTO 账目 (编号) VALUES (?)"), {2});
             inner.commit();
         },
         kLostInPosting},
        // Only the commit meets the lost connection: the desk cannot know whether
        // the server had committed, and says so.
        {"nothing before the commit", [](Database &) {}, kLostAtCommit},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<QString> error;
        try {
            runPosting(db(), [&] {
                add(1);
                cutConnection(backendPid(db()));
                c.next(db());
            });
        } catch (const DbError &e) {
            error = e.text();
        }
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, c.message);
        EXPECT_EQ(db().transactionDepth(), 0);
        EXPECT_EQ(count(), 0);
        add(9);
        EXPECT_EQ(count(), 1);
        db().execute(QStringLiteral("DELETE FROM 账目"));
    }
}

// COMMIT's answer lost: what the desk tells comes from the server's own status
// of the posting's transaction, never from a record looked for on the new
// session alone, which may not show yet while the old backend still commits
// (told "not saved", the clerk would post it twice) and may show another
// desk's record.
TEST_F(ConnectionLossTest, ALostCommitAnswerIsToldByTheServersStatusOfTheTransaction)
{
    using Lost = test::FailingDatabase::LostCommit;
    struct Case
    {
        const char *name;
        Lost lost;
        bool cutAtCommit; // the server ends the backend just before COMMIT is sent
        bool recordSeen;  // what the posting's own record, looked for, would say
        std::optional<QString> told;
        int rows;
    };
    const Case cases[] = {
        {"the backend ended before COMMIT took, a record seen", Lost::None, true, true,
         kNotSavedAtCommit, 0},
        {"committed, its record not yet seen", Lost::Saved, false, false, std::nullopt, 1},
        {"rolled back, a record seen", Lost::NotSaved, false, true, kNotSavedAtCommit, 0},
        {"still running on the old backend", Lost::InProgress, false, false, kLostAtCommit, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::FailingDatabase desk(db(), 0);
        desk.lostCommit = c.lost;
        if (c.cutAtCommit) {
            desk.beforeCommit = [&] { cutConnection(backendPid(db())); };
        }
        std::optional<QString> error;
        try {
            runPosting(
                desk, [&](Database &) { return c.recordSeen; }, [&] { add(1); });
        } catch (const DbError &e) {
            error = e.text();
        }
        EXPECT_EQ(error, c.told);
        if (c.lost == Lost::InProgress) {
            db().rollback();
        }
        EXPECT_EQ(db().transactionDepth(), 0);
        EXPECT_EQ(count(), c.rows);
        db().execute(QStringLiteral("DELETE FROM 账目"));
    }
}

// A caller that swallows the loss and goes on must not have the rest of its
// posting saved statement by statement on the new connection.
TEST_F(ConnectionLossTest, APostingGoingOnAfterTheLossSavesNothingEither)
{
    {
        Transaction tx(db());
        add(1);
        cutConnection(backendPid(db()));
        try {
            add(2);
        } catch (const DbError &) {
        }
        try {
            add(3);
            ADD_FAILURE() << "a statement ran outside its posting";
        } catch (const DbError &e) {
            EXPECT_EQ(e.text(), kLostInPosting);
        }
        try {
            tx.commit();
            ADD_FAILURE() << "a lost posting committed";
        } catch (const DbError &e) {
            EXPECT_EQ(e.text(), kLostInPosting);
        }
    }
    EXPECT_EQ(db().transactionDepth(), 0);
    EXPECT_EQ(count(), 0);
}

// The server ends the connection while a long list's rows come (more than
// the socket's buffers hold, so the server is still sending): each way of
// reading rows fails saying the link broke rather than end the list short, in
// a posting too, which then saves nothing; the next statement runs on a new
// connection.
TEST_F(ConnectionLossTest, ALongListTheLinkBrokeUnderFailsRatherThanComeShort)
{
    // About 1.2 kB a row, 120 MB in all: far more than the socket's buffers
    // hold, and few rows for the server to make before it sends the first.
    const int total = 100000;
    const QString list = QStringLiteral("SELECT x, repeat('行', 400) FROM generate_series(1, ?) x");
    using Read = std::function<void(Database &, const std::function<void()> &)>;
    const Read byCursor = [&](Database &d, const std::function<void()> &row) {
        RowCursor q = d.query(list, {total});
        while (q.next()) {
            row();
        }
    };
    const Read byReadRows = [&](Database &d, const std::function<void()> &row) {
        d.readRows(list, {total}, [&](const ResultRow &) { row(); });
    };
    struct Case
    {
        const char *name;
        bool inPosting;
        Read read; // calls row for each row
    };
    const Case cases[] = {
        {"query's cursor", false, byCursor},
        {"query's cursor without values", false,
         [&](Database &d, const std::function<void()> &row) {
             RowCursor q = d.query(QString(list).replace(QLatin1Char('?'), QString::number(total)));
             while (q.next()) {
                 row();
             }
         }},
        {"readRows", false, byReadRows},
        {"query's cursor in a posting", true, byCursor},
        {"readRows in a posting", true, byReadRows},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 pid = backendPid(db());
        int rows = 0;
        const auto eachRow = [&] {
            if (++rows == 10) {
                cutConnection(pid);
            }
        };
        std::optional<QString> error;
        try {
            if (c.inPosting) {
                runPosting(db(), [&] {
                    add(1);
                    c.read(db(), eachRow);
                    add(2);
                });
            } else {
                c.read(db(), eachRow);
            }
        } catch (const DbError &e) {
            error = e.text();
        }
        ASSERT_TRUE(error.has_value()) << "read " << rows << " rows of " << total;
        EXPECT_EQ(*error, kLostInPosting);
        EXPECT_LT(rows, total);
        EXPECT_EQ(db().transactionDepth(), 0);
        EXPECT_EQ(count(), 0);
        EXPECT_NE(backendPid(db()), pid);
    }
}

// While the server refuses the desk's new connection, every attempt says so
// plainly with the server's reason, and the desk works again once the server
// lets it in.
TEST_F(ConnectionLossTest, WhileTheServerRefusesTheDeskItSaysSoAndRecoversAfterwards)
{
    const QString role = QStringLiteral("desk_%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->bounded(1000000));
    auto server = admin();
    server->execute(QStringLiteral("CREATE ROLE %1 LOGIN").arg(role));
    ConnectionSpec spec = ConnectionSpec::parse(qEnvironmentVariable("FINANCE_TEST_PG"));
    spec.user = role;
    auto desk = Database::open(spec);
    const qint64 pid = backendPid(*desk);

    server->execute(QStringLiteral("ALTER ROLE %1 NOLOGIN").arg(role));
    cutConnection(pid);
    for (const char *step : {"query", "posting"}) {
        SCOPED_TRACE(step);
        try {
            if (qstrcmp(step, "query") == 0) {
                desk->scalar(QStringLiteral("SELECT 1"));
            } else {
                Transaction tx(*desk);
                tx.commit();
            }
            ADD_FAILURE() << "a refused connection ran a statement";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.text().startsWith(kReconnectFailed)) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QStringLiteral("not permitted to log in")))
                << e.text().toStdString();
        }
        EXPECT_EQ(desk->transactionDepth(), 0);
    }

    server->execute(QStringLiteral("ALTER ROLE %1 LOGIN").arg(role));
    EXPECT_EQ(desk->scalar(QStringLiteral("SELECT 1 + 1")).toInt(), 2);
    desk.reset();
    server->execute(QStringLiteral("DROP ROLE %1").arg(role));
}

} // namespace
} // namespace fin
