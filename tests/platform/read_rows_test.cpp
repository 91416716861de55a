#include "platform/db/Database.h"
#include "platform/rules/Money.h"
#include "support/FailingDatabase.h"
#include "support/TestDb.h"

#include <QDateTime>

#include <functional>
#include <stdexcept>
#include <utility>

namespace fin {
namespace {

class ReadRowsTest : public test::DbTest
{
protected:
    bool createTables() const override { return false; }

    // Values of every kind a list reads, stored as the engines store them: a
    // money column holding a decimal, a whole number, NULL, a text that is no
    // number (SQLite keeps it as text) and one beyond Money's range; texts with
    // Chinese, empty and NULL; a day as the desk binds it.
    void SetUp() override
    {
        test::DbTest::SetUp();
        if (IsSkipped()) {
            return; // no PostgreSQL to run on
        }
        const bool postgres = db().backend() == Backend::PostgreSQL;
        db().execute(
            QStringLiteral("CREATE TABLE 值 (k INTEGER, 名 VARCHAR(50), 金额 NUMERIC(19,4),"
                           " 文字金额 VARCHAR(50), 实数 ") +
            (postgres ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL")) +
            QStringLiteral(", 大数 BIGINT, 日期 ") +
            (postgres ? QStringLiteral("TIMESTAMP") : QStringLiteral("TEXT")) +
            QStringLiteral(")"));
        const QVariant nullText(QMetaType::fromType<QString>());
        const QVariant nullNumber(QMetaType::fromType<double>());
        const QDateTime day(QDate(2024, 6, 15), QTime(10, 0));
        const QList<QVariantList> rows = {
            {1, QStringLiteral("翠湖花园"), QStringLiteral("123.45"), QStringLiteral("1,860"), 0.1,
             qint64(9007199254740993), day},
            {2, QString(QLatin1String("")), 5, QStringLiteral("abc"), -2.5, qint64(-1),
             day.addDays(1)},
            {3, nullText, nullNumber, nullText, nullNumber, QVariant(QMetaType::fromType<qint64>()),
             QVariant(QMetaType::fromType<QDateTime>())},
            {4, QStringLiteral("A"), QStringLiteral("-0.0001"), QStringLiteral(" 7 "), 1e15, 0,
             day.addDays(-1)},
            {5, QStringLiteral("A"), QStringLiteral("999999999999999.9999"),
             QStringLiteral("99999999999999999999"), 123.45, 42, day},
            {6, QStringLiteral("B"), QStringLiteral("0012.5"), QStringLiteral("12.34567"), 0.0, 7,
             day},
        };
        for (const QVariantList &row : rows) {
            db().execute(QStringLiteral("INSERT INTO 值 (k, 名, 金额, 文字金额, 实数, 大数, 日期)"
                                        " VALUES (?, ?, ?, ?, ?, ?, ?)"),
                         row);
        }
    }

    const QString m_select = QStringLiteral("SELECT k, 名, 金额, 文字金额, 实数, 大数, 日期 FROM "
                                            "值 WHERE k > ? AND (名 IS NULL OR 名 <> ?)"
                                            " ORDER BY k");
};

// Each row's values as query gives them, its texts and whole numbers, and the
// amounts a list adds up: the same sums, and the same marks where Money cannot
// read a value.
TEST_P(ReadRowsTest, RowsReadInPlaceGiveWhatTheQueryGives)
{
    const QVariantList params{0, QStringLiteral("B")};
    // The query's rows read whole first: a PostgreSQL connection reads one
    // result at a time.
    std::vector<QVariantList> expectedRows;
    {
        RowCursor all = db().query(m_select, params);
        while (all.next()) {
            QVariantList values;
            for (int c = 0; c < 7; ++c) {
                values << all.value(c);
            }
            expectedRows.push_back(values);
        }
    }
    size_t rows = 0;
    db().readRows(m_select, params, [&](const ResultRow &row) {
        ASSERT_LT(rows, expectedRows.size());
        const QVariantList &values = expectedRows[rows++];
        const struct
        {
            const QVariantList &values;
            QVariant value(int c) const { return values.at(c); }
        } q{values};
        const QString where = QStringLiteral("k=%1").arg(q.value(0).toLongLong());
        // The date column is read as text on PostgreSQL (see ResultRow::value).
        const int columns = db().backend() == Backend::PostgreSQL ? 6 : 7;
        for (int c = 0; c < columns; ++c) {
            const QVariant expected = q.value(c);
            const QVariant got = row.value(c);
            SCOPED_TRACE(qPrintable(where + QStringLiteral(" column %1").arg(c)));
            EXPECT_EQ(got.typeId(), expected.typeId());
            EXPECT_EQ(got.isNull(), expected.isNull());
            EXPECT_EQ(got, expected);
            EXPECT_EQ(row.text(c), variantToText(expected));
            EXPECT_EQ(row.text(c).isNull(), variantToText(expected).isNull());
            if (c == 0 || c == 5) {
                EXPECT_EQ(row.integer(c), expected.toLongLong());
            }
            if (const auto utf8 = row.utf8(c)) {
                EXPECT_EQ(expected.typeId(), QMetaType::QString);
                EXPECT_EQ(QString::fromUtf8(*utf8), expected.toString());
            }
            // The value as stored, read in place: what value gives, and told
            // on every engine for NULL, whole numbers, decimals and texts (a
            // PostgreSQL double is read through value).
            const StoredValue stored = row.stored(c);
            switch (stored.kind) {
            case StoredValue::Kind::Null:
                EXPECT_TRUE(expected.isNull());
                break;
            case StoredValue::Kind::Integer:
                EXPECT_TRUE(expected.typeId() == QMetaType::LongLong ||
                            expected.typeId() == QMetaType::ULongLong ||
                            expected.typeId() == QMetaType::Int);
                EXPECT_FALSE(expected.isNull());
                EXPECT_EQ(stored.integer, expected.toLongLong());
                break;
            case StoredValue::Kind::Real:
                EXPECT_EQ(expected.typeId(), QMetaType::Double);
                EXPECT_FALSE(expected.isNull());
                EXPECT_EQ(stored.real, expected.toDouble());
                break;
            case StoredValue::Kind::Text:
                EXPECT_EQ(expected.typeId(), QMetaType::QString);
                EXPECT_FALSE(expected.isNull());
                EXPECT_EQ(QString::fromUtf8(stored.utf8), expected.toString());
                break;
            case StoredValue::Kind::Unknown:
                break;
            }
            const bool postgresDouble = db().backend() == Backend::PostgreSQL && c == 4;
            EXPECT_EQ(stored.kind == StoredValue::Kind::Unknown,
                      postgresDouble && !expected.isNull());
        }
        for (int c : {2, 3, 4, 5}) {
            MoneySum fast, plain;
            for (int times = 0; times < 2; ++times) {
                addStoredAmount(fast, row, c);
                plain.add(q.value(c));
            }
            SCOPED_TRACE(qPrintable(where + QStringLiteral(" amount %1").arg(c)));
            EXPECT_EQ(fast.count(), plain.count());
            EXPECT_EQ(fast.isReadable(), plain.isReadable());
            EXPECT_EQ(fast.text(), plain.text());
            EXPECT_EQ(fast.refusal(), plain.refusal());
            EXPECT_EQ(fast.valueOrZero(), plain.valueOrZero());
        }
    });
    EXPECT_EQ(rows, expectedRows.size());
    EXPECT_EQ(rows, 5u);
}

// The values are bound as query binds them: a day after the last stored one
// at midnight, a text with Chinese.
TEST_P(ReadRowsTest, ValuesAreBoundAsTheQueryBindsThem)
{
    const QString sql = QStringLiteral("SELECT k FROM 值 WHERE 日期 < ? AND 名 = ? ORDER BY k");
    const QVariantList params{QDateTime(QDate(2024, 6, 15), QTime(0, 0)), QStringLiteral("A")};
    std::vector<qint64> keys;
    db().readRows(sql, params, [&](const ResultRow &row) { keys.push_back(row.integer(0)); });
    EXPECT_EQ(keys, std::vector<qint64>{4});
    keys.clear();
    db().readRows(sql, {QDateTime(QDate(2024, 6, 16), QTime(0, 0)), QStringLiteral("翠湖花园")},
                  [&](const ResultRow &row) { keys.push_back(row.integer(0)); });
    EXPECT_EQ(keys, std::vector<qint64>{1});
}

// A statement the engine refuses fails like a query, the connection usable
// after it, in a transaction too; a double that passes statements on
// (FailingDatabase) reads rows through query.
TEST_P(ReadRowsTest, AStatementRefusedFailsAndTheConnectionGoesOn)
{
    const auto none = [](const ResultRow &) {};
    EXPECT_THROW(db().readRows(QStringLiteral("SELECT x FROM 无此表"), {}, none), DbError);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 值")).toInt(), 6);
    {
        Transaction tx(db());
        db().execute(QStringLiteral("DELETE FROM 值 WHERE k = 6"));
        int seen = 0;
        db().readRows(QStringLiteral("SELECT k FROM 值"), {}, [&](const ResultRow &) { ++seen; });
        EXPECT_EQ(seen, 5); // inside the transaction
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 值")).toInt(), 6);

    test::FailingDatabase failing(db(), 2);
    std::vector<qint64> keys;
    failing.readRows(m_select, {4, QStringLiteral("B")},
                     [&](const ResultRow &row) { keys.push_back(row.integer(0)); });
    EXPECT_EQ(keys, std::vector<qint64>{5});
    EXPECT_THROW(failing.readRows(m_select, {0, QStringLiteral("B")}, none), DbError);
}

// A visitor that stops part-way (it throws) leaves the connection as a
// finished statement would: the next statements run, an open transaction goes
// on and keeps what it changed; a list read whole afterwards is whole.
TEST_P(ReadRowsTest, AVisitorThatThrowsLeavesTheConnectionUsable)
{
    const QString many = db().backend() == Backend::PostgreSQL
                             ? QStringLiteral("SELECT x FROM generate_series(1, 20000) x")
                             : QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT "
                                              "x + 1 FROM n WHERE x < 20000) SELECT x FROM n");
    const auto stopAtThird = [](const ResultRow &row) {
        if (row.integer(0) == 3) {
            throw std::runtime_error("stop");
        }
    };
    EXPECT_THROW(db().readRows(many, {}, stopAtThird), std::runtime_error);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 值")).toInt(), 6);
    {
        Transaction tx(db());
        db().execute(QStringLiteral("DELETE FROM 值 WHERE k = 6"));
        EXPECT_THROW(db().readRows(many, {}, stopAtThird), std::runtime_error);
        db().execute(QStringLiteral("DELETE FROM 值 WHERE k = 5"));
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 值")).toInt(), 4);
        tx.commit();
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 值")).toInt(), 4);
    qint64 count = 0, sum = 0;
    db().readRows(many, {}, [&](const ResultRow &row) {
        ++count;
        sum += row.integer(0);
    });
    EXPECT_EQ(count, 20000);
    EXPECT_EQ(sum, qint64(20000) * 20001 / 2);
}

// An error the engine meets on a late row, after earlier rows were handed on,
// fails the read, through readRows and the cursor alike: the caller never
// takes a short list for the whole one. The connection goes on after it.
TEST_P(ReadRowsTest, AnErrorOnALateRowFailsTheRead)
{
    // Row 5000 cannot be computed (division by zero; an integer overflow on
    // SQLite, which gives NULL for a division by zero).
    const QString failingLate =
        db().backend() == Backend::PostgreSQL
            ? QStringLiteral("SELECT 1 / (x - 5000) FROM generate_series(1, 10000) x")
            : QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                             "WHERE x < 10000) SELECT CASE WHEN x = 5000 THEN "
                             "abs(-9223372036854775807 - 1) ELSE x END FROM n");
    const std::pair<const char *, std::function<void(int &)>> ways[] = {
        {"readRows",
         [&](int &seen) { db().readRows(failingLate, {}, [&](const ResultRow &) { ++seen; }); }},
        {"the cursor",
         [&](int &seen) {
             RowCursor q = db().query(failingLate);
             while (q.next()) {
                 ++seen;
             }
         }},
    };
    for (const auto &[way, read] : ways) {
        SCOPED_TRACE(way);
        int seen = 0;
        EXPECT_THROW(read(seen), DbError);
        EXPECT_LT(seen, 10000);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 值")).toInt(), 6);
    }
}

FIN_DB_TEST_SUITE(ReadRowsTest);

} // namespace
} // namespace fin
