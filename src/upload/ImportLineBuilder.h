#pragma once

#include "upload/UploadLines.h"

#include "platform/db/Database.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace fin {

class Prompter;

// A value of the package's second accounting dimension.
struct DimensionValue
{
    QString dimensionClass; // 核算项目2
    QString code;           // 编码2
    QString name;           // 名称2
};

// The package's second-dimension values of every company, read once per list
// and matched here: a credit line by a value name its summary contains, a debit
// line by a debit-side value named as its collection method. Of several values
// the first by class, then code, is taken.
class SecondDimensions
{
public:
    void load(Database &db);

    // The value whose name occurs in the raw summary, among the classes listed
    // in 财务部门对应第三方核算项目; 当年 is shown as 本年 and 预收 as 小业主.
    std::optional<DimensionValue> credit(const QString &companyCode, const QString &summary) const;
    // The debit-side (方向 '借方') value named exactly as the collection method.
    std::optional<DimensionValue> debit(const QString &companyCode, const QString &method) const;

private:
    struct Value
    {
        DimensionValue value;
        bool listedClass = false;
        bool debitSide = false;
    };
    QHash<QString, std::vector<Value>> m_byCompany;
};

// The credit line's summary: 增值税额 -> dept + 收增值税销项税额; a summary
// without 收 -> dept + 收 + summary; else dept + summary.
QString creditSummary(const QString &departmentName, const QString &summary);

// Builds the income-voucher entry lines of the import layout, department by
// department: per voucher its credit lines (entries 1..n) and one debit line
// carrying the voucher's total on the collection method's debit account, which
// is what the debit lines it stores add up to, or the voucher is refused. A
// voucher whose credits sum to 0 gets no debit line unless it is the
// department's last one.
class ImportLineBuilder
{
public:
    explicit ImportLineBuilder(Database &db);

    // Reads the start month (throws UploadRefused naming the setting when it is
    // not YYYYMM) and the dimension tables. from and to are days, both included.
    void prepare(const QString &voucherStartMonth, const QDate &from, const QDate &to);

    // Appends the lines of one department. Throws UploadRefused, before any line
    // is appended, when a mapping key the department's vouchers use is held twice.
    // A voucher that cannot be sent (a line whose amount cannot be read, or
    // stored debits that do not balance its credits in cents and as stored) is
    // named in refused(), and from then on no line is appended.
    void buildDepartment(const QString &departmentCode, UploadLines &lines);

    // Vouchers left out for a Null the lines need: "number (column)".
    const QStringList &skipped() const { return m_skipped; }
    // Vouchers that refuse the list, each with why.
    const QStringList &refused() const { return m_refused; }

private:
    Database &m_db;
    SecondDimensions m_dimensions;
    QDate m_startMonth;
    QDate m_from;
    QDate m_to;
    QStringList m_skipped;
    QStringList m_refused;
};

// Puts each voucher's debit line first (entry 1) and its credit lines after it
// (entries 2..). A voucher is a run of lines of one source record and voucher
// number; lines are told by their role. A voucher without a debit line keeps
// its order and numbers. No line is lost or repeated; column 0 keeps 1, 2, ...
void moveDebitEntriesFirst(UploadLines &lines);

// The list command: the lines of the departments in order, debit lines first.
// A refusal or the vouchers left out are told through the prompter; false when
// the list was refused (lines then empty).
bool listIncomeVoucherLines(Database &db, Prompter &prompter, const QString &voucherStartMonth,
                            const QDate &from, const QDate &to, const QStringList &departmentCodes,
                            UploadLines &lines);

} // namespace fin
