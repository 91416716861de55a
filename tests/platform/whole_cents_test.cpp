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
               << QStringLiteral(" 12.345 ") << QStringLiteral("1e3") << QStringLiteral("")
               << QByteArray("12.345");
    }
    db().execute(QStringLiteral("CREATE TABLE 分值 (ID INTEGER, 金额 NUMERIC(19,4))"));
    for (int i = 0; i < values.size(); ++i) {
        db().execute(QStringLiteral("INSERT INTO 分值 (ID, 金额) VALUES (?, ?)"), {i, values[i]});
    }
    RowCursor q = db().query(QStringLiteral("SELECT 金额, %1 FROM 分值 ORDER BY ID")
                                 .arg(db().dialect().wholeCents(QStringLiteral("金额"))));
    int row = 0;
    while (q.next()) {
        SCOPED_TRACE(variantToText(q.value(0)).toStdString());
        ++row;
        try {
            const Money desk = Money::fromVariantInCents(q.value(0));
            ASSERT_FALSE(q.isNull(1));
            EXPECT_EQ(q.value(1).toLongLong(), desk.units() / 100);
        } catch (const AmountError &) {
            EXPECT_TRUE(q.isNull(1));
        }
    }
    EXPECT_EQ(row, values.size());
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

FIN_DB_TEST_SUITE(WholeCentsTest);

} // namespace
} // namespace fin
