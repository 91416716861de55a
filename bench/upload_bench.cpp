// Voucher upload listing: 2,000 approved income vouchers of 5 lines each in five
// offices, listed in the import layout (lines, second dimension, debit lines
// first) with the dimension tables read once, against the same list with two
// dimension look-ups per credit line and one per debit line on the server; then
// the vouchers marked uploaded, against the same UPDATEs sent raw (sqlite3,
// libpq with the statement prepared once), interleaved, each run from no
// voucher marked. Target on PostgreSQL: at most 1.1 times the raw UPDATEs.
//
//   upload_bench [VOUCHERS] [POSTGRES-CONNECTION]
// PostgreSQL runs when a connection string is given or FINANCE_TEST_PG is set.

#include "Interleave.h"
#include "PostgresSchema.h"
#include "RawEngines.h"
#include "db/Schema.h"
#include "platform/base/LargePages.h"
#include "platform/base/Prompter.h"
#include "upload/ImportLineBuilder.h"
#include "upload/UploadMarker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace fin;

namespace {

// The PostgreSQL connection string, set in main before any run and read only by markFigures to
// open the raw libpq connection beside the Database's own.
QString g_pg;   // the PostgreSQL connection string
// Set in main to the SQLite database file, so the raw sqlite3 handle in markFigures opens and
// updates the same rows that the Database side marks.
QString g_file; // the SQLite file

// Voucher i is submitted on kFrom plus i % 30 days, so every date falls between the 1st and the
// 30th, inside kFrom..kTo; kTo at 18:00 is also the desk side's marking time.
const QDate kFrom(2024, 3, 1);
const QDate kTo(2024, 3, 31);
// Voucher i belongs to kDepartments[i % 5]: voucher 7 goes to "13", voucher 10 to "11".
const QStringList kDepartments = {"11", "12", "13", "14", "15"};

void seed(Database &db, int vouchers)
{
    createSchema(db);
    // Every seeding insert runs in this one transaction; ANALYZE runs only after the commit.
    Transaction tx(db);
    for (int d = 0; d < kDepartments.size(); ++d) {
        const QString code = kDepartments[d];
        // Department d gets the company code C0d (C00 to C04); the dimension rows below carry the
        // same code, so the per-line look-ups filter on it.
        db.execute(QStringLiteral("INSERT INTO 财务部门第三方软件对照表 (MIS部门代号, 对应部门代号,"
                                  " 对应部门名称, 对应公司代码) VALUES (?, ?, ?, ?)"),
                   {code, QStringLiteral("D") + code, QStringLiteral("管理处") + code,
                    QStringLiteral("C0%1").arg(d)});
        db.execute(QStringLiteral("INSERT INTO 设置管理处 (对应部门代号) VALUES (?)"), {code});
        db.execute(
            QStringLiteral("INSERT INTO 财务部门对应第三方核算项目2详细 (核算项目2, 编码2,"
                           " 名称2, 对应公司代码, 方向) VALUES ('结算', 'J1', '现金', ?, '借方')"),
            {QStringLiteral("C0%1").arg(d)});
        // Forty credit-side values per company, S0 to S39. The line summaries run through (i + k)
        // % 50 names, so some summaries have no value of the same name.
        for (int v = 0; v < 40; ++v) {
            db.execute(
                QStringLiteral("INSERT INTO 财务部门对应第三方核算项目2详细 (核算项目2, 编码2,"
                               " 名称2, 对应公司代码, 方向) VALUES ('收费项目', ?, ?, ?, '贷方')"),
                {QStringLiteral("S%1").arg(v), QStringLiteral("项目%1费").arg(v),
                 QStringLiteral("C0%1").arg(d)});
        }
    }
    // Two class rows; lookUpPerLine reads both into its IN list.
    db.execute(
        QStringLiteral("INSERT INTO 财务部门对应第三方核算项目 (核算项目2) VALUES ('收费项目')"));
    db.execute(
        QStringLiteral("INSERT INTO 财务部门对应第三方核算项目 (核算项目2) VALUES ('结算')"));
    db.execute(
        QStringLiteral("INSERT INTO 财务部门对应第三方收款类型 (收款方式, 对应凭证类型, 借方科目)"
                       " VALUES ('现金', '收', '1001')"));
    // Vouchers and lines are gathered here and written with two bulk inserts, not one statement
    // per row.
    std::vector<QVariantList> rows;
    std::vector<QVariantList> lines;
    for (int i = 1; i <= vouchers; ++i) {
        // Voucher 45 gets 2024-03-16 09:00:45. The time grows by a second per voucher, so 2,000
        // vouchers end at 09:33:20.
        const QDateTime submitted(kFrom.addDays(i % 30), QTime(9, 0).addSecs(i));
        rows.push_back({i, QStringLiteral("SK-%1").arg(i), kDepartments[i % kDepartments.size()],
                        submitted.date(), QStringLiteral("现金"), 0, submitted,
                        submitted.date().addDays(1), 1});
        // Five lines per voucher, with amounts 10.25 to 14.25 and the account 6001.
        for (int k = 0; k < 5; ++k) {
            lines.push_back({i, QStringLiteral("项目%1费").arg((i + k) % 50),
                             QStringLiteral("6001"), QStringLiteral("%1.25").arg(10 + k)});
        }
    }
    db.insertRows(QStringLiteral("收入凭证"),
                  {"ID", "凭证编号", "收款部门编号", "凭证日期", "收款方式", "转帐", "交审日期",
                   "审批日期", "审批同意"},
                  rows);
    db.insertRows(QStringLiteral("收入凭证明细"), {"凭证ID", "摘要", "科目代号", "贷方金额"},
                  lines);
    tx.commit();
    // ANALYZE runs after the commit, so the planner has statistics for the freshly loaded tables.
    if (db.backend() == Backend::PostgreSQL) {
        db.execute(QStringLiteral("ANALYZE"));
    }
}

// The look-ups of the legacy shape: for a credit line the class list and the
// value search, for a debit line the debit-side value, each a statement.
void lookUpPerLine(Database &db, const UploadLines &lines)
{
    // The containment test comes from the dialect, so it is built once and then compared with ">
    // 0" in the value search.
    const QString contains = db.dialect().position(QStringLiteral("名称2"), QStringLiteral("?"));
    for (const UploadLine &line : lines.lines()) {
        const QString company = line.cells[ImportCol::Company];
        if (line.role == EntryRole::Credit) {
            QStringList classes;
            // The class list is read again for every credit line, as the legacy shape does.
            RowCursor c =
                db.query(QStringLiteral("SELECT DISTINCT 核算项目2 FROM 财务部门对应第三方核算项目"
                                        " WHERE 核算项目2 IS NOT NULL"));
            QVariantList params;
            while (c.next()) {
                params << c.value(0);
            }
            // The classes come first, then the summary and the company. placeholderList covers
            // only the classes: with 2 classes there are 4 parameters, 2 of them in the IN list.
            params << line.cells[ImportCol::Summary] << company;
            RowCursor v =
                db.query(QStringLiteral("SELECT 核算项目2, 编码2, 名称2 FROM"
                                        " 财务部门对应第三方核算项目2详细 WHERE 核算项目2 IN (%1)"
                                        " AND %2 > 0 AND 对应公司代码 = ?")
                             .arg(placeholderList(params.size() - 2), contains),
                         params);
            // Stepping one row makes the server run the search, as a look-up that reads its first
            // match would.
            v.next();
        } else {
            RowCursor v =
                db.query(QStringLiteral("SELECT 核算项目2, 编码2, 名称2 FROM"
                                        " 财务部门对应第三方核算项目2详细 WHERE 方向 = '借方'"
                                        " AND 对应公司代码 = ? AND 名称2 = ?"),
                         {company, QStringLiteral("现金")});
            v.next();
        }
    }
}

// The marking's UPDATEs for ids, as the desk sends them, raw: one transaction,
// the statements of 500 keys (and the shorter last one) prepared beforehand,
// every changed key read back.
const int kChunk = 500;
// This is the same instant the desk side passes to UploadMarker (kTo at 18:00), so both sides
// write equal values.
const char *const kMarkedAt = "2024-03-31 18:00:00.000";

// The statement takes keys + 2 parameters: the two SET values, then one per key. The "IS NULL"
// guard means an ID that is already marked is neither updated nor returned.
QString markStatement(Database &db, int keys)
{
    return db.dialect().updateReturning(
        QStringLiteral("UPDATE 收入凭证 SET 上传日期 = ?, 上传人 = ? WHERE ID IN (%1) AND "
                       "上传日期 IS NULL")
            .arg(placeholderList(keys)),
        QStringLiteral("ID"));
}

// Prepares the marking's statements once, as the desk's statement pool keeps
// its own: the full chunk and the shorter last one.
void prepareMarking(Database &db, bench::RawPostgres &raw, int vouchers)
{
    // For 2,000 vouchers this prepares only "mark500", because the remainder is 0 and is skipped.
    // For 1,234 it prepares "mark500" and "mark234".
    for (const int n : {std::min(kChunk, vouchers), vouchers % kChunk}) {
        if (n > 0) {
            const std::string name = "mark" + std::to_string(n);
            raw.prepare(name.c_str(), bench::numberedMarks(markStatement(db, n)), n + 2);
        }
    }
}

void rawMarkPostgres(bench::RawPostgres &raw, int vouchers)
{
    // The keys are built once and outlive every chunk, so the c_str pointers handed to runPrepared
    // stay valid.
    std::vector<std::string> keys;
    for (int i = 1; i <= vouchers; ++i) {
        keys.push_back(std::to_string(i));
    }
    long changed = 0;
    raw.exec("BEGIN");
    // Chunk names match prepareMarking's: 1,234 vouchers run mark500, mark500 and then mark234.
    for (int from = 0; from < vouchers; from += kChunk) {
        const int n = std::min(kChunk, vouchers - from);
        const std::string name = "mark" + std::to_string(n);
        // The parameter order follows the statement: the date, the user, then the chunk's keys.
        std::vector<const char *> values{kMarkedAt, "1003"};
        for (int k = from; k < from + n; ++k) {
            values.push_back(keys[std::size_t(k)].c_str());
        }
        PGresult *r = raw.runPrepared(name.c_str(), values);
        // Each returned row is one changed ID; an ID counts when it is greater than 0.
        for (int row = 0; row < PQntuples(r); ++row) {
            changed += std::atol(PQgetvalue(r, row, 0)) > 0;
        }
        PQclear(r);
    }
    raw.exec("COMMIT");
    // A shortfall, for example from a run that did not start unmarked, is reported but does not
    // stop the bench.
    if (changed != vouchers) {
        std::fprintf(stderr, "raw marking changed %ld of %d\n", changed, vouchers);
    }
}

void rawMarkSqlite(Database &db, bench::RawSqlite &raw, int vouchers)
{
    long changed = 0;
    // BEGIN IMMEDIATE takes the write lock at the start, so every chunk runs inside one write
    // transaction.
    raw.exec("BEGIN IMMEDIATE");
    sqlite3_stmt *full = nullptr;
    for (int from = 0; from < vouchers; from += kChunk) {
        const int n = std::min(kChunk, vouchers - from);
        // The full-size statement is prepared on the first full chunk and reused. A shorter last
        // chunk is prepared, run and finalized on its own.
        sqlite3_stmt *s = n == kChunk ? full : nullptr;
        if (!s) {
            const QByteArray sql = markStatement(db, n).toUtf8();
            sqlite3_prepare_v2(raw.handle(), sql.constData(), int(sql.size()), &s, nullptr);
            if (n == kChunk) {
                full = s;
            }
        }
        // SQLITE_STATIC fits here because both strings live for the whole program.
        sqlite3_bind_text(s, 1, kMarkedAt, -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 2, "1003", -1, SQLITE_STATIC);
        for (int k = 0; k < n; ++k) {
            // Parameters are 1-based after the two SET values; the keys from+1 to from+n are the
            // seeded IDs 1 to vouchers.
            sqlite3_bind_int64(s, k + 3, from + k + 1);
        }
        while (sqlite3_step(s) == SQLITE_ROW) {
            changed += sqlite3_column_int64(s, 0) > 0;
        }
        // Reset keeps the statement for the next full chunk; the next chunk rebinds every
        // parameter.
        sqlite3_reset(s);
        if (s != full) {
            sqlite3_finalize(s);
        }
    }
    // With fewer than 500 vouchers full is still null, and sqlite3_finalize accepts null.
    sqlite3_finalize(full);
    raw.exec("COMMIT");
    if (changed != vouchers) {
        std::fprintf(stderr, "raw marking changed %ld of %d\n", changed, vouchers);
    }
}

// Marking every voucher uploaded, as after a successful upload, against the
// same UPDATEs raw; each run starts from no voucher marked (and, on
// PostgreSQL, the table vacuumed).
void markFigures(const char *backend, Database &db, int vouchers)
{
    std::vector<upload::SourceRecord> records;
    for (int i = 1; i <= vouchers; ++i) {
        records.push_back({upload::SourceTable::IncomeVoucher, i});
    }
    // Clears every voucher's mark before each run; on PostgreSQL the vacuum also removes the
    // previous run's dead row versions.
    const auto unmark = [&] {
        db.execute(QStringLiteral("UPDATE 收入凭证 SET 上传日期 = NULL, 上传人 = NULL"));
        if (db.backend() == Backend::PostgreSQL) {
            db.execute(QStringLiteral("VACUUM ANALYZE 收入凭证"));
        }
    };
    const auto expectMarked = [&] {
        const int marked =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM 收入凭证 WHERE 上传日期 IS NOT NULL"))
                .toInt();
        if (marked != vouchers) {
            std::fprintf(stderr, "%s: %d of %d vouchers marked\n", backend, marked, vouchers);
        }
    };
    // The desk side marks through UploadMarker with the same time and user as the raw side, and
    // reports any records it returns as marked elsewhere.
    const bench::Side desk{unmark,
                           [&] {
                               const auto elsewhere = upload::UploadMarker(db).mark(
                                   records, QDateTime(kTo, QTime(18, 0)), QStringLiteral("1003"));
                               if (!elsewhere.empty()) {
                                   std::fprintf(stderr,
                                                "%s: %zu records named as marked "
                                                "elsewhere\n",
                                                backend, elsewhere.size());
                               }
                           },
                           expectMarked};
    // rawWork captures pg or lite by reference; both stay alive until interleave has finished,
    // since they are locals of this function.
    std::function<void()> rawWork;
    std::unique_ptr<bench::RawPostgres> pg;
    std::unique_ptr<bench::RawSqlite> lite;
    if (db.backend() == Backend::PostgreSQL) {
        pg = std::make_unique<bench::RawPostgres>(g_pg, db);
        prepareMarking(db, *pg, vouchers);
        rawWork = [&] { rawMarkPostgres(*pg, vouchers); };
    } else {
        // The raw SQLite handle opens the same file the Database uses.
        lite = std::make_unique<bench::RawSqlite>(g_file);
        rawWork = [&] { rawMarkSqlite(db, *lite, vouchers); };
    }
    // A short piece of work: the rounds of one.
    const bench::Comparison c =
        bench::interleave(desk, {unmark, rawWork, expectMarked}, bench::shortWorkRuns());
    // The desk median is in seconds and rounded to ms: 0.0426 s becomes 43 ms.
    const std::string what = std::string(backend) + ": marking " + std::to_string(vouchers) +
                             " records uploaded, against the same UPDATEs raw (absolute: desk " +
                             std::to_string(int(c.desk.median() * 1000 + 0.5)) + " ms)";
    // The target is PostgreSQL's, where the desks share a server.
    if (db.backend() == Backend::PostgreSQL) {
        // The check is whether the desk is at most 1.1 times the raw side.
        bench::printComparison(what.c_str(), c, 1.1);
    } else {
        bench::printAgainst(what.c_str(), c);
    }
}

void run(const char *backend, Database &db, int vouchers)
{
    QElapsedTimer t;
    t.start();
    seed(db, vouchers);
    std::printf("%s: %d vouchers, %d lines seeded in %.2f s\n", backend, vouchers, vouchers * 5,
                t.elapsed() / 1000.0);

    ScriptedPrompter prompter;
    UploadLines lines;
    t.restart();
    // The same period and dates are given to the builder below, so both lists cover the same
    // vouchers.
    listIncomeVoucherLines(db, prompter, QStringLiteral("202401"), kFrom, kTo, kDepartments, lines);
    const double ours = t.elapsed() / 1000.0;
    std::printf("%s: list of %d lines (builder, dimensions read once, reorder): %.3f s\n", backend,
                lines.size(), ours);

    // The slower list, built step by step: the builder per department, the per-line look-ups, then
    // debit entries moved first, ending in the same layout.
    t.restart();
    UploadLines again;
    ImportLineBuilder builder(db);
    builder.prepare(QStringLiteral("202401"), kFrom, kTo);
    for (const QString &code : kDepartments) {
        builder.buildDepartment(code, again);
    }
    lookUpPerLine(db, again);
    moveDebitEntriesFirst(again);
    std::printf("%s: the same list with two look-ups per credit line and one per debit line: "
                "%.3f s\n",
                backend, t.elapsed() / 1000.0);

    markFigures(backend, db, vouchers);
}

} // namespace

int main(int argc, char **argv)
{
    // The desk's process, as it starts.
    fin::keepFreedMemoryForReuse();
    QCoreApplication app(argc, argv);
    // atoi turns a non-numeric argument into 0 vouchers.
    const int vouchers = argc > 1 ? std::atoi(argv[1]) : 2000;
    const QString pg =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : qEnvironmentVariable("FINANCE_TEST_PG");
    std::printf("%s\n", bench::loadAverage().c_str());
    try {
        // db is declared after dir, so the database closes before the temporary directory is
        // removed at the end of this block.
        QTemporaryDir dir;
        g_file = dir.filePath(QStringLiteral("bench.db"));
        g_pg = pg;
        auto db = Database::create(QStringLiteral("Provider=SQLite;Data Source=") + g_file);
        run("SQLite", *db, vouchers);
    } catch (const DbError &e) {
        std::fprintf(stderr, "SQLite: %s\n", qPrintable(e.text()));
        return 1;
    }
    // The same voucher count runs in PostgreSQL through runInOwnSchema; its return value is not
    // checked here.
    bench::runInOwnSchema(pg,
                          [&](std::unique_ptr<Database> db) { run("PostgreSQL", *db, vouchers); });
    return 0;
}
