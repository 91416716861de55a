// The link to PostgreSQL stops answering in the middle of a statement, as a
// pulled cable or a dropped Wi-Fi does: nothing resets it. The desk runs as it
// does with its windows (a statement waits while the program's events go on),
// the server behind a proxy on 127.0.0.1 that stops forwarding at a chosen
// statement but keeps both sockets open. The loss is told within the link's
// dead-link time through the path every lost link takes, the posting's truth
// with it; meanwhile timers fire (the windows repaint) and the busy note shows;
// a long statement the server is still working on is never cut.

#include "platform/db/ConnectionSpec.h"
#include "platform/db/Database.h"
#include "support/ConnectionLossTexts.h"
#include "support/StallingProxy.h"
#include "support/TestDb.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace fin {
namespace {

using test::kLostAtCommit;
using test::kLostInPosting;
using test::kReconnectFailed;
using test::StallingProxy;

// What the desk showed and did while statements waited.
struct Waits
{
    int notes = 0; // busy notes shown
    int ticks = 0; // timer firings (the windows' repaints)
};

class DeadLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!test::postgresWanted()) {
            GTEST_SKIP() << "FINANCE_TEST_PG is not set";
        }
    }

    void TearDown() override { stop(); }

    // A database with one row, the desk on it through a new proxy.
    void start()
    {
        m_waits = {};
        m_scratch = std::make_unique<test::ScratchDatabase>(test::Kind::Postgres);
        m_direct = m_scratch->connect();
        m_direct->execute(QStringLiteral("CREATE TABLE 账目 (编号 INTEGER NOT NULL, 摘要 "
                                         "VARCHAR(50))"));
        m_direct->execute(QStringLiteral("INSERT INTO 账目 (编号, 摘要) VALUES (1, '物业费')"));
        const ConnectionSpec server = ConnectionSpec::parse(m_scratch->connectionString());
        m_proxy.emplace(server.host.isEmpty() ? QStringLiteral("127.0.0.1") : server.host,
                        server.port > 0 ? server.port : 5432);
        ASSERT_GT(m_proxy->port(), 0);
        ConnectionSpec spec = server;
        spec.host = QStringLiteral("127.0.0.1");
        spec.port = m_proxy->port();
        spec.deadLinkSeconds = 6;
        spec.connectTimeoutSeconds = 3;
        m_desk = Database::open(spec);
        Database::setStatementWaitIndicator([this](const QString &text) {
            EXPECT_TRUE(text.contains(QStringLiteral("正在等待数据库服务器")))
                << text.toStdString();
            ++m_waits.notes;
            return std::make_shared<int>(0);
        });
        m_tick.setInterval(100);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { ++m_waits.ticks; });
        m_tick.start();
    }

    void stop()
    {
        m_tick.stop();
        Database::setStatementWaitIndicator({});
        m_desk.reset();
        m_proxy.reset();
        m_direct.reset();
        m_scratch.reset();
    }

    // What step told the clerk, or nothing when it went through.
    static std::optional<QString> errorOf(const std::function<void()> &step)
    {
        try {
            step();
        } catch (const DbError &e) {
            return e.text();
        }
        return std::nullopt;
    }

    int rows() { return m_direct->scalar(QStringLiteral("SELECT COUNT(*) FROM 账目")).toInt(); }

    std::unique_ptr<test::ScratchDatabase> m_scratch;
    std::unique_ptr<Database> m_direct; // straight to the server
    std::optional<StallingProxy> m_proxy;
    std::unique_ptr<Database> m_desk; // through the proxy
    QTimer m_tick;
    Waits m_waits;
};

// 刷新 (a list read row by row, and a cursor's read) meets a link that stops
// answering: the read fails as any lost link fails it, once the new
// connection it is tried on cannot be had either, rather than wait for ever.
TEST_F(DeadLinkTest, AReadOnALinkThatStopsAnsweringIsToldLost)
{
    const struct
    {
        const char *name;
        std::function<void(Database &)> read;
    } reads[] = {
        {"readRows",
         [](Database &db) {
             db.readRows(QStringLiteral("SELECT 编号 FROM 账目 WHERE 摘要 <> '刷新'"), {},
                         [](const ResultRow &) {});
         }},
        {"query",
         [](Database &db) {
             db.query(QStringLiteral("SELECT 编号 FROM 账目 WHERE 摘要 <> '刷新'"));
         }},
    };
    for (const auto &r : reads) {
        SCOPED_TRACE(r.name);
        start();
        ASSERT_FALSE(HasFatalFailure());
        m_proxy->stallAfter(QStringLiteral("'刷新'"));
        const std::optional<QString> error = errorOf([&] { r.read(*m_desk); });
        EXPECT_TRUE(m_proxy->stalled());
        ASSERT_TRUE(error.has_value()) << "a read on a dead link came back";
        EXPECT_TRUE(error->startsWith(kReconnectFailed)) << error->toStdString();
        EXPECT_GE(m_waits.notes, 1);
        EXPECT_GT(m_waits.ticks, 10) << "the program's events stood still while it waited";
        stop();
    }
}

// A posting meets a link that stops answering: before COMMIT nothing is saved
// and the clerk is told so; at COMMIT the desk cannot look, and says that it
// cannot tell. Nothing of the posting is half saved.
TEST_F(DeadLinkTest, APostingOnALinkThatStopsAnsweringTellsItsTruth)
{
    const struct
    {
        const char *name;
        QString stallAt;
        QString told;
    } cases[] = {
        {"mid-posting", QStringLiteral("'第二行'"), kLostInPosting},
        {"at COMMIT", QStringLiteral("COMMIT"), kLostAtCommit},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        ASSERT_FALSE(HasFatalFailure());
        m_proxy->stallAfter(c.stallAt);
        const std::optional<QString> error = errorOf([&] {
            runPosting(
                *m_desk,
                [](Database &db) {
                    return db.exists(QStringLiteral("SELECT 1 FROM 账目 WHERE 编号 = 3"));
                },
                [&] {
                    m_desk->execute(
                        QStringLiteral("INSERT INTO 账目 (编号, 摘要) VALUES (2, '第一行')"));
                    m_desk->execute(
                        QStringLiteral("INSERT INTO 账目 (编号, 摘要) VALUES (3, '第二行')"));
                });
        });
        EXPECT_TRUE(m_proxy->stalled());
        EXPECT_EQ(error, c.told);
        EXPECT_EQ(m_desk->transactionDepth(), 0);
        EXPECT_GE(m_waits.notes, 1);
        EXPECT_GT(m_waits.ticks, 10) << "the program's events stood still while it waited";
        // The proxy goes with the link's far end: the server's session ends.
        m_desk.reset();
        m_proxy.reset();
        if (c.told == kLostInPosting) {
            EXPECT_EQ(rows(), 1) << "a posting told not saved was saved";
        } else {
            // Both rows or neither.
            const int n = rows();
            EXPECT_TRUE(n == 1 || n == 3) << n;
        }
        stop();
    }
}

// A long statement on a link that answers is waited for, however long it
// takes: the server answers the desk's question meanwhile.
TEST_F(DeadLinkTest, ALongStatementTheServerWorksOnIsNeverCut)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    const QVariant v = m_desk->scalar(QStringLiteral("SELECT COUNT(*) FROM 账目, pg_sleep(9)"));
    EXPECT_EQ(v.toInt(), 1);
    EXPECT_EQ(m_waits.notes, 1);
    EXPECT_GT(m_waits.ticks, 40);
}

// Something the program's events start while a posting's statement waits (a
// timer's refresh, an answer on another link) is refused with the reason, and
// the posting that waits goes on and is saved whole.
TEST_F(DeadLinkTest, ASecondPostingStartedWhileOneWaitsIsRefusedAndLeavesItWhole)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    std::optional<QString> refused;
    // Fires among the events of the first statement that waits.
    QTimer::singleShot(0, [&] {
        refused = errorOf([&] {
            runPosting(*m_desk, [&] {
                m_desk->execute(QStringLiteral("INSERT INTO 账目 (编号, 摘要) VALUES (9, '定时')"));
            });
        });
    });
    const std::optional<QString> error = errorOf([&] {
        runPosting(*m_desk, [&] {
            m_desk->execute(QStringLiteral("INSERT INTO 账目 (编号, 摘要) VALUES (2, '第一行')"));
            m_desk->scalar(QStringLiteral("SELECT pg_sleep(1)"));
            m_desk->execute(QStringLiteral("INSERT INTO 账目 (编号, 摘要) VALUES (3, '第二行')"));
        });
    });
    EXPECT_EQ(error, std::nullopt) << error.value_or(QString()).toStdString();
    EXPECT_EQ(refused, QStringLiteral("上一项数据库操作还没有结束，请等它结束后再操作。"));
    EXPECT_EQ(m_desk->transactionDepth(), 0);
    EXPECT_EQ(rows(), 3);
}

} // namespace
} // namespace fin
