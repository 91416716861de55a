#include "platform/db/Database.h"

#include <gtest/gtest.h>

namespace fin {
namespace {

// SQL Server names the changed rows with an OUTPUT clause that must stand
// between the SET list and the FROM or WHERE of the statement itself, never
// inside a sub-query or a quoted text of the SET list, nor glued to its last
// word; and it goes INTO a table variable the batch then reads, as SQL Server
// refuses an OUTPUT without INTO on a table with a trigger.
TEST(UpdateReturning, SqlServerPutsOutputAfterTheSetListOfTheStatementItself)
{
    const SqlDialect server(Backend::SqlServer);
    const struct
    {
        const char *update;
        const char *expected;
    } cases[] = {
        {"UPDATE 报销单 SET 上传日期 = ?, 上传人 = ? WHERE ID IN (?, ?) AND 上传日期 IS NULL",
         "UPDATE 报销单 SET 上传日期 = ?, 上传人 = ? OUTPUT INSERTED.ID INTO @keys WHERE ID IN (?, "
         "?) AND "
         "上传日期 IS NULL"},
        {"UPDATE 报销单 SET 上传人 = ?",
         "UPDATE 报销单 SET 上传人 = ? OUTPUT INSERTED.ID INTO @keys"},
        {"UPDATE 报销单 SET 上传人 = (SELECT MAX(代码) FROM 用户 WHERE 部门 = ?) WHERE ID = ?",
         "UPDATE 报销单 SET 上传人 = (SELECT MAX(代码) FROM 用户 WHERE 部门 = ?) OUTPUT "
         "INSERTED.ID INTO @keys WHERE ID = ?"},
        {"UPDATE 报销单 SET 上传人 = 用户.代码 FROM 报销单 JOIN 用户 ON 用户.ID = 报销单.用户ID "
         "WHERE 报销单.ID = ?",
         "UPDATE 报销单 SET 上传人 = 用户.代码 OUTPUT INSERTED.ID INTO @keys FROM 报销单 JOIN 用户 "
         "ON 用户.ID "
         "= 报销单.用户ID WHERE 报销单.ID = ?"},
        {"UPDATE 报销单 SET 备注 = 'paid WHERE due', WHERE_FLAG = 1 WHERE ID = ?",
         "UPDATE 报销单 SET 备注 = 'paid WHERE due', WHERE_FLAG = 1 OUTPUT INSERTED.ID INTO @keys "
         "WHERE ID = ?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.update);
        EXPECT_EQ(server.updateReturning(QString::fromUtf8(c.update), QStringLiteral("ID")),
                  QStringLiteral("DECLARE @keys TABLE (k BIGINT); %1; SELECT k FROM @keys")
                      .arg(QString::fromUtf8(c.expected)));
    }
    for (const Backend other : {Backend::SQLite, Backend::PostgreSQL}) {
        EXPECT_EQ(SqlDialect(other).updateReturning(
                      QStringLiteral("UPDATE t SET a = ? WHERE b = ?"), QStringLiteral("ID")),
                  QStringLiteral("UPDATE t SET a = ? WHERE b = ? RETURNING ID"));
    }
}

// A new row's key the same way: OUTPUT INTO before the VALUES or SELECT of the
// statement itself (not a column named like them), RETURNING on PostgreSQL,
// the statement as it stands on SQLite (the last insert id).
TEST(UpdateReturning, InsertReadsItsKeyThroughOutputIntoOnSqlServer)
{
    const SqlDialect server(Backend::SqlServer);
    const struct
    {
        const char *insert;
        const char *expected;
    } cases[] = {
        {"INSERT INTO 票据入库单 (状态, 入库时间) VALUES (?, ?)",
         "INSERT INTO 票据入库单 (状态, 入库时间) OUTPUT INSERTED.ID INTO @keys VALUES (?, ?)"},
        {"INSERT INTO 附件 (SELECTED, VALUES_SEEN) SELECT a, b FROM t WHERE c = ?",
         "INSERT INTO 附件 (SELECTED, VALUES_SEEN) OUTPUT INSERTED.ID INTO @keys SELECT a, b FROM "
         "t WHERE c = ?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.insert);
        const QString insert = QString::fromUtf8(c.insert);
        EXPECT_EQ(server.insertReturning(insert, QStringLiteral("ID")),
                  QStringLiteral("DECLARE @keys TABLE (k BIGINT); %1; SELECT k FROM @keys")
                      .arg(QString::fromUtf8(c.expected)));
        EXPECT_EQ(SqlDialect(Backend::PostgreSQL).insertReturning(insert, QStringLiteral("ID")),
                  insert + QStringLiteral(" RETURNING ID"));
        EXPECT_EQ(SqlDialect(Backend::SQLite).insertReturning(insert, QStringLiteral("ID")),
                  insert);
    }
    EXPECT_THROW(
        server.insertReturning(QStringLiteral("INSERT INTO t DEFAULT"), QStringLiteral("ID")),
        DbError);
}

} // namespace
} // namespace fin
