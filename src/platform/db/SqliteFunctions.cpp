#include "platform/db/SqliteFunctions.h"

#include "platform/base/DbError.h"
#include "platform/db/SqliteBulk.h"
#include "platform/rules/Money.h"

#include <sqlite3.h>

#include <optional>

namespace fin::detail {

namespace {

// The value in whole cents exactly as a list of the desk reads and shows it,
// so that the server's sum of a sheet's lines is the sum the desk pays.
void wholeCents(sqlite3_context *context, int, sqlite3_value **args)
{
    sqlite3_value *v = args[0];
    // The amounts of every day read without a QVariant, as fromVariant reads
    // them: a sheet's lines are summed row by row.
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        sqlite3_result_int64(context, 0);
        return;
    case SQLITE_INTEGER:
        if (const sqlite3_int64 yuan = sqlite3_value_int64(v);
            yuan > -1000000000 && yuan < 1000000000) {
            sqlite3_result_int64(context, yuan * 100);
            return;
        }
        break;
    case SQLITE_FLOAT:
        if (const std::optional<Money> amount = Money::fromPlainDouble(sqlite3_value_double(v))) {
            sqlite3_result_int64(context, amount->roundedToCents().units() / 100);
            return;
        }
        break;
    default:
        break;
    }
    try {
        sqlite3_result_int64(context,
                             Money::fromVariantInCents(sqliteValueAsVariant(v)).units() / 100);
    } catch (const AmountError &) {
        sqlite3_result_null(context);
    }
}

} // namespace

void registerSqliteFunctions(sqlite3 *db)
{
    const int code = sqlite3_create_function_v2(
        db, SqliteWholeCentsFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
        nullptr, wholeCents, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
        throw DbError(QStringLiteral("SQLite 拒绝了函数 %1：%2")
                          .arg(QLatin1String(SqliteWholeCentsFunction),
                               QString::fromUtf8(sqlite3_errstr(code))));
    }
}

} // namespace fin::detail
