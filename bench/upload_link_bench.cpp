// The voucher upload's two outputs at full size: the import workbook of 2,000
// vouchers (10,000 lines), and 10,000 message lines sent to an interface
// program on loopback that answers at once, then their records marked.
// Targets: workbook under 1.5 s; sending and marking under 3 s, on SQLite and
// on PostgreSQL (when a connection string is given or FINANCE_TEST_PG is set).
#include "Interleave.h"
#include "PostgresSchema.h"
#include "db/Schema.h"
#include "platform/base/Clock.h"
#include "platform/base/LargePages.h"
#include "platform/base/Prompter.h"
#include "platform/db/Database.h"
#include "upload/ImportWorkbook.h"
#include "upload/UploadLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>

using namespace fin;

namespace {

// Set by any missed target or unmarked run; main turns it into exit code 1.
bool g_failed = false;
// 2,000 vouchers of 5 lines give the 10,000 lines named in the reports.
constexpr int Vouchers = 2000;
constexpr int LinesPerVoucher = 5;

void report(const char *what, double ms, double limitMs)
{
    // The comparison is strict: exactly 1500 ms counts as missed.
    const bool ok = ms < limitMs;
    std::printf("  %-44s %9.1f ms   (target < %.0f ms) %s | %s\n", what, ms, limitMs,
                ok ? "met" : "MISSED", bench::loadAverage().c_str());
    g_failed = g_failed || !ok;
}

void benchWorkbook(const QTemporaryDir &dir)
{
    upload::ImportWorkbookInput in;
    QStringList headings;
    for (int c = 0; c < 70; ++c) {
        headings << QStringLiteral("列%1 ").arg(c);
        // Seventy columns, of which columns 68 and 69 get width 0.
        in.voucherWidths << (c >= 68 ? 0 : 900);
    }
    in.voucherRows << headings;
    for (int v = 1; v <= Vouchers; ++v) {
        for (int l = 1; l <= LinesPerVoucher; ++l) {
            QStringList row(70);
            // The heading row is already in voucherRows, so the first line is numbered "1" and the
            // last "10000".
            row[0] = QString::number(in.voucherRows.size());
            row[1] = QStringLiteral("01");
            row[3] = QStringLiteral("2024-01-31");
            row[4] = QStringLiteral("1");
            row[5] = QStringLiteral("收");
            // Voucher 7 becomes "0007"; with 2,000 vouchers the % 10000 never wraps.
            row[6] = QStringLiteral("%1").arg(v % 10000, 4, 10, QLatin1Char('0'));
            row[7] = QString::number(l);
            row[8] = QStringLiteral("翠湖花园收物业费");
            row[9] = l == 1 ? QStringLiteral("1002") : QStringLiteral("5101001");
            row[10] = QStringLiteral("BB01");
            row[13] = QStringLiteral("1234.50");
            // The first line of each voucher fills column 16, the other four column 17, with the
            // same amount.
            row[l == 1 ? 16 : 17] = QStringLiteral("1234.50");
            row[22] = QStringLiteral("FALSE");
            row[27] = QStringLiteral("SK%1").arg(v);
            row[66] = QStringLiteral("2024-01-31");
            row[69] = QString::number(v);
            in.voucherRows << row;
        }
    }
    for (int c = 0; c < 40; ++c) {
        in.cashFlowHeadings << QStringLiteral("项%1 ").arg(c);
        in.cashFlowWidths << 900;
    }
    QElapsedTimer t;
    // Only the writing is timed, not the building of the input.
    t.start();
    upload::writeImportWorkbook(dir.filePath(QStringLiteral("凭证数据.xlsx")), in);
    report("import workbook, 10,000 lines", static_cast<double>(t.elapsed()), 1500);
}

void benchLink(const char *backend, Database &db)
{
    std::printf("%s\n", backend);
    createSchema(db);
    QList<upload::UploadLine> lines;
    {
        Transaction tx(db);
        for (int v = 0; v < Vouchers; ++v) {
            // Even v inserts into the form table, odd v into the voucher table; each line's last
            // cell carries the returned ID.
            const bool form = v % 2 == 0;
            const qint64 id =
                form ? db.insert(QStringLiteral("INSERT INTO 报销单表 (报销单编号) VALUES (?)"),
                                 {QStringLiteral("BX%1").arg(v)}, QStringLiteral("报销单ID"))
                     : db.insert(QStringLiteral("INSERT INTO 收入凭证 (凭证编号) VALUES (?)"),
                                 {QStringLiteral("ZZ%1").arg(v)}, QStringLiteral("ID"));
            for (int l = 0; l < LinesPerVoucher; ++l) {
                // Lines are numbered from 1 across all vouchers, 1 to 10,000.
                lines << upload::UploadLine::fromCells(
                    {QString::number(lines.size() + 1),
                     form ? QStringLiteral("付款凭证") : QStringLiteral("转帐凭证"),
                     QStringLiteral("V%1").arg(v),
                     QStringLiteral("2024-01-31"),
                     QStringLiteral("物业费"),
                     QStringLiteral("6602"),
                     QStringLiteral("管理费用"),
                     QStringLiteral("100.00"),
                     QStringLiteral("0.00"),
                     QStringLiteral("0102 翠湖花园"),
                     QStringLiteral("D7"),
                     QStringLiteral("I9"),
                     QStringLiteral("1002001 银行存款"),
                     QStringLiteral("1002001 银行存款"),
                     QStringLiteral("银行-网上银行"),
                     QStringLiteral("WB01"),
                     QStringLiteral("2"),
                     QStringLiteral("660201"),
                     QStringLiteral("管理费用"),
                     QString::number(id)});
            }
        }
        tx.commit();
    }

    // The interface program: one answer per message, at once.
    QTcpServer server;
    // The server listens on a free local port, which setPort hands to the link.
    server.listen(QHostAddress::LocalHost);
    QByteArray pending;
    QStringEncoder gbk("GBK");
    const QByteArray received = gbk.encode(QStringLiteral("已接收"));
    const QByteArray saved = gbk.encode(QStringLiteral("已保存"));
    // One pending buffer holds the bytes of every connection.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *s = server.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, [&, s] {
            pending += s->readAll();
            // A DATA message ends with its 18th field end, CHKJD with its 2nd.
            for (;;) {
                // A message is complete once the count of '\x15' bytes after its first '\x16' is
                // reached. The loop answers each complete message and returns when one is partial,
                // waiting for more bytes.
                const qsizetype name = pending.indexOf('\x16');
                if (name < 0) {
                    return;
                }
                const int fields = pending.startsWith("DATA") ? 18 : 2;
                qsizetype at = name;
                for (int f = 0; f < fields && at >= 0; ++f) {
                    at = pending.indexOf('\x15', at + 1);
                }
                if (at < 0) {
                    return;
                }
                s->write(pending.startsWith("DATA") ? received : saved);
                pending.remove(0, at + 1);
            }
        });
    });

    ScriptedPrompter prompter;
    SystemClock clock;
    upload::UploadLink link(db, prompter, clock, QStringLiteral("1003"));
    link.setPort(server.serverPort());
    link.connectTo(QStringLiteral("127.0.0.1"));
    // Waits with no timeout until the link reports state 7 before the clock starts.
    while (link.stateNumber() != 7) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    QElapsedTimer t;
    qint64 savedAt = 0;
    // savedAt keeps the first time the result text reads as saved, splitting sending from marking.
    QObject::connect(&link, &upload::UploadLink::statusChanged, [&] {
        if (!savedAt && link.resultText() == QStringLiteral("上传凭证数据已保存")) {
            savedAt = t.elapsed();
        }
    });
    bool marked = false;
    QObject::connect(&link, &upload::UploadLink::linesMarked, [&] { marked = true; });
    // The yes answer is queued before the upload asks.
    prompter.answer({true});
    t.start();
    link.startUpload(lines);
    while (link.uploading()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    const double ms = static_cast<double>(t.elapsed());
    report("10,000 lines sent and 2,000 records marked", ms, 3000);
    std::printf("    of which sending until saved %lld ms, marking %lld ms\n",
                static_cast<long long>(savedAt), static_cast<long long>(ms - savedAt));
    const QVariant left =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM 报销单表 WHERE 上传日期 IS NULL"));
    // A failure is recorded when linesMarked never fires or any form row is left unmarked.
    if (!marked || left.toInt() != 0) {
        std::printf("  NOT MARKED: %s\n", qPrintable(prompter.lastText()));
        g_failed = true;
    }
    link.close();
}

} // namespace

int main(int argc, char **argv)
{
    // The desk's process, as it starts.
    fin::keepFreedMemoryForReuse();
    QCoreApplication app(argc, argv);
    std::printf("%s\n", bench::loadAverage().c_str());
    QTemporaryDir dir;
    // The workbook is timed once, independent of any database.
    benchWorkbook(dir);
    {
        auto db = Database::create(QStringLiteral("Provider=SQLite;Data Source=") +
                                   dir.filePath(QStringLiteral("upload.db")));
        benchLink("SQLite", *db);
    }
    const QString pg =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("FINANCE_TEST_PG");
    // A false return from runInOwnSchema also counts as a failure.
    if (!bench::runInOwnSchema(
            pg, [&](std::unique_ptr<Database> db) { benchLink("PostgreSQL", *db); })) {
        g_failed = true;
    }
    return g_failed ? 1 : 0;
}
