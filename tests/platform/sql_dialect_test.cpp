// The date texts of each back end as statements get them; SQL Server's are
// not run by the tests, so their text is held here.

#include "platform/SqlDialect.h"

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

} // namespace
} // namespace fin
