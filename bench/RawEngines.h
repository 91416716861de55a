#pragma once

// The raw engines, for the reference figure each benchmark prints beside its
// own: SQLite's C interface on a file opened with the desk's pragmas, and libpq
// on a connection of its own to the benchmark's PostgreSQL schema.

#include "platform/db/Database.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace fin::bench {

// An SQLite file opened with the desk's settings (no connection mutex, WAL
// journal, 16 MB of page cache, the busy timeout), one statement prepared at a
// time.
class RawSqlite
{
public:
    explicit RawSqlite(const QString &file)
    {
        // Without the connection's own mutex, as Qt's driver opens the desk's
        // (one thread uses a connection): no lock taken around every call.
        if (sqlite3_open_v2(file.toUtf8().constData(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            throw std::runtime_error("raw SQLite: cannot open the file");
        }
        sqlite3_busy_timeout(m_db, 30000);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA cache_size=-16384");
    }
    ~RawSqlite()
    {
        for (const auto &kept : m_kept) {
            sqlite3_finalize(kept.second);
        }
        sqlite3_close(m_db);
    }
    RawSqlite(const RawSqlite &) = delete;
    RawSqlite &operator=(const RawSqlite &) = delete;

    void exec(const char *sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string text = std::string("raw SQLite: ") + (error ? error : "?");
            sqlite3_free(error);
            throw std::runtime_error(text);
        }
    }
    // Inserts rows rows the strongest simple way: head is "INSERT INTO t (a, b)",
    // width its number of columns; 64 rows go to a statement (fewer in the last),
    // prepared once. bindRow(row, first, slot) binds the values of row from index
    // first on (bind(), bindNull()); slot, 0..63, is its place in the statement,
    // so texts that must live until the step can be kept per slot.
    void insertMany(const char *head, int width, long long rows,
                    const std::function<void(long long row, int first, int slot)> &bindRow)
    {
        const long long perStatement = std::max(1, std::min(64, 32766 / width));
        sqlite3_stmt *full = nullptr;
        sqlite3_stmt *tail = nullptr;
        for (long long start = 0; start < rows; start += perStatement) {
            const long long n = std::min(perStatement, rows - start);
            sqlite3_stmt *&slot = n == perStatement ? full : tail;
            if (!slot) {
                std::string sql = std::string(head) + " VALUES ";
                std::string tuple = "(";
                for (int c = 0; c < width; ++c) {
                    tuple += c ? ", ?" : "?";
                }
                tuple += ")";
                for (long long r = 0; r < n; ++r) {
                    sql += r ? ", " + tuple : tuple;
                }
                if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &slot, nullptr) != SQLITE_OK) {
                    throw std::runtime_error(std::string("raw SQLite: ") + sqlite3_errmsg(m_db));
                }
            }
            m_stmt = slot;
            for (long long r = 0; r < n; ++r) {
                bindRow(start + r, int(r * width) + 1, int(r));
            }
            const int code = sqlite3_step(slot);
            sqlite3_reset(slot);
            if (code != SQLITE_DONE) {
                m_stmt = nullptr;
                sqlite3_finalize(full);
                sqlite3_finalize(tail);
                throw std::runtime_error(std::string("raw SQLite: ") + sqlite3_errmsg(m_db));
            }
        }
        m_stmt = nullptr;
        sqlite3_finalize(full);
        sqlite3_finalize(tail);
    }
    // Binds a UTF-8 text that lives until the step.
    void bind(int index, const char *text, int size = -1)
    {
        sqlite3_bind_text(m_stmt, index, text, size, SQLITE_STATIC);
    }
    void bind(int index, long long n) { sqlite3_bind_int64(m_stmt, index, n); }
    void bindNull(int index) { sqlite3_bind_null(m_stmt, index); }
    sqlite3 *handle() const { return m_db; }

    // The statement for sql, prepared the first time it is asked for and kept
    // for the next (as the desk keeps its own); the caller binds, steps and
    // resets it.
    sqlite3_stmt *kept(const std::string &sql)
    {
        auto it = m_kept.find(sql);
        if (it == m_kept.end()) {
            sqlite3_stmt *stmt = nullptr;
            if (sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt,
                                   nullptr) != SQLITE_OK) {
                throw std::runtime_error(std::string("raw SQLite: ") + sqlite3_errmsg(m_db));
            }
            it = m_kept.emplace(sql, stmt).first;
        }
        return it->second;
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    std::unordered_map<std::string, sqlite3_stmt *> m_kept;
};

// sql with its "?" marks numbered "$1", "$2", ... as libpq takes them (our
// statements hold no "?" in a literal).
inline std::string numberedMarks(const QString &sql)
{
    QString out;
    int n = 0;
    for (const QChar c : sql) {
        if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++n);
        } else {
            out += c;
        }
    }
    return out.toStdString();
}

// A libpq connection to the server and schema the desk's connection db uses.
class RawPostgres
{
public:
    RawPostgres(const QString &connectionString, Database &db)
    {
        const ConnectionSpec spec = ConnectionSpec::parse(connectionString);
        const std::string host = spec.host.toStdString();
        const std::string port = spec.port > 0 ? std::to_string(spec.port) : std::string();
        const std::string name = spec.database.toStdString();
        const std::string user = spec.user.toStdString();
        const std::string password = spec.password.toStdString();
        const char *keys[] = {"host", "port", "dbname", "user", "password", nullptr};
        const char *values[] = {host.c_str(), port.c_str(),     name.c_str(),
                                user.c_str(), password.c_str(), nullptr};
        m_conn = PQconnectdbParams(keys, values, 0);
        if (PQstatus(m_conn) != CONNECTION_OK) {
            throw std::runtime_error(std::string("raw libpq: ") + PQerrorMessage(m_conn));
        }
        const QString schema = db.scalar(QStringLiteral("SELECT current_schema()")).toString();
        exec(("SET search_path TO " + schema.toStdString()).c_str());
        exec("SET client_min_messages TO warning");
    }
    ~RawPostgres() { PQfinish(m_conn); }
    RawPostgres(const RawPostgres &) = delete;
    RawPostgres &operator=(const RawPostgres &) = delete;

    void exec(const char *sql)
    {
        PGresult *r = PQexec(m_conn, sql);
        const bool ok =
            PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        if (!ok) {
            throw std::runtime_error(std::string("raw libpq: ") + PQerrorMessage(m_conn));
        }
    }
    // Prepares sql (values numbered $1, $2, ...) under name.
    void prepare(const char *name, const std::string &sql, int values)
    {
        PGresult *r = PQprepare(m_conn, name, sql.c_str(), values, nullptr);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok) {
            throw std::runtime_error(std::string("raw libpq: ") + PQerrorMessage(m_conn));
        }
    }
    // Runs the statement prepared under name with the values as text (nullptr
    // for NULL); gives its result, which the caller clears with PQclear.
    PGresult *runPrepared(const char *name, const std::vector<const char *> &values)
    {
        PGresult *r =
            PQexecPrepared(m_conn, name, int(values.size()), values.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            PQclear(r);
            throw std::runtime_error(std::string("raw libpq: ") + PQerrorMessage(m_conn));
        }
        return r;
    }
    // Runs sql (values numbered $1, $2, ...) as a statement prepared on this
    // connection the first time it runs and only executed from then on, as the
    // desk runs its own; gives its result, which the caller clears with PQclear.
    PGresult *runKept(const std::string &sql, const std::vector<const char *> &values)
    {
        auto it = m_kept.find(sql);
        if (it == m_kept.end()) {
            const std::string name = "kept_" + std::to_string(m_kept.size());
            prepare(name.c_str(), sql, int(values.size()));
            it = m_kept.emplace(sql, name).first;
        }
        return runPrepared(it->second.c_str(), values);
    }
    // The same with sql sent along (one round trip, no name).
    PGresult *run(const std::string &sql, const std::vector<const char *> &values)
    {
        PGresult *r = PQexecParams(m_conn, sql.c_str(), int(values.size()), nullptr, values.data(),
                                   nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            PQclear(r);
            throw std::runtime_error(std::string("raw libpq: ") + PQerrorMessage(m_conn));
        }
        return r;
    }
    PGconn *handle() const { return m_conn; }
    // Runs a "COPY ... FROM STDIN" and sends what nextPiece appends to the empty
    // buffer it is given, until it appends nothing.
    void copy(const char *sql, const std::function<void(std::string &)> &nextPiece)
    {
        PGresult *r = PQexec(m_conn, sql);
        const bool ok = PQresultStatus(r) == PGRES_COPY_IN;
        PQclear(r);
        if (!ok) {
            throw std::runtime_error(std::string("raw libpq: ") + PQerrorMessage(m_conn));
        }
        std::string piece;
        for (nextPiece(piece); !piece.empty(); piece.clear(), nextPiece(piece)) {
            PQputCopyData(m_conn, piece.data(), static_cast<int>(piece.size()));
        }
        PQputCopyEnd(m_conn, nullptr);
        bool failed = false;
        while (PGresult *res = PQgetResult(m_conn)) {
            failed = failed || PQresultStatus(res) != PGRES_COMMAND_OK;
            PQclear(res);
        }
        if (failed) {
            throw std::runtime_error(std::string("raw libpq: ") + PQerrorMessage(m_conn));
        }
    }

private:
    PGconn *m_conn = nullptr;
    std::unordered_map<std::string, std::string> m_kept; // statement names by their SQL
};

} // namespace fin::bench
