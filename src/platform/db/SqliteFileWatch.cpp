/*
 * Watches one opened SQLite file: inPlace latches m_gone once the entry stops matching its path,
 * and foldLog checkpoints the log through the caller's connection until one pass succeeds.
 */
#include "platform/db/SqliteFileWatch.h"

#include "platform/db/SqliteLog.h"

#include <QSqlDatabase>
#include <QSqlQuery>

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
    // The checkpoint's first column is 1 when it was blocked, so only 0 counts as folded; a failed
    // exec leaves m_logFolded false for a later retry.
    m_logFolded = q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) && q.next() &&
                  q.value(0).toInt() == 0;
}

} // namespace fin::detail
