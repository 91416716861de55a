// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include "platform/base/DbError.h"
#include "platform/db/ConnectionSpec.h"
#include "platform/db/RowCursor.h"
#include "platform/db/SqlDialect.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <QByteArrayView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fin {

class BatchValue;
class Money;
class MoneySum;

// True when e says the statement named a table the database does not have.
bool isMissingTableError(const DbError &e);

// A value as an engine holds it: its class, and its number or its text's UTF-8
// bytes (valid while the row is).
struct StoredValue
{
    enum class Kind : quint8 { Unknown, Null, Integer, Real, Text };
    Kind kind = Kind::Unknown;
    qint64 integer = 0;
    double real = 0;
    QByteArrayView utf8;
};

// One row of a result that Database::readRows hands on, valid only during that
// call. Columns count from 0.
class ResultRow
{
public:
    // The value as RowCursor::value of Database::query gives it; on PostgreSQL a
    // date or time column read through the connection's own library gives its
    // text (the desk reads such columns through variantToDate or as text).
    virtual QVariant value(int column) const = 0;
    // value(column).toLongLong().
    virtual qint64 integer(int column) const { return value(column).toLongLong(); }
    // variantToText(value(column)): NULL is empty text.
    virtual QString text(int column) const;
    // value(column).isNull().
    virtual bool isNull(int column) const { return value(column).isNull(); }
    // The text's UTF-8 bytes, read in place, when value(column) is a text the
    // engine gives as UTF-8; nullopt otherwise (NULL, numbers, and always on
    // Qt's path). Lets a long list compare a text with the one before, or read
    // a number or a day, without making a QString.
    virtual std::optional<QByteArrayView> utf8(int column) const
    {
        Q_UNUSED(column);
        return std::nullopt;
    }
    // The value as the engine holds it, read in place without making a
    // QVariant (PostgreSQL's decimals as their text, as value() gives them);
    // Kind::Unknown where the row cannot tell (always on Qt's path, and for
    // blobs): read value() then.
    virtual StoredValue stored(int column) const
    {
        Q_UNUSED(column);
        return {};
    }

protected:
    ~ResultRow() = default;
};

// The amount of a stored value of the kinds every day's amounts are (NULL,
// an integer, a real below 10^11 either way, a plain decimal text), read as
// Money::fromVariant reads it, without a QVariant; nullopt for anything else,
// which is read through Money::fromVariant or MoneySum::add.
std::optional<Money> plainAmount(const StoredValue &v);

// sum.add(row.value(column)), the same sum and the same mark, with a plain
// amount read straight from the engine.
void addStoredAmount(MoneySum &sum, const ResultRow &row, int column);

// The connection every window and logic class works through. All statements are
// prepared with bound values ('?' placeholders, in order); no value is ever joined
// into SQL text. Failures throw DbError, whose text is never empty. A QDate or
// QDateTime is kept as the desk's own wall-clock time on every back end,
// in whole seconds; a bool
// goes in as the flag 1 or 0; a text holding U+0000 is refused before it is sent.
// A connection to a server that is lost (the server restarted or ended the
// session) is noticed on any statement: outside a transaction the connection is
// made anew and the statement run once more; inside one the transaction is gone,
// its further statements are refused until it ends, and the error says that
// nothing of it was saved.
class Database
{
public:
    virtual ~Database() = default;

    // Opens a connection from a connection string. Throws DbError on failure; the
    // message does not contain the password.
    static std::unique_ptr<Database> open(const QString &connectionString);
    static std::unique_ptr<Database> open(const ConnectionSpec &spec);
    // Like open, but an SQLite file that does not exist is made (empty): for the
    // steps that set up a new database, never for a log-in.
    static std::unique_ptr<Database> create(const QString &connectionString);

    // Shows that the desk waits for another connection's lock: called when a
    // posting has to wait for another desk to finish saving into the same SQLite
    // file; the wait is over when the object it returned is released. One for
    // the whole program (the desk sets the busy pointer); empty shows nothing.
    using LockWaitIndicator = std::function<std::shared_ptr<void>()>;
    static void setLockWaitIndicator(LockWaitIndicator indicator);

    // Shows that the desk checks the files of an SQLite database before it
    // opens it: a log a desk that died left beside the file, read into a copy
    // of the file and checked (a while on a large file). Called with the text
    // to show; the check is over when the object it returned is released. One
    // for the whole program (the desk shows its busy note); empty shows nothing.
    using FileCheckIndicator = std::function<std::shared_ptr<void>(const QString &text)>;
    static void setFileCheckIndicator(FileCheckIndicator indicator);

    // Shows that a statement on a server waits longer than a few seconds for
    // its answer (a long statement, or a link that stopped answering, given
    // up within ConnectionSpec::deadLinkSeconds): called with the text to
    // show; the wait is over when the object it returned is released. While
    // one is set, a statement called from the user-interface thread runs on a
    // thread of its connection's own and that thread goes on painting its
    // windows and firing its timers (the clerk's input waits). One for the
    // whole program (the desk shows its busy note); empty: statements run
    // where they are called and nothing is shown.
    using StatementWaitIndicator = std::function<std::shared_ptr<void>(const QString &text)>;
    static void setStatementWaitIndicator(StatementWaitIndicator indicator);

    // Told what opening an SQLite database did by itself to the files beside it
    // (a log of another file renamed aside, never deleted), in a text for the
    // clerk and the support log. One for the whole program; without one the
    // text goes to the standard error.
    using FileNotice = std::function<void(const QString &text)>;
    static void setFileNoticeHandler(FileNotice handler);

    // Told, while set, of each statement before it runs through query,
    // execute, insert or a batch of insertRows: the back end, the statement as
    // sent, and the statement SQL Server is sent in its place (insert's key
    // read, a batch's multi-row statements; pieces of the SqlDialect are
    // still this back end's, see SqlDialect::setSqlServerFormObserver). Empty
    // by default: a test sets it to check every statement in SQL Server's form.
    using StatementObserver =
        std::function<void(Backend backend, const QString &sql, const QString &sqlServerForm)>;
    static void setStatementObserver(StatementObserver observer);
    static void noteStatement(Backend backend, const QString &sql, const QString &sqlServerForm);

    // The message refusing a file the user chose (to write a workbook or a
    // print into, to read as an attachment) when it is the file of an SQLite
    // database this program has open, or its -wal, -shm or -journal file, also
    // under another name or through a link; empty for any other file. Opening
    // and closing such a file drops the program's locks on the database, and
    // writing it would replace the database.
    static QString databaseFileRefusal(const QString &path);

    virtual Backend backend() const = 0;
    const SqlDialect &dialect() const { return m_dialect; }

    // Runs a statement and returns its rows, the cursor before the first. The
    // rows are read whole or not at all: a fetch that fails part-way throws
    // (see RowCursor), on every back end.
    virtual RowCursor query(const QString &sql, const QVariantList &params = {}) = 0;
    // Runs a statement that reads rows and hands each row to eachRow, in the
    // result's order; fails like query, and like query's cursor when the rows
    // cannot be read to their end (eachRow has then seen part of them). On SQLite and PostgreSQL
    // the rows are read through the engine's own library on this connection (no value made for a
    // column nobody asks for); elsewhere through query. On PostgreSQL the rows are handed on as the
    // server sends them, so eachRow runs no other statement on this database; an error after some
    // rows fails the read, and whatever eachRow throws leaves the connection ready for the next
    // one.
    using RowVisitor = std::function<void(const ResultRow &row)>;
    virtual void readRows(const QString &sql, const QVariantList &params,
                          const RowVisitor &eachRow);
    // Runs a statement and returns the number of rows it changed.
    virtual int execute(const QString &sql, const QVariantList &params = {}) = 0;
    // The same for a statement of a posting that runs many times over, each
    // time with other values (a batch of changes cut into statements): prepared
    // on the connection once, then only executed with its values bound through
    // the engine's own interface. On PostgreSQL they go as libpq's parameters
    // (Qt's driver writes them into the text of an EXECUTE that the server
    // parses anew each time), on SQLite as UTF-8 bound by index (Qt's driver
    // binds UTF-16 that SQLite converts); on SQL Server it is execute. The
    // values are stored as execute stores them and a refusal reads the same.
    virtual int executePrepared(const QString &sql, const QVariantList &params);
    // The same with the values written as BatchValues: on SQLite bound as they
    // stand, elsewhere as the QVariants they stand for (BatchValue::toVariant).
    virtual int executePrepared(const QString &sql, const std::vector<BatchValue> &values);
    // Runs an INSERT and returns the new row's key from idColumn.
    virtual qint64 insert(const QString &sql, const QVariantList &params,
                          const QString &idColumn) = 0;

    virtual void beginTransaction() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual int transactionDepth() const = 0;
    // True when called from the events handled while a statement of this
    // connection waits for its server (see setStatementWaitIndicator): a
    // statement now would be refused. Something those events must save is
    // saved once the wait is over.
    virtual bool waitingForServer() const { return false; }

    virtual bool isOpen() const = 0;
    // Makes sure the connection is open; reconnects with the same settings.
    virtual void ensureOpen() = 0;

    // Convenience: first column of the first row, or an invalid QVariant.
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    bool exists(const QString &sql, const QVariantList &params = {});
    // Inserts many rows with few round trips. table and columns are names from our
    // code; every value goes as data, never as SQL. All or nothing, inside the
    // posting's transaction (or a transaction of its own when there is none); a
    // row reads back the same as when bound by a statement. On PostgreSQL the rows
    // go in with one COPY on this connection, on SQLite through the connection's
    // own statements bound by index, elsewhere by insertRowsByStatements.
    void insertRows(const QString &table, const QStringList &columns,
                    const std::vector<QVariantList> &rows);
    // Writes the values of row `row`, one for each column, into values; the array
    // is reused for a later row, so a batch costs no list per row.
    using RowFiller = std::function<void(qsizetype row, QVariant *values)>;
    // The same for rowCount rows that fill writes one at a time.
    void insertRows(const QString &table, const QStringList &columns, qsizetype rowCount,
                    const RowFiller &fill);
    // The same with each value written as a BatchValue: the way in for a long
    // batch of texts, numbers and amounts. Each row's values start as NULL.
    using BatchRowFiller = std::function<void(qsizetype row, BatchValue *values)>;
    void insertRows(const QString &table, const QStringList &columns, qsizetype rowCount,
                    const BatchRowFiller &fill);
    // Multi-row VALUES statements of up to a few hundred rows each, every value
    // bound: the way in on SQL Server. A NULL is bound with the type of the
    // column's other values (as text when the column holds none), so a column's
    // NULLs never make SQL Server take the whole column as bytes.
    void insertRowsByStatements(const QString &table, const QStringList &columns,
                                const std::vector<QVariantList> &rows);
    // Runs sql, a "COPY table (columns) FROM STDIN" of our code, and sends the rows
    // in COPY's text format that nextPiece appends to the empty buffer it is given,
    // piece by piece, until it appends nothing. PostgreSQL only; fails like a
    // statement.
    virtual void copyIn(const QString &sql, const std::function<void(QByteArray &)> &nextPiece);

    // The values of row `row` of a batch, one for each column: the caller's own, or
    // written into scratch (room for one row, left alone until the statement that
    // takes them has run) and returned. A batch may ask for the rows of its next
    // statement before the one before has run: values handed out stay as they are
    // until their own statement has run (never one array of the caller's rewritten
    // for each row).
    using RowSource = std::function<const QVariant *(qsizetype row, QVariant *scratch)>;
    // Runs sql, an "INSERT INTO table (columns) VALUES (?, ...)" of one row from
    // our code, for each of rowCount rows, with the values bound by index through
    // SQLite's own interface (several rows to a statement where that is faster).
    // SQLite only; fails like a statement. Run it inside a transaction.
    virtual void insertEach(const QString &sql, qsizetype width, qsizetype rowCount,
                            const RowSource &rows);
    // The same for rows that fill writes into scratch, each row's values left
    // alone until its statement has run.
    virtual void insertEach(const QString &sql, qsizetype width, qsizetype rowCount,
                            const BatchRowFiller &fill);

protected:
    explicit Database(Backend backend)
        : m_dialect(backend)
    {}

private:
    SqlDialect m_dialect;
};

// COMMIT was sent and the link to the server broke before the driver had its
// answer whole: the transaction may be saved whole or not at all. Its text
// tells the clerk so and to look before going on.
class CommitOutcomeUnknown : public DbError
{
public:
    CommitOutcomeUnknown();
};

// Asked on a new session once COMMIT's answer was lost: whether the posting's
// own record (its number, or what it alone writes) is stored. Reads only.
using SavedProbe = std::function<bool(Database &db)>;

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
    // The same; when COMMIT's answer is lost (CommitOutcomeUnknown) the
    // connection is made anew and the outcome looked for there: on PostgreSQL
    // the server's own status of the transaction (its number read before
    // COMMIT), elsewhere isSaved. Saved, commit returns as committed; not
    // saved, it throws a DbError saying nothing was saved; when it cannot be
    // told (no new connection, the look failed, PostgreSQL still at work on
    // it), the CommitOutcomeUnknown stands.
    void commit(const SavedProbe &isSaved);

private:
    Database &m_db;
    bool m_done = false;
};

// Runs work in one transaction; when it fails on a unique index (two desks took
// the same record number) or the server undid it as a deadlock's victim, it is
// run again, up to attempts times.
void runPosting(Database &db, const std::function<void()> &work, int attempts = 5);
// The same for a posting with a record of its own: after a lost COMMIT answer
// the server's status of the transaction or isSaved tells whether it is stored
// (see Transaction::commit).
void runPosting(Database &db, const SavedProbe &isSaved, const std::function<void()> &work,
                int attempts = 5);

// Values from a row, the same on every back end.
QDate variantToDate(const QVariant &v);
QDateTime variantToDateTime(const QVariant &v);
// Text of a value; NULL reads as empty text.
QString variantToText(const QVariant &v);
// Escapes %, _ and the escape character for "LIKE ? ESCAPE '!'".
QString likePattern(const QString &text, bool prefix, bool suffix);

// Sets slot, a value of a batch row that insertRows' filler writes or one of
// executePrepared's values, to text's characters where they stand, without a
// share in text: nothing is written into text's storage (a copy would count
// itself there, and a payout of ten thousand rows writes that count into every
// one of its texts twice). A null text stays null, an empty one empty. text
// must stay as it is until the statement has run (for a batch: until
// insertRows returns); a copy of the value still points into text. Not for
// execute or query: on SQLite and PostgreSQL they keep their values with the
// statement after they return (executePrepared keeps none on any back end).
void setBorrowedText(QVariant &slot, const QString &text);

// Asks memory for text's first characters ahead of their use, a hint and
// nothing more: a batch binding the texts of many rows, which lie all over
// the heap, asks for the next statement's while the engine runs this one.
inline void prefetchText(QStringView text)
{
    __builtin_prefetch(text.data());
}

// "?, ?, ?": one placeholder for each of n values, for an IN list or a row of
// values (callers keep a statement to at most 500 of them).
QString placeholderList(qsizetype n);

} // namespace fin
