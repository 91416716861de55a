// The reads of the slip browser: payment confirmation slips found by their conditions, and their
// lines.
#pragma once

#include "PayMethod.h"
#include "platform/db/Database.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace fin {

// What the slip browser looks for; an empty member sets no condition.
struct SlipFilter
{
    QString methodWord; // "现金", "支票", "网上银行"; empty: every method
    std::optional<std::pair<QDate, QDate>> days; // both days included
    QString department;                          // a form of the slip belongs to it
    QString number;                              // one slip by its number
};

struct SlipListItem
{
    qint64 id = 0;
    QString number;
    QDateTime paid;
    // "现金-2013-00012 [2013/05/20]"
    QString text() const;
};

struct SlipHeader
{
    QString number;
    QDateTime paid;
    QString method;
    QString confirmer;
    QVariant amount;
};

// One line of a slip with the department of its form (empty when none).
struct SlipViewLine
{
    qint64 id = 0;
    QString voucherNo, bank, card, name, unit, purpose, department;
    QVariant amount;
};

// A department the slips can be filtered by (职能部门new), "编号 名称" in the list.
struct FilterDepartment
{
    QString code;
    QString name;
    QString text() const { return code + QLatin1Char(' ') + name; }
};
// Every department by its code.
std::vector<FilterDepartment> filterDepartments(Database &db);

// Slips with at least one line whose voucher number belongs to a form, newest
// first.
std::vector<SlipListItem> listSlips(Database &db, const SlipFilter &filter);
std::optional<SlipHeader> readSlip(Database &db, qint64 id);
// Every line of the slip once, by line id, with its form's department.
std::vector<SlipViewLine> slipViewLines(Database &db, const QString &slip);
// The form holding a voucher number (the lowest id when several).
std::optional<qint64> formOfVoucher(Database &db, const QString &voucherNo);

} // namespace fin
