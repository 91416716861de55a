#include "platform/SqliteLog.h"

#include "platform/Database.h"
#include "platform/SqliteCopyCheck.h"
#include "platform/SqliteFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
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

namespace {

#ifdef Q_OS_UNIX

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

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
           QStringLiteral("请腾出磁盘空间（或请管理员查明原因）后再打开本程序。");
}

// Neither the file alone nor the file with its log passes SQLite's check.
QString bothDamagedRefusal(const QString &path)
{
    return QStringLiteral(
               "数据库文件 %1 和它旁边的日志文件 %2 都不能用：单读数据库文件，或者把日志读进去，"
               "SQLite 的完整性检查都通不过。本程序没有打开它，也没有改动任何文件。\n"
               "请这样处理：\n"
               "1. 关闭所有使用这个数据库的财务程序；\n"
               "2. 把 %1、%2 和 %3 一起移到别的文件夹留存（不要删除），交给技术支持；\n"
               "3. 把最近的备份放到 %1；\n"
               "4. 再打开本程序。")
        .arg(native(path), native(path + QStringLiteral("-wal")),
             native(path + QStringLiteral("-shm")));
}

// The folder for the copies: the system's temporary folder, or the one TMPDIR
// names when it is not there (Qt then has no temporary folder at all).
QString checkFolder()
{
    const QString temp = QDir::tempPath();
    return temp.isEmpty() ? qEnvironmentVariable("TMPDIR") : temp;
}

QString cannotCheckRefusal(const QString &path)
{
    return QStringLiteral(
               "数据库文件 %1 旁边留有一个日志文件 %2。要知道它是不是这个数据库文件的日志，本程序"
               "要先在临时文件夹 %3 里把两个文件复制一份来检查，但复制或检查没有做成（空间不够或"
               "不能写入）。本程序没有打开数据库文件，也没有改动任何文件。请腾出临时文件夹的空间后"
               "再打开本程序。")
        .arg(native(path), native(path + QStringLiteral("-wal")), native(checkFolder()));
}

QString cannotSetAsideRefusal(const QString &path, const QString &aside)
{
    return QStringLiteral(
               "数据库文件 %1 旁边留有一个日志文件 %2，它不是这个数据库文件的日志：把它读进去，"
               "数据库就会损坏。本程序想把它改名为 %3 留存，但没有成功，所以没有打开数据库文件，"
               "也没有改动任何文件。\n"
               "请关闭所有使用这个数据库的财务程序，把 %2 和 %4 移到别的文件夹留存（不要删除），"
               "再打开本程序。")
        .arg(native(path), native(path + QStringLiteral("-wal")), native(aside),
             native(path + QStringLiteral("-shm")));
}

// The log and its index, set aside under these names.
struct SetAside
{
    QString log;
    QString index;
};

// What stood at the path when the log beside it was set aside.
enum class Beside { File, EmptyFile, NoFile };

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

// Where the log's header ends, and where each frame's page image begins after
// the frame's own header.
constexpr qint64 kLogHeader = 32;
constexpr qint64 kFrameHeader = 24;
// A transaction that writes every page of a database this size or larger
// rewrote it (a VACUUM); a posting on a smaller one may touch every page.
constexpr quint32 kLeastRewritten = 16;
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
    // The database's size in pages after the last transaction, and after the
    // first.
    quint32 pagesAfter = 0;
    quint32 firstPagesAfter = 0;
    // How many transactions the log holds (each a posting of a desk, or a
    // sibling program's change).
    int transactions = 0;
    // The log itself made its database smaller (a sibling's VACUUM through
    // the log): a transaction left fewer pages than the one before, or wrote
    // every page of what it left. The most pages the log's own file had is
    // then the most any transaction left, or, past such a rewrite, any.
    bool shrinksItself = false;
    quint32 mostPagesLeft = 0;
    // How many of frames each transaction's end leaves, in order.
    std::vector<size_t> commitEnds;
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
        if (const quint32 left = bigEndian32(f + 4); left != 0) {
            QSet<quint32> written;
            for (const Frame &p : pending) {
                if (p.page <= left) {
                    written.insert(p.page);
                }
            }
            if (left >= kLeastRewritten && quint32(written.size()) == left) {
                log.shrinksItself = true;
                log.mostPagesLeft = std::numeric_limits<quint32>::max();
            } else if (log.pagesAfter != 0 && left < log.pagesAfter) {
                log.shrinksItself = true;
            }
            log.mostPagesLeft = std::max(log.mostPagesLeft, left);
            log.pagesAfter = left;
            if (log.firstPagesAfter == 0) {
                log.firstPagesAfter = log.pagesAfter;
            }
            log.frames.insert(log.frames.end(), pending.begin(), pending.end());
            pending.clear();
            log.commitEnds.push_back(log.frames.size());
            ++log.transactions;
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

// The database a log leaves after one of its transactions, as SQLite reads
// it: each page's last image among the frames up to that transaction's end,
// the file's page where the log has none.
class PagesAfterCommit
{
public:
    PagesAfterCommit(int logFd, int fileFd, const CommittedLog &log)
        : m_logFd(logFd)
        , m_fileFd(fileFd)
        , m_log(log)
    {}

    // Goes on to the state after the next transaction; returns the pages it
    // wrote.
    QSet<quint32> nextCommit()
    {
        QSet<quint32> written;
        const size_t end = m_log.commitEnds[m_commits++];
        for (; m_frames < end; ++m_frames) {
            m_images.insert(m_log.frames[m_frames].page, m_log.frames[m_frames].image);
            written.insert(m_log.frames[m_frames].page);
        }
        return written;
    }

    bool page(quint32 number, QByteArray &bytes) const
    {
        bytes.resize(qsizetype(m_log.pageSize));
        const auto image = m_images.constFind(number);
        return number != 0 &&
               (image != m_images.cend() ? readAt(m_logFd, bytes.data(), m_log.pageSize, *image)
                                         : readAt(m_fileFd, bytes.data(), m_log.pageSize,
                                                  qint64(number - 1) * m_log.pageSize));
    }

private:
    int m_logFd;
    int m_fileFd;
    const CommittedLog &m_log;
    QHash<quint32, qint64> m_images;
    size_t m_frames = 0;
    size_t m_commits = 0;
};

// SQLite's variable-length integer at p (at most 9 bytes, within end); 0
// bytes read when it runs past end.
quint64 readVarint(const uchar *p, const uchar *end, int &length)
{
    quint64 value = 0;
    for (length = 0; length < 9 && p + length < end; ++length) {
        if (length == 8) {
            value = value << 8 | p[length];
            ++length;
            return value;
        }
        value = value << 7 | (p[length] & 0x7f);
        if ((p[length] & 0x80) == 0) {
            ++length;
            return value;
        }
    }
    length = 0;
    return 0;
}

// The schema (sqlite_schema, the table whose tree begins on page 1) of a
// database as SQLite reads it from its pages.
struct Schema
{
    // The whole tree was read.
    bool read = false;
    // The schema cookie of page 1: one more with each change of the schema.
    quint32 cookie = 0;
    // Each table, index, view and trigger ("表 NAME").
    QSet<QString> objects;
    // The pages of the tree, overflow pages included.
    QSet<quint32> pages;
};

class SchemaReader
{
public:
    explicit SchemaReader(const PagesAfterCommit &pages)
        : m_pages(pages)
    {}

    Schema read()
    {
        m_schema = {};
        QByteArray first;
        if (!m_pages.page(1, first) || first.size() < 100) {
            return m_schema;
        }
        const auto *head = reinterpret_cast<const uchar *>(first.constData());
        m_usable = quint32(first.size()) - head[20];
        m_encoding = bigEndian32(head + 56);
        m_schema.cookie = bigEndian32(head + 40);
        m_schema.read = m_usable >= 480 && treePage(1, 0);
        return m_schema;
    }

private:
    // A table b-tree page of the schema and those below it.
    bool treePage(quint32 number, int depth)
    {
        QByteArray bytes;
        if (depth > 20 || m_schema.pages.contains(number) || !m_pages.page(number, bytes)) {
            return false;
        }
        m_schema.pages.insert(number);
        const auto *page = reinterpret_cast<const uchar *>(bytes.constData());
        const auto *end = page + m_usable;
        const uchar *head = page + (number == 1 ? 100 : 0);
        const bool leaf = head[0] == 0x0d;
        if (!leaf && head[0] != 0x05) {
            return false;
        }
        const int cells = head[3] << 8 | head[4];
        const uchar *pointers = head + (leaf ? 8 : 12);
        if (pointers + 2 * cells > end) {
            return false;
        }
        for (int i = 0; i < cells; ++i) {
            const quint32 at = quint32(pointers[2 * i]) << 8 | pointers[2 * i + 1];
            if (at + 4 > m_usable ||
                !(leaf ? leafCell(page + at, end) : treePage(bigEndian32(page + at), depth + 1))) {
                return false;
            }
        }
        return leaf || treePage(bigEndian32(head + 8), depth + 1);
    }

    // A row of the schema: its payload's local part, then its overflow pages.
    bool leafCell(const uchar *cell, const uchar *end)
    {
        int n = 0;
        const quint64 size = readVarint(cell, end, n);
        const uchar *at = cell + n;
        if (n == 0 || size > (1u << 30) || (readVarint(at, end, n), n == 0)) {
            return false;
        }
        at += n;
        // How much of the payload stands in the cell (SQLite's rule for a
        // table's leaf).
        const quint64 most = m_usable - 35;
        const quint64 least = (m_usable - 12) * 32 / 255 - 23;
        quint64 local = size;
        if (size > most) {
            const quint64 spread = least + (size - least) % (m_usable - 4);
            local = spread <= most ? spread : least;
        }
        if (at + local + (local < size ? 4 : 0) > end) {
            return false;
        }
        QByteArray payload(reinterpret_cast<const char *>(at), qsizetype(local));
        quint32 next = local < size ? bigEndian32(at + local) : 0;
        QByteArray overflow;
        while (quint64(payload.size()) < size) {
            if (m_schema.pages.contains(next) || !m_pages.page(next, overflow)) {
                return false;
            }
            m_schema.pages.insert(next);
            const auto *o = reinterpret_cast<const uchar *>(overflow.constData());
            payload.append(overflow.constData() + 4,
                           qsizetype(std::min<quint64>(m_usable - 4, size - payload.size())));
            next = bigEndian32(o);
        }
        return row(payload);
    }

    // The record of a schema row: type, name, table, root page, statement.
    bool row(const QByteArray &payload)
    {
        const auto *p = reinterpret_cast<const uchar *>(payload.constData());
        const auto *end = p + payload.size();
        int n = 0;
        const quint64 headerSize = readVarint(p, end, n);
        if (n == 0 || headerSize > quint64(payload.size())) {
            return false;
        }
        const uchar *type = p + n;
        quint64 offset = headerSize;
        QByteArray texts[2];
        for (QByteArray &text : texts) {
            const quint64 serial = readVarint(type, p + headerSize, n);
            if (n == 0 || serial < 13 || serial % 2 == 0) {
                return false;
            }
            type += n;
            const quint64 length = (serial - 13) / 2;
            if (offset + length > quint64(payload.size())) {
                return false;
            }
            text = payload.mid(qsizetype(offset), qsizetype(length));
            offset += length;
        }
        m_schema.objects.insert(schemaObject(texts[0], textOf(texts[1])));
        return true;
    }

    // Text in the database's encoding (1: UTF-8, 2: UTF-16le, 3: UTF-16be).
    QString textOf(const QByteArray &bytes) const
    {
        if (m_encoding != 2 && m_encoding != 3) {
            return QString::fromUtf8(bytes);
        }
        QString text;
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
            const auto a = uchar(bytes[i]);
            const auto b = uchar(bytes[i + 1]);
            text += QChar(m_encoding == 2 ? char16_t(b << 8 | a) : char16_t(a << 8 | b));
        }
        return text;
    }

    const PagesAfterCommit &m_pages;
    Schema m_schema;
    quint32 m_usable = 0;
    quint32 m_encoding = 1;
};

// The objects of the file that a transaction of the log itself dropped:
// the schema as the log leaves it after the transaction before held the
// object (the file alone, before the first), and the transaction changed
// that very schema (its page 1 carries the schema cookie one above) into one
// without it. A log of another file that would take away an object of the
// file never held it in a schema of its own: the object vanishes where the
// log's images of the schema's pages replace the file's, with no step of the
// schema's version from the file's. (A transaction that changes the schema
// twice at once, two steps, is taken for another file's: the safe side.)
QSet<QString> droppedByTheLog(int logFd, int fileFd, const CommittedLog &log)
{
    QSet<QString> dropped;
    PagesAfterCommit pages(logFd, fileFd, log);
    SchemaReader reader(pages);
    Schema before = reader.read();
    for (size_t commit = 0; commit < log.commitEnds.size(); ++commit) {
        const QSet<quint32> written = pages.nextCommit();
        if (!written.contains(1) && !written.intersects(before.pages)) {
            continue; // the schema as it was
        }
        const Schema after = reader.read();
        if (before.read && after.read && written.contains(1) && after.cookie == before.cookie + 1) {
            for (const QString &object : before.objects) {
                if (!after.objects.contains(object)) {
                    dropped.insert(object);
                }
            }
        }
        before = after;
    }
    return dropped;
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
// it, as the log's index tells. For a log that desks use or used: a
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

// True when another process holds a lock on the file at path (or when that
// cannot be told).
bool othersLock(const QString &path)
{
    const Lockers lockers = lockersOf(path);
    return !lockers.known || !lockers.processes.isEmpty();
}

// True when the programs in other processes that have the log of the file at
// path open all have that very file open too (SQLite keeps a lock on the
// file it opened while its connection is open): the log is theirs, written on
// this file. False when none has it open, or when that cannot be told.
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

// The change counter SQLite keeps in the header of page 1.
quint32 changeCounter(const QByteArray &page1)
{
    return bigEndian32(reinterpret_cast<const uchar *>(page1.constData()) + 24);
}

// Whether the file's first page can be the first page of the file the log was
// written on. A log holds the changes made to its file since the log began.
// Each image of page 1 in it carries a change counter: one more than the
// counter the writing connection last read from the file's page 1 (a
// connection that alone writes keeps writing that same number). So page 1 of
// the log's file is one of the log's images of it (a checkpoint, which writes
// the pages in order, page 1 first, copied it), or the page the log's first
// image replaced, whose counter is the first image's or one less. Without an
// image of page 1 in the log, the file's size never changed while the log was
// written: page 1 names the size the log's last transaction left. A file
// shorter than a page tells nothing.
bool firstPageFits(int logFd, int fileFd, const CommittedLog &log)
{
    QByteArray inFile(qsizetype(log.pageSize), Qt::Uninitialized);
    if (!readAt(fileFd, inFile.data(), log.pageSize, 0)) {
        return true;
    }
    const uchar *head = reinterpret_cast<const uchar *>(inFile.constData());
    const quint32 filePageSize = quint32(head[16]) << 8 | head[17];
    if (!inFile.startsWith(QByteArrayView("SQLite format 3\0", 16)) ||
        (filePageSize == 1 ? 65536u : filePageSize) != log.pageSize) {
        return false;
    }
    QByteArray inLog(qsizetype(log.pageSize), Qt::Uninitialized);
    bool firstImage = true;
    for (const Frame &frame : log.frames) {
        if (frame.page != 1) {
            continue;
        }
        if (!readAt(logFd, inLog.data(), log.pageSize, frame.image)) {
            return false;
        }
        if (inLog == inFile) {
            return true;
        }
        if (firstImage) {
            const quint32 counter = changeCounter(inLog);
            if (changeCounter(inFile) == counter || changeCounter(inFile) + 1 == counter) {
                return true;
            }
            firstImage = false;
        }
    }
    if (!firstImage) {
        return false;
    }
    // The size in the header counts only where the header says it is valid.
    const bool sizeValid = std::memcmp(head + 24, head + 92, 4) == 0;
    const quint32 pages = bigEndian32(head + 28);
    return !sizeValid || pages == 0 || pages == log.pagesAfter;
}

// True when the file's header says SQLite moves free pages to the file's end
// and cuts them off as each transaction commits (auto-vacuum, set by another
// program): a log of such a file makes it smaller.
bool autoVacuum(int fileFd)
{
    uchar field[4];
    return readAt(fileFd, field, sizeof field, 52) && bigEndian32(field) != 0;
}

// The file's size in pages as SQLite reads it: the size in its header where
// the header says that size is valid, else its length.
quint32 pagesInFile(int fileFd, qint64 length, quint32 pageSize)
{
    uchar head[100];
    if (length >= qint64(sizeof head) && readAt(fileFd, head, sizeof head, 0) &&
        std::memcmp(head + 24, head + 92, 4) == 0 && bigEndian32(head + 28) != 0) {
        return bigEndian32(head + 28);
    }
    return quint32((length + pageSize - 1) / pageSize);
}

// True when the file's page 1 is one of the log's images of it: a checkpoint
// copied it there.
bool firstPageFromLog(int logFd, int fileFd, const CommittedLog &log)
{
    for (const Frame &frame : log.frames) {
        if (frame.page == 1 && imagesInFile(logFd, fileFd, log.pageSize, {{1, frame.image}})) {
            return true;
        }
    }
    return false;
}

// The most pages the file the log was written on can count. The desk never
// vacuums, so its file never shrinks: the log's own file counted no more than
// the log's first transaction left, or, once a checkpoint copied the log's
// page 1 into it, no more than its last.
quint32 mostPagesOfOwnFile(int logFd, int fileFd, const CommittedLog &log)
{
    return firstPageFromLog(logFd, fileFd, log) ? log.pagesAfter : log.firstPagesAfter;
}

// True when a checkpoint of the log began to copy it into the file (and died:
// the file is not whole without the log). A checkpoint copies the pages in
// ascending order: the lowest page the log holds is in the file as the log's
// last image of it.
bool checkpointBegun(int logFd, int fileFd, const CommittedLog &log)
{
    const QHash<quint32, qint64> images = lastImages(log, log.frames.size());
    if (images.isEmpty()) {
        return false;
    }
    quint32 lowest = images.cbegin().key();
    for (auto it = images.cbegin(); it != images.cend(); ++it) {
        lowest = std::min(lowest, it.key());
    }
    return imagesInFile(logFd, fileFd, log.pageSize, {{lowest, images.value(lowest)}});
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

LeftLogCheck setAsideOrRefuse(const QString &path, Beside beside)
{
    SetAside aside;
    if (!setAside(path, aside)) {
        if (!QFileInfo::exists(path + QStringLiteral("-wal"))) {
            // Another desk set it aside meanwhile.
            return checkLeftLog(path, beside == Beside::NoFile);
        }
        return {cannotSetAsideRefusal(path, aside.log), {}};
    }
    return {{}, setAsideNotice(path, aside, beside)};
}

std::shared_ptr<void> showCheckNote(const QString &path)
{
    return fileCheckIndicator()
               ? fileCheckIndicator()(
                     QStringLiteral("正在检查数据库文件 %1 旁边留下的日志文件，请稍候……")
                         .arg(native(path)))
               : nullptr;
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

QString cannotKeepRefusal(const QString &path, const QString &kept)
{
    return QStringLiteral(
               "数据库文件 %1 在它旁边的日志文件 %2 最后写入以后被改动或换过。检查表明日志属于它，"
               "但把日志读进去以前，本程序要先把数据库文件原样复制为 %3 留存，复制没有做成（空间"
               "不够或不能写入）。本程序没有打开数据库文件，也没有改动任何文件。请腾出这个文件夹"
               "所在磁盘的空间后再打开本程序。")
        .arg(native(path), native(path + QStringLiteral("-wal")), native(kept));
}

// The same, where the desk may not make files in the file's folder at all.
QString cannotKeepInFolderRefusal(const QString &path, const QString &kept)
{
    return QStringLiteral(
               "数据库文件 %1 在它旁边的日志文件 %2 最后写入以后被改动或换过。检查表明日志属于它，"
               "但把日志读进去以前，本程序要先把数据库文件原样复制为 %3 留存，而运行本程序的用户"
               "不能在文件夹 %4 里新建文件。本程序没有打开数据库文件，也没有改动任何文件。请让这个"
               "用户能在这个文件夹里新建文件后再打开本程序。")
        .arg(native(path), native(path + QStringLiteral("-wal")), native(kept),
             native(QFileInfo(path).absolutePath()));
}

QString keptNotice(const QString &path, const QString &kept)
{
    return QStringLiteral(
               "数据库文件 %1 在它旁边的日志文件 %2 最后写入以后被改动或换过（例如改了权限、复制"
               "回来、解包、移动，或者用备份恢复）。检查表明这个日志属于它，本程序把日志里已保存的"
               "内容读进了数据库文件；读入以前，已把数据库文件原样复制为 %3 "
               "留存（没有删除任何文件）。"
               "若您本来要的是 %1 读入日志以前的内容（例如有意用备份恢复），请关闭所有财务程序，"
               "把 %1 和它旁边的 -wal、-shm 文件移到别的文件夹留存，再把 %3 改名为 %1。")
        .arg(native(path), native(path + QStringLiteral("-wal")), native(kept));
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

// Copies the file beside itself under a dated name, and has the copy on
// disk, before the log is read into the file; then has SQLite check the file
// with the log read in, leaving both as they were, before any desk posts.
// Refuses when it cannot keep the copy, and when the check fails (the copy is
// removed then: the file is as it was).
LeftLogCheck keepFileAndOpen(const QString &path, int transactions)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString kept = asideName(path, stamp);
    // QFile::copy writes a temporary file in the folder and renames it: a
    // copy cut short never carries the dated name.
    bool done = QFile::copy(path, kept);
    if (done) {
        const int fd = ::open(QFile::encodeName(kept).constData(), O_RDONLY | O_CLOEXEC);
        done = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        done = done && syncFolderOf(kept);
        if (!done) {
            QFile::remove(kept);
        }
    }
    if (!done) {
        const bool folderWritable =
            ::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK) == 0;
        return {folderWritable ? cannotKeepRefusal(path, kept)
                               : cannotKeepInFolderRefusal(path, kept),
                {}};
    }
    struct stat before;
    const bool known = ::stat(QFile::encodeName(path).constData(), &before) == 0;
    const InPlaceCheck check = quickCheckInPlace(path);
    if (check.told && check.found.isEmpty()) {
        return {{}, keptNotice(path, kept)};
    }
    // The check leaves the file as it was; should anything have written it
    // meanwhile, the copy kept is put back in its place.
    struct stat after;
    if (known && ::stat(QFile::encodeName(path).constData(), &after) == 0 &&
        after.st_ino == before.st_ino && sameState(after, before)) {
        QFile::remove(kept);
    } else {
        ::rename(QFile::encodeName(kept).constData(), QFile::encodeName(path).constData());
        syncFolderOf(path);
    }
    if (!check.told) {
        return {cannotCheckRefusal(path), {}};
    }
    return {failedCheckRefusal(path, check.found, transactions), {}};
}

// What the first look at the file beside a log tells.
struct FileBesideLog
{
    struct stat state
    {
    };
    // Page 1 of the file is the one the log began from.
    bool fits = false;
    // A checkpoint of the log into the file began.
    bool begun = false;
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
        return setAsideOrRefuse(path, Beside::EmptyFile);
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
    // The log's index tells of a checkpoint that stopped short at the
    // frame another desk still read, which copies not every page's last
    // image.
    beside.begun = checkpointBegun(logFd, file.fd(), committed) ||
                   checkpointInFile(path + QStringLiteral("-shm"), committed, logFd, file.fd());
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
    const bool begun = beside.begun;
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
    if (fits && !later(fileState.st_ctim, fileState.st_mtim) &&
        !later(fileState.st_ctim, logState.st_mtim) && pagesFit) {
        return {};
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
            return checkLeftLog(path, false);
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
        // A checkpoint that died copying the log into its file: the file
        // holds nothing of its own that the log does not.
        if (begun) {
            return {};
        }
        if (!stillLeft(path, logState)) {
            return checkLeftLog(path, false);
        }
        return keepFileAndOpen(path, committed.transactions);
    }
    if (check.fileSound) {
        if (!stillLeft(path, logState)) {
            return checkLeftLog(path, false);
        }
        return setAsideOrRefuse(path, Beside::File);
    }
    return {bothDamagedRefusal(path), {}};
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
        return setAsideOrRefuse(path, Beside::NoFile);
    }
    if (own.fileOpen) {
        // This program holds the file under another name: it must not be
        // opened and closed here.
        return {liveLogRefusal(path), {}};
    }
    return judgeLeftLog(path, logFd, logState, committed);
}

// A log that programs have open, beside the file at path (when fileThere).
LeftLogCheck checkLiveLog(const QString &path, bool creating, int logFd, struct stat logState,
                          const OwnUse &own, bool fileThere)
{
    const QString shmPath = path + QStringLiteral("-shm");
    struct stat fileState;
    // Desks in other processes that have this very file open use the log on
    // it, as this connection will (a crash in the middle of a checkpoint
    // included: the first of them read the log in again).
    if (!own.holdsLog && fileThere && logUsersHoldFile(path)) {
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
                return checkLeftLog(path, creating);
            }
            return {liveLogRefusal(path), {}};
        }
    }
    return {}; // desks keep writing it: it is their live log
}

#endif

} // namespace

LeftLogCheck checkLeftLog(const QString &path, bool creating)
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
            return checkLeftLog(path, creating);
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
    return checkLiveLog(path, creating, log.fd(), logState, own, fileThere);
#else
    Q_UNUSED(path);
    Q_UNUSED(creating);
    return {};
#endif
}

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
