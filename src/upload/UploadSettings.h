#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace fin {

// A list refused before any line was made: a setting that cannot be read, a
// mapping key held twice. The text names what is wrong.
class UploadRefused : public std::runtime_error
{
public:
    explicit UploadRefused(const QString &text)
        : std::runtime_error(text.toStdString())
        , m_text(text)
    {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

// The SystemSetup codes of the upload.
namespace UploadSetting {
inline const QString VoucherStartMonth = QStringLiteral("财务凭证起始年月");
inline const QString FormStartMonth = QStringLiteral("报销单报批起始年月");
inline const QString InterfaceAddress = QStringLiteral("财务凭证接口IP");
inline const QString CashAccountName = QStringLiteral("现金科目名称");
inline const QString BankAccountName = QStringLiteral("银行科目名称");
} // namespace UploadSetting

// The Value of a SystemSetup row; nullopt when the row is missing or its Value Null.
std::optional<QString> readSystemSetting(Database &db, const QString &code);

// The start months the lists begin from. missing is the message naming the
// first one not set (the voucher start month first), empty when both are.
struct UploadStartMonths
{
    QString voucher;
    QString form;
    QString missing;
};
UploadStartMonths readUploadStartMonths(Database &db);

// The interface program's address; nullopt when its SystemSetup row is
// missing, empty when its Value is Null.
std::optional<QString> readInterfaceAddress(Database &db);

// The day of a date column: ISO texts (SQLite) are read directly, anything else
// as variantToDate reads it. Invalid for Null.
QDate dayOf(const QVariant &value);

// "YYYYMM" -> the first day of that month; nullopt for any other text.
std::optional<QDate> parseStartMonth(const QString &value);

// The first day of the month a start-month setting names; throws UploadRefused
// naming the setting when its value is not six digits of a year and a month.
QDate startMonthOrRefuse(const QString &code, const QString &value);

// Refuses the list (UploadRefused naming the table and key) when the mapping
// table holds the key in more than one row. table and columns are names from our
// code; the key values are bound.
void refuseDuplicateKey(Database &db, const QString &table, const QStringList &columns,
                        const QStringList &keys);

// Refuses the list (UploadRefused) over approved vouchers that cannot be sent,
// each named in vouchers with why, telling how such a voucher goes back to
// its maker: only the audit's 不同意 takes an approved voucher off the upload.
[[noreturn]] void refuseVouchers(const QStringList &vouchers);

} // namespace fin
