#pragma once

#include "vouchers/layout/VoucherPage.h"

#include <QDate>
#include <QString>
#include <QWidget>

#include <vector>

namespace fin {

class Database;
class Session;

// What the income voucher audit window hands to the collection voucher window.
struct CollectionVoucherEntry
{
    qint64 voucherId = 0;    // 收入凭证.ID
    QString number;          // 凭证编号; pages print number-01, number-02, ...
    QDate date;              // 凭证日期 (invalid: none)
    QString department;      // the collecting department's name (核算单位)
    QString method;          // 收款方式; empty for a transfer voucher
    QString submitted;       // 交审日期 as shown (not printed)
    QString attachments;     // receipts collected on the voucher (附件张数)
    QString maker;           // "制单人：" and 制单人
    QString approver;        // the approver text (审批)
    QString creditTotalLine; // "贷方总计：" + whole-voucher credit total + "元"
    QString debitTotalLine;  // "借方总计：" + whole-voucher debit total + "元"
};

// One line of an income voucher as the page grid holds it: texts, and amounts
// in whole cents as printed (NULL as zero).
struct CollectionLine
{
    QString summary;
    QString accountCode;
    QString accountName;
    Money credit;
    Money debit;
};

// A collection page: its voucher number and up to seven lines.
struct CollectionPage
{
    QString number;
    std::vector<CollectionLine> lines;
};

// The voucher's lines in ID order (bound voucher ID).
std::vector<CollectionLine> readCollectionLines(Database &db, qint64 voucherId);
// Seven lines a page; a voucher without lines has one empty page. Page p is
// numbered number + "-" + p in two digits at least.
std::vector<CollectionPage> cutCollectionPages(const QString &number,
                                               const std::vector<CollectionLine> &lines);

// Fills a page: header slotTexts, seven table rows, page sums, capitals and the
// total lines under 审批. The page sums and the capitals add the cents the cells
// print; the total lines are the entry's, which adds the voucher's lines so.
void fillCollectionPage(VoucherPage &page, const CollectionPage &data,
                        const CollectionVoucherEntry &entry);

// Opens the collection voucher window (modal, maximised) for a voucher.
void showCollectionVoucher(Session &session, const CollectionVoucherEntry &entry, QWidget *parent);

} // namespace fin
