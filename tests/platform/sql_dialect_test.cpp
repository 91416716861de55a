// The date texts of each back end as statements get them; SQL Server's are
// not run by the tests, so their text is held here.

#include "platform/db/Database.h"
#include "platform/db/SqlDialect.h"

#include <gtest/gtest.h>

namespace fin {
namespace {

TEST(SqlDialectTest, DateTextsOnEveryBackend)
{
    const struct
    {
        Backend backend;
        const char *style112;
        const char *style102;
        const char *iso;
    } cases[] = {
        {Backend::SQLite, "strftime('%Y%m%d', 日期)", "strftime('%Y.%m.%d', 日期)",
         "strftime('%Y-%m-%d', 日期)"},
        {Backend::PostgreSQL, "to_char(日期, 'YYYYMMDD')", "to_char(日期, 'YYYY.MM.DD')",
         "to_char(日期, 'YYYY-MM-DD')"},
        {Backend::SqlServer, "CONVERT(varchar(8), 日期, 112)", "CONVERT(varchar(10), 日期, 102)",
         "CONVERT(varchar(10), 日期, 23)"},
    };
    const QString column = QStringLiteral("日期");
    for (const auto &c : cases) {
        const SqlDialect d(c.backend);
        EXPECT_EQ(d.dateText112(column), QString::fromUtf8(c.style112));
        EXPECT_EQ(d.dateText102(column), QString::fromUtf8(c.style102));
        EXPECT_EQ(d.dateTextIso(column), QString::fromUtf8(c.iso));
    }
    // An expression holding what looks like a placeholder stays as it is.
    EXPECT_EQ(SqlDialect(Backend::SqlServer).dateText112(QStringLiteral("f('%1%2')")),
              QStringLiteral("CONVERT(varchar(8), f('%1%2'), 112)"));
    EXPECT_EQ(SqlDialect(Backend::SQLite).dateTextIso(QStringLiteral("f('%1')")),
              QStringLiteral("strftime('%Y-%m-%d', f('%1'))"));
}

// SQL Server knows no NULLS FIRST / LAST and sorts Nulls low already, as
// SQLite does; PostgreSQL is told. (The order itself is run on SQLite and
// PostgreSQL by the database tests.)
TEST(SqlDialectTest, OrderKeysOverNullableColumns)
{
    const struct
    {
        Backend backend;
        const char *ascending;
        const char *descending;
    } cases[] = {
        {Backend::SQLite, "f.报销日期", "f.报销日期 DESC"},
        {Backend::PostgreSQL, "f.报销日期 NULLS FIRST", "f.报销日期 DESC NULLS LAST"},
        {Backend::SqlServer, "f.报销日期", "f.报销日期 DESC"},
    };
    for (const auto &c : cases) {
        const SqlDialect d(c.backend);
        EXPECT_EQ(d.orderKey(QStringLiteral("f.报销日期")), QString::fromUtf8(c.ascending));
        EXPECT_EQ(d.orderKey(QStringLiteral("f.报销日期"), SortOrder::Descending),
                  QString::fromUtf8(c.descending));
    }
}

// Only a SELECT takes a first-rows limit: anything else is refused on every
// back end rather than sent to SQL Server without its TOP.
TEST(SqlDialectTest, LimitTakesOnlyASelect)
{
    const struct
    {
        const char *select;
        const char *sqlServer;
    } cases[] = {
        {"SELECT 编号 FROM 凭证", "SELECT TOP 2 编号 FROM 凭证"},
        {"  select distinct 编号 FROM 凭证", "  select distinct TOP 2 编号 FROM 凭证"},
    };
    for (const auto &c : cases) {
        const QString select = QString::fromUtf8(c.select);
        EXPECT_EQ(SqlDialect(Backend::SqlServer).limit(select, 2), QString::fromUtf8(c.sqlServer));
        EXPECT_EQ(SqlDialect(Backend::SQLite).limit(select, 2),
                  select + QStringLiteral(" LIMIT 2"));
    }
    for (const Backend b : {Backend::SQLite, Backend::PostgreSQL, Backend::SqlServer}) {
        for (const char *other : {"UPDATE 凭证 SET 编号 = 1", "DELETE FROM 凭证",
                                  "WITH t AS (SELECT 1 AS a) SELECT a FROM t", "SELECTED"}) {
            EXPECT_THROW(SqlDialect(b).limit(QString::fromUtf8(other), 2), DbError) << other;
        }
    }
}

// SQL Server's LIKE compares by the column's collation, where [0-9] takes
// full-width and superscript digits too: the digits test of a whole number
// compares the text's code points.
TEST(SqlDialectTest, WholeNumbersOnSqlServerTakeOnlyAsciiDigits)
{
    EXPECT_EQ(SqlDialect(Backend::SqlServer).wholeNumber(QStringLiteral("b.票据编号")),
              QStringLiteral("CASE WHEN b.票据编号 <> '' AND LEN(b.票据编号) <= 20 AND "
                             "CAST(b.票据编号 AS NVARCHAR(4000)) COLLATE Latin1_General_BIN2 "
                             "NOT LIKE N'%[^0-9]%' THEN CAST(b.票据编号 AS NUMERIC(20,0)) END"));
}

// The record number's maximum holds SQL Server's range lock until the posting
// ends; elsewhere the posting's own lock does that.
TEST(SqlDialectTest, RecordNumberMaximumLocksOnSqlServer)
{
    const QString where = QStringLiteral("年份 = ?");
    EXPECT_EQ(SqlDialect(Backend::SqlServer)
                  .recordNumberMax(QStringLiteral("流水号"), QStringLiteral("票据入库单"), where),
              QStringLiteral(
                  "SELECT MAX(流水号) FROM 票据入库单 WITH (UPDLOCK, HOLDLOCK) WHERE 年份 = ?"));
    EXPECT_EQ(SqlDialect(Backend::PostgreSQL)
                  .recordNumberMax(QStringLiteral("流水号"), QStringLiteral("票据入库单"), {}),
              QStringLiteral("SELECT MAX(流水号) FROM 票据入库单"));
}

} // namespace
} // namespace fin
