#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace fin {

enum class Backend { SQLite, PostgreSQL, SqlServer };

// A failed database operation. The text never holds a password.
class DbError : public std::runtime_error
{
public:
    DbError(const QString &text, const QString &nativeCode = {}, bool uniqueViolation = false);

    QString text() const { return m_text; }
    QString nativeCode() const { return m_nativeCode; }
    // True when the statement broke a unique index (a record number taken twice).
    bool isUniqueViolation() const { return m_uniqueViolation; }

private:
    QString m_text;
    QString m_nativeCode;
    bool m_uniqueViolation;
};

// What a connection string says, parsed. Three forms are understood:
//   the suite's OLE DB text "Provider=SQLOLEDB.1;Password=...;User ID=...;
//     Initial Catalog='...';Data Source='...'" (SQL Server through ODBC/FreeTDS),
//   "Provider=SQLite;Data Source=FILE",
//   "Provider=PostgreSQL;Host=...;Port=...;Database=...;User ID=...;Password=..."
//     (an optional "Schema=..." sets the search path).
struct ConnectionSpec
{
    Backend backend = Backend::SQLite;
    QString host;
    int port = 0;
    QString database; // catalogue name, or the file for SQLite
    QString user;
    QString password;
    QString schema;
    QString odbcDriver = QStringLiteral("FreeTDS");

    // Throws DbError when the text names no known provider.
    static ConnectionSpec parse(const QString &connectionString);
    // For messages and logs: everything but the password.
    QString describe() const;
};

// The statements that must differ between back ends.
class SqlDialect
{
public:
    explicit SqlDialect(Backend backend)
        : m_backend(backend)
    {}

    Backend backend() const { return m_backend; }
    // An integer key column filled by the database.
    QString identityColumn(const QString &name) const;
    // Date column as text 'yyyymmdd' (SQL Server style 112).
    QString dateText112(const QString &expr) const;
    // Date column as text 'yyyy.mm.dd' (SQL Server style 102).
    QString dateText102(const QString &expr) const;
    // Date column as text 'yyyy-mm-dd'.
    QString dateTextIso(const QString &expr) const;
    // "SELECT ..." limited to the first n rows.
    QString limit(const QString &select, int n) const;
    QString length(const QString &expr) const;
    // 1-based position of needle in haystack, 0 when absent.
    QString position(const QString &needle, const QString &haystack) const;
    QString concat(const QStringList &parts) const;
    // The expression for "now" on the server.
    QString now() const;

private:
    Backend m_backend;
};

// The connection every window and logic class works through. All statements are
// prepared with bound values ('?' placeholders, in order); no value is ever joined
// into SQL text. Failures throw DbError. A QDate or QDateTime is kept as the
// desk's own wall-clock time on every back end; a bool goes in as the flag 1 or 0.
class Database
{
public:
    virtual ~Database() = default;

    // Opens a connection from a connection string. Throws DbError on failure; the
    // message does not contain the password.
    static std::unique_ptr<Database> open(const QString &connectionString);

    virtual Backend backend() const = 0;
    const SqlDialect &dialect() const { return m_dialect; }

    // Runs a statement and returns the query positioned before its first row.
    virtual QSqlQuery query(const QString &sql, const QVariantList &params = {}) = 0;
    // Runs a statement and returns the number of rows it changed.
    virtual int execute(const QString &sql, const QVariantList &params = {}) = 0;
    // Runs an INSERT and returns the new row's key from idColumn.
    virtual qint64 insert(const QString &sql, const QVariantList &params,
                          const QString &idColumn) = 0;

    virtual void beginTransaction() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual int transactionDepth() const = 0;

    virtual bool isOpen() const = 0;
    // Makes sure the connection is open; reconnects with the same settings.
    virtual void ensureOpen() = 0;

    // Convenience: first column of the first row, or an invalid QVariant.
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    bool exists(const QString &sql, const QVariantList &params = {});
    // Inserts many rows with few round trips. table and columns are names from our
    // code; every value goes as data, never as SQL. On PostgreSQL the rows go in
    // with one COPY on this connection, all or nothing, inside the posting's
    // transaction (or a transaction of its own when there is none); a row reads
    // back the same as when bound. Elsewhere they go by insertRowsByStatements:
    // run it inside the posting's transaction.
    void insertRows(const QString &table, const QStringList &columns,
                    const std::vector<QVariantList> &rows);
    // Multi-row VALUES statements of up to a few hundred rows each, every value
    // bound: the way in on every back end but PostgreSQL.
    void insertRowsByStatements(const QString &table, const QStringList &columns,
                                const std::vector<QVariantList> &rows);
    // Runs sql, a "COPY table (columns) FROM STDIN" of our code, and sends the rows
    // in COPY's text format that nextPiece appends to the empty buffer it is given,
    // piece by piece, until it appends nothing. PostgreSQL only; fails like a
    // statement.
    virtual void copyIn(const QString &sql, const std::function<void(QByteArray &)> &nextPiece);

protected:
    explicit Database(Backend backend)
        : m_dialect(backend)
    {}

private:
    SqlDialect m_dialect;
};

// Commits when commit() is called, rolls back when the scope is left without it
// (an exception or an early return). Nests: only the outermost guard talks to the
// server, and an inner guard left without commit() dooms the whole transaction.
class Transaction
{
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    Database &m_db;
    bool m_done = false;
};

// Runs work in one transaction; when it fails on a unique index (two desks took
// the same record number), it is run again, up to attempts times.
void runPosting(Database &db, const std::function<void()> &work, int attempts = 5);

// Values from a row, the same on every back end.
QDate variantToDate(const QVariant &v);
QDateTime variantToDateTime(const QVariant &v);
// Text of a value; NULL reads as empty text.
QString variantToText(const QVariant &v);
// Escapes %, _ and the escape character for "LIKE ? ESCAPE '!'".
QString likePattern(const QString &text, bool prefix, bool suffix);

} // namespace fin
