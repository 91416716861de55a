// The recorder behind sqlserver_statements writes a statement built for SQLite
// in the form SQL Server is sent, pieces within pieces included.

#include "platform/db/Database.h"
#include "support/SqlServerRecorder.h"

#include <gtest/gtest.h>

namespace fin::test {
namespace {

// Each case pairs a statement written through the SQLite dialect with the exact text SQL Server
// should receive, so a piece nested inside another piece is checked as well.
TEST(SqlServerRecorder, WritesEachPieceInItsSqlServerForm)
{
    // Each piece below is built by this SQLite dialect; the SQL Server text comes only from the
    // recorder.
    const SqlDialect d(Backend::SQLite);
    // The pieces nest: the first statement has concat and dateText112 inside limit, and now() sits
    // inside updateReturning.
    const struct
    {
        QString written;
        const char *sqlServer;
    } cases[] = {
        {d.limit(QStringLiteral("SELECT ") +
                     d.concat({d.dateText112(QStringLiteral("日期")), QStringLiteral("?")}) +
                     QStringLiteral(" FROM 凭证 ORDER BY ") + d.length(QStringLiteral("编号")),
                 5),
         "SELECT TOP 5 CONVERT(varchar(8), 日期, 112) + ? FROM 凭证 ORDER BY LEN(编号)"},
        {d.updateReturning(QStringLiteral("UPDATE 凭证 SET 上传日期 = ") + d.now() +
                               QStringLiteral(" WHERE 编号 IN (?, ?)"),
                           QStringLiteral("ID")),
         "DECLARE @keys TABLE (k BIGINT); UPDATE 凭证 SET 上传日期 = GETDATE() OUTPUT INSERTED.ID "
         "INTO @keys WHERE 编号 IN (?, ?); SELECT k FROM @keys"},
        {d.recordNumberMax(QStringLiteral("流水号"), QStringLiteral("凭证"),
                           QStringLiteral("年份 = ?")),
         "SELECT MAX(流水号) FROM 凭证 WITH (UPDLOCK, HOLDLOCK) WHERE 年份 = ?"},
    };
    for (const auto &c : cases) {
        // The written statement is traced, so a failing case shows its SQLite form next to the
        // mismatch.
        SCOPED_TRACE(c.written.toStdString());
        // The SQL Server form is compared as a whole string, so a change in spacing or order fails
        // too.
        EXPECT_EQ(sqlServerFormOf(c.written), QString::fromUtf8(c.sqlServer));
    }
}

} // namespace
} // namespace fin::test
