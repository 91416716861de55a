#include "platform/db/sqlite/SqliteFiles.h"

#include "platform/base/LinkChain.h"
#include "platform/db/Database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QUrl>

#include <algorithm>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace fin {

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
