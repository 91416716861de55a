#pragma once

// A real small disk for the tests of what the desk writes when a disk is full:
// a tmpfs of a few KiB and a few files mounted on a temporary folder, and a
// way to use up its room or its files. Mounting needs the superuser; a test
// skips with whyNot() when it cannot mount. And a file-size limit, and the
// system's temporary folder moved, for the same tests.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fin::test {

class SmallDisk
{
public:
    explicit SmallDisk(int kib = 64, int files = 64)
    {
        if (!m_mountPoint.isValid()) {
            m_whyNot = QStringLiteral("no temporary folder");
            return;
        }
        const QByteArray options =
            QStringLiteral("size=%1k,nr_inodes=%2,mode=0755").arg(kib).arg(files).toLatin1();
        if (::mount("tmpfs", QFile::encodeName(m_mountPoint.path()).constData(), "tmpfs", 0,
                    options.constData()) != 0) {
            m_whyNot = QStringLiteral("cannot mount a small tmpfs (needs the superuser): %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted) {
            ::umount2(QFile::encodeName(m_mountPoint.path()).constData(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }
    QString path(const QString &name = {}) const
    {
        return name.isEmpty() ? m_mountPoint.path() : QDir(m_mountPoint.path()).filePath(name);
    }

    // Mounts the disk again read-only, as an administrator mounts a share
    // the clerks may only read; false when that failed.
    bool makeReadOnly()
    {
        return m_mounted && ::mount("tmpfs", QFile::encodeName(m_mountPoint.path()).constData(),
                                    "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    // Uses up every byte left: a filler file grows until the disk refuses.
    void fillSpace()
    {
        const int fd = ::open(QFile::encodeName(path(QStringLiteral(".filler"))).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) {
            return;
        }
        const QByteArray block(512, 'f');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        const char one = 'f';
        while (::write(fd, &one, 1) > 0) {
        }
        ::close(fd);
    }
    // Gives back the room fillSpace used up, as a download or a back-up that
    // filled the disk ends.
    void freeSpace() { ::unlink(QFile::encodeName(path(QStringLiteral(".filler"))).constData()); }
    // Uses up every file left: empty files are made until the disk refuses.
    void fillFiles()
    {
        for (int i = 0;; ++i) {
            const int fd =
                ::open(QFile::encodeName(path(QStringLiteral(".empty%1").arg(i))).constData(),
                       O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                return;
            }
            ::close(fd);
        }
    }

private:
    QTemporaryDir m_mountPoint;
    bool m_mounted = false;
    QString m_whyNot;
};

// The file-size limit of this process lowered to a few bytes while it lives,
// as `ulimit -f` sets it for a clerk's session, with SIGXFSZ ignored so that a
// write past it fails (EFBIG) instead of ending the process. Every user,
// the superuser too, is held to it; the old limit is put back afterwards.
// (A child started meanwhile inherits it: run tools once it is gone.)
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_set = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        if (m_set) {
            m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit lower = m_old;
            lower.rlim_cur = bytes;
            m_set = ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
        }
    }
    ~FileSizeLimit()
    {
        if (m_set) {
            ::setrlimit(RLIMIT_FSIZE, &m_old);
            std::signal(SIGXFSZ, m_oldHandler);
        }
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool set() const { return m_set; }

private:
    struct rlimit m_old = {};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_set = false;
};

// TMPDIR, where the system's temporary files go, pointed at folder while it
// lives.
class TempFolderAt
{
public:
    explicit TempFolderAt(const QString &folder)
        : m_old(qgetenv("TMPDIR"))
        , m_had(qEnvironmentVariableIsSet("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~TempFolderAt()
    {
        if (m_had) {
            qputenv("TMPDIR", m_old);
        } else {
            qunsetenv("TMPDIR");
        }
    }
    TempFolderAt(const TempFolderAt &) = delete;
    TempFolderAt &operator=(const TempFolderAt &) = delete;

private:
    QByteArray m_old;
    bool m_had;
};

// A text of 40 hexadecimal digits that differs for every n: what a workbook
// or a PDF holds of it compresses little, so the file grows with it.
inline QString scrambled(int n)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::number(n), QCryptographicHash::Sha1).toHex());
}

// Runs work in a child process as the unprivileged user "nobody" (so that a
// folder's permissions hold, as they do for a clerk) and returns the text it
// returned; "(child failed)" when it could not run.
inline QString asClerk(const std::function<QString()> &work)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return QStringLiteral("(child failed)");
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        const QByteArray out = work().toUtf8();
        const bool sent = ::write(pipeFds[1], out.constData(), size_t(out.size())) == out.size();
        ::_exit(sent ? 0 : 3);
    }
    ::close(pipeFds[1]);
    QByteArray got;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) {
        got.append(buf, n);
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? QString::fromUtf8(got)
                                                         : QStringLiteral("(child failed)");
}

} // namespace fin::test
