#include "receipts/stockin/ReceiptStates.h"

#include <gtest/gtest.h>

namespace fin {
namespace {

const QVariant kNull;
const QVariant kDay(QStringLiteral("2026-06-01"));

TEST(ReceiptStates, OneStatePerReceiptInTheOrderOfItsColumns)
{
    struct Case
    {
        const char *expected;
        QVariant writtenOff, voided, issued, collected;
    } cases[] = {
        {"已核销", kDay, kDay, kDay, kDay},
        {"已核销", kDay, kNull, kNull, kNull},
        {"已作废", kNull, kDay, kDay, kNull},
        {"已作废", kNull, kDay, kNull, kNull},
        {"未使用", kNull, kNull, kNull, kNull},
        // A collection date without an issue date: still not used.
        {"未使用", kNull, kNull, kNull, kDay},
        {"预开", kNull, kNull, kDay, kNull},
        {"已使用", kNull, kNull, kDay, kDay},
        // Empty text is no date.
        {"未使用", QVariant(QString()), QVariant(QString()), QVariant(QString()), kNull},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(receiptStateText(c.writtenOff, c.voided, c.issued, c.collected),
                  QString::fromUtf8(c.expected));
    }
}

TEST(ReceiptStates, VoucherStateFollowsSubmissionAuditAndDecision)
{
    const QVariant number(QStringLiteral("SK-0001"));
    struct Case
    {
        const char *expected;
        bool approved; // counts as approved for the write-off
        QVariant voucher, submitted, audited, decision;
    } cases[] = {
        // A voucher number that no 收入凭证 row has joins as an empty number.
        {"未获取凭证", false, kNull, kDay, kDay, QVariant(1)},
        {"收款凭证未提交", false, number, kNull, kNull, kNull},
        {"审批中", false, number, kDay, kNull, QVariant(1)},
        {"审批通过", true, number, kDay, kDay, QVariant(1)},
        {"审批未通过", false, number, kDay, kDay, QVariant(0)},
        // An audited voucher without a decision is not approved.
        {"审批未通过", false, number, kDay, kDay, kNull},
        {"审批未通过", false, number, kDay, kDay, QVariant(QString())},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(voucherStateText(c.voucher, c.submitted, c.audited, c.decision),
                  QString::fromUtf8(c.expected));
        if (!c.voucher.isNull()) {
            EXPECT_EQ(voucherApproved(c.audited, c.decision), c.approved) << c.expected;
        }
    }
}

} // namespace
} // namespace fin
