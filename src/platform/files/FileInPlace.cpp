#include "platform/files/Workbook.h"

#include "platform/base/LinkChain.h"
#include "platform/db/Database.h"
#include "platform/files/OwnFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Replacing a file the desk writes (writeFileInPlace, declared in Workbook.h):
// through a temporary file beside it, under a lock, keeping its access.
namespace fin {

namespace {

// What a file created now gets: read and write for everyone, less the user's
// file-creation mask.
QFileDevice::Permissions newFilePermissions()
{
    QFileDevice::Permissions all = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ReadUser | QFileDevice::WriteUser |
                                   QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                   QFileDevice::ReadOther | QFileDevice::WriteOther;
#ifdef Q_OS_UNIX
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (mask & S_IWGRP) {
        all &= ~QFileDevice::WriteGroup;
    }
    if (mask & S_IRGRP) {
        all &= ~QFileDevice::ReadGroup;
    }
    if (mask & S_IWOTH) {
        all &= ~QFileDevice::WriteOther;
    }
    if (mask & S_IROTH) {
        all &= ~QFileDevice::ReadOther;
    }
#endif
    return all;
}

// The file a write to path goes to: path itself, or for a symbolic link the
// file it leads to (through every link of a chain), so that replacing it
// keeps the link.
QFileInfo writtenFile(const QString &path)
{
    const auto target = linkChainEnd(path);
    if (!target) {
        throw WorkbookError(QStringLiteral("文件的链接层数过多，无法写入：%1").arg(path));
    }
    return *target;
}

// A file the user may not write, or one marked read-only (which a user
// allowed to write anything still respects), is not replaced.
bool isReadOnly(const QFileInfo &file)
{
    return !file.isWritable() || !(file.permissions() & QFileDevice::WriteOwner);
}

// Gives the file at tempPath the owner and group of the file at path, as far
// as the user may: the file that replaces another's workbook stays theirs, and
// the group keeps the access its bits give it.
void keepOwner(const QString &tempPath, const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat old;
    if (::stat(QFile::encodeName(path).constData(), &old) == 0) {
        giveOwner(tempPath, old.st_uid, old.st_gid);
    }
#else
    Q_UNUSED(tempPath);
    Q_UNUSED(path);
#endif
}

// A lock file holds what Qt's lock writes (process, program, machine, each on a
// line of its own, and the machine's ids), then the user who took it and when
// (UTC), which this desk adds after taking it. Readers of the lock, Qt's
// among them, read the lines they know and pass over the rest.
void signLock(const QString &lockPath)
{
    QFile file(lockPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray held = file.readAll();
    file.close();
    if (held.count('\n') != 5 || !file.open(QIODevice::Append)) {
        return; // not the lock file Qt writes, or one this system will not let be added to
    }
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) {
        user = qEnvironmentVariable("USERNAME");
    }
    user.remove(QLatin1Char('\n'));
    file.write(user.toUtf8() + '\n' +
               QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1() + '\n');
}

// Who holds a lock another desk took, for the clerk to judge whether it is
// still at work: its machine, its user and since when. A lock file an older
// desk wrote names no user nor time: the file's owner and its last change stand
// for them.
QString lockHolder(const QLockFile &lock, const QString &lockPath)
{
    qint64 pid = 0;
    QString machine;
    QString program;
    lock.getLockInfo(&pid, &machine, &program);
    QString user;
    QDateTime since;
    QFile file(lockPath);
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = file.readAll().split('\n');
        if (lines.size() >= 7) {
            user = QString::fromUtf8(lines.at(5)).trimmed();
            since = QDateTime::fromString(QString::fromLatin1(lines.at(6)).trimmed(), Qt::ISODate);
        }
    }
    const QFileInfo info(lockPath);
    if (user.isEmpty()) {
        user = info.owner();
    }
    if (!since.isValid()) {
        since = info.lastModified();
    }
    auto known = [](const QString &text) {
        return text.isEmpty() ? QStringLiteral("（未知）") : text;
    };
    return QStringLiteral("锁定者：计算机 %1，用户 %2，自 %3 起（锁定 10 分钟后自动失效）")
        .arg(known(machine), known(user),
             since.isValid() ? since.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                             : QStringLiteral("（未知）"));
}

// Why a lock file cannot be made at lockPath, as the system says it: a file
// of a name as long is made beside it, written and removed again. Empty when
// that goes through.
QString lockWriteReason(const QString &lockPath)
{
#ifdef Q_OS_UNIX
    // ".name.lock" and ".name.lck~" are as long: a name too long for the one
    // is too long for the other.
    const QByteArray probe = QFile::encodeName(lockPath.chopped(5) + QStringLiteral(".lck~"));
    const int fd =
        ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno == EEXIST ? QString() : fileErrorReason(errno);
    }
    // Qt's lock writes a few lines into its file: a disk with no block
    // left takes the name but refuses them.
    const char line[] = "0\nfinance-desk\nhost\n";
    int error = ::write(fd, line, sizeof line - 1) == ssize_t(sizeof line - 1) ? 0 : errno;
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    ::close(fd);
    ::unlink(probe.constData());
    return error == 0 ? QString() : fileErrorReason(error ? error : EIO);
#else
    Q_UNUSED(lockPath);
    return {};
#endif
}

// How long a temporary file of the desk must have lain unchanged before it is
// taken for one a desk that stopped part-way left behind: as long as a lock
// lasts.
constexpr qint64 LeftoverAgeSeconds = 10 * 60;

// Removes what a desk stopped part-way through an export (killed, or the
// machine off) left beside target's folder: the temporary files of its own
// naming, ".sheet-XXXXXX.xml" and ".<workbook>.XXXXXX.tmp", and only these,
// only plain files of this user's, unchanged for as long as a lock lasts and
// locked by no desk writing them now (writers hold a lock on theirs). Never
// anything else: a clerk's file keeps its place whatever its name.
void dropLeftovers(const QFileInfo &target)
{
#ifdef Q_OS_UNIX
    // The sheet's part, and the new file with libzip's own temporary copy of
    // it while it is written: of the target, or of another workbook.
    static const QRegularExpression ours(
        QStringLiteral(
            "^\\.sheet-[A-Za-z0-9]{6}\\.xml$|"
            "^\\..+\\.(xlsx|xlsm|xltx|xltm)\\.[A-Za-z0-9]{6}\\.tmp(\\.[A-Za-z0-9]{6})?$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression mark(
        QStringLiteral("^[A-Za-z0-9]{6}\\.tmp(\\.[A-Za-z0-9]{6})?$"));
    const QString own = QStringLiteral(".%1.").arg(target.fileName());
    const QDir folder = target.absoluteDir();
    const QStringList names =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const QString &name : names) {
        const bool mine = name.startsWith(own) && mark.match(name.mid(own.size())).hasMatch();
        if (!mine && !ours.match(name).hasMatch()) {
            continue;
        }
        const QByteArray file = QFile::encodeName(folder.filePath(name));
        const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat st;
        const bool old = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                         now - qint64(st.st_mtime) >= LeftoverAgeSeconds;
        // Under its lock it is removed, so no desk takes it up meanwhile.
        if (old && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat named;
            if (::lstat(file.constData(), &named) == 0 && named.st_ino == st.st_ino &&
                named.st_dev == st.st_dev) {
                ::unlink(file.constData());
            }
        }
        ::close(fd);
    }
#else
    Q_UNUSED(target);
#endif
}

// writeFileInPlace and writeWorkbookInPlace: write returns what it wrote
// into a workbook package, if that is what it wrote.
void placeFile(const QString &path,
               const std::function<std::optional<xlsx::WrittenPackage>(const QString &)> &write,
               std::chrono::milliseconds lockWait)
{
    if (const QString refusal = Database::databaseFileRefusal(path); !refusal.isEmpty()) {
        throw WorkbookError(refusal);
    }
    const QFileInfo target = writtenFile(path);
    if (target.exists() && isReadOnly(target)) {
        // A file on a disk mounted read-only is said as such: it is the disk,
        // not the file, that refuses.
        if (folderWriteReason(target.absolutePath()) == fileErrorReason(EROFS)) {
            throw WorkbookError(writeFailureText(path, {fileErrorReason(EROFS), {}, true, true}));
        }
        throw WorkbookError(QStringLiteral("文件是只读的，不能写入：%1").arg(path));
    }
    if (!target.absoluteDir().exists()) {
        throw WorkbookError(QStringLiteral("文件夹不存在：%1").arg(target.absolutePath()));
    }
    // Two desks writing the same workbook take turns: each reads the file the
    // other left, so that neither replaces it with a copy lacking the other's
    // sheet.
    const QString lockPath =
        target.absoluteDir().filePath(QStringLiteral(".%1.lock").arg(target.fileName()));
    QLockFile lock(lockPath);
    lock.setStaleLockTime(10 * 60 * 1000);
    if (!lock.tryLock(lockWait)) {
        if (lock.error() == QLockFile::LockFailedError) {
            throw WorkbookError(QStringLiteral("另一位用户正在写入这个文件，请稍后再试：%1\n%2")
                                    .arg(path, lockHolder(lock, lockPath)));
        }
        // The lock file beside it could not be made: a read-only disk or a
        // folder the user may not write (which Qt's lock calls alike), or a
        // full disk.
        QString reason = folderWriteReason(target.absolutePath());
        if (reason.isEmpty()) {
            reason = lockWriteReason(lockPath);
        }
        if (reason.isEmpty()) {
            reason = lock.error() == QLockFile::PermissionError ? fileErrorReason(EACCES)
                     : diskIsFull(target.absolutePath())
                         ? fileErrorReason(ENOSPC)
                         : QStringLiteral("无法在文件夹中建立锁文件");
        }
        throw WorkbookError(writeFailureText(path, {reason, {}, target.exists(), true}));
    }
    signLock(lockPath);
    dropLeftovers(target);
    const bool existing = QFileInfo::exists(target.absoluteFilePath());
    QString tempPath;
    if (const QString failed = newFileBeside(target.absoluteFilePath(), tempPath);
        !failed.isEmpty()) {
        throw WorkbookError(writeFailureText(path, {failed, {}, existing, true}));
    }
    // Whatever write throws leaves the name as it was. While it is written,
    // the file is locked: no other desk takes it for a leftover
    // (dropLeftovers).
    struct DropUnplaced
    {
        QString path;
        int held = -1;
        ~DropUnplaced()
        {
            if (!path.isEmpty()) {
                QFile::remove(path);
            }
#ifdef Q_OS_UNIX
            if (held >= 0) {
                ::close(held);
            }
#endif
        }
    } unplaced{tempPath};
#ifdef Q_OS_UNIX
    unplaced.held =
        ::open(QFile::encodeName(tempPath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (unplaced.held >= 0 && ::flock(unplaced.held, LOCK_EX | LOCK_NB) != 0) {
        // Where the file system has no such locks, the age of a leftover
        // alone tells it.
    }
#endif
    std::optional<xlsx::WrittenPackage> written;
    try {
        written = write(tempPath);
    } catch (const WorkbookWriteError &e) {
        // The library could not write the new file: the name still holds
        // what it held, which the clerk is told.
        throw WorkbookError(writeFailureText(path, {e.reason(), {}, existing, true}));
    }
    // The temporary file was made private; the file keeps the access it had,
    // and a new one gets what any new file of the user gets.
    if (existing) {
        keepOwner(tempPath, target.absoluteFilePath());
    }
    QFile::setPermissions(tempPath, existing ? QFile::permissions(target.absoluteFilePath())
                                             : newFilePermissions());
    // On the disk, and read back whole, before it takes the name: a library
    // may have written it without noticing that its own writes failed.
    QString failed = syncWrittenFile(tempPath);
    if (failed.isEmpty()) {
        failed =
            readBackReason(tempPath, target.absoluteFilePath(), -1, written ? &*written : nullptr);
    }
    if (!failed.isEmpty()) {
        throw WorkbookError(writeFailureText(path, {failed, {}, existing, true}));
    }
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(tempPath.toStdU16String()),
                            std::filesystem::path(target.absoluteFilePath().toStdU16String()), ec);
    if (ec) {
        throw WorkbookError(writeFailureText(
            path, {fileErrorReason(ec.default_error_condition().value()), {}, existing, true}));
    }
    unplaced.path.clear();
    // The new name lasts through a power cut, not only the new bytes.
    if (const QString notKept = syncFolderOf(target.absoluteFilePath()); !notKept.isEmpty()) {
        throw WorkbookError(notKeptText(path, notKept));
    }
}

} // namespace

void writeFileInPlace(const QString &path, const std::function<void(const QString &)> &write,
                      std::chrono::milliseconds lockWait)
{
    placeFile(
        path,
        [&](const QString &tempPath) -> std::optional<xlsx::WrittenPackage> {
            write(tempPath);
            return std::nullopt;
        },
        lockWait);
}

void writeWorkbookInPlace(const QString &path,
                          const std::function<xlsx::WrittenPackage(const QString &)> &write,
                          std::chrono::milliseconds lockWait)
{
    placeFile(
        path,
        [&](const QString &tempPath) -> std::optional<xlsx::WrittenPackage> {
            return write(tempPath);
        },
        lockWait);
}

} // namespace fin
