// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace fin {

enum class Backend { SQLite, PostgreSQL, SqlServer };

enum class SortOrder { Ascending, Descending };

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
    // "SELECT ..." limited to the first n rows. Throws DbError for a statement
    // that does not start with SELECT.
    QString limit(const QString &select, int n) const;
    // Length of a text without its trailing blanks, on every back end as SQL
    // Server's LEN counts it.
    QString length(const QString &expr) const;
    // A text column as NUMERIC(20,0) when it holds 1 to 20 digits and nothing
    // else, NULL otherwise (a stray text never fails the statement).
    QString wholeNumber(const QString &expr) const;
    // A stored amount in whole cents, as an integer: the value as
    // Money::fromVariantInCents reads it (four decimals, then cents, half away
    // from zero; NULL is 0), so that a sum of these on the server is the sum
    // of the amounts as the desk shows them. NULL for a value the desk cannot
    // read (on SQLite, a text that is no number: COUNT of the expression then
    // counts the readable values). On SQLite it calls the desk's own rule
    // (registered on every connection the desk opens); elsewhere the engine
    // rounds the decimal (ROUND of a decimal goes half away from zero there).
    QString wholeCents(const QString &expr) const;
    // 1-based position of needle in haystack, 0 when absent.
    QString position(const QString &needle, const QString &haystack) const;
    QString concat(const QStringList &parts) const;
    // An ORDER BY key over an expression that can be Null, with the Nulls where
    // SQL Server puts them: first in ascending order, last in descending order.
    // SQLite sorts them so by itself; PostgreSQL, which takes Null for the
    // highest value, is told with NULLS FIRST / NULLS LAST (SQL Server knows
    // neither word).
    QString orderKey(const QString &expr, SortOrder order = SortOrder::Ascending) const;
    // The expression for "now" on the server.
    QString now() const;
    // An "UPDATE table SET ... WHERE ..." of our code that also returns the
    // integer key column of every row it changed, read as a query (RETURNING, or
    // on SQL Server OUTPUT INTO a table variable that the same batch then reads:
    // SQL Server refuses an OUTPUT without INTO on a table with a trigger).
    QString updateReturning(const QString &update, const QString &column) const;
    // An "INSERT INTO table (...) VALUES (...)" (or "... SELECT ...") of our
    // code that also returns the new row's integer key column, read as a query;
    // on SQLite the statement as it stands (the key is the last insert id).
    QString insertReturning(const QString &insert, const QString &column) const;
    // "SELECT MAX(column) FROM table [WHERE where]" for the next record number,
    // inside the posting's transaction: on SQL Server it holds a range lock
    // until the transaction ends, so a second desk waits for the number.
    QString recordNumberMax(const QString &column, const QString &table,
                            const QString &where) const;
    // select, a read of one level (no grouping, aggregate, DISTINCT or window)
    // inside a posting's transaction, with the rows it reads from table (as
    // its FROM names it, say "工资单明细 m") kept from change by other sessions
    // until the transaction ends: on SQL Server table gets WITH (HOLDLOCK),
    // its shared locks held to the end; on PostgreSQL the rows read are locked
    // FOR SHARE (of table's alias when it has one). On SQLite the statement as
    // it stands: the posting's write transaction keeps every other writer out.
    QString heldRead(const QString &select, const QString &table) const;
    // "INSERT INTO table (columns) VALUES (?, ...), (?, ...)" for rowCount rows.
    static QString multiRowInsert(const QString &table, const QStringList &columns,
                                  qsizetype rowCount);

    // Told, while set, of each piece of SQL this class writes for another back
    // end, with what it writes for SQL Server in its place; wholeStatement says
    // the piece is a statement as it is sent. Empty by default (a test sets it
    // to see every statement in SQL Server's form).
    using SqlServerForm =
        std::function<void(const QString &written, const QString &sqlServer, bool wholeStatement)>;
    static void setSqlServerFormObserver(SqlServerForm observer);

    // A schema script with its type words replaced by this back end's types.
    // Run on SQLite and PostgreSQL only: on SQL Server the suite's own tables
    // are there already, and createSchema refuses it (its column below is what
    // the words would mean there, not a script that is ever run).
    // Tables are written once, for every back end, with these words (whole
    // words, upper case); any other type is passed through as written:
    //   ID_KEY    integer key the database fills   SQLite INTEGER PRIMARY KEY AUTOINCREMENT,
    //                                               PostgreSQL BIGINT GENERATED BY DEFAULT AS
    //                                               IDENTITY PRIMARY KEY, SQL Server INT
    //                                               IDENTITY(1,1) PRIMARY KEY
    //   MONEY     amount, four decimals            NUMERIC(19,4) (SQL Server DECIMAL(19,4))
    //   DATETIME  date and time of day             SQLite DATETIME_TEXT (text, as the desk
    //                                               binds it), PostgreSQL TIMESTAMP, SQL Server
    //                                               DATETIME
    //   FLAG      truth value 1/0                  INTEGER (SQL Server INT)
    //   BLOB      bytes                            SQLite BLOB, PostgreSQL BYTEA, SQL Server
    //                                               VARBINARY(MAX)
    // TEXT, VARCHAR(n) and INTEGER mean the same on every back end and are used as
    // they stand.
    QString schemaScript(const QString &script) const;

private:
    // What render writes for this back end; the observer also hears what it
    // writes for SQL Server.
    template<typename Render>
    QString noted(const Render &render, bool wholeStatement = false) const;

    Backend m_backend;
};

} // namespace fin
