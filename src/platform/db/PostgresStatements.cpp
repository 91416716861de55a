/*
 * Prepares statements through libpq under a name and runs them with each value sent as a protocol
 * parameter. numberedPlaceholders turns the '?' marks into "$1", "$2", ... before postgresPrepare
 * sends the text, leaving the parameter types to the server. postgresExecutePrepared writes every
 * value's text into one buffer and hands libpq a pointer per parameter. postgresDeallocate frees
 * the name again. Every failure comes back through driverError as a QSqlError shaped like one from
 * Qt's driver.
 */
#include "platform/db/PostgresStatements.h"

#include "platform/db/PostgresCopy.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <vector>

namespace fin::detail {

namespace {

// An error in the form Qt's driver gives a statement's: libpq's message with
// the SQLSTATE after it, the SQLSTATE as the native code, and the step that
// failed as Qt's driver names it.
QSqlError driverError(PGconn *conn, const PGresult *res, const char *step)
{
    // libpq's message is always used; the SQLSTATE is added only when there is a result to read it
    // from.
    QString text = QString::fromUtf8(PQerrorMessage(conn));
    QString code;
    if (res) {
        code = QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE));
        text += QStringLiteral("(%1)").arg(code);
    }
    return QSqlError(QStringLiteral("QPSQL: ") + QLatin1String(step), text,
                     QSqlError::StatementError, code);
}

} // namespace

QString numberedPlaceholders(const QString &sql)
{
    QString out;
    // Leaves room for the extra characters of "$n" marks: a quarter more than the input.
    out.reserve(sql.size() + sql.size() / 4);
    QChar closingQuote;
    int next = 1;
    for (const QChar c : sql) {
        // Inside quotes every character, a '?' too, is copied until the same quote comes again.
        if (!closingQuote.isNull()) {
            if (c == closingQuote) {
                closingQuote = QChar();
            }
            out += c;
        } else if (c == u'?') {
            // Example: "a = ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c = $2".
            out += QLatin1Char('$') + QString::number(next++);
        } else {
            if (c == u'\'' || c == u'"' || c == u'`') {
                closingQuote = c;
            }
            out += c;
        }
    }
    return out;
}

std::optional<QSqlError> postgresPrepare(PGconn *conn, const QByteArray &name, const QString &sql)
{
    PGresult *res = PQprepare(conn, name.constData(),
                              numberedPlaceholders(sql).toUtf8().constData(), 0, nullptr);
    std::optional<QSqlError> error;
    if (PQresultStatus(res) != PGRES_COMMAND_OK) {
        error = driverError(conn, res, "Unable to prepare statement");
    }
    PQclear(res);
    return error;
}

std::optional<QSqlError> postgresExecutePrepared(PGconn *conn, const QByteArray &name,
                                                 const QVariantList &values, int &changed)
{
    // Every value's text, each ended by a NUL, in one buffer; the pointers are
    // taken once it is whole.
    QByteArray texts;
    // -1 marks a NULL value; its pointer stays null, which libpq sends as SQL NULL.
    std::vector<qsizetype> starts(std::size_t(values.size()), -1);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const qsizetype at = texts.size();
        if (appendParameterValue(texts, values[i])) {
            starts[std::size_t(i)] = at;
            texts.append('\0');
        }
    }
    // The pointers are taken only now, because appending to texts may move its data.
    std::vector<const char *> pointers(starts.size(), nullptr);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        if (starts[i] >= 0) {
            pointers[i] = texts.constData() + starts[i];
        }
    }
    // No types, lengths or formats are given, so every parameter and the result go as text.
    PGresult *res = PQexecPrepared(conn, name.constData(), int(pointers.size()), pointers.data(),
                                   nullptr, nullptr, 0);
    std::optional<QSqlError> error;
    const ExecStatusType status = PQresultStatus(res);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        // PQcmdTuples gives an empty text for a command without a row count, and atoi turns that
        // into 0.
        changed = std::atoi(PQcmdTuples(res));
    } else {
        error = driverError(conn, res, "Unable to create query");
    }
    PQclear(res);
    return error;
}

void postgresDeallocate(PGconn *conn, const QByteArray &name)
{
    // The result is cleared unread, so a failed DEALLOCATE passes silently.
    PQclear(PQexec(conn, (QByteArrayLiteral("DEALLOCATE ") + name).constData()));
}

} // namespace fin::detail
