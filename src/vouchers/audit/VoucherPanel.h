#pragma once

#include "VoucherAudit.h"
#include "db/VoucherBalance.h"
#include "platform/db/Database.h"
#include "platform/rules/Money.h"
#include "vouchers/collection/CollectionVoucher.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace fin {

struct VoucherPanelLine
{
    QString summary;
    QString accountCode;
    QString accountName;
    Money debit;
    Money credit;
    // "有误：" and the value as stored where an amount cannot be read (its
    // amount is then zero and the voucher's unreadable says why).
    QString debitMark;
    QString creditMark;
};

// One page of the panel: seven slots, the lines of the page and its totals.
struct VoucherPanelPage
{
    std::vector<VoucherPanelLine> lines; // at most seven
    Money debit;
    Money credit;
};

// An income voucher as the audit panel shows it: the header, the lines in the
// order they were written (the printed voucher's order) and the audit state.
// Each line's amounts are read in whole cents, as shown, so that the totals and
// the page sums add the cents the lines show (and the upload's import lines).
struct VoucherPanelData
{
    static constexpr int SlotsPerPage = 7;

    qint64 id = 0;
    QString number;
    QString departmentName; // the code when the department has no row
    QDate date;
    QString method; // empty for a transfer voucher
    QDate submitted;
    QString maker;
    bool transfer = false;
    bool voided = false;
    bool decided = false;
    bool rejected = false; // decided with 审批同意 false; NULL counts as approved
    std::vector<VoucherPanelLine> lines;
    Money debitTotal;
    Money creditTotal;
    // Why the voucher can be neither approved nor printed, naming the voucher,
    // its department and the line whose amount cannot be read (a value beyond
    // the range); empty when every amount reads. It can still be rejected.
    QString unreadable;
    // Why the upload would refuse the voucher's lines as they stand
    // (VoucherBalance::uploadImbalance), naming the voucher and its
    // department; empty when they balance, or when an amount cannot be read.
    QString unbalanced;

    int pageCount() const;
    // Page n, from 1; empty slots are not in lines.
    VoucherPanelPage page(int n) const;
    // "<number>-01" for page 1.
    QString pageNumber(int n) const;
    // Approve and reject may be used: not rejected and not void.
    bool canDecide() const { return !rejected && !voided; }
    // Why 同意 is refused, naming the voucher and telling the auditor to
    // reject it; empty when the voucher may be approved. A voucher the
    // upload would refuse is never approved: once approved it would stop the
    // upload of its department's vouchers.
    QString approvalRefusal() const;
    // Why 打印凭证 is refused: an amount that cannot be read; empty otherwise.
    QString printRefusal() const;
    ShownAuditState shownState() const
    {
        return decided ? ShownAuditState::Approved : ShownAuditState::Pending;
    }
    // "通过审核", "未通过审核", or empty while pending.
    QString resultText() const;
    QString kindText() const;
    // The voucher to print as collection vouchers, with the header texts the
    // panel shows; attachments is the receipt count as shown (empty when the
    // voucher lists no receipts).
    CollectionVoucherEntry collectionEntry(const QString &attachments) const;
};

// The voucher with its lines (none too), or nothing when the ID has no voucher.
std::optional<VoucherPanelData> loadVoucherPanel(Database &db, qint64 voucherId);

} // namespace fin
