// Reimbursement payment: 100,000 forms of 5 lines each. Fills the cash pending
// list with every form pending: its two statements read by loadPendingForms
// against the same two statements, in the same order, read raw through the
// engine's C API (every value of every row), interleaved, neither side filling
// a grid; the grid's own time and the fill's peak RSS are printed apart, and
// the peak of two refreshes of one grid: the payment window's own 刷新, twice
// (the list shown let go of before the next is read), the RSS once that window
// closed and the peak of one 刷新 of the window opened again, with the seconds of
// those 刷新 and the desk's first interleaved read beside the others (read as the
// open window reads, its large buffers kept from one read for the next). Then
// the list with 2,000 pending, and 1,000 ticked forms posted under one slip
// against the same statements run the legacy way (one autocommitted statement
// at a time).
// The headline is the first 刷新 of a newly opened payment window against the
// statements of its three lists raw, with the window before it just closed
// and with that window's memory given back to the system, each 刷新's page
// faults and peak RSS above where it began beside it, and the rate at which
// this machine faults memory new to the program in: memory given back is
// faulted in again at that rate. The raw side reads on the desk's own
// connection, found by its server process or its file.
// With --tenfold the list is filled again on ten times the forms: the desk's
// time may grow at most 1.1 times as much as its two statements' raw time grows
// in the same run (each size's times the medians of at least five interleaved
// rounds), and at 1,000,000 forms the fill (with its grid) stays under 700 MB,
// and so do two 刷新. The PostgreSQL statements are read raw in single-row
// mode, as the desk reads them.
//
//   reimbursement_bench [FORMS] [POSTGRES-CONNECTION] [--tenfold]
// PostgreSQL runs when a connection string is given or FINANCE_TEST_PG is set.

#include "Interleave.h"
#include "PostgresSchema.h"
#include "app/Session.h"
#include "db/Schema.h"
#include "platform/base/Clock.h"
#include "platform/base/LargePages.h"
#include "platform/base/Prompter.h"
#include "platform/base/Shell.h"
#include "platform/files/SettingsStore.h"
#include "platform/paint/FlexGrid.h"
#include "reimbursement/PaymentPosting.h"
#include "reimbursement/PaymentWindow.h"
#include "reimbursement/PendingList.h"
#include "reimbursement/PendingRows.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <QSqlDriver>
#include <QSqlQuery>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <vector>

using namespace fin;

namespace {

const QDate kToday(2024, 6, 15);

// A figure of /proc/self/status in MB: "VmHWM:" the peak RSS, "VmRSS:" the current.
long statusMb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
        }
    }
    return -1;
}

// Starts the peak RSS afresh from the current RSS.
void clearPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) {
        f.write("5");
    }
}

// Hands the seeding's freed memory back and starts the peak afresh, so the
// figure printed is the fill's own.
void resetPeakRss()
{
    malloc_trim(0);
    clearPeakRss();
}

// After a mass write, leaves PostgreSQL's tables as its autovacuum would: dead
// rows cleared and the visibility map set, so the planner can choose index-only
// scans of the lines, and the statistics fresh.
void settle(Database &db)
{
    if (db.backend() == Backend::PostgreSQL) {
        db.execute(QStringLiteral("VACUUM ANALYZE"));
    }
}

// Forms from .. forms, five lines each; the first makes the schema.
void seed(Database &db, int forms, int from = 1)
{
    if (from == 1) {
        createSchema(db);
        db.execute(
            QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 显示协调位置) "
                           "VALUES ('11', '翠湖花园管理处', 1)"));
        db.execute(QStringLiteral(
            "INSERT INTO 财务科目 (科目代号, 科目名称) VALUES ('6602.01', '办公费')"));
    }
    Transaction tx(db);
    const QVariant type = QStringLiteral("日常报销"), department = QStringLiteral("11"),
                   cash = QStringLiteral("现金"), one = 1, claimant = QStringLiteral("赵磊"),
                   bank = QStringLiteral("工商银行"), card = QStringLiteral("6222021001112233445"),
                   zero = 0;
    db.insertRows(QStringLiteral("报销单表"),
                  {"报销单ID", "报销单编号", "报销单类型", "部门代号", "付款方式", "报销日期",
                   "审批日期", "审批通过", "报销人", "发卡银行", "银行卡号", "凭证编号",
                   "凭证流水号", "出纳退回"},
                  forms - from + 1, [&](qsizetype r, QVariant *v) {
                      const int i = from + int(r);
                      const QDateTime day(kToday.addDays(-(i % 300)), QTime(10, 0));
                      v[0] = i;
                      v[1] = QStringLiteral("BX-%1").arg(i);
                      v[2] = type;
                      v[3] = department;
                      v[4] = cash;
                      v[5] = day;
                      v[6] = day;
                      v[7] = one;
                      v[8] = claimant;
                      v[9] = bank;
                      v[10] = card;
                      v[11] = QStringLiteral("o202406%1").arg(i, 6, 10, QLatin1Char('0'));
                      v[12] = i;
                      v[13] = zero;
                  });
    const QVariant account = QStringLiteral("6602.01"), amount = QStringLiteral("123.45"),
                   tax = QStringLiteral("7.41");
    QVariantList summaries;
    for (int k = 0; k < 5; ++k) {
        summaries << QStringLiteral("办公用品 %1").arg(k);
    }
    db.insertRows(QStringLiteral("报销单明细"), {"报销单ID", "科目代号", "摘要", "金额", "税额"},
                  qsizetype(forms - from + 1) * 5, [&](qsizetype r, QVariant *v) {
                      v[0] = from + int(r / 5);
                      v[1] = account;
                      v[2] = summaries[r % 5];
                      v[3] = amount;
                      v[4] = tax;
                  });
    tx.commit();
    settle(db);
}

// The list read as the window reads it.
PendingList readList(Database &db)
{
    return loadPendingForms(db, PayMethod::Cash, {}, kToday);
}

// The grid filled as the window fills it: rows whose texts the grid makes
// when shown, the columns fitted to the first 200 rows.
void fillGrid(FlexGrid &grid, const PendingList &forms)
{
    grid.setCols(19);
    grid.setDataRows(int(forms.size()), [&forms](int r) {
        return pendingRowCells(PayMethod::Cash, r + 1, forms[size_t(r)]);
    });
    FlexGrid::ColumnFit fit;
    fit.lastCol = 15;
    fit.lastRow = 199;
    fit.marginTwips = 90;
    grid.fitColumnsToTexts(fit);
}

void fillGrid(const PendingList &forms)
{
    FlexGrid grid;
    fillGrid(grid, forms);
}

// A desk on the benchmark's connection, its clock at the list's day, as the
// payment window needs it.
struct Desk
{
    explicit Desk(std::unique_ptr<Database> db) { session.setDatabase(std::move(db), {}); }
    ~Desk() { session.setDatabase(nullptr, {}); }

    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(kToday, QTime(9, 0))};
    MemorySettingsStore settings;
    RecordingShell shell;
    Session session{prompter, clock, settings, shell};
};

// The payment window's memory in MB, on every department's lists: the peak
// RSS of its 刷新 twice; the RSS once it closed; the peak of one 刷新 of the
// window opened again (from the RSS it closed at). -1 when a window did not
// show the cash list whole.
struct Refreshes
{
    long twoPeak = -1;
    long closed = -1;
    long givenBack = -1; // once the memory the closed window kept went back
    long reopenedPeak = -1;
    // The seconds of the window's first and second 刷新, and of the first in
    // the window opened again.
    struct Timed
    {
        double seconds = 0;
        long faults = 0; // the pages faulted in
    };
    Timed first;
    Timed second;
    Timed reopenedFirst;
};

// The seconds of one 刷新 of w and the pages it faulted in.
Refreshes::Timed timedRefresh(PaymentWindow &w)
{
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer t;
    t.start();
    w.refresh();
    Refreshes::Timed out;
    out.seconds = t.nsecsElapsed() / 1e9;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    out.faults = after.ru_minflt - before.ru_minflt;
    return out;
}

Refreshes refreshesMb(Desk &desk, qint64 rows)
{
    const auto shownWhole = [&](PaymentWindow &w) {
        if (qint64(w.tab(0).forms.size()) != rows || !desk.prompter.lastText().isEmpty()) {
            std::fprintf(stderr, "payment window: %zu forms listed, %s\n", w.tab(0).forms.size(),
                         qPrintable(desk.prompter.lastText()));
            return false;
        }
        return true;
    };
    Refreshes out;
    {
        PaymentWindow w(desk.session, nullptr);
        w.allDepartments()->click();
        resetPeakRss();
        out.first = timedRefresh(w);
        out.second = timedRefresh(w);
        out.twoPeak = shownWhole(w) ? statusMb("VmHWM:") : -1;
    }
    out.closed = statusMb("VmRSS:");
    // What the window's timer does a while after it closed.
    giveKeptMemoryBack();
    out.givenBack = statusMb("VmRSS:");
    PaymentWindow w(desk.session, nullptr);
    w.allDepartments()->click();
    clearPeakRss();
    out.reopenedFirst = timedRefresh(w);
    out.reopenedPeak = shownWhole(w) ? statusMb("VmHWM:") : -1;
    return out;
}

// One whole fill (list and grid), from a trimmed heap: its seconds, the grid's
// share, its rows and the peak RSS in MB.
struct WholeFill
{
    double seconds = 0;
    double grid = 0;
    qint64 rows = 0;
    long peakMb = 0;
};

WholeFill wholeFill(Database &db)
{
    resetPeakRss();
    WholeFill w;
    QElapsedTimer t;
    t.start();
    const PendingList forms = readList(db);
    const double list = t.nsecsElapsed() / 1e9;
    fillGrid(forms);
    w.seconds = t.nsecsElapsed() / 1e9;
    w.grid = w.seconds - list;
    w.rows = qint64(forms.size());
    w.peakMb = statusMb("VmHWM:");
    return w;
}

// The native handle of db's own connection among the program's open Qt
// connections (PostgreSQL's runs beside an administrator's): the one whose
// server process, or whose main file, is db's. Exits when none is.
QVariant nativeHandle(Database &db)
{
    const bool postgres = db.backend() == Backend::PostgreSQL;
    const QString own =
        db.scalar(postgres
                      ? QStringLiteral("SELECT pg_backend_pid()")
                      : QStringLiteral("SELECT file FROM pragma_database_list WHERE name = 'main'"))
            .toString();
    for (const QString &name : QSqlDatabase::connectionNames()) {
        const QSqlDatabase connection = QSqlDatabase::database(name, false);
        if (!connection.isOpen()) {
            continue;
        }
        const QVariant handle = connection.driver()->handle();
        const QString native =
            postgres ? QString::number(PQbackendPID(*static_cast<PGconn *const *>(handle.data())))
                     : QString::fromUtf8(sqlite3_db_filename(
                           *static_cast<sqlite3 *const *>(handle.data()), "main"));
        if (native == own) {
            return handle;
        }
    }
    std::fprintf(stderr, "raw: the desk's connection not found among the open ones\n");
    std::exit(1);
}

// The two statements run through the engine's own C API on the desk's own
// connection (its pragmas, its schema), every value of every row read as the
// engine gives it: the time the desk's fill is set against. Gives the bytes
// read (so that nothing is optimised away).
size_t rawRead(Database &db, PayMethod method = PayMethod::Cash)
{
    const bool postgres = db.backend() == Backend::PostgreSQL;
    const QVariant handle = nativeHandle(db);
    const PendingStatements pending = pendingStatements(db, method, {}, kToday);
    QStringList statements{pending.lines, pending.forms};
    if (postgres) {
        for (QString &sql : statements) {
            for (int n = 1; sql.contains(QLatin1Char('?')); ++n) {
                sql.replace(sql.indexOf(QLatin1Char('?')), 1, QStringLiteral("$%1").arg(n));
            }
        }
    }
    // The values as the desk's connection sends them, in order: its texts as
    // they stand, the day after the cut-off at midnight as the driver writes it.
    std::vector<QByteArray> values;
    for (const QVariant &v : pending.params) {
        if (v.typeId() == QMetaType::QDateTime) {
            const QDateTime end = v.toDateTime();
            values.push_back((postgres ? end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                                       : end.date().toString(Qt::ISODate))
                                 .toUtf8());
        } else {
            values.push_back(v.toString().toUtf8());
        }
    }
    size_t bytes = 0;
    for (const QString &text : statements) {
        const QByteArray sql = text.toUtf8();
        if (postgres) {
            PGconn *conn = *static_cast<PGconn *const *>(handle.data());
            std::vector<const char *> texts;
            for (const QByteArray &v : values) {
                texts.push_back(v.constData());
            }
            // Row by row as the server sends them, as the desk reads: the
            // connection never holds the whole result.
            if (!PQsendQueryParams(conn, sql.constData(), int(texts.size()), nullptr, texts.data(),
                                   nullptr, nullptr, 0) ||
                !PQsetSingleRowMode(conn)) {
                std::fprintf(stderr, "raw: %s\n", PQerrorMessage(conn));
            }
            while (PGresult *r = PQgetResult(conn)) {
                const ExecStatusType status = PQresultStatus(r);
                if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
                    std::fprintf(stderr, "raw: %s\n", PQerrorMessage(conn));
                }
                const int rows = PQntuples(r), cols = PQnfields(r);
                for (int i = 0; i < rows; ++i) {
                    for (int c = 0; c < cols; ++c) {
                        bytes += size_t(PQgetlength(r, i, c)) + (PQgetvalue(r, i, c)[0] != 0);
                    }
                }
                PQclear(r);
            }
        } else {
            sqlite3 *conn = *static_cast<sqlite3 *const *>(handle.data());
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(conn, sql.constData(), int(sql.size()), &st, nullptr);
            for (size_t i = 0; i < values.size(); ++i) {
                sqlite3_bind_text(st, int(i + 1), values[i].constData(), int(values[i].size()),
                                  SQLITE_STATIC);
            }
            const int cols = sqlite3_column_count(st);
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < cols; ++c) {
                    if (sqlite3_column_type(st, c) == SQLITE_TEXT) {
                        bytes += size_t(sqlite3_column_bytes(st, c));
                    } else {
                        bytes += size_t(sqlite3_column_int64(st, c) & 1);
                    }
                }
            }
            sqlite3_finalize(st);
        }
    }
    return bytes;
}

void rawReadCash(Database &db)
{
    if (rawRead(db) == 0) {
        std::fprintf(stderr, "raw: nothing read\n");
    }
}

// The statements of the payment window's three lists (cash, cheque, online),
// read raw as above: what its 刷新 reads.
void rawReadWindow(Database &db)
{
    rawReadCash(db);
    for (const PayMethod method : {PayMethod::Cheque, PayMethod::Online}) {
        rawRead(db, method);
    }
}

// The headline: the first 刷新 of a newly opened payment window, every
// department, against the statements of its three lists raw, interleaved. The
// window before it closed after its own 刷新 (its memory as a clerk finds it
// who opens the window again); with memoryGoneBack, the memory the closed
// window kept has also gone back to the system, as it does a while after the
// window closed. Each desk run's 刷新 must show the cash list whole.
bench::Comparison firstRefreshes(Desk &desk, qint64 rows, int rounds, bool memoryGoneBack)
{
    Database &db = desk.session.db();
    std::unique_ptr<PaymentWindow> window;
    bool whole = true;
    std::vector<long> faults;
    std::vector<long> risesMb; // the peak RSS of the 刷新 above the RSS it began at
    long rssBefore = 0;
    rusage before{};
    const bench::Side deskSide{[&] {
                                   if (memoryGoneBack) {
                                       giveKeptMemoryBack();
                                   }
                                   window = std::make_unique<PaymentWindow>(desk.session, nullptr);
                                   window->allDepartments()->click();
                                   rssBefore = statusMb("VmRSS:");
                                   clearPeakRss();
                                   getrusage(RUSAGE_SELF, &before);
                               },
                               [&] { window->refresh(); },
                               [&] {
                                   rusage after{};
                                   getrusage(RUSAGE_SELF, &after);
                                   faults.push_back(after.ru_minflt - before.ru_minflt);
                                   risesMb.push_back(statusMb("VmHWM:") - rssBefore);
                                   whole = whole && qint64(window->tab(0).forms.size()) == rows &&
                                           desk.prompter.lastText().isEmpty();
                                   window.reset();
                               }};
    const bench::Side raw{{}, [&] { rawReadWindow(db); }, {}};
    const bench::Comparison c = bench::interleave(deskSide, raw, rounds);
    if (!whole) {
        std::fprintf(stderr, "payment window: the cash list not shown whole (%s)\n",
                     qPrintable(desk.prompter.lastText()));
    }
    std::sort(faults.begin(), faults.end());
    std::sort(risesMb.begin(), risesMb.end());
    const std::string what =
        std::string(db.backend() == Backend::PostgreSQL ? "PostgreSQL" : "SQLite") +
        ": first 刷新 of a newly opened payment window (every department, " +
        (memoryGoneBack ? "the closed window's memory given back" : "the window before it closed") +
        ") against its three lists' statements raw" + (whole ? "" : " [LIST NOT WHOLE]");
    bench::printComparison(what.c_str(), c, 1.3);
    std::printf(
        "    page faults of the desk's 刷新: min %ld median %ld; its peak RSS above the RSS "
        "it began at: min %ld MB median %ld MB\n",
        faults.front(), faults[faults.size() / 2], risesMb.front(), risesMb[risesMb.size() / 2]);
    return c;
}

// What this machine takes to give the program memory it has not held yet:
// the milliseconds per MB of touching 64 MB newly mapped, page by page, the
// median of three. Memory given back to the system is faulted in again at
// this rate when it is next written.
double freshMemoryMsPerMb()
{
    constexpr size_t bytes = size_t(64) << 20;
    std::vector<double> ms;
    for (int i = 0; i < 3; ++i) {
        void *block =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) {
            return -1;
        }
        auto *bytesAt = static_cast<volatile char *>(block);
        QElapsedTimer t;
        t.start();
        for (size_t at = 0; at < bytes; at += 4096) {
            bytesAt[at] = 1;
        }
        ms.push_back(t.nsecsElapsed() / 1e6 / 64);
        munmap(block, bytes);
    }
    std::sort(ms.begin(), ms.end());
    return ms[1];
}

// The posting's statements for the same forms, each autocommitted.
double legacySeconds(Database &db, const QList<qint64> &ids)
{
    QElapsedTimer t;
    t.start();
    const QString slip = QStringLiteral("现金-2024-90000");
    db.execute(
        QStringLiteral(
            "INSERT INTO 报销支付确认单 (报销支付单编号, 流水号, 支付日期, 确认人, 支付方式, 金额)"
            " VALUES (?, 90000, ?, '李丽', '现金', 0)"),
        {slip, QDateTime(kToday, QTime(9, 0))});
    for (qint64 id : ids) {
        RowCursor f = db.query(
            QStringLiteral(
                "SELECT 凭证编号, 报销人, 发卡银行, 银行卡号 FROM 报销单表 WHERE 报销单ID = ?"),
            {id});
        f.next();
        db.execute(
            QStringLiteral(
                "INSERT INTO 报销支付确认清单 (报销支付单编号, 凭证编号, 银行, 卡号, 姓名, 金额)"
                " VALUES (?, ?, ?, ?, ?, ?)"),
            {slip, f.value(0), f.value(2), f.value(3), f.value(1), QStringLiteral("654.30")});
        db.execute(
            QStringLiteral(
                "UPDATE 报销单表 SET 报销支付单编号 = ?, 财务支付确认日期 = ? WHERE 报销单ID = ?"),
            {slip, QDateTime(kToday, QTime(0, 0)), id});
        db.exists(QStringLiteral("SELECT 1 FROM 分摊单表 WHERE 报销单ID = ?"), {id});
    }
    return t.elapsed() / 1000.0;
}

// The pending list's figures on db holding forms forms, the list read against
// its two statements raw in rounds interleaved rounds; returns that comparison.
bench::Comparison listFigures(const char *name, Desk &d, int forms, int rounds)
{
    Database &db = d.session.db();
    const WholeFill cold = wholeFill(db);
    std::printf("%s: cash list, %lld pending of %d forms x 5 lines: first fill %.3f s (grid %.3f "
                "s), peak RSS %ld MB\n",
                name, cold.rows, forms, cold.seconds, cold.grid, cold.peakMb);
    firstRefreshes(d, cold.rows, rounds, false);
    firstRefreshes(d, cold.rows, rounds, true);
    std::printf("  memory new to the program is faulted in here at %.2f ms/MB | %s\n",
                freshMemoryMsPerMb(), bench::loadAverage().c_str());
    const Refreshes refreshes = refreshesMb(d, cold.rows);
    if (forms >= 1000000) {
        std::printf("%s: two refreshes of one grid: peak RSS %ld MB   target <= 700 MB: %s\n", name,
                    refreshes.twoPeak,
                    refreshes.twoPeak >= 0 && refreshes.twoPeak <= 700 ? "met" : "MISSED");
    } else {
        std::printf("%s: two refreshes of one grid: peak RSS %ld MB\n", name, refreshes.twoPeak);
    }
    std::printf("%s: window closed: RSS %ld MB, %ld MB once its kept memory went back; opened "
                "again, one refresh: peak RSS %ld MB\n",
                name, refreshes.closed, refreshes.givenBack, refreshes.reopenedPeak);
    std::printf("%s: the window's 刷新: first %.3f s (%ld page faults), second %.3f s (%ld); "
                "opened again, first %.3f s (%ld)\n",
                name, refreshes.first.seconds, refreshes.first.faults, refreshes.second.seconds,
                refreshes.second.faults, refreshes.reopenedFirst.seconds,
                refreshes.reopenedFirst.faults);
    const bench::Side desk{{}, [&] { readList(db); }, {}};
    const bench::Side raw{{}, [&] { rawReadCash(db); }, {}};
    const std::string what =
        std::string(name) + ": cash list read (no grid) against its two " +
        (db.backend() == Backend::PostgreSQL ? "statements by libpq" : "statements by sqlite3");
    // Read as the open payment window reads: its large buffers kept from one
    // read for the next.
    bench::Comparison c;
    {
        const LargeBlocksKept window;
        c = bench::interleave(desk, raw, rounds);
    }
    bench::printComparison(what.c_str(), c, 1.3);
    std::printf("    desk's first read %.4f s beside min %.4f s med %.4f s\n",
                c.desk.seconds.front(), c.desk.min(), c.desk.median());
    const PendingList list = readList(db);
    const bench::Times grid = bench::repeat({{}, [&] { fillGrid(list); }, {}});
    std::printf("  grid of %zu rows: min %.3f s med %.3f s\n", list.size(), grid.min(),
                grid.median());
    return c;
}

void run(const char *name, std::unique_ptr<Database> connection, int forms, bool tenfold)
{
    Desk desk(std::move(connection));
    Database &db = desk.session.db();
    seed(db, forms);
    // A tenfold figure divides one size's median by another's: each of at
    // least five rounds.
    const int rounds = tenfold ? std::max(5, bench::runsEach()) : bench::runsEach();
    const bench::Comparison one = listFigures(name, desk, forms, rounds);
    if (tenfold) {
        // Nine more forms for each, then the same list.
        seed(db, forms * 10, forms + 1);
        const bench::Comparison ten = listFigures(name, desk, forms * 10, rounds);
        // The desk's growth judged against its two statements' own growth in
        // the same run: what the engine's statements take longer per form at
        // ten times the forms is the engine's, not the desk's.
        const double deskGrowth = ten.desk.median() / one.desk.median();
        const double rawGrowth = ten.raw.median() / one.raw.median();
        const double relative = deskGrowth / rawGrowth;
        std::printf("%s: ten times the forms: desk %.2fx the time, its two statements raw %.2fx; "
                    "desk growth / raw growth %.2f   target <= 1.10: %s | medians of %d rounds | "
                    "%s\n",
                    name, deskGrowth, rawGrowth, relative, relative <= 1.1 ? "met" : "MISSED",
                    rounds, bench::loadAverage().c_str());
        db.execute(QStringLiteral("DELETE FROM 报销单明细 WHERE 报销单ID > ?"), {forms});
        db.execute(QStringLiteral("DELETE FROM 报销单表 WHERE 报销单ID > ?"), {forms});
        settle(db);
    }
    qint64 rows = 0;
    // Pay all but 2,000 forms outside the timing, then fill again.
    db.execute(QStringLiteral("UPDATE 报销单表 SET 财务支付确认日期 = ?, 报销支付单编号 = 'old' "
                              "WHERE 报销单ID > 2000"),
               {QDateTime(kToday, QTime(0, 0))});
    settle(db);
    const bench::Times few = bench::repeat({{}, [&] { rows = qint64(readList(db).size()); }, {}});
    std::printf("%s: cash list, %lld pending of %d forms: min %.4f s med %.4f s\n", name, rows,
                forms, few.min(), few.median());

    QList<qint64> legacyIds;
    for (qint64 i = 1; i <= 1000; ++i) {
        legacyIds << i + 1000;
    }
    // Paid as the window pays them: each with the amount and tax its row shows.
    std::vector<ListedForm> shown;
    {
        const PendingList list = readList(db);
        for (size_t r = 0; r < list.size(); ++r) {
            if (list.id(r) <= 1000) {
                const PendingList::Amounts a = list.amounts(r);
                shown.push_back({list.id(r), a.amount, a.tax, {}});
            }
        }
    }
    QElapsedTimer t;
    t.start();
    const PostedSlip slip = postPayment(db, {QStringLiteral("李丽"), {}, true}, PayMethod::Cash,
                                        shown, QDateTime(kToday, QTime(9, 0)), kToday);
    const double posting = t.elapsed() / 1000.0;
    const double legacy = legacySeconds(db, legacyIds);
    std::printf("%s: posting 1,000 forms under %s: %.3f s; legacy autocommit per statement: %.3f s"
                " (%.1fx)\n",
                name, qPrintable(slip.number), posting, legacy, legacy / posting);
}

} // namespace

int main(int argc, char **argv)
{
    // The desk's process, as it starts.
    fin::keepFreedMemoryForReuse();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool tenfold = args.removeAll(QStringLiteral("--tenfold")) > 0;
    const int forms = args.size() > 1 ? args[1].toInt() : 100000;
    const QString pg = args.size() > 2 ? args[2] : qEnvironmentVariable("FINANCE_TEST_PG");
    if (forms < 1) {
        std::fprintf(stderr, "usage: reimbursement_bench [FORMS] [POSTGRES-CONNECTION] "
                             "[--tenfold]\n");
        return 2;
    }
    std::printf("%s\n", bench::loadAverage().c_str());
    try {
        QTemporaryDir dir;
        run("SQLite",
            Database::create(QStringLiteral("Provider=SQLite;Data Source=") +
                             dir.filePath(QStringLiteral("bench.db"))),
            forms, tenfold);
    } catch (const DbError &e) {
        std::fprintf(stderr, "SQLite: %s\n", qPrintable(e.text()));
        return 1;
    }
    bench::runInOwnSchema(pg, [&](std::unique_ptr<Database> db) {
        run("PostgreSQL", std::move(db), forms, tenfold);
    });
    return 0;
}
