#include "Database.h"

#include "platform/BoundValues.h"
#include "platform/PostgresCopy.h"
#include "platform/SqliteBulk.h"
#include "platform/StatementPool.h"

#include <QAtomicInt>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringEncoder>
#include <QUrl>

#include <libpq-fe.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace fin {

namespace {

QString scrub(QString text, const QString &secret)
{
    if (!secret.isEmpty()) {
        text.replace(secret, QStringLiteral("***"));
    }
    return text;
}

bool isIdentifier(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

// The ODBC text for SQL Server. Two parsers read it: unixODBC ends a braced
// value at the first single '}' and reads "}}" as one, FreeTDS ends it at the
// first "};" and keeps "}}" as it is. A value goes in braced when it holds no
// '}', bare when it holds a '}' but no ';' and does not open with '{': both then
// read it alike, byte for byte. Any other value cannot be carried and is refused
// before connecting, naming its setting.
QString odbcValue(const QString &v, const QString &setting)
{
    if (!v.contains(QLatin1Char('}'))) {
        return QLatin1Char('{') + v + QLatin1Char('}');
    }
    if (!v.contains(QLatin1Char(';')) && !v.startsWith(QLatin1Char('{'))) {
        return v;
    }
    throw DbError(QStringLiteral("%1含有“}”，同时又含有“;”或以“{”开头：这样的值无法经 ODBC "
                                 "原样送到 SQL Server，没有连接。请修改%1后再试。")
                      .arg(setting));
}

// The log-in packet carries at most 128 characters of the user, the password
// and the database, and FreeTDS cuts a longer value short without a word; SQL
// Server itself takes none longer. Such a value is refused, naming its setting.
QString loginValue(const QString &v, const QString &setting)
{
    constexpr int longest = 128;
    if (v.size() > longest) {
        throw DbError(QStringLiteral("%1超过 %2 个字符，SQL Server 的登录收不下这样长的值，"
                                     "没有连接。请修改%1后再试。")
                          .arg(setting)
                          .arg(longest));
    }
    return odbcValue(v, setting);
}

struct OdbcLogin
{
    QString text;     // what Qt's ODBC driver takes as the connection text
    QString user;     // appended by it as "UID=" ...
    QString password; // ... and "PWD=" ...
};

// Qt's ODBC driver reads a connection text that holds ".dsn" anywhere as the
// name of a file DSN; it looks only at that text and then appends UID and PWD as
// they are given. So the text keeps the driver and the fixed options, and the
// values from the settings or the launcher follow in the UID and PWD parts. The
// closing ';' stops FreeTDS from reading past the last value.
OdbcLogin odbcLogin(const ConnectionSpec &spec)
{
    const QString driverName = QStringLiteral("ODBC 驱动名");
    if (spec.odbcDriver.contains(QLatin1String(".dsn"), Qt::CaseInsensitive)) {
        throw DbError(driverName + QStringLiteral("含有“.dsn”，会被当作文件数据源，没有连接。"));
    }
    OdbcLogin login;
    login.text = QStringLiteral("DRIVER=") + odbcValue(spec.odbcDriver, driverName) +
                 QStringLiteral(";TDS_Version=7.4;ClientCharset=UTF-8");
    login.user = loginValue(spec.user, QStringLiteral("数据库登录名（UID）")) +
                 QStringLiteral(";SERVER=") +
                 odbcValue(spec.host, QStringLiteral("数据库服务器（Svr）"));
    if (spec.port > 0) {
        login.user += QStringLiteral(";PORT=") + QString::number(spec.port);
    }
    login.user += QStringLiteral(";DATABASE=") +
                  loginValue(spec.database, QStringLiteral("数据库名（DBname）"));
    login.password =
        loginValue(spec.password, QStringLiteral("数据库密码（PWD）")) + QLatin1Char(';');
    return login;
}

// Splits "k=v;k='v;w';..." into lower-cased keys and unquoted values.
QHash<QString, QString> splitPairs(const QString &text)
{
    QHash<QString, QString> out;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        while (i < n && (text[i] == QLatin1Char(';') || text[i].isSpace())) {
            ++i;
        }
        const int eq = text.indexOf(QLatin1Char('='), i);
        if (eq < 0) {
            break;
        }
        const QString key = text.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        QString value;
        if (i < n && (text[i] == QLatin1Char('\'') || text[i] == QLatin1Char('"'))) {
            const QChar quote = text[i++];
            while (i < n) {
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
            while (i < n && text[i] != QLatin1Char(';')) {
                ++i;
            }
        } else {
            const int semi = text.indexOf(QLatin1Char(';'), i);
            const int end = semi < 0 ? n : semi;
            value = text.mid(i, end - i);
            i = end;
        }
        out.insert(key, value);
    }
    return out;
}

QAtomicInt g_connectionSerial;

Database::LockWaitIndicator &lockWaitIndicator()
{
    static Database::LockWaitIndicator indicator;
    return indicator;
}

// SQLITE_BUSY and its extended codes: another connection holds the lock.
bool isSqliteBusy(const QString &nativeCode)
{
    bool number = false;
    const int code = nativeCode.toInt(&number);
    return number && (code & 0xff) == 5;
}

// The file as SQLite's URI, so that SQLite itself refuses a file that is not
// there (mode=rw) unless a new database is being set up.
QString sqliteUri(const ConnectionSpec &spec)
{
    QUrl url = QUrl::fromLocalFile(QFileInfo(spec.database).absoluteFilePath());
    url.setQuery(spec.createFile ? QStringLiteral("mode=rwc") : QStringLiteral("mode=rw"));
    return url.toString(QUrl::FullyEncoded);
}

// The files of the SQLite databases open in this program, as their real
// paths; one entry per connection.
struct OpenSqliteFiles
{
    QMutex mutex;
    QStringList files;
};

OpenSqliteFiles &openSqliteFiles()
{
    static OpenSqliteFiles open;
    return open;
}

// Keeps a connection's file in the list while the connection is open.
class OpenFileEntry
{
public:
    OpenFileEntry() = default;
    explicit OpenFileEntry(const QString &file)
        : m_file(QFileInfo(file).canonicalFilePath())
    {
        if (!m_file.isEmpty()) {
            QMutexLocker lock(&openSqliteFiles().mutex);
            openSqliteFiles().files.append(m_file);
        }
    }
    ~OpenFileEntry()
    {
        if (!m_file.isEmpty()) {
            QMutexLocker lock(&openSqliteFiles().mutex);
            openSqliteFiles().files.removeOne(m_file);
        }
    }
    OpenFileEntry(const OpenFileEntry &) = delete;
    OpenFileEntry &operator=(const OpenFileEntry &) = delete;

private:
    QString m_file;
};

// Where a path leads: a link's target, in its folder's real path.
QString resolvedName(const QString &path)
{
    const QFileInfo info(path);
    const QFileInfo target(info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath());
    const QString folder = QDir(target.absolutePath()).canonicalPath();
    return (folder.isEmpty() ? target.absolutePath() : folder) + QLatin1Char('/') +
           target.fileName();
}

// Two names of one file: the same device and inode when both are there, else
// (a journal made and removed with each transaction) the same resolved name.
bool sameFile(const QString &a, const QString &b)
{
    std::error_code ec;
    if (std::filesystem::equivalent(std::filesystem::path(a.toStdU16String()),
                                    std::filesystem::path(b.toStdU16String()), ec)) {
        return true;
    }
    return resolvedName(a) == resolvedName(b);
}

// What the clerk is told when the link to the database server breaks.
const char16_t kLostInPosting[] = u"与数据库的连接已断开，本次操作的内容都没有保存，请重新操作。";
const char16_t kLostAtCommit[] =
    u"提交时与数据库的连接断开了，无法确认本次操作是否已保存，请查看后再操作。";
const char16_t kLostAgain[] = u"与数据库的连接已断开，请稍后再试。";
const char16_t kReconnectFailed[] = u"与数据库的连接已断开，重新连接没有成功：";

// A statement failed because the connection to the server is gone (the server
// restarted, ended the session or the network broke). Caught where statements
// run; should one escape, it still reads plainly.
class ConnectionLost : public DbError
{
public:
    ConnectionLost()
        : DbError(QString::fromUtf16(kLostAgain))
    {}
};

class SqlDatabase final : public Database
{
public:
    explicit SqlDatabase(const ConnectionSpec &spec)
        : Database(spec.backend)
        , m_spec(spec)
        , m_name(QStringLiteral("finance-%1").arg(g_connectionSerial.fetchAndAddRelaxed(1)))
    {
        connect();
        if (m_spec.backend == Backend::SQLite) {
            m_openFile.emplace(m_spec.database);
        }
    }

    ~SqlDatabase() override
    {
        m_cache.clear();
        m_pool->clear();
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen()) {
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(m_name);
    }

    Backend backend() const override { return m_spec.backend; }

    QSqlQuery query(const QString &sql, const QVariantList &params) override
    {
        return onLiveConnection([&] {
            if (m_spec.backend == Backend::PostgreSQL && !params.isEmpty()) {
                return pooledQuery(sql, params);
            }
            QSqlQuery q(handle());
            q.setForwardOnly(true);
            q.setNumericalPrecisionPolicy(QSql::HighPrecision);
            prepareAndRun(q, sql, params);
            return q;
        });
    }

    int execute(const QString &sql, const QVariantList &params) override
    {
        return onLiveConnection([&] { return executeOnce(sql, params); });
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
        bindAll(q, params);
        if (!q.exec()) {
            const QSqlError e = q.lastError();
            m_cache.erase(it);
            fail(e, sql);
        }
        const int n = q.numRowsAffected();
        q.finish();
        return n;
    }

    qint64 insert(const QString &sql, const QVariantList &params, const QString &idColumn) override
    {
        static const QRegularExpression name(QStringLiteral("^\\w+$"),
                                             QRegularExpression::UseUnicodePropertiesOption);
        if (!name.match(idColumn).hasMatch()) {
            throw DbError(QStringLiteral("bad key column name"));
        }
        switch (m_spec.backend) {
        case Backend::PostgreSQL: {
            QSqlQuery q = query(sql + QStringLiteral(" RETURNING ") + idColumn, params);
            if (!q.next()) {
                throw DbError(QStringLiteral("the new row returned no key"));
            }
            return q.value(0).toLongLong();
        }
        case Backend::SqlServer: {
            static const QRegularExpression values(QStringLiteral("\\bVALUES\\b|\\bSELECT\\b"),
                                                   QRegularExpression::CaseInsensitiveOption);
            const auto m = values.match(sql);
            if (!m.hasMatch()) {
                throw DbError(QStringLiteral("insert without VALUES"));
            }
            QString withOutput = sql;
            withOutput.insert(m.capturedStart(),
                              QStringLiteral("OUTPUT INSERTED.") + idColumn + QLatin1Char(' '));
            QSqlQuery q = query(withOutput, params);
            if (!q.next()) {
                throw DbError(QStringLiteral("the new row returned no key"));
            }
            return q.value(0).toLongLong();
        }
        case Backend::SQLite:
            break;
        }
        QSqlQuery q = query(sql, params);
        return q.lastInsertId().toLongLong();
    }

    void beginTransaction() override
    {
        if (m_depth > 0) {
            ++m_depth;
            return;
        }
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
        try {
            endTransaction(true);
        } catch (const ConnectionLost &) {
            dropConnection();
            throw DbError(QString::fromUtf16(kLostAtCommit));
        }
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

    void copyIn(const QString &sql, const std::function<void(QByteArray &)> &nextPiece) override
    {
        if (m_spec.backend != Backend::PostgreSQL) {
            Database::copyIn(sql, nextPiece);
            return;
        }
        // Not run again on a new connection: the rows already taken from
        // nextPiece cannot be had twice.
        onLiveConnection([&] { copyInOnce(sql, nextPiece); }, false);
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
        PGresult *res = PQexec(conn, sql.toUtf8().constData());
        if (PQresultStatus(res) != PGRES_COPY_IN) {
            const QSqlError e = copyError(conn, res);
            PQclear(res);
            fail(e, sql);
        }
        PQclear(res);
        // The server stores one piece while the next is written. A refused row
        // does not stop the sending: the server skips the rest and reports the
        // refusal once the data is ended.
        bool sent = true;
        QByteArray piece;
        try {
            for (nextPiece(piece); sent && !piece.isEmpty(); nextPiece(piece)) {
                sent = PQputCopyData(conn, piece.constData(), static_cast<int>(piece.size())) == 1;
                piece.truncate(0);
            }
        } catch (...) {
            PQputCopyEnd(conn, "the rows could not be written");
            finishCopy(conn);
            throw;
        }
        sent = sent && PQputCopyEnd(conn, nullptr) == 1;
        std::optional<QSqlError> error = finishCopy(conn);
        if (!error && !sent) {
            error = copyError(conn, nullptr);
        }
        if (error) {
            fail(*error, sql);
        }
    }

    void insertEach(const QString &sql, qsizetype width, qsizetype rowCount,
                    const RowSource &rows) override
    {
        if (m_spec.backend != Backend::SQLite) {
            Database::insertEach(sql, width, rowCount, rows);
            return;
        }
        // The connection Qt's driver works on (the same SQLite library), so the
        // rows go into the transaction begun through Qt.
        const QVariant h = handle().driver()->handle();
        sqlite3 *conn = h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0
                            ? *static_cast<sqlite3 *const *>(h.constData())
                            : nullptr;
        if (!conn) {
            throw DbError(QStringLiteral("no SQLite connection to bind rows on"));
        }
        if (const auto error = detail::sqliteInsertEach(conn, sql, width, rowCount, rows)) {
            fail(*error, sql);
        }
    }

    bool isOpen() const override { return QSqlDatabase::database(m_name, false).isOpen(); }

    void ensureOpen() override
    {
        if (!isOpen()) {
            m_cache.clear();
            m_pool->clear();
            m_depth = 0;
            m_lost = false;
            connect();
            m_dropped = false;
        }
    }

private:
    QSqlDatabase handle() const { return QSqlDatabase::database(m_name, false); }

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
    // (when mayRunAgain). Inside one the server has already undone the
    // transaction: it is doomed, every further statement of it is refused until
    // it ends, and the clerk is told that nothing of it was saved.
    template<typename Work>
    auto onLiveConnection(Work &&work, bool mayRunAgain = true) -> decltype(work())
    {
        if (m_lost) {
            throw DbError(QString::fromUtf16(kLostInPosting));
        }
        if (m_dropped && m_depth == 0) {
            reconnect();
        }
        try {
            return work();
        } catch (const ConnectionLost &) {
            dropConnection();
            if (m_depth > 0 || !mayRunAgain) {
                m_lost = m_depth > 0;
                m_rollbackOnly = m_depth > 0;
                throw DbError(QString::fromUtf16(kLostInPosting));
            }
        }
        reconnect();
        try {
            return work();
        } catch (const ConnectionLost &) {
            dropConnection();
            throw;
        }
    }

    // Lets go of a lost connection and of the statements prepared on it.
    void dropConnection()
    {
        m_cache.clear();
        m_pool->clear();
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
    // rather than the statement refused. A SQLite file has no connection to
    // lose.
    bool connectionLost(const QSqlError &e) const
    {
        if (m_spec.backend == Backend::SQLite) {
            return false;
        }
        if (e.type() == QSqlError::ConnectionError || !handle().isOpen()) {
            return true;
        }
        if (m_spec.backend == Backend::PostgreSQL) {
            const QString code = e.nativeErrorCode();
            // The server's last word before it hangs up (it shuts down, ends the
            // session, or is not yet taking connections) may come before libpq
            // has seen the connection close.
            if (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P"))) {
                return true;
            }
            PGconn *conn = pgConnection();
            return conn && PQstatus(conn) != CONNECTION_OK;
        }
        // ODBC's SQLSTATE class 08 is a connection exception; Qt's driver lists
        // the states after the message.
        static const QRegularExpression state08(
            QStringLiteral("(?:^|[\\s,;])08[0-9A-Z]{3}(?:;|$)"));
        return m_spec.backend == Backend::SqlServer && state08.match(e.databaseText()).hasMatch();
    }

    void connect()
    {
        QSqlDatabase db =
            QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false) : QSqlDatabase();
        if (!db.isValid()) {
            const char *driver = "QSQLITE";
            if (m_spec.backend == Backend::PostgreSQL) {
                driver = "QPSQL";
            } else if (m_spec.backend == Backend::SqlServer) {
                driver = "QODBC";
            }
            db = QSqlDatabase::addDatabase(QString::fromLatin1(driver), m_name);
            if (!db.isValid()) {
                throw DbError(
                    QStringLiteral("数据库驱动 %1 不可用").arg(QString::fromLatin1(driver)));
            }
        }
        switch (m_spec.backend) {
        case Backend::SQLite:
            db.setDatabaseName(sqliteUri(m_spec));
            db.setConnectOptions(
                QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(m_spec.lockWaitMs));
            break;
        case Backend::PostgreSQL:
            db.setHostName(m_spec.host);
            if (m_spec.port > 0) {
                db.setPort(m_spec.port);
            }
            db.setDatabaseName(m_spec.database);
            db.setUserName(m_spec.user);
            db.setPassword(m_spec.password);
            db.setConnectOptions(QStringLiteral("connect_timeout=30"));
            break;
        case Backend::SqlServer: {
            const OdbcLogin login = odbcLogin(m_spec);
            db.setDatabaseName(login.text);
            db.setUserName(login.user);
            db.setPassword(login.password);
            db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=30"));
            break;
        }
        }
        if (!db.open()) {
            const QSqlError e = db.lastError();
            if (m_spec.backend == Backend::SQLite && !m_spec.createFile &&
                !QFileInfo::exists(m_spec.database)) {
                throw DbError(QStringLiteral("数据库文件 %1 不存在")
                                  .arg(QDir::toNativeSeparators(m_spec.database)));
            }
            throw DbError(scrub(e.text(), m_spec.password), e.nativeErrorCode());
        }
        if (m_spec.backend == Backend::SQLite) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            // 16 MB of page cache rather than SQLite's 2 MB: a long list walks
            // an index once per row and would read the same pages again and again.
            q.exec(QStringLiteral("PRAGMA cache_size=-16384"));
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
        bindAll(q, params);
        if (!q.exec()) {
            fail(q.lastError(), sql); // a statement that failed is not kept
        }
        return m_pool->lend(sql, std::move(q));
    }

    void bindAll(QSqlQuery &q, const QVariantList &params)
    {
        for (int i = 0; i < params.size(); ++i) {
            q.bindValue(i, detail::adaptValue(params[i], m_spec.backend));
        }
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
        bindAll(q, params);
        if (!q.exec()) {
            fail(q.lastError(), sql);
        }
    }

    void endTransaction(bool commit)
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
                fail(db.lastError(), QStringLiteral("COMMIT"));
            }
        }
        m_rollbackOnly = false;
    }

    // Reads every result of a COPY, so that the connection is ready for the next
    // statement; returns the first error among them.
    static std::optional<QSqlError> finishCopy(PGconn *conn)
    {
        std::optional<QSqlError> error;
        while (PGresult *res = PQgetResult(conn)) {
            const ExecStatusType status = PQresultStatus(res);
            if (status != PGRES_COMMAND_OK && !error) {
                error = copyError(conn, res);
            }
            PQclear(res);
            // Still copying: the data could not all be sent; end it as failed.
            if (status == PGRES_COPY_IN && PQputCopyEnd(conn, "not all rows sent") != 1) {
                break;
            }
        }
        return error;
    }

    // An error of the COPY in the form Qt's driver gives a statement's.
    static QSqlError copyError(PGconn *conn, PGresult *res)
    {
        QString text = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(conn));
        const QString code =
            res ? QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QString();
        if (!code.isEmpty()) {
            text += QStringLiteral("(%1)").arg(code);
        }
        return QSqlError(QStringLiteral("QPSQL: Unable to copy rows"), text,
                         QSqlError::StatementError, code);
    }

    [[noreturn]] void fail(const QSqlError &e, const QString &sql) const
    {
        if (connectionLost(e)) {
            throw ConnectionLost();
        }
        const QString code = e.nativeErrorCode();
        QString text = scrub(e.text(), m_spec.password);
        if (text.trimmed().isEmpty()) {
            text = QStringLiteral("数据库没有完成这项操作，也没有说明原因。");
        }
        bool unique = false;
        switch (m_spec.backend) {
        case Backend::PostgreSQL:
            unique = code == QLatin1String("23505");
            break;
        case Backend::SQLite:
            unique = code == QLatin1String("2067") || code == QLatin1String("1555") ||
                     text.contains(QLatin1String("UNIQUE constraint failed"));
            if (isSqliteBusy(code)) {
                text = QStringLiteral("另一位用户正在保存数据，数据库暂时无法写入。"
                                      "本次操作没有保存任何内容，请稍后再试。");
            }
            break;
        case Backend::SqlServer:
            unique = code.contains(QLatin1String("2627")) || code.contains(QLatin1String("2601"));
            break;
        }
        Q_UNUSED(sql);
        throw DbError(text, code, unique);
    }

    ConnectionSpec m_spec;
    QString m_name;
    int m_depth = 0;
    bool m_rollbackOnly = false;
    // The connection went while a transaction was open; set until it ends.
    bool m_lost = false;
    // The connection was let go of; the next statement outside a transaction
    // makes it anew.
    bool m_dropped = false;
    QHash<QString, QSqlQuery> m_cache;
    std::optional<OpenFileEntry> m_openFile;
    std::shared_ptr<detail::StatementPool> m_pool = std::make_shared<detail::StatementPool>();
};

} // namespace

DbError::DbError(const QString &text, const QString &nativeCode, bool uniqueViolation)
    : std::runtime_error(text.toStdString())
    , m_text(text)
    , m_nativeCode(nativeCode)
    , m_uniqueViolation(uniqueViolation)
{}

ConnectionSpec ConnectionSpec::parse(const QString &connectionString)
{
    const auto pairs = splitPairs(connectionString);
    const QString provider = pairs.value(QStringLiteral("provider")).trimmed().toLower();
    ConnectionSpec spec;
    if (provider == QLatin1String("sqlite")) {
        spec.backend = Backend::SQLite;
        spec.database = pairs.value(QStringLiteral("data source"));
        if (spec.database.isEmpty()) {
            throw DbError(QStringLiteral("连接字符串缺少数据文件"));
        }
        return spec;
    }
    if (provider == QLatin1String("postgresql") || provider == QLatin1String("postgres")) {
        spec.backend = Backend::PostgreSQL;
        spec.host = pairs.value(QStringLiteral("host"));
        spec.port = pairs.value(QStringLiteral("port")).toInt();
        spec.database = pairs.value(QStringLiteral("database"));
        spec.user = pairs.value(QStringLiteral("user id"));
        spec.password = pairs.value(QStringLiteral("password"));
        spec.schema = pairs.value(QStringLiteral("schema"));
        return spec;
    }
    if (provider.startsWith(QLatin1String("sqloledb")) ||
        provider.startsWith(QLatin1String("msoledbsql")) ||
        provider.startsWith(QLatin1String("sqlncli"))) {
        spec = sqlServer(pairs.value(QStringLiteral("data source")),
                         pairs.value(QStringLiteral("user id")),
                         pairs.value(QStringLiteral("password")),
                         pairs.value(QStringLiteral("initial catalog")));
        if (pairs.contains(QStringLiteral("odbc driver"))) {
            spec.odbcDriver = pairs.value(QStringLiteral("odbc driver"));
        }
        return spec;
    }
    throw DbError(QStringLiteral("未知的数据库提供程序"));
}

ConnectionSpec ConnectionSpec::sqlServer(const QString &server, const QString &user,
                                         const QString &password, const QString &catalogue)
{
    ConnectionSpec spec;
    spec.backend = Backend::SqlServer;
    spec.host = server;
    const int comma = server.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        spec.port = server.mid(comma + 1).trimmed().toInt();
        spec.host = server.left(comma);
    }
    spec.database = catalogue;
    spec.user = user;
    spec.password = password;
    return spec;
}

QString ConnectionSpec::describe() const
{
    switch (backend) {
    case Backend::SQLite:
        return QStringLiteral("SQLite %1").arg(database);
    case Backend::PostgreSQL:
        return QStringLiteral("PostgreSQL %1@%2:%3/%4").arg(user, host).arg(port).arg(database);
    case Backend::SqlServer:
        return QStringLiteral("SQL Server %1@%2/%3").arg(user, host, database);
    }
    return {};
}

std::unique_ptr<Database> Database::open(const QString &connectionString)
{
    return open(ConnectionSpec::parse(connectionString));
}

std::unique_ptr<Database> Database::open(const ConnectionSpec &spec)
{
    return std::make_unique<SqlDatabase>(spec);
}

std::unique_ptr<Database> Database::create(const QString &connectionString)
{
    ConnectionSpec spec = ConnectionSpec::parse(connectionString);
    spec.createFile = true;
    return open(spec);
}

void Database::setLockWaitIndicator(LockWaitIndicator indicator)
{
    lockWaitIndicator() = std::move(indicator);
}

QString Database::databaseFileRefusal(const QString &path)
{
    if (path.isEmpty()) {
        return {};
    }
    QStringList files;
    {
        QMutexLocker lock(&openSqliteFiles().mutex);
        files = openSqliteFiles().files;
    }
    for (const QString &file : std::as_const(files)) {
        for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
            if (sameFile(path, file + QLatin1String(suffix))) {
                return QStringLiteral("%1 是本程序正在使用的数据库文件，不能用作工作簿、附件或"
                                      "打印文件，请另选一个文件")
                    .arg(QDir::toNativeSeparators(path));
            }
        }
    }
    return {};
}

QVariant Database::scalar(const QString &sql, const QVariantList &params)
{
    QSqlQuery q = query(sql, params);
    if (q.next()) {
        return q.value(0);
    }
    return {};
}

bool Database::exists(const QString &sql, const QVariantList &params)
{
    QSqlQuery q = query(sql, params);
    return q.next();
}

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

// Every row as wide as the column list, and the names sound.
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
        for (const QVariant &v : row) {
            detail::refuseNul(v);
        }
    }
}

// The rows of a batch, all or nothing: one COPY on PostgreSQL, SQLite's own
// statements bound by index there, multi-row statements elsewhere.
void insertBatch(Database &db, const QString &table, const QStringList &columns, qsizetype rowCount,
                 const Database::RowSource &rows)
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
    case Backend::SQLite:
        db.insertEach(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(table, names, placeholderList(width)),
                      width, rowCount, rows);
        break;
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

void Database::insertRowsByStatements(const QString &table, const QStringList &columns,
                                      const std::vector<QVariantList> &rows)
{
    checkBatch(table, columns, rows);
    const int width = static_cast<int>(columns.size());
    // SQL Server takes at most 2,100 values and 1,000 rows in one statement.
    const int perStatement = std::max(1, std::min(500, 2000 / width));
    const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ")
                             .arg(table, columns.join(QStringLiteral(", ")));
    const QString tuple = QLatin1Char('(') + placeholderList(width) + QLatin1Char(')');
    const int total = static_cast<int>(rows.size());
    for (int start = 0; start < total; start += perStatement) {
        const int n = std::min(perStatement, total - start);
        QStringList tuples(n, tuple);
        QVariantList params;
        params.reserve(n * width);
        for (int r = start; r < start + n; ++r) {
            params += rows[r];
        }
        execute(head + tuples.join(QStringLiteral(", ")), params);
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

QString SqlDialect::identityColumn(const QString &name) const
{
    return name + QLatin1Char(' ') + schemaScript(QStringLiteral("ID_KEY"));
}

QString SqlDialect::schemaScript(const QString &script) const
{
    struct Word
    {
        const char *word;
        const char *sqlite;
        const char *postgres;
        const char *sqlServer;
    };
    static const Word words[] = {
        {"ID_KEY", "INTEGER PRIMARY KEY AUTOINCREMENT",
         "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY", "INT IDENTITY(1,1) PRIMARY KEY"},
        {"MONEY", "NUMERIC(19,4)", "NUMERIC(19,4)", "DECIMAL(19,4)"},
        // SQLite keeps a date-time as text; the declared type still names it, and
        // holds "TEXT" so that SQLite gives the column text affinity.
        {"DATETIME", "DATETIME_TEXT", "TIMESTAMP", "DATETIME"},
        {"FLAG", "INTEGER", "INTEGER", "INT"},
        {"BLOB", "BLOB", "BYTEA", "VARBINARY(MAX)"},
        // SQL Server's TEXT cannot be compared, grouped or made DISTINCT.
        {"TEXT", "TEXT", "TEXT", "NVARCHAR(MAX)"},
    };
    QString out = script;
    for (const Word &w : words) {
        const char *type = m_backend == Backend::SQLite       ? w.sqlite
                           : m_backend == Backend::PostgreSQL ? w.postgres
                                                              : w.sqlServer;
        // A whole word: not part of a longer name, Chinese names included.
        static const QString edge = QStringLiteral("[\\p{L}\\p{N}_]");
        const QRegularExpression re(
            QStringLiteral("(?<!%1)%2(?!%1)").arg(edge, QLatin1String(w.word)),
            QRegularExpression::UseUnicodePropertiesOption);
        out.replace(re, QLatin1String(type));
    }
    return out;
}

QString SqlDialect::dateText112(const QString &expr) const
{
    switch (m_backend) {
    case Backend::SQLite:
        return QStringLiteral("strftime('%Y%m%d', %1)").arg(expr);
    case Backend::PostgreSQL:
        return QStringLiteral("to_char(%1, 'YYYYMMDD')").arg(expr);
    case Backend::SqlServer:
        return QStringLiteral("CONVERT(varchar(8), %1, 112)").arg(expr);
    }
    return {};
}

QString SqlDialect::dateText102(const QString &expr) const
{
    switch (m_backend) {
    case Backend::SQLite:
        return QStringLiteral("strftime('%Y.%m.%d', %1)").arg(expr);
    case Backend::PostgreSQL:
        return QStringLiteral("to_char(%1, 'YYYY.MM.DD')").arg(expr);
    case Backend::SqlServer:
        return QStringLiteral("CONVERT(varchar(10), %1, 102)").arg(expr);
    }
    return {};
}

QString SqlDialect::dateTextIso(const QString &expr) const
{
    switch (m_backend) {
    case Backend::SQLite:
        return QStringLiteral("strftime('%Y-%m-%d', %1)").arg(expr);
    case Backend::PostgreSQL:
        return QStringLiteral("to_char(%1, 'YYYY-MM-DD')").arg(expr);
    case Backend::SqlServer:
        return QStringLiteral("CONVERT(varchar(10), %1, 23)").arg(expr);
    }
    return {};
}

QString SqlDialect::limit(const QString &select, int n) const
{
    if (m_backend == Backend::SqlServer) {
        QString s = select;
        static const QRegularExpression head(QStringLiteral("^\\s*SELECT(\\s+DISTINCT)?"),
                                             QRegularExpression::CaseInsensitiveOption);
        const auto m = head.match(s);
        if (m.hasMatch()) {
            s.insert(m.capturedEnd(), QStringLiteral(" TOP %1").arg(n));
        }
        return s;
    }
    return select + QStringLiteral(" LIMIT %1").arg(n);
}

QString SqlDialect::length(const QString &expr) const
{
    return m_backend == Backend::SqlServer ? QStringLiteral("LEN(%1)").arg(expr)
                                           : QStringLiteral("LENGTH(%1)").arg(expr);
}

QString SqlDialect::position(const QString &needle, const QString &haystack) const
{
    switch (m_backend) {
    case Backend::SQLite:
        return QStringLiteral("INSTR(%1, %2)").arg(haystack, needle);
    case Backend::PostgreSQL:
        return QStringLiteral("STRPOS(%1, %2)").arg(haystack, needle);
    case Backend::SqlServer:
        return QStringLiteral("CHARINDEX(%1, %2)").arg(needle, haystack);
    }
    return {};
}

QString SqlDialect::concat(const QStringList &parts) const
{
    return parts.join(m_backend == Backend::SqlServer ? QStringLiteral(" + ")
                                                      : QStringLiteral(" || "));
}

QString SqlDialect::now() const
{
    switch (m_backend) {
    case Backend::SQLite:
        return QStringLiteral("datetime('now', 'localtime')");
    case Backend::PostgreSQL:
        return QStringLiteral("LOCALTIMESTAMP");
    case Backend::SqlServer:
        return QStringLiteral("GETDATE()");
    }
    return {};
}

QString SqlDialect::updateReturning(const QString &update, const QString &column) const
{
    if (m_backend != Backend::SqlServer) {
        return update + QStringLiteral(" RETURNING ") + column;
    }
    // OUTPUT stands after the SET list, before the FROM or WHERE that ends it:
    // the first of those words outside brackets and quotes (a sub-query in the
    // SET list has its own), or the end of the statement.
    const auto isWord = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    qsizetype at = update.size();
    int depth = 0;
    QChar quote;
    for (qsizetype i = 0; i < update.size(); ++i) {
        const QChar c = update.at(i);
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            }
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            quote = QLatin1Char(']');
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (depth == 0 && (i == 0 || !isWord(update.at(i - 1)))) {
            const QStringView rest = QStringView(update).sliced(i);
            for (const QLatin1StringView word :
                 {QLatin1StringView("FROM"), QLatin1StringView("WHERE")}) {
                if (rest.startsWith(word, Qt::CaseInsensitive) &&
                    (rest.size() == word.size() || !isWord(rest.at(word.size())))) {
                    at = i;
                    break;
                }
            }
            if (at != update.size()) {
                break;
            }
        }
    }
    QString out = update;
    out.insert(at, QStringLiteral(" OUTPUT INSERTED.") + column + QLatin1Char(' '));
    return out;
}

Transaction::Transaction(Database &db)
    : m_db(db)
{
    m_db.beginTransaction();
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            m_db.rollback();
        } catch (...) {
            // A failed rollback leaves nothing more to undo here.
        }
    }
}

void Transaction::commit()
{
    m_done = true;
    m_db.commit();
}

void runPosting(Database &db, const std::function<void()> &work, int attempts)
{
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction tx(db);
            work();
            tx.commit();
            return;
        } catch (const DbError &e) {
            if (!e.isUniqueViolation() || attempt >= attempts || db.transactionDepth() > 0) {
                throw;
            }
        }
    }
}

namespace {

// The shapes a date is stored in as text ("yyyy-MM-dd", optionally followed by
// " HH:mm", " HH:mm:ss" or " HH:mm:ss.zzz", with a blank or a "T"), read
// digit by digit: lists read thousands of them, and the general parser below
// costs a hundred times more. False for any other text or an invalid value.
bool readStoredDateText(QStringView s, QDate &date, QTime &time)
{
    const auto digits = [&](qsizetype at, qsizetype count, int &out) {
        out = 0;
        for (qsizetype i = at; i < at + count; ++i) {
            const char16_t c = s[i].unicode();
            if (c < u'0' || c > u'9') {
                return false;
            }
            out = out * 10 + (c - u'0');
        }
        return true;
    };
    const qsizetype n = s.size();
    if (n != 10 && n != 16 && n != 19 && n != 23) {
        return false;
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
    if (!digits(0, 4, y) || s[4] != u'-' || !digits(5, 2, mo) || s[7] != u'-' || !digits(8, 2, d)) {
        return false;
    }
    if (n > 10) {
        if ((s[10] != u' ' && s[10] != u'T') || !digits(11, 2, h) || s[13] != u':' ||
            !digits(14, 2, mi)) {
            return false;
        }
        if (n > 16 && (s[16] != u':' || !digits(17, 2, sec))) {
            return false;
        }
        if (n > 19 && (s[19] != u'.' || !digits(20, 3, ms))) {
            return false;
        }
    }
    date = QDate(y, mo, d);
    time = QTime(h, mi, sec, ms);
    return date.isValid() && time.isValid();
}

} // namespace

QDate variantToDate(const QVariant &v)
{
    if (!v.isNull() && v.isValid() && v.typeId() == QMetaType::QString) {
        QDate date;
        QTime time;
        if (readStoredDateText(QStringView(v.toString()).trimmed(), date, time)) {
            return date;
        }
    }
    return variantToDateTime(v).date();
}

QDateTime variantToDateTime(const QVariant &v)
{
    if (v.isNull() || !v.isValid()) {
        return {};
    }
    if (v.typeId() == QMetaType::QDateTime) {
        return v.toDateTime();
    }
    if (v.typeId() == QMetaType::QDate) {
        return QDateTime(v.toDate(), QTime(0, 0));
    }
    const QString s = v.toString().trimmed();
    QDate date;
    QTime time;
    if (readStoredDateText(s, date, time)) {
        return QDateTime(date, time);
    }
    static const char *const formats[] = {
        "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss.zzz",
        "yyyy-MM-ddTHH:mm:ss",     "yyyy-MM-dd HH:mm",    "yyyy-MM-dd",
        "yyyy/MM/dd HH:mm:ss",     "yyyy/MM/dd",          "yyyy/M/d"};
    for (const char *f : formats) {
        const QDateTime dt = QDateTime::fromString(s, QString::fromLatin1(f));
        if (dt.isValid()) {
            return dt;
        }
        const QDate d = QDate::fromString(s, QString::fromLatin1(f));
        if (d.isValid()) {
            return QDateTime(d, QTime(0, 0));
        }
    }
    return {};
}

QString variantToText(const QVariant &v)
{
    if (v.isNull() || !v.isValid()) {
        return {};
    }
    return v.toString();
}

QString likePattern(const QString &text, bool prefix, bool suffix)
{
    QString out;
    out.reserve(text.size() + 2);
    if (prefix) {
        out += QLatin1Char('%');
    }
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('!') ||
            c == QLatin1Char('[')) {
            out += QLatin1Char('!');
        }
        out += c;
    }
    if (suffix) {
        out += QLatin1Char('%');
    }
    return out;
}

QString placeholderList(qsizetype n)
{
    return QStringList(n, QStringLiteral("?")).join(QStringLiteral(", "));
}

} // namespace fin
