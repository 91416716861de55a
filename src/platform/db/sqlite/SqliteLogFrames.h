// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <vector>

#ifdef Q_OS_UNIX
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Reading the write-ahead log left beside an SQLite file: its frames, its
// transactions, the page images they leave, and what the file beside it
// holds of them (see SqliteLog.h).
namespace fin::detail {

// Where the log's header ends, and where each frame's page image begins after
// the frame's own header.
constexpr qint64 kLogHeader = 32;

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

CommittedLog committedLog(int fd, qint64 size);

// Each page's last image among the first count frames.
QHash<quint32, qint64> lastImages(const CommittedLog &log, size_t count);

// True when the file holds each of the page images, byte for byte.
bool imagesInFile(int logFd, int fileFd, quint32 pageSize, const QHash<quint32, qint64> &images);

// The objects of the file that a transaction of the log itself dropped:
// the schema as the log leaves it after the transaction before held the
// object (the file alone, before the first), and the transaction changed
// that very schema (its page 1 carries a schema cookie above that schema's:
// one step per change, several for several changes in one transaction) into
// one without it. A log of another file that would take away an object of
// the file never held it in a schema of its own: the object vanishes where
// the log's images of the schema's pages replace the file's, with no step of
// the schema's version from the file's.
QSet<QString> droppedByTheLog(int logFd, int fileFd, const CommittedLog &log);

// True when the file holds what the last checkpoint of the log copied into
// it, as the log's index tells. For a log that desks use or used: a
// checkpoint stops short at the frame another desk still reads, and then
// copies only the pages whose last frame is no later than that one.
bool checkpointInFile(const QString &shm, const CommittedLog &log, int logFd, int fileFd);

// True when the log's index says that a checkpoint copied pages of the log's
// round into its file and the file does not hold them: the file's bytes were
// put there from elsewhere since (a copy over the file in place).
bool checkpointMissing(const QString &shm, const CommittedLog &log, int logFd, int fileFd);

bool later(const struct timespec &a, const struct timespec &b);

bool sameState(const struct stat &a, const struct stat &b);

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
bool firstPageFits(int logFd, int fileFd, const CommittedLog &log);

// True when the file's header says SQLite moves free pages to the file's end
// and cuts them off as each transaction commits (auto-vacuum, set by another
// program): a log of such a file makes it smaller.
bool autoVacuum(int fileFd);

// The file's size in pages as SQLite reads it: the size in its header where
// the header says that size is valid, else its length.
quint32 pagesInFile(int fileFd, qint64 length, quint32 pageSize);

// The most pages the file the log was written on can count. The desk never
// vacuums, so its file never shrinks: the log's own file counted no more than
// the log's first transaction left, or, once a checkpoint copied the log's
// page 1 into it, no more than its last.
quint32 mostPagesOfOwnFile(int logFd, int fileFd, const CommittedLog &log);

} // namespace fin::detail

#endif
