#include "platform/db/Database.h"

#include "platform/db/BatchValue.h"
#include "platform/db/BoundValues.h"
#include "platform/db/PostgresCopy.h"

#include <QRegularExpression>

#include <algorithm>

// Inserting many rows at once (Database::insertRows and its ways in on each
// back end).
namespace fin {

namespace {

// Table and column names are identifiers of our code; checked before anything
// goes to the server.
void checkNames(const QString &table, const QStringList &columns)
{
    static const QRegularExpression name(QStringLiteral("^\\w+$"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    if (columns.isEmpty() || !name.match(table).hasMatch()) {
        throw DbError(QStringLiteral("bad table or column name"));
    }
    for (const QString &c : columns) {
        if (!name.match(c).hasMatch()) {
            throw DbError(QStringLiteral("bad table or column name"));
        }
    }
}

// Every row as wide as the column list, and the names sound. (A text holding
// U+0000 is refused by each way in as it encodes or binds the text.)
void checkBatch(const QString &table, const QStringList &columns,
                const std::vector<QVariantList> &rows)
{
    checkNames(table, columns);
    for (const QVariantList &row : rows) {
        if (row.size() != columns.size()) {
            throw DbError(QStringLiteral("a row has %1 values for %2 columns")
                              .arg(row.size())
                              .arg(columns.size()));
        }
    }
}

// Rows to a statement on SQL Server, which takes at most 2,100 values and 1,000
// rows in one statement.
int rowsPerStatement(qsizetype width)
{
    return static_cast<int>(std::max<qsizetype>(1, std::min<qsizetype>(500, 2000 / width)));
}

// The rows of a batch, all or nothing: one COPY on PostgreSQL, SQLite's own
// statements bound by index there, multi-row statements elsewhere. typed: the
// same rows as BatchValues, which SQLite binds as they stand.
void insertBatch(Database &db, const QString &table, const QStringList &columns, qsizetype rowCount,
                 const Database::RowSource &rows, const Database::BatchRowFiller *typed = nullptr)
{
    if (rowCount <= 0) {
        return;
    }
    const qsizetype width = columns.size();
    const QString names = columns.join(QStringLiteral(", "));
    Transaction tx(db);
    switch (db.backend()) {
    case Backend::PostgreSQL: {
        // About 64 KB of rows at a time.
        qsizetype next = 0;
        std::vector<QVariant> scratch(width);
        const auto nextPiece = [&](QByteArray &piece) {
            while (next < rowCount && piece.size() < 64 * 1024) {
                detail::appendCopyRow(piece, rows(next++, scratch.data()), width);
            }
        };
        db.copyIn(QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, names), nextPiece);
        break;
    }
    case Backend::SQLite: {
        // What SQL Server would be sent for these rows.
        const int perStatement = rowsPerStatement(width);
        const QString one = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(table, names, placeholderList(width));
        for (const qsizetype n :
             {std::min<qsizetype>(perStatement, rowCount), rowCount % perStatement}) {
            if (n > 0) {
                Database::noteStatement(db.backend(), one,
                                        SqlDialect::multiRowInsert(table, columns, n));
            }
        }
        if (typed) {
            db.insertEach(one, width, rowCount, *typed);
        } else {
            db.insertEach(one, width, rowCount, rows);
        }
        break;
    }
    case Backend::SqlServer: {
        std::vector<QVariantList> all;
        all.reserve(rowCount);
        std::vector<QVariant> scratch(width);
        for (qsizetype r = 0; r < rowCount; ++r) {
            const QVariant *values = rows(r, scratch.data());
            all.emplace_back(values, values + width);
        }
        db.insertRowsByStatements(table, columns, all);
        break;
    }
    }
    tx.commit();
}

} // namespace

void Database::insertRows(const QString &table, const QStringList &columns,
                          const std::vector<QVariantList> &rows)
{
    checkBatch(table, columns, rows);
    insertBatch(*this, table, columns, static_cast<qsizetype>(rows.size()),
                [&rows](qsizetype row, QVariant *) { return rows[std::size_t(row)].constData(); });
}

void Database::insertRows(const QString &table, const QStringList &columns, qsizetype rowCount,
                          const RowFiller &fill)
{
    checkNames(table, columns);
    insertBatch(*this, table, columns, rowCount, [&fill](qsizetype row, QVariant *scratch) {
        fill(row, scratch);
        return const_cast<const QVariant *>(scratch);
    });
}

void Database::insertRows(const QString &table, const QStringList &columns, qsizetype rowCount,
                          const BatchRowFiller &fill)
{
    checkNames(table, columns);
    // Elsewhere each row as the QVariants it stands for.
    std::vector<BatchValue> row(std::size_t(columns.size()));
    insertBatch(
        *this, table, columns, rowCount,
        [&](qsizetype r, QVariant *scratch) {
            fillBatchRow(fill, r, row.data(), qsizetype(row.size()));
            std::transform(row.cbegin(), row.cend(), scratch,
                           [](const BatchValue &v) { return v.toVariant(); });
            return const_cast<const QVariant *>(scratch);
        },
        &fill);
}

void Database::insertRowsByStatements(const QString &table, const QStringList &columns,
                                      const std::vector<QVariantList> &rows)
{
    checkBatch(table, columns, rows);
    const int width = static_cast<int>(columns.size());
    // A NULL bound without a type goes to SQL Server as bytes, and a multi-row
    // VALUES takes one type for each column from all its rows: bytes would not
    // convert to the column's text, numbers or dates. So a NULL is bound with
    // the type of the column's first value that is not NULL (text when none).
    std::vector<QMetaType> nullTypes(width, QMetaType::fromType<QString>());
    for (int c = 0; c < width; ++c) {
        for (const QVariantList &row : rows) {
            if (!detail::isNullValue(row[c])) {
                nullTypes[c] = row[c].metaType();
                break;
            }
        }
    }
    const int perStatement = rowsPerStatement(width);
    const int total = static_cast<int>(rows.size());
    for (int start = 0; start < total; start += perStatement) {
        const int n = std::min(perStatement, total - start);
        QVariantList params;
        params.reserve(n * width);
        for (int r = start; r < start + n; ++r) {
            for (int c = 0; c < width; ++c) {
                const QVariant &v = rows[r][c];
                params << (detail::isNullValue(v) ? QVariant(nullTypes[c]) : v);
            }
        }
        execute(SqlDialect::multiRowInsert(table, columns, n), params);
    }
}

void Database::copyIn(const QString &, const std::function<void(QByteArray &)> &)
{
    throw DbError(QStringLiteral("COPY is for PostgreSQL only"));
}

void Database::insertEach(const QString &, qsizetype, qsizetype, const RowSource &)
{
    throw DbError(QStringLiteral("binding through SQLite's own interface is for SQLite only"));
}

void Database::insertEach(const QString &, qsizetype, qsizetype, const BatchRowFiller &)
{
    throw DbError(QStringLiteral("binding through SQLite's own interface is for SQLite only"));
}

} // namespace fin
