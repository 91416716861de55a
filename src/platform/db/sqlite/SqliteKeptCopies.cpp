#include "platform/db/sqlite/SqliteKeptCopies.h"

#include "platform/db/sqlite/SqliteLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fin::detail {

namespace {

// A size as the messages give it: bytes, or KB, MB, GB (of 1024) to a tenth.
QString sizeText(qint64 bytes)
{
    if (bytes < 1024) {
        return QStringLiteral("%1 字节").arg(bytes);
    }
    const char *const units[] = {"KB", "MB", "GB", "TB"};
    double size = double(bytes) / 1024;
    int unit = 0;
    while (size >= 1024 && unit < 3) {
        size /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(size, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

// SQLite's own back-up of what conn reads (the file with its log) into the
// database at part, opened with flags; the name and the journal beside it
// removed when it fails.
bool backUpTo(sqlite3 *conn, const QString &part, int flags)
{
    sqlite3 *copy = nullptr;
    bool done =
        sqlite3_open_v2(QFile::encodeName(part).constData(), &copy, flags, nullptr) == SQLITE_OK;
    if (done) {
        sqlite3_backup *backup = sqlite3_backup_init(copy, "main", conn, "main");
        done = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
        done = sqlite3_backup_finish(backup) == SQLITE_OK && done;
    }
    sqlite3_close(copy);
    if (!done) {
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
    }
    return done;
}

} // namespace

QString whenKeptPairMayGo(const QString &file, const QString &log)
{
    return QStringLiteral("%1 和 %2 里有读入以前的全部内容，请留着：等财务程序用读入后的数据库"
                          "文件正常工作满一天、并且管理员已另有一份它的备份以后，才可以把这两个"
                          "文件一起移到别的磁盘或归档保存。")
        .arg(native(file), native(log));
}

QString datedCopiesOnDisk(const QStringList &names)
{
    // NAME, NAME-wal or NAME-shm, a dot, the stamp, maybe -N; and a copy cut
    // short (a desk ended while it copied), under the name it was made with.
    static const QRegularExpression stamp(QStringLiteral("^\\.\\d{8}-\\d{6}(-\\d+)?(-copying)?$"));
    // Each copy by its stamp, then the file before its log.
    QList<std::pair<QString, QString>> lines;
    QStringList seen;
    qint64 total = 0;
    bool pairs = false;
    bool others = false;
    bool cutShort = false;
    for (const QString &path : names) {
        const QFileInfo file(path);
        const QDir folder = file.dir();
        const QString name = file.fileName();
        const QFileInfoList entries =
            folder.entryInfoList({name + QStringLiteral("*")}, QDir::Files | QDir::Hidden);
        for (const QFileInfo &entry : entries) {
            const QString entryName = entry.fileName();
            QString of;
            for (const QString &base :
                 {name + QStringLiteral("-wal"), name + QStringLiteral("-shm"), name}) {
                if (entryName.startsWith(base) &&
                    stamp.match(entryName.mid(base.size())).hasMatch()) {
                    of = base;
                    break;
                }
            }
            if (of.isEmpty() || entry.isSymLink() || seen.contains(entry.absoluteFilePath())) {
                continue;
            }
            seen << entry.absoluteFilePath();
            // A file kept with its log under the same stamp is one of a pair
            // kept before a left log was read in.
            const QString suffix = entryName.mid(of.size());
            const bool unfinished = suffix.endsWith(QStringLiteral("-copying"));
            cutShort = cutShort || unfinished;
            const bool paired =
                !unfinished &&
                (of == name
                     ? QFileInfo::exists(folder.filePath(name + QStringLiteral("-wal") + suffix))
                     : of == name + QStringLiteral("-wal") &&
                           QFileInfo::exists(folder.filePath(name + suffix)));
            pairs = pairs || paired;
            others = others || (!paired && !unfinished && of != name + QStringLiteral("-shm"));
            total += entry.size();
            lines.append(
                {suffix + QLatin1Char(of == name ? '0' : '1') + entry.absoluteFilePath(),
                 QStringLiteral("%1（%2，%3）")
                     .arg(native(entry.filePath()), sizeText(entry.size()),
                          entry.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm")))});
        }
    }
    std::sort(lines.begin(), lines.end());
    QStringList listed;
    for (const auto &line : std::as_const(lines)) {
        listed << line.second;
    }
    if (listed.isEmpty()) {
        return {};
    }
    const QString name = QFileInfo(names.first()).fileName();
    QString text = QStringLiteral("\n这个数据库文件旁边有本程序以前留存的 %1 个文件，共 %2，"
                                  "占着这个磁盘的空间：\n")
                       .arg(listed.size())
                       .arg(sizeText(total)) +
                   listed.join(QLatin1Char('\n')) +
                   QStringLiteral("\n它们里面可能有别处都没有的已保存内容，请不要删除。");
    if (pairs) {
        text += QStringLiteral("名字里日期时间相同的数据库文件和日志（%1.日期时间 和 %1-wal.日期"
                               "时间）是程序异常退出后读入日志以前留存的一对：等财务程序用读入后的"
                               "数据库文件正常工作满一天、并且管理员已另有一份它的备份以后，可以把"
                               "这一对一起移到别的磁盘或归档保存，腾出空间。")
                    .arg(name);
    }
    if (others) {
        text += QStringLiteral("其余的（数据库文件在本程序运行时被移走或替换后留存的副本、改名"
                               "留存的日志）请先交给技术支持核对，再移到别的磁盘或归档保存。");
    }
    if (cutShort) {
        text += QStringLiteral("名字以 -copying 结尾的是没有复制完的不完整副本（别的财务程序正在"
                               "复制，或复制到一半被打断，例如程序被强行结束），请先交给技术支持"
                               "核对，再移到别的磁盘或归档保存。");
    }
    return text;
}

#ifdef Q_OS_UNIX

namespace {

FileRights rightsFrom(const struct stat &st)
{
    return {quint32(st.st_mode & 0777), quint32(st.st_uid), quint32(st.st_gid)};
}

// Gives the new file open as fd the rights of original: its owner and group
// where the system lets this user (the superuser may; a user keeps the file
// and may give it only a group of its own), then its mode; the group's rights
// only when the group is the original's, so that the copy is never readable
// by a user the original keeps out.
bool giveRights(int fd, const FileRights &original)
{
    if (::fchown(fd, uid_t(original.owner), gid_t(original.group)) != 0) {
        ::fchown(fd, uid_t(-1), gid_t(original.group));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        return false;
    }
    mode_t mode = mode_t(original.mode & 0777);
    if (st.st_gid != gid_t(original.group)) {
        mode &= ~mode_t(0070);
    }
    return ::fchmod(fd, mode) == 0;
}

// A new file at path readable and writable by its owner alone whatever the
// umask, opened for writing; -1 when it cannot be made (or is there).
int createPrivately(const QString &path)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 && ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        ::unlink(QFile::encodeName(path).constData());
        return -1;
    }
    return fd;
}

// Renames from to to, never over a file already at to.
bool renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return false;
    }
#endif
    // A file system without it: the name looked at just before.
    struct stat st;
    return ::lstat(b.constData(), &st) != 0 && errno == ENOENT &&
           ::rename(a.constData(), b.constData()) == 0;
}

// Copies every byte of the file open as from into the file open as to.
bool copyBytes(int from, int to)
{
#ifdef Q_OS_LINUX
    for (;;) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Nothing copied yet on a file system that cannot: byte by byte.
            if ((errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) &&
                ::lseek(to, 0, SEEK_CUR) == 0) {
                break;
            }
            return false;
        }
    }
#endif
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), size_t(buffer.size()));
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer.constData() + done, size_t(n - done));
            if (w < 0 && errno != EINTR) {
                return false;
            }
            done += w > 0 ? w : 0;
        }
    }
}

} // namespace

std::optional<FileRights> rightsOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    return rightsFrom(st);
}

std::optional<FileRights> rightsOfOpenFile(quint64 device, quint64 inode)
{
#ifdef Q_OS_LINUX
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &name : descriptors.entryList(QDir::Files | QDir::System)) {
        bool number = false;
        const int fd = name.toInt(&number);
        struct stat st;
        if (number && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            quint64(st.st_dev) == device && quint64(st.st_ino) == inode) {
            return rightsFrom(st);
        }
    }
#else
    Q_UNUSED(device);
    Q_UNUSED(inode);
#endif
    return std::nullopt;
}

bool copyWithRights(const QString &from, const QString &to)
{
    const QString part = to + QStringLiteral("-copying");
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    struct stat st;
    const int out = ::fstat(in, &st) == 0 ? createPrivately(part) : -1;
    bool done =
        out >= 0 && copyBytes(in, out) && giveRights(out, rightsFrom(st)) && ::fsync(out) == 0;
    if (out >= 0) {
        done = ::close(out) == 0 && done;
    }
    ::close(in);
    done = done && renameNoReplace(part, to);
    if (!done && out >= 0) {
        ::unlink(QFile::encodeName(part).constData());
    }
    return done;
}

bool backUpWithRights(sqlite3 *conn, const QString &to, const std::optional<FileRights> &rights)
{
    const QString part = to + QStringLiteral("-copying");
    // Made here, empty (SQLite takes an empty file for a new database), so
    // that no user but its owner may read it while SQLite writes into it (the
    // journal SQLite makes beside it gets the same rights); given the rights
    // of the file once it is whole.
    const int fd = createPrivately(part);
    if (fd < 0) {
        return false; // and a file of that name another desk makes stays
    }
    if (::close(fd) != 0 || !backUpTo(conn, part, SQLITE_OPEN_READWRITE)) {
        QFile::remove(part);
        return false;
    }
    const int copy = ::open(QFile::encodeName(part).constData(), O_RDONLY | O_CLOEXEC);
    bool done = copy >= 0 && (!rights || giveRights(copy, *rights));
    if (copy >= 0) {
        ::close(copy);
    }
    done = done && renameNoReplace(part, to);
    if (!done) {
        QFile::remove(part);
    }
    return done;
}

#else

std::optional<FileRights> rightsOf(const QString &)
{
    return std::nullopt;
}

std::optional<FileRights> rightsOfOpenFile(quint64, quint64)
{
    return std::nullopt;
}

bool copyWithRights(const QString &from, const QString &to)
{
    return QFile::copy(from, to);
}

bool backUpWithRights(sqlite3 *conn, const QString &to, const std::optional<FileRights> &)
{
    const QString part = to + QStringLiteral("-copying");
    if (!backUpTo(conn, part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) {
        return false;
    }
    if (!QFile::rename(part, to)) {
        QFile::remove(part);
        return false;
    }
    return true;
}

#endif

} // namespace fin::detail
