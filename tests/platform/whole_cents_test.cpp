// A stored amount in whole cents on the server, as the desk reads and shows
// it: a sum of these is the sum of what a list shows.
#include "platform/db/Database.h"
#include "platform/rules/Money.h"
#include "support/TestDb.h"

#include <limits>

namespace fin {
namespace {

using test::Kind;

class WholeCentsTest : public test::DbTest
{
};

// Rows of a stored value and the server's cents of it: the server's cents are
// Money::fromVariantInCents of what the desk reads, NULL where the desk cannot
// read the value. Returns the rows read.
qsizetype expectDesksCents(RowCursor &q)
{
    qsizetype rows = 0;
    while (q.next()) {
        SCOPED_TRACE(variantToText(q.value(0)).toStdString());
        ++rows;
        try {
            const Money desk = Money::fromVariantInCents(q.value(0));
            EXPECT_FALSE(q.isNull(1));
            EXPECT_EQ(q.value(1).toLongLong(), desk.units() / 100);
        } catch (const AmountError &) {
            EXPECT_TRUE(q.isNull(1));
        }
    }
    return rows;
}

// Each value stored in a money column, read back through SqlDialect::wholeCents
// beside the value itself: the server's cents are Money::fromVariantInCents of
// what the desk reads, halves away from zero included; a value the desk cannot
// read is NULL (SQLite alone holds such values in a money column).
TEST_P(WholeCentsTest, TheServersCentsAreTheDesksCents)
{
    const bool sqlite = GetParam() == Kind::SQLite;
    QVariantList values = {QVariant(),
                           QStringLiteral("100.005"),
                           QStringLiteral("-100.005"),
                           QStringLiteral("0.004"),
                           QStringLiteral("-0.005"),
                           QStringLiteral("99.995"),
                           QStringLiteral("1.0049"),
                           QStringLiteral("12345678901.2345"),
                           QStringLiteral("800.50"),
                           QStringLiteral("0")};
    if (sqlite) {
        values << QVariant(100.005) << QVariant(0.125) << QStringLiteral("1,500.005")
               << QStringLiteral("abc")
               << QVariant(1e20)
               // Doubles whose binary value lies below or above the half.
               << QVariant(0.145) << QVariant(-0.145) << QVariant(-100.005) << QVariant(2.675)
               << QVariant(99999999999.995)
               << QVariant(123456789012.3449)
               // Whole numbers about the edge of the quick path and of the range.
               << QVariant(qint64(999999999)) << QVariant(qint64(1000000000))
               << QVariant(qint64(-1000000000)) << QVariant(qint64(100000000000000))
               << QVariant(std::numeric_limits<qint64>::max()) << QStringLiteral("-1,500.005")
               << QStringLiteral(" 12.345 ") << QStringLiteral("1e3") << QStringLiteral("1.5e20")
               << QStringLiteral("") << QByteArray("12.345");
    }
    db().execute(QStringLiteral("CREATE TABLE 分值 (ID INTEGER, 金额 NUMERIC(19,4))"));
    for (int i = 0; i < values.size(); ++i) {
        db().execute(QStringLiteral("INSERT INTO 分值 (ID, 金额) VALUES (?, ?)"), {i, values[i]});
    }
    RowCursor q = db().query(QStringLiteral("SELECT 金额, %1 FROM 分值 ORDER BY ID")
                                 .arg(db().dialect().wholeCents(QStringLiteral("金额"))));
    EXPECT_EQ(expectDesksCents(q), values.size());
    // Spot values, so that the rule itself is held, not only the agreement.
    const auto centsOf = [&](int id) {
        return db()
            .scalar(QStringLiteral("SELECT %1 FROM 分值 WHERE ID = ?")
                        .arg(db().dialect().wholeCents(QStringLiteral("金额"))),
                    {id})
            .toLongLong();
    };
    EXPECT_EQ(centsOf(0), 0);
    EXPECT_EQ(centsOf(1), 10001);
    EXPECT_EQ(centsOf(2), -10001);
    EXPECT_EQ(centsOf(3), 0);
    EXPECT_EQ(centsOf(4), -1);
    EXPECT_EQ(centsOf(5), 10000);
    EXPECT_EQ(centsOf(6), 100);
    if (sqlite) {
        EXPECT_EQ(centsOf(10), 10001);
        EXPECT_EQ(centsOf(12), 150001);
    }
}

// Amounts that sibling programs keep in columns of other types: texts, reals,
// double precisions and decimals without a scale. The server's cents are the
// desk's cents of each value it reads (a real 12345.67 is 12345.67, not the
// six digits 12345.7 of a cast); a value the desk cannot read is NULL, and
// the statement itself never fails.
TEST_P(WholeCentsTest, EveryColumnTypeIsReadAsTheDeskReadsIt)
{
    const bool sqlite = GetParam() == Kind::SQLite;
    const QStringList numbers = {
        QStringLiteral("12345.67"), QStringLiteral("100.005"),   QStringLiteral("-100.005"),
        QStringLiteral("0.145"),    QStringLiteral("0.00001"),   QStringLiteral("99.995"),
        QStringLiteral("0"),        QStringLiteral("-0.004999"), QStringLiteral("2.675")};
    QStringList texts = numbers;
    texts << QStringLiteral("1,500.005") << QStringLiteral(" 12.345 ") << QStringLiteral("")
          << QStringLiteral("   ") << QStringLiteral("abc") << QStringLiteral("12,34")
          << QStringLiteral("1e3") << QStringLiteral("1.5e20") << QStringLiteral("+.5")
          << QStringLiteral("5.") << QStringLiteral(".") << QStringLiteral("-")
          << QStringLiteral("0.00495") << QStringLiteral("123456789012345678901234567890")
          << QStringLiteral("-1,234,567.891");
    struct Column
    {
        const char *type;
        QStringList values;
        QVariantList specials; // bound as they are
    };
    std::vector<Column> columns = {
        {"TEXT", texts, {}},
        {"VARCHAR(40)", texts, {}},
        {"NUMERIC", numbers, {}},
        {"NUMERIC(19,4)", numbers, {}},
    };
    if (sqlite) {
        columns.push_back({"REAL", numbers, {QVariant(12345.67), QVariant(1e20)}});
    } else {
        columns.push_back(
            {"REAL", numbers, {QStringLiteral("NaN"), QStringLiteral("Infinity"), 1.5e20}});
        columns.push_back({"DOUBLE PRECISION",
                           numbers,
                           {QStringLiteral("-Infinity"), QStringLiteral("1.5e20"), 1e-300}});
        columns.push_back({"INTEGER", {QStringLiteral("7"), QStringLiteral("-12")}, {}});
        columns.push_back({"BIGINT", {QStringLiteral("922337203685477")}, {}});
    }
    const QString cents = db().dialect().wholeCents(QStringLiteral("金额"));
    int table = 0;
    for (const Column &c : columns) {
        SCOPED_TRACE(c.type);
        const QString name = QStringLiteral("分值%1").arg(++table);
        db().execute(QStringLiteral("CREATE TABLE %1 (ID INTEGER, 金额 %2)")
                         .arg(name, QLatin1String(c.type)));
        QVariantList values;
        for (const QString &v : c.values) {
            values << v;
        }
        values << c.specials << QVariant();
        for (int i = 0; i < values.size(); ++i) {
            db().execute(QStringLiteral("INSERT INTO %1 (ID, 金额) VALUES (?, ?)").arg(name),
                         {i, values[i]});
        }
        RowCursor q =
            db().query(QStringLiteral("SELECT 金额, %1 FROM %2 ORDER BY ID").arg(cents, name));
        EXPECT_EQ(expectDesksCents(q), values.size());
        if (c.values.first() != QStringLiteral("12345.67")) {
            continue;
        }
        // 12345.67 is 1234567 cents, in a real too.
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE ID = 0").arg(cents, name))
                      .toLongLong(),
                  1234567);
    }
}

FIN_DB_TEST_SUITE(WholeCentsTest);

} // namespace
} // namespace fin
