#include "platform/db/sqlite/SqliteLogFrames.h"

#include "platform/db/sqlite/SqliteCopyCheck.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <limits>

#ifdef Q_OS_UNIX

namespace fin::detail {

namespace {

constexpr qint64 kFrameHeader = 24;

// A transaction that writes every page of a database this size or larger
// rewrote it (a VACUUM); a posting on a smaller one may touch every page.
constexpr quint32 kLeastRewritten = 16;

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
        // Compared as lengths: a pointer past the page's end is not even
        // formed.
        if (2 * cells > end - pointers) {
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
        if (local + (local < size ? 4 : 0) > quint64(end - at)) {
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

// The change counter SQLite keeps in the header of page 1.
quint32 changeCounter(const QByteArray &page1)
{
    return bigEndian32(reinterpret_cast<const uchar *>(page1.constData()) + 24);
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

} // namespace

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

QHash<quint32, qint64> lastImages(const CommittedLog &log, size_t count)
{
    QHash<quint32, qint64> images;
    for (size_t i = 0; i < count && i < log.frames.size(); ++i) {
        images.insert(log.frames[i].page, log.frames[i].image);
    }
    return images;
}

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
        if (before.read && after.read && written.contains(1) && after.cookie > before.cookie) {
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

namespace {

// The page images the last checkpoint of the log copied into its file, as the
// log's index tells: each page whose last frame of the log is one the
// checkpoint reached. None when the index is not the log's (another round) or
// no checkpoint copied anything of this round.
QHash<quint32, qint64> checkpointedImages(const QString &shm, const CommittedLog &log)
{
    const Descriptor index(shm);
    uchar head[136];
    if (index.fd() < 0 || !readAt(index.fd(), head, sizeof head, 0) ||
        std::memcmp(head, head + 48, 48) != 0 || head[12] == 0 ||
        std::memcmp(head + 32, log.salt.constData(), 8) != 0) {
        return {};
    }
    quint32 backfilled = 0;
    std::memcpy(&backfilled, head + 96, sizeof backfilled);
    if (backfilled == 0 || backfilled > log.frames.size()) {
        return {};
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
    return copied;
}

} // namespace

bool checkpointInFile(const QString &shm, const CommittedLog &log, int logFd, int fileFd)
{
    const QHash<quint32, qint64> copied = checkpointedImages(shm, log);
    return !copied.isEmpty() && imagesInFile(logFd, fileFd, log.pageSize, copied);
}

bool checkpointMissing(const QString &shm, const CommittedLog &log, int logFd, int fileFd)
{
    const QHash<quint32, qint64> copied = checkpointedImages(shm, log);
    return !copied.isEmpty() && !imagesInFile(logFd, fileFd, log.pageSize, copied);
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

bool autoVacuum(int fileFd)
{
    uchar field[4];
    return readAt(fileFd, field, sizeof field, 52) && bigEndian32(field) != 0;
}

quint32 pagesInFile(int fileFd, qint64 length, quint32 pageSize)
{
    uchar head[100];
    if (length >= qint64(sizeof head) && readAt(fileFd, head, sizeof head, 0) &&
        std::memcmp(head + 24, head + 92, 4) == 0 && bigEndian32(head + 28) != 0) {
        return bigEndian32(head + 28);
    }
    return quint32((length + pageSize - 1) / pageSize);
}

quint32 mostPagesOfOwnFile(int logFd, int fileFd, const CommittedLog &log)
{
    return firstPageFromLog(logFd, fileFd, log) ? log.pagesAfter : log.firstPagesAfter;
}

} // namespace fin::detail

#endif
