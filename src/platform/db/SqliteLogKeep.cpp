#include "platform/db/SqliteLogKeep.h"

#include "platform/db/SqliteCopyCheck.h"
#include "platform/db/SqliteLogFrames.h"
#include "platform/db/SqliteLogLock.h"

#include <QDateTime>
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

// A name beside name for the same file set aside on this day and second, not
// yet taken.
QString asideName(const QString &name, const QString &stamp)
{
    QString aside = name + QLatin1Char('.') + stamp;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n) {
        aside = name + QLatin1Char('.') + stamp + QLatin1Char('-') + QString::number(n);
    }
    return aside;
}

// Renames the log beside path and its index aside under dated names. False
// when the log could not be renamed (nothing changed then).
bool setAside(const QString &path, SetAside &aside)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The index first, and only while nobody has it open: a desk that finds
    // the log gone opens the file at once, and must not take up an index that
    // is renamed away under it.
    const QString index = path + QStringLiteral("-shm");
    if (QFileInfo::exists(index) && !othersHoldIndex(index)) {
        aside.index = asideName(index, stamp);
        if (!QFile::rename(index, aside.index)) {
            aside.index.clear();
        }
    }
    aside.log = asideName(path + QStringLiteral("-wal"), stamp);
    return QFile::rename(path + QStringLiteral("-wal"), aside.log);
}

// The file and its log as they were before the log is read in, kept beside
// them under dated names (PATH.yyyyMMdd-HHmmss, PATH-wal.yyyyMMdd-HHmmss).
struct Kept
{
    QString file;
    QString log;
};

QString cannotKeepRefusal(const QString &path, const Kept &kept)
{
    return QStringLiteral(
               "数据库文件 %1 在它旁边的日志文件 %2 最后写入以后被改动或换过。检查表明日志属于它，"
               "但把日志读进去以前，本程序要先把数据库文件和日志原样复制为 %3 和 %4 留存，复制"
               "没有做成（空间不够或不能写入）。本程序没有打开数据库文件，也没有改动任何文件。请"
               "腾出这个文件夹所在磁盘的空间后再打开本程序。")
        .arg(native(path), native(path + QStringLiteral("-wal")), native(kept.file),
             native(kept.log));
}

// The same, where the desk may not make files in the file's folder at all.
QString cannotKeepInFolderRefusal(const QString &path, const Kept &kept)
{
    return QStringLiteral(
               "数据库文件 %1 在它旁边的日志文件 %2 最后写入以后被改动或换过。检查表明日志属于它，"
               "但把日志读进去以前，本程序要先把数据库文件和日志原样复制为 %3 和 %4 留存，而运行"
               "本程序的用户不能在文件夹 %5 里新建文件。本程序没有打开数据库文件，也没有改动任何"
               "文件。请让这个用户能在这个文件夹里新建文件后再打开本程序。")
        .arg(native(path), native(path + QStringLiteral("-wal")), native(kept.file),
             native(kept.log), native(QFileInfo(path).absolutePath()));
}

QString keptNotice(const QString &path, const Kept &kept)
{
    return QStringLiteral(
               "数据库文件 %1 在它旁边的日志文件 %2 最后写入以后被改动或换过（例如改了权限、复制"
               "回来、解包、移动，或者用备份恢复）。检查表明这个日志属于它，本程序把日志里已保存的"
               "内容读进了数据库文件；读入以前，已把数据库文件原样复制为 %3、把日志原样复制为 %4 "
               "留存（没有删除任何文件）。"
               "若您本来要的是 %1 读入日志以前的内容（例如有意用备份恢复），请关闭所有财务程序，"
               "把 %1 和它旁边的 -wal、-shm 文件移到别的文件夹留存，再把 %3 改名为 %1。")
        .arg(native(path), native(path + QStringLiteral("-wal")), native(kept.file),
             native(kept.log));
}

// The log read into the file fails SQLite's check: neither file was changed.
QString failedCheckRefusal(const QString &path, const QStringList &found, int transactions)
{
    return QStringLiteral(
               "数据库文件 %1 在它旁边的日志文件 %2 最后写入以后被改动或换过。本程序把日志读进去"
               "检查，SQLite 的检查（PRAGMA quick_check）发现：%3。这个日志多半不是这个数据库"
               "文件的（例如程序运行时，备份或别的数据库文件被移到了这里），所以本程序没有打开"
               "它，也没有改动任何文件。\n"
               "请关闭所有使用这个数据库的财务程序，再二选一：\n"
               "1. 要保留数据库文件现在的内容：把 %2 和 %4 移到别的文件夹留存（不要删除，交给技术"
               "支持核对），再打开本程序；日志里已保存的 %5 次提交不会读进数据库文件；\n"
               "2. 要这个日志里保存的内容：把现在的 %1 移到别的文件夹留存，把这个日志所属的那个"
               "数据库文件放回 %1，再打开本程序；现在的 %1 里的内容就不在使用中的数据库里了。")
        .arg(native(path), native(path + QStringLiteral("-wal")), found.join(QStringLiteral("；")),
             native(path + QStringLiteral("-shm")), QString::number(transactions));
}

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

// Copies the file at from under the new name to beside it, and has the copy
// and its name on disk. False, with nothing under that name, when it cannot.
bool keepCopy(const QString &from, const QString &to)
{
    // QFile::copy writes a temporary file in the folder and renames it: a
    // copy cut short never carries the name.
    bool done = QFile::copy(from, to);
    if (done) {
        const int fd = ::open(QFile::encodeName(to).constData(), O_RDONLY | O_CLOEXEC);
        done = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        done = done && syncFolderOf(to);
        if (!done) {
            QFile::remove(to);
        }
    }
    return done;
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
            return checkLeftLog(path, beside == Beside::NoFile);
        }
        return {cannotSetAsideRefusal(path, aside.log, transactions), {}};
    }
    return {{}, setAsideNotice(path, aside, beside)};
}

LeftLogCheck keepFileAndOpen(const QString &path, int transactions)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString log = path + QStringLiteral("-wal");
    const Kept kept{asideName(path, stamp), asideName(log, stamp)};
    const bool fileKept = keepCopy(path, kept.file);
    if (!fileKept || !keepCopy(log, kept.log)) {
        // Only the copy made here goes: a file another program put under
        // that name meanwhile (the copy then fails) stays.
        if (fileKept) {
            QFile::remove(kept.file);
        }
        const bool folderWritable =
            ::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK) == 0;
        return {folderWritable ? cannotKeepRefusal(path, kept)
                               : cannotKeepInFolderRefusal(path, kept),
                {}};
    }
    struct stat fileBefore;
    struct stat logBefore;
    const bool known = ::stat(QFile::encodeName(path).constData(), &fileBefore) == 0 &&
                       ::stat(QFile::encodeName(log).constData(), &logBefore) == 0;
    const InPlaceCheck check = quickCheckInPlace(path);
    if (check.told && check.found.isEmpty()) {
        return {{}, keptNotice(path, kept)};
    }
    // The check leaves both files as they were; should anything have written
    // either meanwhile, the copies kept are put back in their place.
    putBack(kept.file, path, known, fileBefore);
    putBack(kept.log, log, known, logBefore);
    if (!check.told) {
        return {cannotCheckRefusal(path), {}};
    }
    return {failedCheckRefusal(path, check.found, transactions), {}};
}

} // namespace fin::detail

#endif
