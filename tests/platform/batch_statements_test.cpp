// The multi-row statements that take a batch into SQL Server, run on every back
// end: the rows read back as bound, and a NULL goes with its column's type.

#include "platform/db/Database.h"
#include "platform/rules/Money.h"
#include "support/TestDb.h"

#include <QDateTime>

#include <utility>
#include <vector>

namespace fin::test {
namespace {

// Passes everything to a real connection and keeps each statement executed
// with its values.
class StatementLog final : public Database
{
public:
    // Hands the wrapped connection's back end to the base, so that dialect() and the batch code
    // built on it pick the same SQL as the real connection would.
    explicit StatementLog(Database &inner)
        : Database(inner.backend())
        , m_inner(inner)
    {}

    // One entry per execute() call, in call order, holding the SQL text and its bound values;
    // query() and insert() go through unrecorded.
    std::vector<std::pair<QString, QVariantList>> executed;

    Backend backend() const override { return m_inner.backend(); }
    RowCursor query(const QString &sql, const QVariantList &params) override
    {
        return m_inner.query(sql, params);
    }
    int execute(const QString &sql, const QVariantList &params) override
    {
        // Recorded before forwarding, so a statement the inner connection refuses still shows in
        // the log.
        executed.emplace_back(sql, params);
        return m_inner.execute(sql, params);
    }
    qint64 insert(const QString &sql, const QVariantList &params, const QString &idColumn) override
    {
        return m_inner.insert(sql, params, idColumn);
    }
    void beginTransaction() override { m_inner.beginTransaction(); }
    void commit() override { m_inner.commit(); }
    void rollback() override { m_inner.rollback(); }
    int transactionDepth() const override { return m_inner.transactionDepth(); }
    bool isOpen() const override { return m_inner.isOpen(); }
    void ensureOpen() override { m_inner.ensureOpen(); }

private:
    // Not owned: the wrapped Database must outlive this log.
    Database &m_inner;
};

class BatchStatements : public DbTest
{
protected:
    // No fixture tables; the test creates 批 itself.
    bool createTables() const override { return false; }
};

TEST_P(BatchStatements, RowsGoInByMultiRowStatementsWithTypedNulls)
{
    db().execute(db().dialect().schemaScript(
        QStringLiteral("CREATE TABLE 批 (编号 INTEGER, 名称 TEXT, 金额 MONEY, 日期 DATETIME, "
                       "备注 TEXT)")));
    const QStringList columns{QStringLiteral("编号"), QStringLiteral("名称"),
                              QStringLiteral("金额"), QStringLiteral("日期"),
                              QStringLiteral("备注")};
    const QDateTime day(QDate(2026, 12, 1), QTime(9, 30));
    // Every column's first value is NULL; 备注 is NULL throughout.
    std::vector<QVariantList> rows;
    for (int i = 0; i < 1201; ++i) {
        // i % 3 == 0 holds for i = 0, 3, ..., 1200, so 401 rows get NULL in 名称, 金额 and 日期, the
        // count checked below.
        const bool none = i % 3 == 0;
        rows.push_back({i, none ? QVariant() : QVariant(QStringLiteral("第%1行").arg(i)),
                        none ? QVariant() : Money::fromCents(i).toVariant(),
                        none ? QVariant() : QVariant(day.addSecs(i)), QVariant()});
    }
    StatementLog log(db());
    // Called on the log rather than db(), so each statement the batch sends through execute() is
    // recorded.
    log.insertRowsByStatements(QStringLiteral("批"), columns, rows);

    // 2,000 values to a statement at most: 400 rows of 5.
    ASSERT_EQ(log.executed.size(), 4u);
    // 1201 rows at 400 a statement: three full statements and one holding the last row alone.
    const std::vector<qsizetype> sizes{400, 400, 400, 1};
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        SCOPED_TRACE(s);
        // The SQL text matches the dialect's multi-row insert for that statement's row count, so
        // the one-row tail gets its own shorter statement.
        EXPECT_EQ(log.executed[s].first,
                  SqlDialect::multiRowInsert(QStringLiteral("批"), columns, sizes[s]));
        const QVariantList &values = log.executed[s].second;
        // Values are flattened row by row, five per row: 2000 for a full statement, 5 for the
        // last.
        ASSERT_EQ(values.size(), sizes[s] * 5);
        for (qsizetype v = 0; v < values.size(); ++v) {
            const qsizetype column = v % 5;
            const QVariant &value = values[v];
            // 编号 is never NULL, and only NULLs are checked for their type.
            if (column == 0 || !value.isNull()) {
                continue;
            }
            // A NULL carries its column's type: text, the amount's, a date-time; text
            // for a column of NULLs only.
            const QMetaType expected = column == 1   ? QMetaType::fromType<QString>()
                                       : column == 2 ? rows[1][2].metaType()
                                       : column == 3 ? QMetaType::fromType<QDateTime>()
                                                     : QMetaType::fromType<QString>();
            EXPECT_EQ(value.metaType(), expected) << "column " << column;
        }
    }

    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 批")).toInt(), 1201);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 批 WHERE 名称 IS NULL")).toInt(),
              401);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 批 WHERE 备注 IS NULL")).toInt(),
              1201);
    RowCursor q =
        db().query(QStringLiteral("SELECT 名称, 金额, 日期 FROM 批 WHERE 编号 = ?"), {1200 - 1});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("第1199行"));
    EXPECT_EQ(Money::fromVariant(q.value(1)), Money::fromCents(1199));
    EXPECT_EQ(variantToDateTime(q.value(2)), day.addSecs(1199));
}

FIN_DB_TEST_SUITE(BatchStatements);

} // namespace
} // namespace fin::test
