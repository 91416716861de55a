/*
 * Watches the SQLite file a connection opened and guards the postings in its write-ahead log when
 * the file gains other hard-link names or leaves its path. While the file has several names, notes
 * are written beside the other names, recording the identities of the file and of the log kept
 * beside the first name; a desk opening by a noted name refuses while the note stands.
 * SqliteFileWatch latches once the path stops naming the opened file, then folds the log back,
 * retries a dated copy of the file until one is made, and reports it either in a refusal or at
 * closing, not both.
 */
#include "platform/db/sqlite/SqliteFileWatch.h"

#include "platform/db/DbFailure.h"
#include "platform/db/sqlite/SqliteKeptCopies.h"
#include "platform/db/sqlite/SqliteLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>

namespace fin::detail {

namespace {

// The note beside a name of a file whose log a desk keeps beside another of
// its names (keepLogWhileNamed).
QString noteName(const QString &file)
{
    // For example, "/d/books.db" gives the note "/d/books.db-log-note.txt".
    return file + QStringLiteral("-log-note.txt");
}

// An identity is written as "volume:file", or "-" when nothing is there, so a note made while a
// file was absent matches only while it is still absent.
QByteArray identityText(const std::optional<FileIdentity> &identity)
{
    return identity
               ? QByteArray::number(identity->volume) + ':' + QByteArray::number(identity->file)
               : QByteArray("-");
}

// What a note says: the file's identity, the log's, and the log's path.
struct KeptLogNote
{
    QByteArray file;
    QByteArray log;
    QString logPath;
};

// Only the first 64 KiB is read, and lines may come in any order; the explanatory text matches no
// key and is skipped. A note missing any field counts as no note at all.
std::optional<KeptLogNote> readNote(const QString &note)
{
    QFile f(note);
    if (!f.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    KeptLogNote read;
    for (const QByteArray &line : f.read(64 * 1024).split('\n')) {
        if (line.startsWith("file=")) {
            read.file = line.mid(5);
        } else if (line.startsWith("log=")) {
            read.log = line.mid(4);
        } else if (line.startsWith("logpath=")) {
            read.logPath = QString::fromUtf8(line.mid(8));
        }
    }
    if (read.file.isEmpty() || read.log.isEmpty() || read.logPath.isEmpty()) {
        return std::nullopt;
    }
    return read;
}

// The note still stands for a log beside another name of the file at path:
// the file is the one it names, and so is the log, which holds more than its
// header.
bool noteStands(const KeptLogNote &note, const QString &path)
{
    // A log beside this very name is this name's own, so it never makes a note stand. Beyond 32
    // bytes, the log holds frames past its header.
    return note.logPath != path + QStringLiteral("-wal") &&
           note.file == identityText(fileIdentity(path)) &&
           note.log == identityText(fileIdentity(note.logPath)) &&
           QFileInfo(note.logPath).size() > 32;
}

// The other names of the file at path in its own folder (a second name
// elsewhere cannot be looked for).
QStringList otherNamesBeside(const QString &path)
{
    // fileIdentity stats through symbolic links, so links are skipped; otherwise a link to the
    // file would count as another name. Hidden and system entries are listed so that dot-named
    // links are found too.
    const auto identity = fileIdentity(path);
    QStringList names;
    if (!identity) {
        return names;
    }
    const QDir folder = QFileInfo(path).dir();
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString other = folder.filePath(name);
        if (other != path && !QFileInfo(other).isSymLink() && fileIdentity(other) == identity) {
            names << other;
        }
    }
    return names;
}

} // namespace

void noteKeptLog(const QString &file)
{
    // The same text goes beside every other name. A note that already stands for this log is left
    // alone, and QSaveFile renames only on commit, so a note is never half written. A note that
    // cannot be opened is skipped silently.
    const QString log = file + QStringLiteral("-wal");
    const QByteArray text =
        QStringLiteral("财务程序写的说明，请不要删除或改动。\n"
                       "这个数据库文件还有一个名字 %1（硬链接）。有两个名字期间，从 %1 打开它的"
                       "财务程序把已保存、还没写进数据库文件的内容留在了日志 %2 里。在照财务程序"
                       "给出的步骤让数据库文件只有一个名字以前，不要删除、移动或改名 %1 和 %2。\n")
            .arg(native(file), native(log))
            .toUtf8() +
        "file=" + identityText(fileIdentity(file)) + "\nlog=" + identityText(fileIdentity(log)) +
        "\nlogpath=" + log.toUtf8() + "\n";
    for (const QString &name : otherNamesBeside(file)) {
        const QString note = noteName(name);
        if (const auto read = readNote(note);
            read && noteStands(*read, name) && read->logPath == log) {
            continue; // written already
        }
        QSaveFile f(note);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(text);
            f.commit();
        }
    }
}

// noteName of an empty string gives just the suffix. Each note's own name is that suffix chopped
// off its path. Notes that cannot be read are kept; only notes read and no longer standing are
// removed.
void forgetSpentNotes(const QString &file)
{
    const QDir folder = QFileInfo(file).dir();
    const QString suffix = noteName(QString());
    for (const QString &name :
         folder.entryList({QLatin1Char('*') + suffix}, QDir::Files | QDir::Hidden)) {
        const QString note = folder.filePath(name);
        const QString named = note.chopped(suffix.size());
        if (const auto read = readNote(note); read && !noteStands(*read, named)) {
            QFile::remove(note);
        }
    }
}

QString keptLogElsewhereRefusal(const QString &path)
{
    const auto note = readNote(noteName(path));
    if (!note || !noteStands(*note, path)) {
        return {};
    }
    const QString log = note->logPath;
    // The name the log sits beside is its path less "-wal"; for example, "/d/a.db-wal" gives
    // "/d/a.db".
    const QString other = log.chopped(4);
    const QString intro =
        QStringLiteral("数据库文件 %1 以前还有一个名字 %2（硬链接）。有两个名字期间，从 %2 打开它"
                       "的财务程序把已保存、还没写进数据库文件的内容留在了 %2 旁边的日志 %3 里"
                       "（%4 记下了这件事）。后来 %2 这个名字被删除或改名了，从 %1 打开读不到"
                       "那些内容，再保存还会让它们再也读不回来，所以本程序没有打开数据库文件，也"
                       "没有改动任何文件。\n")
            .arg(native(path), native(other), native(log), native(noteName(path)));
    // A line break or DEL in a path would split a copied command into several lines, so no command
    // is printed for such paths.
    const auto printable = [](const QString &name) {
        return std::none_of(name.cbegin(), name.cend(),
                            [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    };
    if (!printable(path) || !printable(other)) {
        return intro + QStringLiteral("路径里有换行等控制字符，命令无法一行一条地原样复制执行，所以"
                                      "这里不列出命令。请关闭所有使用这个数据库的程序，不要移动或"
                                      "删除任何文件，交给技术支持。");
    }
#ifdef Q_OS_WIN
    const QString move = QStringLiteral("move %1 %2");
#else
    const QString move = QStringLiteral("mv %1 %2");
#endif
    return intro +
           QStringLiteral(
               "请照下面的步骤把文件改回原来的名字（照做不会丢失已保存的内容；命令单独一行，原样"
               "复制到命令行执行）：\n"
               "1. 关闭所有使用这个数据库的程序（每一台电脑上的财务程序，以及别的程序）；\n"
               "2. 若 %1 这个名字上现在有文件，先把它移到别的文件夹留存（不要删除）；不要动 %2；\n"
               "3. 把 %3 改名为 %1：\n"
               "%4\n"
               "4. 让财务程序打开 %1：本程序会先把数据库文件和日志原样复制留存，再把日志里的内容"
               "读进数据库文件并检查。以后若要用 %3 这个名字，先关闭所有财务程序，再把 %1 改名为 "
               "%3。")
               .arg(native(other), native(log), native(path),
                    move.arg(shellWord(path), shellWord(other)));
}

QString keptLogStays(const QString &file)
{
    return QStringLiteral("在照下面的步骤做完以前，不要删除、移动或改名 %1 和它旁边的 %2：本程序"
                          "已保存、还没写进数据库文件的内容就在 %2 里；删掉 %1、改用别的名字打开，"
                          "这些内容就会丢失。")
        .arg(native(file), native(file + QStringLiteral("-wal")));
}

// The rights taken at opening serve keepOpenedFile when the file can no longer be found by its
// identity. Each new connection clears the notes that are spent.
SqliteFileWatch::SqliteFileWatch(const QString &path)
    : m_entry(path)
    , m_rights(rightsOf(m_entry.file()))
{
    forgetSpentNotes(m_entry.file());
}

bool SqliteFileWatch::inPlace()
{
    // Once the path stops naming the file, the result stays false even if the file is put back.
    if (!m_gone && !m_entry.inPlace()) {
        m_gone = true;
    }
    return !m_gone;
}

QString SqliteFileWatch::moreNamesRefusal() const
{
    const QString refusal = moreNamesPostingRefusal(m_entry.file());
    if (refusal.isEmpty()) {
        return {};
    }
    // Notes are rewritten at each refusal, because names may have been added since. The stay
    // sentence goes after the first line and before the steps; a refusal with no line break gets
    // it appended.
    noteKeptLog(m_entry.file());
    // The name that must stay, said before the steps.
    const qsizetype end = refusal.indexOf(QLatin1Char('\n'));
    return end < 0 ? refusal + keptLogStays(m_entry.file())
                   : refusal.left(end) + keptLogStays(m_entry.file()) + refusal.mid(end);
}

void SqliteFileWatch::foldLog(const QSqlDatabase &db)
{
    // The fold runs only until it first succeeds. When another process has the log attached, it is
    // left alone, because the log may now be bound for a different file.
    if (m_logFolded || othersAttachedToLog(m_entry.file())) {
        return;
    }
    QSqlQuery q(db);
    // The checkpoint's first column is the busy flag, which is 0 only when the whole log went in
    // and was truncated. Otherwise m_logFolded stays false, so the next call tries again.
    m_logFolded = q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) && q.next() &&
                  q.value(0).toInt() == 0;
}

void SqliteFileWatch::keepLogWhileNamed(sqlite3 *conn) const
{
    if (!moreNamesPostingRefusal(m_entry.file()).isEmpty()) {
        noteKeptLog(m_entry.file());
        // This is set only while more names exist; otherwise the connection keeps its normal
        // checkpoint on close.
        sqlite3_db_config(conn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
}

void SqliteFileWatch::keepOpenedFile(sqlite3 *conn)
{
    // Until a copy is made, each call picks a fresh dated name, which is why m_triedKeep holds the
    // last name tried. The open file's present rights are found by its identity, falling back to
    // the rights recorded at opening.
    if (m_kept.isEmpty()) {
        m_triedKeep = datedName(m_entry.path(), dateStamp());
        // The rights of the file it copies: as it is now, wherever it went,
        // else as it was when it was opened.
        std::optional<FileRights> rights;
        if (const auto &identity = m_entry.identity()) {
            rights = rightsOfOpenFile(identity->volume, identity->file);
        }
        if (backUpWithRights(conn, m_triedKeep, rights ? rights : m_rights)) {
            m_kept = m_triedKeep;
        }
    }
}

QString SqliteFileWatch::goneRefusal()
{
    // Marking the clerk as told empties closingNotice. With no attempt there is only the plain
    // refusal; otherwise it adds the copy's name, or the failed name together with the dated
    // copies already on disk.
    m_told = true;
    const QString gone = QString::fromUtf16(kFileNotInPlace);
    if (m_triedKeep.isEmpty()) {
        return gone;
    }
    if (!m_kept.isEmpty()) {
        return gone + QStringLiteral("本程序已把它原来打开的那个数据库文件（含以前已保存的全部"
                                     "内容）复制为 %1 留存（没有删除任何文件）。")
                          .arg(native(m_kept));
    }
    return gone +
           QStringLiteral("本程序想把它原来打开的那个数据库文件（含以前已保存的全部内容）"
                          "复制为 %1 留存，但没有做成（空间不够或不能写入）：请先不要关闭"
                          "本程序，请管理员腾出空间后再保存一次，本程序会再复制。")
               .arg(native(m_triedKeep)) +
           datedCopiesOnDisk({m_entry.file(), m_entry.path()});
}

QString SqliteFileWatch::closingNotice() const
{
    // This is empty when a refusal already told the clerk, or when no copy was ever attempted.
    if (m_told || m_triedKeep.isEmpty()) {
        return {};
    }
    const QString path = native(m_entry.path());
    if (!m_kept.isEmpty()) {
        return QStringLiteral("数据库文件 %1 在本程序运行时被移动、删除或替换了。本程序关闭前，已把"
                              "它原来打开的那个数据库文件（含已保存的全部内容）复制为 %2 留存（没有"
                              "删除任何文件）。请管理员检查数据库文件。")
            .arg(path, native(m_kept));
    }
    return QStringLiteral(
               "数据库文件 %1 在本程序运行时被移动、删除或替换了。本程序关闭前想把它原来"
               "打开的那个数据库文件（含已保存的全部内容）复制为 %2 留存，但没有做成（空间"
               "不够或不能写入）。请管理员检查数据库文件。")
               .arg(path, native(m_triedKeep)) +
           datedCopiesOnDisk({m_entry.file(), m_entry.path()});
}

} // namespace fin::detail
