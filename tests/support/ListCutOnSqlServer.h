#pragma once

#include "platform/db/Database.h"
#include "support/LoginListener.h"

#include <QJsonArray>
#include <QStringList>

#include <memory>

namespace fin::test {

// A desk on the loopback SQL Server stand-in, through the ODBC driver it is
// installed with: the desk's statement holding listText is answered with
// 2,000 rows, and the link hangs up halfway through them, as a network that
// breaks while a long list comes. Every other statement is answered with no
// rows.
struct ListCutOnSqlServer
{
    explicit ListCutOnSqlServer(const QString &listText)
        : listener({QStringLiteral("--serve"), QStringLiteral("--rows-for"), listText,
                    QStringLiteral("--drop-midway"), listText})
    {
        if (listener.port() > 0) {
            db = Database::open(servedSpec(listener));
        }
    }

    // What reached the server after the link broke, up to a read the desk
    // now runs on a new session: each batch's text, each call's texts, each
    // transaction request. Empty when the link never broke.
    QStringList afterTheCut()
    {
        const QString probe = QStringLiteral("select 'test'");
        db->scalar(probe);
        QStringList seen;
        bool cut = false;
        for (QJsonObject o = listener.next(); !o.isEmpty(); o = listener.next()) {
            if (o.contains(QStringLiteral("dropped"))) {
                cut = true;
                continue;
            }
            if (!cut) {
                continue;
            }
            if (o.value(QStringLiteral("batch")).toString() == probe) {
                break;
            }
            if (o.contains(QStringLiteral("transaction"))) {
                seen << o.value(QStringLiteral("transaction")).toString();
            } else if (o.contains(QStringLiteral("batch"))) {
                seen << o.value(QStringLiteral("batch")).toString();
            } else {
                for (const QJsonValue p : o.value(QStringLiteral("params")).toArray()) {
                    seen << p.toObject().value(QStringLiteral("value")).toString();
                }
            }
        }
        return cut ? seen : QStringList{QStringLiteral("(the link never broke)")};
    }

    // Whether any of what reached the server after the cut begins a
    // transaction or changes a row.
    static bool anyWrite(const QStringList &seen)
    {
        for (const QString &s : seen) {
            for (const char *word : {"BEGIN", "INSERT", "UPDATE", "DELETE", "never broke"}) {
                if (s.contains(QLatin1String(word), Qt::CaseInsensitive)) {
                    return true;
                }
            }
        }
        return false;
    }

    LoginListener listener;
    std::unique_ptr<Database> db;
};

} // namespace fin::test
