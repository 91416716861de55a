/*
 * Checks how Money reads amounts from typed text, stored text, doubles and database values, and
 * refuses any amount outside its range, naming the value. An amount is a count of ten-thousandths
 * held in a qint64, so 0.0001 is one unit and 922337203685477.5807 is qint64's largest. Further
 * tests cover binding amounts for SQL, sums and differences that would wrap, comma grouping, and
 * MoneySum totals that carry an unreadable value's mark. The fast byte and double readers are
 * checked against parse and fromDouble. Amounts stored in a NUMERIC(19,4) column are read back on
 * each back end.
 */
#include "platform/rules/Money.h"
#include "support/TestDb.h"

#include <cmath>
#include <limits>

namespace fin {
namespace {

// What reading a value gives: the amount's plain text, or the refusal's text.
template<typename Read> QString outcome(Read read)
{
    // Runs the reader once: an amount becomes its plain text, and an AmountError becomes "refused:
    // " plus its message, so one string comparison covers both outcomes.
    try {
        return read().toPlainText();
    } catch (const AmountError &e) {
        // Only AmountError is turned into text; any other exception still fails the test.
        return QStringLiteral("refused: ") + e.text();
    }
}

// qint64's largest, 9223372036854775807 units, read at four decimals. The lowest accepted amount
// is its negation, so the range is symmetric.
const QString kLargest = QStringLiteral("922337203685477.5807");

// Text, double and QVariant inputs at and just past both ends of the range. Typed text that is
// blank or not a number reads as 0, while stored text that is not a number is refused.
TEST(MoneyRangeTest, ReadingKeepsEveryAmountThatFitsAndRefusesTheRestByValue)
{
    // A lambda cannot capture a literal expression, so NaN and infinity are named values captured
    // by the cases.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        // Printed with a failing expectation, to tell the cases apart.
        const char *what;
        // Called only inside outcome, so a throwing reader becomes refusal text instead of failing
        // the loop.
        std::function<Money()> read;
        // For a refusal this only has to occur somewhere in the message. A double is named as
        // formatted, so 1e15 appears as "1000000000000000".
        QString expected; // plain text, or the value the refusal must name
        // Chooses between a substring check against the refusal and an exact match of the plain
        // text.
        bool refused;
    } cases[] = {
        {"largest text", [] { return Money::fromText(QStringLiteral("922337203685477.5807")); },
         kLargest, false},
        {"lowest text", [] { return Money::fromText(QStringLiteral("-922,337,203,685,477.5807")); },
         QStringLiteral("-922337203685477.5807"), false},
        {"one past the largest",
         [] { return Money::fromText(QStringLiteral("922337203685477.5808")); },
         QStringLiteral("922337203685477.5808"), true},
        {"rounding past the largest",
         [] { return Money::fromText(QStringLiteral("922337203685477.58075")); },
         QStringLiteral("922337203685477.58075"), true},
        {"one past the lowest",
         [] { return Money::fromText(QStringLiteral("-922337203685477.5808")); },
         QStringLiteral("-922337203685477.5808"), true},
        {"what the column holds",
         [] { return Money::fromText(QStringLiteral("999,999,999,999,999.00")); },
         QStringLiteral("999,999,999,999,999.00"), true},
        {"twenty digits", [] { return Money::fromText(QStringLiteral("12345678901234567890")); },
         QStringLiteral("12345678901234567890"), true},
        {"leading zeros",
         [] { return Money::fromText(QStringLiteral("0000000000000000000012.5")); },
         QStringLiteral("12.5"), false},
        {"empty cell", [] { return Money::fromText(QStringLiteral("  ")); }, QStringLiteral("0"),
         false},
        {"typed text that is no number", [] { return Money::fromText(QStringLiteral("12a")); },
         QStringLiteral("0"), false},
        {"double that fits", [] { return Money::fromDouble(90000000000.25); },
         QStringLiteral("90000000000.25"), false},
        // From 2^39 a double no longer tells every fourth decimal apart; the
        // decimal that reads back as it is taken: SQLite's double of
        // 99999999999999.9 is 99999999999999.90625, and of
        // 922337203685477.5807 922337203685477.625.
        {"double of a stored decimal", [] { return Money::fromDouble(99999999999999.9); },
         QStringLiteral("99999999999999.9"), false},
        {"double of a sum", [] { return Money::fromDouble(100000000000.1 + 100000000000.2); },
         QStringLiteral("200000000000.3"), false},
        {"double of the largest", [] { return Money::fromDouble(922337203685477.5807); },
         QStringLiteral("922337203685477.6"), true},
        {"double of the lowest whole", [] { return Money::fromDouble(-922337203685477.0); },
         QStringLiteral("-922337203685477"), false},
        {"double too large", [] { return Money::fromDouble(1e15); },
         QStringLiteral("1000000000000000"), true},
        {"double too low", [] { return Money::fromDouble(-9.3e14); },
         QStringLiteral("-930000000000000"), true},
        {"not a number", [nan] { return Money::fromDouble(nan); }, QStringLiteral("nan"), true},
        {"infinite", [inf] { return Money::fromDouble(inf); }, QStringLiteral("inf"), true},
        {"whole number as SQLite gives it",
         [] { return Money::fromVariant(QVariant(qlonglong(999999999999999))); },
         QStringLiteral("999999999999999"), true},
        {"whole number that fits",
         [] { return Money::fromVariant(QVariant(qlonglong(-922337203685477))); },
         QStringLiteral("-922337203685477"), false},
        {"unsigned beyond qint64",
         [] { return Money::fromVariant(QVariant(std::numeric_limits<qulonglong>::max())); },
         QStringLiteral("18446744073709551615"), true},
        {"decimal text as PostgreSQL gives it",
         [] { return Money::fromVariant(QVariant(QStringLiteral("999999999999999.0000"))); },
         QStringLiteral("999999999999999.0000"), true},
        {"floating column beyond the range",
         [] { return Money::fromVariant(QVariant(999999999999999.99)); },
         QStringLiteral("1000000000000000"), true},
        {"stored text that is no number",
         [] { return Money::fromVariant(QVariant(QStringLiteral("12a"))); },
         QStringLiteral("“12a”不是有效的数字"), true},
        {"stored empty text", [] { return Money::fromVariant(QVariant(QString())); },
         QStringLiteral("0"), false},
        {"NULL", [] { return Money::fromVariant(QVariant(QMetaType::fromType<QString>())); },
         QStringLiteral("0"), false},
    };
    // The cases differ only in how each result is checked.
    for (const auto &c : cases) {
        const QString got = outcome(c.read);
        // Every refusal opens with the same words and then quotes the amount.
        if (c.refused) {
            EXPECT_TRUE(got.startsWith(QStringLiteral("refused: 金额“")))
                << c.what << ": " << got.toStdString();
            // The refusal names the rejected value as given. For example, "922337203685477.58075"
            // rounds past the largest and is quoted with all five decimals.
            EXPECT_TRUE(got.contains(c.expected)) << c.what << ": " << got.toStdString();
        } else {
            // An accepted amount drops leading zeros and trailing decimal zeros:
            // "0000000000000000000012.5" gives "12.5".
            EXPECT_EQ(got, c.expected) << c.what;
        }
    }
    // One message is matched in full: it quotes the value, then states the largest absolute value.
    EXPECT_EQ(outcome([] { return Money::fromText(QStringLiteral("922337203685477.5808")); }),
              QStringLiteral("refused: 金额“922337203685477.5808”超出了本程序能处理的范围"
                             "（绝对值最大为 922337203685477.5807）"));
}

// An amount goes into SQL only when every back end's money column gives it back
// exactly: up to 15 significant digits (SQLite keeps a double). One with more is
// refused by value, before any statement runs.
TEST(MoneyRangeTest, AnAmountBindsOnlyWhenEveryBackEndKeepsItExactly)
{
    // Each typed amount with the text it binds as, or nullptr when it has more than 15 significant
    // digits. "922337203685477" has 15 digits and binds, while "-123456789012.3456" has 16 and is
    // refused. Bound text always has four decimals.
    const std::pair<const char *, const char *> cases[] = {
        {"12345678901.2345", "12345678901.2345"},
        {"-99999999999.9999", "-99999999999.9999"},
        {"99999999999999.9", "99999999999999.9000"},
        {"922337203685477", "922337203685477.0000"},
        {"100000000000000", "100000000000000.0000"},
        {"0.0001", "0.0001"},
        {"100000000000", "100000000000.0000"},
        {"-100000000000.001", "-100000000000.0010"},
        {"99999999999999.9999", nullptr},
        {"1234567890123.4567", nullptr},
        {"1000000000000.0001", nullptr},
        {"922337203685477.5807", nullptr},
        {"-123456789012.3456", nullptr},
    };
    // setVariant writes into one slot after another, as a batch does: longer
    // and shorter texts than the one before; a copy of the slot taken before
    // keeps its own text.
    QVariant slot;
    // Every amount is first checked against fitsColumn, then bound both ways: as a new QVariant
    // and written into the shared slot.
    for (const auto &[typed, bound] : cases) {
        // fromText itself accepts all of these; the digit limit only applies when binding.
        const Money m = Money::fromText(QString::fromUtf8(typed));
        // fitsColumn must agree with whether binding succeeds, so callers can check before
        // building a statement.
        EXPECT_EQ(m.fitsColumn(), bound != nullptr) << typed;
        // The refusal quotes the amount exactly as it was typed.
        const QString refusal = QStringLiteral("金额“%1”超过了数据库能准确保存的 15 位有效数字，"
                                               "没有保存。")
                                    .arg(QString::fromUtf8(typed));
        // toVariant either returns the bound text or throws the refusal; it never hands back a
        // shortened value.
        try {
            EXPECT_EQ(m.toVariant().toString(), QString::fromUtf8(bound)) << typed;
        } catch (const AmountError &e) {
            EXPECT_EQ(bound, nullptr) << typed;
            EXPECT_EQ(e.text(), refusal);
        }
        // The copy is taken before writing, to show that setVariant leaves earlier copies of the
        // slot unchanged.
        const QVariant before = slot;
        const QString beforeText = before.toString();
        try {
            // The slot keeps the previous case's text, which may be longer or shorter than the new
            // one.
            m.setVariant(slot);
            // The amount is bound as text, never as a double, so every back end receives exactly
            // these digits.
            EXPECT_EQ(slot.typeId(), QMetaType::QString) << typed;
            EXPECT_EQ(slot.toString(), QString::fromUtf8(bound)) << typed;
        } catch (const AmountError &e) {
            EXPECT_EQ(bound, nullptr) << typed;
            EXPECT_EQ(e.text(), refusal);
            // A refused amount leaves the slot holding the previous value.
            EXPECT_EQ(slot.toString(), beforeText) << typed;
        }
        EXPECT_EQ(before.toString(), beforeText) << typed;
    }
}

// Each sum and difference is checked before it is stored. Anything beyond ±922337203685477.5807 is
// refused and names both operands, while steps that stay in range succeed even when they pass near
// the ends.
TEST(MoneyRangeTest, SumsAndDifferencesRefuseToWrap)
{
    const Money largest = Money::fromText(kLargest);
    // One unit, which is 0.0001.
    const Money tiny = Money::fromUnits(1);
    // 600000000000000 plus 400000000000000 is 10^15, which exceeds the largest amount even though
    // each operand fits.
    const Money six = Money::fromText(QStringLiteral("600000000000000"));
    const Money four = Money::fromText(QStringLiteral("400000000000000"));
    const struct
    {
        const char *what;
        std::function<Money()> work;
        QString expected;
    } cases[] = {
        {"largest plus a ten-thousandth", [&] { return largest + tiny; },
         QStringLiteral("refused: 金额 922337203685477.5807 与 0.0001 相加超出了本程序能处理的范围"
                        "（绝对值最大为 922337203685477.5807）")},
        {"amount and tax of a form", [&] { return six + four; },
         QStringLiteral("refused: 金额 600000000000000 与 400000000000000 相加超出了本程序能处理的"
                        "范围（绝对值最大为 922337203685477.5807）")},
        {"lowest minus a ten-thousandth", [&] { return -largest - tiny; },
         QStringLiteral("refused: 金额 -922337203685477.5807 减去 0.0001 超出了本程序能处理的范围"
                        "（绝对值最大为 922337203685477.5807）")},
        {"a sum that comes back in range", [&] { return largest + -largest + six; },
         QStringLiteral("600000000000000")},
        {"running total",
         [&] {
             // The compound operators refuse with the same message as the plain ones.
             Money total = six;
             total += four;
             return total;
         },
         QStringLiteral("refused: 金额 600000000000000 与 400000000000000 相加超出了本程序能处理的"
                        "范围（绝对值最大为 922337203685477.5807）")},
        {"running difference",
         [&] {
             // Subtraction has its own wording, naming the left side and the amount taken away.
             Money total = -six;
             total -= four;
             return total;
         },
         QStringLiteral("refused: 金额 -600000000000000 减去 400000000000000 超出了本程序能处理的"
                        "范围（绝对值最大为 922337203685477.5807）")},
        {"cents of the largest", [&] { return largest.roundedToCents(); },
         QStringLiteral("922337203685477.58")},
        {"cents of the lowest", [&] { return (-largest).roundedToCents(); },
         QStringLiteral("-922337203685477.58")},
        {"too many cents", [] { return Money::fromCents(std::numeric_limits<qint64>::max() / 10); },
         QStringLiteral(
             "refused: 金额“922337203685477580 分”超出了本程序能处理的范围（绝对值最大为 "
             "922337203685477.5807）")},
    };
    // Each case runs through outcome and is compared with its text exactly.
    for (const auto &c : cases) {
        EXPECT_EQ(outcome(c.work), c.expected) << c.what;
    }
    // toText shows two decimals: .5807 becomes .58, and the ones digit is left as it was.
    EXPECT_EQ(largest.toText(), QStringLiteral("922337203685477.58"));
}

// A comma is accepted only between groups of exactly three digits before the decimal point. Stored
// text rounds extra decimals to four places, while typed text with ExtraDecimals::Refuse rejects a
// nonzero fifth decimal.
TEST(MoneyTextTest, CommasCountOnlyWhereTheyGroupThousandsAndTypedDecimalsStopAtFour)
{
    const struct
    {
        const char *text;
        // For stored text, 0.00005 rounds up to 0.0001 and 0.00004 rounds down to 0.
        const char *stored; // plain text read from a stored value; "-": no number
        // Trailing zeros past the fourth decimal are accepted ("2.50000" gives 2.5); any nonzero
        // digit there means no number.
        const char *typed;  // the same, typed into an amount box
    } cases[] = {
        {"1,860", "1860", "1860"},
        {"-1,234,567.5", "-1234567.5", "-1234567.5"},
        {"999,999.9999", "999999.9999", "999999.9999"},
        {"12,34", "-", "-"},
        {"1,2,3", "-", "-"},
        {",123", "-", "-"},
        {"-,123", "-", "-"},
        {"1234,567", "-", "-"},
        {"1,234.567,8", "-", "-"},
        {"1,23.5", "-", "-"},
        {"0.00005", "0.0001", "-"},
        {"0.00004", "0", "-"},
        {"2.50000", "2.5", "2.5"},
        {"abc", "-", "-"},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // Without the second argument, parse applies the stored-value rule and rounds.
        const auto stored = Money::parse(text);
        const auto typed = Money::parse(text, Money::ExtraDecimals::Refuse);
        // No value is shown as "-" so that both outcomes fit in one string comparison.
        EXPECT_EQ(stored ? stored->toPlainText() : QStringLiteral("-"), QString::fromUtf8(c.stored))
            << c.text;
        EXPECT_EQ(typed ? typed->toPlainText() : QStringLiteral("-"), QString::fromUtf8(c.typed))
            << c.text;
    }
}

// MoneySum adds amounts exactly as ten-thousandths: 0.1, 0.2 and 0.3 total 0.60 with no double
// error. A value it cannot read, or a total that leaves the range, marks the sum: its text becomes
// the value as stored and its refusal explains why.
TEST(MoneySumTest, SumsExactlyAndAValueItCannotReadMarksTheSumWithTheValueAsStored)
{
    const struct
    {
        const char *what;
        QVariantList values;
        // Shown with two decimals: 123456789012.3449 plus 0.0001 is 123456789012.3450, shown as
        // 123456789012.35.
        const char *text;    // what a list shows
        // A sum that leaves the range is refused with the same message as Money's own +.
        const char *refusal; // empty: readable
    } cases[] = {
        {"text with grouping", {QStringLiteral("1,860"), 215.5}, "2075.50", ""},
        {"doubles whose double sum is off", {0.1, 0.2, 0.3}, "0.60", ""},
        {"beyond a double's digits",
         {QStringLiteral("9999999999999.99"), QStringLiteral("9999999999999.99")},
         "19999999999999.98",
         ""},
        {"four decimals", {123456789012.3449, QStringLiteral("0.0001")}, "123456789012.35", ""},
        {"no number", {12.5, QStringLiteral("abc"), 3}, "有误：abc", "金额“abc”不是有效的数字"},
        {"beyond the range",
         {1e20, 3},
         "有误：100000000000000000000",
         "金额“1e+20”超出了本程序能处理的范围（绝对值最大为 922337203685477.5807）"},
        {"sum beyond the range",
         {QStringLiteral("922337203685477"), QStringLiteral("922337203685477")},
         "有误：合计超出范围",
         "金额 922337203685477 与 922337203685477 相加超出了本程序能处理的范围（绝对值最大为 "
         "922337203685477.5807）"},
        {"nothing", {}, "0.00", ""},
    };
    // Each case starts from a fresh sum.
    for (const auto &c : cases) {
        MoneySum sum;
        for (const QVariant &v : c.values) {
            sum.add(v);
        }
        // Unreadable values still count, so the count matches the number of values added.
        EXPECT_EQ(sum.count(), c.values.size()) << c.what;
        EXPECT_EQ(sum.text(), QString::fromUtf8(c.text)) << c.what;
        EXPECT_EQ(sum.refusal(), QString::fromUtf8(c.refusal)) << c.what;
        EXPECT_EQ(sum.isReadable(), sum.refusal().isEmpty()) << c.what;
        if (!sum.isReadable()) {
            // A marked sum reports zero through valueOrZero, but value() throws rather than hand
            // back a wrong total.
            EXPECT_TRUE(sum.valueOrZero().isZero()) << c.what;
            EXPECT_THROW(sum.value(), AmountError) << c.what;
            // Added into another sum, the mark goes along.
            MoneySum outer;
            outer.add(QVariant(5));
            outer.add(sum);
            EXPECT_EQ(outer.text(), sum.text()) << c.what;
        }
    }
}

// A money column holds up to 10^15: what it hands back beyond the range is
// refused on every back end, never read as zero or wrapped.
class MoneyColumnTest : public test::DbTest
{
protected:
    // The test creates the one table it needs itself.
    bool createTables() const override { return false; }
};

// A stored text read straight from its bytes gives what parse gives, or is
// left to parse; a sum that would leave the range takes nothing and is left
// to add the stored value, which marks it.
TEST(MoneySumTest, PlainDecimalTextsReadFromBytesAsParseReadsThem)
{
    // The listed texts that the byte reader accepts: an optional '-', digits, and optionally a '.'
    // with one to four digits, within range. Commas, spaces, '+', a bare '.', exponents,
    // full-width digits, five decimals and out-of-range values are rejected, so parse handles
    // them.
    const struct
    {
        const char *text;
        bool plain;
    } cases[] = {
        {"123.45", true},
        {"-0.0001", true},
        {"0", true},
        {"0012.5", true},
        {"7", true},
        {"-12", true},
        {"99999999999999.9999", true},
        {"12.34567", false},
        {"1,860", false},
        {" 7 ", false},
        {"1.", false},
        {".5", false},
        {"+3", false},
        {"", false},
        {"-", false},
        {"abc", false},
        {"1e5", false},
        {"999999999999999.9999", false},
        {"１２", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The byte reader gives no value rather than a different one; whenever it gives a value,
        // parse must give the same.
        const std::optional<Money> fast = Money::fromPlainDecimal(QByteArrayView(c.text));
        EXPECT_EQ(fast.has_value(), c.plain);
        if (fast) {
            EXPECT_EQ(*fast, Money::parse(QString::fromUtf8(c.text)));
        }
    }

    // addRead adds an amount that has already been read.
    MoneySum sum;
    // 900000000000000 is within range.
    ASSERT_TRUE(sum.addRead(*Money::parse(QStringLiteral("900000000000000"))));
    // Adding 90000000000000 would make 990000000000000, which is past the largest, so addRead
    // returns false and leaves both the total and the count as they were.
    EXPECT_FALSE(sum.addRead(*Money::parse(QStringLiteral("90000000000000"))));
    EXPECT_TRUE(sum.isReadable());
    EXPECT_EQ(sum.count(), 1);
    // Added as a stored value instead, the same amount marks the sum and counts.
    sum.add(QVariant(QStringLiteral("90000000000000")));
    EXPECT_FALSE(sum.isReadable());
    EXPECT_EQ(sum.count(), 2);
    // Once the sum is marked, addRead only counts the value and returns true.
    EXPECT_TRUE(sum.addRead(Money::fromUnits(1))); // a marked sum only counts
    EXPECT_EQ(sum.count(), 3);
    EXPECT_FALSE(sum.isReadable());
}

// The inline double reader must agree with fromDouble, including at halves of the fourth decimal
// and the doubles next to them. Below 10^11 it always gives a value, and at 10^11 and above it
// gives none.
TEST(MoneySumTest, PlainDoublesReadInlineAsFromDoubleReadsThem)
{
    // Halves at the fourth decimal either way, the doubles just beside them,
    // the largest plain values, and what is not plain.
    const double cases[] = {0.0,
                            -0.0,
                            0.00005,
                            -0.00005,
                            0.00015,
                            2.5e-5,
                            654.3,
                            -654.3,
                            0.1 + 0.2,
                            1.00005,
                            std::nextafter(1.00005, 0.0),
                            std::nextafter(1.00005, 2.0),
                            -std::nextafter(1.00005, 2.0),
                            12345678.12345,
                            99999999999.99995,
                            std::nextafter(1e11, 0.0),
                            -std::nextafter(1e11, 0.0),
                            4503599627370495.5 / 1e5,
                            1e11,
                            -1e11,
                            1e15,
                            std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::denorm_min()};
    for (const double value : cases) {
        SCOPED_TRACE(QString::number(value, 'g', 17).toStdString());
        const std::optional<Money> fast = Money::fromPlainDouble(value);
        // NaN compares false with 1e11, so NaN, infinity, 1e11 and 1e15 are all left to
        // fromDouble.
        EXPECT_EQ(fast.has_value(), std::fabs(value) < 1e11);
        if (fast) {
            EXPECT_EQ(*fast, Money::fromDouble(value));
        }
    }
    // Every cent and half ten-thousandth of a range of amounts, and doubles
    // of every size below 10^11.
    for (qint64 units = -2000000; units <= 2000000; units += 7) {
        for (const double value :
             {double(units) / 10000, (double(units) + 0.5) / 10000, double(units) * 1234.56789}) {
            // Only compared when the fast reader gives a value.
            const std::optional<Money> fast = Money::fromPlainDouble(value);
            if (fast) {
                ASSERT_EQ(*fast, Money::fromDouble(value))
                    << qPrintable(QString::number(value, 'g', 17));
            }
        }
    }
}

// Amounts past the range in a NUMERIC(19,4) column, whether stored directly or produced by the
// database's own SUM, are refused on every back end rather than wrapped or read as zero.
TEST_P(MoneyColumnTest, StoredAmountsBeyondTheRangeAreRefusedAndSumsToo)
{
    // NUMERIC(19,4) holds values up to 10^15, which is beyond the amounts Money can hold.
    db().execute(QStringLiteral("CREATE TABLE 金额表 (编号 INTEGER, 金额 NUMERIC(19,4))"));
    // Values a double holds exactly: SQLite keeps a decimal as a floating value.
    const QStringList stored{QStringLiteral("999999999999999.00"),
                             QStringLiteral("922337203685477.5"),
                             QStringLiteral("-922337203685477.5"),
                             QStringLiteral("600000000000000"),
                             QStringLiteral("400000000000000"),
                             QStringLiteral("922337203685477.99"),
                             QStringLiteral("12.5")};
    // Each value is inserted as text; row numbers follow the list's order.
    for (int i = 0; i < stored.size(); ++i) {
        db().execute(QStringLiteral("INSERT INTO 金额表 (编号, 金额) VALUES (?, ?)"),
                     {i, stored[i]});
    }
    // Reads one scalar and turns it into plain text or refusal text.
    auto read = [&](const QString &sql, const QVariantList &params) {
        return outcome([&] { return Money::fromVariant(db().scalar(sql, params)); });
    };
    const QString one = QStringLiteral("SELECT 金额 FROM 金额表 WHERE 编号 = ?");
    // SQLite keeps 922337203685477.5 as a double that holds it exactly: it
    // reads as on PostgreSQL.
    const struct
    {
        // Row 4 is only used in the SUM below.
        int number;
        const char *expected; // the plain text, or the start of the refusal
    } cases[] = {{0, "refused: 金额“999999999999999"},
                 {1, "922337203685477.5"},
                 {2, "-922337203685477.5"},
                 {3, "600000000000000"},
                 {5, "refused: 金额“92233720368547"}, // SQLite holds it as 922337203685478
                 {6, "12.5"}};
    // Compared by prefix: each refusal goes on to name the value as the back end returned it.
    for (const auto &c : cases) {
        const QString got = read(one, {c.number});
        EXPECT_TRUE(got.startsWith(QString::fromUtf8(c.expected)))
            << c.number << ": " << got.toStdString();
    }
    // The database sums 6 × 10^14 and 4 × 10^14 itself: the total does not fit.
    EXPECT_TRUE(read(QStringLiteral("SELECT SUM(金额) FROM 金额表 WHERE 编号 IN (3, 4)"), {})
                    .startsWith(QStringLiteral("refused: 金额“1000000000000000")));
    // 922337203685477.5 plus -922337203685477.5 plus 12.5 stays within range at the database,
    // giving 12.5.
    EXPECT_EQ(read(QStringLiteral("SELECT SUM(金额) FROM 金额表 WHERE 编号 IN (1, 2, 6)"), {}),
              QStringLiteral("12.5"));
}

// From 10^11 on a double is read at four decimals from its exact value where
// it tells them apart (below 2^39), and beyond as the decimal of at most four
// decimals that reads back as it: a decimal that a money column keeps (15
// significant digits) reads back as itself, as PostgreSQL's NUMERIC gives it.
TEST(MoneyRangeTest, LargeDoublesReadAsTheDecimalsTheyHold)
{
    // Below 2^39 a double is read at four decimals from its exact value. Above that, it is read as
    // the decimal with at most four decimals whose double it is.
    const std::pair<double, const char *> cases[] = {
        // SQLite's 123456789012.344894..., which 15 significant digits made .345.
        {123456789012.3449, "123456789012.3449"},
        {-123456789012.3449, "-123456789012.3449"},
        {123456789012.3451, "123456789012.3451"},
        {549755813887.9999, "549755813887.9999"}, // just below 2^39
        {549755813888.0001, "549755813888.0001"}, // 2^39: the double is .000122...
        {99999999999999.9, "99999999999999.9"},
        {9999999999999.99, "9999999999999.99"},
        {123456789012345.0, "123456789012345"},
        // Not the double of a four-decimal value: rounded from the exact value.
        {123456789012.34494, "123456789012.3449"},
        {123456789012.34496, "123456789012.345"},
        {100000000000.1 + 100000000000.2, "200000000000.3"},
    };
    // Each double must give exactly the plain text expected.
    for (const auto &[value, expected] : cases) {
        EXPECT_EQ(Money::fromDouble(value).toPlainText(), QString::fromLatin1(expected))
            << QString::number(value, 'g', 17).toStdString();
    }
    // Every fourth decimal of a run of amounts below 2^39, and amounts of 15
    // significant digits of every size up to 10^15, read back as themselves.
    for (const qint64 whole : {qint64(100000000000), qint64(123456789012), qint64(549755813887)}) {
        // The step of 7 covers all ten possible final digits without trying all 10000 fractions.
        for (int frac = 0; frac < 10000; frac += 7) {
            // Pads the fraction to four digits: 123456789012 with 7 gives "123456789012.0007".
            const QString text = QStringLiteral("%1.%2").arg(whole).arg(frac, 4, 10, QChar(u'0'));
            const Money stored = *Money::parse(text);
            ASSERT_EQ(Money::fromDouble(text.toDouble()), stored) << qPrintable(text);
            // Negative doubles read as the negated amount.
            ASSERT_EQ(Money::fromDouble(-text.toDouble()), -stored) << qPrintable(text);
        }
    }
    // The same 15 digits with the point placed after the 12th, 13th or 14th digit, or no point at
    // 15, so every size up to 10^15 is covered.
    for (int digits = 12; digits <= 15; ++digits) {
        // Values stay below 922337203685477, so every text is within range.
        for (qint64 n = 100000000000000; n < 922337203685477; n += 777777777777) {
            QString text = QString::number(n);
            if (digits < 15) {
                text.insert(digits, QLatin1Char('.'));
            }
            ASSERT_EQ(Money::fromDouble(text.toDouble()), *Money::parse(text)) << qPrintable(text);
        }
    }
}

FIN_DB_TEST_SUITE(MoneyColumnTest);

} // namespace
} // namespace fin
