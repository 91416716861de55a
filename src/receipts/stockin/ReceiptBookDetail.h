#pragma once

#include "platform/db/Database.h"
#include "platform/rules/Money.h"
#include "receipts/stockin/ReceiptStates.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace fin {

// One receipt book with its receipts, as the detail window reads it. Reads only.

// The billing-line columns a receipt type may show, in the order the grid shows
// them; each is a column of 票据开票数据.
const QStringList &billingColumnNames();

struct BookTypeInfo
{
    bool fixedValue = false; // 定额: the receipts show on a face-value card
    Money faceValue;
    QString kind;               // 类别
    QStringList billingColumns; // the columns its billing lines show, in grid order
};

enum class ReceiptFilter { All, Issued, NotIssued, Voided, PreIssued, ByIssueDate };

struct ReceiptSelection
{
    QString bookNumber; // as typed
    ReceiptFilter filter = ReceiptFilter::All;
    QDate from, to; // ByIssueDate: issued on these days, ends included
};

struct ListedReceipt
{
    qint64 id = 0;
    QString number;
    QString state;        // receiptStateText
    QString voucherState; // "已使用" only: tests 1 to 3 of the voucher rule
};

// One issued receipt and its billing lines.
struct ReceiptIssue
{
    QString payer;
    QString issueDate;
    QString total;
    QString department; // the issuing department's name, its code when it has none
    QString issuer;
    std::vector<QStringList> lines; // the values of the asked columns, in their order
};

// The texts of a value as the lists show it: empty for none, a day without its
// time of midnight, amounts without trailing zeros.
QString dateCellText(const QVariant &v);
QString amountCellText(const QVariant &v);

class ReceiptBookDetail
{
public:
    explicit ReceiptBookDetail(Database &db)
        : m_db(db)
    {}

    // The book's receipt type; none when no book has that number (or its type is
    // unknown).
    std::optional<BookTypeInfo> bookType(const QString &bookNumber);
    // The receipts of the selection, in number order.
    std::vector<ListedReceipt> receipts(const ReceiptSelection &selection);
    // The detailed list: per receipt the texts of the columns 票据号码 to 票据状态.
    std::vector<QStringList> detailedRows(const ReceiptSelection &selection);
    // The receipt with that ID and its billing lines in the given columns
    // (names from billingColumnNames()); none when it has no billing line. With
    // no column, nothing is read.
    std::optional<ReceiptIssue> issue(qint64 receiptId, const QStringList &columns);

private:
    QString filterSql(const ReceiptSelection &selection, QVariantList &params) const;
    QString numberOrder() const;

    Database &m_db;
};

} // namespace fin
