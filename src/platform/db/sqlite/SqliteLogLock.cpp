#include "platform/db/sqlite/SqliteLogLock.h"

#include "platform/db/sqlite/SqliteKeptCopies.h"
#include "platform/db/sqlite/SqliteLog.h"
#include "platform/db/sqlite/SqliteLogFrames.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fin::detail {

#ifdef Q_OS_UNIX

namespace {

// The bytes of the log-index file (-shm) that connections lock; every open
// connection keeps a shared lock on the last one.
constexpr off_t kShmLocks = 120;

constexpr off_t kShmLockBytes = 9;

// The other processes holding a lock on the file at path, as the system's
// lock table says; none when it names no file. Opens nothing: closing a
// descriptor of a file drops this program's own locks on it. Empty when the
// table cannot be read (known false).
struct Lockers
{
    bool known = false;
    QSet<QByteArray> processes;
};

Lockers lockersOf(const QString &path)
{
    Lockers lockers;
#ifdef Q_OS_LINUX
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        lockers.known = true;
        return lockers;
    }
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) {
        return lockers;
    }
    lockers.known = true;
    const QByteArray inode = ':' + QByteArray::number(qulonglong(st.st_ino));
    const QByteArray self = QByteArray::number(qlonglong(::getpid()));
    // "1: POSIX  ADVISORY  READ 4711 08:01:123456 128 128", a waiting lock
    // with "->" after the number.
    for (const QByteArray &line : locks.readAll().split('\n')) {
        QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 1 && f[1] == "->") {
            f.removeAt(1);
        }
        if (f.size() >= 6 && f[5].endsWith(inode) && f[4] != self) {
            lockers.processes.insert(f[4]);
        }
    }
#else
    Q_UNUSED(path);
#endif
    return lockers;
}

// Why the lock between desks cannot be taken, as the refusal says it.
enum class LockTrouble {
    // The lock file is there, readable only by the user whose desk left it.
    OtherUsers,
    // The name of the lock file is a link to no file.
    BrokenLink,
    // The lock file cannot be made (disk full, too many open files, …).
    CannotMake,
};

// The lock between desks cannot be taken: nothing was looked at.
QString lockLeftRefusal(const QString &path, const QString &lock, LockTrouble trouble)
{
    const QString start =
        QStringLiteral("数据库文件 %1 旁边留有一个日志文件 %2，要检查它，本程序要先锁住锁文件 "
                       "%3（同一时间只让一台财务程序检查），")
            .arg(native(path), native(path + QStringLiteral("-wal")), native(lock));
    const QString unchanged = QStringLiteral("本程序没有打开数据库文件，也没有改动任何文件。\n");
    switch (trouble) {
    case LockTrouble::OtherUsers:
        return start +
               QStringLiteral("但运行本程序的用户打不开这个锁文件：它是别的用户的财务程序异常退出"
                              "时留下的，只有那个用户能读。") +
               unchanged +
               QStringLiteral("请让管理员把 %1 移到别的文件夹（它不含任何数据），或者让那个用户"
                              "打开一次本程序（那时它会被取走），再打开本程序。")
                   .arg(native(lock));
    case LockTrouble::BrokenLink:
        return start + QStringLiteral("但这个名字是一个指向不存在的文件的链接，锁不住。") +
               unchanged +
               QStringLiteral("请让管理员把 %1 移到别的文件夹（它不含任何数据），再打开本程序。")
                   .arg(native(lock));
    case LockTrouble::CannotMake:
        break;
    }
    return start + QStringLiteral("但本程序建不了这个锁文件（例如磁盘已满）。") + unchanged +
           QStringLiteral("请腾出磁盘空间（或请管理员查明原因）后再打开本程序。") +
           datedCopiesOnDisk({path});
}

} // namespace

bool othersHoldIndex(const QString &shm)
{
    const Descriptor index(shm);
    if (index.fd() < 0) {
        return false;
    }
    struct flock lock
    {
    };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kShmLocks;
    lock.l_len = kShmLockBytes;
    return ::fcntl(index.fd(), F_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

bool othersLock(const QString &path)
{
    const Lockers lockers = lockersOf(path);
    return !lockers.known || !lockers.processes.isEmpty();
}

bool logUsersHoldFile(const QString &path)
{
    const Lockers index = lockersOf(path + QStringLiteral("-shm"));
    const Lockers file = lockersOf(path);
    if (!index.known || !file.known || index.processes.isEmpty()) {
        return false;
    }
    for (const QByteArray &process : index.processes) {
        if (!file.processes.contains(process)) {
            return false;
        }
    }
    return true;
}

#endif

LogCheckLock::LogCheckLock(const QString &path)
{
#ifdef Q_OS_UNIX
    if (!QFileInfo::exists(path + QStringLiteral("-wal"))) {
        return;
    }
    m_name = path + QStringLiteral("-check.lock");
    const QByteArray name = QFile::encodeName(m_name);
    std::shared_ptr<void> busy;
    int unheld = 0;
    for (;;) {
        // Read-only: a lock needs no more. Readable by everyone whatever the
        // desk's umask, so that a desk of another user can take it in a
        // shared folder, also once this desk died and left it there.
        int fd = ::open(name.constData(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        LockTrouble trouble = LockTrouble::OtherUsers;
        if (fd >= 0) {
            ::fchmod(fd, 0644);
        } else if (errno == EACCES || errno == EPERM || errno == EROFS) {
            // A folder this user may not make files in (no lock file stands
            // there: that would have said so first). Looked at without the
            // lock, which is sound: the look changes nothing a desk holding
            // the lock relies on. Setting the log aside and keeping a dated
            // copy need new names in this folder, so they fail and refuse;
            // what is left is opening the file as SQLite does after any
            // crash, which a desk holding the lock sees as a live log.
            return;
        } else if (errno != EEXIST) {
            // Not to be made now (a full disk, no descriptors left, …): the
            // log is not looked at without the lock.
            m_refusal = lockLeftRefusal(path, m_name, LockTrouble::CannotMake);
            return;
        } else {
            fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) {
                struct stat link;
                if (::lstat(name.constData(), &link) != 0) {
                    continue; // let go of meanwhile
                }
                trouble = LockTrouble::BrokenLink;
            }
        }
        if (fd < 0) {
            // A desk that just made it makes it readable, then locks it: a
            // lock file nobody holds is looked at for a while.
            const Lockers lockers = lockersOf(m_name);
            unheld = !lockers.known || lockers.processes.isEmpty() ? unheld + 1 : 0;
            if (unheld > 25) {
                // Left by a desk of another user that died holding it, made
                // only for that user, or a link to no file: it cannot be
                // taken, and is not to be skipped.
                m_refusal = lockLeftRefusal(path, m_name, trouble);
                return;
            }
            // Another desk holds it: waited for until it lets go.
            if (!busy) {
                busy = showCheckNote(path);
            }
            ::usleep(20000);
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (!busy) {
                busy = showCheckNote(path);
            }
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
        // The desk that held it removes the file as it lets go: a lock on
        // the file removed counts for nothing, the lock is taken anew.
        struct stat held;
        struct stat named;
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
#else
    Q_UNUSED(path);
#endif
}

QString LogCheckLock::refusal() const
{
    return m_refusal;
}

LogCheckLock::~LogCheckLock()
{
#ifdef Q_OS_UNIX
    if (m_fd >= 0) {
        ::unlink(QFile::encodeName(m_name).constData());
        ::close(m_fd);
    }
#endif
}

bool othersAttachedToLog(const QString &path)
{
#ifdef Q_OS_UNIX
    return othersLock(path + QStringLiteral("-shm"));
#else
    Q_UNUSED(path);
    return true;
#endif
}

} // namespace fin::detail
