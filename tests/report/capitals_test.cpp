#include "report/ChineseCapitals.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace fin {
namespace {

struct Case
{
    const char *amount;
    const char *expected;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << '"' << c.amount << '"';
}

class CapitalsTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(CapitalsTest, WritesTheAmount)
{
    const Case c = GetParam();
    EXPECT_EQ(AmountToChineseCapitals(QString::fromUtf8(c.amount)), QString::fromUtf8(c.expected))
        << c.amount;
}

// Test names from the amounts: "12.5" -> amount12p5, "-1" -> amountminus1.
std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    std::string out = "amount";
    for (const char ch : std::string(info.param.amount)) {
        if (std::isalnum(static_cast<unsigned char>(ch))) {
            out += ch;
        } else if (ch == '.') {
            out += 'p';
        } else if (ch == '-') {
            out += "minus";
        } else {
            out += '_';
        }
    }
    return out + "_" + std::to_string(info.index);
}

// The amounts a voucher can carry, with the edges of the unit table.
INSTANTIATE_TEST_SUITE_P(
    Table, CapitalsTest,
    ::testing::Values(Case{"0", ""}, Case{"0.5", "伍角"}, Case{"0.05", "伍分"}, Case{"1", "壹圆整"},
                      Case{"1.5", "壹圆伍角"}, Case{"10", "壹拾圆整"},
                      Case{"100.05", "壹佰圆零伍分"}, Case{"105", "壹佰零伍圆整"},
                      Case{"1001", "壹仟零壹圆整"}, Case{"1010", "壹仟零壹拾圆整"},
                      Case{"10000.01", "壹万圆零壹分"}, Case{"100000", "壹拾万圆整"},
                      Case{"1000001", "壹佰万零壹圆整"}, Case{"100000000", "壹亿圆整"},
                      Case{"100005000", "壹亿伍仟圆整"}, Case{"1000000000000", "壹万亿圆整"},
                      Case{"-25.3", "贰拾伍圆叁角"}, Case{"12.34567", "壹拾贰圆叁角肆分伍厘柒毫"},
                      Case{"123456789.1234",
                           "壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖圆壹角贰分叁厘肆毫"}),
    caseName);

// Reading the text, rounding at the fourth decimal (halves away from zero, in
// decimal: 0.00005 is no binary fraction) and the largest amounts.
INSTANTIATE_TEST_SUITE_P(
    Edges, CapitalsTest,
    ::testing::Values(Case{"", ""}, Case{"abc", ""}, Case{"12元", "壹拾贰圆整"},
                      Case{" 3.00", "叁圆整"}, Case{"0.00005", "壹毫"}, Case{"-0.00005", "壹毫"},
                      Case{"0.00004999", ""}, Case{"2.675", "贰圆陆角柒分伍厘"},
                      Case{"9.99995", "壹拾圆整"}, Case{"0.1", "壹角"},
                      Case{"1.00000000000000000001", "壹圆整"},
                      Case{"999999999999999.9999", "玖佰玖拾玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖"
                                                   "仟玖佰玖拾玖圆玖角玖分玖厘玖毫"},
                      Case{"999999999999999.99995", ""}, Case{"1000000000000000", ""},
                      Case{"12345678901234567890", ""}),
    caseName);

// A voucher's total in words: in whole cents, zero as 零圆整 and below zero
// with 负 before it, so the words never stand empty or unsigned beside the
// figure.
TEST(TotalCapitals, SaysZeroAndTheSign)
{
    const std::pair<const char *, const char *> cases[] = {
        {"0", "零圆整"},
        {"0.004", "零圆整"},
        {"-0.004", "零圆整"},
        {"-0.03", "负叁分"},
        {"-0.005", "负壹分"},
        {"0.005", "壹分"},
        {"105", "壹佰零伍圆整"},
        {"-105.5", "负壹佰零伍圆伍角"},
        {"12.3456", "壹拾贰圆叁角伍分"},
    };
    for (const auto &[amount, words] : cases) {
        EXPECT_EQ(TotalInChineseCapitals(Money::fromText(QString::fromLatin1(amount))),
                  QString::fromUtf8(words))
            << amount;
    }
}

} // namespace
} // namespace fin
