#include "platform/SqliteFiles.h"

#include "platform/Database.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QUrl>

#include <filesystem>

namespace fin {

namespace {

// The files of the SQLite databases open in this program, as their real
// paths; one entry per connection.
struct OpenSqliteFiles
{
    QMutex mutex;
    QStringList files;
};

OpenSqliteFiles &openSqliteFiles()
{
    static OpenSqliteFiles open;
    return open;
}

// Where a path leads: a link's target, in its folder's real path.
QString resolvedName(const QString &path)
{
    const QFileInfo info(path);
    const QFileInfo target(info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath());
    const QString folder = QDir(target.absolutePath()).canonicalPath();
    return (folder.isEmpty() ? target.absolutePath() : folder) + QLatin1Char('/') +
           target.fileName();
}

// Two names of one file: the same device and inode when both are there, else
// (a journal made and removed with each transaction) the same resolved name.
bool sameFile(const QString &a, const QString &b)
{
    std::error_code ec;
    if (std::filesystem::equivalent(std::filesystem::path(a.toStdU16String()),
                                    std::filesystem::path(b.toStdU16String()), ec)) {
        return true;
    }
    return resolvedName(a) == resolvedName(b);
}

} // namespace

namespace detail {

QString sqliteUri(const ConnectionSpec &spec)
{
    QUrl url = QUrl::fromLocalFile(QFileInfo(spec.database).absoluteFilePath());
    url.setQuery(spec.createFile ? QStringLiteral("mode=rwc") : QStringLiteral("mode=rw"));
    return url.toString(QUrl::FullyEncoded);
}

OpenFileEntry::OpenFileEntry(const QString &file)
    : m_file(QFileInfo(file).canonicalFilePath())
{
    if (!m_file.isEmpty()) {
        QMutexLocker lock(&openSqliteFiles().mutex);
        openSqliteFiles().files.append(m_file);
    }
}

OpenFileEntry::~OpenFileEntry()
{
    if (!m_file.isEmpty()) {
        QMutexLocker lock(&openSqliteFiles().mutex);
        openSqliteFiles().files.removeOne(m_file);
    }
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
        files = openSqliteFiles().files;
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
