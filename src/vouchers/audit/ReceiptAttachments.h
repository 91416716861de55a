#pragma once

#include "platform/db/Database.h"
#include "platform/rules/Money.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace fin {

// One display item of a summary from position k of its comma pieces: a run of
// consecutive months "202001-202003", a single month, or the piece unchanged
// when it is no month. On return k names the last piece the item covers.
QString CompressMonthRun(int &k, const QStringList &pieces);
// A summary as the audit window shows it: a text with commas becomes
// "[item],[item]"; an empty trailing piece is dropped.
QString compressSummary(const QString &summary);

// A receipt number text of an attachment: one number with an optional marker
// such as "(退票)", or a range "first-last" (a marker after it is dropped).
struct ReceiptNumberText
{
    bool range = false;
    QString number;   // single receipt: the text before the marker
    qint64 first = 0; // range ends, when both read as numbers
    qint64 last = 0;
    bool numeric = true; // false: a range end is not a number
    static ReceiptNumberText parse(const QString &text);
};

// One row of the attachment list: a billing line of a receipt, or a charge item
// of a range. A range's listed amount is shown once, on its first item row.
struct AttachmentRow
{
    qint64 attachmentId = 0;
    QString book;
    QString number; // as stored, marker or range included
    QString payer;
    QString item;
    QString summary; // shortened; empty for a range
    QDate issued;
    bool amountsShown = true;
    Money amount;
    Money tax;
    Money income;
    QString issuer;
    QString collector;
    QDate collected; // empty for a pre-issued receipt
    // "有误：" and the value as stored when an amount or tax of the row cannot
    // be read: shown in place of its amounts, which are then zero.
    QString unreadable;
};

struct AttachmentList
{
    std::vector<AttachmentRow> rows;
    Money amountTotal;
    Money taxTotal;
    Money incomeTotal;
    // The first row's unreadable mark: the totals cannot be told and show it.
    QString unreadable;
    // The number of receipts: 1 for each listed receipt, b - a + 1 for a range.
    qint64 count = 0;

    // The count as the voucher shows and prints it: empty when no receipt is
    // listed.
    QString countText() const { return rows.empty() ? QString() : QString::number(count); }
};

// The receipts collected on a voucher, by issue date. A stored amount that
// cannot be read marks its row (and the totals), never the whole list.
AttachmentList loadVoucherAttachments(Database &db, qint64 voucherId);

// A billing line of a receipt, or a group of a range's equal lines.
struct BillingLine
{
    QString item;
    QString summary; // shortened
    QString unit;
    QString quantity;
    Money price;
    Money amount;
    Money tax;
    QString account;
    // As AttachmentRow's: a price, amount or tax that cannot be read.
    QString unreadable;
};

struct BillingLines
{
    std::vector<BillingLine> lines;
    Money amountTotal;
    Money taxTotal;
    QString unreadable; // as AttachmentList's
    QString error;      // a range end that is no number
};

// What was billed on a receipt (by number within its book) or on a range
// (lines grouped by item, summary, unit, amount and account).
BillingLines loadBillingLines(Database &db, const QString &book, const QString &numberText);

} // namespace fin
