#pragma once

#include <QString>
#include <QVariant>

namespace fin {

// States the receipt windows read from a receipt's columns; none is stored.
// A column counts as set when it is neither NULL nor empty text.

// The state of one receipt (票据), tested in this order: "已核销" (核销日期 set),
// "已作废" (作废日期 set), "未使用" (开票日期 empty), "预开" (收款日期 empty),
// otherwise "已使用".
QString receiptStateText(const QVariant &writtenOffDate, const QVariant &voidDate,
                         const QVariant &issueDate, const QVariant &collectionDate);

// The state of the income voucher (收入凭证) a receipt's voucher number was
// joined to: "未获取凭证" (no voucher row: the joined 凭证编号 is empty),
// "收款凭证未提交" (交审日期 empty), "审批中" (审批日期 empty), "审批通过"
// (审批同意 non-zero), otherwise "审批未通过" (0 or empty). A reader that shows
// only some of these states passes the range of tests it shows (1 to 5, in
// that order) and gets an empty text when the state found lies outside it.
QString voucherStateText(const QVariant &voucherNumber, const QVariant &submittedDate,
                         const QVariant &auditDate, const QVariant &approved, int firstTest = 1,
                         int lastTest = 5);

// A voucher counts as approved when 审批日期 is set and 审批同意 is 1.
bool voucherApproved(const QVariant &auditDate, const QVariant &approved);

} // namespace fin
