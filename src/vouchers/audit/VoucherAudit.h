#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <stdexcept>

#include <vector>

namespace fin {

// A voucher node of the audit trees: the text starts with the voucher number and
// a blank.
struct AuditVoucherNode
{
    qint64 id = 0;
    QString number;
    QString text;
};

// A root of the audit trees: one department name (departments sharing a name
// share a root) with its vouchers, by department code, newest submission first.
struct AuditDepartmentNode
{
    QString name;
    std::vector<AuditVoucherNode> vouchers;
};

// The audit state a voucher was shown in; a decision only applies while the
// voucher is still in it.
enum class ShownAuditState { Pending, Approved };

struct AuditDecisionRequest
{
    qint64 voucherId = 0;
    QString voucherNumber;
    ShownAuditState shown = ShownAuditState::Pending;
    bool approve = true;
    QString postCode; // the deciding post; it must still hold 凭证审核 for the department
    QDateTime now;    // from Clock: approval keeps the time, rejection the day
};

// An approval refused inside its transaction: the voucher's lines, read there,
// hold an amount that cannot be read or would be refused by the upload
// (VoucherPanelData::approvalRefusal). Nothing is written; the text names the
// voucher and why.
class ApprovalRefused : public std::runtime_error
{
public:
    explicit ApprovalRefused(const QString &text)
        : std::runtime_error(text.toStdString())
        , m_text(text)
    {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

enum class AuditDecisionResult {
    Decided,
    Changed // decided, voided or withdrawn elsewhere, or the right is gone: nothing written
};

// The income voucher audit: which vouchers a post may audit and the decisions.
// A post audits the departments that a receipt-manager group of which it is an
// active member (结束日期 empty) with 凭证审核 = 1 manages.
class VoucherAudit
{
public:
    explicit VoucherAudit(Database &db)
        : m_db(db)
    {}

    // Submitted vouchers not yet audited, of every budget-transfer value. Every
    // department of the post with any voucher has a root.
    std::vector<AuditDepartmentNode> pendingTree(const QString &postCode);
    // Vouchers submitted from the start day to the end of the end day, budget
    // transfer 0 only, with their audit state in the text.
    std::vector<AuditDepartmentNode> queriedTree(const QString &postCode, const QDate &from,
                                                 const QDate &to);
    // Department names containing the keyword, as the keyword search lists them.
    QStringList departmentsLike(const QString &keyword);

    // One transaction: the voucher row, guarded by the state shown, then on a
    // rejection the receipts' links to the number. An approval reads the
    // voucher's lines there and throws ApprovalRefused for lines it may not
    // approve (they may have changed since they were shown).
    AuditDecisionResult decide(const AuditDecisionRequest &request);

    // The SQL condition "the post may audit the department in column", with the
    // post as its one parameter.
    static QString rightCondition(const QString &departmentColumn);

private:
    std::vector<AuditDepartmentNode> tree(const QString &postCode, const QString &voucherFilter,
                                          const QVariantList &filterParams, bool withState);

    Database &m_db;
};

} // namespace fin
