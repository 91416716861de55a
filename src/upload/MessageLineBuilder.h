#pragma once

#include "upload/UploadLines.h"

#include "platform/db/Database.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <utility>
#include <vector>

namespace fin {

class Prompter;

// A department as the lists take it.
struct UploadDepartment
{
    QString code;
    QString name;
};

// Builds the lines of the message layout (20 columns) that the link to the
// package's interface program sends: payment-voucher lines of paid reimbursement
// forms and transfer-voucher lines of transfer income vouchers, one department
// at a time. A line whose account has no outside account is unmapped (shown
// red); with listUnmapped false such expense and voucher lines are left out.
// A tax line is always listed, red when no department maps its account.
class MessageLineBuilder
{
public:
    explicit MessageLineBuilder(Database &db);

    // Reads the start months (throws UploadRefused naming a setting that is not
    // YYYYMM) and the settlement account names (SystemSetup 现金科目名称 and
    // 银行科目名称, defaults 库存现金 and 银行存款).
    void prepare(const QString &voucherStartMonth, const QString &formStartMonth,
                 bool listUnmapped);

    // Append the department's lines, each amount in whole cents as the
    // vouchers show it. Throw UploadRefused before appending when a mapping key
    // the lines use is held twice, or (transfer lines) when a voucher's lines do
    // not balance in those cents; a failing statement (the attachment count
    // included) throws DbError.
    void buildPaymentLines(const UploadDepartment &department, UploadLines &lines);
    void buildTransferLines(const UploadDepartment &department, UploadLines &lines);

    QString cashLabel() const { return m_cashLabel; }
    QString bankLabel() const { return m_bankLabel; }

private:
    std::vector<QVariantList> paymentRows(const UploadDepartment &department);
    struct OutsideAccount
    {
        QString code;
        QString name;
    };
    QString accountName(const QString &account);
    // The outside account of a tax line: the department's mapping of the
    // account, else another department's. Empty when no department maps it.
    OutsideAccount taxOutsideAccount(const QString &account, const QString &departmentCode);
    int formAttachments(qint64 formId);
    int voucherAttachments(qint64 voucherId);

    Database &m_db;
    QDate m_voucherStart;
    QDate m_formStart;
    bool m_listUnmapped = false;
    QString m_cashLabel;
    QString m_bankLabel;
    QHash<QString, QString> m_accountNames;
    QHash<qint64, int> m_formAttachments;
    QHash<qint64, int> m_voucherAttachments;
};

// The settlement account of a payment line: the form's 外部对应科目 when it is not
// Null (an empty text included), else by the payment method when it is not Null
// (现金 the cash label, any other the bank label), else empty.
QString settlementAccount(const QVariant &outsideAccount, const QVariant &paymentMethod,
                          const QString &cashLabel, const QString &bankLabel);

// The message-layout list: per department its payment lines, then its transfer
// lines. A refusal is told through the prompter; false when refused (lines then
// empty). A database failure throws DbError.
bool listMessageLines(Database &db, Prompter &prompter, const QString &voucherStartMonth,
                      const QString &formStartMonth, bool listUnmapped,
                      const std::vector<UploadDepartment> &departments, UploadLines &lines);

} // namespace fin
