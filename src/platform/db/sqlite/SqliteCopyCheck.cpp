#include "platform/db/sqlite/SqliteCopyCheck.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <signal.h>
#include <unistd.h>

namespace fin::detail {

namespace {

// What SQLite's check says of a database: sound, damaged, or not told (SQLite
// could not read it through: no room for what it writes beside it, a read
// error), which says nothing of what the files hold.
enum class Soundness { Sound, Damaged, Untold };

// What SQLite reads from a database: whether it is sound, and, when it is,
// the tables, indexes, views and triggers it holds ("表 NAME").
struct Reading
{
    Soundness soundness = Soundness::Untold;
    QSet<QString> objects;
};

QSet<QString> objectsOf(sqlite3 *db)
{
    QSet<QString> objects;
    sqlite3_stmt *list = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT type, name FROM sqlite_master WHERE name NOT LIKE "
                           "'sqlite\\_%' ESCAPE '\\'",
                           -1, &list, nullptr) != SQLITE_OK) {
        return objects;
    }
    while (sqlite3_step(list) == SQLITE_ROW) {
        const QByteArray type(reinterpret_cast<const char *>(sqlite3_column_text(list, 0)));
        const QString name =
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(list, 1)));
        objects.insert(schemaObject(type, name));
    }
    sqlite3_finalize(list);
    return objects;
}

Reading readThrough(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *check = nullptr;
    int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(check);
    }
    Reading reading;
    if (rc == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(check, 0));
        reading.soundness =
            text && std::strcmp(text, "ok") == 0 ? Soundness::Sound : Soundness::Damaged;
    } else if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB) {
        reading.soundness = Soundness::Damaged;
    }
    sqlite3_finalize(check);
    if (reading.soundness == Soundness::Sound) {
        reading.objects = objectsOf(db);
    }
    sqlite3_close(db);
    return reading;
}

// The names of the copies in a check folder.
const char *const kCheckFiles[] = {"check.db", "check.db-wal", "check.db-shm", "check.db-journal"};

// Removes the check folders that desks killed during their check left in the
// temporary folder: each is named for its desk's process
// (finance-log-check-PID-XXXXXX), and only one whose process is gone is
// removed, with the copies in it and nothing else.
void clearLeftCheckFolders(const QString &temp)
{
    const QDir folder(temp);
    for (const QString &name : folder.entryList({QStringLiteral("finance-log-check-*-*")},
                                                QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = name.section(QLatin1Char('-'), 3, 3).toLongLong(&number);
        if (!number || pid <= 0 || pid == ::getpid() || ::kill(pid_t(pid), 0) == 0 ||
            errno != ESRCH) {
            continue;
        }
        const QDir left(folder.filePath(name));
        for (const char *file : kCheckFiles) {
            QFile::remove(left.filePath(QLatin1String(file)));
        }
        folder.rmdir(name); // not when anything else is in it
    }
}

} // namespace

QString schemaObject(const QByteArray &type, const QString &name)
{
    const QString kind = type == "table"   ? QStringLiteral("表")
                         : type == "index" ? QStringLiteral("索引")
                         : type == "view"  ? QStringLiteral("视图")
                                           : QStringLiteral("触发器");
    return kind + QLatin1Char(' ') + name;
}

CopyCheck checkOnCopy(const QString &path)
{
    CopyCheck check;
    const QString temp = QDir::tempPath();
    if (temp.isEmpty()) {
        return check;
    }
    clearLeftCheckFolders(temp);
    const QTemporaryDir folder(
        temp + QStringLiteral("/finance-log-check-%1-XXXXXX").arg(qint64(::getpid())));
    const QString copy = folder.filePath(QStringLiteral("check.db"));
    if (!folder.isValid() || !QFile::copy(path, copy)) {
        return check;
    }
    const Reading file = readThrough(copy);
    // The copy alone left no log behind (it had none to fold in); now the log
    // beside it, without an index: SQLite reads the log's committed frames
    // into the copy as it does when nobody has the log open.
    QFile::remove(copy + QStringLiteral("-wal"));
    QFile::remove(copy + QStringLiteral("-shm"));
    if (file.soundness == Soundness::Untold ||
        !QFile::copy(path + QStringLiteral("-wal"), copy + QStringLiteral("-wal"))) {
        return check;
    }
    const Reading withLog = readThrough(copy);
    check.checked = withLog.soundness != Soundness::Untold;
    check.fileSound = file.soundness == Soundness::Sound;
    check.withLogSound = withLog.soundness == Soundness::Sound;
    if (check.fileSound && check.withLogSound) {
        for (const QString &object : file.objects) {
            if (!withLog.objects.contains(object)) {
                check.dropped << object;
            }
        }
        check.dropped.sort();
    }
    return check;
}

InPlaceCheck quickCheckInPlace(const QString &path)
{
    InPlaceCheck check;
    sqlite3 *db = nullptr;
    sqlite3_stmt *quick = nullptr;
    int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(20)", -1, &quick, nullptr);
    }
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(quick);
        if (rc == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(quick, 0));
            if (!text || std::strcmp(text, "ok") != 0) {
                check.found << QString::fromUtf8(text ? text : "?");
            }
        }
    }
    if (rc == SQLITE_DONE) {
        check.told = true;
    } else if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB) {
        check.told = true;
        check.found << QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_finalize(quick);
    sqlite3_close(db);
    return check;
}

} // namespace fin::detail

#endif
