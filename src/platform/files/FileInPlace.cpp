#include "platform/files/Workbook.h"

#include "platform/base/LinkChain.h"
#include "platform/db/Database.h"
#include "platform/files/OwnFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryFile>

#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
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
            reason = lock.error() == QLockFile::PermissionError ? fileErrorReason(EACCES)
                     : diskIsFull(target.absolutePath())
                         ? fileErrorReason(ENOSPC)
                         : QStringLiteral("无法在文件夹中建立锁文件");
        }
        throw WorkbookError(writeFailureText(path, {reason, {}, target.exists(), true}));
    }
    signLock(lockPath);
    const bool existing = QFileInfo::exists(target.absoluteFilePath());
    QString tempPath;
    if (const QString failed = newFileBeside(target.absoluteFilePath(), tempPath);
        !failed.isEmpty()) {
        throw WorkbookError(writeFailureText(path, {failed, {}, existing, true}));
    }
    // Whatever write throws leaves the name as it was.
    struct DropUnplaced
    {
        QString path;
        ~DropUnplaced()
        {
            if (!path.isEmpty()) {
                QFile::remove(path);
            }
        }
    } unplaced{tempPath};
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
    syncFolderOf(target.absoluteFilePath());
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
