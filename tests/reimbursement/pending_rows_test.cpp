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

TEST(PendingListTest, AFormReadsBackAsItWasListed)
{
    // Texts in UTF-16 as given (a lone surrogate included), long ones, days
    // beyond what a Julian day of 32 bits holds, no day, marks.
    const auto texts = std::make_shared<const PendingFormTexts>(PendingFormTexts{
        QStringLiteral("日常报销"), QStringLiteral("翠湖"), QStringLiteral("赵磊"), {}, {}, {}});
    const auto marked = std::make_shared<const PendingForm::Marked>(PendingForm::Marked{
        QStringLiteral("有误：abc"), QStringLiteral("1.00"), QStringLiteral("有误")});
    std::vector<PendingForm> forms(4);
    forms[0] = {7,
                QStringLiteral("BX-7"),
                QStringLiteral("o7"),
                QStringLiteral("第一行"),
                QDate(2024, 1, 5),
                QDate(2024, 1, 6),
                Money::fromUnits(1234500),
                Money::fromUnits(74100),
                true,
                texts,
                {}};
    forms[1] = {8,
                QString(QChar(0xD800)) + QStringLiteral("x"),
                {},
                QString(200, QChar(u'摘')),
                QDate::fromJulianDay(Q_INT64_C(5000000000)),
                QDate::fromJulianDay(-Q_INT64_C(3000000000)),
                {},
                {},
                false,
                nullptr,
                {}};
    forms[2] = {9,     {},    QStringLiteral("o9"), {}, QDate(), QDate(1, 1, 1), {}, {}, true,
                texts, marked};
    forms[3] = {-1,
                QStringLiteral("BX-0"),
                {},
                {},
                QDate(9999, 12, 31),
                QDate(),
                Money(),
                Money(),
                false,
                texts,
                {}};
    PendingList list;
    for (const PendingForm &f : forms) {
        list.append(f);
    }
    const auto same = [](const PendingForm &a, const PendingForm &b) {
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.number, b.number);
        EXPECT_EQ(a.voucherNo, b.voucherNo);
        EXPECT_EQ(a.summary, b.summary);
        EXPECT_EQ(a.formDate, b.formDate);
        EXPECT_EQ(a.approvalDate, b.approvalDate);
        EXPECT_EQ(a.amount, b.amount);
        EXPECT_EQ(a.tax, b.tax);
        EXPECT_EQ(a.hasLines, b.hasLines);
        EXPECT_EQ(a.texts, b.texts);
        EXPECT_EQ(a.marked, b.marked);
    };
    ASSERT_EQ(list.size(), forms.size());
    for (size_t r = 0; r < forms.size(); ++r) {
        SCOPED_TRACE(r);
        same(list[r], forms[r]);
        EXPECT_EQ(list.id(r), forms[r].id);
        EXPECT_EQ(list.total(r), forms[r].total());
        EXPECT_EQ(list.hasVoucherNo(r), !forms[r].voucherNo.isEmpty());
        EXPECT_EQ(list.amounts(r).marked, forms[r].marked.get());
    }

    // A voucher numbered since: only that form's voucher number changes.
    list.setVoucherNo(1, QStringLiteral("o8"));
    forms[1].voucherNo = QStringLiteral("o8");
    list.setVoucherNo(0, QString());
    forms[0].voucherNo.clear();
    // A form returned: the rows after it move up.
    list.erase(2);
    forms.erase(forms.begin() + 2);
    ASSERT_EQ(list.size(), forms.size());
    for (size_t r = 0; r < forms.size(); ++r) {
        SCOPED_TRACE(r);
        same(list[r], forms[r]);
        EXPECT_EQ(list.hasVoucherNo(r), !forms[r].voucherNo.isEmpty());
    }
    EXPECT_GT(list.heldBytes(), 0u);
    EXPECT_EQ(PendingList().heldBytes(), 0u);
}

} // namespace
} // namespace fin
