#include "support/SqlServerRecorder.h"

#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace fin::test {

namespace {

struct Recorder
{
    std::mutex lock;
    // Pieces written for SQLite and their SQL Server form.
    QHash<QString, QString> pieces;
    // Whole statements written for SQLite and their SQL Server form.
    QHash<QString, QString> statements;
    // The pieces, longest first (rebuilt when a piece was added).
    std::vector<std::pair<QString, QString>> longestFirst;
    bool sorted = true;
    QSet<QString> written;
    QFile out;
};

Recorder &recorder()
{
    static Recorder r;
    return r;
}

// Where in the program a statement was sent from.
struct Sender
{
    QString library;
    quintptr offset = 0;
    QString symbol;
};

bool isLibrary(const QString &file, const char *name)
{
    return QFileInfo(file).fileName().startsWith(QLatin1String(name));
}

// True when a frame of the stack lies in the making of the tables or of the
// demo rows: the desk does neither on SQL Server.
bool makingTablesOrDemoRows(void *const *frames, int n)
{
    for (int i = 0; i < n; ++i) {
        Dl_info info{};
        if (dladdr(frames[i], &info) && info.dli_sname) {
            const QByteArray name(info.dli_sname);
            if (name.contains("createSchema") || name.contains("loadDemoData") ||
                name.contains("ensureDemoDatabase")) {
                return true;
            }
        }
    }
    return false;
}

// The first caller outside the platform library, when it lies in one of the
// desk's other libraries (the tables' library too, for its reads); nothing
// when it is the test program (the test's own statement) or the making of the
// tables and demo rows.
std::optional<Sender> programSender()
{
    void *frames[64];
    const int n = backtrace(frames, 64);
    if (makingTablesOrDemoRows(frames, n)) {
        return std::nullopt;
    }
    bool inPlatform = false;
    for (int i = 0; i < n; ++i) {
        Dl_info info{};
        if (!dladdr(frames[i], &info) || !info.dli_fname) {
            continue;
        }
        const QString file = QString::fromLocal8Bit(info.dli_fname);
        if (isLibrary(file, "libfinance_platform")) {
            // The statements the platform itself writes (a batch's, a record
            // number's) count as the program's, whoever called for them.
            const QByteArray name = info.dli_sname ? QByteArray(info.dli_sname) : QByteArray();
            if (inPlatform && (name.contains("insertRows") || name.contains("nextSerial"))) {
                return Sender{file,
                              reinterpret_cast<quintptr>(frames[i]) -
                                  reinterpret_cast<quintptr>(info.dli_fbase) - 1,
                              QString::fromLatin1(name)};
            }
            inPlatform = true;
            continue;
        }
        if (!inPlatform) {
            continue; // this recorder
        }
        if (isLibrary(file, "libfinance_")) {
            Sender s;
            s.library = file;
            s.offset = reinterpret_cast<quintptr>(frames[i]) -
                       reinterpret_cast<quintptr>(info.dli_fbase) - 1;
            s.symbol = info.dli_sname ? QString::fromLatin1(info.dli_sname) : QString();
            return s;
        }
        Dl_info self{};
        if (dladdr(reinterpret_cast<void *>(&programSender), &self) &&
            self.dli_fbase == info.dli_fbase) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QString renderLocked(Recorder &r, const QString &sql)
{
    QString out = r.statements.value(sql, sql);
    if (!r.sorted) {
        r.longestFirst.assign(r.pieces.keyValueBegin(), r.pieces.keyValueEnd());
        std::sort(r.longestFirst.begin(), r.longestFirst.end(),
                  [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
        r.sorted = true;
    }
    // A piece's SQL Server form may hold pieces written for SQLite (a text of
    // dates joined): replaced again until none is left.
    for (int pass = 0; pass < 8; ++pass) {
        const QString before = out;
        for (const auto &[written, sqlServer] : r.longestFirst) {
            out.replace(written, sqlServer);
        }
        if (out == before) {
            break;
        }
    }
    return out;
}

void notePiece(const QString &written, const QString &sqlServer, bool wholeStatement)
{
    if (written == sqlServer) {
        return;
    }
    Recorder &r = recorder();
    const std::lock_guard guard(r.lock);
    if (wholeStatement) {
        r.statements.insert(written, sqlServer);
    } else if (!r.pieces.contains(written)) {
        r.pieces.insert(written, sqlServer);
        r.sorted = false;
    }
}

// A read of SQLite's own catalogue (pragma_encoding(), sqlite_master): the
// program sends it in a branch for SQLite alone, never to SQL Server.
bool readsSqliteCatalogue(const QString &sql)
{
    static const QRegularExpression catalogue(
        QStringLiteral("\\b(pragma_\\w+\\s*\\(|sqlite_master\\b|sqlite_schema\\b|PRAGMA\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return catalogue.match(sql).hasMatch();
}

// The test running: GoogleTest's, or Qt Test's test function.
QString currentTest()
{
    if (const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info()) {
        return QStringLiteral("%1.%2").arg(QString::fromUtf8(test->test_suite_name()),
                                           QString::fromUtf8(test->name()));
    }
    if (const char *function = QTest::currentTestFunction()) {
        return QStringLiteral("%1.%2").arg(
            QFileInfo(QString::fromLocal8Bit(QTest::currentAppName())).fileName(),
            QString::fromUtf8(function));
    }
    return {};
}

void noteStatement(Backend backend, const QString &, const QString &sqlServerForm)
{
    // Tables and indexes the program makes while it runs are written down
    // too: only the making of the suite's tables is left out (by its caller).
    if (backend != Backend::SQLite || readsSqliteCatalogue(sqlServerForm)) {
        return;
    }
    const std::optional<Sender> sender = programSender();
    if (!sender) {
        return;
    }
    Recorder &r = recorder();
    const std::lock_guard guard(r.lock);
    const QString sql = renderLocked(r, sqlServerForm);
    const QString key = sql + QChar(0) + sender->library + QString::number(sender->offset);
    if (r.written.contains(key) || !r.out.isOpen()) {
        return;
    }
    r.written.insert(key);
    QJsonObject line{
        {QStringLiteral("sql"), sql},
        {QStringLiteral("library"), sender->library},
        {QStringLiteral("offset"), QStringLiteral("0x%1").arg(sender->offset, 0, 16)},
        {QStringLiteral("symbol"), sender->symbol},
        {QStringLiteral("test"), currentTest()},
    };
    r.out.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    r.out.flush();
}

} // namespace

void startSqlServerRecorder(const QString &folder)
{
    Recorder &r = recorder();
    QDir().mkpath(folder);
    r.out.setFileName(QDir(folder).filePath(
        QStringLiteral("statements-%1.jsonl").arg(QCoreApplication::applicationPid())));
    if (!r.out.open(QIODevice::Append | QIODevice::WriteOnly)) {
        return;
    }
    SqlDialect::setSqlServerFormObserver(notePiece);
    Database::setStatementObserver(noteStatement);
}

QString sqlServerFormOf(const QString &sql)
{
    Recorder &r = recorder();
    const std::lock_guard guard(r.lock);
    return renderLocked(r, sql);
}

} // namespace fin::test
