#include "platform/db/Database.h"

#include "platform/db/BoundValues.h"
#include "platform/db/CheckedRows.h"
#include "platform/db/DbFailure.h"
#include "platform/db/LinkWatch.h"
#include "platform/db/OdbcLink.h"
#include "platform/db/OdbcParameters.h"
#include "platform/db/PostgresCopy.h"
#include "platform/db/PostgresStatements.h"
#include "platform/db/SqlConnect.h"
#include "platform/db/SqliteBulk.h"
#include "platform/db/StatementPool.h"
#include "platform/db/sqlite/SqliteFileWatch.h"
#include "platform/db/sqlite/SqliteLog.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QThread>

#include <libpq-fe.h>

#include <optional>
#include <type_traits>
#include <vector>

// The connection to each back end through Qt's SQL drivers: opening and
// reconnecting, statements, transactions and the batch paths on the
// connection's own library.
namespace fin {

using namespace detail;

namespace {

bool isIdentifier(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

QAtomicInt g_connectionSerial;

Database::LockWaitIndicator &lockWaitIndicator()
{
    static Database::LockWaitIndicator indicator;
    return indicator;
}

Database::StatementWaitIndicator &statementWaitIndicator()
{
    static Database::StatementWaitIndicator indicator;
    return indicator;
}

class SqlDatabase final : public Database
{
public:
    explicit SqlDatabase(const ConnectionSpec &spec)
        : Database(spec.backend)
        , m_spec(spec)
        , m_name(QStringLiteral("finance-%1").arg(g_connectionSerial.fetchAndAddRelaxed(1)))
    {
        // The steps that set up a database make its file: nothing in it to
        // check.
        const bool making = spec.backend == Backend::SQLite && spec.createFile &&
                            QFileInfo(sqliteFileName(spec.database)).size() == 0;
        try {
            connect();
            if (m_spec.backend == Backend::SQLite) {
                m_fileWatch.emplace(m_spec.database);
                m_content.emplace(sqliteConnection(), m_spec.database, making);
            }
        } catch (...) {
            // A connection that did not open is let go of: nothing else
            // would (the destructor does not run).
            m_fileWatch.reset();
            m_db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw;
        }
    }

    ~SqlDatabase() override
    {
        m_statementThread.reset();
        m_linkCheck->cursorStopped = nullptr;
        forgetStatements();
        bool overwritten = false;
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen()) {
                if (!fileInPlace()) {
                    if (m_depth > 0) {
                        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                    }
                    keepOpenedFile();
                    foldLogIntoOpenedFile();
                    if (const QString notice = m_fileWatch->closingNotice(); !notice.isEmpty()) {
                        tellFileNotice(notice);
                    }
                } else if (m_fileWatch) {
                    try {
                        m_fileWatch->keepLogWhileNamed(sqliteConnection());
                        overwritten = m_content->closing(sqliteConnection());
                    } catch (const DbError &) {
                        // no connection: nothing to fold in either
                    }
                    if (overwritten && m_depth > 0) {
                        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                    }
                }
                db.close();
            }
            if (overwritten) {
                if (const QString notice = m_content->closed(); !notice.isEmpty()) {
                    tellFileNotice(notice);
                }
            }
        }
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }

    Backend backend() const override { return m_spec.backend; }

    RowCursor query(const QString &sql, const QVariantList &params) override
    {
        noteStatement(m_spec.backend, sql, sql);
        return RowCursor(std::make_unique<CheckedRows>(runQuery(sql, params), m_linkCheck));
    }

    // The end of every read of rows, whichever way they came (a cursor, or
    // readRows through Qt's driver or the engine's own library), with the
    // error their last fetch met (none: invalid): returns when they stopped at
    // the result's end; throws the statement's error when a fetch failed, and
    // ConnectionLost when the connection is gone (a driver may end the rows of
    // a broken link as if they were all).
    void rowsStopped(const QSqlError &e) const
    {
        if (e.isValid()) {
            fail(e, QString());
        }
        if (linkGone()) {
            throw ConnectionLost();
        }
    }

    // rowsStopped for a cursor: its rows were handed on, so the read is not
    // run again on a lost connection (see giveUpLostConnection).
    void cursorStopped(const QSqlError &e)
    {
        try {
            rowsStopped(e);
        } catch (const ConnectionLost &) {
            giveUpLostConnection(kLostInPosting);
        }
    }

    // A connection lost under a statement that is not run again: it is let go
    // of (the next statement outside a transaction makes it anew) and an open
    // transaction is doomed; the clerk is told that nothing of the posting was
    // saved, or notRunAgain outside one.
    [[noreturn]] void giveUpLostConnection(const char16_t *notRunAgain)
    {
        dropConnection();
        m_lost = m_depth > 0;
        m_rollbackOnly = m_depth > 0;
        throw DbError(QString::fromUtf16(m_depth > 0 ? kLostInPosting : notRunAgain));
    }

    // writes: sql changes data (it is not run again on SQL Server once the
    // connection was lost under it; see writeMayRunAgain).
    QSqlQuery runQuery(const QString &sql, const QVariantList &params, bool writes = false)
    {
        return onLiveConnection([&] { return runQueryOnce(sql, params); },
                                [&] { return !writes || writeMayRunAgain(); }, kLostAtCommit);
    }

    QSqlQuery runQueryOnce(const QString &sql, const QVariantList &params)
    {
        if (m_spec.backend == Backend::PostgreSQL && !params.isEmpty()) {
            return pooledQuery(sql, params);
        }
        QSqlQuery q(handle());
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        prepareAndRun(q, sql, params);
        if (m_spec.backend == Backend::SqlServer) {
            // A batch (a key read through OUTPUT INTO) first reports the
            // counts of its changes, and of a trigger's; its rows follow.
            while (!q.isSelect() && q.nextResult()) {
            }
        }
        return q;
    }

    void readRows(const QString &sql, const QVariantList &params,
                  const RowVisitor &eachRow) override
    {
        noteStatement(m_spec.backend, sql, sql);
        // Rows arrive as the server sends them: once some were handed on, a
        // connection lost part-way fails the read rather than hand them twice.
        // (Run again on a new session only while no row was handed on.)
        bool rowsGiven = false;
        const RowVisitor noting = [&](const ResultRow &row) {
            rowsGiven = true;
            eachRow(row);
        };
        onLiveConnection(
            [&] {
                // The connection Qt's driver works on, so the rows are read
                // inside the transaction begun through Qt.
                std::optional<QSqlError> error;
                if (m_spec.backend == Backend::SqlServer) {
                    error = readRowsThroughQt(sql, params, noting);
                } else if (m_spec.backend == Backend::PostgreSQL) {
                    PGconn *conn = pgConnection();
                    if (!conn) {
                        fail(QSqlError(QStringLiteral("no PostgreSQL connection to read rows on"),
                                       {}, QSqlError::ConnectionError),
                             sql);
                    }
                    error = postgresReadRows(conn, sql, params, noting);
                } else {
                    error = sqliteReadRows(sqliteConnection(), sql, params, eachRow);
                }
                rowsStopped(error.value_or(QSqlError()));
            },
            [&] { return !rowsGiven; });
    }

    // SQL Server: FreeTDS reads the rows off the link as they are fetched. A
    // link that breaks part-way, or an error the server meets among the rows,
    // ends them early with the error only in the query's last error, which
    // this returns.
    std::optional<QSqlError> readRowsThroughQt(const QString &sql, const QVariantList &params,
                                               const RowVisitor &eachRow)
    {
        CheckedRows rows(runQueryOnce(sql, params), m_linkCheck);
        while (rows.fetch()) {
            eachRow(rows);
        }
        return rows.stopError();
    }

    int execute(const QString &sql, const QVariantList &params) override
    {
        noteStatement(m_spec.backend, sql, sql);
        if (m_depth == 0) {
            refuseUnlessFileInPlace();
        }
        return onLiveConnection([&] { return executeOnce(sql, params); },
                                [this] { return writeMayRunAgain(); }, kLostAtCommit);
    }

    int executeOnce(const QString &sql, const QVariantList &params)
    {
        if (params.isEmpty()) {
            QSqlQuery q(handle());
            prepareAndRun(q, sql, params);
            return q.numRowsAffected();
        }
        auto it = m_cache.find(sql);
        if (it == m_cache.end()) {
            if (m_cache.size() > 64) {
                m_cache.clear();
            }
            QSqlQuery q(handle());
            q.setForwardOnly(true);
            if (!q.prepare(sql)) {
                fail(q.lastError(), sql);
            }
            it = m_cache.insert(sql, q);
        }
        QSqlQuery &q = it.value();
        const auto bound = bindAll(q, params);
        if (!q.exec()) {
            const QSqlError e = q.lastError();
            keepUntilTransactionEnds(q);
            m_cache.erase(it);
            fail(e, sql);
        }
        const int n = q.numRowsAffected();
        q.finish();
        return n;
    }

    int executePrepared(const QString &sql, const QVariantList &params) override
    {
        if (m_spec.backend == Backend::SqlServer || params.isEmpty()) {
            return execute(sql, params);
        }
        if (m_spec.backend == Backend::SQLite) {
            return executeKept(sql, params);
        }
        noteStatement(m_spec.backend, sql, sql);
        return onLiveConnection([&] { return executePreparedOnce(sql, params); });
    }

    int executePrepared(const QString &sql, const std::vector<BatchValue> &values) override
    {
        if (m_spec.backend != Backend::SQLite || values.empty()) {
            return Database::executePrepared(sql, values);
        }
        return executeKept(sql, values);
    }

    // executePrepared on SQLite: the connection's kept statement for sql bound
    // with values of either kind.
    template<typename Values> int executeKept(const QString &sql, const Values &values)
    {
        noteStatement(m_spec.backend, sql, sql);
        if (m_depth == 0) {
            refuseUnlessFileInPlace();
        }
        int changed = 0;
        if (const auto error = m_sqliteKept.execute(sqliteConnection(), sql, values, changed)) {
            fail(*error, sql);
        }
        return changed;
    }

    // Through libpq on the connection Qt's driver works on, so a transaction
    // begun through Qt is the transaction the statement runs in.
    int executePreparedOnce(const QString &sql, const QVariantList &params)
    {
        PGconn *conn = pgConnection();
        if (!conn) {
            fail(QSqlError(QStringLiteral("no PostgreSQL connection"), {},
                           QSqlError::ConnectionError),
                 sql);
        }
        auto it = m_prepared.constFind(sql);
        if (it == m_prepared.constEnd()) {
            // Statements cut from batches of every length: keep a few. (Inside a
            // transaction the server refuses, freeing them would fail too.)
            if (m_prepared.size() >= 64 && PQtransactionStatus(conn) != PQTRANS_INERROR) {
                for (const QByteArray &name : std::as_const(m_prepared)) {
                    postgresDeallocate(conn, name);
                }
                m_prepared.clear();
            }
            const QByteArray name = "fin_prepared_" + QByteArray::number(++m_preparedSerial);
            if (const auto error = postgresPrepare(conn, name, sql)) {
                fail(*error, sql);
            }
            it = m_prepared.insert(sql, name);
        }
        int changed = 0;
        if (const auto error = postgresExecutePrepared(conn, *it, params, changed)) {
            fail(*error, sql);
        }
        return changed;
    }

    qint64 insert(const QString &sql, const QVariantList &params, const QString &idColumn) override
    {
        static const QRegularExpression name(QStringLiteral("^\\w+$"),
                                             QRegularExpression::UseUnicodePropertiesOption);
        if (!name.match(idColumn).hasMatch()) {
            throw DbError(QStringLiteral("bad key column name"));
        }
        if (m_depth == 0) {
            refuseUnlessFileInPlace();
        }
        noteStatement(m_spec.backend, sql,
                      SqlDialect(Backend::SqlServer).insertReturning(sql, idColumn));
        QSqlQuery q = runQuery(dialect().insertReturning(sql, idColumn), params, true);
        if (m_spec.backend == Backend::SQLite) {
            return q.lastInsertId().toLongLong();
        }
        if (!q.next()) {
            throw DbError(QStringLiteral("the new row returned no key"));
        }
        return q.value(0).toLongLong();
    }

    void beginTransaction() override
    {
        if (m_depth > 0) {
            // A posting started from the events of a wait would be undone,
            // and with it the posting that waits (see watched).
            refuseWhileWaiting();
            ++m_depth;
            return;
        }
        refuseUnlessFileInPlace();
        // Nothing is done yet: a connection found lost here is made anew and the
        // transaction begun on it.
        onLiveConnection([&] { startTransaction(); });
        m_depth = 1;
        m_rollbackOnly = false;
    }

    void startTransaction()
    {
        bool ok = true;
        QSqlDatabase db = handle();
        if (m_spec.backend == Backend::SQLite) {
            // IMMEDIATE takes the write lock at once, so a record number read
            // inside the transaction cannot be taken by a second desk meanwhile.
            // While another desk holds it, the wait is shown; a wait in vain
            // ends the posting before it wrote anything.
            QSqlQuery q(db);
            q.exec(QStringLiteral("PRAGMA busy_timeout=0"));
            ok = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
            if (!ok && isSqliteBusy(q.lastError().nativeErrorCode())) {
                const std::shared_ptr<void> shown =
                    lockWaitIndicator() ? lockWaitIndicator()() : nullptr;
                q.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(m_spec.lockWaitMs));
                ok = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
            }
            const QSqlError e = q.lastError();
            QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(m_spec.lockWaitMs));
            if (!ok) {
                fail(e, QStringLiteral("BEGIN"));
            }
        } else {
            ok = db.transaction();
            if (!ok) {
                fail(db.lastError(), QStringLiteral("BEGIN"));
            }
        }
    }

    void commit() override
    {
        if (m_depth <= 0) {
            throw DbError(QStringLiteral("commit without a transaction"));
        }
        if (--m_depth > 0) {
            return;
        }
        if (m_rollbackOnly) {
            const bool lost = m_lost;
            endTransaction(false);
            throw DbError(lost
                              ? QString::fromUtf16(kLostInPosting)
                              : QStringLiteral("the transaction was rolled back by an inner step"));
        }
        if (!fileInPlace() || !moreNamesRefusal().isEmpty() || !contentRefusal().isEmpty()) {
            try {
                endTransaction(false);
            } catch (const DbError &) {
                // Not committed either way; the refusal below says so.
            }
            refuseUnlessFileInPlace();
        }
        try {
            endTransaction(true);
        } catch (const ConnectionLost &) {
            dropConnection();
            throw CommitOutcomeUnknown();
        }
        // Gone while it committed: the posting is only in the log of the file
        // this connection opened, not in the database now at the path.
        refuseIfFileGone();
    }

    void rollback() override
    {
        if (m_depth <= 0) {
            return;
        }
        m_rollbackOnly = true;
        if (--m_depth > 0) {
            return;
        }
        try {
            endTransaction(false);
        } catch (const ConnectionLost &) {
            // The server undid the transaction when the connection went.
            dropConnection();
        }
    }

    int transactionDepth() const override { return m_depth; }

    bool waitingForServer() const override
    {
        return m_statementThread && m_statementThread->busy() && !m_statementThread->onWorker();
    }

    void copyIn(const QString &sql, const std::function<void(QByteArray &)> &nextPiece) override
    {
        if (m_spec.backend != Backend::PostgreSQL) {
            Database::copyIn(sql, nextPiece);
            return;
        }
        // Not run again on a new connection: the rows already taken from
        // nextPiece cannot be had twice.
        onLiveConnection([&] { copyInOnce(sql, nextPiece); }, [] { return false; });
    }

    void copyInOnce(const QString &sql, const std::function<void(QByteArray &)> &nextPiece)
    {
        // The connection Qt's driver works on, so a transaction begun through Qt
        // is the transaction the COPY runs in.
        PGconn *conn = pgConnection();
        if (!conn) {
            fail(QSqlError(QStringLiteral("no PostgreSQL connection for COPY"), {},
                           QSqlError::ConnectionError),
                 sql);
        }
        if (const auto error = postgresCopyIn(conn, sql, nextPiece)) {
            fail(*error, sql);
        }
    }

    void insertEach(const QString &sql, qsizetype width, qsizetype rowCount,
                    const RowSource &rows) override
    {
        insertEachOn(sql, width, rowCount, rows);
    }

    void insertEach(const QString &sql, qsizetype width, qsizetype rowCount,
                    const BatchRowFiller &fill) override
    {
        insertEachOn(sql, width, rowCount, fill);
    }

    bool isOpen() const override { return QSqlDatabase::database(m_name, false).isOpen(); }

    void ensureOpen() override
    {
        if (!isOpen()) {
            forgetStatements();
            m_depth = 0;
            m_lost = false;
            connect();
            m_dropped = false;
        }
    }

private:
    // Qt's connection, kept: asked for by name, Qt hands it only to the thread
    // that made it, and statements may run on the statement thread.
    QSqlDatabase handle() const { return m_db; }

    // insertEach for rows of either kind: through SQLite's own interface, or
    // refused elsewhere as Database refuses it.
    template<typename Rows>
    void insertEachOn(const QString &sql, qsizetype width, qsizetype rowCount, const Rows &rows)
    {
        if (m_spec.backend != Backend::SQLite) {
            Database::insertEach(sql, width, rowCount, rows);
            return;
        }
        if (const auto error =
                detail::sqliteInsertEach(sqliteConnection(), sql, width, rowCount, rows)) {
            fail(*error, sql);
        }
    }

    // True while the SQLite file this connection opened is the file its path
    // names (always on a server); once false, false for good.
    bool fileInPlace() { return !m_fileWatch || m_fileWatch->inPlace(); }

    // Refuses a posting, before it writes anything, once the file is not in
    // place (no open transaction).
    void refuseIfFileGone()
    {
        if (!fileInPlace()) {
            keepOpenedFile();
            foldLogIntoOpenedFile();
            throw DbError(m_fileWatch->goneRefusal());
        }
        if (const QString refusal = contentRefusal(); !refusal.isEmpty()) {
            throw DbError(refusal);
        }
    }

    // Why the bytes of the SQLite file may not take a posting now: another
    // file's bytes were copied over them, or the file, new to this desk,
    // fails SQLite's quick check (FileContentGuard). Empty when they may
    // (always on a server).
    QString contentRefusal()
    {
        return m_content ? m_content->postingRefusal(sqliteConnection()) : QString();
    }

    // Why the SQLite file may not take a posting now: it gained another name
    // (a hard link) since it was opened. Empty when it may (always on a
    // server).
    QString moreNamesRefusal() const
    {
        return m_fileWatch ? m_fileWatch->moreNamesRefusal() : QString();
    }

    // refuseIfFileGone, and refused too while the file has more than one
    // name: a desk opening it by the other name would not see the posting.
    void refuseUnlessFileInPlace()
    {
        refuseIfFileGone();
        if (const QString refusal = moreNamesRefusal(); !refusal.isEmpty()) {
            throw DbError(refusal);
        }
    }

    // The log of a file moved away from its path, folded into that file.
    void foldLogIntoOpenedFile() { m_fileWatch->foldLog(handle()); }

    // The file moved away from its path, copied beside the path before the
    // desk lets go of it (SqliteFileWatch::keepOpenedFile).
    void keepOpenedFile()
    {
        try {
            m_fileWatch->keepOpenedFile(sqliteConnection());
        } catch (const DbError &) {
            // No connection to copy through: the notice or refusal says the
            // copy was not made.
        }
    }

    // The connection Qt's SQLite driver works on (the same SQLite library), so
    // statements run on it go into the transaction begun through Qt.
    sqlite3 *sqliteConnection() const
    {
        const QVariant h = handle().driver()->handle();
        sqlite3 *conn = h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0
                            ? *static_cast<sqlite3 *const *>(h.constData())
                            : nullptr;
        if (!conn) {
            throw DbError(QStringLiteral("no SQLite connection to work on"));
        }
        return conn;
    }

    // The libpq connection behind Qt's PostgreSQL driver, or null. Qt 6 names
    // the handle's type after the struct behind libpq's typedef.
    PGconn *pgConnection() const
    {
        if (m_spec.backend != Backend::PostgreSQL) {
            return nullptr;
        }
        const QVariant h = handle().driver()->handle();
        const bool isConn = h.isValid() && (qstrcmp(h.typeName(), "PGconn*") == 0 ||
                                            qstrcmp(h.typeName(), "pg_conn*") == 0);
        return isConn ? *static_cast<PGconn *const *>(h.constData()) : nullptr;
    }

    // Runs one statement (work) and notices a lost connection. Outside a
    // transaction the connection is made anew and the statement run once more
    // (when mayRunAgain says so once the connection went; when it does not,
    // the clerk is told notRunAgain). Inside one the server has already undone
    // the transaction: it is doomed, every further statement of it is refused until it ends, and
    // the clerk is told that nothing of it was saved.
    template<typename Work>
    auto onLiveConnection(
        Work &&work, const std::function<bool()> &mayRunAgain = [] { return true; },
        const char16_t *notRunAgain = kLostInPosting) -> decltype(work())
    {
        if (m_lost) {
            throw DbError(QString::fromUtf16(kLostInPosting));
        }
        if (m_dropped && m_depth == 0) {
            watched([&] { reconnect(); });
        }
        try {
            return watched(work);
        } catch (const ConnectionLost &) {
            if (m_depth > 0 || !mayRunAgain()) {
                giveUpLostConnection(notRunAgain);
            }
            dropConnection();
        }
        watched([&] { reconnect(); });
        try {
            return watched(work);
        } catch (const ConnectionLost &) {
            dropConnection();
            throw;
        }
    }

    // Called from the events handled while a statement waits (not from the
    // statement's own thread): refused.
    void refuseWhileWaiting() const
    {
        if (waitingForServer()) {
            throw DbError(QStringLiteral("上一项数据库操作还没有结束，请等它结束后再操作。"));
        }
    }

    // Runs work, a call that waits for the server, on the statement thread
    // when the desk shows such waits and work comes from the user-interface
    // thread: the windows keep painting, the busy note shows after a few
    // seconds, and a link that stops answering is shut down once the server
    // does not answer a new connection either (StatementThread). Elsewhere,
    // and on SQLite, work runs where it is called.
    template<typename Work> auto watched(Work &&work) -> decltype(work())
    {
        if (m_spec.backend == Backend::SQLite || !statementWaitIndicator() ||
            (m_statementThread && m_statementThread->onWorker()) || !QCoreApplication::instance() ||
            QCoreApplication::instance()->thread() != QThread::currentThread()) {
            return work();
        }
        refuseWhileWaiting();
        if (!m_statementThread) {
            m_statementThread = std::make_unique<StatementThread>();
        }
        StatementThread::Watch watch;
        watch.times = &m_linkTimes;
        if (handle().isOpen()) {
            if (PGconn *conn = pgConnection()) {
                watch.socket = PQsocket(conn);
                watch.hello = postgresHello();
            } else if (m_spec.backend == Backend::SqlServer) {
                watch.socket = m_serverSocket;
                watch.hello = sqlServerHello();
            }
        }
        const QString note =
            QStringLiteral("正在等待数据库服务器 %1 回答，请稍候……\n"
                           "网络中断时，最多约 %2 秒后停止等待，并说明本次操作的结果。")
                .arg(m_spec.serverName())
                .arg(m_spec.deadLinkSeconds);
        watch.showNote = [note] { return statementWaitIndicator()(note); };
        using Result = decltype(work());
        if constexpr (std::is_void_v<Result>) {
            m_statementThread->run([&] { work(); }, watch);
        } else {
            std::optional<Result> result;
            m_statementThread->run([&] { result.emplace(work()); }, watch);
            return std::move(*result);
        }
    }

    // Lets go of every statement prepared or kept on the connection.
    void forgetStatements()
    {
        m_failedInTransaction.clear();
        m_cache.clear();
        m_prepared.clear();
        m_sqliteKept.clear();
        m_pool->clear();
    }

    // Lets go of a lost connection and of the statements prepared on it.
    void dropConnection()
    {
        forgetStatements();
        handle().close();
        m_dropped = true;
    }

    void reconnect()
    {
        try {
            connect();
        } catch (const DbError &e) {
            handle().close();
            throw DbError(QString::fromUtf16(kReconnectFailed) + e.text(), e.nativeCode());
        }
        m_dropped = false;
    }

    // True when e, or the state it left, says the connection itself is gone
    // rather than the statement refused.
    bool connectionLost(const QSqlError &e) const
    {
        if (m_spec.backend == Backend::SQLite) {
            return false;
        }
        if (isConnectionLoss(e, m_spec.backend, handle().isOpen()) || linkFoundDead()) {
            return true;
        }
        PGconn *conn = pgConnection();
        return conn && PQstatus(conn) != CONNECTION_OK;
    }

    // True when the connection itself says it is gone, with no error to go by.
    bool linkGone() const
    {
        if (m_spec.backend == Backend::SQLite) {
            return false;
        }
        if (!handle().isOpen() || linkFoundDead()) {
            return true;
        }
        PGconn *conn = pgConnection();
        return conn && PQstatus(conn) != CONNECTION_OK;
    }

    // Whether a write outside a transaction that the connection was lost under
    // is sent again on the new one. Not on SQL Server: the write commits as
    // the server runs it, and FreeTDS tells a link that broke after the server
    // had it from one found broken before no more than by its text, so sent
    // again it could add a second row or make a change twice.
    bool writeMayRunAgain() const { return m_spec.backend != Backend::SqlServer; }

    // SQL Server: the ODBC driver holds the link broken, which Qt's driver
    // does not show (the connection stays "open", and an error's text need
    // not say so).
    bool linkFoundDead() const
    {
        return m_spec.backend == Backend::SqlServer && odbcLinkDead(handle());
    }

    // Opens the connection, then sets what the desk's statements rely on.
    void connect()
    {
        m_serverSocket = -1;
        if (m_db.isValid()) {
            openQtConnection(m_spec, m_db, &m_serverSocket);
        } else {
            m_db = openQtConnection(m_spec, m_name, &m_serverSocket);
        }
        const QSqlDatabase &db = m_db;
        if (m_spec.backend == Backend::SQLite) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            // 16 MB of page cache rather than SQLite's 2 MB: a long list walks
            // an index once per row and would read the same pages again and again.
            q.exec(QStringLiteral("PRAGMA cache_size=-16384"));
        }
        if (m_spec.backend == Backend::SqlServer) {
            setLockTimeout(db);
        }
        if (m_spec.backend == Backend::PostgreSQL && !m_spec.schema.isEmpty()) {
            if (!isIdentifier(m_spec.schema)) {
                throw DbError(QStringLiteral("bad schema name"));
            }
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SET search_path TO ") + m_spec.schema)) {
                fail(q.lastError(), QStringLiteral("SET search_path"));
            }
        }
    }

    // A statement waits for another connection's lock as long as a posting
    // waits on SQLite, then fails with 1222 (the busy message). The SET goes
    // as a batch of its own (a forward-only query: Qt's driver runs any other
    // through a server cursor, sp_cursoropen, and SQL Server undoes a SET made
    // inside a call when it returns) and is read back: a session that would
    // wait without limit behind another desk is not used. (Qt's driver sends
    // its own SET QUOTED_IDENTIFIER ON through such a cursor; the session has
    // it on from the log-in all the same, which FreeTDS sends as an ODBC
    // client's.)
    void setLockTimeout(const QSqlDatabase &db) const
    {
        QSqlQuery set(db);
        set.setForwardOnly(true);
        if (!set.exec(QStringLiteral("SET LOCK_TIMEOUT %1").arg(m_spec.lockWaitMs))) {
            fail(set.lastError(), QStringLiteral("SET LOCK_TIMEOUT"));
        }
        QSqlQuery check(db);
        check.setForwardOnly(true);
        if (!check.exec(QStringLiteral("SELECT @@LOCK_TIMEOUT"))) {
            fail(check.lastError(), QStringLiteral("SELECT @@LOCK_TIMEOUT"));
        }
        const QVariant kept = check.next() ? check.value(0) : QVariant();
        if (!kept.isValid() || kept.toLongLong() != m_spec.lockWaitMs) {
            throw DbError(
                QStringLiteral("数据库服务器没有保持本程序设定的锁等待时限（SET LOCK_TIMEOUT "
                               "%1），会话的 @@LOCK_TIMEOUT 是 %2：读写会无限期地等待别的"
                               "连接的锁，没有连接。")
                    .arg(m_spec.lockWaitMs)
                    .arg(kept.isValid() ? kept.toString() : QStringLiteral("（没有读到）")));
        }
    }

    // A statement with values from the pool of prepared statements: prepared
    // once on this connection, then only executed again (on PostgreSQL one round
    // trip, where Qt's driver takes three to prepare, execute and deallocate).
    QSqlQuery pooledQuery(const QString &sql, const QVariantList &params)
    {
        QSqlQuery q;
        QSqlError error;
        if (!m_pool->take(handle(), sql, q, error)) {
            fail(error, sql);
        }
        const auto bound = bindAll(q, params);
        if (!q.exec()) {
            const QSqlError e = q.lastError();
            keepUntilTransactionEnds(q); // a statement that failed is not pooled
            fail(e, sql);
        }
        return m_pool->lend(sql, std::move(q));
    }

    // PostgreSQL refuses every statement of a transaction after one failed,
    // the freeing of a prepared statement too: a statement that failed inside a
    // transaction is freed once the transaction has ended, or it would stay
    // prepared on the server for the connection's life.
    void keepUntilTransactionEnds(const QSqlQuery &q)
    {
        if (m_depth > 0 && m_spec.backend == Backend::PostgreSQL) {
            m_failedInTransaction.push_back(q);
        }
    }

    // Binds the values of a prepared statement; on SQL Server the desk binds
    // them on the ODBC statement itself, through what this returns, which is
    // to be kept until the statement has run.
    std::unique_ptr<detail::OdbcParameters> bindAll(QSqlQuery &q, const QVariantList &params)
    {
        if (m_spec.backend == Backend::SqlServer) {
            QVariantList values;
            values.reserve(params.size());
            for (const QVariant &v : params) {
                values.append(detail::adaptValue(v, m_spec.backend));
            }
            return std::make_unique<detail::OdbcParameters>(q, values);
        }
        for (int i = 0; i < params.size(); ++i) {
            q.bindValue(i, detail::adaptValue(params[i], m_spec.backend));
        }
        return nullptr;
    }

    void prepareAndRun(QSqlQuery &q, const QString &sql, const QVariantList &params)
    {
        // A statement without values runs as it stands (PostgreSQL cannot
        // prepare DDL); every value is always bound, never joined in.
        if (params.isEmpty()) {
            if (!q.exec(sql)) {
                fail(q.lastError(), sql);
            }
            return;
        }
        if (!q.prepare(sql)) {
            fail(q.lastError(), sql);
        }
        const auto bound = bindAll(q, params);
        if (!q.exec()) {
            fail(q.lastError(), sql);
        }
    }

    void endTransaction(bool commit)
    {
        watched([&] { endTransactionOnce(commit); });
    }

    void endTransactionOnce(bool commit)
    {
        if (m_lost) {
            // Undone by the server when the connection went; the next statement
            // runs on a new connection.
            m_lost = false;
            m_rollbackOnly = false;
            return;
        }
        QSqlDatabase db = handle();
        bool ok = true;
        if (m_spec.backend == Backend::SQLite) {
            QSqlQuery q(db);
            ok = q.exec(commit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
            if (!ok) {
                QSqlQuery r(db);
                r.exec(QStringLiteral("ROLLBACK"));
                fail(q.lastError(), QStringLiteral("COMMIT"));
            }
        } else {
            ok = commit ? db.commit() : db.rollback();
            if (!ok) {
                if (commit) {
                    db.rollback();
                }
                m_failedInTransaction.clear();
                fail(db.lastError(), QStringLiteral("COMMIT"));
            }
            m_failedInTransaction.clear();
        }
        m_rollbackOnly = false;
    }

    [[noreturn]] void fail(const QSqlError &e, const QString &sql) const
    {
        Q_UNUSED(sql);
        if (connectionLost(e)) {
            throw ConnectionLost();
        }
        throw statementError(e, m_spec.backend);
    }

    ConnectionSpec m_spec;
    QString m_name;
    QSqlDatabase m_db; // see handle()
    // SQL Server: the socket of the ODBC driver's link (-1: not known).
    int m_serverSocket = -1;
    detail::LinkTimes m_linkTimes{m_spec.deadLinkSeconds};
    std::unique_ptr<detail::StatementThread> m_statementThread;
    int m_depth = 0;
    bool m_rollbackOnly = false;
    // The connection went while a transaction was open; set until it ends.
    bool m_lost = false;
    // The connection was let go of; the next statement outside a transaction
    // makes it anew.
    bool m_dropped = false;
    QHash<QString, QSqlQuery> m_cache;
    // Statements of executePrepared prepared through libpq, their names by SQL.
    QHash<QString, QByteArray> m_prepared;
    quint64 m_preparedSerial = 0;
    // Statements of executePrepared on SQLite's own interface.
    detail::SqliteKeptStatements m_sqliteKept;
    // Statements that failed in the open transaction (PostgreSQL only).
    std::vector<QSqlQuery> m_failedInTransaction;
    // The SQLite file the connection opened; none on a server. Once it was
    // found moved, deleted or replaced, every posting is refused.
    std::optional<SqliteFileWatch> m_fileWatch;
    // The bytes of the SQLite file the connection opened: still its own, and
    // checked before the first posting into a file new to this desk.
    std::optional<FileContentGuard> m_content;
    std::shared_ptr<detail::StatementPool> m_pool = std::make_shared<detail::StatementPool>();
    // What the cursors this connection handed out ask when their rows stop.
    std::shared_ptr<LinkCheck> m_linkCheck = std::make_shared<LinkCheck>(
        [this](const QSqlError &e) { cursorStopped(e); }, m_spec.backend);
};

} // namespace

std::unique_ptr<Database> Database::open(const ConnectionSpec &spec)
{
    return std::make_unique<SqlDatabase>(spec);
}

void Database::setLockWaitIndicator(LockWaitIndicator indicator)
{
    lockWaitIndicator() = std::move(indicator);
}

void Database::setStatementWaitIndicator(StatementWaitIndicator indicator)
{
    statementWaitIndicator() = std::move(indicator);
}

} // namespace fin
