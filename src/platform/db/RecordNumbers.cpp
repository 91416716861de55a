/*
 * Hands out the next record number as the column's maximum plus one inside the caller's
 * transaction, and builds the number's text from prefix, year and zero-filled serial.
 */
#include "RecordNumbers.h"

#include "platform/rules/TextRules.h"

#include <QRegularExpression>

namespace fin {

namespace {

void checkName(const QString &name)
{
    // The names are joined into SQL text, so only word characters pass; Unicode word characters
    // let names such as 年份 through.
    static const QRegularExpression re(QStringLiteral("^\\w+$"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    if (!re.match(name).hasMatch()) {
        throw DbError(QStringLiteral("bad table or column name"));
    }
}

} // namespace

qint64 nextSerial(Database &db, const QString &table, const QString &column, const QString &where,
                  const QVariantList &params)
{
    checkName(table);
    checkName(column);
    // The hold on the number lasts only until the transaction ends, so a number taken outside one
    // could be taken twice.
    if (db.transactionDepth() == 0) {
        throw DbError(QStringLiteral("record numbers are taken inside a transaction"));
    }
    if (db.backend() == Backend::PostgreSQL) {
        db.query(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?))"),
                 {table + QLatin1Char('.') + column});
    }
    const QString sql = db.dialect().recordNumberMax(column, table, where);
    const QVariant max = db.scalar(sql, params);
    // A table without matching rows gives a NULL maximum, so numbering starts at 1.
    if (max.isNull() || !max.isValid()) {
        return 1;
    }
    return static_cast<qint64>(valueOfText(max.toString())) + 1;
}

QString formatRecordNumber(const QString &prefix, const QString &yearText, qint64 serial, int width)
{
    // Width 4 gives the pattern "0000": "PL-", "24", 7 becomes "PL-240007".
    return prefix + yearText + formatWithPattern(serial, QString(width, QLatin1Char('0')));
}

} // namespace fin
