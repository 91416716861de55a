#include "platform/db/sqlite/SqliteFileWatch.h"

#include "platform/db/DbFailure.h"
#include "platform/db/sqlite/SqliteLog.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <sqlite3.h>

namespace fin::detail {

SqliteFileWatch::SqliteFileWatch(const QString &path)
    : m_entry(path)
{}

bool SqliteFileWatch::inPlace()
{
    if (!m_gone && !m_entry.inPlace()) {
        m_gone = true;
    }
    return !m_gone;
}

QString SqliteFileWatch::moreNamesRefusal() const
{
    return moreNamesPostingRefusal(m_entry.file());
}

void SqliteFileWatch::foldLog(const QSqlDatabase &db)
{
    if (m_logFolded || othersAttachedToLog(m_entry.file())) {
        return;
    }
    QSqlQuery q(db);
    m_logFolded = q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) && q.next() &&
                  q.value(0).toInt() == 0;
}

void SqliteFileWatch::keepLogWhileNamed(sqlite3 *conn) const
{
    if (!moreNamesRefusal().isEmpty()) {
        sqlite3_db_config(conn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
}

namespace {

// Copies the database conn has open into a new file at to, through SQLite's
// own back-up (what the connection reads: the file with its log), first
// under a name of its own so that a copy cut short never carries the name.
bool backUpInto(sqlite3 *conn, const QString &to)
{
    const QString part = to + QStringLiteral("-copying");
    sqlite3 *copy = nullptr;
    bool done = sqlite3_open_v2(QFile::encodeName(part).constData(), &copy,
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    if (done) {
        sqlite3_backup *backup = sqlite3_backup_init(copy, "main", conn, "main");
        done = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
        done = sqlite3_backup_finish(backup) == SQLITE_OK && done;
    }
    sqlite3_close(copy);
    done = done && QFile::rename(part, to);
    if (!done) {
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
    }
    return done;
}

} // namespace

void SqliteFileWatch::keepOpenedFile(sqlite3 *conn)
{
    if (m_kept.isEmpty()) {
        m_triedKeep = datedName(m_entry.path(), dateStamp());
        if (backUpInto(conn, m_triedKeep)) {
            m_kept = m_triedKeep;
        }
    }
}

QString SqliteFileWatch::goneRefusal()
{
    m_told = true;
    const QString gone = QString::fromUtf16(kFileNotInPlace);
    if (m_triedKeep.isEmpty()) {
        return gone;
    }
    if (!m_kept.isEmpty()) {
        return gone + QStringLiteral("本程序已把它原来打开的那个数据库文件（含以前已保存的全部"
                                     "内容）复制为 %1 留存（没有删除任何文件）。")
                          .arg(native(m_kept));
    }
    return gone + QStringLiteral("本程序想把它原来打开的那个数据库文件（含以前已保存的全部内容）"
                                 "复制为 %1 留存，但没有做成（空间不够或不能写入）：请先不要关闭"
                                 "本程序，请管理员腾出空间后再保存一次，本程序会再复制。")
                      .arg(native(m_triedKeep));
}

QString SqliteFileWatch::closingNotice() const
{
    if (m_told || m_triedKeep.isEmpty()) {
        return {};
    }
    const QString path = native(m_entry.path());
    if (!m_kept.isEmpty()) {
        return QStringLiteral("数据库文件 %1 在本程序运行时被移动、删除或替换了。本程序关闭前，已把"
                              "它原来打开的那个数据库文件（含已保存的全部内容）复制为 %2 留存（没有"
                              "删除任何文件）。请管理员检查数据库文件。")
            .arg(path, native(m_kept));
    }
    return QStringLiteral(
               "数据库文件 %1 在本程序运行时被移动、删除或替换了。本程序关闭前想把它原来"
               "打开的那个数据库文件（含已保存的全部内容）复制为 %2 留存，但没有做成（空间"
               "不够或不能写入）。请管理员检查数据库文件。")
        .arg(path, native(m_triedKeep));
}

} // namespace fin::detail
