#include "platform/Database.h"

#include <gtest/gtest.h>

namespace fin {
namespace {

// SQL Server names the changed rows with an OUTPUT clause that must stand
// between the SET list and the FROM or WHERE of the statement itself, never
// inside a sub-query or a quoted text of the SET list, nor glued to its last
// word.
TEST(UpdateReturning, SqlServerPutsOutputAfterTheSetListOfTheStatementItself)
{
    const SqlDialect server(Backend::SqlServer);
    const struct
    {
        const char *update;
        const char *expected;
    } cases[] = {
        {"UPDATE 报销单 SET 上传日期 = ?, 上传人 = ? WHERE ID IN (?, ?) AND 上传日期 IS NULL",
         "UPDATE 报销单 SET 上传日期 = ?, 上传人 = ? OUTPUT INSERTED.ID WHERE ID IN (?, ?) AND "
         "上传日期 IS NULL"},
        {"UPDATE 报销单 SET 上传人 = ?", "UPDATE 报销单 SET 上传人 = ? OUTPUT INSERTED.ID"},
        {"UPDATE 报销单 SET 上传人 = (SELECT MAX(代码) FROM 用户 WHERE 部门 = ?) WHERE ID = ?",
         "UPDATE 报销单 SET 上传人 = (SELECT MAX(代码) FROM 用户 WHERE 部门 = ?) OUTPUT "
         "INSERTED.ID WHERE ID = ?"},
        {"UPDATE 报销单 SET 上传人 = 用户.代码 FROM 报销单 JOIN 用户 ON 用户.ID = 报销单.用户ID "
         "WHERE 报销单.ID = ?",
         "UPDATE 报销单 SET 上传人 = 用户.代码 OUTPUT INSERTED.ID FROM 报销单 JOIN 用户 ON 用户.ID "
         "= 报销单.用户ID WHERE 报销单.ID = ?"},
        {"UPDATE 报销单 SET 备注 = 'paid WHERE due', WHERE_FLAG = 1 WHERE ID = ?",
         "UPDATE 报销单 SET 备注 = 'paid WHERE due', WHERE_FLAG = 1 OUTPUT INSERTED.ID WHERE ID = "
         "?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.update);
        EXPECT_EQ(
            server.updateReturning(QString::fromUtf8(c.update), QStringLiteral("ID")).simplified(),
            QString::fromUtf8(c.expected));
    }
    for (const Backend other : {Backend::SQLite, Backend::PostgreSQL}) {
        EXPECT_EQ(SqlDialect(other).updateReturning(
                      QStringLiteral("UPDATE t SET a = ? WHERE b = ?"), QStringLiteral("ID")),
                  QStringLiteral("UPDATE t SET a = ? WHERE b = ? RETURNING ID"));
    }
}

} // namespace
} // namespace fin
