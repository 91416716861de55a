#include "platform/db/sqlite/SqliteLogKeep.h"

#include "platform/db/sqlite/SqliteCopyCheck.h"
#include "platform/db/sqlite/SqliteFiles.h"
#include "platform/db/sqlite/SqliteKeptCopies.h"
#include "platform/db/sqlite/SqliteLogFrames.h"
#include "platform/db/sqlite/SqliteLogLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fin::detail {

namespace {

// The folder for the copies: the system's temporary folder, or the one TMPDIR
// names when it is not there (Qt then has no temporary folder at all).
QString checkFolder()
{
    const QString temp = QDir::tempPath();
    return temp.isEmpty() ? qEnvironmentVariable("TMPDIR") : temp;
}

// transactions: how many the log holds.
QString cannotSetAsideRefusal(const QString &path, const QString &aside, int transactions)
{
    return QStringLiteral(
               "数据库文件 %1 旁边留有一个日志文件 %2，它不是这个数据库文件的日志：把它读进去，"
               "数据库就会损坏。本程序想把它改名为 %3 留存，但没有成功，所以没有打开数据库文件，"
               "也没有改动任何文件。\n"
               "请关闭所有使用这个数据库的财务程序，把 %2 和 %4 移到别的文件夹留存（不要删除），"
               "再打开本程序。这样做，数据库文件现在的内容一点不少；日志里已保存的 %5 次提交"
               "不会读进它，只留在移走的日志里（请交给技术支持核对）。")
        .arg(native(path), native(path + QStringLiteral("-wal")), native(aside),
             native(path + QStringLiteral("-shm")), QString::number(transactions));
}

// The log and its index, set aside under these names.
struct SetAside
{
    QString log;
    QString index;
};

QString setAsideNotice(const QString &path, const SetAside &aside, Beside beside)
{
    const QString log = native(path + QStringLiteral("-wal"));
    const bool fileThere = beside != Beside::NoFile;
    const QString what =
        beside == Beside::File
            ? QStringLiteral("数据库文件 %1 旁边留有一个日志文件 %2，它不是这个数据库文件的日志："
                             "把它读进去，数据库就会损坏，而数据库文件本身是完好的（例如程序异常"
                             "退出后，又用备份恢复、或从别处复制、移来了数据库文件）。")
        : beside == Beside::EmptyFile
            ? QStringLiteral("数据库文件 %1 是空的（0 字节），旁边却留有一个日志文件 %2，它是"
                             "这个文件被清空以前的内容留下的；SQLite 打开空文件时会删掉旁边的"
                             "日志。")
            : QStringLiteral("要新建的数据库文件 %1 的位置旁边留有一个日志文件 %2，它是别的数据库"
                             "文件留下的。");
    QString done =
        aside.index.isEmpty()
            ? QStringLiteral("本程序没有读它，已把它改名为 %3 留存（没有删除任何文件），")
                  .arg(native(aside.log))
            : QStringLiteral("本程序没有读它，已把它改名为 %3、把 %4 改名为 %5 留存"
                             "（没有删除任何文件），")
                  .arg(native(aside.log), native(path + QStringLiteral("-shm")),
                       native(aside.index));
    done += fileThere ? QStringLiteral("然后打开了数据库文件。")
                      : QStringLiteral("然后新建了数据库文件。");
    return what.arg(native(path), log) + done +
           QStringLiteral("%1 里可能有异常退出的程序已保存、但还没写进它原来的数据库文件的内容，"
                          "请把它交给技术支持核对。")
               .arg(native(aside.log));
}

// Renames the log beside path and its index aside under dated names. False
// when the log could not be renamed (nothing changed then).
bool setAside(const QString &path, SetAside &aside)
{
    const QString stamp = dateStamp();
    // The index first, and only while nobody has it open: a desk that finds
    // the log gone opens the file at once, and must not take up an index that
    // is renamed away under it.
    const QString index = path + QStringLiteral("-shm");
    if (QFileInfo::exists(index) && !othersHoldIndex(index)) {
        aside.index = datedName(index, stamp);
        if (!QFile::rename(index, aside.index)) {
            aside.index.clear();
        }
    }
    aside.log = datedName(path + QStringLiteral("-wal"), stamp);
    return QFile::rename(path + QStringLiteral("-wal"), aside.log);
}

// The file and its log as they were before the log is read in, kept beside
// them under dated names (PATH.yyyyMMdd-HHmmss, PATH-wal.yyyyMMdd-HHmmss).
struct Kept
{
    QString file;
    QString log;
};

// What the log beside the file at path is, as the messages about keeping
// them name it: nothing in a log names its database, so nothing here says
// whose it is.
QString leftLogIntro(const QString &path, int transactions)
{
    return QStringLiteral("数据库文件 %1 旁边留有一个日志文件 %2，里面有 %3 次已保存、但还没写进"
                          "数据库文件的提交（例如程序异常退出时留下的）。")
        .arg(native(path), native(path + QStringLiteral("-wal")), QString::number(transactions));
}

// The pair could not be kept (why: as the refusal says it), so the log was
// not read in.
QString cannotKeepRefusal(const QString &path, const Kept &kept, int transactions,
                          const QString &why)
{
    return leftLogIntro(path, transactions) +
           QStringLiteral("日志里没有记下它是哪个数据库文件的，所以把它读进去以前，本程序要先把"
                          "数据库文件和日志原样复制为 %1 和 %2 留存，")
               .arg(native(kept.file), native(kept.log)) +
           why;
}

QString keptNotice(const QString &path, const Kept &kept, int transactions)
{
    return leftLogIntro(path, transactions) +
           QStringLiteral(
               "日志里没有记下它是哪个数据库文件的，所以读入以前，本程序已把数据库文件原样复制为 "
               "%1、把日志原样复制为 %2 留存（没有删除任何文件）；读入以后，SQLite 的检查（PRAGMA "
               "quick_check）没有发现问题，本程序打开了数据库文件。"
               "若您本来要的是 %3 读入日志以前的内容（例如有意用备份恢复，或者这个日志是从别的"
               "数据库文件复制、移来的），请关闭所有财务程序，把 %3 和它旁边的 -wal、-shm 文件移到"
               "别的文件夹留存，再把 %1 改名为 %3。")
               .arg(native(kept.file), native(kept.log), native(path)) +
           whenKeptPairMayGo(kept.file, kept.log);
}

} // namespace

QString logBreaksFileRefusal(const QString &path, const QStringList &found, bool fileAloneSound,
                             int transactions)
{
    const QString what =
        fileAloneSound
            ? QStringLiteral("单读数据库文件，SQLite 的完整性检查通得过；把日志读进去，就通不过。")
            : QStringLiteral("把日志读进去，SQLite 的检查（PRAGMA quick_check）发现：%1。")
                  .arg(found.join(QStringLiteral("；")));
    return leftLogIntro(path, transactions) + what +
           QStringLiteral(
               "日志里有损坏的内容，或者它是从别的数据库文件来的；本程序把两个文件都原样留在原处，"
               "没有打开数据库文件，也没有改动任何文件。\n"
               "请关闭所有使用这个数据库的财务程序，再二选一：\n"
               "1. 不要日志里的内容：把 %1 和 %2 移到别的文件夹留存（不要删除，交给技术支持核对），"
               "再打开本程序；数据库文件现在的内容一点不少，日志里已保存的 %3 次提交不会读进"
               "数据库文件，只留在移走的日志里；\n"
               "2. 要日志里的内容：先不要打开本程序，把 %4、%1 和 %2 一起复制到别的文件夹，交给"
               "技术支持从中救回（若日志是从别的数据库文件来的，把那个数据库文件放回 %4 即可）；"
               "在那以前，这个数据库不能使用。")
               .arg(native(path + QStringLiteral("-wal")), native(path + QStringLiteral("-shm")),
                    QString::number(transactions), native(path));
}

namespace {

// Makes what was written to the folder at path (a new name in it) last
// through a power cut.
bool syncFolderOf(const QString &path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return synced;
}

// Copies the file at from under the new name to beside it with its rights,
// and has the copy and its name on disk. False, with nothing under that name,
// when it cannot.
bool keepCopy(const QString &from, const QString &to)
{
    if (!copyWithRights(from, to)) {
        return false; // a file another program put under that name stays
    }
    if (!syncFolderOf(to)) {
        QFile::remove(to);
        return false;
    }
    return true;
}

// The copy kept of the file at path is removed when the file is as it was
// before (known), and otherwise put back in its place.
void putBack(const QString &kept, const QString &path, bool known, const struct stat &before)
{
    struct stat after;
    if (known && ::stat(QFile::encodeName(path).constData(), &after) == 0 &&
        after.st_ino == before.st_ino && sameState(after, before)) {
        QFile::remove(kept);
    } else {
        ::rename(QFile::encodeName(kept).constData(), QFile::encodeName(path).constData());
        syncFolderOf(path);
    }
}

} // namespace

QString cannotCheckRefusal(const QString &path)
{
    return QStringLiteral(
               "数据库文件 %1 旁边留有一个日志文件 %2。要知道它是不是这个数据库文件的日志，本程序"
               "要先在临时文件夹 %3 里把两个文件复制一份来检查，但复制或检查没有做成（空间不够或"
               "不能写入）。本程序没有打开数据库文件，也没有改动任何文件。请腾出临时文件夹的空间后"
               "再打开本程序。")
        .arg(native(path), native(path + QStringLiteral("-wal")), native(checkFolder()));
}

LeftLogCheck setAsideOrRefuse(const QString &path, Beside beside, int transactions)
{
    SetAside aside;
    if (!setAside(path, aside)) {
        if (!QFileInfo::exists(path + QStringLiteral("-wal"))) {
            // Another desk set it aside meanwhile.
            return lookAgain();
        }
        return {cannotSetAsideRefusal(path, aside.log, transactions), {}};
    }
    return {{}, setAsideNotice(path, aside, beside)};
}

LeftLogCheck keepFileAndOpen(const QString &path, int transactions)
{
    const QString stamp = dateStamp();
    const QString log = path + QStringLiteral("-wal");
    const Kept kept{datedName(path, stamp), datedName(log, stamp)};
    const bool fileKept = keepCopy(path, kept.file);
    if (!fileKept || !keepCopy(log, kept.log)) {
        // Only the copy made here goes: a file another program put under
        // that name meanwhile (the copy then fails) stays.
        if (fileKept) {
            QFile::remove(kept.file);
        }
        const bool folderWritable =
            ::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK) == 0;
        const QString why =
            folderWritable
                ? QStringLiteral(
                      "复制没有做成（空间不够或不能写入）。本程序没有打开数据库文件，也"
                      "没有改动任何文件。请腾出这个文件夹所在磁盘的空间后再打开本程序。") +
                      datedCopiesOnDisk({path})
                : QStringLiteral(
                      "而运行本程序的用户不能在文件夹 %1 里新建文件。本程序没有打开数据库"
                      "文件，也没有改动任何文件。请让这个用户能在这个文件夹里新建文件后"
                      "再打开本程序。")
                      .arg(native(QFileInfo(path).absolutePath()));
        return {cannotKeepRefusal(path, kept, transactions, why), {}};
    }
    struct stat fileBefore;
    struct stat logBefore;
    const bool known = ::stat(QFile::encodeName(path).constData(), &fileBefore) == 0 &&
                       ::stat(QFile::encodeName(log).constData(), &logBefore) == 0;
    const InPlaceCheck check = quickCheckInPlace(path);
    if (check.told && check.found.isEmpty()) {
        return {{}, keptNotice(path, kept, transactions)};
    }
    // The check leaves both files as they were; should anything have written
    // either meanwhile, the copies kept are put back in their place.
    putBack(kept.file, path, known, fileBefore);
    putBack(kept.log, log, known, logBefore);
    if (!check.told) {
        return {cannotCheckRefusal(path), {}};
    }
    return {logBreaksFileRefusal(path, check.found, false, transactions), {}};
}

} // namespace fin::detail

#endif
