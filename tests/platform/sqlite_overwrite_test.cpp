#include "platform/base/Shell.h"
#include "platform/db/Database.h"
#include "platform/db/sqlite/SqliteFiles.h"
#include "support/Python.h"
#include "support/SqliteFileTold.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

// What an administrator and sibling programs do to the bytes of an SQLite file
// while desks run on it: a back-up copied over the file in place (cp, cat), a
// sibling program posting and folding its log beside the desk, a file copied
// alone in the middle of a checkpoint and opened elsewhere.
namespace fin {
namespace {

using test::liveLogRefusal;
using test::Told;

QString sqlite(const QString &file)
{
    return QStringLiteral("Provider=SQLite;Data Source=\"%1\"").arg(file);
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Pages of 512 bytes and notes of 100, as the other SQLite tests: a few rows
// make a file of many pages.
const char *const kPrelude = R"(
import os, shutil, sqlite3, sys, time
path = sys.argv[1]
def new_file(name, first, last):
    c = sqlite3.connect(name, isolation_level=None)
    c.execute('PRAGMA page_size=512')
    c.execute('PRAGMA journal_mode=WAL')
    c.execute('CREATE TABLE t (n INTEGER, note TEXT)')
    c.execute('CREATE INDEX t_n ON t (n)')
    post_many(c, first, last)
    return c
def desk():
    c = sqlite3.connect(path, isolation_level=None, timeout=30)
    c.execute('PRAGMA journal_mode=WAL')
    return c
def post_many(c, first, last):
    c.execute('BEGIN IMMEDIATE')
    c.executemany('INSERT INTO t (n, note) VALUES (?, ?)',
                  ((n, 'x' * 100) for n in range(first, last + 1)))
    c.execute('COMMIT')
)";

// Runs the steps in a Python process of its own, its arguments the file and
// more; what it writes on its standard output.
QByteArray runPython(const QString &file, const QByteArray &steps, const QStringList &more = {})
{
    QProcess p;
    p.start(test::python3(), QStringList{QStringLiteral("-c"),
                                         QString::fromUtf8(QByteArray(kPrelude) + steps), file} +
                                 more);
    EXPECT_TRUE(p.waitForFinished(-1));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// A shell command line with the file names as $1, $2.
void runSh(const QString &line, const QStringList &names)
{
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"),
             QStringList{QStringLiteral("-c"), line, QStringLiteral("sh")} + names);
    ASSERT_TRUE(sh.waitForFinished(-1));
    ASSERT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
}

void post(Database &db, int n)
{
    runPosting(db, [&] {
        db.execute(QStringLiteral("INSERT INTO t (n, note) VALUES (?, ?)"),
                   {n, QString(100, QLatin1Char('y'))});
    });
}

// Rows of t: how many, the first, the last.
QString rowsOf(Database &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) || ',' || MIN(n) || ',' || MAX(n) FROM t"))
        .toString();
}

QString overwrittenRefusal(const QString &file, const QString &keptLog)
{
    return QStringLiteral(
               "数据库文件已被移动、删除或替换，本次操作没有保存。请关闭本程序，并请管理员检查数据"
               "库"
               "文件。恢复或替换数据库文件时，要先关闭所有财务程序，把数据库文件旁的 -wal 和 -shm "
               "文件移到别处留存（不要删除），再把文件放到原处。这一次是数据库文件 %1 "
               "在本程序运行时"
               "被另一个文件的内容原地覆盖了（例如用 cp 或 cat 把备份复制到了它上面）：本程序的日志"
               "是照原来的内容写的，再保存或把日志写进去，数据库就会损坏。本程序已把自己的日志复制"
               "为"
               " %2 留存（没有删除任何文件）；本程序关闭时不会把日志写进这个文件。\n"
               "请关闭所有使用这个数据库的程序，再二选一：\n"
               "1. 要用复制进来的文件（例如恢复的备份）：所有程序都关闭以后，再打开本程序；\n"
               "2. 要覆盖以前的内容：把现在的 %1 移到别的文件夹留存，把覆盖以前的那个数据库文件"
               "（若另有留存）放回 %1，再打开本程序。")
        .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(keptLog));
}

// A desk of this program in a process of its own (the test program's
// DeskProcess.OpensAndPostsFiveBooks): opens the file, posts five books from
// first on and writes what came of it into said ("posted", or what it was
// told).
QString deskInAnotherProcess(const QString &file, int first, const QTemporaryDir &side)
{
    const QString said = side.filePath(QStringLiteral("said-%1").arg(first));
    const QString go = side.filePath(QStringLiteral("go-%1").arg(first));
    QFile(go).open(QIODevice::WriteOnly);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FINANCE_TEST_DESK_FILE"), file);
    env.insert(QStringLiteral("FINANCE_TEST_DESK_FIRST"), QString::number(first));
    env.insert(QStringLiteral("FINANCE_TEST_DESK_SAID"), said);
    env.insert(QStringLiteral("FINANCE_TEST_DESK_GO"), go);
    QProcess desk;
    desk.setProcessEnvironment(env);
    desk.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=DeskProcess.OpensAndPostsFiveBooks")});
    EXPECT_TRUE(desk.waitForFinished(-1));
    EXPECT_EQ(desk.exitCode(), 0) << desk.readAllStandardOutput().toStdString();
    return QString::fromUtf8(bytesOf(said));
}

// The office's file: rows 1 and 2, yesterday's back-up (backup) made then,
// rows 3 to 40 posted since and the file closed.
void officeWithBackUp(const QString &file, const QString &backup)
{
    runPython(file, R"(
new_file(path, 1, 2).close()
shutil.copy(path, sys.argv[2])
c = desk()
post_many(c, 3, 40)
c.close()
)",
              {backup});
}

// How the back-up is put over the file, and whether the desk's log was folded
// into the file (by a sibling's checkpoint) before.
struct CopyCase
{
    const char *name;
    const char *command;
    bool folded;
};

class BackUpCopiedOver : public ::testing::TestWithParam<CopyCase>
{
protected:
    QTemporaryDir m_dir;
    QTemporaryDir m_side;
    QString m_file = m_dir.filePath(QStringLiteral("finance.db"));
    QString m_backup = m_side.filePath(QStringLiteral("backup.db"));
};

// The office's file with yesterday's back-up (officeWithBackUp). A desk posts 41 to 60 (a sibling
// folds them into the file, or they stay in the log), then the back-up is copied over the file in
// place. Every posting after that is refused (the desk's log copied aside first), a desk in another
// process is refused at opening, and as the desk closes it writes nothing of its log into the
// back-up: the next desk finds the back-up byte for byte, sound, and posts into it.
TEST_P(BackUpCopiedOver, EveryPostingAfterTheCopyIsRefusedAndTheBackUpStaysWhole)
{
    const CopyCase c = GetParam();
    officeWithBackUp(m_file, m_backup);
    const QByteArray backUp = bytesOf(m_backup);
    const Told told;
    auto desk = Database::open(sqlite(m_file));
    for (int n = 41; n <= 60; ++n) {
        post(*desk, n);
    }
    if (c.folded) {
        EXPECT_EQ(runPython(m_file, "print(desk().execute('PRAGMA wal_checkpoint').fetchone()[0])"),
                  "0\n");
        post(*desk, 61);
    }
    runSh(QString::fromUtf8(c.command), {m_backup, m_file});
    ASSERT_EQ(bytesOf(m_file), backUp);

    const auto keptLogs = [&] {
        return QDir(m_dir.path()).entryList({QStringLiteral("finance.db-wal.*")}, QDir::Files);
    };
    try {
        post(*desk, 100);
        ADD_FAILURE() << "posted into the back-up under the desk's log";
    } catch (const DbError &e) {
        ASSERT_EQ(keptLogs().size(), 1);
        EXPECT_EQ(e.text(), overwrittenRefusal(m_file, m_dir.filePath(keptLogs()[0])));
    }
    EXPECT_EQ(desk->transactionDepth(), 0);
    EXPECT_THROW(post(*desk, 101), DbError);
    EXPECT_THROW(desk->execute(QStringLiteral("DELETE FROM t")), DbError);
    EXPECT_EQ(deskInAnotherProcess(m_file, 200, m_side), liveLogRefusal(m_file));
    desk.reset();
    EXPECT_TRUE(told.m_notices.isEmpty()) << told.m_notices.join('\n').toStdString();
    EXPECT_EQ(bytesOf(m_file), backUp) << "the desk wrote its log into the back-up";
    EXPECT_EQ(keptLogs().size(), 1) << keptLogs().join(' ').toStdString();
    EXPECT_FALSE(QFileInfo(m_file + QStringLiteral("-wal")).size() > 32);

    auto next = Database::open(sqlite(m_file));
    EXPECT_EQ(next->scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
              QStringLiteral("ok"));
    EXPECT_EQ(rowsOf(*next), QStringLiteral("2,1,2"));
    post(*next, 300);
    EXPECT_EQ(rowsOf(*next), QStringLiteral("3,1,300"));
}

INSTANTIATE_TEST_SUITE_P(
    Copies, BackUpCopiedOver,
    ::testing::Values(CopyCase{"CpLogInFile", "cp \"$1\" \"$2\"", true},
                      CopyCase{"CpLogNotFolded", "cp \"$1\" \"$2\"", false},
                      CopyCase{"CatLogInFile", "cat \"$1\" > \"$2\"", true},
                      CopyCase{"CatLogNotFolded", "cat \"$1\" > \"$2\"", false}),
    [](const ::testing::TestParamInfo<CopyCase> &info) { return std::string(info.param.name); });

// Idle, the desk meets the copy only as it closes: its log stays out of the
// back-up, kept aside, and the clerk is told.
TEST(BackUpCopiedOverAnIdleDesk, TheDeskClosesWithoutWritingItsLogIntoIt)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("finance.db"));
    const QString backup = dir.filePath(QStringLiteral("backup.db"));
    officeWithBackUp(file, backup);
    const QByteArray backUp = bytesOf(backup);
    const Told told;
    {
        auto desk = Database::open(sqlite(file));
        for (int n = 41; n <= 60; ++n) {
            post(*desk, n);
        }
        runSh(QStringLiteral("cp \"$1\" \"$2\""), {backup, file});
    }
    const QStringList kept =
        QDir(dir.path()).entryList({QStringLiteral("finance.db-wal.*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(told.m_notices,
              QStringList{QStringLiteral(
                              "数据库文件 %1 在本程序运行时被另一个文件的内容原地覆盖了（例如用 cp "
                              "或 cat 把备份复制到了它上面）。本程序关闭时没有把自己的日志写进这个"
                              "文件：本程序已把自己的日志改名为 %2 留存（没有删除任何文件）。请管理"
                              "员检查数据库文件。")
                              .arg(QDir::toNativeSeparators(file),
                                   QDir::toNativeSeparators(dir.filePath(kept[0])))});
    EXPECT_EQ(bytesOf(file), backUp);
    EXPECT_EQ(runPython(file, R"(
c = sqlite3.connect(path, isolation_level=None)
print(c.execute('SELECT COUNT(*) FROM t').fetchone()[0])
)"),
              "2\n");
}

// Sibling programs post through the system's SQLite beside the desk and fold
// the log into the file every way SQLite does (passive, full, restart,
// truncate, and by themselves at their commits): the file changes under the
// desk by checkpoints alone, and the desk never takes that for a copy.
TEST(SiblingsBesideTheDesk, TheirCheckpointsAreNeverTakenForACopy)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("finance.db"));
    runPython(file, "new_file(path, 1, 40).close()\n");
    auto desk = Database::open(sqlite(file));
    QProcess sibling;
    sibling.start(test::python3(),
                  {QStringLiteral("-c"), QString::fromUtf8(QByteArray(kPrelude) + R"(
c = desk()
c.execute('PRAGMA wal_autocheckpoint=20')
modes = ['PASSIVE', 'FULL', 'RESTART', 'TRUNCATE']
n = 10000
sys.stdout.write('ready\n')
sys.stdout.flush()
while not os.path.exists(sys.argv[2]):
    post_many(c, n, n + 3)
    n += 4
    c.execute('PRAGMA wal_checkpoint(%s)' % modes[n % 4])
print(n)
)"),
                   file, dir.filePath(QStringLiteral("stop"))});
    ASSERT_TRUE(sibling.waitForReadyRead(-1));
    for (int n = 41; n <= 240; ++n) {
        try {
            post(*desk, n);
        } catch (const DbError &e) {
            FAIL() << n << ": " << e.text().toStdString();
        }
        if (n % 50 == 0) {
            // A sibling that opens, posts and closes: the last one out folds
            // the log in unless the desk holds it.
            runPython(file, "c = desk()\npost_many(c, 5000 + 1, 5000 + 1)\nc.close()\n");
        }
    }
    QFile(dir.filePath(QStringLiteral("stop"))).open(QIODevice::WriteOnly);
    ASSERT_TRUE(sibling.waitForFinished(-1));
    ASSERT_EQ(sibling.exitCode(), 0) << sibling.readAllStandardError().toStdString();
    EXPECT_EQ(
        desk->scalar(QStringLiteral("SELECT COUNT(*) FROM t WHERE n BETWEEN 41 AND 240")).toInt(),
        200);
    EXPECT_EQ(desk->scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
              QStringLiteral("ok"));
    desk.reset();
    auto again = Database::open(sqlite(file));
    post(*again, 241);
}

QString firstCheckNote(const QString &file)
{
    return QStringLiteral("正在检查数据库文件 %1（本程序第一次在这个文件里保存），请稍候……")
        .arg(QDir::toNativeSeparators(file));
}

// The record of the files found sound keeps the files noted last, one line for
// each, and forgets a file whose inode number went to another: it neither
// grows without end nor takes a new file for one deleted.
TEST(FileNewToTheDesk, TheRecordOfCheckedFilesStaysSmallAndForgetsAFileGone)
{
    QTemporaryDir dir;
    const auto record = [] {
        QFile f(appDataFolder() + QStringLiteral("/sqlite-files-checked"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // A file made where one was deleted (often with its inode number) takes
    // the place of its line.
    const QString reused = dir.filePath(QStringLiteral("reused.db"));
    for (int round = 0; round < 10; ++round) {
        QFile::remove(reused);
        QFile(reused).open(QIODevice::WriteOnly);
        detail::noteCheckedFile(reused);
        detail::noteCheckedFile(reused);
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(reused).constData(), &st), 0);
        const QByteArray inode = QByteArray::number(quint64(st.st_dev)) + ' ' +
                                 QByteArray::number(quint64(st.st_ino)) + ' ';
        int lines = 0;
        for (const QByteArray &line : record().split('\n')) {
            lines += line.startsWith(inode) ? 1 : 0;
        }
        EXPECT_EQ(lines, 1) << round;
        EXPECT_TRUE(detail::checkedBefore(reused));
    }
    QStringList files;
    for (int n = 0; n < 300; ++n) {
        files << dir.filePath(QStringLiteral("f%1.db").arg(n));
        QFile(files.last()).open(QIODevice::WriteOnly);
        detail::noteCheckedFile(files.last());
    }
    EXPECT_LE(record().count('\n'), 256);
    EXPECT_TRUE(detail::checkedBefore(files.last()));
    EXPECT_FALSE(detail::checkedBefore(files.first()));
}

// A file copied alone while a checkpoint wrote it: the copy holds the file's
// pages from before the checkpoint up to where the copy had read, and from
// after it beyond. Opened by a desk that never had it, it is checked before
// the first posting and refused, nothing written into it; a sound file is
// checked once, and not again by this desk.
TEST(FileNewToTheDesk, ACopyTakenInTheMiddleOfACheckpointIsRefusedAtItsFirstPosting)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("finance.db"));
    const QString copy = dir.filePath(QStringLiteral("usb/finance.db"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("usb")));
    runPython(file, R"(
c = new_file(path, 1, 400)
c.execute('PRAGMA wal_checkpoint(TRUNCATE)')
before = open(path, 'rb').read()
c.execute("UPDATE t SET note = printf('%0200d', n) WHERE n % 3 = 0")
c.execute('INSERT INTO t (n, note) SELECT n + 400, note FROM t')
c.execute('PRAGMA wal_checkpoint(TRUNCATE)')
after = open(path, 'rb').read()
half = (len(before) // 2) // 512 * 512
with open(sys.argv[2], 'wb') as f:
    f.write(after[:half] + before[half:] + after[len(before):])
c.close()
)",
              {copy});
    ASSERT_NE(runPython(copy, R"(
c = sqlite3.connect('file:' + path + '?mode=ro', uri=True)
print(c.execute('PRAGMA quick_check').fetchone()[0])
)"),
              "ok\n")
        << "the copy made is sound: nothing to find";
    const QByteArray copied = bytesOf(copy);
    {
        const Told told;
        auto desk = Database::open(sqlite(copy));
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                post(*desk, 9000);
                ADD_FAILURE() << "posted into a damaged copy";
            } catch (const DbError &e) {
                EXPECT_TRUE(e.text().startsWith(
                    QStringLiteral(
                        "数据库文件 %1 是本程序第一次打开的文件，SQLite 的检查没有通过（")
                        .arg(QDir::toNativeSeparators(copy))))
                    << e.text().toStdString();
                EXPECT_TRUE(e.text().contains(QStringLiteral("\".backup 副本\"")))
                    << e.text().toStdString();
            }
        }
        EXPECT_EQ(told.m_notes, QStringList{firstCheckNote(copy)});
        EXPECT_EQ(told.m_notesGone, 1);
    }
    EXPECT_EQ(bytesOf(copy), copied);
    for (int run = 0; run < 2; ++run) {
        const Told told;
        auto desk = Database::open(sqlite(file));
        post(*desk, 9001 + run);
        EXPECT_EQ(told.m_notes, run == 0 ? QStringList{firstCheckNote(file)} : QStringList())
            << run;
    }
}

} // namespace
} // namespace fin
