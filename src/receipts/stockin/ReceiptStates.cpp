/*
 * Turns a receipt's raw columns into state texts: the receipt's own state, its voucher's approval
 * state, and whether that voucher counts as approved, all resting on one test of whether a column
 * is set.
 */
#include "receipts/stockin/ReceiptStates.h"

namespace fin {

namespace {

bool isSet(const QVariant &v)
{
    // Blank text such as "  " counts as unset, the same as NULL.
    return v.isValid() && !v.isNull() && !v.toString().trimmed().isEmpty();
}

// A flag column: set and not zero (texts such as "true" count as set).
bool isTrue(const QVariant &v)
{
    if (!isSet(v)) {
        return false;
    }
    bool number = false;
    const double d = v.toString().trimmed().toDouble(&number);
    // Numeric text is true when not zero; other text falls to QVariant::toBool, where only empty,
    // "0" and "false" are false.
    return number ? d != 0 : v.toBool();
}

} // namespace

QString receiptStateText(const QVariant &writtenOffDate, const QVariant &voidDate,
                         const QVariant &issueDate, const QVariant &collectionDate)
{
    // The first test that holds wins, so a written-off receipt that also has a void date reads
    // "已核销".
    if (isSet(writtenOffDate)) {
        return QStringLiteral("已核销");
    }
    if (isSet(voidDate)) {
        return QStringLiteral("已作废");
    }
    if (!isSet(issueDate)) {
        return QStringLiteral("未使用");
    }
    if (!isSet(collectionDate)) {
        return QStringLiteral("预开");
    }
    return QStringLiteral("已使用");
}

QString voucherStateText(const QVariant &voucherNumber, const QVariant &submittedDate,
                         const QVariant &auditDate, const QVariant &approved, int firstTest,
                         int lastTest)
{
    const int test = !isSet(voucherNumber)   ? 1
                     : !isSet(submittedDate) ? 2
                     : !isSet(auditDate)     ? 3
                     : isTrue(approved)      ? 4
                                             : 5;
    // Example: voucher number and 交审日期 set but 审批日期 empty gives test 3; a caller passing 4 and 5
    // then gets empty text.
    if (test < firstTest || test > lastTest) {
        return {};
    }
    static const char *const texts[] = {"未获取凭证", "收款凭证未提交", "审批中", "审批通过",
                                        "审批未通过"};
    return QString::fromUtf8(texts[test - 1]);
}

bool voucherApproved(const QVariant &auditDate, const QVariant &approved)
{
    if (!isSet(auditDate) || !isSet(approved)) {
        return false;
    }
    bool number = false;
    const double d = approved.toString().trimmed().toDouble(&number);
    // Only a numeric 1 counts here, whereas the state text accepts any non-zero value as approved.
    return number ? d == 1 : approved.toBool();
}

} // namespace fin
