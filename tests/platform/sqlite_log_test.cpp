#include "platform/db/Database.h"
#include "platform/db/sqlite/SqliteKeptCopies.h"
#include "platform/db/sqlite/SqliteLog.h"
#include "platform/db/sqlite/SqliteLogFrames.h"
#include "support/SqliteFileTold.h"
#include "support/SqliteLocks.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// A log (-wal) left beside an SQLite file is read into whatever file stands
// there when the next desk opens it. These tests leave logs the way a failing
// machine and an administrator do: a desk in another process killed (SIGKILL)
// in the middle of its work, a back-up copied, renamed or unpacked into place,
// the file copied, moved or given other rights, desks still running on the
// file; by the file's own name and through a chain of symbolic links.
namespace fin {
namespace {

using test::liveLogRefusal;
using test::Told;

// The connection string of the file, its name in quotes (a folder's name may
// hold ';' and quotes).
QString sqlite(const QString &file)
{
    QString name = file;
    name.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("Provider=SQLite;Data Source='") + name + QLatin1Char('\'');
}

struct timespec changed(const QString &path)
{
    struct stat st
    {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ctim;
}

struct timespec modified(const QString &path)
{
    struct stat st
    {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mtim;
}

bool later(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// Waits until the file system's clock has passed the last change of file, by
// writing a probe beside it until the probe is newer: what is done next
// happens at a later moment, as a restore after a crash does.
void passClockBeyond(const QString &file)
{
    const QString probe = file + QStringLiteral(".clock");
    for (;;) {
        QFile f(probe);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("x");
        f.close();
        if (later(modified(probe), modified(file))) {
            break;
        }
    }
    QFile::remove(probe);
}

// What a user would find in the folder: every name and its bytes.
QMap<QString, QByteArray> folderContents(const QString &folder)
{
    QMap<QString, QByteArray> contents;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        QFile f(dir.filePath(name));
        contents.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"));
    }
    return contents;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    ASSERT_TRUE(p.waitForFinished(-1));
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// A desk in another process on the file at argv[1], through SQLite's own
// library. Pages of 512 bytes and notes of 100: a few rows make a file of
// many pages, as many postings make an office's file.
const char *const kDeskPrelude = R"(
import os, shutil, signal, sqlite3, sys, threading
path = sys.argv[1]
NOTE = 'x' * 100
def later_than(name):
    probe = os.path.realpath(path) + '.clock'
    while True:
        with open(probe, 'w') as f:
            f.write('x')
        if os.stat(probe).st_mtime_ns > os.stat(name).st_mtime_ns:
            break
    os.remove(probe)
def new_file(name, first, last):
    c = sqlite3.connect(name, isolation_level=None)
    c.execute('PRAGMA page_size=512')
    c.execute('PRAGMA journal_mode=WAL')
    c.execute('CREATE TABLE t (n INTEGER, note TEXT)')
    c.execute('CREATE INDEX t_n ON t (n)')
    post_many(c, first, last)
    return c
def desk():
    c = sqlite3.connect(path, isolation_level=None, timeout=10)
    c.execute('PRAGMA journal_mode=WAL')
    return c
def post_many(c, first, last, note=NOTE):
    c.execute('BEGIN IMMEDIATE')
    c.executemany('INSERT INTO t (n, note) VALUES (?, ?)',
                  ((n, note) for n in range(first, last + 1)))
    c.execute('COMMIT')
def post(c, n):
    post_many(c, n, n)
)";

// The desk's steps on the file, with more files for them as argv[2] on.
QStringList pythonArguments(const QString &file, const QByteArray &steps,
                            const QStringList &more = {})
{
    return QStringList{QStringLiteral("-c"),
                       QString::fromUtf8(kDeskPrelude) + QString::fromUtf8(steps), file} +
           more;
}

// Runs steps in another process to their end.
void runDesk(const QString &file, const QByteArray &steps, const QStringList &more)
{
    run(test::python3(), pythonArguments(file, steps, more));
}

class OtherDesk
{
public:
    // Runs steps, then works on until it is killed.
    OtherDesk(const QString &file, const QByteArray &steps, const QStringList &more = {})
    {
        m_process.start(test::python3(),
                        pythonArguments(file,
                                        steps + "\nsys.stdout.write('ready\\n')\n"
                                                "sys.stdout.flush()\nsys.stdin.read()\n",
                                        more));
        while (!m_process.canReadLine() && m_process.waitForReadyRead(-1)) {
        }
        m_ready = m_process.readLine() == "ready\n";
        if (!m_ready) {
            ADD_FAILURE() << "the other desk failed: "
                          << m_process.readAllStandardError().toStdString();
        }
    }
    ~OtherDesk() { kill(); }
    OtherDesk(const OtherDesk &) = delete;
    OtherDesk &operator=(const OtherDesk &) = delete;

    bool ready() const { return m_ready; }

    // SIGKILL: the desk dies as on a crash, closing nothing.
    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(-1);
        }
    }

private:
    QProcess m_process;
    bool m_ready = false;
};

// The office's history: rows 1 and 2, the back-up made then (yesterday's), rows
// 3 to 40 posted and the desk closed; another office's file of 300 rows.
const char *const kOfficeHistory = R"(
new_file(path, 1, 2).close()
shutil.copy(path, sys.argv[2])
c = desk()
post_many(c, 3, 20)
post_many(c, 21, 40)
c.close()
new_file(sys.argv[3], 1001, 1300).close()
)";

// A desk's postings 41 to 45, one at a time, and one under way when it dies.
const char *const kPostsTillKilled = R"(
c = desk()
for n in range(41, 46):
    post(c, n)
)";
const char *const kPostingUnderWay = R"(
c.execute('BEGIN IMMEDIATE')
c.execute('INSERT INTO t (n) VALUES (99)')
)";

// Rows of t: how many, the first, the last.
QString rowsOf(Database &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) || ',' || MIN(n) || ',' || MAX(n) FROM t"))
        .toString();
}

QString setAsideNotice(const QString &file, const QString &log, const QString &index)
{
    const QString f = QDir::toNativeSeparators(file);
    return QStringLiteral(
               "数据库文件 %1 旁边留有一个日志文件 %2，它不是这个数据库文件的日志：把它读进去，"
               "数据库就会损坏，而数据库文件本身是完好的（例如程序异常退出后，又用备份恢复、或从"
               "别处复制、移来了数据库文件）。本程序没有读它，已把它改名为 %3、把 %4 改名为 %5 "
               "留存（没有删除任何文件），然后打开了数据库文件。%3 里可能有异常退出的程序已保存、"
               "但还没写进它原来的数据库文件的内容，请把它交给技术支持核对。")
        .arg(f, f + QStringLiteral("-wal"), QDir::toNativeSeparators(log),
             f + QStringLiteral("-shm"), QDir::toNativeSeparators(index));
}

QString busyNote(const QString &file)
{
    return QStringLiteral("正在检查数据库文件 %1 旁边留下的日志文件，请稍候……")
        .arg(QDir::toNativeSeparators(file));
}

class LeftLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        runDesk(m_file, kOfficeHistory, {m_backup, m_other});
        ASSERT_FALSE(QFileInfo::exists(m_file + QStringLiteral("-wal")));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("links")));
        // finance-link.db -> links/hop.db -> ../finance.db
        ASSERT_TRUE(QFile::link(QStringLiteral("../finance.db"),
                                m_dir.filePath(QStringLiteral("links/hop.db"))));
        ASSERT_TRUE(QFile::link(QStringLiteral("links/hop.db"), m_link));
    }

    // A desk in another process on the file at name runs steps and is
    // killed.
    static void killDeskAfter(const QString &name, const QByteArray &steps)
    {
        OtherDesk desk(name, steps);
        ASSERT_TRUE(desk.ready());
        desk.kill();
    }

    // Opening is refused with refusal, and leaves every file as it was.
    void expectRefused(const QString &name, const QString &refusal) const
    {
        const auto before = folderContents(m_dir.path());
        try {
            Database::open(sqlite(name));
            ADD_FAILURE() << "opened the file with another file's log";
        } catch (const DbError &e) {
            EXPECT_EQ(e.text(), refusal);
        }
        EXPECT_EQ(folderContents(m_dir.path()), before);
    }

    // The file at name opens sound with rows.
    void expectOpensWith(const QString &name, const QString &rows) const
    {
        try {
            auto db = Database::open(sqlite(name));
            EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), "ok");
            EXPECT_EQ(rowsOf(*db), rows);
        } catch (const DbError &e) {
            ADD_FAILURE() << e.text().toStdString();
        }
    }

    // The file at name opens with rows after the log beside file (log, with
    // its index) was renamed aside, byte for byte, as told.
    void expectLogSetAside(const QString &name, const QString &file, const QString &rows) const
    {
        const QString log = file + QStringLiteral("-wal");
        const QString index = file + QStringLiteral("-shm");
        const QByteArray logBytes = bytesOf(log);
        ASSERT_GT(logBytes.size(), 32);
        const bool hadIndex = QFileInfo::exists(index);
        const Told told;
        expectOpensWith(name, rows);
        EXPECT_FALSE(QFileInfo::exists(log));
        const QStringList kept =
            QDir(QFileInfo(file).path())
                .entryList({QFileInfo(file).fileName() + QStringLiteral("-???.*")}, QDir::Files);
        ASSERT_EQ(kept.size(), hadIndex ? 2 : 1) << kept.join(' ').toStdString();
        const QString keptLog = QFileInfo(file).dir().filePath(kept.last());
        const QString keptIndex =
            hadIndex ? QFileInfo(file).dir().filePath(kept.first()) : QString();
        EXPECT_TRUE(keptLog.startsWith(log + QLatin1Char('.'))) << keptLog.toStdString();
        EXPECT_EQ(bytesOf(keptLog), logBytes);
        EXPECT_EQ(told.m_notes, QStringList{busyNote(file)});
        EXPECT_EQ(told.m_notesGone, 1);
        ASSERT_EQ(told.m_notices.size(), 1);
        if (hadIndex) {
            EXPECT_EQ(told.m_notices[0], setAsideNotice(file, keptLog, keptIndex));
        }
    }

    QTemporaryDir m_dir;
    QString m_file = m_dir.filePath(QStringLiteral("finance.db"));
    QString m_backup = m_dir.filePath(QStringLiteral("backup.db"));
    QString m_other = m_dir.filePath(QStringLiteral("other.db"));
    QString m_link = m_dir.filePath(QStringLiteral("finance-link.db"));
};

// What is done after the desk on the file died.
enum class AfterCrash {
    Nothing,
    Chmod,                // chmod 640: the file's rights, its bytes untouched
    CopiedAwayAndBack,    // cp to another folder and back: the same bytes
    FolderFromTar,        // the file and its log unpacked from a tar made after the crash
    MovedWithLog,         // the file and its log moved into another folder
    BackUpCopiedOver,     // yesterday's back-up put in place by cp
    BackUpRenamedOnto,    // by mv
    BackUpFromTar,        // by tar, the file alone
    OtherFileRenamedOnto, // another office's file renamed into place
    FileDamaged,          // every page but the first overwritten with a bad page type
};

struct CrashCase
{
    const char *name;
    // The desk's last act: a checkpoint, which wrote its log into the file.
    bool checkpointed;
    AfterCrash after;
    // Both desks name the file through a chain of symbolic links.
    bool throughLink;
};

class DeskKilled : public LeftLog, public ::testing::WithParamInterface<CrashCase>
{
};

// Every posting the killed desk committed is there when the file is still
// the one the log was written on, whatever was done to it (rights, a copy
// and back, a move or unpacking together with its log); a file put in place
// after the crash (a back-up, another office's file) opens as it was put
// there, the log renamed aside and kept; a file that is damaged with and
// without the log is refused and left as it is. The same through links,
// where SQLite keeps the log beside the end of the chain.
TEST_P(DeskKilled, ItsLogIsReadOnlyIntoItsOwnFile)
{
    const CrashCase c = GetParam();
    const QString name = c.throughLink ? m_link : m_file;
    QByteArray steps = kPostsTillKilled;
    if (c.checkpointed) {
        steps += "later_than(os.path.realpath(path) + '-wal')\n"
                 "c.execute('PRAGMA wal_checkpoint(PASSIVE)')\n";
    }
    steps += kPostingUnderWay;
    OtherDesk desk(name, steps);
    ASSERT_TRUE(desk.ready());
    desk.kill();
    const QString log = m_file + QStringLiteral("-wal");
    ASSERT_GT(QFileInfo(log).size(), 32);
    EXPECT_FALSE(QFileInfo::exists(name + QStringLiteral("-wal")) && c.throughLink);
    if (c.checkpointed) {
        // The file was written after the log: its time alone does not tell.
        ASSERT_TRUE(later(changed(m_file), modified(log)));
    }
    const QString all = QStringLiteral("45,1,45");
    if (c.after != AfterCrash::Nothing) {
        passClockBeyond(log);
    }
    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString tar = m_dir.filePath(QStringLiteral("files.tar"));
    const QStringList files = {QStringLiteral("finance.db"), QStringLiteral("finance.db-wal"),
                               QStringLiteral("finance.db-shm")};
    switch (c.after) {
    case AfterCrash::Nothing:
        expectOpensWith(name, all);
        return;
    case AfterCrash::Chmod:
        run(QStringLiteral("chmod"), {QStringLiteral("640"), m_file});
        expectOpensWith(name, all);
        return;
    case AfterCrash::CopiedAwayAndBack:
        run(QStringLiteral("cp"), {m_file, elsewhere});
        passClockBeyond(log);
        run(QStringLiteral("cp"), {QDir(elsewhere).filePath(QStringLiteral("finance.db")), m_file});
        expectOpensWith(name, all);
        return;
    case AfterCrash::FolderFromTar:
        run(QStringLiteral("tar"),
            QStringList{QStringLiteral("-C"), m_dir.path(), QStringLiteral("-cf"), tar} + files);
        for (const QString &f : files) {
            ASSERT_TRUE(QFile::remove(m_dir.filePath(f)));
        }
        passClockBeyond(tar);
        run(QStringLiteral("tar"),
            {QStringLiteral("-C"), m_dir.path(), QStringLiteral("-xf"), tar});
        expectOpensWith(name, all);
        return;
    case AfterCrash::MovedWithLog:
        for (const QString &f : files) {
            std::filesystem::rename(m_dir.filePath(f).toStdU16String(),
                                    QDir(elsewhere).filePath(f).toStdU16String());
        }
        expectOpensWith(QDir(elsewhere).filePath(QStringLiteral("finance.db")), all);
        return;
    case AfterCrash::BackUpCopiedOver:
        run(QStringLiteral("cp"), {m_backup, m_file});
        expectLogSetAside(name, m_file, QStringLiteral("2,1,2"));
        return;
    case AfterCrash::BackUpRenamedOnto:
        std::filesystem::rename(m_backup.toStdU16String(), m_file.toStdU16String());
        expectLogSetAside(name, m_file, QStringLiteral("2,1,2"));
        return;
    case AfterCrash::BackUpFromTar:
        run(QStringLiteral("tar"), {QStringLiteral("-C"), m_dir.path(), QStringLiteral("-cf"), tar,
                                    QStringLiteral("backup.db")});
        run(QStringLiteral("tar"), {QStringLiteral("-C"), m_dir.path(), QStringLiteral("-xf"), tar,
                                    QStringLiteral("--transform=s/backup/finance/")});
        expectLogSetAside(name, m_file, QStringLiteral("2,1,2"));
        return;
    case AfterCrash::OtherFileRenamedOnto:
        std::filesystem::rename(m_other.toStdU16String(), m_file.toStdU16String());
        expectLogSetAside(name, m_file, QStringLiteral("300,1001,1300"));
        return;
    case AfterCrash::FileDamaged: {
        QFile f(m_file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        for (qint64 page = 512; page < f.size(); page += 512) {
            ASSERT_TRUE(f.seek(page));
            ASSERT_EQ(f.write("\xff", 1), 1);
        }
        f.close();
        const QString shown = QDir::toNativeSeparators(m_file);
        const Told told;
        expectRefused(
            name, QStringLiteral("数据库文件 %1 和它旁边的日志文件 %2 都不能用：单读数据库文件，"
                                 "或者把日志读进去，SQLite 的完整性检查都通不过。本程序没有"
                                 "打开它，也没有改动任何文件。\n"
                                 "请这样处理：\n"
                                 "1. 关闭所有使用这个数据库的财务程序；\n"
                                 "2. 把 %1、%2 和 %3 一起移到别的文件夹留存（不要删除），"
                                 "交给技术支持；\n"
                                 "3. 把最近的备份放到 %1；\n"
                                 "4. 再打开本程序。\n"
                                 "这样做，使用中的数据库就是那份备份：备份以后保存的内容，包括"
                                 "日志里已保存的 5 次提交，都不在使用中的数据库里了，只留在移走"
                                 "的文件里，技术支持也许能从中救回一部分。")
                      .arg(shown, shown + QStringLiteral("-wal"), shown + QStringLiteral("-shm")));
        EXPECT_EQ(told.m_notes, QStringList{busyNote(m_file)});
        EXPECT_TRUE(told.m_notices.isEmpty());
        return;
    }
    }
}

const CrashCase kCrashCases[] = {
    {"PlainCrash", false, AfterCrash::Nothing, false},
    {"CrashJustAfterACheckpoint", true, AfterCrash::Nothing, false},
    {"CrashThenChmod", false, AfterCrash::Chmod, false},
    {"CheckpointCrashThenChmod", true, AfterCrash::Chmod, false},
    {"CrashThenCopiedAwayAndBack", false, AfterCrash::CopiedAwayAndBack, false},
    {"CrashThenFolderFromTar", false, AfterCrash::FolderFromTar, false},
    {"CrashThenMovedWithItsLog", false, AfterCrash::MovedWithLog, false},
    {"CrashThenBackUpCopiedOver", false, AfterCrash::BackUpCopiedOver, false},
    {"CheckpointCrashThenBackUpCopiedOver", true, AfterCrash::BackUpCopiedOver, false},
    {"CrashThenBackUpRenamedOnto", false, AfterCrash::BackUpRenamedOnto, false},
    {"CrashThenBackUpFromTar", false, AfterCrash::BackUpFromTar, false},
    {"CrashThenOtherFileRenamedOnto", false, AfterCrash::OtherFileRenamedOnto, false},
    {"CrashThenFileDamaged", false, AfterCrash::FileDamaged, false},
    {"LinkPlainCrash", false, AfterCrash::Nothing, true},
    {"LinkCheckpointCrashThenChmod", true, AfterCrash::Chmod, true},
    {"LinkCrashThenCopiedAwayAndBack", false, AfterCrash::CopiedAwayAndBack, true},
    {"LinkCrashThenBackUpCopiedOver", false, AfterCrash::BackUpCopiedOver, true},
    {"LinkCrashThenBackUpRenamedOnto", false, AfterCrash::BackUpRenamedOnto, true},
    {"LinkCrashThenOtherFileRenamedOnto", false, AfterCrash::OtherFileRenamedOnto, true},
};

INSTANTIATE_TEST_SUITE_P(Crashes, DeskKilled, ::testing::ValuesIn(kCrashCases),
                         [](const ::testing::TestParamInfo<CrashCase> &info) {
                             return std::string(info.param.name);
                         });

// Where a desk dies while SQLite writes: the log (a posting's pages being
// written), or the file (the automatic checkpoint copying many pages of three
// large postings into it, page 1 first). The desk kills itself when the
// file it watches has grown by an eighth of what it will: a moment in the middle
// of the writing.
struct WriteCase
{
    const char *name;
    const char *watched; // "-wal" or ""
    const char *steps;
    // Another desk opened the file after the crash, and still runs.
    bool secondDeskFirst;
};

class KilledWhileWriting : public ::testing::TestWithParam<WriteCase>
{
};

const char *const kKillWhenGrown = R"(
def kill_when_grown(name, by):
    start = os.stat(name).st_size if os.path.exists(name) else 0
    def watch():
        while True:
            try:
                size = os.stat(name).st_size
            except FileNotFoundError:
                size = 0
            if size >= start + by:
                os.kill(os.getpid(), signal.SIGKILL)
    threading.Thread(target=watch, daemon=True).start()
)";

// Every posting committed before the kill is there and the file is sound;
// the file alone (without its log) is not whole, and would be broken or miss
// postings had the log been deleted. A kill that came too late for the
// middle of the checkpoint or of the posting (the machine gave the watching
// thread no time) is tried again.
TEST_P(KilledWhileWriting, EveryCommittedPostingIsThere)
{
    const WriteCase c = GetParam();
    const bool checkpoint = QByteArray(c.watched).isEmpty();
    for (int attempt = 1;; ++attempt) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("finance.db"));
        QProcess desk;
        desk.start(test::python3(),
                   pythonArguments(file, QByteArray(kKillWhenGrown) + c.steps +
                                             "\nsys.stdout.write('not killed\\n')\n"));
        ASSERT_TRUE(desk.waitForFinished(-1));
        ASSERT_EQ(desk.exitStatus(), QProcess::CrashExit)
            << desk.readAllStandardOutput().toStdString()
            << desk.readAllStandardError().toStdString();
        const QList<QByteArray> said = desk.readAllStandardOutput().split(' ');
        ASSERT_EQ(said.size(), 3);
        const QString rows = QStringLiteral("%1,1,%1").arg(QString::fromLatin1(said[0]));
        if (checkpoint) {
            // In the middle of the checkpoint: the file has grown part of the way.
            const qint64 size = QFileInfo(file).size();
            ASSERT_GT(size, said[1].toLongLong());
            if (size >= said[2].toLongLong()) {
                ASSERT_LT(attempt, 5) << "the checkpoint ended before the kill every time";
                continue;
            }
            QTemporaryDir alone;
            ASSERT_TRUE(QFile::copy(file, alone.filePath(QStringLiteral("alone.db"))));
            try {
                auto db = Database::open(sqlite(alone.filePath(QStringLiteral("alone.db"))));
                EXPECT_NE(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), "ok");
            } catch (const DbError &) {
                // not even readable
            }
        }
        std::optional<OtherDesk> second;
        if (c.secondDeskFirst) {
            second.emplace(file, "c = desk()\nc.execute('SELECT COUNT(*) FROM t').fetchall()\n");
            ASSERT_TRUE(second->ready());
        }
        const Told told;
        try {
            auto db = Database::open(sqlite(file));
            EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), "ok");
            const QString found = rowsOf(*db);
            // A kill that came only after the posting written into the log had
            // committed (a busy machine gave the watching thread no time): that
            // posting is there too, and the middle of the writing is tried again.
            if (!checkpoint &&
                found == QStringLiteral("%1,1,%1").arg(QString::fromLatin1(said[1])) &&
                attempt < 5) {
                continue;
            }
            EXPECT_EQ(found, rows);
        } catch (const DbError &e) {
            ADD_FAILURE() << e.text().toStdString();
        }
        // The file and its log kept before the log is read in (unless the
        // file already held every page of it), by this desk; the desk started
        // first read it in as SQLite does beside a live log.
        EXPECT_LE(told.m_notices.size(), c.secondDeskFirst ? 0 : 1)
            << told.m_notices.join('\n').toStdString();
        for (const QString &notice : told.m_notices) {
            EXPECT_TRUE(notice.contains(QStringLiteral("原样复制为"))) << notice.toStdString();
        }
        EXPECT_EQ(told.m_notesGone, told.m_notes.size());
        if (checkpoint && !c.secondDeskFirst) {
            // The busy note of the check or the keeping, unless the kill
            // landed where the file's pages already let the page comparison
            // decide.
            EXPECT_LE(told.m_notes.size(), 1);
            if (!told.m_notes.isEmpty()) {
                EXPECT_EQ(told.m_notes, QStringList{busyNote(file)});
            }
        }
        return;
    }
}

// Three postings of 3000 books each go into the log (no checkpoint meanwhile);
// the next posting's commit starts the automatic checkpoint.
const char *const kCheckpointSteps = R"(
c = new_file(path, 1, 2)
c.execute('PRAGMA wal_autocheckpoint=0')
for k in range(3):
    post_many(c, 3 + 3000 * k, 2 + 3000 * (k + 1), 'y' * 400)
pages = c.execute('PRAGMA page_count').fetchone()[0]
start = os.stat(path).st_size
sys.stdout.write('%d %d %d' % (9003, start, pages * 512))
sys.stdout.flush()
c.execute('PRAGMA wal_autocheckpoint=1')
kill_when_grown(path, (pages * 512 - start) // 8)
post(c, 9003)
)";

// Two postings committed, the third being written into the log: a small page
// cache spills its pages into the log long before the posting commits. Said:
// the rows committed before it, the rows once it has committed, and 0.
const char *const kLogWriteSteps = R"(
c = new_file(path, 1, 2)
post_many(c, 3, 50)
c.execute('PRAGMA cache_size=20')
sys.stdout.write('50 6050 0')
sys.stdout.flush()
kill_when_grown(path + '-wal', 400 * 1024)
post_many(c, 51, 6050, 'y' * 400)
)";

const WriteCase kWriteCases[] = {
    {"InTheMiddleOfTheAutomaticCheckpoint", "", kCheckpointSteps, false},
    {"InTheMiddleOfTheAutomaticCheckpointThenAnotherDeskOpens", "", kCheckpointSteps, true},
    {"WhileAPostingIsWrittenIntoTheLog", "-wal", kLogWriteSteps, false},
};

INSTANTIATE_TEST_SUITE_P(Crashes, KilledWhileWriting, ::testing::ValuesIn(kWriteCases),
                         [](const ::testing::TestParamInfo<WriteCase> &info) {
                             return std::string(info.param.name);
                         });

// The file of a killed desk was moved away without its log, and a new
// database is made at the path: the log is another file's, renamed aside and
// kept, and the new file is empty.
TEST_F(LeftLog, ANewFileBesideALeftLogIsMadeWithTheLogSetAside)
{
    OtherDesk desk(m_file, kPostsTillKilled);
    ASSERT_TRUE(desk.ready());
    desk.kill();
    const QString log = m_file + QStringLiteral("-wal");
    const QByteArray logBytes = bytesOf(log);
    ASSERT_GT(logBytes.size(), 32);
    ASSERT_TRUE(QFile::rename(m_file, m_dir.filePath(QStringLiteral("moved.db"))));
    const Told told;
    auto db = Database::create(sqlite(m_file));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")).toInt(), 0);
    EXPECT_NE(bytesOf(log), logBytes); // the new file's own log, if any
    const QStringList kept =
        QDir(m_dir.path()).entryList({QStringLiteral("finance.db-wal.*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(bytesOf(m_dir.filePath(kept[0])), logBytes);
    ASSERT_EQ(told.m_notices.size(), 1);
    EXPECT_TRUE(told.m_notices[0].startsWith(
        QStringLiteral(
            "要新建的数据库文件 %1 的位置旁边留有一个日志文件 %2，它是别的数据库文件留下的。"
            "本程序没有读它，已把它改名为 %3")
            .arg(QDir::toNativeSeparators(m_file), QDir::toNativeSeparators(log),
                 QDir::toNativeSeparators(m_dir.filePath(kept[0])))))
        << told.m_notices[0].toStdString();
}

// A desk was killed and its file given other rights, so the desk checks a copy
// of the file and its log in the temporary folder. Where that cannot be done
// (TMPDIR names a folder that is not there; the copies may not grow past a few
// pages, as in a nearly full folder, so SQLite cannot read them through), that
// says nothing of the files: the desk refuses, naming the folder, and changes
// nothing, rather than telling both files damaged or setting the log aside.
// With a folder to check in it opens the file with every posting.
TEST_F(LeftLog, ACheckThatCannotBeMadeRefusesAndChangesNothing)
{
    OtherDesk desk(m_file, QByteArray(kPostsTillKilled) + kPostingUnderWay);
    ASSERT_TRUE(desk.ready());
    desk.kill();
    const QString log = m_file + QStringLiteral("-wal");
    passClockBeyond(log);
    run(QStringLiteral("chmod"), {QStringLiteral("640"), m_file});
    const auto before = folderContents(m_dir.path());
    const Told told;
    const auto expectRefusal = [&](const QString &folder) {
        try {
            Database::open(sqlite(m_file));
            ADD_FAILURE() << "opened without the check";
        } catch (const DbError &e) {
            const QString f = QDir::toNativeSeparators(m_file);
            EXPECT_EQ(
                e.text(),
                QStringLiteral("数据库文件 %1 旁边留有一个日志文件 %2。要知道它是不是这个"
                               "数据库文件的日志，本程序要先在临时文件夹 %3 里把两个文件复制"
                               "一份来检查，但复制或检查没有做成（空间不够或不能写入）。本程序"
                               "没有打开数据库文件，也没有改动任何文件。请腾出临时文件夹的空间"
                               "后再打开本程序。")
                    .arg(f, f + QStringLiteral("-wal"), QDir::toNativeSeparators(folder)));
        }
        EXPECT_EQ(folderContents(m_dir.path()), before);
    };

    const QByteArray tempBefore = qgetenv("TMPDIR");
    const QString missing = m_dir.filePath(QStringLiteral("no-such-folder"));
    qputenv("TMPDIR", QFile::encodeName(missing));
    expectRefusal(missing);
    if (tempBefore.isNull()) {
        qunsetenv("TMPDIR");
    } else {
        qputenv("TMPDIR", tempBefore);
    }

    // Room for the copies of the file and its log, not for SQLite's index
    // (32 KiB) beside them.
    constexpr rlim_t kRoom = 30000;
    ASSERT_LT(QFileInfo(m_file).size(), qint64(kRoom));
    ASSERT_LT(QFileInfo(log).size(), qint64(kRoom));
    struct rlimit room;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &room), 0);
    const rlim_t unlimited = room.rlim_cur;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    room.rlim_cur = kRoom;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &room), 0);
    expectRefusal(QDir::tempPath());
    room.rlim_cur = unlimited;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &room), 0);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(told.m_notices.isEmpty());
    expectOpensWith(m_file, QStringLiteral("45,1,45"));
}

// A desk was killed, and its file was emptied afterwards (a back-up copied
// onto it on a full disk leaves it at 0 bytes). SQLite deletes a log it
// finds beside an empty file; the desk renames it aside and keeps it instead.
TEST_F(LeftLog, ALogBesideAnEmptiedFileIsSetAsideNotDeleted)
{
    OtherDesk desk(m_file, QByteArray(kPostsTillKilled) + kPostingUnderWay);
    ASSERT_TRUE(desk.ready());
    desk.kill();
    const QString log = m_file + QStringLiteral("-wal");
    const QByteArray logBytes = bytesOf(log);
    ASSERT_GT(logBytes.size(), 32);
    passClockBeyond(log);
    ASSERT_TRUE(QFile::resize(m_file, 0));
    const Told told;
    try {
        Database::open(sqlite(m_file));
    } catch (const DbError &) {
        // what an empty file is told to be is not in question here
    }
    const QStringList kept =
        QDir(m_dir.path()).entryList({QStringLiteral("finance.db-wal.*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(bytesOf(m_dir.filePath(kept[0])), logBytes);
    ASSERT_EQ(told.m_notices.size(), 1);
    EXPECT_TRUE(told.m_notices[0].startsWith(
        QStringLiteral("数据库文件 %1 是空的（0 字节），旁边却留有一个日志文件 %2，它是这个文件被"
                       "清空以前的内容留下的；SQLite 打开空文件时会删掉旁边的日志。本程序没有读"
                       "它，已把它改名为 %3")
            .arg(QDir::toNativeSeparators(m_file), QDir::toNativeSeparators(log),
                 QDir::toNativeSeparators(m_dir.filePath(kept[0])))))
        << told.m_notices[0].toStdString();
}

// Two desks open the file beside another file's log at the same moment. The
// first sets the log aside and opens the file, and posts, while the second
// still checks the copy; the second finds a log in use on this very file once
// its check is done, and opens the file with it rather than renaming the log
// the first desk writes its postings into.
TEST_F(LeftLog, ASecondDeskCheckingMeanwhileKeepsTheLogTheFirstSetAsideAndOpened)
{
    OtherDesk crashed(m_file, QByteArray(kPostsTillKilled) + kPostingUnderWay);
    ASSERT_TRUE(crashed.ready());
    crashed.kill();
    passClockBeyond(m_file + QStringLiteral("-wal"));
    run(QStringLiteral("cp"), {m_backup, m_file});
    const QString log = m_file + QStringLiteral("-wal");
    const QString index = m_file + QStringLiteral("-shm");
    const QByteArray leftLog = bytesOf(log);
    // The first desk, done as the second desk's check ends.
    std::optional<OtherDesk> first;
    Database::setFileCheckIndicator([&](const QString &) {
        return std::shared_ptr<void>(nullptr, [&](void *) {
            QFile::rename(log, log + QStringLiteral(".first"));
            QFile::rename(index, index + QStringLiteral(".first"));
            first.emplace(m_file, "c = desk()\nfor n in range(41, 46):\n    post(c, n)\n");
        });
    });
    Database::setFileNoticeHandler([](const QString &) {});
    try {
        auto second = Database::open(sqlite(m_file));
        ASSERT_TRUE(first && first->ready());
        EXPECT_EQ(rowsOf(*second), QStringLiteral("7,1,45"));
    } catch (const DbError &e) {
        ADD_FAILURE() << e.text().toStdString();
    }
    Database::setFileCheckIndicator({});
    Database::setFileNoticeHandler({});
    EXPECT_EQ(bytesOf(log + QStringLiteral(".first")), leftLog);
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("finance.db-???.2*")}, QDir::Files),
              QStringList{});
}

// A desk in another process is at work on the file, and another desk opens it.
// Its checkpoint stopped short at the frame a reader of it still reads (it
// copied the pages of a new table, not the page of the later postings), so the
// file was written after the log yet lacks the log's last postings: the log is
// still the file's own and the desk opens it with every posting.
TEST_F(LeftLog, ADeskOpensBesideARunningDeskWhoseCheckpointStoppedShort)
{
    OtherDesk running(m_file, R"(
c = desk()
c.execute('CREATE TABLE u (n INTEGER)')
post(c, 41)
reader = desk()
reader.execute('BEGIN')
reader.execute('SELECT COUNT(*) FROM t').fetchall()
for n in range(42, 46):
    post(c, n)
later_than(path + '-wal')
c.execute('PRAGMA wal_checkpoint(PASSIVE)')
)");
    ASSERT_TRUE(running.ready());
    ASSERT_TRUE(later(changed(m_file), modified(m_file + QStringLiteral("-wal"))));
    expectOpensWith(m_file, QStringLiteral("45,1,45"));
}

class FileRenamedUnderARunningDesk : public LeftLog, public ::testing::WithParamInterface<bool>
{
};

// Another office's file renamed into place while a desk in another process
// still works on the old one: a desk opening the path (by its name or through
// links) is refused while the running desk holds the log; once it died, the
// log is renamed aside and the file opens as it was put there.
TEST_P(FileRenamedUnderARunningDesk, ASecondDeskIsRefused)
{
    const QString name = GetParam() ? m_link : m_file;
    OtherDesk running(name, kPostsTillKilled);
    ASSERT_TRUE(running.ready());
    passClockBeyond(m_file + QStringLiteral("-wal"));
    std::filesystem::rename(m_other.toStdU16String(), m_file.toStdU16String());
    expectRefused(name, liveLogRefusal(m_file));
    running.kill();
    expectLogSetAside(name, m_file, QStringLiteral("300,1001,1300"));
}

// The running desk folded its log into the file it opened (the log is empty)
// and still has the log open, its index describing its own file; the file
// renamed into place (larger than its own) must not be read through that
// index. Once the running desk is gone, the file opens whole.
TEST_P(FileRenamedUnderARunningDesk, ASecondDeskIsRefusedBesideTheFoldedLog)
{
    const QString name = GetParam() ? m_link : m_file;
    OtherDesk running(name, QByteArray(kPostsTillKilled) + R"(
os.rename(sys.argv[3], sys.argv[4])
c.execute('PRAGMA wal_checkpoint(TRUNCATE)')
)",
                      {m_backup, m_other, m_file});
    ASSERT_TRUE(running.ready());
    ASSERT_EQ(QFileInfo(m_file + QStringLiteral("-wal")).size(), 0);
    ASSERT_TRUE(QFileInfo::exists(m_file + QStringLiteral("-shm")));
    expectRefused(name, liveLogRefusal(m_file));
    running.kill();
    const Told told;
    expectOpensWith(name, QStringLiteral("300,1001,1300"));
    EXPECT_TRUE(told.m_notices.isEmpty());
}

// This desk has the file open and its postings in the log when another file is
// renamed into place, and a program in another process opens the path (and
// with it the log). This desk's next posting is refused, and it leaves the log
// alone, then and when it closes: the log at the path is the other program's
// now. A second desk of this program opening the path is refused; once the
// other program is gone, the log is renamed aside and the file opens. By the
// file's name and through links (the log is beside the end of the chain).
TEST_P(FileRenamedUnderARunningDesk, ADeskOfThisProgramLeavesALogAnotherProcessHasOpen)
{
    const QString name = GetParam() ? m_link : m_file;
    auto desk = Database::open(sqlite(name));
    for (int n = 41; n <= 45; ++n) {
        test::post(*desk, n);
    }
    passClockBeyond(m_file + QStringLiteral("-wal"));
    std::filesystem::rename(m_other.toStdU16String(), m_file.toStdU16String());
    try {
        Database::open(sqlite(name));
        ADD_FAILURE() << "a second desk opened the file with the first desk's log";
    } catch (const DbError &e) {
        EXPECT_EQ(e.text(), liveLogRefusal(m_file));
    }

    // It reads the log into the file now at the path, which SQLite finds
    // malformed; it keeps the log open.
    OtherDesk sibling(name, "c = sqlite3.connect(path, isolation_level=None)\n"
                            "try:\n"
                            "    c.execute('SELECT COUNT(*) FROM t').fetchall()\n"
                            "except sqlite3.DatabaseError:\n"
                            "    pass\n");
    ASSERT_TRUE(sibling.ready());
    const QString log = m_file + QStringLiteral("-wal");
    const QByteArray logBefore = bytesOf(log);
    ASSERT_GT(logBefore.size(), 32);
    try {
        test::post(*desk, 46);
        ADD_FAILURE() << "posted into a file no longer at its path";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("数据库文件已被移动、删除或替换")))
            << e.text().toStdString();
    }
    EXPECT_EQ(bytesOf(log), logBefore);
    desk.reset();
    EXPECT_EQ(bytesOf(log), logBefore);

    sibling.kill();
    expectLogSetAside(name, m_file, QStringLiteral("300,1001,1300"));
}

INSTANTIATE_TEST_SUITE_P(ByNameAndThroughLinks, FileRenamedUnderARunningDesk, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "ThroughLinks" : "ByName");
                         });

// What was put at the path after the desk on the file died.
enum class PutThere {
    // A file of 300 more books, made from the same file the dead desk
    // started on in one session of another desk: its first page carries the
    // change count the log's first image of it does.
    ThreeHundredMoreBooksOneSessionApart,
    // Last night's back-up of the file the dead desk posted one session on.
    LastNightsBackUp,
    // Nothing: the desk's own file was given other rights.
    OwnFileWithOtherRights,
};

// How it was put there.
enum class PutBy {
    Cp,
    Mv,
    Tar,
    Chmod,
    // By mv while the desk still ran, which then went on posting and died.
    MvUnderTheRunningDesk,
};

struct PutCase
{
    const char *name;
    PutThere what;
    PutBy how;
};

class FilePutBesideALeftLog : public LeftLog, public ::testing::WithParamInterface<PutCase>
{
};

QString conflictStart(const QString &file, qint64 pages)
{
    const QString f = QDir::toNativeSeparators(file);
    return QStringLiteral("数据库文件 %1 旁边留有一个日志文件 %2。把它读进数据库文件，数据库虽然"
                          "还能用，却会丢掉只有这个数据库文件里才有的内容：数据库文件现有 %3 页，"
                          "读入日志后只剩 ")
        .arg(f, f + QStringLiteral("-wal"))
        .arg(pages);
}

QString conflictEnd(const QString &file)
{
    const QString f = QDir::toNativeSeparators(file);
    return QStringLiteral(
               "。所以这个日志多半不是这个数据库文件的（例如程序异常退出后，又把另一个"
               "数据库文件或备份复制、移来或解包到了这里）。本程序没有打开数据库文件，"
               "也没有改动任何文件。\n"
               "请关闭所有使用这个数据库的财务程序，再二选一：\n"
               "1. 要保留数据库文件现在的内容：把 %2 和 %3 移到别的文件夹留存（不要删除，"
               "交给技术支持核对），再打开本程序；\n"
               "2. 要这个日志里保存的内容：把现在的 %1 移到别的文件夹留存，把这个日志"
               "所属的那个数据库文件放回 %1，再打开本程序。")
        .arg(f, f + QStringLiteral("-wal"), f + QStringLiteral("-shm"));
}

// What a left log is, as the messages about keeping it begin.
QString leftLogIntro(const QString &file, int transactions)
{
    const QString f = QDir::toNativeSeparators(file);
    return QStringLiteral("数据库文件 %1 旁边留有一个日志文件 %1-wal，里面有 %2 次已保存、但还没"
                          "写进数据库文件的提交（例如程序异常退出时留下的）。")
        .arg(f)
        .arg(transactions);
}

QString keptNotice(const QString &file, const QString &kept, const QString &keptLog,
                   int transactions = 5)
{
    return leftLogIntro(file, transactions) +
           QStringLiteral(
               "日志里没有记下它是哪个数据库文件的，所以读入以前，本程序已把数据库文件原样复制为 "
               "%1、把日志原样复制为 %2 留存（没有删除任何文件）；读入以后，SQLite 的检查（PRAGMA "
               "quick_check）没有发现问题，本程序打开了数据库文件。"
               "若您本来要的是 %3 读入日志以前的内容（例如有意用备份恢复，或者这个日志是从别的"
               "数据库文件复制、移来的），请关闭所有财务程序，把 %3 和它旁边的 -wal、-shm 文件移到"
               "别的文件夹留存，再把 %1 改名为 %3。"
               "%1 和 %2 里有读入以前的全部内容，请留着：等财务程序用读入后的数据库文件正常工作满"
               "一天、并且管理员已另有一份它的备份以后，才可以把这两个文件一起移到别的磁盘或归档"
               "保存。")
               .arg(QDir::toNativeSeparators(kept), QDir::toNativeSeparators(keptLog),
                    QDir::toNativeSeparators(file));
}

// The file at dir/name and its log were kept once, under dated names: the
// one notice names them, and they hold the bytes given (when given).
void expectKeptOnce(const QString &dir, const QString &name, const QStringList &notices,
                    int transactions, const QByteArray &file = {}, const QByteArray &log = {})
{
    const QStringList kept = QDir(dir).entryList({name + QStringLiteral(".2*")}, QDir::Files);
    const QStringList keptLogs =
        QDir(dir).entryList({name + QStringLiteral("-wal.2*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
    ASSERT_EQ(keptLogs.size(), 1) << keptLogs.join(' ').toStdString();
    EXPECT_EQ(notices, QStringList{keptNotice(QDir(dir).filePath(name), QDir(dir).filePath(kept[0]),
                                              QDir(dir).filePath(keptLogs[0]), transactions)});
    if (!file.isNull()) {
        EXPECT_EQ(bytesOf(QDir(dir).filePath(kept[0])), file);
        EXPECT_EQ(bytesOf(QDir(dir).filePath(keptLogs[0])), log);
    }
}

// The desk on the file (rows 1 to 40) dies after a session's postings; then
// a file is put at the path. A file holding what the log would take away (300
// more books, made from the same file one session apart) is refused with
// both names, what would be lost and the two ways forward, and nothing is
// changed; each way then opens what it says. A file the log fits and takes
// nothing from (last night's back-up of the file the desk started on, the
// desk's own file given other rights) opens with every posting of the log,
// once the file as it was is kept beside it under a dated name, as told once.
TEST_P(FilePutBesideALeftLog, IsMergedOnlyWhenNothingItHoldsIsLost)
{
    const PutCase c = GetParam();
    const QString log = m_file + QStringLiteral("-wal");
    const QString put = m_dir.filePath(QStringLiteral("put.db"));
    const bool more = c.what == PutThere::ThreeHundredMoreBooksOneSessionApart;
    if (more) {
        runDesk(m_file,
                "shutil.copy(path, sys.argv[2])\n"
                "s = sqlite3.connect(sys.argv[2], isolation_level=None)\n"
                "s.execute('PRAGMA journal_mode=WAL')\n"
                "post_many(s, 1001, 1300)\n"
                "s.close()\n",
                {put});
    } else if (c.what == PutThere::LastNightsBackUp) {
        ASSERT_TRUE(QFile::copy(m_file, put));
    }
    QByteArray steps =
        more ? "c = desk()\nfor n in range(41, 64):\n    post(c, n)\n" : kPostsTillKilled;
    if (c.how == PutBy::MvUnderTheRunningDesk) {
        steps = "c = desk()\n"
                "for n in range(41, 46):\n    post(c, n)\n"
                "os.rename(sys.argv[2], path)\n"
                "for n in range(46, 64):\n    post(c, n)\n";
    }
    {
        OtherDesk desk(m_file, steps, {put});
        ASSERT_TRUE(desk.ready());
        desk.kill();
    }
    ASSERT_GT(QFileInfo(log).size(), 32);
    passClockBeyond(log);
    const QString original = m_dir.filePath(QStringLiteral("original.db"));
    ASSERT_TRUE(QFile::copy(m_file, original));
    const QTemporaryDir scratch;
    switch (c.how) {
    case PutBy::Cp:
        run(QStringLiteral("cp"), {put, m_file});
        break;
    case PutBy::Mv:
        std::filesystem::rename(put.toStdU16String(), m_file.toStdU16String());
        break;
    case PutBy::Tar: {
        const QString tar = scratch.filePath(QStringLiteral("put.tar"));
        run(QStringLiteral("tar"), {QStringLiteral("-C"), m_dir.path(), QStringLiteral("-cf"), tar,
                                    QStringLiteral("put.db")});
        run(QStringLiteral("tar"), {QStringLiteral("-C"), m_dir.path(), QStringLiteral("-xf"), tar,
                                    QStringLiteral("--transform=s/.*/finance.db/")});
        break;
    }
    case PutBy::Chmod:
        run(QStringLiteral("chmod"), {QStringLiteral("640"), m_file});
        break;
    case PutBy::MvUnderTheRunningDesk:
        break;
    }
    const QByteArray fileBefore = bytesOf(m_file);

    if (more) {
        const auto before = folderContents(m_dir.path());
        const Told told;
        try {
            Database::open(sqlite(m_file));
            ADD_FAILURE() << "the log was read over a file it takes 300 books from";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.text().startsWith(conflictStart(m_file, fileBefore.size() / 512)))
                << e.text().toStdString();
            EXPECT_TRUE(e.text().endsWith(conflictEnd(m_file))) << e.text().toStdString();
        }
        EXPECT_EQ(folderContents(m_dir.path()), before);
        EXPECT_TRUE(told.m_notices.isEmpty());
        if (c.how == PutBy::Cp) {
            // The second way: the file the log belongs to put back.
            ASSERT_TRUE(QFile::rename(m_file, scratch.filePath(QStringLiteral("put-aside.db"))));
            ASSERT_TRUE(QFile::rename(original, m_file));
            expectOpensWith(m_file, QStringLiteral("63,1,63"));
        } else {
            // The first way: the log moved aside.
            for (const char *suffix : {"-wal", "-shm"}) {
                ASSERT_TRUE(QFile::rename(
                    m_file + QLatin1String(suffix),
                    scratch.filePath(QStringLiteral("finance.db") + QLatin1String(suffix))));
            }
            expectOpensWith(m_file, QStringLiteral("340,1,1300"));
        }
        return;
    }

    const QByteArray logBefore = bytesOf(log);
    const Told told;
    expectOpensWith(m_file, QStringLiteral("45,1,45"));
    const QStringList kept =
        QDir(m_dir.path()).entryList({QStringLiteral("finance.db.2*")}, QDir::Files);
    const QStringList keptLogs =
        QDir(m_dir.path()).entryList({QStringLiteral("finance.db-wal.2*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
    ASSERT_EQ(keptLogs.size(), 1) << keptLogs.join(' ').toStdString();
    const QString keptFile = m_dir.filePath(kept[0]);
    const QString keptLog = m_dir.filePath(keptLogs[0]);
    EXPECT_EQ(bytesOf(keptFile), fileBefore);
    EXPECT_EQ(bytesOf(keptLog), logBefore);
    EXPECT_EQ(told.m_notes, QStringList{busyNote(m_file)});
    EXPECT_EQ(told.m_notices, QStringList{keptNotice(m_file, keptFile, keptLog)});
    // What the administrator meant, if it was the restore: the file kept.
    const QString restored = scratch.filePath(QStringLiteral("restored.db"));
    ASSERT_TRUE(QFile::copy(keptFile, restored));
    expectOpensWith(restored, QStringLiteral("40,1,40"));
    // The pair kept is what stood there before: the file with its log opens
    // with every posting of the log, as the merge did.
    const QString pair = scratch.filePath(QStringLiteral("pair.db"));
    ASSERT_TRUE(QFile::copy(keptFile, pair));
    ASSERT_TRUE(QFile::copy(keptLog, pair + QStringLiteral("-wal")));
    expectOpensWith(pair, QStringLiteral("45,1,45"));
}

const PutCase kPutCases[] = {
    {"ThreeHundredMoreBooksOneSessionApartByMv", PutThere::ThreeHundredMoreBooksOneSessionApart,
     PutBy::Mv},
    {"ThreeHundredMoreBooksOneSessionApartByCp", PutThere::ThreeHundredMoreBooksOneSessionApart,
     PutBy::Cp},
    {"ThreeHundredMoreBooksOneSessionApartByTar", PutThere::ThreeHundredMoreBooksOneSessionApart,
     PutBy::Tar},
    {"ThreeHundredMoreBooksOneSessionApartByMvUnderTheRunningDesk",
     PutThere::ThreeHundredMoreBooksOneSessionApart, PutBy::MvUnderTheRunningDesk},
    {"LastNightsBackUpByCp", PutThere::LastNightsBackUp, PutBy::Cp},
    {"LastNightsBackUpByMv", PutThere::LastNightsBackUp, PutBy::Mv},
    {"LastNightsBackUpByTar", PutThere::LastNightsBackUp, PutBy::Tar},
    {"OwnFileWithOtherRights", PutThere::OwnFileWithOtherRights, PutBy::Chmod},
};

INSTANTIATE_TEST_SUITE_P(AfterACrash, FilePutBesideALeftLog, ::testing::ValuesIn(kPutCases),
                         [](const ::testing::TestParamInfo<PutCase> &info) {
                             return std::string(info.param.name);
                         });

// A path as a word of sh, as an administrator quotes it.
QString shWord(const QString &path)
{
    QString word = path;
    word.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + word + QLatin1Char('\'');
}

// How the refusals of a file with more than one name tell to give it one name
// again; logThere: its log (PATH-wal) stands beside the name the desk used.
// (For paths without a quote or a backslash: SQLite's shell reads the copy's
// name in double quotes.)
QString oneNameSteps(const QString &file, bool logThere)
{
    const QString f = QDir::toNativeSeparators(file);
    return QStringLiteral(
               "请照下面的步骤让它只有一个名字（照做不会丢失已保存的内容；每条命令单独一行，原样"
               "复制到命令行执行）：\n"
               "1. 关闭所有使用这个数据库的程序（每一台电脑上的财务程序，以及别的程序）；\n"
               "2. 找出这个文件旁边有日志文件的名字（名字后面加 -wal，且不是 0 字节；现在 %1 旁边"
               "%2日志文件 %1-wal）：\n"
               "find / -samefile '%1' -exec sh -c 'for n; do test -s \"$n-wal\" || continue; if "
               "test "
               "-n \"$(find \"$n\" -prune -newer \"$n-wal\")\"; then printf \"不要继续：%s\\n\" "
               "\"$n\"; else printf \"%s\\n\" \"$n\"; fi; done; exit 0' sh {} + 2>/dev/null\n"
               "它列出的就是这些名字。若一个也没有列出，下面的“那个名字”就是 %1；若只列出一个，"
               "就是它；若列出的不止一个，或者有一行以“不要继续”开头（那个名字的日志写好以后，"
               "数据库文件又被别的名字写过，日志已对不上它），请不要继续，交给技术支持；\n"
               "3. 把数据库连同那个名字的日志里已保存的内容复制成新文件 %1.new，并让 SQLite 检查它"
               "（若那个名字不是 %1，把下面第一个 '%1' 换成那个名字，同样用引号括起来）：\n"
               "sqlite3 -readonly '%1' '.backup \"%1.new\"' && sqlite3 '%1.new' \"PRAGMA "
               "integrity_check\"\n"
               "只有它最后只显示一行 ok，才能做下一步；若显示 Error（例如 database disk image is "
               "malformed）或别的内容，请不要继续：把 %1.new 移到别的文件夹，交给技术支持（已保存的"
               "内容都还在原来的文件和日志里）；\n"
               "4. 把这个文件的每个名字，连同每个名字旁边的 -wal、-shm 文件，都移到别的文件夹留存"
               "（不要删除），交给技术支持核对；\n"
               "5. 把 %1.new 改名为 %1：\n"
               "mv '%1.new' '%1'\n"
               "再打开本程序。")
        .arg(f, logThere ? QStringLiteral("有") : QStringLiteral("没有"));
}

QString twoNamesRefusal(const QString &file, bool logThere)
{
    const QString f = QDir::toNativeSeparators(file);
    return QStringLiteral(
               "数据库文件 %1 还有别的名字（硬链接：同一个文件共有 2 个名字）。SQLite 按打开时用的"
               "名字在文件旁边放日志，一个文件有几个名字就会有几个日志：从不同名字打开的程序看不到"
               "彼此保存的内容，一个名字的日志还会被读进另一个名字已保存的内容之上，已保存的内容会"
               "丢失。所以本程序没有打开它，也没有改动任何文件。\n")
               .arg(f) +
           oneNameSteps(file, logThere);
}

// What the refusal of a posting while the file has two names says before the
// steps: the name the desk opened it by, whose log holds its postings, must
// stay.
QString nameThatStays(const QString &file)
{
    const QString f = QDir::toNativeSeparators(file);
    return QStringLiteral("在照下面的步骤做完以前，不要删除、移动或改名 %1 和它旁边的 %1-wal："
                          "本程序已保存、还没写进数据库文件的内容就在 %1-wal 里；删掉 %1、改用"
                          "别的名字打开，这些内容就会丢失。")
        .arg(f);
}

// Runs a line of the steps through sh in folder; what it printed, or
// nothing when it failed.
std::optional<QString> runLine(const QString &line, const QString &folder)
{
    QProcess sh;
    sh.setWorkingDirectory(folder);
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line});
    if (!sh.waitForFinished(-1) || sh.exitStatus() != QProcess::NormalExit || sh.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(sh.readAllStandardOutput());
}

// Where following the printed steps ended.
enum class StepsEnd {
    Done,
    // Step 2 listed more than one name, or a log the file was written after.
    StoppedAtTheNames,
    // Step 3's copy or check did not end in ok alone.
    StoppedAtTheCheck,
};

// Does what the printed steps (the text of a refusal) tell, once every
// program is closed, running each command line of the text itself through
// sh: step 2's search (over folder rather than the whole disk), the name it
// lists chosen as the text says (else the desk's own, whose quoted name is
// deskWord), step 3's copy and check (the desk's name replaced by the one
// chosen, quoted as the text says), stopping unless it printed ok alone;
// every name with its -wal and -shm moved into keepIn; step 5's rename.
StepsEnd followOneNameSteps(const QString &steps, const QString &deskName, const QString &folder,
                            const QString &keepIn)
{
    QString search;
    QString copyAndCheck;
    QString rename;
    for (const QString &line : steps.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("find / "))) {
            search = QStringLiteral("find ") + shWord(folder) + line.mid(6);
        } else if (line.startsWith(QStringLiteral("sqlite3 "))) {
            copyAndCheck = line;
        } else if (line.startsWith(QStringLiteral("mv "))) {
            rename = line;
        }
    }
    EXPECT_FALSE(search.isEmpty() || copyAndCheck.isEmpty() || rename.isEmpty())
        << steps.toStdString();
    const std::optional<QString> listed = runLine(search, folder);
    EXPECT_TRUE(listed) << search.toStdString();
    const QStringList withLog = listed.value_or(QString()).split('\n', Qt::SkipEmptyParts);
    if (withLog.size() > 1 || (withLog.size() == 1 && withLog[0].startsWith(u"不要继续"))) {
        return StepsEnd::StoppedAtTheNames;
    }
    const QString thatName = withLog.isEmpty() ? deskName : withLog.first();
    copyAndCheck.replace(copyAndCheck.indexOf(shWord(deskName)), shWord(deskName).size(),
                         shWord(thatName));
    if (runLine(copyAndCheck, folder) != QStringLiteral("ok\n")) {
        return StepsEnd::StoppedAtTheCheck;
    }
    const QStringList names = listed ? runLine(QStringLiteral("find ") + shWord(folder) +
                                                   QStringLiteral(" -samefile ") + shWord(deskName),
                                               folder)
                                           .value_or(QString())
                                           .split('\n', Qt::SkipEmptyParts)
                                     : QStringList();
    for (const QString &name : names) {
        for (const char *suffix : {"", "-wal", "-shm"}) {
            const QString from = name + QLatin1String(suffix);
            if (QFileInfo::exists(from)) {
                EXPECT_TRUE(
                    QFile::rename(from, QDir(keepIn).filePath(QFileInfo(from).fileName() +
                                                              QString::number(qHash(from)))));
            }
        }
    }
    EXPECT_TRUE(runLine(rename, folder)) << rename.toStdString();
    return StepsEnd::Done;
}

// real/hard.db is a second name of real/f.db (a hard link). A desk in another
// process opened it by hard.db, posted and died: its log is hard.db-wal, which
// a desk opening f.db never sees. Either name, and a symbolic link to one, is
// refused before SQLite opens the file, naming the file the name ends at, and
// nothing changes. Once the file has one name again, as the message says, it
// opens with every posting, those of the log beside the other name too.
TEST_F(LeftLog, AFileWithTwoNamesIsRefusedByEitherName)
{
    const QString real = m_dir.filePath(QStringLiteral("real"));
    ASSERT_TRUE(QDir().mkpath(real));
    const QString file = real + QStringLiteral("/f.db");
    const QString hard = real + QStringLiteral("/hard.db");
    const QString soft = m_dir.filePath(QStringLiteral("soft.db"));
    ASSERT_TRUE(QFile::rename(m_file, file));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("real/hard.db"), soft));
    killDeskAfter(hard, QByteArray(kPostsTillKilled) + kPostingUnderWay);
    ASSERT_GT(QFileInfo(hard + QStringLiteral("-wal")).size(), 32);
    const auto before = folderContents(real);
    QString steps;
    for (const auto &[name, named] : {std::pair{file, file}, {hard, hard}, {soft, hard}}) {
        try {
            Database::open(sqlite(name));
            ADD_FAILURE() << "opened a file of two names by " << name.toStdString();
        } catch (const DbError &e) {
            EXPECT_EQ(e.text(), twoNamesRefusal(named, named == hard));
            steps = name == file ? e.text() : steps;
        }
        EXPECT_EQ(folderContents(real), before);
    }
    const QTemporaryDir keptNames;
    EXPECT_EQ(followOneNameSteps(steps, file, real, keptNames.path()), StepsEnd::Done);
    expectOpensWith(file, QStringLiteral("45,1,45"));
}

// A second name (a hard link) given to the file while desks run on it. This
// program's desk refuses its next posting, saving nothing while the file has
// two names, and says how to give it one name again; a desk of another
// program goes on posting and dies, and desks by either name are then
// refused. Followed word for word once every desk is closed, the steps keep
// every posting a desk was told was saved.
TEST_F(LeftLog, ALinkMadeUnderRunningDesksLosesNoPostingFollowingTheSteps)
{
    const QString hard = m_dir.filePath(QStringLiteral("hard.db"));
    const QString f = QDir::toNativeSeparators(m_file);
    QString steps;
    {
        auto desk = Database::open(sqlite(m_file));
        for (int n = 41; n <= 43; ++n) {
            test::post(*desk, n);
        }
        ASSERT_EQ(
            ::link(QFile::encodeName(m_file).constData(), QFile::encodeName(hard).constData()), 0);
        for (const int n : {44, 45}) {
            try {
                test::post(*desk, n);
                ADD_FAILURE() << "posted " << n << " into a file of two names";
            } catch (const DbError &e) {
                EXPECT_EQ(
                    e.text(),
                    QStringLiteral("数据库文件 %1 在本程序打开以后有了别的名字（硬链接：同一个"
                                   "文件现在共有 2 个名字）。从别的名字打开的程序看不到本程序"
                                   "保存的内容，还会把它盖掉，所以本次操作没有保存；有别的"
                                   "名字期间，本程序不再保存任何操作。")
                            .arg(f) +
                        nameThatStays(m_file) + QLatin1Char('\n') + oneNameSteps(m_file, true));
                steps = e.text();
            }
        }
        EXPECT_EQ(rowsOf(*desk), QStringLiteral("43,1,43"));
    }
    const QTemporaryDir keptFirst;
    EXPECT_EQ(followOneNameSteps(steps, m_file, m_dir.path(), keptFirst.path()), StepsEnd::Done);
    expectOpensWith(m_file, QStringLiteral("43,1,43"));

    // A desk of another program goes on posting after the link, and dies.
    killDeskAfter(m_file, R"(
c = desk()
for n in range(44, 50):
    post(c, n)
os.link(path, os.path.join(os.path.dirname(path), 'hard.db'))
for n in range(50, 56):
    post(c, n)
c.execute('BEGIN IMMEDIATE')
c.execute('INSERT INTO t (n) VALUES (99)')
)");
    ASSERT_GT(QFileInfo(m_file + QStringLiteral("-wal")).size(), 32);
    for (const auto &[name, logThere] : {std::pair{m_file, true}, {hard, false}}) {
        const auto before = folderContents(m_dir.path());
        try {
            Database::open(sqlite(name));
            ADD_FAILURE() << "opened a file of two names by " << name.toStdString();
        } catch (const DbError &e) {
            EXPECT_EQ(e.text(), twoNamesRefusal(name, logThere));
            steps = name == m_file ? e.text() : steps;
        }
        EXPECT_EQ(folderContents(m_dir.path()), before);
    }
    const QTemporaryDir keptSecond;
    EXPECT_EQ(followOneNameSteps(steps, m_file, m_dir.path(), keptSecond.path()), StepsEnd::Done);
    expectOpensWith(m_file, QStringLiteral("55,1,55"));
}

// The desk by NAME posts 41 to 43 into the office's file in folder; a second
// name is linked beside it, which's steps are then given; the desk closed.
// Returns the steps as the refusal printed them.
QString linkUnderTheDesk(const QString &file, const QString &second)
{
    auto desk = Database::open(sqlite(file));
    for (int n = 41; n <= 43; ++n) {
        test::post(*desk, n);
    }
    EXPECT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(second).constData()),
              0);
    try {
        test::post(*desk, 44);
        ADD_FAILURE() << "posted into a file of two names";
    } catch (const DbError &e) {
        return e.text();
    }
    return {};
}

// Folders whose names hold what a shell reads as more than letters: the steps,
// typed through sh as printed, give the file one name with every posting.
TEST_F(LeftLog, TheStepsTypedThroughShHoldInFoldersOfAnyName)
{
    const QStringList folders = {
        QStringLiteral("财务 数据"),     QStringLiteral("it's"),
        QStringLiteral("say \"hi\""),    QStringLiteral("$HOME and ${PATH}"),
        QStringLiteral("back`id`quote"), QStringLiteral("a'b\"c$d`e\\f g;h&|*"),
    };
    for (const QString &name : folders) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = m_dir.filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = QDir(folder).filePath(QStringLiteral("账本.db"));
        ASSERT_TRUE(QFile::copy(m_file, file));
        const QString steps =
            linkUnderTheDesk(file, QDir(folder).filePath(QStringLiteral("第二个 名字.db")));
        ASSERT_TRUE(steps.contains(QStringLiteral("sqlite3 -readonly ") + shWord(file)))
            << steps.toStdString();
        const QTemporaryDir kept;
        EXPECT_EQ(followOneNameSteps(steps, file, folder, kept.path()), StepsEnd::Done);
        expectOpensWith(file, QStringLiteral("43,1,43"));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("账本.db")});
    }
}

// A folder whose name holds a line break: a command quoted for sh would run
// over two lines, the second starting with the rest of the folder's name as
// if it were a command of its own (pasted alone, `touch pwned` runs). No
// command is printed; the refusal says to call support, and every posting
// stays in the file.
TEST_F(LeftLog, StepsPrintNoCommandForAPathWithALineBreak)
{
    const QString folder = m_dir.filePath(QStringLiteral("财务\ntouch pwned #"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = QDir(folder).filePath(QStringLiteral("账本.db"));
    ASSERT_TRUE(QFile::copy(m_file, file));
    const QString steps =
        linkUnderTheDesk(file, QDir(folder).filePath(QStringLiteral("第二个 名字.db")));
    ASSERT_FALSE(steps.isEmpty());
    for (const QString &line : steps.split(QLatin1Char('\n'))) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("sqlite3 ")) ||
                     line.startsWith(QStringLiteral("find ")) ||
                     line.startsWith(QStringLiteral("mv ")))
            << line.toStdString();
    }
    EXPECT_TRUE(steps.endsWith(
        QStringLiteral("这个文件的路径里有换行等控制字符，命令无法一行一条地原样复制执行，所以这里"
                       "不列出命令。请关闭所有使用这个数据库的程序，不要移动或删除任何文件，交给"
                       "技术支持让它只有一个名字。")))
        << steps.toStdString();
    ASSERT_TRUE(QFile::remove(QDir(folder).filePath(QStringLiteral("第二个 名字.db"))));
    expectOpensWith(file, QStringLiteral("43,1,43"));
}

// A sibling program writes through the second name while the desk runs by the
// first, whose postings are refused from then on. Each name's log was written
// over another state of the file: the steps, typed through sh as printed,
// stop at the names and call support, with the desk's postings and the
// sibling's rows each in its own log. So too when the program by the first
// name was another than this desk, and folded its log into the file as it
// closed: the sibling's log, the one left, is older than the file.
TEST_F(LeftLog, StepsStopWhenASiblingWroteThroughTheOtherName)
{
    const QString second = m_dir.filePath(QStringLiteral("第二个 名字.db"));
    const QString siblingWrites =
        QStringLiteral("import sqlite3, sys\n"
                       "s = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                       "s.execute('PRAGMA journal_mode=WAL')\n"
                       "for n in (1001, 1002):\n"
                       "    s.execute('BEGIN IMMEDIATE')\n"
                       "    s.execute('INSERT INTO t (n) VALUES (?)', (n,))\n"
                       "    s.execute('COMMIT')\n"
                       "s.close()\n");
    QString steps;
    {
        auto desk = Database::open(sqlite(m_file));
        for (int n = 41; n <= 43; ++n) {
            test::post(*desk, n);
        }
        ASSERT_EQ(
            ::link(QFile::encodeName(m_file).constData(), QFile::encodeName(second).constData()),
            0);
        run(test::python3(), {QStringLiteral("-c"), siblingWrites, second});
        try {
            test::post(*desk, 44);
            ADD_FAILURE() << "posted into a file of two names";
        } catch (const DbError &e) {
            steps = e.text();
        }
    }
    const QTemporaryDir kept;
    const auto before = folderContents(m_dir.path());
    EXPECT_EQ(followOneNameSteps(steps, m_file, m_dir.path(), kept.path()),
              StepsEnd::StoppedAtTheNames);
    // What each name reads, on copies: the desk's postings and the sibling's
    // rows, each beside its own name.
    const QTemporaryDir copies;
    for (const auto &[name, rows] :
         {std::pair{m_file, QStringLiteral("43,1,43")}, {second, QStringLiteral("42,1,1002")}}) {
        const QString copy = copies.filePath(QFileInfo(name).fileName());
        ASSERT_TRUE(QFile::copy(name, copy));
        ASSERT_TRUE(QFile::copy(name + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
        expectOpensWith(copy, rows);
    }
    EXPECT_EQ(folderContents(m_dir.path()), before);

    // The same, the program by the first name another than this desk.
    const QTemporaryDir other;
    const QString file = other.filePath(QStringLiteral("账本.db"));
    const QString otherSecond = other.filePath(QStringLiteral("第二个 名字.db"));
    ASSERT_TRUE(QFile::copy(m_backup, file));
    runDesk(file,
            "c = desk()\n"
            "for n in range(41, 44):\n"
            "    post(c, n)\n"
            "os.link(path, sys.argv[2])\n"
            "import subprocess\n"
            "subprocess.run([sys.executable, '-c', sys.argv[3], sys.argv[2]], check=True)\n"
            "later_than(sys.argv[2] + '-wal')\n"
            "c.close()\n",
            {otherSecond, siblingWrites});
    ASSERT_FALSE(QFileInfo::exists(file + QStringLiteral("-wal")));
    ASSERT_GT(QFileInfo(otherSecond + QStringLiteral("-wal")).size(), 0);
    try {
        Database::open(sqlite(file));
        ADD_FAILURE() << "opened a file of two names";
    } catch (const DbError &e) {
        steps = e.text();
    }
    const QByteArray fileBefore = bytesOf(file);
    EXPECT_EQ(followOneNameSteps(steps, file, other.path(), kept.path()),
              StepsEnd::StoppedAtTheNames);
    EXPECT_EQ(bytesOf(file), fileBefore);
    const QString alone = copies.filePath(QStringLiteral("alone.db"));
    ASSERT_TRUE(QFile::copy(file, alone));
    expectOpensWith(alone, QStringLiteral("5,1,43"));
}

// The log beside a back-up copied in is renamed away by another program while
// the desk copies it for its check: the desk looks again, finds no log, and
// opens the file, rather than telling the temporary folder full.
TEST_F(LeftLog, ALogThatGoesWhileItIsCopiedIsLookedAtAgain)
{
    killDeskAfter(m_file, QByteArray(kPostsTillKilled) + kPostingUnderWay);
    const QString log = m_file + QStringLiteral("-wal");
    passClockBeyond(log);
    run(QStringLiteral("cp"), {m_backup, m_file});
    const QByteArray leftLog = bytesOf(log);
    Database::setFileCheckIndicator([&](const QString &) {
        QFile::rename(log, log + QStringLiteral(".gone"));
        return std::shared_ptr<void>();
    });
    QStringList notices;
    Database::setFileNoticeHandler([&](const QString &text) { notices << text; });
    try {
        auto db = Database::open(sqlite(m_file));
        EXPECT_EQ(rowsOf(*db), QStringLiteral("2,1,2"));
    } catch (const DbError &e) {
        ADD_FAILURE() << e.text().toStdString();
    }
    Database::setFileCheckIndicator({});
    Database::setFileNoticeHandler({});
    EXPECT_TRUE(notices.isEmpty()) << notices.join('\n').toStdString();
    EXPECT_EQ(bytesOf(log + QStringLiteral(".gone")), leftLog);
}

// Desks killed during their check left their folders of copies in the
// temporary folder. The next check removes those whose desk's process is
// gone, with the copies in them; the folder of a desk still running, one
// holding anything but copies, and folders of other names stay.
TEST_F(LeftLog, CheckFoldersOfKilledDesksAreCleared)
{
    const QTemporaryDir temp;
    QProcess gone;
    gone.start(QStringLiteral("sleep"), {QStringLiteral("0")});
    ASSERT_TRUE(gone.waitForStarted());
    const QString dead = QString::number(gone.processId());
    ASSERT_TRUE(gone.waitForFinished());
    const QString alive = QString::number(qint64(::getpid()));
    const QDir folder(temp.path());
    const QStringList left = {
        QStringLiteral("finance-log-check-%1-aaaaaa").arg(dead),
        QStringLiteral("finance-log-check-%1-bbbbbb").arg(dead),
        QStringLiteral("finance-log-check-%1-cccccc").arg(dead),
        QStringLiteral("finance-log-check-%1-dddddd").arg(alive),
        QStringLiteral("finance-log-check-keep"),
    };
    for (const QString &name : left) {
        ASSERT_TRUE(folder.mkpath(name));
    }
    const auto put = [&](const QString &name) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    put(left[1] + QStringLiteral("/check.db"));
    put(left[1] + QStringLiteral("/check.db-wal"));
    put(left[2] + QStringLiteral("/notes.txt"));
    put(left[3] + QStringLiteral("/check.db"));

    killDeskAfter(m_file, QByteArray(kPostsTillKilled) + kPostingUnderWay);
    passClockBeyond(m_file + QStringLiteral("-wal"));
    run(QStringLiteral("chmod"), {QStringLiteral("640"), m_file});
    const QByteArray tempBefore = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const Told told;
    expectOpensWith(m_file, QStringLiteral("45,1,45"));
    if (tempBefore.isNull()) {
        qunsetenv("TMPDIR");
    } else {
        qputenv("TMPDIR", tempBefore);
    }
    EXPECT_EQ(told.m_notes, QStringList{busyNote(m_file)});
    QStringList stay = {left[2], left[3], left[4]};
    stay.sort();
    QStringList found = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    found.sort();
    EXPECT_EQ(found, stay);
    EXPECT_EQ(QDir(folder.filePath(left[2])).entryList(QDir::Files),
              QStringList{QStringLiteral("notes.txt")});
    EXPECT_EQ(QDir(folder.filePath(left[3])).entryList(QDir::Files),
              QStringList{QStringLiteral("check.db")});
}

// A desk of this program in a process of its own, as
// TwoDesksStartingTogether starts this very test program: once told to go, it
// opens the file FINANCE_TEST_DESK_FILE, posts five books from
// FINANCE_TEST_DESK_FIRST on, closes, and writes what came of it (posted, or
// what it was told) into FINANCE_TEST_DESK_SAID.
TEST(DeskProcess, OpensAndPostsFiveBooks)
{
    const QString file = qEnvironmentVariable("FINANCE_TEST_DESK_FILE");
    if (file.isEmpty()) {
        GTEST_SKIP() << "runs only as a desk started by TwoDesksStartingTogether";
    }
    QFile said(qEnvironmentVariable("FINANCE_TEST_DESK_SAID"));
    ASSERT_TRUE(said.open(QIODevice::WriteOnly));
    said.flush();
    const QString go = qEnvironmentVariable("FINANCE_TEST_DESK_GO");
    while (!QFileInfo::exists(go)) {
        std::this_thread::yield();
    }
    Database::setFileNoticeHandler([](const QString &) {});
    QString outcome = QStringLiteral("posted");
    try {
        auto db = Database::open(sqlite(file));
        const int first = qEnvironmentVariableIntValue("FINANCE_TEST_DESK_FIRST");
        for (int n = first; n < first + 5; ++n) {
            test::post(*db, n);
        }
    } catch (const DbError &e) {
        outcome = e.text();
    }
    said.write(outcome.toUtf8());
}

// Starts a desk of this program in a process of its own
// (DeskProcess.OpensAndPostsFiveBooks) on file, posting five books from first
// on once go is there, and writing what came of it into said.
void startDesk(QProcess &desk, const QString &file, int first, const QString &said,
               const QString &go, const QStringList &asUser = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FINANCE_TEST_DESK_FILE"), file);
    env.insert(QStringLiteral("FINANCE_TEST_DESK_FIRST"), QString::number(first));
    env.insert(QStringLiteral("FINANCE_TEST_DESK_SAID"), said);
    env.insert(QStringLiteral("FINANCE_TEST_DESK_GO"), go);
    desk.setProcessEnvironment(env);
    const QStringList run =
        asUser + QStringList{QCoreApplication::applicationFilePath(),
                             QStringLiteral("--gtest_filter=DeskProcess.OpensAndPostsFiveBooks")};
    desk.start(run.first(), run.mid(1));
}

// A desk of this program in a process of its own, as
// TheNameADeskKeptItsLogBesideCannotBeLostUnseen starts this very test program:
// it opens the file FINANCE_TEST_NAMED_FILE, posts books 41 to 43, makes the
// file FINANCE_TEST_NAMED_SAID.ready, and once FINANCE_TEST_NAMED_GO is there
// posts book 44 and quits, writing what came of it into FINANCE_TEST_NAMED_SAID.
TEST(DeskProcess, PostsThenOnceMoreWhenTold)
{
    const QString file = qEnvironmentVariable("FINANCE_TEST_NAMED_FILE");
    if (file.isEmpty()) {
        GTEST_SKIP() << "runs only as a desk started by TheNameADeskKeptItsLogBeside…";
    }
    const QString said = qEnvironmentVariable("FINANCE_TEST_NAMED_SAID");
    const QString go = qEnvironmentVariable("FINANCE_TEST_NAMED_GO");
    Database::setFileNoticeHandler([](const QString &) {});
    QString outcome = QStringLiteral("posted");
    try {
        auto db = Database::open(sqlite(file));
        for (int n = 41; n <= 43; ++n) {
            test::post(*db, n);
        }
        QFile(said + QStringLiteral(".ready")).open(QIODevice::WriteOnly);
        while (!QFileInfo::exists(go)) {
            std::this_thread::yield();
        }
        test::post(*db, 44);
    } catch (const DbError &e) {
        outcome = e.text();
    }
    QFile out(said);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(outcome.toUtf8());
}

// A desk in a process of its own posts 41 to 43; the file is given a second
// name beside it (ln finance.db hard.db); the desk's next posting is refused,
// naming the name that must stay, and it quits keeping its log beside
// finance.db. The administrator removes finance.db instead of following the
// steps and points the desks at hard.db: a desk there refuses, saying where
// the postings are and how to give the file its name back, and changes
// nothing. Typed through sh, that step gives it back; a desk then opens the
// file with the log read in and posts, and no posting told saved is lost.
TEST_F(LeftLog, TheNameADeskKeptItsLogBesideCannotBeLostUnseen)
{
    const QString hard = m_dir.filePath(QStringLiteral("hard.db"));
    const QTemporaryDir side;
    const QString said = side.filePath(QStringLiteral("said"));
    const QString go = side.filePath(QStringLiteral("go"));
    QProcess a;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FINANCE_TEST_NAMED_FILE"), m_file);
    env.insert(QStringLiteral("FINANCE_TEST_NAMED_SAID"), said);
    env.insert(QStringLiteral("FINANCE_TEST_NAMED_GO"), go);
    a.setProcessEnvironment(env);
    a.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=DeskProcess.PostsThenOnceMoreWhenTold")});
    while (!QFileInfo::exists(said + QStringLiteral(".ready")) &&
           a.state() != QProcess::NotRunning) {
        a.waitForFinished(10);
    }
    ASSERT_EQ(::link(QFile::encodeName(m_file).constData(), QFile::encodeName(hard).constData()),
              0);
    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(a.waitForFinished(-1));
    const QString refused = QString::fromUtf8(bytesOf(said));
    EXPECT_TRUE(refused.contains(QStringLiteral("本程序不再保存任何操作。") +
                                 nameThatStays(m_file) + QLatin1Char('\n')))
        << refused.toStdString();
    ASSERT_GT(QFileInfo(m_file + QStringLiteral("-wal")).size(), 32);

    ASSERT_TRUE(QFile::remove(m_file));
    const auto before = folderContents(m_dir.path());
    const QString h = QDir::toNativeSeparators(hard);
    const QString f = QDir::toNativeSeparators(m_file);
    const QString expected =
        QStringLiteral(
            "数据库文件 %1 以前还有一个名字 %2（硬链接）。有两个名字期间，从 %2 打开它的财务程序"
            "把已保存、还没写进数据库文件的内容留在了 %2 旁边的日志 %2-wal 里（%1-log-note.txt "
            "记下了这件事）。后来 %2 这个名字被删除或改名了，从 %1 打开读不到那些内容，再保存还会"
            "让它们再也读不回来，所以本程序没有打开数据库文件，也没有改动任何文件。\n"
            "请照下面的步骤把文件改回原来的名字（照做不会丢失已保存的内容；命令单独一行，原样复制"
            "到命令行执行）：\n"
            "1. 关闭所有使用这个数据库的程序（每一台电脑上的财务程序，以及别的程序）；\n"
            "2. 若 %2 这个名字上现在有文件，先把它移到别的文件夹留存（不要删除）；不要动 "
            "%2-wal；\n"
            "3. 把 %1 改名为 %2：\n"
            "mv %3 %4\n"
            "4. 让财务程序打开 %2：本程序会先把数据库文件和日志原样复制留存，再把日志里的内容读进"
            "数据库文件并检查。以后若要用 %1 这个名字，先关闭所有财务程序，再把 %2 改名为 %1。")
            .arg(h, f, shWord(hard), shWord(m_file));
    for (int round = 0; round < 2; ++round) {
        // A desk of this program in a process of its own, and one here.
        QProcess b;
        const QString saidB = side.filePath(QStringLiteral("said-b"));
        startDesk(b, hard, 50, saidB, go);
        ASSERT_TRUE(b.waitForFinished(-1));
        EXPECT_EQ(QString::fromUtf8(bytesOf(saidB)), expected);
        expectRefused(hard, expected);
    }
    EXPECT_EQ(folderContents(m_dir.path()), before);

    QString step;
    for (const QString &line : expected.split(QLatin1Char('\n'))) {
        step = line.startsWith(QStringLiteral("mv ")) ? line : step;
    }
    ASSERT_TRUE(runLine(step, m_dir.path()));
    QProcess c;
    const QString saidC = side.filePath(QStringLiteral("said-c"));
    startDesk(c, m_file, 50, saidC, go);
    ASSERT_TRUE(c.waitForFinished(-1));
    EXPECT_EQ(QString::fromUtf8(bytesOf(saidC)), QStringLiteral("posted"));
    expectOpensWith(m_file, QStringLiteral("48,1,54"));
}

// Two desks of this program in processes of their own start at the same
// moment beside another file's log (a crashed desk's, with yesterday's back-up
// moved in after it) and post five books each. One sets the log aside; the
// other waits for it and opens beside the log the first now writes. Round
// after round both post every book, the log set aside is the left one byte
// for byte, and no live log is ever renamed. FINANCE_TEST_DESK_ROUNDS rounds
// (by hand: 100), else a few.
TEST_F(LeftLog, TwoDesksStartingTogetherNeverRenameALiveLog)
{
    killDeskAfter(m_file, QByteArray(kPostsTillKilled) + kPostingUnderWay);
    const QByteArray leftLog = bytesOf(m_file + QStringLiteral("-wal"));
    const QByteArray backUp = bytesOf(m_backup);
    const int rounds = qEnvironmentVariableIsSet("FINANCE_TEST_DESK_ROUNDS")
                           ? qEnvironmentVariableIntValue("FINANCE_TEST_DESK_ROUNDS")
                           : 6;
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const QTemporaryDir dir;
        const QTemporaryDir side;
        const QString file = dir.filePath(QStringLiteral("finance.db"));
        ASSERT_TRUE(write(file + QStringLiteral("-wal"), leftLog));
        passClockBeyond(file + QStringLiteral("-wal"));
        ASSERT_TRUE(write(file, backUp));
        const QString go = side.filePath(QStringLiteral("go"));
        QProcess desks[2];
        QString said[2];
        for (int i = 0; i < 2; ++i) {
            said[i] = side.filePath(QStringLiteral("said-%1").arg(i));
            startDesk(desks[i], file, 100 + 10 * i, said[i], go);
        }
        QElapsedTimer waited;
        waited.start();
        while (!(QFileInfo::exists(said[0]) && QFileInfo::exists(said[1])) &&
               waited.elapsed() < 60000) {
            QThread::msleep(1);
        }
        ASSERT_TRUE(write(go, "go"));
        for (QProcess &desk : desks) {
            ASSERT_TRUE(desk.waitForFinished(-1));
            EXPECT_EQ(desk.exitCode(), 0) << desk.readAllStandardOutput().toStdString();
        }
        for (const QString &s : said) {
            EXPECT_EQ(QString::fromUtf8(bytesOf(s)), QStringLiteral("posted"));
        }
        const QStringList setAside =
            QDir(dir.path()).entryList({QStringLiteral("finance.db-wal.*")}, QDir::Files);
        ASSERT_EQ(setAside.size(), 1) << setAside.join(' ').toStdString();
        EXPECT_EQ(bytesOf(dir.filePath(setAside[0])), leftLog);
        auto db = Database::open(sqlite(file));
        EXPECT_EQ(rowsOf(*db), QStringLiteral("12,1,114"));
    }
}

// What a desk did to the files before it opened them, told to the clerk.
struct NoticeCase
{
    const char *name;
    // Yesterday's back-up copied over the file (the log is set aside), or
    // the file given other rights (it is kept under a dated name).
    bool backUp;
    // The rows once the desk started meanwhile has posted.
    const char *rows;
};

class NoticeStanding : public LeftLog, public ::testing::WithParamInterface<NoticeCase>
{
};

// A desk tells what it did to the files in a message that waits for the
// clerk. By then it has the file open and has let go of the lock that lets
// one desk at a time look at a left log: a desk started meanwhile opens and
// posts while the message still stands, and nothing is set aside or kept
// twice.
TEST_P(NoticeStanding, ADeskStartedMeanwhileDoesNotWaitForIt)
{
    const NoticeCase c = GetParam();
    killDeskAfter(m_file, QByteArray(kPostsTillKilled) + kPostingUnderWay);
    passClockBeyond(m_file + QStringLiteral("-wal"));
    if (c.backUp) {
        run(QStringLiteral("cp"), {m_backup, m_file});
    } else {
        run(QStringLiteral("chmod"), {QStringLiteral("640"), m_file});
    }
    const QTemporaryDir side;
    const QString go = side.filePath(QStringLiteral("go"));
    const QString said = side.filePath(QStringLiteral("said"));
    ASSERT_TRUE(QFile(go).open(QIODevice::WriteOnly));
    QProcess other;
    bool finishedMeanwhile = false;
    QStringList notices;
    Database::setFileNoticeHandler([&](const QString &text) {
        notices << text;
        startDesk(other, m_file, 100, said, go);
        finishedMeanwhile = other.waitForFinished(-1);
    });
    try {
        auto db = Database::open(sqlite(m_file));
        EXPECT_TRUE(finishedMeanwhile) << "the desk started meanwhile waited for the message";
        other.waitForFinished(-1);
        EXPECT_EQ(QString::fromUtf8(bytesOf(said)), QStringLiteral("posted"));
        EXPECT_EQ(rowsOf(*db), QString::fromLatin1(c.rows));
    } catch (const DbError &e) {
        ADD_FAILURE() << e.text().toStdString();
    }
    Database::setFileNoticeHandler({});
    other.waitForFinished(-1);
    EXPECT_EQ(notices.size(), 1);
    const QStringList kept =
        QDir(m_dir.path())
            .entryList({QStringLiteral("finance.db.2*"), QStringLiteral("finance.db-wal.*")},
                       QDir::Files);
    // The log set aside, or the file and its log kept.
    EXPECT_EQ(kept.size(), c.backUp ? 1 : 2) << kept.join(' ').toStdString();
}

const NoticeCase kNoticeCases[] = {
    {"LogSetAside", true, "7,1,104"},
    {"FileKept", false, "50,1,104"},
};

INSTANTIATE_TEST_SUITE_P(WhileTheMessageStands, NoticeStanding, ::testing::ValuesIn(kNoticeCases),
                         [](const ::testing::TestParamInfo<NoticeCase> &info) {
                             return std::string(info.param.name);
                         });

// Two desks on the file; the automatic checkpoint of one stopped short at the
// frame the other still read, so the file was written after the log's last
// posting, and then both died (the machine went down). The file is the log's
// own, part of the way through a checkpoint: it opens with every posting, as
// SQLite opens it, once the file and the log are kept, as told.
TEST_F(LeftLog, ACheckpointThatStoppedShortBeforeACrashIsTheFilesOwn)
{
    killDeskAfter(m_file, R"(
c = desk()
c.execute('PRAGMA wal_autocheckpoint=0')
post_many(c, 41, 140)
reader = desk()
reader.execute('BEGIN')
reader.execute('SELECT COUNT(*) FROM t').fetchall()
post_many(c, 141, 240)
later_than(path + '-wal')
done = c.execute('PRAGMA wal_checkpoint(PASSIVE)').fetchone()
assert 0 < done[2] < done[1], done
)");
    ASSERT_TRUE(later(changed(m_file), modified(m_file + QStringLiteral("-wal"))));
    const QByteArray file = bytesOf(m_file);
    const QByteArray log = bytesOf(m_file + QStringLiteral("-wal"));
    const Told told;
    expectOpensWith(m_file, QStringLiteral("240,1,240"));
    expectKeptOnce(m_dir.path(), QStringLiteral("finance.db"), told.m_notices, 2, file, log);
}

// A desk whose user may not make files in the file's folder finds the file's
// own log beside it, and the file changed since (given to that user). It
// cannot keep the file under a dated name before it reads the log in, and
// says so, naming the folder, rather than asking for room on the disk;
// nothing is changed. Once the user may write there it opens with every
// posting, the file kept. The superuser writes anywhere: it runs that desk as
// another user.
TEST_F(LeftLog, AFileThatCannotBeKeptInAFolderTheDeskMayNotWriteInIsRefusedSayingSo)
{
    const bool root = ::geteuid() == 0;
    const QStringList asUser =
        root ? QStringList{QStringLiteral("/usr/bin/setpriv"), QStringLiteral("--reuid=65534"),
                           QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")}
             : QStringList();
    if (root && !QFileInfo(asUser.first()).isExecutable()) {
        GTEST_SKIP() << "no setpriv to run a desk as another user";
    }
    killDeskAfter(m_file, QByteArray(kPostsTillKilled) + kPostingUnderWay);
    passClockBeyond(m_file + QStringLiteral("-wal"));
    const QByteArray folder = QFile::encodeName(m_dir.path());
    if (root) {
        for (const char *suffix : {"", "-wal", "-shm"}) {
            ASSERT_EQ(::chown(QFile::encodeName(m_file + QLatin1String(suffix)).constData(), 65534,
                              65534),
                      0);
        }
        ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    } else {
        run(QStringLiteral("chmod"), {QStringLiteral("640"), m_file});
        ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    }
    QTemporaryDir side;
    ASSERT_EQ(::chmod(QFile::encodeName(side.path()).constData(), 0777), 0);
    if (root) {
        // The other user reaches this program, the file and the side folder
        // only where the folders above them let everyone through.
        QProcess reach;
        reach.start(
            asUser.first(),
            asUser.mid(1) +
                QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                            QStringLiteral("test -x \"$0\" && test -w \"$1\" && test -w \"$2\""),
                            QCoreApplication::applicationFilePath(), m_file, side.path()});
        ASSERT_TRUE(reach.waitForFinished(-1));
        if (reach.exitCode() != 0) {
            ASSERT_EQ(::chmod(folder.constData(), 0700), 0);
            GTEST_SKIP() << "another user cannot reach this program or the temporary folder";
        }
    }
    const QString go = side.filePath(QStringLiteral("go"));
    ASSERT_TRUE(QFile(go).open(QIODevice::WriteOnly));
    const auto before = folderContents(m_dir.path());
    const auto deskSays = [&](int first) {
        const QString said = side.filePath(QStringLiteral("said-%1").arg(first));
        QProcess desk;
        startDesk(desk, m_file, first, said, go, asUser);
        EXPECT_TRUE(desk.waitForFinished(-1));
        return QString::fromUtf8(bytesOf(said));
    };
    const QString f = QDir::toNativeSeparators(m_file);
    const QString says = deskSays(100);
    EXPECT_TRUE(says.startsWith(leftLogIntro(m_file, 5) +
                                QStringLiteral("日志里没有记下它是哪个数据库文件的，所以把它读进去"
                                               "以前，本程序要先把数据库文件和日志原样复制为 %1.2")
                                    .arg(f)))
        << says.toStdString();
    EXPECT_TRUE(says.contains(QStringLiteral(" 和 %1-wal.2").arg(f))) << says.toStdString();
    EXPECT_TRUE(says.endsWith(
        QStringLiteral(" 留存，而运行本程序的用户不能在文件夹 %1 里新建文件。本程序没有打开数据库"
                       "文件，也没有改动任何文件。请让这个用户能在这个文件夹里新建文件后再打开"
                       "本程序。")
            .arg(QDir::toNativeSeparators(m_dir.path()))))
        << says.toStdString();
    EXPECT_EQ(folderContents(m_dir.path()), before);

    ASSERT_EQ(::chmod(folder.constData(), 0777), 0);
    EXPECT_EQ(deskSays(100), QStringLiteral("posted"));
    ASSERT_EQ(::chmod(folder.constData(), 0700), 0);
    expectOpensWith(m_file, QStringLiteral("50,1,104"));
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("finance.db.2*")}, QDir::Files).size(),
              1);
}

// A file another program made with auto-vacuum on, where each transaction
// that frees pages cuts them off the file's end: a desk that deleted rows and
// died left a log that makes the file smaller. The file opens with the log
// once both are kept, after a plain crash and after the file was given other
// rights.
TEST_F(LeftLog, AFileMadeSmallerByItsOwnLogOpensWithIt)
{
    for (const bool chmod : {false, true}) {
        SCOPED_TRACE(chmod);
        const QString file =
            m_dir.filePath(chmod ? QStringLiteral("chmod.db") : QStringLiteral("plain.db"));
        runDesk(file,
                "c = sqlite3.connect(path, isolation_level=None)\n"
                "c.execute('PRAGMA page_size=512')\n"
                "c.execute('PRAGMA auto_vacuum=FULL')\n"
                "c.execute('PRAGMA journal_mode=WAL')\n"
                "c.execute('CREATE TABLE t (n INTEGER, note TEXT)')\n"
                "post_many(c, 1, 300)\n"
                "c.close()\n",
                {});
        killDeskAfter(file, "c = desk()\nc.execute('DELETE FROM t WHERE n > 50')\n");
        ASSERT_GT(QFileInfo(file + QStringLiteral("-wal")).size(), 32);
        if (chmod) {
            passClockBeyond(file + QStringLiteral("-wal"));
            run(QStringLiteral("chmod"), {QStringLiteral("640"), file});
        }
        const Told told;
        expectOpensWith(file, QStringLiteral("50,1,50"));
        expectKeptOnce(m_dir.path(), QFileInfo(file).fileName(), told.m_notices, 1);
    }
}

// True when some file in the folder holds bytes, byte for byte.
bool folderKeeps(const QString &folder, const QByteArray &bytes)
{
    const auto contents = folderContents(folder);
    return std::find(contents.cbegin(), contents.cend(), bytes) != contents.cend();
}

class BackUpMovedInUnderRunningDesks : public LeftLog, public ::testing::WithParamInterface<bool>
{
};

// A desk posts 20 books and checkpoints, then 3 more; a sibling program has
// the path open too. This morning's back-up (the file before the 20 books)
// is renamed onto the path under both; the sibling writes one more row (or
// not), and both die. The log is not the back-up's: a desk never opens the
// two together unchecked. It opens a sound file or refuses, and what it
// keeps holds both the back-up and the log, byte for byte.
TEST_P(BackUpMovedInUnderRunningDesks, NoDamagedFileIsOpenedAndNothingIsLost)
{
    const bool siblingWrites = GetParam();
    const QString backUp = m_dir.filePath(QStringLiteral("this-morning.db"));
    OtherDesk desk(m_file, QByteArray(R"(
shutil.copy(path, sys.argv[2])
c = desk()
for n in range(41, 61):
    post(c, n)
c.execute('PRAGMA wal_checkpoint(TRUNCATE)')
for n in range(61, 64):
    post(c, n)
s = desk()
s.execute('SELECT COUNT(*) FROM t').fetchall()
later_than(sys.argv[2])
os.rename(sys.argv[2], path)
)") + (siblingWrites ? "later_than(path)\npost(s, 99)\n" : ""),
                   {backUp});
    ASSERT_TRUE(desk.ready());
    desk.kill();
    const QString log = m_file + QStringLiteral("-wal");
    const QByteArray logBytes = bytesOf(log);
    ASSERT_GT(logBytes.size(), 32);
    const QByteArray backUpBytes = bytesOf(m_file);
    const Told told;
    try {
        auto db = Database::open(sqlite(m_file));
        EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), "ok");
        const QString rows = rowsOf(*db);
        EXPECT_TRUE(folderKeeps(m_dir.path(), backUpBytes)) << rows.toStdString();
        EXPECT_TRUE(folderKeeps(m_dir.path(), logBytes) || rows == QStringLiteral("63,1,63"))
            << rows.toStdString();
        EXPECT_EQ(told.m_notices.size(), 1);
    } catch (const DbError &e) {
        EXPECT_EQ(bytesOf(m_file), backUpBytes) << e.text().toStdString();
        EXPECT_EQ(bytesOf(log), logBytes) << e.text().toStdString();
    }
    EXPECT_EQ(told.m_notes, QStringList{busyNote(m_file)});
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutASiblingWriting, BackUpMovedInUnderRunningDesks,
                         ::testing::Bool(), [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "SiblingWritesAfter" : "NoneWrites");
                         });

// How a desk of another user (nobody) is started: with setpriv, run as the
// superuser.
QStringList anotherUser()
{
    return {QStringLiteral("/usr/bin/setpriv"), QStringLiteral("--reuid=65534"),
            QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
}

// Starts a desk of this program as another user on file, posting five books
// from 100 on at once, and returns what it said once it ended; side: a folder
// every user may write in.
QString anotherUsersDeskSays(const QString &file, const QString &side)
{
    const QString go = QDir(side).filePath(QStringLiteral("go"));
    const QString said = QDir(side).filePath(QStringLiteral("said"));
    QFile(go).open(QIODevice::WriteOnly);
    QProcess desk;
    startDesk(desk, file, 100, said, go, anotherUser());
    desk.waitForFinished(-1);
    return QString::fromUtf8(bytesOf(said));
}

// The lock that lets one desk at a time look at a left log, across users. A
// desk started with umask 077 makes the lock file readable by everyone. A
// lock file another user's desk left readable only by that user is never
// skipped: while a desk holds it, a desk of another user waits; once nobody
// holds it, that desk refuses, naming it, and changes nothing.
TEST_F(LeftLog, ALockFileOfAnotherUserIsWaitedForOrRefusedNeverSkipped)
{
    const QString lock = m_file + QStringLiteral("-check.lock");
    {
        killDeskAfter(m_file, QByteArray(kPostsTillKilled) + kPostingUnderWay);
        passClockBeyond(m_file + QStringLiteral("-wal"));
        run(QStringLiteral("chmod"), {QStringLiteral("640"), m_file});
        const mode_t umask = ::umask(077);
        QStringList modes;
        Database::setFileCheckIndicator([&](const QString &) {
            struct stat st
            {
            };
            ::stat(QFile::encodeName(lock).constData(), &st);
            modes << QString::number(st.st_mode & 0777, 8);
            return std::shared_ptr<void>();
        });
        expectOpensWith(m_file, QStringLiteral("45,1,45"));
        Database::setFileCheckIndicator({});
        ::umask(umask);
        EXPECT_EQ(modes, QStringList{QStringLiteral("644")});
        EXPECT_FALSE(QFileInfo::exists(lock));
    }

    if (::geteuid() != 0 || !QFileInfo(QStringLiteral("/usr/bin/setpriv")).isExecutable()) {
        GTEST_SKIP() << "another user's desk needs the superuser and setpriv";
    }
    const QStringList asUser = anotherUser();
    killDeskAfter(m_file, "c = desk()\nfor n in range(46, 51):\n    post(c, n)\n");
    passClockBeyond(m_file + QStringLiteral("-wal"));
    for (const char *suffix : {"", "-wal", "-shm"}) {
        ASSERT_EQ(
            ::chown(QFile::encodeName(m_file + QLatin1String(suffix)).constData(), 65534, 65534),
            0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0777), 0);
    QTemporaryDir side;
    ASSERT_EQ(::chmod(QFile::encodeName(side.path()).constData(), 0777), 0);
    {
        QFile left(lock);
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        ASSERT_TRUE(left.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    QProcess reach;
    reach.start(
        asUser.first(),
        asUser.mid(1) +
            QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                        QStringLiteral("test -x \"$0\" && test -w \"$1\" && test -w \"$2\""),
                        QCoreApplication::applicationFilePath(), m_file, side.path()});
    ASSERT_TRUE(reach.waitForFinished(-1));
    if (reach.exitCode() != 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0700), 0);
        GTEST_SKIP() << "another user cannot reach this program or the temporary folder";
    }
    const QString go = side.filePath(QStringLiteral("go"));
    ASSERT_TRUE(QFile(go).open(QIODevice::WriteOnly));
    const QString said = side.filePath(QStringLiteral("said"));

    // Nobody holds it: refused, nothing changed.
    const auto before = folderContents(m_dir.path());
    {
        QProcess desk;
        startDesk(desk, m_file, 100, said, go, asUser);
        ASSERT_TRUE(desk.waitForFinished(-1));
    }
    const QString f = QDir::toNativeSeparators(m_file);
    EXPECT_EQ(
        QString::fromUtf8(bytesOf(said)),
        QStringLiteral("数据库文件 %1 旁边留有一个日志文件 %1-wal，要检查它，本程序要先锁住"
                       "锁文件 %1-check.lock（同一时间只让一台财务程序检查），但运行本程序的"
                       "用户打不开这个锁文件：它是别的用户的财务程序异常退出时留下的，只有那个"
                       "用户能读。本程序没有打开数据库文件，也没有改动任何文件。\n"
                       "请让管理员把 %1-check.lock 移到别的文件夹（它不含任何数据），或者让"
                       "那个用户打开一次本程序（那时它会被取走），再打开本程序。")
            .arg(f));
    EXPECT_EQ(folderContents(m_dir.path()), before);

    // A desk of the lock file's user holds it: the other user's desk waits,
    // and goes on once that desk let go (removing the file, as desks do).
    const QString letGo = side.filePath(QStringLiteral("let-go"));
    OtherDesk holder(lock,
                     "import fcntl, time\n"
                     "held = open(path)\n"
                     "fcntl.flock(held, fcntl.LOCK_EX)\n"
                     "def let_go():\n"
                     "    while not os.path.exists(sys.argv[2]):\n"
                     "        time.sleep(0.01)\n"
                     "    os.remove(path)\n"
                     "    held.close()\n"
                     "threading.Thread(target=let_go).start()\n",
                     {letGo});
    ASSERT_TRUE(holder.ready());
    QProcess desk;
    startDesk(desk, m_file, 100, said, go, asUser);
    EXPECT_FALSE(desk.waitForFinished(1500));
    EXPECT_EQ(folderContents(m_dir.path()).keys(), before.keys());
    ASSERT_TRUE(QFile(letGo).open(QIODevice::WriteOnly));
    ASSERT_TRUE(desk.waitForFinished(-1));
    EXPECT_EQ(QString::fromUtf8(bytesOf(said)), QStringLiteral("posted"));
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0700), 0);
    expectOpensWith(m_file, QStringLiteral("55,1,104"));

    // The lock file as a desk of the superuser leaves it when it dies
    // (readable by all, whatever its umask): the other user's desk takes it
    // and opens.
    killDeskAfter(m_file, "c = desk()\nfor n in range(105, 110):\n    post(c, n)\n");
    for (const char *suffix : {"", "-wal", "-shm"}) {
        ASSERT_EQ(
            ::chown(QFile::encodeName(m_file + QLatin1String(suffix)).constData(), 65534, 65534),
            0);
    }
    {
        QFile left(lock);
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        ASSERT_TRUE(left.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0777), 0);
    {
        QProcess taker;
        startDesk(taker, m_file, 110, said, go, asUser);
        ASSERT_TRUE(taker.waitForFinished(-1));
    }
    EXPECT_EQ(QString::fromUtf8(bytesOf(said)), QStringLiteral("posted"));
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0700), 0);
    expectOpensWith(m_file, QStringLiteral("65,1,114"));
}

// A lock between desks that cannot be taken for another reason than another
// user's rights refuses too, naming it, and changes nothing: a link to no
// file under its name, and a lock file whose name is too long for the file
// system though the database file's and its log's are not.
TEST_F(LeftLog, ALockThatCannotBeTakenRefusesAndChangesNothing)
{
    const QString start =
        QStringLiteral("数据库文件 %1 旁边留有一个日志文件 %1-wal，要检查它，本程序要先锁住锁文件 "
                       "%1-check.lock（同一时间只让一台财务程序检查），");
    const QString unchanged = QStringLiteral("本程序没有打开数据库文件，也没有改动任何文件。\n");

    killDeskAfter(m_file, kPostsTillKilled);
    const QByteArray lock = QFile::encodeName(m_file + QStringLiteral("-check.lock"));
    ASSERT_EQ(::symlink(QFile::encodeName(m_dir.filePath(QStringLiteral("gone.lock"))).constData(),
                        lock.constData()),
              0);
    const QString f = QDir::toNativeSeparators(m_file);
    expectRefused(
        m_file, start.arg(f) + QStringLiteral("但这个名字是一个指向不存在的文件的链接，锁不住。") +
                    unchanged +
                    QStringLiteral("请让管理员把 %1-check.lock 移到别的文件夹（它不含任何数据），"
                                   "再打开本程序。")
                        .arg(f));
    ASSERT_EQ(::unlink(lock.constData()), 0);
    expectOpensWith(m_file, QStringLiteral("45,1,45"));

    const QString longName = m_dir.filePath(QString(245, QLatin1Char('n')));
    ASSERT_TRUE(QFile::copy(m_file, longName));
    killDeskAfter(longName, "c = desk()\nfor n in range(46, 51):\n    post(c, n)\n");
    ASSERT_TRUE(QFileInfo::exists(longName + QStringLiteral("-wal")));
    expectRefused(longName,
                  start.arg(QDir::toNativeSeparators(longName)) +
                      QStringLiteral("但本程序建不了这个锁文件（例如磁盘已满）。") + unchanged +
                      QStringLiteral("请腾出磁盘空间（或请管理员查明原因）后再打开本程序。"));
}

// What a sibling program did to the shared file through the log while a
// desk posted on it.
struct SiblingCase
{
    const char *name;
    // The sibling's step: on its own table 外部程序表 (300 rows) and its index.
    const char *step;
    // The file given other rights after the crash.
    bool chmod;
    // The sibling's step is the log's first transaction, before the desk's
    // postings, rather than among them.
    bool first = false;
};

class SiblingChangeInTheLog : public LeftLog, public ::testing::WithParamInterface<SiblingCase>
{
};

// A sibling program shrinks the shared file (VACUUM after deleting its
// rows), or drops its own table or index, through the same log while a desk
// posts before and after it (or only after it); the desk dies. What the log
// takes away it took away itself: the file opens with every posting of the
// desk, as after any crash, once the file and the log are kept under dated
// names.
TEST_P(SiblingChangeInTheLog, IsTheLogsOwnHistory)
{
    const SiblingCase c = GetParam();
    runDesk(
        m_file,
        "c = desk()\n"
        "c.execute('CREATE TABLE 外部程序表 (x INTEGER, note TEXT)')\n"
        "c.execute('CREATE INDEX 外部程序索引 ON 外部程序表 (x)')\n"
        "c.executemany('INSERT INTO 外部程序表 VALUES (?, ?)', ((x, NOTE) for x in range(300)))\n"
        "c.close()\n",
        {});
    const QByteArray step = QByteArray(c.step) + '\n';
    killDeskAfter(m_file, "c = desk()\n"
                          "s = desk()\n" +
                              (c.first ? step : QByteArray()) +
                              "for n in range(41, 61):\n"
                              "    post(c, n)\n" +
                              (c.first ? QByteArray() : step) +
                              "for n in range(61, 65):\n"
                              "    post(c, n)\n" +
                              kPostingUnderWay);
    ASSERT_GT(QFileInfo(m_file + QStringLiteral("-wal")).size(), 32);
    if (c.chmod) {
        passClockBeyond(m_file + QStringLiteral("-wal"));
        run(QStringLiteral("chmod"), {QStringLiteral("640"), m_file});
    }
    const Told told;
    expectOpensWith(m_file, QStringLiteral("64,1,64"));
    ASSERT_EQ(told.m_notices.size(), 1) << told.m_notices.join('\n').toStdString();
    EXPECT_TRUE(told.m_notices[0].contains(QStringLiteral("原样复制为")))
        << told.m_notices[0].toStdString();
}

// Two changes of the schema in one transaction of the sibling's.
const char *const kDropAndCreateTable = "s.execute('BEGIN')\n"
                                        "s.execute('DROP TABLE 外部程序表')\n"
                                        "s.execute('CREATE TABLE 外部程序新表 (x INTEGER)')\n"
                                        "s.execute('COMMIT')";
const char *const kIndexRenamed = "s.execute('BEGIN')\n"
                                  "s.execute('DROP INDEX 外部程序索引')\n"
                                  "s.execute('CREATE INDEX 外部程序新索引 ON 外部程序表 (x)')\n"
                                  "s.execute('COMMIT')";

const SiblingCase kSiblingCases[] = {
    {"Vacuum", "s.execute('DELETE FROM 外部程序表')\ns.execute('VACUUM')", false},
    {"DropTable", "s.execute('DROP TABLE 外部程序表')", false},
    {"DropIndex", "s.execute('DROP INDEX 外部程序索引')", false},
    {"VacuumThenChmod", "s.execute('DELETE FROM 外部程序表')\ns.execute('VACUUM')", true},
    {"DropTableThenChmod", "s.execute('DROP TABLE 外部程序表')", true},
    {"DropIndexThenChmod", "s.execute('DROP INDEX 外部程序索引')", true},
    {"DropTableFirstThenChmod", "s.execute('DROP TABLE 外部程序表')", true, true},
    {"DropAndCreateTableInOneTransaction", kDropAndCreateTable, false},
    {"DropAndCreateTableInOneTransactionThenChmod", kDropAndCreateTable, true},
    {"IndexRenamedInOneTransactionThenChmod", kIndexRenamed, true},
    {"IndexRenamedInOneTransactionFirstThenChmod", kIndexRenamed, true, true},
};

INSTANTIATE_TEST_SUITE_P(PlainCrashAndChmod, SiblingChangeInTheLog,
                         ::testing::ValuesIn(kSiblingCases),
                         [](const ::testing::TestParamInfo<SiblingCase> &info) {
                             return std::string(info.param.name);
                         });

// A log that never held a table the file holds would drop it: the file (the
// desk's own, given a table of a sibling program in another copy) is put in
// place of the one the desk posted on before it died. The log is refused,
// naming the table, and nothing changes; the log read in would have taken
// the table away without any transaction of its own dropping it.
TEST_F(LeftLog, ALogOfAnotherFileThatWouldDropATableIsRefused)
{
    const QString put = m_dir.filePath(QStringLiteral("put.db"));
    runDesk(m_file,
            "shutil.copy(path, sys.argv[2])\n"
            "s = sqlite3.connect(sys.argv[2], isolation_level=None)\n"
            "s.execute('PRAGMA journal_mode=WAL')\n"
            "s.execute('CREATE TABLE 外部程序表 (x INTEGER)')\n"
            "s.close()\n",
            {put});
    killDeskAfter(m_file, kPostsTillKilled);
    ASSERT_GT(QFileInfo(m_file + QStringLiteral("-wal")).size(), 32);
    passClockBeyond(m_file + QStringLiteral("-wal"));
    std::filesystem::rename(put.toStdU16String(), m_file.toStdU16String());
    const auto before = folderContents(m_dir.path());
    try {
        Database::open(sqlite(m_file));
        ADD_FAILURE() << "the log was read over a file it takes a table from";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("数据库文件里的表 外部程序表会消失")))
            << e.text().toStdString();
    }
    EXPECT_EQ(folderContents(m_dir.path()), before);
}

// A small file system of its own (tmpfs), mounted while the value lives; the
// superuser's alone.
class SmallDisk
{
public:
    SmallDisk(const QString &folder, qint64 bytes)
        : m_folder(folder)
    {
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=%1").arg(bytes), QStringLiteral("tmpfs"), folder});
        m_mounted = mount.waitForFinished(-1) && mount.exitStatus() == QProcess::NormalExit &&
                    mount.exitCode() == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted) {
            QProcess::execute(QStringLiteral("umount"), {m_folder});
        }
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool mounted() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};

// A desk's file (file) put at path after its log (log) was left beside it, as
// the file of a desk that died, given other rights since.
void putAfterItsLog(const QString &path, const QByteArray &file, const QByteArray &log)
{
    {
        QFile l(path + QStringLiteral("-wal"));
        ASSERT_TRUE(l.open(QIODevice::WriteOnly) && l.write(log) == log.size());
    }
    passClockBeyond(path + QStringLiteral("-wal"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(file) == file.size());
}

// The desk's file given other rights after it died, on a disk with room for
// the dated copy of the file but not for the copy of its log after it. The
// desk refuses, naming both copies it could not keep and asking for room;
// nothing is left under either name and the file and its log are as they
// were, byte for byte.
TEST_F(LeftLog, ADiskFullAfterTheFilesCopyKeepsNothingAndRefuses)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a small disk of its own needs the superuser";
    }
    killDeskAfter(m_file, kPostsTillKilled);
    const QByteArray file = bytesOf(m_file);
    const QByteArray log = bytesOf(m_file + QStringLiteral("-wal"));
    const auto pages = [](qint64 size) { return (size + 4095) / 4096; };
    ASSERT_GT(log.size(), 32);
    QTemporaryDir mountPoint;
    // The file, its log and the copy of the file; the log's copy a page short.
    const SmallDisk disk(mountPoint.path(),
                         (2 * pages(file.size()) + 2 * pages(log.size()) - 1) * 4096);
    if (!disk.mounted()) {
        GTEST_SKIP() << "no small disk can be mounted here";
    }
    const QString path = QDir(mountPoint.path()).filePath(QStringLiteral("finance.db"));
    putAfterItsLog(path, file, log);
    const auto before = folderContents(mountPoint.path());
    const QString f = QDir::toNativeSeparators(path);
    try {
        Database::open(sqlite(path));
        ADD_FAILURE() << "the log was read in without its copy kept";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.text().startsWith(
            leftLogIntro(path, 5) +
            QStringLiteral("日志里没有记下它是哪个数据库文件的，所以把它读进去以前，本程序要先"
                           "把数据库文件和日志原样复制为 %1.2")
                .arg(f)))
            << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QStringLiteral(" 和 %1-wal.2").arg(f)))
            << e.text().toStdString();
        EXPECT_TRUE(e.text().endsWith(
            QStringLiteral(" 留存，复制没有做成（空间不够或不能写入）。本程序没有打开数据库文件，"
                           "也没有改动任何文件。请腾出这个文件夹所在磁盘的空间后再打开本程序。")))
            << e.text().toStdString();
    }
    EXPECT_EQ(folderContents(mountPoint.path()), before);
}

// Copies kept by earlier recoveries fill the disk: a pair kept before a left
// log was read in (1 December), and the copy of a file moved away under a
// running desk (5 December). After the next crash the pair cannot be kept:
// the refusal lists every dated copy beside the file with its size and date,
// says which may be moved off the disk and when, and tells nobody to delete
// one; nothing is changed.
TEST_F(LeftLog, ARefusalForWantOfRoomNamesTheDatedCopiesFillingTheDisk)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a small disk of its own needs the superuser";
    }
    killDeskAfter(m_file, kPostsTillKilled);
    const QByteArray file = bytesOf(m_file);
    const QByteArray log = bytesOf(m_file + QStringLiteral("-wal"));
    const auto pages = [](qint64 size) { return (size + 4095) / 4096; };
    struct Dated
    {
        const char *name;
        qint64 size;
        QDateTime modified;
    };
    const Dated dated[] = {
        {"finance.db.20261201-093000", 2 * 1024 * 1024, QDateTime({2026, 12, 1}, {9, 30})},
        {"finance.db-wal.20261201-093000", 1536 * 1024, QDateTime({2026, 12, 1}, {9, 30})},
        {"finance.db.20261205-170312", 700, QDateTime({2026, 12, 5}, {17, 3})},
    };
    qint64 datedPages = 0;
    for (const Dated &d : dated) {
        datedPages += pages(d.size);
    }
    QTemporaryDir mountPoint;
    // The file, its log and the dated copies; the copy of the file a page
    // short.
    const SmallDisk disk(mountPoint.path(),
                         (2 * pages(file.size()) + pages(log.size()) + datedPages - 1) * 4096);
    if (!disk.mounted()) {
        GTEST_SKIP() << "no small disk can be mounted here";
    }
    const QDir folder(mountPoint.path());
    const QString path = folder.filePath(QStringLiteral("finance.db"));
    for (const Dated &d : dated) {
        QFile f(folder.filePath(QLatin1String(d.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(QByteArray(d.size, 'k')) == d.size &&
                    f.flush());
        ASSERT_TRUE(f.setFileTime(d.modified, QFileDevice::FileModificationTime));
    }
    putAfterItsLog(path, file, log);
    const auto before = folderContents(mountPoint.path());
    const QString f = QDir::toNativeSeparators(path);
    try {
        Database::open(sqlite(path));
        ADD_FAILURE() << "the log was read in without its copy kept";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.text().endsWith(
            QStringLiteral(
                " 留存，复制没有做成（空间不够或不能写入）。本程序没有打开数据库文件，也没有改动"
                "任何文件。请腾出这个文件夹所在磁盘的空间后再打开本程序。\n"
                "这个数据库文件旁边有本程序以前留存的 3 个文件，共 3.5 MB，占着这个磁盘的空间：\n"
                "%1.20261201-093000（2.0 MB，2026-12-01 09:30）\n"
                "%1-wal.20261201-093000（1.5 MB，2026-12-01 09:30）\n"
                "%1.20261205-170312（700 字节，2026-12-05 17:03）\n"
                "它们里面可能有别处都没有的已保存内容，请不要删除。名字里日期时间相同的数据库文件"
                "和日志（finance.db.日期时间 和 finance.db-wal.日期时间）是程序异常退出后读入日志"
                "以前留存的一对：等财务程序用读入后的数据库文件正常工作满一天、并且管理员已另有一份"
                "它的备份以后，可以把这一对一起移到别的磁盘或归档保存，腾出空间。其余的（数据库"
                "文件在本程序运行时被移走或替换后留存的副本、改名留存的日志）请先交给技术支持核对，"
                "再移到别的磁盘或归档保存。")
                .arg(f)))
            << e.text().toStdString();
        EXPECT_FALSE(e.text().contains(QStringLiteral("可以删除"))) << e.text().toStdString();
    }
    EXPECT_EQ(folderContents(mountPoint.path()), before);
}

// A copy a desk was ended in the middle of (killed while it opened a file of a
// gigabyte) stays under the name it was made with: the full disk's list names
// it beside the dated copies, as what it is, and tells nobody to delete it.
TEST(DatedCopiesOnDisk, ACopyCutShortIsListedWithTheDatedCopies)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const QString path = folder.filePath(QStringLiteral("finance.db"));
    const struct
    {
        const char *name;
        qint64 size;
    } files[] = {
        {"finance.db", 4096},
        {"finance.db-wal", 4096},
        {"finance.db.20261201-093000-copying", 3 * 1024 * 1024},
        {"finance.db-wal.20261202-080000-copying", 1024},
        {"finance.db.20261203-100000", 2048},
    };
    for (const auto &f : files) {
        QFile file(folder.filePath(QLatin1String(f.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) &&
                    file.write(QByteArray(f.size, 'k')) == f.size);
        file.close();
        ASSERT_TRUE(
            file.open(QIODevice::Append) &&
            file.setFileTime(QDateTime({2026, 12, 3}, {10, 0}), QFileDevice::FileModificationTime));
    }
    const QString p = QDir::toNativeSeparators(path);
    const QString text = detail::datedCopiesOnDisk({path});
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("\n这个数据库文件旁边有本程序以前留存的 3 个文件，共 3.0 MB，占着这个磁盘的"
                       "空间：\n"
                       "%1.20261201-093000-copying（3.0 MB，2026-12-03 10:00）\n"
                       "%1-wal.20261202-080000-copying（1.0 KB，2026-12-03 10:00）\n"
                       "%1.20261203-100000（2.0 KB，2026-12-03 10:00）\n")
            .arg(p)))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(
        QStringLiteral("名字以 -copying 结尾的是没有复制完的不完整副本（别的财务程序正在复制，或"
                       "复制到一半被打断，例如程序被强行结束），请先交给技术支持核对，再移到别的"
                       "磁盘或归档保存。")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("可以删除"))) << text.toStdString();
}

// How the refusal of a log that makes its file unsound ends: both files left
// where they are, and the two ways forward with what each loses.
QString logBreaksFileWays(const QString &file, int transactions)
{
    const QString f = QDir::toNativeSeparators(file);
    return QStringLiteral(
               "日志里有损坏的内容，或者它是从别的数据库文件来的；本程序把两个文件都原样留在原处，"
               "没有打开数据库文件，也没有改动任何文件。\n"
               "请关闭所有使用这个数据库的财务程序，再二选一：\n"
               "1. 不要日志里的内容：把 %1-wal 和 %1-shm 移到别的文件夹留存（不要删除，交给技术支持"
               "核对），再打开本程序；数据库文件现在的内容一点不少，日志里已保存的 %2 "
               "次提交不会读进"
               "数据库文件，只留在移走的日志里；\n"
               "2. 要日志里的内容：先不要打开本程序，把 %1、%1-wal 和 %1-shm 一起复制到别的文件夹，"
               "交给技术支持从中救回（若日志是从别的数据库文件来的，把那个数据库文件放回 %1 "
               "即可）；"
               "在那以前，这个数据库不能使用。")
        .arg(f)
        .arg(transactions);
}

// The pages a log holds images of, by their numbers.
QSet<quint32> pagesInLog(const QByteArray &log, int pageSize)
{
    QSet<quint32> pages;
    for (qsizetype at = 32; at + 24 + pageSize <= log.size(); at += 24 + pageSize) {
        const auto *f = reinterpret_cast<const uchar *>(log.constData() + at);
        pages.insert(quint32(f[0]) << 24 | quint32(f[1]) << 16 | quint32(f[2]) << 8 | f[3]);
    }
    return pages;
}

// The desk's own file is given other rights after the crash, so its log is
// read in only after the file and the log are kept and SQLite's quick check
// passes. Here a program damages a page of the file that the log does not
// write just after the check on copies (as a sibling writing into it then
// would): the check fails. The file and its log stand there as they were,
// byte for byte, no copy is left, and the desk refuses naming both files,
// what SQLite found and what each way forward loses.
TEST_F(LeftLog, AMergeThatFailsItsCheckIsPutBackAndRefused)
{
    killDeskAfter(m_file, kPostsTillKilled);
    const QString log = m_file + QStringLiteral("-wal");
    passClockBeyond(log);
    run(QStringLiteral("chmod"), {QStringLiteral("640"), m_file});
    const QSet<quint32> written = pagesInLog(bytesOf(log), 512);
    quint32 damaged = quint32(QFileInfo(m_file).size() / 512);
    while (damaged > 1 && written.contains(damaged)) {
        --damaged;
    }
    ASSERT_GT(damaged, 1u);
    QByteArray fileBefore;
    QByteArray logBefore;
    QStringList namesBefore;
    Database::setFileCheckIndicator([&](const QString &) {
        return std::shared_ptr<void>(nullptr, [&](void *) {
            QFile f(m_file);
            if (f.open(QIODevice::ReadWrite) && f.seek(qint64(damaged - 1) * 512)) {
                f.write("\xff", 1);
            }
            f.close();
            fileBefore = bytesOf(m_file);
            logBefore = bytesOf(log);
            namesBefore = folderContents(m_dir.path()).keys();
            namesBefore.removeOne(QStringLiteral("finance.db-check.lock")); // held meanwhile
        });
    });
    const QString f = QDir::toNativeSeparators(m_file);
    try {
        Database::open(sqlite(m_file));
        ADD_FAILURE() << "a file that fails the check was opened";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.text().startsWith(
            leftLogIntro(m_file, 5) +
            QStringLiteral("把日志读进去，SQLite 的检查（PRAGMA quick_check）发现：")))
            << e.text().toStdString();
        EXPECT_TRUE(e.text().endsWith(logBreaksFileWays(m_file, 5))) << e.text().toStdString();
    }
    Database::setFileCheckIndicator({});
    ASSERT_FALSE(fileBefore.isEmpty());
    EXPECT_EQ(bytesOf(m_file), fileBefore);
    EXPECT_EQ(bytesOf(log), logBefore);
    EXPECT_EQ(folderContents(m_dir.path()).keys(), namesBefore);
}

// How another copy's log came beside the file.
struct TwinCase
{
    const char *name;
    bool moved; // by mv with its -shm, else by cp alone
    bool chmod; // the file given other rights after
};

class TwinsLog : public LeftLog, public ::testing::WithParamInterface<TwinCase>
{
};

// f.db and twin.db are copies of one file. A desk posts 41 on f.db and quits;
// a desk on twin.db posts 1001 to 1003 and is killed; twin.db's log is copied
// or moved to f.db-wal. Nothing in the log tells it is not f.db's own: the
// desk reads it in only once f.db and the log are kept under dated names (the
// kept file still holds 41), and says so without claiming the log is the
// file's; or it refuses, changing nothing.
TEST_P(TwinsLog, IsReadInOnlyOnceTheFileAndTheLogAreKept)
{
    const TwinCase c = GetParam();
    const QString twin = m_dir.filePath(QStringLiteral("twin.db"));
    ASSERT_TRUE(QFile::copy(m_file, twin));
    runDesk(m_file, "c = desk()\npost(c, 41)\nc.close()\n", {});
    killDeskAfter(twin, "c = desk()\nfor n in (1001, 1002, 1003):\n    post(c, n)\n");
    const QByteArray twinLog = bytesOf(twin + QStringLiteral("-wal"));
    ASSERT_GT(twinLog.size(), 32);
    for (const char *suffix :
         c.moved ? std::vector<const char *>{"-wal", "-shm"} : std::vector<const char *>{"-wal"}) {
        if (c.moved) {
            ASSERT_TRUE(
                QFile::rename(twin + QLatin1String(suffix), m_file + QLatin1String(suffix)));
        } else {
            run(QStringLiteral("cp"),
                {twin + QLatin1String(suffix), m_file + QLatin1String(suffix)});
        }
    }
    if (c.chmod) {
        passClockBeyond(m_file + QStringLiteral("-wal"));
        run(QStringLiteral("chmod"), {QStringLiteral("640"), m_file});
    }
    const QByteArray fileBefore = bytesOf(m_file);
    const auto before = folderContents(m_dir.path());
    const Told told;
    try {
        auto db = Database::open(sqlite(m_file));
        EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), "ok");
        expectKeptOnce(m_dir.path(), QStringLiteral("finance.db"), told.m_notices, 3, fileBefore,
                       twinLog);
        for (const QString &notice : told.m_notices) {
            EXPECT_FALSE(notice.contains(QStringLiteral("属于它"))) << notice.toStdString();
        }
        // Undone as the notice says: the kept file holds the desk's 41.
        const QStringList kept =
            QDir(m_dir.path()).entryList({QStringLiteral("finance.db.2*")}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        const QTemporaryDir undo;
        ASSERT_TRUE(QFile::copy(m_dir.filePath(kept[0]), undo.filePath(QStringLiteral("f.db"))));
        expectOpensWith(undo.filePath(QStringLiteral("f.db")), QStringLiteral("41,1,41"));
    } catch (const DbError &e) {
        EXPECT_EQ(folderContents(m_dir.path()), before) << e.text().toStdString();
        EXPECT_TRUE(told.m_notices.isEmpty());
    }
}

const TwinCase kTwinCases[] = {
    {"CopiedOver", false, false},
    {"MovedOverWithItsIndex", true, false},
    {"CopiedOverThenChmod", false, true},
    {"MovedOverWithItsIndexThenChmod", true, true},
};

INSTANTIATE_TEST_SUITE_P(AnotherCopysLog, TwinsLog, ::testing::ValuesIn(kTwinCases),
                         [](const ::testing::TestParamInfo<TwinCase> &info) {
                             return std::string(info.param.name);
                         });

// Who may read a file: its mode's rights, owner and group.
struct Rights
{
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    friend bool operator==(const Rights &, const Rights &) = default;
};

std::optional<Rights> rightsOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    return Rights{mode_t(st.st_mode & 07777), st.st_uid, st.st_gid};
}

std::string rightsText(const Rights &r)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04o %u:%u", unsigned(r.mode), unsigned(r.owner),
                  unsigned(r.group));
    return text;
}

// Looks at every file in a folder whose name starts with one of prefixes each
// time the system tells of it (made, written, given rights, renamed in),
// until the value goes, and writes down each state in which a user the
// original's rights keep out could read it: rights for others that the
// original does not give, or rights for a group that is not the original's.
class RightsWatch
{
public:
    RightsWatch(const QString &folder, const QStringList &prefixes, const Rights &original)
        : m_folder(folder)
        , m_prefixes(prefixes)
        , m_original(original)
        , m_inotify(::inotify_init1(IN_CLOEXEC))
    {
        if (m_inotify < 0 || ::pipe(m_stop) != 0 ||
            ::inotify_add_watch(m_inotify, QFile::encodeName(folder).constData(),
                                IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_TO) <
                0) {
            ADD_FAILURE() << "cannot watch " << folder.toStdString();
            return;
        }
        m_thread = std::thread([this] { watch(); });
    }
    ~RightsWatch() { stop(); }
    RightsWatch(const RightsWatch &) = delete;
    RightsWatch &operator=(const RightsWatch &) = delete;

    // The states seen wider than the original's, name by name.
    QStringList stop()
    {
        if (m_thread.joinable()) {
            EXPECT_EQ(::write(m_stop[1], "x", 1), 1);
            m_thread.join();
        }
        for (int fd : {m_inotify, m_stop[0], m_stop[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        m_inotify = m_stop[0] = m_stop[1] = -1;
        return m_wider;
    }

    int looks() const { return m_looks; }

private:
    void watch()
    {
        alignas(struct inotify_event) char buffer[64 * 1024];
        for (;;) {
            struct pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                continue;
            }
            if (fds[0].revents & POLLIN) {
                const ssize_t n = ::read(m_inotify, buffer, sizeof buffer);
                for (ssize_t at = 0; at < n;) {
                    const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
                    if (event->len > 0) {
                        look(QFile::decodeName(event->name));
                    }
                    at += ssize_t(sizeof(struct inotify_event) + event->len);
                }
            } else if (fds[1].revents & POLLIN) {
                return;
            }
        }
    }

    void look(const QString &name)
    {
        if (std::none_of(m_prefixes.cbegin(), m_prefixes.cend(),
                         [&](const QString &p) { return name.startsWith(p); })) {
            return;
        }
        const auto now = rightsOf(QDir(m_folder).filePath(name));
        if (!now) {
            return;
        }
        ++m_looks;
        const bool othersWider = (now->mode & 07 & ~m_original.mode) != 0;
        const bool groupWider =
            (now->mode & 070) != 0 &&
            (now->group != m_original.group || (now->mode & 070 & ~m_original.mode) != 0);
        if (othersWider || groupWider) {
            m_wider << name + QLatin1Char(' ') + QString::fromStdString(rightsText(*now));
        }
    }

    QString m_folder;
    QStringList m_prefixes;
    Rights m_original;
    int m_inotify = -1;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
    QStringList m_wider;
    int m_looks = 0;
};

// The umask of the test, put back when the value goes.
class Umask
{
public:
    explicit Umask(mode_t mask)
        : m_before(::umask(mask))
    {}
    ~Umask() { ::umask(m_before); }
    Umask(const Umask &) = delete;
    Umask &operator=(const Umask &) = delete;

private:
    mode_t m_before;
};

class CopiesKeepTheRights : public LeftLog, public ::testing::WithParamInterface<mode_t>
{
protected:
    // The rights of the office's file: the mode of the case; run as the
    // superuser, another user's and group's (nobody's), as an office gives
    // its file to the user the desks run as.
    Rights original() const
    {
        return ::geteuid() == 0 ? Rights{GetParam(), 65534, 65534}
                                : Rights{GetParam(), ::geteuid(), ::getegid()};
    }

    void give(const QString &path) const
    {
        const Rights r = original();
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), r.owner, r.group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), r.mode), 0);
    }

    // Copies named name.STAMP in the folder, made since.
    QStringList copiesOf(const QString &name, const QStringList &since = {}) const
    {
        QStringList copies;
        for (const QString &copy :
             QDir(m_dir.path()).entryList({name + QStringLiteral(".2*")}, QDir::Files)) {
            if (!since.contains(copy)) {
                copies << copy;
            }
        }
        return copies;
    }

    void expectRights(const QString &copy) const
    {
        const auto r = rightsOf(m_dir.filePath(copy));
        ASSERT_TRUE(r) << copy.toStdString();
        EXPECT_EQ(rightsText(*r), rightsText(original())) << copy.toStdString();
    }
};

// The office's file (and its log) have rights that keep some users out: 0600,
// or 0640 for the group of the office; the desk runs with umask 022. Each
// copy the desk keeps has the file's rights, owner and group from the moment
// it has a name in the folder until it is whole, as a program watching the
// folder finds each time the system tells of it: the pair kept before a left
// log is read in, and the copy of the file moved away under a running desk
// (met at a posting, and at closing).
TEST_P(CopiesKeepTheRights, EveryCopyHasTheRightsOfTheFileItCopies)
{
    const Umask umask(022);
    const QStringList watched = {QStringLiteral("finance.db.2"),
                                 QStringLiteral("finance.db-wal.2")};

    // A desk died leaving its log; the file was then given its rights.
    killDeskAfter(m_file, kPostsTillKilled);
    give(m_file);
    give(m_file + QStringLiteral("-wal"));
    {
        RightsWatch watch(m_dir.path(), watched, original());
        const Told told;
        expectOpensWith(m_file, QStringLiteral("45,1,45"));
        EXPECT_EQ(told.m_notices.size(), 1);
        EXPECT_EQ(watch.stop(), QStringList());
        EXPECT_GT(watch.looks(), 0);
    }
    const QStringList pair = copiesOf(QStringLiteral("finance.db"));
    ASSERT_EQ(pair.size(), 1);
    expectRights(pair[0]);
    const QStringList pairLog = copiesOf(QStringLiteral("finance.db-wal"));
    ASSERT_EQ(pairLog.size(), 1);
    expectRights(pairLog[0]);

    // The file moved away under a running desk: met at a posting, then at
    // closing.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("archive")));
    for (const bool atClosing : {false, true}) {
        SCOPED_TRACE(atClosing);
        const QString archived = m_dir.filePath(QStringLiteral("archive/finance.db"));
        const int n = atClosing ? 47 : 46;
        {
            RightsWatch watch(m_dir.path(), watched, original());
            {
                const Told told;
                auto desk = Database::open(sqlite(m_file));
                test::post(*desk, n);
                ASSERT_TRUE(QFile::rename(m_file, archived));
                if (!atClosing) {
                    EXPECT_THROW(test::post(*desk, 99), DbError);
                }
            }
            EXPECT_EQ(watch.stop(), QStringList());
            EXPECT_GT(watch.looks(), 0);
        }
        const QStringList copy = copiesOf(QStringLiteral("finance.db"), pair);
        ASSERT_EQ(copy.size(), 1);
        expectRights(copy[0]);
        {
            auto kept = Database::open(sqlite(m_dir.filePath(copy[0])));
            EXPECT_EQ(rowsOf(*kept), QStringLiteral("%1,1,%1").arg(n));
        }
        ASSERT_TRUE(QFile::remove(m_dir.filePath(copy[0])));
        ASSERT_TRUE(QFile::rename(archived, m_file));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CopiesKeepTheRights, ::testing::Values(mode_t(0600), mode_t(0640)),
                         [](const ::testing::TestParamInfo<mode_t> &info) {
                             return std::string(info.param == 0600 ? "Private0600"
                                                                   : "GroupRead0640");
                         });

// A program writes a bad page into the log the desk left (a b-tree page of
// the file's table made of no known type), with the log's checksums made
// good again. The log is the file's own: it is never set aside (the file
// opened without it would show the postings told saved as never made). After
// a plain crash (the check after keeping the pair fails, and the copies go)
// and after the file was given other rights (the check on copies finds the
// file alone sound, the file with the log not), the desk refuses, leaving
// both files where they are, byte for byte, and says what each way loses.
quint32 bigEndianAt(const QByteArray &bytes, qsizetype at);
void sealLog(QByteArray &log, qsizetype pageSize);

TEST_F(LeftLog, ItsOwnLogWithADamagedPageIsRefusedNeverSetAside)
{
    for (const bool chmod : {false, true}) {
        SCOPED_TRACE(chmod);
        const QString file =
            m_dir.filePath(chmod ? QStringLiteral("chmod.db") : QStringLiteral("plain.db"));
        runDesk(file, "new_file(path, 1, 40).close()\n", {});
        killDeskAfter(file, kPostsTillKilled);
        const QString log = file + QStringLiteral("-wal");
        QByteArray bytes = bytesOf(log);
        qsizetype damaged = -1;
        for (qsizetype at = 32; at + 24 + 512 <= bytes.size(); at += 24 + 512) {
            if (bigEndianAt(bytes, at) != 1) {
                damaged = at + 24;
            }
        }
        ASSERT_GT(damaged, 0);
        bytes[damaged] = char(0xff);
        sealLog(bytes, 512);
        {
            QFile f(log);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        }
        if (chmod) {
            passClockBeyond(log);
            run(QStringLiteral("chmod"), {QStringLiteral("640"), file});
        }
        const auto before = folderContents(m_dir.path());
        const Told told;
        try {
            Database::open(sqlite(file));
            ADD_FAILURE() << "opened with a damaged log, or without its own log";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.text().startsWith(
                leftLogIntro(file, 5) +
                (chmod
                     ? QStringLiteral("单读数据库文件，SQLite 的完整性检查通得过；把日志读进去，"
                                      "就通不过。")
                     : QStringLiteral("把日志读进去，SQLite 的检查（PRAGMA quick_check）发现："))))
                << e.text().toStdString();
            EXPECT_TRUE(e.text().endsWith(logBreaksFileWays(file, 5))) << e.text().toStdString();
        }
        // The index (-shm) may be written by SQLite's own look; nothing else.
        EXPECT_EQ(folderContents(m_dir.path()).keys(), before.keys());
        EXPECT_EQ(bytesOf(file), before.value(QFileInfo(file).fileName()));
        EXPECT_EQ(bytesOf(log), bytes);
        EXPECT_TRUE(told.m_notices.isEmpty()) << told.m_notices.join('\n').toStdString();
    }
}

// Another office's file renamed onto the path after the desk died: its log
// is to be set aside, but the desk's user may not rename files in the folder
// (the folder and the files are another user's, readable by all). The desk
// refuses, changing nothing, and says what the way forward loses: nothing of
// the file, and the log's 5 saved postings, which stay in the moved log.
TEST_F(LeftLog, ALogThatCannotBeSetAsideRefusesSayingWhatTheWayForwardLoses)
{
    if (::geteuid() != 0 || !QFileInfo(QStringLiteral("/usr/bin/setpriv")).isExecutable()) {
        GTEST_SKIP() << "another user's desk needs the superuser and setpriv";
    }
    killDeskAfter(m_file, kPostsTillKilled);
    passClockBeyond(m_file + QStringLiteral("-wal"));
    std::filesystem::rename(m_other.toStdU16String(), m_file.toStdU16String());
    for (const char *suffix : {"", "-wal", "-shm"}) {
        ::chmod(QFile::encodeName(m_file + QLatin1String(suffix)).constData(), 0644);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    QTemporaryDir side;
    ASSERT_EQ(::chmod(QFile::encodeName(side.path()).constData(), 0777), 0);
    const auto before = folderContents(m_dir.path());
    const QString says = anotherUsersDeskSays(m_file, side.path());
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0700), 0);
    if (says.isEmpty()) {
        GTEST_SKIP() << "another user cannot run this program here";
    }
    const QString f = QDir::toNativeSeparators(m_file);
    EXPECT_TRUE(says.startsWith(
        QStringLiteral("数据库文件 %1 旁边留有一个日志文件 %1-wal，它不是这个数据库文件的日志："
                       "把它读进去，数据库就会损坏。本程序想把它改名为 %1-wal.2")
            .arg(f)))
        << says.toStdString();
    EXPECT_TRUE(says.endsWith(
        QStringLiteral(" 留存，但没有成功，所以没有打开数据库文件，也没有改动任何文件。\n"
                       "请关闭所有使用这个数据库的财务程序，把 %1-wal 和 %1-shm 移到别的文件夹"
                       "留存（不要删除），再打开本程序。这样做，数据库文件现在的内容一点不少；"
                       "日志里已保存的 5 次提交不会读进它，只留在移走的日志里（请交给技术支持"
                       "核对）。")
            .arg(f)))
        << says.toStdString();
    EXPECT_EQ(folderContents(m_dir.path()), before);
}

// A file and the log of a sibling program's transaction that drops its table
// (a long statement: its schema row runs on overflow pages), page size 512,
// the file as the log began from it. Made by SQLite itself, then damaged.
struct DroppingLog
{
    QByteArray file;
    QByteArray log;
};

DroppingLog droppingLog(const QString &folder)
{
    const QString db = QDir(folder).filePath(QStringLiteral("made.db"));
    const QString file = QDir(folder).filePath(QStringLiteral("file"));
    const QString log = QDir(folder).filePath(QStringLiteral("log"));
    run(test::python3(),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import shutil, sqlite3, sys\n"
             "db, file, log = sys.argv[1:4]\n"
             "c = sqlite3.connect(db, isolation_level=None)\n"
             "c.execute('PRAGMA page_size=512')\n"
             "c.execute('PRAGMA journal_mode=WAL')\n"
             "c.execute('PRAGMA wal_autocheckpoint=0')\n"
             "c.execute('CREATE TABLE 外部程序表 (x INTEGER, ' + ', '.join('列%d INTEGER' % i "
             "for i in range(80)) + ')')\n"
             "c.execute('CREATE TABLE 留下的表 (y)')\n"
             "c.execute('PRAGMA wal_checkpoint(TRUNCATE)')\n"
             "c.execute('DROP TABLE 外部程序表')\n"
             "shutil.copy(db, file)\n"
             "shutil.copy(db + '-wal', log)\n"
             "c.close()\n"),
         db, file, log});
    return {bytesOf(file), bytesOf(log)};
}

quint32 bigEndianAt(const QByteArray &bytes, qsizetype at)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

void putBigEndian(QByteArray &bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = char(value >> (24 - 8 * i));
    }
}

// Writes the log's checksums again over what it now holds (header and every
// frame in turn), as a program writing the damage on purpose would: the
// frames stay committed.
void sealLog(QByteArray &log, qsizetype pageSize)
{
    const bool bigEndianWords = (bigEndianAt(log, 0) & 1u) != 0;
    quint32 s0 = 0;
    quint32 s1 = 0;
    const auto add = [&](qsizetype from, qsizetype size) {
        for (qsizetype i = from; i + 8 <= from + size; i += 8) {
            quint32 x0 = bigEndianAt(log, i);
            quint32 x1 = bigEndianAt(log, i + 4);
            if (!bigEndianWords) {
                x0 = qFromBigEndian(qToLittleEndian(x0));
                x1 = qFromBigEndian(qToLittleEndian(x1));
            }
            s0 += x0 + s1;
            s1 += x1 + s0;
        }
    };
    add(0, 24);
    putBigEndian(log, 24, s0);
    putBigEndian(log, 28, s1);
    for (qsizetype at = 32; at + 24 + pageSize <= log.size(); at += 24 + pageSize) {
        add(at, 8);
        add(at + 24, pageSize);
        putBigEndian(log, at + 16, s0);
        putBigEndian(log, at + 20, s1);
    }
}

// Where the log's last image of page 1 begins.
qsizetype lastFirstPageImage(const QByteArray &log)
{
    qsizetype image = -1;
    for (qsizetype at = 32; at + 24 + 512 <= log.size(); at += 24 + 512) {
        if (bigEndianAt(log, at) == 1) {
            image = at + 24;
        }
    }
    return image;
}

// The number of the first overflow page of the dropped table's statement in
// the file: the first page past page 1 with its words.
quint32 firstOverflowPage(const QByteArray &file)
{
    const qsizetype at = file.indexOf(QByteArrayView("INTEGER"), 512);
    return at < 512 ? 0 : quint32(at / 512 + 1);
}

// Writes the pair at path (the log beside it).
bool writeDroppingLog(const QString &path, const DroppingLog &pair)
{
    QFile log(path + QStringLiteral("-wal"));
    QFile file(path);
    return log.open(QIODevice::WriteOnly) && log.write(pair.log) == pair.log.size() &&
           file.open(QIODevice::WriteOnly) && file.write(pair.file) == pair.file.size();
}

// What the log beside the file at path drops by its own transactions.
QSet<QString> droppedIn(const QString &path, const DroppingLog &pair)
{
    const detail::Descriptor log(path + QStringLiteral("-wal"));
    const detail::Descriptor file(path);
    return detail::droppedByTheLog(log.fd(), file.fd(),
                                   detail::committedLog(log.fd(), qint64(pair.log.size())));
}

struct DamageCase
{
    const char *name;
    // Damages the file (its schema as the log began from it) or the log.
    void (*damage)(QByteArray &file, QByteArray &log);
    // The damage is to the schema's tree: the drop cannot be read from it.
    bool inTheTree = true;
};

// Page 1's b-tree header follows the file's header (100 bytes): its type,
// then its cell count at 3, and for an interior page the right child at 8;
// the leaf's cell pointers follow at 8.
const DamageCase kDamageCases[] = {
    {"CellCountBeyondThePage",
     [](QByteArray &file, QByteArray &) { file[103] = file[104] = char(0xff); }},
    {"CellPointerPastThePageEnd",
     [](QByteArray &file, QByteArray &) { file[108] = file[109] = char(0xff); }},
    {"CellPointerAtThePageEnd",
     [](QByteArray &file, QByteArray &) {
         file[108] = char(0x01);
         file[109] = char(0xfe);
     }},
    {"VarintRunningOffThePage",
     [](QByteArray &file, QByteArray &) {
         file[108] = char(0x01);
         file[109] = char(0xfc);
         for (int i = 508; i < 512; ++i) {
             file[i] = char(0x80);
         }
     }},
    {"HugePayloadLength",
     [](QByteArray &file, QByteArray &) {
         const int cell = uchar(file[108]) << 8 | uchar(file[109]);
         for (int i = 0; i < 8; ++i) {
             file[cell + i] = char(0xff);
         }
         file[cell + 8] = char(0x7f);
     }},
    {"InteriorPagePointingToItself",
     [](QByteArray &file, QByteArray &) {
         file[100] = char(0x05);
         file[103] = file[104] = 0;
         putBigEndian(file, 108, 1);
     }},
    {"InteriorChildBeyondTheFile",
     [](QByteArray &file, QByteArray &) {
         file[100] = char(0x05);
         file[103] = 0;
         file[104] = 1;
         putBigEndian(file, 108, 0x7fffffff);
         file[112] = char(0x01);
         file[113] = char(0xf0);
         putBigEndian(file, 0x1f0, 0xfffffffe);
     }},
    {"OverflowPointingToItself",
     [](QByteArray &file, QByteArray &) {
         const quint32 page = firstOverflowPage(file);
         putBigEndian(file, qsizetype(page - 1) * 512, page);
     }},
    {"OverflowBeyondTheFile",
     [](QByteArray &file, QByteArray &) {
         putBigEndian(file, qsizetype(firstOverflowPage(file) - 1) * 512, 0xffffffff);
     }},
    {"ReservedBytesLeaveTooLittleOfThePage",
     [](QByteArray &file, QByteArray &) { file[20] = char(0xff); }},
    {"PageSizeFieldOfOne", [](QByteArray &file, QByteArray &) { file[16] = 0, file[17] = 1; },
     false},
    {"LogsImageOfPage1WithCellsPastItsEnd",
     [](QByteArray &, QByteArray &log) {
         const qsizetype image = lastFirstPageImage(log);
         log[image + 103] = log[image + 104] = char(0xff);
     }},
    {"LogsImageOfPage1PointingToItself",
     [](QByteArray &, QByteArray &log) {
         const qsizetype image = lastFirstPageImage(log);
         log[image + 100] = char(0x05);
         log[image + 103] = log[image + 104] = 0;
         putBigEndian(log, image + 108, 1);
     }},
    {"LogHeaderPageSize65536", [](QByteArray &, QByteArray &log) { putBigEndian(log, 8, 65536); }},
    {"LogHeaderPageSizeOne", [](QByteArray &, QByteArray &log) { putBigEndian(log, 8, 1); }},
};

class DamagedSchema : public ::testing::TestWithParam<DamageCase>
{
protected:
    static void SetUpTestSuite()
    {
        s_made = new QTemporaryDir;
        s_undamaged = droppingLog(s_made->path());
    }
    static void TearDownTestSuite()
    {
        delete s_made;
        s_made = nullptr;
    }

    static QTemporaryDir *s_made;
    static DroppingLog s_undamaged;
};

QTemporaryDir *DamagedSchema::s_made = nullptr;
DroppingLog DamagedSchema::s_undamaged;

// What the log drops, read from a damaged file or log: never out of the
// bytes read, never without end, and never a drop taken for the log's own
// that the damage hides (the undamaged pair tells the table's drop as the
// log's own). Then the whole verdict on the pair at a path, the log written
// well before the file: a refusal that changes nothing, or an opening that
// keeps the file's and the log's bytes beside it.
TEST_P(DamagedSchema, IsReadWithinItsBytesAndNeverTakenForTheLogsOwn)
{
    ASSERT_GT(lastFirstPageImage(s_undamaged.log), 0);
    // Page 1 a leaf, and a chain of overflow pages of two or more.
    ASSERT_GT(firstOverflowPage(s_undamaged.file), 1u);
    ASSERT_NE(bigEndianAt(s_undamaged.file, (firstOverflowPage(s_undamaged.file) - 1) * 512), 0u);
    ASSERT_EQ(s_undamaged.file[100], char(0x0d));
    DroppingLog pair = s_undamaged;
    GetParam().damage(pair.file, pair.log);
    sealLog(pair.log, 512);
    QTemporaryDir undamaged;
    ASSERT_TRUE(writeDroppingLog(undamaged.filePath(QStringLiteral("finance.db")), s_undamaged));
    ASSERT_TRUE(droppedIn(undamaged.filePath(QStringLiteral("finance.db")), s_undamaged)
                    .contains(QStringLiteral("表 外部程序表")));
    ASSERT_FALSE(pair.file == s_undamaged.file && pair.log == s_undamaged.log);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("finance.db"));
    const QString log = path + QStringLiteral("-wal");
    ASSERT_TRUE(writeDroppingLog(path, pair));
    EXPECT_EQ(droppedIn(path, pair).contains(QStringLiteral("表 外部程序表")),
              !GetParam().inTheTree);
    const struct timespec past[2] = {{std::time(nullptr) - 3600, 0},
                                     {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(log).constData(), past, 0), 0);
    const detail::LeftLogCheck verdict = detail::checkLeftLog(path, false);
    const auto after = folderContents(dir.path());
    if (!verdict.refusal.isEmpty()) {
        EXPECT_EQ(bytesOf(path), pair.file);
        EXPECT_EQ(bytesOf(log), pair.log);
    } else {
        const QList<QByteArray> kept = after.values();
        EXPECT_TRUE(kept.contains(pair.file)) << verdict.notice.toStdString();
        EXPECT_TRUE(kept.contains(pair.log)) << verdict.notice.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(FileOrLog, DamagedSchema, ::testing::ValuesIn(kDamageCases),
                         [](const ::testing::TestParamInfo<DamageCase> &info) {
                             return std::string(info.param.name);
                         });
} // namespace
} // namespace fin
