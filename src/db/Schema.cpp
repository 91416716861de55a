#include "Schema.h"

#include "platform/files/OwnFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

static void initDbResources()
{
    Q_INIT_RESOURCE(db_sql);
}

namespace fin {

namespace {

QStringList scriptFiles(const QString &folder)
{
    initDbResources();
    QDir dir(QStringLiteral(":/") + folder);
    QStringList files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (QString &f : files) {
        f = dir.filePath(f);
    }
    return files;
}

// Runs every script of a folder in name order; schema scripts have their type
// words mapped to the back end's types first.
void runScripts(Database &db, const QString &folder, bool schema, const QDate &today = {})
{
    for (const QString &path : scriptFiles(folder)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            throw DbError(QStringLiteral("cannot read %1").arg(path));
        }
        QString script = QString::fromUtf8(f.readAll());
        if (schema) {
            script = db.dialect().schemaScript(script);
        } else {
            script = demoDates(script, today);
        }
        for (const QString &statement : splitSqlScript(script)) {
            try {
                db.execute(statement);
            } catch (const DbError &e) {
                throw DbError(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), e.text()),
                              e.nativeCode());
            }
        }
    }
}

} // namespace

QString demoDates(const QString &script, const QDate &today)
{
    static const QRegularExpression token(
        QStringLiteral("@(YEAR|DAY)\\((-?\\d+)(?:\\s+(\\d\\d:\\d\\d(?::\\d\\d)?))?\\)"));
    QString out;
    qsizetype from = 0;
    auto it = token.globalMatch(script);
    while (it.hasNext()) {
        const auto m = it.next();
        out += script.mid(from, m.capturedStart() - from);
        const int offset = m.captured(2).toInt();
        if (m.captured(1) == QLatin1String("YEAR")) {
            out += QString::number(today.year() + offset);
        } else {
            out += today.addDays(offset).toString(QStringLiteral("yyyy-MM-dd"));
            if (m.capturedLength(3) > 0) {
                out += QLatin1Char(' ') + m.captured(3);
                if (m.capturedLength(3) == 5) {
                    out += QStringLiteral(":00");
                }
            }
        }
        from = m.capturedEnd();
    }
    return out + script.mid(from);
}

QStringList splitSqlScript(const QString &script)
{
    QStringList out;
    QString current;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("--")) || (trimmed.isEmpty() && current.isEmpty())) {
            continue;
        }
        current += line + QLatin1Char('\n');
        if (trimmed.endsWith(QLatin1Char(';'))) {
            QString s = current.trimmed();
            s.chop(1);
            if (!s.trimmed().isEmpty()) {
                out << s;
            }
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty()) {
        out << current.trimmed();
    }
    return out;
}

void createSchema(Database &db)
{
    if (db.backend() == Backend::SqlServer) {
        throw DbError(QStringLiteral("the suite's SQL Server database keeps its own tables"));
    }
    Transaction tx(db);
    runScripts(db, QStringLiteral("schema"), true);
    tx.commit();
}

bool schemaExists(Database &db)
{
    try {
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM 职能部门new"));
        return true;
    } catch (const DbError &) {
        return false;
    }
}

namespace {

std::function<void(Database &)> &demoDataExtension()
{
    static std::function<void(Database &)> extension;
    return extension;
}

} // namespace

void setDemoDataExtension(std::function<void(Database &)> extension)
{
    demoDataExtension() = std::move(extension);
}

void loadDemoData(Database &db, const QDate &today)
{
    Transaction tx(db);
    runScripts(db, QStringLiteral("demo"), false, today);
    if (demoDataExtension()) {
        demoDataExtension()(db);
    }
    tx.commit();
}

QString ensureDemoDatabase(const QString &path)
{
    const QString connection = QStringLiteral("Provider=SQLite;Data Source=") + path;
    if (QFileInfo::exists(path)) {
        return connection;
    }
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    const QString partial = path + QStringLiteral(".new");
    const QStringList partialFiles = {partial, partial + QStringLiteral("-wal"),
                                      partial + QStringLiteral("-shm"),
                                      partial + QStringLiteral("-journal")};
    auto dropPartial = [&] {
        for (const QString &file : partialFiles) {
            QFile::remove(file);
        }
    };
    // Said as the file it was to be, and why; nothing half-made is left.
    auto failed = [&](const QString &reason) {
        dropPartial();
        return DbError(QStringLiteral("无法建立演示数据库文件 %1（%2），没有建立这个文件。")
                           .arg(QDir::toNativeSeparators(path), reason));
    };
    dropPartial();
    // A folder on a read-only disk, or one the user may not write, is said as
    // such before SQLite tries it (and can only say it cannot open the file).
    if (const QString reason = folderWriteReason(folder); !reason.isEmpty()) {
        throw failed(reason);
    }
    // Open until its files are measured: closing it would fold and drop the
    // log that ran into a file-size limit.
    std::unique_ptr<Database> db;
    try {
        db = Database::create(QStringLiteral("Provider=SQLite;Data Source=") + partial);
        createSchema(*db);
        loadDemoData(*db);
        // Back to a single file before it is renamed: leaving write-ahead mode
        // folds the log into the database.
        db->query(QStringLiteral("PRAGMA journal_mode=DELETE"));
        db.reset();
    } catch (const DbError &e) {
        // A file that ran into the user's file-size limit is said as such,
        // not as SQLite's input/output error.
        qint64 largest = 0;
        for (const QString &file : partialFiles) {
            largest = std::max(largest, QFileInfo(file).size());
        }
        db.reset();
        // SQLite's "database or disk is full" (SQLITE_FULL) is said after
        // its rollback has given the room back.
        const bool full = e.nativeCode() == QLatin1String("13") || diskIsFull(folder);
        QString reason = full ? fileErrorReason(ENOSPC) : folderWriteReason(folder);
        if (!full && atFileSizeLimit(largest)) {
            reason = fileErrorReason(EFBIG);
        }
        throw failed(reason.isEmpty() ? e.text() : reason);
    }
    if (QFileInfo::exists(partial + QStringLiteral("-wal"))) {
        throw failed(QStringLiteral("数据库的预写日志没能并入数据库"));
    }
    if (const QString reason = syncWrittenFile(partial); !reason.isEmpty()) {
        throw failed(reason);
    }
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) !=
        0) {
        throw failed(fileErrorReason(errno));
    }
    return connection;
}

} // namespace fin
