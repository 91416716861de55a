#pragma once

#include "platform/db/Database.h"
#include "support/Python.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

// What a window test needs to see that a dialog left the locks of a shared
// SQLite database alone: the locks this process holds, a second desk in
// another process, and this desk's own posting.
namespace fin::test {

// The inode of a file as /proc/locks names it.
inline QByteArray inodeOf(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return {};
    }
    return QByteArray::number(static_cast<qulonglong>(st.st_ino));
}

// True when this process holds a POSIX lock on the file.
inline bool holdsLock(const QString &path)
{
    const QByteArray inode = inodeOf(path);
    QFile locks(QStringLiteral("/proc/locks"));
    if (inode.isEmpty() || !locks.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray pid = QByteArray::number(::getpid());
    for (const QByteArray &line : locks.readAll().split('\n')) {
        // "1: POSIX  ADVISORY  READ 4711 08:01:123456 128 128"
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 6 && f[1] == "POSIX" && f[4] == pid && f[5].endsWith(':' + inode)) {
            return true;
        }
    }
    return false;
}

// A second desk: another process opens the file, adds a row to t and closes it.
inline void postFromAnotherProcess(const QString &file, int n)
{
    QProcess other;
    other.start(python3(),
                {QStringLiteral("-c"),
                 QStringLiteral("import sqlite3, sys\n"
                                "c = sqlite3.connect(sys.argv[1], timeout=10)\n"
                                "c.execute('INSERT INTO t (n) VALUES (?)', (int(sys.argv[2]),))\n"
                                "c.commit()\n"
                                "c.close()\n"),
                 file, QString::number(n)});
    QVERIFY(other.waitForFinished(-1));
    QCOMPARE(other.exitCode(), 0);
}

// This desk's posting of a row to t.
inline void post(Database &db, int n)
{
    Transaction tx(db);
    db.execute(QStringLiteral("INSERT INTO t (n) VALUES (?)"), {n});
    tx.commit();
}

// A desk on a new SQLite file with a table t and its posting of row 1.
inline std::unique_ptr<Database> deskWithOnePosting(const QString &connection)
{
    auto desk = Database::create(connection);
    desk->execute(QStringLiteral("CREATE TABLE t (n INTEGER)"));
    post(*desk, 1);
    return desk;
}

// The rows of t in order, "1,2,3".
inline QString rowsOf(Database &db)
{
    QStringList rows;
    RowCursor q = db.query(QStringLiteral("SELECT n FROM t ORDER BY n"));
    while (q.next()) {
        rows << q.value(0).toString();
    }
    return rows.join(QLatin1Char(','));
}

// The rows of t once the other desk has closed the file after its posting,
// and again after a later one, with a posting of desk (which then closes) in
// between: "1,2,3,4" when no desk lost another's postings.
inline QString rowsAfterBothDesksPosted(std::unique_ptr<Database> desk, const QString &file,
                                        const QString &connection)
{
    postFromAnotherProcess(file, 2);
    post(*desk, 3);
    postFromAnotherProcess(file, 4);
    desk.reset();
    return rowsOf(*Database::open(connection));
}

} // namespace fin::test
