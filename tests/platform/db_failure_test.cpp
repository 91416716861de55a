// How a driver's error is read on each back end, without a server: a lost
// connection, a unique index, another desk's lock, the password kept out.

#include "platform/db/DbFailure.h"

#include <gtest/gtest.h>

namespace fin::detail {
namespace {

struct LossCase
{
    const char *name;
    Backend backend;
    QSqlError::ErrorType type;
    const char *code;
    const char *databaseText;
    bool open;
    bool lost;
};

void PrintTo(const LossCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConnectionLoss : public ::testing::TestWithParam<LossCase>
{
};

TEST_P(ConnectionLoss, IsToldFromARefusedStatement)
{
    const LossCase &c = GetParam();
    const QSqlError e(QStringLiteral("driver"), QString::fromUtf8(c.databaseText), c.type,
                      QString::fromLatin1(c.code));
    EXPECT_EQ(isConnectionLoss(e, c.backend, c.open), c.lost);
}

constexpr auto Statement = QSqlError::StatementError;
constexpr auto Connection = QSqlError::ConnectionError;

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionLoss,
    ::testing::Values(
        LossCase{"sqliteNeverLoses", Backend::SQLite, Connection, "", "", false, false},
        LossCase{"connectionErrorType", Backend::PostgreSQL, Connection, "", "", true, true},
        LossCase{"closedConnection", Backend::SqlServer, Statement, "", "", false, true},
        LossCase{"postgresAdminShutdown", Backend::PostgreSQL, Statement, "57P01", "", true, true},
        LossCase{"postgresConnectionFailure", Backend::PostgreSQL, Statement, "08006", "", true,
                 true},
        LossCase{"postgresUniqueIsNoLoss", Backend::PostgreSQL, Statement, "23505", "", true,
                 false},
        // What Qt's ODBC driver over FreeTDS gives (no SQLSTATE in any field):
        // the server hung up on the statement, and every statement after it.
        LossCase{"sqlServerUnexpectedEof", Backend::SqlServer, Statement, "20017",
                 "[FreeTDS][SQL Server]Unexpected EOF from the server", true, true},
        LossCase{"sqlServerLinkFoundDead", Backend::SqlServer, Statement, "0",
                 "[FreeTDS][SQL Server]Communication link failure", true, true},
        // A transaction begun or ended on the broken link: the last message's
        // code (0) is the one given.
        LossCase{"sqlServerBeginAfterEof", Backend::SqlServer, Statement, "0",
                 "[FreeTDS][SQL Server]Unexpected EOF from the server [FreeTDS][SQL Server]Could "
                 "not change transaction status",
                 true, true},
        LossCase{"sqlServerRollbackWriteFailed", Backend::SqlServer, Statement, "0",
                 "[FreeTDS][SQL Server]Write to the server failed [FreeTDS][SQL Server]Could not "
                 "perform COMMIT or ROLLBACK",
                 true, true},
        // FreeTDS's other numbers for a broken link: time-out, read, write,
        // server unavailable.
        LossCase{"sqlServerTimeOutCode", Backend::SqlServer, Statement, "20003", "", true, true},
        LossCase{"sqlServerReadFailedCode", Backend::SqlServer, Statement, "20004", "", true, true},
        LossCase{"sqlServerWriteFailedCode", Backend::SqlServer, Statement, "20006", "", true,
                 true},
        LossCase{"sqlServerUnavailableCode", Backend::SqlServer, Statement, "20009", "", true,
                 true},
        // A reset link: the text says nothing, so the connection itself is
        // asked (SqlDatabase); the text alone is no loss.
        LossCase{"sqlServerResetSaysNothing", Backend::SqlServer, Statement, "0",
                 "[FreeTDS][SQL Server]Unknown error", true, false},
        LossCase{"sqlServerUniqueIsNoLoss", Backend::SqlServer, Statement, "2627",
                 "[FreeTDS][SQL Server]Violation of PRIMARY KEY constraint", true, false},
        LossCase{"sqlServerCodeInsideANumber", Backend::SqlServer, Statement, "200170", "", true,
                 false},
        // The server's own refusal quoting what the clerk typed.
        LossCase{"sqlServerQuotedLinkTextIsNoLoss", Backend::SqlServer, Statement, "245",
                 "[FreeTDS][SQL Server]Conversion failed when converting the nvarchar value "
                 "'Write to the server failed' to data type int.",
                 true, false},
        LossCase{"sqlServerQuotedStateIsNoLoss", Backend::SqlServer, Statement, "245",
                 "[FreeTDS][SQL Server]Conversion failed when converting the nvarchar value "
                 "'A 08S01;' to data type int.",
                 true, false},
        // A driver that lists the SQLSTATEs after the message (class 08: a
        // connection exception).
        LossCase{"sqlServerListedStates", Backend::SqlServer, Statement, "",
                 "[FreeTDS]Read from the server failed 42000; 08S01;", true, true},
        LossCase{"sqlServerStateInsideANumber", Backend::SqlServer, Statement, "",
                 "Violation of PRIMARY KEY 2627 108S01", true, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A refused statement: the driver's text without the password, a plain text
// when it gave none, and the unique index found by each back end's code.
TEST(StatementErrorTest, ReadsTextCodeAndUniqueIndexPerBackend)
{
    const struct
    {
        Backend backend;
        const char *code;
        const char *text;
        bool unique;
    } cases[] = {
        {Backend::PostgreSQL, "23505", "duplicate key", true},
        {Backend::PostgreSQL, "23503", "foreign key", false},
        {Backend::SQLite, "2067", "constraint failed", true},
        {Backend::SQLite, "1555", "constraint failed", true},
        {Backend::SQLite, "19", "UNIQUE constraint failed: 票据.编号", true},
        {Backend::SQLite, "19", "NOT NULL constraint failed", false},
        {Backend::SqlServer, "2627", "Violation of PRIMARY KEY", true},
        {Backend::SqlServer, "2601", "Cannot insert duplicate key row", true},
        {Backend::SqlServer, "547", "conflicted with the FOREIGN KEY", false},
    };
    for (const auto &c : cases) {
        const DbError e =
            statementError(QSqlError(QStringLiteral("driver"), QString::fromUtf8(c.text),
                                     QSqlError::StatementError, QString::fromLatin1(c.code)),
                           c.backend);
        EXPECT_EQ(e.isUniqueViolation(), c.unique) << c.code << " " << c.text;
        EXPECT_EQ(e.nativeCode(), QString::fromLatin1(c.code));
        EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.text))) << e.text().toStdString();
    }

    const DbError silent = statementError(QSqlError(), Backend::SqlServer);
    EXPECT_EQ(silent.text(), QStringLiteral("数据库没有完成这项操作，也没有说明原因。"));

    // SQLITE_BUSY and its extended code SQLITE_BUSY_SNAPSHOT (517): another
    // desk is saving, and nothing of this one was.
    for (const char *busy : {"5", "517"}) {
        EXPECT_TRUE(isSqliteBusy(QString::fromLatin1(busy)));
        const DbError e =
            statementError(QSqlError(QStringLiteral("driver"), QStringLiteral("database is locked"),
                                     QSqlError::StatementError, QString::fromLatin1(busy)),
                           Backend::SQLite);
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("另一位用户正在保存数据")))
            << e.text().toStdString();
    }
    EXPECT_FALSE(isSqliteBusy(QStringLiteral("6")));
    EXPECT_FALSE(isSqliteBusy(QStringLiteral("busy")));
}

} // namespace
} // namespace fin::detail
