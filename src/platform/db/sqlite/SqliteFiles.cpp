#include "platform/db/sqlite/SqliteFiles.h"
#include "platform/db/sqlite/SqliteKeptCopies.h"

#include "platform/base/LinkChain.h"
#include "platform/base/Shell.h"
#include "platform/db/Database.h"
#include "platform/db/DbFailure.h"
#include "platform/db/sqlite/SqliteLog.h"
#include "platform/db/sqlite/SqliteLogFrames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <cstring>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <sqlite3.h>

namespace fin {

#ifndef Q_OS_UNIX
namespace detail {
// Where a log's header ends (SqliteLogFrames.h, on Unix).
constexpr qint64 kLogHeader = 32;
} // namespace detail
#endif

namespace {

// The SQLite databases open in this program, one entry per connection.
struct OpenSqliteFiles
{
    QMutex mutex;
    QList<const detail::OpenFileEntry *> entries;
};

OpenSqliteFiles &openSqliteFiles()
{
    static OpenSqliteFiles open;
    return open;
}

// Two names of one file: the same device and inode when both are there, else
// (a journal made and removed with each transaction) the same resolved name.
bool sameFile(const QString &a, const QString &b)
{
    if (const auto identity = detail::fileIdentity(a);
        identity && identity == detail::fileIdentity(b)) {
        return true;
    }
    return detail::sqliteFileName(a) == detail::sqliteFileName(b);
}

} // namespace

namespace detail {

QString sqliteFileName(const QString &path)
{
    const QFileInfo target = linkChainEnd(path).value_or(QFileInfo(path));
    const QString folder = QDir(target.absolutePath()).canonicalPath();
    return (folder.isEmpty() ? target.absolutePath() : folder) + QLatin1Char('/') +
           target.fileName();
}

QString shellWord(const QString &path)
{
#ifdef Q_OS_WIN
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
#else
    QString word = path;
    word.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + word + QLatin1Char('\'');
#endif
}

namespace {

// How many names the file at path has; 1 when it is not there or not a
// regular file.
quint64 namesOf(const QString &path)
{
    quint64 names = 1;
#ifdef Q_OS_WIN
    const HANDLE file =
        CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), 0,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(file, &info) != 0) {
            names = info.nNumberOfLinks;
        }
        CloseHandle(file);
    }
#else
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        names = quint64(st.st_nlink);
    }
#endif
    return names;
}

// A file name as an argument of a dot-command of SQLite's shell: in double
// quotes, within which that shell reads \\ and \" as the characters (on
// Windows, inside cmd's double quotes, in single quotes).
QString sqliteShellWord(const QString &path)
{
#ifdef Q_OS_WIN
    return QLatin1Char('\'') + QDir::toNativeSeparators(path) + QLatin1Char('\'');
#else
    QString word = path;
    word.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    word.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + word + QLatin1Char('"');
#endif
}

// How to give the file at path one name again without losing a posting,
// whichever name's log holds them: every program closed (a desk leaves its
// log beside the name it used while the file has two: SqliteFileWatch::
// keepLogWhileNamed), the file copied together with what the one log left
// holds (SQLite's own back-up, reading that name read-only, so that nothing
// is folded into the file), the copy checked, and put in place of every
// name. Two logs, or a copy SQLite does not find sound, stop the steps: the
// logs were written over different states of the file. Each command is a
// line of its own, every path quoted for the shell it is typed into.
QString oneNameSteps(const QString &path)
{
    // A line break (or another control character) in the path would split a
    // command over lines that each look like a command of their own, the
    // tail of a folder's name among them: no command is printed then.
    if (std::any_of(path.cbegin(), path.cend(),
                    [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; })) {
        return QStringLiteral(
            "这个文件的路径里有换行等控制字符，命令无法一行一条地原样复制执行，所以这里不列出"
            "命令。请关闭所有使用这个数据库的程序，不要移动或删除任何文件，交给技术支持让它"
            "只有一个名字。");
    }
    const QString file = QDir::toNativeSeparators(path);
    const QString copy = QDir::toNativeSeparators(path + QStringLiteral(".new"));
    const QString log = QDir::toNativeSeparators(path + QStringLiteral("-wal"));
    const QFileInfo logInfo(path + QStringLiteral("-wal"));
    const QString logNow = logInfo.exists() && logInfo.size() > 0
                               ? QStringLiteral("现在 %1 旁边有日志文件 %2").arg(file, log)
                               : QStringLiteral("现在 %1 旁边没有日志文件 %2").arg(file, log);
#ifdef Q_OS_WIN
    const QString names = QStringLiteral("fsutil hardlink list %1").arg(shellWord(path));
    const QString move = QStringLiteral("move %1 %2");
#else
    const QString names =
        QStringLiteral(
            "find / -samefile %1 -exec sh -c 'for n; do test -s \"$n-wal\" || continue; "
            "if test -n \"$(find \"$n\" -prune -newer \"$n-wal\")\"; then printf "
            "\"不要继续：%s\\n\" \"$n\"; else printf \"%s\\n\" \"$n\"; fi; done; exit 0' sh {} "
            "+ 2>/dev/null")
            .arg(shellWord(path));
    const QString move = QStringLiteral("mv %1 %2");
#endif
    return QStringLiteral(
               "请照下面的步骤让它只有一个名字（照做不会丢失已保存的内容；每条命令单独一行，原样"
               "复制到命令行执行）：\n"
               "1. 关闭所有使用这个数据库的程序（每一台电脑上的财务程序，以及别的程序）；\n"
               "2. 找出这个文件旁边有日志文件的名字（名字后面加 -wal，且不是 0 字节；%1）：\n"
               "%2\n"
               "它列出的就是这些名字。若一个也没有列出，下面的“那个名字”就是 %3；若只列出一个，"
               "就是它；若列出的不止一个，或者有一行以“不要继续”开头（那个名字的日志写好以后，"
               "数据库文件又被别的名字写过，日志已对不上它），请不要继续，交给技术支持；\n"
               "3. 把数据库连同那个名字的日志里已保存的内容复制成新文件 %4，并让 SQLite 检查它"
               "（若那个名字不是 %3，把下面第一个 %5 换成那个名字，同样用引号括起来）：\n"
               "sqlite3 -readonly %5 %6 && sqlite3 %7 \"PRAGMA integrity_check\"\n"
               "只有它最后只显示一行 ok，才能做下一步；若显示 Error（例如 database disk image is "
               "malformed）或别的内容，请不要继续：把 %4 移到别的文件夹，交给技术支持（已保存的"
               "内容都还在原来的文件和日志里）；\n"
               "4. 把这个文件的每个名字，连同每个名字旁边的 -wal、-shm 文件，都移到别的文件夹留存"
               "（不要删除），交给技术支持核对；\n"
               "5. 把 %4 改名为 %3：\n"
               "%8\n"
               "再打开本程序。")
        .arg(logNow, names, file, copy, shellWord(path),
             shellWord(QStringLiteral(".backup ") + sqliteShellWord(path + QStringLiteral(".new"))),
             shellWord(path + QStringLiteral(".new")),
             move.arg(shellWord(path + QStringLiteral(".new")), shellWord(path)));
}

} // namespace

QString moreNamesRefusal(const QString &path)
{
    const quint64 names = namesOf(path);
    if (names <= 1) {
        return {};
    }
    return QStringLiteral(
               "数据库文件 %1 还有别的名字（硬链接：同一个文件共有 %2 个名字）。SQLite 按打开时用的"
               "名字在文件旁边放日志，一个文件有几个名字就会有几个日志：从不同名字打开的程序看不到"
               "彼此保存的内容，一个名字的日志还会被读进另一个名字已保存的内容之上，已保存的内容会"
               "丢失。所以本程序没有打开它，也没有改动任何文件。\n")
               .arg(QDir::toNativeSeparators(path))
               .arg(names) +
           oneNameSteps(path);
}

QString moreNamesPostingRefusal(const QString &path)
{
    const quint64 names = namesOf(path);
    if (names <= 1) {
        return {};
    }
    return QStringLiteral(
               "数据库文件 %1 在本程序打开以后有了别的名字（硬链接：同一个文件现在共有 %2 个"
               "名字）。从别的名字打开的程序看不到本程序保存的内容，还会把它盖掉，所以本次操作没有"
               "保存；有别的名字期间，本程序不再保存任何操作。\n")
               .arg(QDir::toNativeSeparators(path))
               .arg(names) +
           oneNameSteps(path);
}

std::optional<FileIdentity> fileIdentity(const QString &path)
{
#ifdef Q_OS_WIN
    // A handle that asks for no access and shares everything: it neither
    // blocks nor drops anyone's lock on the file.
    const HANDLE file =
        CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), 0,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!known) {
        return std::nullopt;
    }
    return FileIdentity{info.dwVolumeSerialNumber,
                        (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
#else
    // stat, not open: closing a descriptor of the database would drop the
    // program's locks on it.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    return FileIdentity{quint64(st.st_dev), quint64(st.st_ino)};
#endif
}

QString sqliteUri(const ConnectionSpec &spec)
{
    QUrl url = QUrl::fromLocalFile(sqliteFileName(spec.database));
    url.setQuery(spec.createFile ? QStringLiteral("mode=rwc") : QStringLiteral("mode=rw"));
    return url.toString(QUrl::FullyEncoded);
}

OpenFileEntry::OpenFileEntry(const QString &file)
    : m_file(sqliteFileName(file))
    , m_path(QFileInfo(file).absoluteFilePath())
    , m_identity(fileIdentity(m_path))
{
    QMutexLocker lock(&openSqliteFiles().mutex);
    openSqliteFiles().entries.append(this);
}

OpenFileEntry::~OpenFileEntry()
{
    QMutexLocker lock(&openSqliteFiles().mutex);
    openSqliteFiles().entries.removeOne(this);
}

bool OpenFileEntry::inPlace() const
{
    return m_identity && fileIdentity(m_path) == m_identity;
}

QString dateStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

QString datedName(const QString &name, const QString &stamp)
{
    QString dated = name + QLatin1Char('.') + stamp;
    for (int n = 2; QFileInfo::exists(dated) || QFileInfo(dated).isSymLink(); ++n) {
        dated = name + QLatin1Char('.') + stamp + QLatin1Char('-') + QString::number(n);
    }
    return dated;
}

OwnUse ownUseOf(const QString &path)
{
    const QString name = sqliteFileName(path);
    const auto file = fileIdentity(name);
    const auto log = fileIdentity(name + QStringLiteral("-shm"));
    OwnUse use;
    QMutexLocker lock(&openSqliteFiles().mutex);
    for (const OpenFileEntry *entry : std::as_const(openSqliteFiles().entries)) {
        const bool samePath = entry->file() == name;
        const bool sameLog = log && fileIdentity(entry->file() + QStringLiteral("-shm")) == log;
        const bool sameFile = file && entry->identity() == file;
        if (samePath || sameLog || sameFile) {
            use.holdsLog = use.holdsLog || samePath || sameLog;
            use.fileOpen = use.fileOpen || sameFile;
            use.inPlace = use.inPlace || (sameFile && entry->inPlace());
        }
    }
    return use;
}

namespace {

// The change counter of a database's page 1 (its header, offset 24); 0 for
// what is too short to hold one.
quint32 counterOf(const QByteArray &page1)
{
    if (page1.size() < 28) {
        return 0;
    }
    const auto *p = reinterpret_cast<const uchar *>(page1.constData()) + 24;
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

// Page 1 of the file the connection conn has open, read through the
// connection's own descriptor of it: as many bytes as its header's page size
// (fewer where the file is shorter, none where it cannot be read).
QByteArray firstPageThrough(sqlite3 *conn)
{
    sqlite3_file *file = nullptr;
    if (!conn ||
        sqlite3_file_control(conn, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || !file->pMethods) {
        return {};
    }
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK || size < 100) {
        return QByteArray(int(qMax<sqlite3_int64>(size, 0)), '\0');
    }
    QByteArray head(100, Qt::Uninitialized);
    if (file->pMethods->xRead(file, head.data(), 100, 0) != SQLITE_OK) {
        return {};
    }
    const auto *h = reinterpret_cast<const uchar *>(head.constData());
    const int pageSize = h[16] == 0 && h[17] == 1 ? 65536 : int(h[16]) << 8 | h[17];
    const int length = int(qMin<sqlite3_int64>(qMax(pageSize, 100), size));
    QByteArray page(length, Qt::Uninitialized);
    if (file->pMethods->xRead(file, page.data(), length, 0) != SQLITE_OK) {
        return {};
    }
    return page;
}

#ifdef Q_OS_UNIX

// The round of the log beside the file (its header's salt), and, when asked,
// its committed images of page 1 in order; no salt without a log of frames.
struct LogRound
{
    QByteArray salt;
    std::vector<QByteArray> firstPages;
};

LogRound logRound(const QString &file, bool images)
{
    LogRound round;
    // The log is no file SQLite locks: a descriptor of it may be closed.
    const Descriptor log(file + QStringLiteral("-wal"));
    struct stat st;
    if (log.fd() < 0 || ::fstat(log.fd(), &st) != 0 || st.st_size <= kLogHeader) {
        return round;
    }
    if (!images) {
        QByteArray head(int(kLogHeader), Qt::Uninitialized);
        if (::pread(log.fd(), head.data(), size_t(kLogHeader), 0) == kLogHeader) {
            round.salt = head.mid(16, 8);
        }
        return round;
    }
    const CommittedLog committed = committedLog(log.fd(), st.st_size);
    round.salt = committed.salt;
    for (const Frame &frame : committed.frames) {
        if (frame.page != 1) {
            continue;
        }
        QByteArray image(int(committed.pageSize), Qt::Uninitialized);
        if (::pread(log.fd(), image.data(), committed.pageSize, frame.image) !=
            qint64(committed.pageSize)) {
            break;
        }
        round.firstPages.push_back(image);
    }
    return round;
}

#endif

} // namespace

// The log's round is read before page 1, never after: a checkpoint that went
// through the whole log and a writer that began the next round in between
// would otherwise tie page 1 of the round before to the new round, whose
// images it is not among.
void FileBytesWatch::take(sqlite3 *conn, const QString &file)
{
    m_file = sqliteFileName(file);
#ifdef Q_OS_UNIX
    m_salt = logRound(m_file, false).salt;
#endif
    m_page1 = firstPageThrough(conn);
}

bool FileBytesWatch::own(sqlite3 *conn)
{
#ifdef Q_OS_UNIX
    if (m_foreign) {
        return false;
    }
    const QByteArray salt = logRound(m_file, false).salt;
    const auto fits = [&](const QByteArray &now) {
        if (now == m_page1 || m_page1.size() < 100) {
            return true; // the same, or a new file: nothing of it was read yet
        }
        if (now.size() < 100 || counterOf(now) < counterOf(m_page1)) {
            return false;
        }
        const LogRound round = logRound(m_file, true);
        const auto &images = round.firstPages;
        if (round.salt.isEmpty() || round.salt != m_salt) {
            return true;
        }
        // Forward only: past the round's first image equal to B (page 1 may
        // come back to the same bytes later in the round).
        const auto b = std::find(images.cbegin(), images.cend(), m_page1);
        return std::find(b == images.cend() ? images.cbegin() : b, images.cend(), now) !=
               images.cend();
    };
    QByteArray now = firstPageThrough(conn);
    bool own = fits(now);
    // Page 1 read while a checkpoint wrote it may be half old, half new: judged
    // again while it reads differently each time.
    for (int again = 0; !own && again < 5; ++again) {
        const QByteArray next = firstPageThrough(conn);
        if (next == now) {
            break;
        }
        now = next;
        own = fits(now);
    }
    if (!own) {
        m_foreign = true;
        return false;
    }
    m_page1 = now;
    m_salt = salt;
    return true;
#else
    Q_UNUSED(conn);
    return true;
#endif
}

FileContentGuard::FileContentGuard(sqlite3 *conn, const QString &path, bool made)
    : m_file(sqliteFileName(path))
    , m_checked(made)
{
    m_bytes.take(conn, m_file);
    if (made) {
        noteCheckedFile(m_file);
    }
}

QString FileContentGuard::postingRefusal(sqlite3 *conn)
{
    if (!m_refusal.isEmpty()) {
        return m_refusal;
    }
    if (!m_bytes.own(conn)) {
        m_overwritten = true;
        m_told = true;
        m_refusal = overwrittenRefusal(m_file, keepLogCopy());
        return m_refusal;
    }
    if (!m_checked && !checkedBefore(m_file)) {
        QStringList found;
        bool told = false;
        {
            const std::shared_ptr<void> busy = showBusyNote(
                QStringLiteral("正在检查数据库文件 %1（本程序第一次在这个文件里保存），请稍候……")
                    .arg(native(m_file)));
            sqlite3_stmt *quick = nullptr;
            int rc = sqlite3_prepare_v2(conn, "PRAGMA quick_check(20)", -1, &quick, nullptr);
            while (rc == SQLITE_OK || rc == SQLITE_ROW) {
                rc = sqlite3_step(quick);
                if (rc == SQLITE_ROW) {
                    const auto *text =
                        reinterpret_cast<const char *>(sqlite3_column_text(quick, 0));
                    if (!text || std::strcmp(text, "ok") != 0) {
                        found << QString::fromUtf8(text ? text : "?");
                    }
                }
            }
            if (rc == SQLITE_DONE) {
                told = true;
            } else if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB) {
                told = true;
                found << QString::fromUtf8(sqlite3_errmsg(conn));
            }
            sqlite3_finalize(quick);
        }
        if (!told) {
            return {}; // nothing known: checked again at the next posting
        }
        if (!found.isEmpty()) {
            m_refusal = unsoundFileRefusal(m_file, found);
            return m_refusal;
        }
        noteCheckedFile(m_file);
    }
    m_checked = true;
    return {};
}

QString FileContentGuard::keepLogCopy()
{
    const QString log = m_file + QStringLiteral("-wal");
    if (!m_keptLog.isEmpty() || QFileInfo(log).size() <= kLogHeader) {
        return m_keptLog;
    }
    const QString kept = datedName(log, dateStamp());
    // Made under a name of its own first: a copy cut short never carries the
    // name. The copy has the log's rights, its owner and group included.
    if (copyWithRights(log, kept)) {
        m_keptLog = kept;
    }
    return m_keptLog;
}

bool FileContentGuard::closing(sqlite3 *conn)
{
    if (!m_overwritten && m_bytes.own(conn)) {
        return false;
    }
    m_overwritten = true;
    sqlite3_db_config(conn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return true;
}

QString FileContentGuard::closed()
{
    const QString log = m_file + QStringLiteral("-wal");
    const bool inUse = othersAttachedToLog(m_file);
    if (QFileInfo(log).size() <= kLogHeader) {
        // Nothing of it could have gone into the file.
        return m_told ? QString() : overwrittenClosingNotice(m_file, m_keptLog, inUse);
    }
    if (!inUse) {
        QFile live(log);
        QFile kept(m_keptLog);
        const bool same = !m_keptLog.isEmpty() && live.open(QIODevice::ReadOnly) &&
                          kept.open(QIODevice::ReadOnly) && live.readAll() == kept.readAll();
        live.close();
        if (same) {
            // The copy kept at the refusal holds it, byte for byte.
            QFile::remove(log);
        } else {
            const QString aside = datedName(log, dateStamp());
            if (QFile::rename(log, aside)) {
                m_keptLog = aside;
                m_told = false;
            }
        }
    } else if (m_keptLog.isEmpty()) {
        keepLogCopy();
    }
    return m_told ? QString() : overwrittenClosingNotice(m_file, m_keptLog, inUse);
}

namespace {

// The record of the files found sound (checkedBefore): in the desk's data
// folder, a line for each.
QString checkedRecord()
{
    return appDataFolder() + QStringLiteral("/sqlite-files-checked");
}

// The file at path now, as the record names it: device, inode and the time
// it was made ("-" where the system does not say); empty when it is not
// there.
QByteArray recordLine(const QString &path)
{
#ifdef Q_OS_LINUX
    struct statx st;
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_INO | STATX_BTIME, &st) !=
        0) {
        return {};
    }
    const QByteArray made = (st.stx_mask & STATX_BTIME) != 0
                                ? QByteArray::number(qint64(st.stx_btime.tv_sec)) + '.' +
                                      QByteArray::number(st.stx_btime.tv_nsec)
                                : QByteArray("-");
    return QByteArray::number(quint64(makedev(st.stx_dev_major, st.stx_dev_minor))) + ' ' +
           QByteArray::number(quint64(st.stx_ino)) + ' ' + made;
#else
    const auto identity = fileIdentity(path);
    if (!identity) {
        return {};
    }
    return QByteArray::number(identity->volume) + ' ' + QByteArray::number(identity->file) + " -";
#endif
}

} // namespace

bool checkedBefore(const QString &path)
{
    const QByteArray line = recordLine(path);
    QFile record(checkedRecord());
    if (line.isEmpty() || !record.open(QIODevice::ReadOnly)) {
        return false;
    }
    while (!record.atEnd()) {
        if (record.readLine().trimmed() == line) {
            return true;
        }
    }
    return false;
}

void noteCheckedFile(const QString &path)
{
    const QByteArray line = recordLine(path);
    if (line.isEmpty() || checkedBefore(path)) {
        return;
    }
    // The record holds the files noted last, and for each device and inode
    // only the file now there: a line of a file whose inode number went to
    // another file is dropped. A file dropped is only checked again.
    constexpr int kKept = 256;
    const QByteArray inode = line.left(line.lastIndexOf(' ') + 1);
    QList<QByteArray> lines;
    {
        QFile old(checkedRecord());
        if (old.open(QIODevice::ReadOnly)) {
            for (const QByteArray &l : old.readAll().split('\n')) {
                if (!l.trimmed().isEmpty() && !l.startsWith(inode)) {
                    lines << l.trimmed();
                }
            }
        }
    }
    lines << line;
    if (lines.size() > kKept) {
        lines.remove(0, lines.size() - kKept);
    }
    // Written whole under a name of its own and then renamed: desks of the
    // same user noting files at once leave a whole record (one line may be
    // lost, and that file checked again).
    QSaveFile record(checkedRecord());
    if (record.open(QIODevice::WriteOnly)) {
        record.write(lines.join('\n') + '\n');
        record.commit();
    }
}

QString overwrittenRefusal(const QString &path, const QString &keptLog)
{
    const QString kept =
        keptLog.isEmpty()
            ? QStringLiteral("本程序想把自己的日志复制留存，但没有做成（空间不够或不能写入）；")
            : QStringLiteral("本程序已把自己的日志复制为 %1 留存（没有删除任何文件）；")
                  .arg(QDir::toNativeSeparators(keptLog));
    return QString::fromUtf16(kFileNotInPlace) +
           QStringLiteral(
               "这一次是数据库文件 %1 在本程序运行时被另一个文件的内容原地覆盖了（例如用 cp 或 "
               "cat 把备份复制到了它上面）：本程序的日志是照原来的内容写的，再保存或把日志写进去，"
               "数据库就会损坏。%2本程序关闭时不会把日志写进这个文件。\n"
               "请关闭所有使用这个数据库的程序，再二选一：\n"
               "1. 要用复制进来的文件（例如恢复的备份）：所有程序都关闭以后，再打开本程序；\n"
               "2. 要覆盖以前的内容：把现在的 %1 移到别的文件夹留存，把覆盖以前的那个数据库文件"
               "（若另有留存）放回 %1，再打开本程序。")
               .arg(QDir::toNativeSeparators(path), kept);
}

QString overwrittenClosingNotice(const QString &path, const QString &keptLog, bool leftInUse)
{
    QString kept;
    if (keptLog.isEmpty()) {
        kept = QStringLiteral("本程序想把自己的日志改名或复制留存，但没有做成（空间不够或不能"
                              "写入），日志还在 %1 旁边。")
                   .arg(QDir::toNativeSeparators(path));
    } else if (leftInUse) {
        kept = QStringLiteral("别的程序还在使用日志，本程序已把它复制为 %1 留存。")
                   .arg(QDir::toNativeSeparators(keptLog));
    } else {
        kept = QStringLiteral("本程序已把自己的日志改名为 %1 留存（没有删除任何文件）。")
                   .arg(QDir::toNativeSeparators(keptLog));
    }
    return QStringLiteral("数据库文件 %1 在本程序运行时被另一个文件的内容原地覆盖了（例如用 cp 或 "
                          "cat 把备份复制到了它上面）。本程序关闭时没有把自己的日志写进这个文件：%2"
                          "请管理员检查数据库文件。")
        .arg(QDir::toNativeSeparators(path), kept);
}

QString unsoundFileRefusal(const QString &path, const QStringList &found)
{
    return QStringLiteral(
               "数据库文件 %1 是本程序第一次打开的文件，SQLite 的检查没有通过（%2），本次操作没有"
               "保存，本程序也不会在里面保存任何操作。它多半是在有程序正在保存时单独复制出来的"
               "文件（复制时没有连同日志，或正好在把日志写进文件）。\n"
               "请关闭本程序，把这个文件移到别的文件夹留存（不要删除），换用完好的数据库文件："
               "从正在使用的数据库复制，要用 sqlite3 原文件 \".backup 副本\"（或 VACUUM INTO），"
               "或者先关闭所有使用它的程序再复制；然后再打开本程序。")
        .arg(QDir::toNativeSeparators(path), found.join(QStringLiteral("；")));
}

} // namespace detail

QString Database::databaseFileRefusal(const QString &path)
{
    if (path.isEmpty()) {
        return {};
    }
    QStringList files;
    {
        QMutexLocker lock(&openSqliteFiles().mutex);
        for (const detail::OpenFileEntry *entry : std::as_const(openSqliteFiles().entries)) {
            if (!entry->file().isEmpty()) {
                files.append(entry->file());
            }
        }
    }
    for (const QString &file : std::as_const(files)) {
        for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
            if (sameFile(path, file + QLatin1String(suffix))) {
                return QStringLiteral("%1 是本程序正在使用的数据库文件，不能用作工作簿、附件或"
                                      "打印文件，请另选一个文件")
                    .arg(QDir::toNativeSeparators(path));
            }
        }
    }
    return {};
}

} // namespace fin
