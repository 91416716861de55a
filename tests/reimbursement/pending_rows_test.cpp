// The rows a pending list's amount columns are fitted to: found without
// writing each row's texts, they must be the rows whose texts, as the grid
// shows them, are the longest (the first of those).
#include "reimbursement/PendingRows.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace fin {
namespace {

// One form: amount and tax in ten-thousandths, or marked with its texts.
struct FormAmounts
{
    qint64 amount = 0;
    qint64 tax = 0;
    const char *marked[3] = {nullptr, nullptr, nullptr}; // 金额, 税额, 合计金额
};

PendingList formsOf(const std::vector<FormAmounts> &amounts)
{
    PendingList forms;
    for (const FormAmounts &a : amounts) {
        PendingForm f;
        f.id = qint64(forms.size() + 1);
        f.amount = Money::fromUnits(a.amount);
        f.tax = Money::fromUnits(a.tax);
        if (a.marked[0]) {
            f.marked = std::make_shared<const PendingForm::Marked>(
                PendingForm::Marked{QString::fromUtf8(a.marked[0]), QString::fromUtf8(a.marked[1]),
                                    QString::fromUtf8(a.marked[2])});
        }
        forms.append(f);
    }
    return forms;
}

// The first row of the longest text of cells 7, 8 and 9, read from the rows
// as the grid shows them.
std::array<int, 3> longestShown(PayMethod m, const PendingList &forms)
{
    std::array<int, 3> rows{};
    std::array<qsizetype, 3> longest{};
    for (size_t i = 0; i < forms.size(); ++i) {
        const QStringList cells = pendingRowCells(m, int(i) + 1, forms[i]);
        for (int c = 0; c < 3; ++c) {
            if (cells[7 + c].size() > longest[c]) {
                longest[c] = cells[7 + c].size();
                rows[c] = int(i) + 1;
            }
        }
    }
    return rows;
}

TEST(LongestAmountRows, AreTheRowsOfTheLongestTextsShown)
{
    struct Case
    {
        const char *what;
        std::vector<FormAmounts> forms;
        std::array<int, 3> rows; // amount, tax, total
    };
    const std::vector<Case> cases = {
        {"no forms", {}, {0, 0, 0}},
        {"the first of equally long texts",
         {{1234500, 74100}, {9999900, 10000}, {1000000, 74100}},
         {1, 1, 2}},
        {"99.99 and 100.00: one digit more",
         {{999900, 999900}, {1000000, 10000}, {999949, 999951}},
         {2, 3, 1}},
        {"a minus sign counts, rounded to cents",
         {{100, 100}, {-1000000, -50}, {-99, 10000}},
         {2, 2, 2}},
        {"a half cent rounds up to a longer text", {{99999950, 0}, {99999000, 0}}, {1, 1, 1}},
        {"below half a cent under zero shows no minus sign",
         {{100, 100}, {-49, -49}, {-50, -50}},
         {3, 3, 3}},
        {"marked forms show their own texts",
         {{123400000, 0},
          {0, 0, {"有误：abcdefghijk", "1", "有误"}},
          {1, 2, {"x", "有误：12345678901", "有误"}}},
         {2, 3, 1}},
        {"large amounts",
         {{Q_INT64_C(12345678901230000), 10000}, {Q_INT64_C(-12345678901230000), 20000}},
         {2, 1, 2}},
    };
    for (const Case &c : cases) {
        const PendingList forms = formsOf(c.forms);
        for (const PayMethod m : {PayMethod::Cash, PayMethod::Cheque, PayMethod::Online}) {
            SCOPED_TRACE(testing::Message() << c.what << ", method " << int(m));
            const LongestAmountRows found = longestAmountRows(m, forms);
            EXPECT_EQ((std::array<int, 3>{found.amount, found.tax, found.total}),
                      longestShown(m, forms));
            if (m == PayMethod::Cash) {
                EXPECT_EQ((std::array<int, 3>{found.amount, found.tax, found.total}), c.rows);
            }
        }
    }
}

TEST(LongestAmountRows, APlainTotalIsMeasuredAsShown)
{
    // The cheque and online lists show 合计金额 without trailing zeros: 100.00
    // is "100", shorter than "99.99", which the cash list writes as long.
    const PendingList forms = formsOf({{999900, 0}, {1000000, 0}, {1001000, 0}});
    EXPECT_EQ(longestAmountRows(PayMethod::Cash, forms).total, 2);
    EXPECT_EQ(longestAmountRows(PayMethod::Cheque, forms).total, 1);
    EXPECT_EQ(longestAmountRows(PayMethod::Online, forms).total, 1);
}

} // namespace
} // namespace fin
