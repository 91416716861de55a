#include "platform/SqliteLog.h"

#include "platform/SqliteFiles.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <cstring>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fin::detail {

namespace {

#ifdef Q_OS_UNIX

QString strayLogMessage(const QString &path)
{
    const QString file = QDir::toNativeSeparators(path);
    return QStringLiteral(
               "数据库文件 %1 旁边留有一个日志文件 %2，它不是这个数据库文件的日志：数据库文件是在"
               "日志最后一次写入之后才放到这里的（例如程序异常退出后又用备份恢复，或从别处复制、"
               "移来）。若把这个日志读进去，数据库会被改乱或损坏，所以本程序没有打开它，也没有改动"
               "任何文件。\n"
               "请这样处理：\n"
               "1. 关闭所有使用这个数据库的财务程序；\n"
               "2. 把 %2 复制一份留存（其中有异常退出的程序已保存、但还没写进数据库文件的内容，"
               "可供核对）；\n"
               "3. 删除 %2 和 %3；\n"
               "4. 再打开本程序。")
        .arg(file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm"));
}

// Where the log's header ends, and where each frame's page image begins after
// the frame's own header.
constexpr qint64 kLogHeader = 32;
constexpr qint64 kFrameHeader = 24;
// The bytes of the log-index file (-shm) that connections lock; every open
// connection keeps a shared lock on the last one.
constexpr off_t kShmLocks = 120;
constexpr off_t kShmLockBytes = 9;

class Descriptor
{
public:
    explicit Descriptor(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {}
    ~Descriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

quint32 bigEndian32(const uchar *p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

quint32 littleEndian32(const uchar *p)
{
    return quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | quint32(p[0]);
}

bool readAt(int fd, void *buffer, qint64 size, qint64 offset)
{
    auto *to = static_cast<char *>(buffer);
    while (size > 0) {
        const ssize_t n = ::pread(fd, to, size_t(size), off_t(offset));
        if (n <= 0) {
            return false;
        }
        to += n;
        size -= n;
        offset += n;
    }
    return true;
}

// The log's running checksum over bytes (a multiple of 8), its words read in
// the order the log's header names.
void addChecksum(bool bigEndianWords, const uchar *bytes, qint64 size, quint32 &s0, quint32 &s1)
{
    for (qint64 i = 0; i + 8 <= size; i += 8) {
        const quint32 x0 = bigEndianWords ? bigEndian32(bytes + i) : littleEndian32(bytes + i);
        const quint32 x1 =
            bigEndianWords ? bigEndian32(bytes + i + 4) : littleEndian32(bytes + i + 4);
        s0 += x0 + s1;
        s1 += x1 + s0;
    }
}

// A page image in the log: the page's number and where its bytes are.
struct Frame
{
    quint32 page = 0;
    qint64 image = 0;
};

// What SQLite would read from a log into its database: the frames of the
// log's current round (its salt), each with a good checksum, up to the last
// one that ends a transaction.
struct CommittedLog
{
    quint32 pageSize = 0;
    QByteArray salt;
    std::vector<Frame> frames;
};

CommittedLog committedLog(int fd, qint64 size)
{
    CommittedLog log;
    uchar header[kLogHeader];
    if (size < kLogHeader || !readAt(fd, header, kLogHeader, 0)) {
        return log;
    }
    const quint32 magic = bigEndian32(header);
    const quint32 pageSize = bigEndian32(header + 8);
    if ((magic & ~1u) != 0x377f0682u || bigEndian32(header + 4) != 3007000u || pageSize < 512 ||
        pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) {
        return log;
    }
    const bool bigEndianWords = (magic & 1u) != 0;
    quint32 s0 = 0;
    quint32 s1 = 0;
    addChecksum(bigEndianWords, header, 24, s0, s1);
    if (s0 != bigEndian32(header + 24) || s1 != bigEndian32(header + 28)) {
        return log;
    }
    log.pageSize = pageSize;
    log.salt = QByteArray(reinterpret_cast<const char *>(header + 16), 8);
    std::vector<uchar> frame(size_t(kFrameHeader + pageSize));
    std::vector<Frame> pending;
    for (qint64 at = kLogHeader; at + qint64(frame.size()) <= size; at += qint64(frame.size())) {
        if (!readAt(fd, frame.data(), qint64(frame.size()), at)) {
            break;
        }
        const uchar *f = frame.data();
        const quint32 page = bigEndian32(f);
        if (page == 0 || std::memcmp(f + 8, header + 16, 8) != 0) {
            break;
        }
        addChecksum(bigEndianWords, f, 8, s0, s1);
        addChecksum(bigEndianWords, f + kFrameHeader, pageSize, s0, s1);
        if (s0 != bigEndian32(f + 16) || s1 != bigEndian32(f + 20)) {
            break;
        }
        pending.push_back({page, at + kFrameHeader});
        if (bigEndian32(f + 4) != 0) {
            log.frames.insert(log.frames.end(), pending.begin(), pending.end());
            pending.clear();
        }
    }
    return log;
}

// Each page's last image among the first count frames.
QHash<quint32, qint64> lastImages(const CommittedLog &log, size_t count)
{
    QHash<quint32, qint64> images;
    for (size_t i = 0; i < count && i < log.frames.size(); ++i) {
        images.insert(log.frames[i].page, log.frames[i].image);
    }
    return images;
}

// True when the file holds each of the page images, byte for byte.
bool imagesInFile(int logFd, int fileFd, quint32 pageSize, const QHash<quint32, qint64> &images)
{
    QByteArray inLog(qsizetype(pageSize), Qt::Uninitialized);
    QByteArray inFile(qsizetype(pageSize), Qt::Uninitialized);
    for (auto it = images.cbegin(); it != images.cend(); ++it) {
        if (!readAt(logFd, inLog.data(), pageSize, it.value()) ||
            !readAt(fileFd, inFile.data(), pageSize, qint64(it.key() - 1) * pageSize) ||
            inLog != inFile) {
            return false;
        }
    }
    return true;
}

// True when another process holds a lock in the log-index file (every open
// connection does). Only for a file this program has no connection to: the
// descriptor is closed again.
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

// True when the file holds what the last checkpoint of the log copied into
// it, as the log's index tells. For a log that running desks still use: a
// checkpoint stops short at the frame another desk still reads, and then
// copies only the pages whose last frame is no later than that one.
bool checkpointInFile(const QString &shm, const CommittedLog &log, int logFd, int fileFd)
{
    const Descriptor index(shm);
    uchar head[136];
    if (index.fd() < 0 || !readAt(index.fd(), head, sizeof head, 0) ||
        std::memcmp(head, head + 48, 48) != 0 || head[12] == 0 ||
        std::memcmp(head + 32, log.salt.constData(), 8) != 0) {
        return false;
    }
    quint32 backfilled = 0;
    std::memcpy(&backfilled, head + 96, sizeof backfilled);
    if (backfilled == 0 || backfilled > log.frames.size()) {
        return false;
    }
    QHash<quint32, size_t> lastFrame;
    for (size_t i = 0; i < log.frames.size(); ++i) {
        lastFrame.insert(log.frames[i].page, i);
    }
    QHash<quint32, qint64> copied;
    for (size_t i = 0; i < backfilled; ++i) {
        if (lastFrame.value(log.frames[i].page) == i) {
            copied.insert(log.frames[i].page, log.frames[i].image);
        }
    }
    return !copied.isEmpty() && imagesInFile(logFd, fileFd, log.pageSize, copied);
}

bool later(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

bool sameState(const struct stat &a, const struct stat &b)
{
    return a.st_size == b.st_size && !later(a.st_mtim, b.st_mtim) && !later(b.st_mtim, a.st_mtim) &&
           !later(a.st_ctim, b.st_ctim) && !later(b.st_ctim, a.st_ctim);
}

#endif

} // namespace

QString strayLogRefusal(const QString &path, bool creating)
{
#ifdef Q_OS_UNIX
    const QString logPath = path + QStringLiteral("-wal");
    const QString shmPath = path + QStringLiteral("-shm");
    struct stat logState;
    if (::stat(QFile::encodeName(logPath).constData(), &logState) != 0 ||
        !S_ISREG(logState.st_mode) || logState.st_size <= kLogHeader) {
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
    const Descriptor log(logPath);
    if (log.fd() < 0) {
        return {}; // nor can SQLite read it
    }
    // A log that desks in other processes still use changes under the reading;
    // it is read again until it stood still while it was judged.
    const bool live = own.holdsLog || othersHoldIndex(shmPath);
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (::fstat(log.fd(), &logState) != 0) {
            return {};
        }
        const CommittedLog committed = committedLog(log.fd(), logState.st_size);
        if (committed.frames.empty()) {
            return {};
        }
        if (!fileThere || own.fileOpen) {
            // No file for the log, or one this program holds under another
            // name (it must not be opened and closed here).
            return strayLogMessage(path);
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
            if (imagesInFile(log.fd(), file.fd(), committed.pageSize,
                             lastImages(committed, committed.frames.size())) ||
                (live && !own.holdsLog &&
                 checkpointInFile(shmPath, committed, log.fd(), file.fd()))) {
                return {};
            }
        }
        struct stat logAfter;
        struct stat fileAfter;
        if (::fstat(log.fd(), &logAfter) == 0 &&
            ::stat(QFile::encodeName(path).constData(), &fileAfter) == 0 &&
            sameState(logAfter, logState) && sameState(fileAfter, fileState)) {
            return strayLogMessage(path);
        }
        if (!live) {
            return strayLogMessage(path);
        }
    }
    return {}; // desks keep writing it: it is their live log
#else
    Q_UNUSED(path);
    Q_UNUSED(creating);
    return {};
#endif
}

bool othersAttachedToLog(const QString &path)
{
#ifdef Q_OS_LINUX
    struct stat st;
    if (::stat(QFile::encodeName(path + QStringLiteral("-shm")).constData(), &st) != 0) {
        return false;
    }
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) {
        return true;
    }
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
            return true;
        }
    }
    return false;
#else
    Q_UNUSED(path);
    return true;
#endif
}

} // namespace fin::detail
