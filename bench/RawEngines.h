#pragma once

// The raw engines, for the reference figure each benchmark prints beside its
// own: SQLite's C interface on a file opened with the desk's pragmas, and libpq
// on a connection of its own to the benchmark's PostgreSQL schema.

#include "platform/Database.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

namespace fin::bench {

// An SQLite file opened with the desk's settings (WAL journal, 16 MB of page
// cache, the busy timeout), one statement prepared at a time.
class RawSqlite
{
public:
    explicit RawSqlite(const QString &file)
    {
        if (sqlite3_open(file.toUtf8().constData(), &m_db) != SQLITE_OK) {
            throw std::runtime_error("raw SQLite: cannot open the file");
        }
        sqlite3_busy_timeout(m_db, 30000);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA cache_size=-16384");
    }
    ~RawSqlite()
    {
        sqlite3_finalize(m_stmt);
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
    // Prepares the statement that bind() and step() work on.
    void prepare(const char *sql)
    {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string("raw SQLite: ") + sqlite3_errmsg(m_db));
        }
    }
    void bind(int index, const char *text, int size = -1)
    {
        sqlite3_bind_text(m_stmt, index, text, size, SQLITE_STATIC);
    }
    void bind(int index, long long n) { sqlite3_bind_int64(m_stmt, index, n); }
    void bindNull(int index) { sqlite3_bind_null(m_stmt, index); }
    void step()
    {
        if (sqlite3_step(m_stmt) != SQLITE_DONE) {
            throw std::runtime_error(std::string("raw SQLite: ") + sqlite3_errmsg(m_db));
        }
        sqlite3_reset(m_stmt);
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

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
};

// "ratio 1.23x  target <= 1.5x: met"
inline void printRatio(const char *what, double desk, double raw, double target)
{
    const double ratio = desk / raw;
    std::printf("           %-34s %8.3f s   raw %8.3f s   ratio %5.2fx   target <= %.2fx: %s\n",
                what, desk, raw, ratio, target, ratio <= target ? "met" : "MISSED");
}

} // namespace fin::bench
