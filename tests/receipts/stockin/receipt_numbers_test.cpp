/*
 * Checks the free functions that turn a receipt number range into receipt numbers:
 * ExpandReceiptNumbers and CountReceiptNumbers must agree on each range, ReceiptNumberValue reads
 * the leading digits of a text, and ProposeEndNumber derives the last number of a book from its
 * start and its copies. Each table case runs through the same asserts, so a new range or proposal
 * needs only a new row.
 */
#include "receipts/stockin/ReceiptNumbers.h"

#include <gtest/gtest.h>

namespace fin {
namespace {

TEST(ReceiptNumbers, ARangeExpandsToEveryNumberAtTheWidthOfItsStart)
{
    // One range with the size it must expand to, and the first and last numbers the expansion must
    // produce.
    struct Case
    {
        const char *start;
        const char *end;
        qint64 count;
        const char *first;
        const char *last;
    };
    const Case cases[] = {
        {"0001", "0100", 100, "0001", "0100"},
        {"00995", "01004", 10, "00995", "01004"},
        // A number wider than the start keeps all its digits.
        {"999", "1005", 7, "999", "1005"},
        {"1", "12", 12, "1", "12"},
        {"000051", "000051", 1, "000051", "000051"},
        // Fifteen digits and more stay exact.
        {"123456789012345", "123456789012347", 3, "123456789012345", "123456789012347"},
        {"900000000000000001", "900000000000000002", 2, "900000000000000001", "900000000000000002"},
    };
    // Expanding and counting are checked on the same range, so the two functions cannot drift
    // apart on width or on limits.
    for (const Case &c : cases) {
        const QStringList numbers =
            ExpandReceiptNumbers(QString::fromUtf8(c.start), QString::fromUtf8(c.end));
        ASSERT_EQ(numbers.size(), c.count) << c.start << ".." << c.end;
        EXPECT_EQ(numbers.first(), QString::fromUtf8(c.first)) << c.start;
        EXPECT_EQ(numbers.last(), QString::fromUtf8(c.last)) << c.start;
        EXPECT_EQ(CountReceiptNumbers(QString::fromUtf8(c.start), QString::fromUtf8(c.end)),
                  c.count);
    }
    // Index 9 is the tenth number: 1 + 9 = 10, padded to the four digits of "0001", gives "0010".
    EXPECT_EQ(ExpandReceiptNumbers(QStringLiteral("0001"), QStringLiteral("0100"))[9],
              QStringLiteral("0010"));
}

TEST(ReceiptNumbers, AnEndBeforeTheStartOrAnUnreadableNumberGivesNoReceipts)
{
    EXPECT_TRUE(ExpandReceiptNumbers(QStringLiteral("0100"), QStringLiteral("0001")).isEmpty());
    EXPECT_EQ(CountReceiptNumbers(QStringLiteral("0100"), QStringLiteral("0001")), 0);
    // Nineteen significant digits cannot be read exactly.
    EXPECT_FALSE(CountReceiptNumbers(QStringLiteral("1"), QStringLiteral("1234567890123456789")));
    EXPECT_TRUE(
        ExpandReceiptNumbers(QStringLiteral("1"), QStringLiteral("1234567890123456789")).isEmpty());
    // Leading zeros do not count against the limit.
    EXPECT_EQ(ReceiptNumberValue(QStringLiteral("0000000000000000000000042")), 42);
    // Reading stops at the first non-digit, so "12-345" gives 12.
    EXPECT_EQ(ReceiptNumberValue(QStringLiteral("12-345")), 12);
    // Without a leading digit the value is 0.
    EXPECT_EQ(ReceiptNumberValue(QStringLiteral("abc")), 0);
}

TEST(ReceiptNumbers, TheEndIsProposedFromTheStartAndTheCopies)
{
    struct Case
    {
        const char *start;
        const char *copies;
        const char *end;
    };
    // Each end is start + copies − 1 at the start's width. "999" + 7 − 1 = 1005 keeps its four
    // digits. An empty copies text reads as 0, so "0001" gives 1 + 0 − 1 = 0, shown as "0000".
    // "abc" reads as 0, so 0 + 10 − 1 = 9, padded to three digits as "009". An empty start
    // proposes nothing.
    const Case cases[] = {
        {"0001", "100", "0100"},
        {"00000101", "50", "00000150"},
        {"1", "20", "20"},
        {"999", "7", "1005"},
        {"0001", "", "0000"},
        {"abc", "10", "009"},
        {"", "50", ""},
        // Long numbers stay exact; an end past 18 digits is not proposed.
        {"900000000000000001", "50", "900000000000000050"},
        {"123456789012345678", "1", "123456789012345678"},
        {"1234567890123456789012", "50", ""},
        {"999999999999999990", "20", ""},
        {"0001", "99999999999999999999999", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ProposeEndNumber(QString::fromUtf8(c.start), QString::fromUtf8(c.copies)),
                  QString::fromUtf8(c.end))
            << c.start << " + " << c.copies;
    }
}

} // namespace
} // namespace fin
