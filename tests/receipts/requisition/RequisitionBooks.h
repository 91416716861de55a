#pragma once

#include "platform/db/Database.h"
#include "platform/rules/Money.h"

#include <QDateTime>
#include <QString>

namespace fin::test {

// The demo's receipt-manager group of that name.
inline int groupNamed(Database &db, const QString &name)
{
    return db.scalar(QStringLiteral("SELECT 管理人ID FROM 票据管理人组 WHERE 名称 = ?"), {name})
        .toInt();
}

// A book in a group's stock with one receipt per number from first to last,
// padded to width digits, each of amount (none when amount is negative).
inline void addBook(Database &db, int group, const QString &book, const QString &type, int first,
                    int last, int width, double amount = -1, const QString &machine = {},
                    const QString &state = QStringLiteral("在库"),
                    const QDate &stocked = QDate(2026, 3, 2))
{
    auto pad = [&](int n) { return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')); };
    db.execute(QStringLiteral("INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号, 份数,"
                              " 起始编号, 终止编号, 入库时间, 状态, 税控机编号, 税控)"
                              " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {group, book, type, last - first + 1, pad(first), pad(last), stocked, state,
                machine.isEmpty() ? QVariant() : QVariant(machine), machine.isEmpty() ? 0 : 1});
    for (int n = first; n <= last; ++n) {
        db.execute(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号, 金额) VALUES (?, ?, ?)"),
                   {book, pad(n), amount < 0 ? QVariant() : Money::fromDouble(amount).toVariant()});
    }
}

} // namespace fin::test
