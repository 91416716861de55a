// What a desk pays for opening an SQLite file beside a log left by a desk that
// died: before the log is read in, the file and the log are copied beside them
// under dated names and put on disk, then SQLite checks the file with the log
// read in (PRAGMA quick_check) on a connection that folds nothing in. Measured
// on a file of 1,000,000 reimbursement forms with 2,000,000 lines and their
// indexes, set against the same work done raw: the two files copied and synced
// the plainest way (read, write, fsync) and the check through SQLite's C
// interface. Each run starts from a fresh copy of the same pair (the file, then
// its log, as a crash leaves them), made untimed. The copy alone is printed
// too.
//
//   sqlite_keep_bench [FORMS]

#include "Interleave.h"
#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace fin;

namespace {

void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

// The forms and their lines, as the desk's schema holds them (the columns a
// form fills), written raw in one transaction.
void fill(const QString &file, int forms)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &db);
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "CREATE TABLE 报销单表 (报销单ID INTEGER PRIMARY KEY, 报销单编号 VARCHAR(40), "
             "报销单类型 TEXT, 部门代号 VARCHAR(40), 付款方式 VARCHAR(40), 报销日期 DATETIME, "
             "审批通过 INTEGER DEFAULT 0, 流水号 INTEGER, 制单人 TEXT, 报销人 TEXT, "
             "对方单位名称 TEXT, 凭证编号 VARCHAR(40))");
    exec(db, "CREATE TABLE 报销单明细 (ID INTEGER PRIMARY KEY, 报销单ID INTEGER NOT NULL, "
             "科目代号 VARCHAR(40), 摘要 TEXT, 金额 INTEGER, 税额 INTEGER)");
    exec(db, "BEGIN");
    sqlite3_stmt *form = nullptr;
    sqlite3_stmt *line = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO 报销单表 VALUES (?1, ?2, '差旅费', ?3, '转账', "
                       "'2026-03-01 10:00:00', 1, ?1, '张会计', '李职员', '某某物业服务有限公司', "
                       "?4)",
                       -1, &form, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO 报销单明细 VALUES (NULL, ?1, '660201', ?2, ?3, ?4)", -1,
                       &line, nullptr);
    char number[32];
    char summary[64];
    for (int i = 1; i <= forms; ++i) {
        std::snprintf(number, sizeof number, "BX2026%08d", i);
        sqlite3_bind_int(form, 1, i);
        sqlite3_bind_text(form, 2, number, -1, SQLITE_STATIC);
        sqlite3_bind_text(form, 3, i % 2 ? "0101" : "0203", -1, SQLITE_STATIC);
        sqlite3_bind_text(form, 4, i % 3 ? number : nullptr, -1, SQLITE_STATIC);
        sqlite3_step(form);
        sqlite3_reset(form);
        for (int k = 0; k < 2; ++k) {
            std::snprintf(summary, sizeof summary, "出差 第%d天 住宿与交通 %d", k + 1, i % 977);
            sqlite3_bind_int(line, 1, i);
            sqlite3_bind_text(line, 2, summary, -1, SQLITE_STATIC);
            sqlite3_bind_int64(line, 3, 1000000 + i % 50000);
            sqlite3_bind_int64(line, 4, 60000 + i % 3000);
            sqlite3_step(line);
            sqlite3_reset(line);
        }
    }
    sqlite3_finalize(form);
    sqlite3_finalize(line);
    exec(db, "COMMIT");
    exec(db, "CREATE INDEX ix_报销单表_编号 ON 报销单表 (报销单编号)");
    exec(db, "CREATE INDEX ix_报销单表_部门 ON 报销单表 (部门代号, 报销日期)");
    exec(db, "CREATE INDEX ix_报销单明细_报销单 ON 报销单明细 (报销单ID, ID, 金额, 税额)");
    exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The pair a desk that died leaves: the file as it was, and a log of five
// postings (a form of two lines each) it never folded in.
void leaveLog(const QString &file, const QString &keptFile, const QString &keptLog)
{
    if (!QFile::copy(file, keptFile)) {
        throw std::runtime_error("cannot copy the file");
    }
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &db);
    exec(db, "PRAGMA wal_autocheckpoint=0");
    for (int i = 0; i < 5; ++i) {
        exec(db, "BEGIN IMMEDIATE");
        exec(db, "INSERT INTO 报销单表 (报销单编号, 部门代号) VALUES ('BX-LEFT', '0101')");
        exec(db, "INSERT INTO 报销单明细 (报销单ID, 摘要, 金额, 税额) VALUES "
                 "(last_insert_rowid(), '留在日志里', 100, 6), (last_insert_rowid(), '留在日志里', "
                 "200, 12)");
        exec(db, "COMMIT");
    }
    QFile log(keptLog);
    if (!log.open(QIODevice::WriteOnly) || log.write(bytesOf(file + QStringLiteral("-wal"))) <= 0) {
        throw std::runtime_error("cannot keep the log");
    }
    sqlite3_close(db);
}

// Copies from to to and has the copy on disk, the plain way.
void copySynced(const QString &from, const QString &to)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    const int out =
        ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    std::vector<char> buffer(1 << 20);
    ssize_t n = 0;
    while (in >= 0 && out >= 0 && (n = ::read(in, buffer.data(), buffer.size())) > 0) {
        if (::write(out, buffer.data(), size_t(n)) != n) {
            n = -1;
            break;
        }
    }
    const bool done = in >= 0 && out >= 0 && n == 0 && ::fsync(out) == 0;
    ::close(in);
    ::close(out);
    if (!done) {
        throw std::runtime_error("raw copy failed");
    }
}

void quickCheck(const QString &file)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_stmt *check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA quick_check(20)", -1, &check, nullptr);
    const bool ok =
        sqlite3_step(check) == SQLITE_ROW &&
        std::string(reinterpret_cast<const char *>(sqlite3_column_text(check, 0))) == "ok";
    sqlite3_finalize(check);
    sqlite3_close(db);
    if (!ok) {
        throw std::runtime_error("the raw check failed");
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int forms = argc > 1 ? std::atoi(argv[1]) : 1000000;
    try {
        const QTemporaryDir dir;
        const QString made = dir.filePath(QStringLiteral("made.db"));
        const QString file = dir.filePath(QStringLiteral("pair.db"));
        const QString log = dir.filePath(QStringLiteral("pair.db-wal"));
        fill(made, forms);
        leaveLog(made, file, log);
        const QString run = dir.filePath(QStringLiteral("run"));
        const QString path = run + QStringLiteral("/finance.db");
        const auto fresh = [&] {
            QDir(run).removeRecursively();
            QDir().mkpath(run);
            // The file, then its log: as a crash leaves them.
            copySynced(file, path);
            copySynced(log, path + QStringLiteral("-wal"));
        };
        Database::setFileNoticeHandler([](const QString &) {});
        const auto keptBoth = [&] {
            const QStringList kept = QDir(run).entryList(
                {QStringLiteral("finance.db.2*"), QStringLiteral("finance.db-wal.2*")},
                QDir::Files);
            if (kept.size() != 2) {
                throw std::runtime_error("the desk did not keep the pair");
            }
        };
        std::printf("sqlite_keep_bench: %d forms, %d lines; file %.1f MB, log %.1f MB\n", forms,
                    2 * forms, QFileInfo(file).size() / 1e6, QFileInfo(log).size() / 1e6);
        const bench::Side desk{fresh,
                               [&] {
                                   auto db = Database::open(
                                       QStringLiteral("Provider=SQLite;Data Source=") + path);
                               },
                               keptBoth};
        const bench::Side raw{fresh,
                              [&] {
                                  copySynced(path, path + QStringLiteral(".20260101-000000"));
                                  copySynced(path + QStringLiteral("-wal"),
                                             path + QStringLiteral("-wal.20260101-000000"));
                                  quickCheck(path);
                              },
                              {}};
        bench::printAgainst("opening beside a left log: the pair kept, then quick_check",
                            bench::interleave(desk, raw));
        const bench::Times copy =
            bench::repeat({fresh,
                           [&] {
                               copySynced(path, path + QStringLiteral(".20260101-000000"));
                               copySynced(path + QStringLiteral("-wal"),
                                          path + QStringLiteral("-wal.20260101-000000"));
                           },
                           {}});
        std::printf("  the copy of the pair alone (raw)                     min %8.4f s med %8.4f "
                    "s | %s\n",
                    copy.min(), copy.median(), bench::loadAverage().c_str());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "sqlite_keep_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
