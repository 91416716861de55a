#include "platform/db/sqlite/SqliteLog.h"

#include "platform/db/Database.h"
#include "platform/db/sqlite/SqliteCopyCheck.h"
#include "platform/db/sqlite/SqliteFiles.h"
#include "platform/db/sqlite/SqliteLogFrames.h"
#include "platform/db/sqlite/SqliteLogKeep.h"
#include "platform/db/sqlite/SqliteLogLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstdio>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fin {

namespace {

Database::FileCheckIndicator &fileCheckIndicator()
{
    static Database::FileCheckIndicator indicator;
    return indicator;
}

Database::FileNotice &fileNotice()
{
    static Database::FileNotice notice;
    return notice;
}

} // namespace

void Database::setFileCheckIndicator(FileCheckIndicator indicator)
{
    fileCheckIndicator() = std::move(indicator);
}

void Database::setFileNoticeHandler(FileNotice handler)
{
    fileNotice() = std::move(handler);
}

} // namespace fin

namespace fin::detail {

void tellFileNotice(const QString &text)
{
    if (fileNotice()) {
        fileNotice()(text);
    } else {
        std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    }
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

std::shared_ptr<void> showCheckNote(const QString &path)
{
    return showBusyNote(
        QStringLiteral("正在检查数据库文件 %1 旁边留下的日志文件，请稍候……").arg(native(path)));
}

std::shared_ptr<void> showBusyNote(const QString &text)
{
    return fileCheckIndicator() ? fileCheckIndicator()(text) : nullptr;
}

namespace {

#ifdef Q_OS_UNIX

// A log beside the file that running programs use, and that cannot be told to
// be this file's.
QString liveLogRefusal(const QString &path)
{
    return QStringLiteral(
               "数据库文件 %1 旁边的日志文件 %2 正被别的正在运行的程序使用，而从两个文件的内容"
               "看不出这个日志属于现在这个数据库文件（例如数据库文件是在那些程序运行时被替换或"
               "移来的）。若把这个日志读进去，数据库会被改乱或损坏，所以本程序没有打开它，也没有"
               "改动任何文件。\n"
               "请关闭所有使用这个数据库的财务程序，再打开本程序：那时本程序会再检查这两个文件，"
               "日志若不是这个数据库文件的，就把它改名留存，不会删除。")
        .arg(native(path), native(path + QStringLiteral("-wal")));
}

// Neither the file alone nor the file with its log passes SQLite's check;
// the log holds transactions (postings).
QString bothDamagedRefusal(const QString &path, int transactions)
{
    return QStringLiteral(
               "数据库文件 %1 和它旁边的日志文件 %2 都不能用：单读数据库文件，或者把日志读进去，"
               "SQLite 的完整性检查都通不过。本程序没有打开它，也没有改动任何文件。\n"
               "请这样处理：\n"
               "1. 关闭所有使用这个数据库的财务程序；\n"
               "2. 把 %1、%2 和 %3 一起移到别的文件夹留存（不要删除），交给技术支持；\n"
               "3. 把最近的备份放到 %1；\n"
               "4. 再打开本程序。\n"
               "这样做，使用中的数据库就是那份备份：备份以后保存的内容，包括日志里已保存的 %4 次"
               "提交，都不在使用中的数据库里了，只留在移走的文件里，技术支持也许能从中救回一部分。")
        .arg(native(path), native(path + QStringLiteral("-wal")),
             native(path + QStringLiteral("-shm")), QString::number(transactions));
}

// True when the log at the path beside the file at path is still the one
// judged, as it was then, and no program has opened it since: another desk
// that judged it too may have set it aside and opened the file meanwhile.
bool stillLeft(const QString &path, const struct stat &judged)
{
    struct stat now;
    return ::stat(QFile::encodeName(path + QStringLiteral("-wal")).constData(), &now) == 0 &&
           now.st_dev == judged.st_dev && now.st_ino == judged.st_ino && sameState(now, judged) &&
           !othersHoldIndex(path + QStringLiteral("-shm"));
}

// True when the log at the path beside the file at path is still the one
// judged, as it was then, and programs in other processes still have it open.
bool stillLive(const QString &path, const struct stat &judged)
{
    struct stat now;
    return ::stat(QFile::encodeName(path + QStringLiteral("-wal")).constData(), &now) == 0 &&
           now.st_dev == judged.st_dev && now.st_ino == judged.st_ino && sameState(now, judged) &&
           othersHoldIndex(path + QStringLiteral("-shm"));
}

// The log makes a sound file, but would take away what the file alone holds;
// the log holds transactions (postings) the file does not.
QString conflictRefusal(const QString &path, const QStringList &lost, int transactions)
{
    return QStringLiteral(
               "数据库文件 %1 旁边留有一个日志文件 %2。把它读进数据库文件，数据库虽然还能用，却会"
               "丢掉只有这个数据库文件里才有的内容：%3。所以这个日志多半不是这个数据库文件的（例如"
               "程序异常退出后，又把另一个数据库文件或备份复制、移来或解包到了这里）。本程序没有"
               "打开数据库文件，也没有改动任何文件。\n"
               "请关闭所有使用这个数据库的财务程序，再二选一：\n"
               "1. 要保留数据库文件现在的内容：把 %2 和 %4 移到别的文件夹留存（不要删除，交给技术"
               "支持核对），再打开本程序；\n"
               "2. 要这个日志里保存的内容：把现在的 %1 移到别的文件夹留存，把这个日志所属的那个"
               "数据库文件放回 %1，再打开本程序。")
        .arg(native(path), native(path + QStringLiteral("-wal")),
             lost.join(QStringLiteral("；")) +
                 QStringLiteral("（下面第 2 种做法也会让这些内容不在使用中的数据库里）；而日志里"
                                "有 %1 次已保存的提交，数据库文件里没有（第 1 种做法会让它们不在"
                                "使用中的数据库里，只留在移走的日志里）")
                     .arg(transactions),
             native(path + QStringLiteral("-shm")));
}

// What the first look at the file beside a log tells.
struct FileBesideLog
{
    struct stat state
    {
    };
    // Page 1 of the file is the one the log began from.
    bool fits = false;
    quint32 pages = 0;
    // The most pages the log's own file can have had.
    quint32 mostPages = 0;
    // Whether the log's own file can have had more pages than the log left.
    bool shrinks = false;
};

// Reads the file at path against the log: an answer when that alone gives
// one, else what the file tells in beside.
std::optional<LeftLogCheck> lookAtFileBesideLog(const QString &path, int logFd,
                                                const CommittedLog &committed,
                                                FileBesideLog &beside)
{
    const Descriptor file(path);
    if (file.fd() < 0 || ::fstat(file.fd(), &beside.state) != 0) {
        return LeftLogCheck{}; // nor can SQLite read it
    }
    // SQLite deletes a log it finds beside an empty file: no log is that
    // file's.
    if (beside.state.st_size == 0) {
        return setAsideOrRefuse(path, Beside::EmptyFile, committed.transactions);
    }
    // Each page's last image in the file, and no page past the size the
    // log's last transaction left: reading the log in changes nothing.
    beside.pages = pagesInFile(file.fd(), beside.state.st_size, committed.pageSize);
    if (beside.pages <= committed.pagesAfter &&
        imagesInFile(logFd, file.fd(), committed.pageSize,
                     lastImages(committed, committed.frames.size()))) {
        return LeftLogCheck{};
    }
    beside.fits = firstPageFits(logFd, file.fd(), committed);
    beside.mostPages = mostPagesOfOwnFile(logFd, file.fd(), committed);
    beside.shrinks = autoVacuum(file.fd());
    return std::nullopt;
}

// The objects the file alone holds and the file with the log does not, less
// those a transaction of the log itself dropped (schemaAfterEachCommit): the
// log would take away only what its own history took away.
QStringList droppedOutsideLog(int logFd, int fileFd, const CommittedLog &log,
                              const QStringList &dropped)
{
    const QSet<QString> own = droppedByTheLog(logFd, fileFd, log);
    QStringList left;
    for (const QString &object : dropped) {
        if (!own.contains(object)) {
            left << object;
        }
    }
    return left;
}

// What of the file alone would be lost with the log read in, as the refusal
// names it; empty when nothing.
QStringList lostWithLog(const FileBesideLog &beside, bool pagesFit, const CommittedLog &committed,
                        const CopyCheck &check, int logFd, int fileFd)
{
    const quint32 filePages = beside.pages;
    QStringList lost;
    if (!pagesFit && filePages > committed.pagesAfter) {
        lost << QStringLiteral("数据库文件现有 %1 页，读入日志后只剩 %2 页，后面 %3 页的"
                               "内容会丢掉")
                    .arg(filePages)
                    .arg(committed.pagesAfter)
                    .arg(filePages - committed.pagesAfter);
    } else if (!pagesFit) {
        lost << QStringLiteral("数据库文件现有 %1 页，而这个日志开始写的时候，它所属的数据库"
                               "文件只有 %2 页（本程序从不缩小数据库文件）：多出来的内容是在"
                               "这个日志以外写进去的，读入日志会把其中的一部分覆盖掉")
                    .arg(filePages)
                    .arg(beside.mostPages);
    }
    if (const QStringList dropped = droppedOutsideLog(logFd, fileFd, committed, check.dropped);
        !dropped.isEmpty()) {
        lost << QStringLiteral("数据库文件里的%1会消失").arg(dropped.join(QStringLiteral("、")));
    }
    return lost;
}

// A log with committed frames that nobody has open, beside the file at path.
// The log is read into the file when it is the file's own; the file's time
// and page 1 tell most cases, and where they do not (a file written after the
// log's last frame: a crash in the middle of a checkpoint, a chmod, a copy, a
// restore or another file renamed into place), a copy of the two is read as
// the next connection would read them and checked.
LeftLogCheck judgeLeftLog(const QString &path, int logFd, const struct stat &logState,
                          const CommittedLog &committed)
{
    FileBesideLog beside;
    if (const std::optional<LeftLogCheck> answer =
            lookAtFileBesideLog(path, logFd, committed, beside)) {
        return *answer;
    }
    const bool fits = beside.fits;
    const quint32 filePages = beside.pages;
    const quint32 mostPages = beside.mostPages;
    const bool shrinks = beside.shrinks;
    const struct stat &fileState = beside.state;
    const bool pagesFit = shrinks || (committed.shrinksItself ? filePages <= committed.mostPagesLeft
                                                              : filePages <= committed.pagesAfter &&
                                                                    filePages <= mostPages);
    // The file stood there, as it was, when the log was last written, and
    // holds no more pages than the log's file can (a file moved in under the
    // desk that then died stood there too). A file whose name or rights
    // changed after its bytes were last written (renamed into place, linked,
    // given other rights) may not be the file the log was written on, even
    // when a desk wrote the log after that: it is checked.
    // Even then nothing shows that the log was written on this very file:
    // a copy of the same file (a twin) fits as well. The log is read in only
    // once the file and the log are kept, so that the merge can be undone.
    if (fits && !later(fileState.st_ctim, fileState.st_mtim) &&
        !later(fileState.st_ctim, logState.st_mtim) && pagesFit) {
        const std::shared_ptr<void> busy = showCheckNote(path);
        return keepFileAndOpen(path, committed.transactions);
    }
    CopyCheck check;
    {
        const std::shared_ptr<void> busy = showCheckNote(path);
        check = checkOnCopy(path);
    }
    if (!check.checked) {
        // The log went while it was copied (a desk set it aside, or a program
        // folded it in and removed it): that tells nothing of the folder.
        if (!stillLeft(path, logState)) {
            return lookAgain();
        }
        return {cannotCheckRefusal(path), {}};
    }
    if (check.withLogSound && (fits || !check.fileSound)) {
        // A sound file with the log read in proves only that the log's pages
        // fit the pages it does not touch: the log is this file's only when
        // nothing the file alone holds would be lost with it.
        const Descriptor file(path);
        const QStringList lost = lostWithLog(beside, pagesFit, committed, check, logFd, file.fd());
        if (!lost.isEmpty()) {
            return {conflictRefusal(path, lost, committed.transactions), {}};
        }
        // A checkpoint that died copying the log into its file leaves a file
        // that holds nothing of its own that the log does not; it is kept
        // all the same, as every file a left log is read into.
        if (!stillLeft(path, logState)) {
            return lookAgain();
        }
        return keepFileAndOpen(path, committed.transactions);
    }
    if (check.fileSound) {
        // A log whose page 1 fits may be the file's own, with a damaged page:
        // set aside, its postings would vanish from the file in use.
        if (fits) {
            return {logBreaksFileRefusal(path, {}, true, committed.transactions), {}};
        }
        if (!stillLeft(path, logState)) {
            return lookAgain();
        }
        return setAsideOrRefuse(path, Beside::File, committed.transactions);
    }
    return {bothDamagedRefusal(path, committed.transactions), {}};
}

// A log with committed frames beside the file at path (when fileThere) that no
// program has open.
LeftLogCheck checkUnusedLog(const QString &path, int logFd, struct stat logState, const OwnUse &own,
                            bool fileThere)
{
    if (::fstat(logFd, &logState) != 0) {
        return {};
    }
    const CommittedLog committed = committedLog(logFd, logState.st_size);
    if (committed.frames.empty()) {
        return {};
    }
    if (!fileThere) {
        return setAsideOrRefuse(path, Beside::NoFile, committed.transactions);
    }
    if (own.fileOpen) {
        // This program holds the file under another name: it must not be
        // opened and closed here.
        return {liveLogRefusal(path), {}};
    }
    return judgeLeftLog(path, logFd, logState, committed);
}

// True when the file at path, which the programs using the log beside it have
// open, cannot be the file they wrote the log on: its page 1 fits none of the
// log's (firstPageFits), or it lacks what the log's last checkpoint copied into
// it. Judged only on files and a log that stood still while they were read
// (desks keep writing a live log: read again a few times, then taken as
// theirs). Never for a file this program has open (the descriptor opened
// here is closed again).
bool overwrittenUnderLiveLog(const QString &path, int logFd)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        struct stat logState;
        struct stat fileState;
        if (::fstat(logFd, &logState) != 0 ||
            ::stat(QFile::encodeName(path).constData(), &fileState) != 0) {
            return false;
        }
        const CommittedLog committed = committedLog(logFd, logState.st_size);
        if (committed.frames.empty()) {
            return false;
        }
        bool fits = true;
        {
            const Descriptor file(path);
            if (file.fd() < 0) {
                return false;
            }
            fits = firstPageFits(logFd, file.fd(), committed) &&
                   !checkpointMissing(path + QStringLiteral("-shm"), committed, logFd, file.fd());
        }
        if (fits) {
            return false;
        }
        struct stat logAfter;
        struct stat fileAfter;
        if (::fstat(logFd, &logAfter) == 0 &&
            ::stat(QFile::encodeName(path).constData(), &fileAfter) == 0 &&
            sameState(logAfter, logState) && sameState(fileAfter, fileState)) {
            return true;
        }
    }
    return false;
}

// A log that programs have open, beside the file at path (when fileThere).
LeftLogCheck checkLiveLog(const QString &path, int logFd, struct stat logState, const OwnUse &own,
                          bool fileThere)
{
    const QString shmPath = path + QStringLiteral("-shm");
    struct stat fileState;
    // Desks in other processes that have this very file open use the log on
    // it, as this connection will (a crash in the middle of a checkpoint
    // included: the first of them read the log in again).
    // Unless the file's bytes are not what the log was written on: another
    // file copied over it in place while they ran.
    if (!own.holdsLog && fileThere && logUsersHoldFile(path)) {
        if (!own.fileOpen && overwrittenUnderLiveLog(path, logFd)) {
            return {liveLogRefusal(path), {}};
        }
        return {};
    }
    // A log that desks in other processes still use changes under the reading;
    // it is read again until it stood still while it was judged.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (::fstat(logFd, &logState) != 0) {
            return {};
        }
        const CommittedLog committed = committedLog(logFd, logState.st_size);
        if (committed.frames.empty()) {
            return {};
        }
        if (!fileThere || own.fileOpen) {
            return {liveLogRefusal(path), {}};
        }
        if (::stat(QFile::encodeName(path).constData(), &fileState) != 0) {
            return {};
        }
        if (!later(fileState.st_ctim, logState.st_mtim)) {
            return {};
        }
        {
            const Descriptor file(path);
            if (file.fd() < 0) {
                return {};
            }
            if (imagesInFile(logFd, file.fd(), committed.pageSize,
                             lastImages(committed, committed.frames.size())) ||
                (!own.holdsLog && checkpointInFile(shmPath, committed, logFd, file.fd()))) {
                return {};
            }
        }
        struct stat logAfter;
        struct stat fileAfter;
        if (::fstat(logFd, &logAfter) == 0 &&
            ::stat(QFile::encodeName(path).constData(), &fileAfter) == 0 &&
            sameState(logAfter, logState) && sameState(fileAfter, fileState)) {
            if (!own.holdsLog && !stillLive(path, logState)) {
                return lookAgain();
            }
            return {liveLogRefusal(path), {}};
        }
    }
    return {}; // desks keep writing it: it is their live log
}

#endif

} // namespace

namespace {

// One look at the log beside the file at path (checkLeftLog).
LeftLogCheck lookAtLeftLog(const QString &path, bool creating)
{
#ifdef Q_OS_UNIX
    const QString logPath = path + QStringLiteral("-wal");
    const QString shmPath = path + QStringLiteral("-shm");
    struct stat logState;
    if (::stat(QFile::encodeName(logPath).constData(), &logState) != 0 ||
        !S_ISREG(logState.st_mode)) {
        return {};
    }
    const OwnUse own = ownUseOf(path);
    if (own.inPlace) {
        return {};
    }
    struct stat fileState;
    const bool fileThere = ::stat(QFile::encodeName(path).constData(), &fileState) == 0;
    if (!fileThere && !creating) {
        return {}; // opening it says that it is not there
    }
    // Programs that have the log open share what its index says of the file
    // they opened, the file's size among it: a file put in place under them
    // is read through that, even beside an empty log. The file they opened
    // is the one they hold locks on.
    const bool live = own.holdsLog || othersHoldIndex(shmPath);
    if (logState.st_size <= kLogHeader) {
        if (!fileThere || !live || (!own.holdsLog && othersLock(path))) {
            return {};
        }
        // The programs seen holding the index may have closed since (a desk
        // empties its log, then lets go of the index, then of the file):
        // looked at again on what stands there now.
        if (!own.holdsLog && !stillLive(path, logState)) {
            return lookAgain();
        }
        return {liveLogRefusal(path), {}};
    }
    const Descriptor log(logPath);
    if (log.fd() < 0) {
        return {}; // nor can SQLite read it
    }
    if (!live) {
        return checkUnusedLog(path, log.fd(), logState, own, fileThere);
    }
    return checkLiveLog(path, log.fd(), logState, own, fileThere);
#else
    Q_UNUSED(path);
    Q_UNUSED(creating);
    return {};
#endif
}

} // namespace

LeftLogCheck checkLeftLog(const QString &path, bool creating)
{
    for (;;) {
        if (LeftLogCheck check = lookAtLeftLog(path, creating); !check.again) {
            return check;
        }
    }
}

} // namespace fin::detail
