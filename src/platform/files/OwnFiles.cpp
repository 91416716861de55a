#include "platform/files/OwnFiles.h"

#include "platform/base/LinkChain.h"
#include "platform/db/Database.h"
#include "platform/files/xlsx/PackageCheck.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace fin {

namespace {

#ifdef Q_OS_UNIX
mode_t modeOf(QFileDevice::Permissions p)
{
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR},  {QFileDevice::WriteOwner, S_IWUSR},
        {QFileDevice::ExeOwner, S_IXUSR},   {QFileDevice::ReadGroup, S_IRGRP},
        {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH},  {QFileDevice::WriteOther, S_IWOTH},
        {QFileDevice::ExeOther, S_IXOTH},
    };
    for (const auto &[flag, bit] : bits) {
        if (p & flag) {
            mode |= bit;
        }
    }
    return mode;
}
#endif

QString notPlainFile(const QString &path)
{
    return QStringLiteral("%1 不是普通文件（是链接、文件夹或其他特殊文件），本程序不会写入它。"
                          "请删除它后再试，或另选一个文件")
        .arg(QDir::toNativeSeparators(path));
}

QString cannotWrite(const QString &path, int error)
{
    return QStringLiteral("无法写入文件：%1（%2）")
        .arg(QDir::toNativeSeparators(path), fileErrorReason(error));
}

} // namespace

QString fileWriteRefusal(const QString &path)
{
    if (path.isEmpty()) {
        return {};
    }
    if (const QString refusal = Database::databaseFileRefusal(path); !refusal.isEmpty()) {
        return refusal;
    }
#ifdef Q_OS_UNIX
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return {};
    }
    return S_ISREG(st.st_mode) ? QString() : notPlainFile(path);
#else
    const QFileInfo info(path);
    return info.isSymLink() || info.isShortcut() || info.isJunction() ||
                   (info.exists() && !info.isFile())
               ? notPlainFile(path)
               : QString();
#endif
}

QString openToAppend(QFile &file, const QString &path, QFileDevice::Permissions permissions)
{
    if (const QString refusal = fileWriteRefusal(path); !refusal.isEmpty()) {
        return refusal;
    }
#ifdef Q_OS_UNIX
    // O_NONBLOCK: a FIFO planted at the name must not hold the desk; it makes
    // no difference to a plain file.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                          modeOf(permissions));
    if (fd < 0) {
        return errno == ELOOP ? notPlainFile(path) : cannotWrite(path, errno);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return notPlainFile(path);
    }
    if ((st.st_mode & 07777) != modeOf(permissions) && ::fchmod(fd, modeOf(permissions)) != 0) {
        // Another user's file keeps its access; the desk still appends to it.
    }
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return cannotWrite(path, EIO);
    }
    return {};
#else
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, permissions)) {
        return cannotWrite(path, EACCES);
    }
    file.setPermissions(permissions);
    return {};
#endif
}

QString writeFailureText(const QString &path, const FileWriteFailure &failure)
{
    if (!failure.refusal.isEmpty()) {
        return failure.refusal;
    }
    const QString name = QDir::toNativeSeparators(path);
    if (failure.placed) {
        return notKeptText(path, failure.reason);
    }
    if (!failure.untouched) {
        return QStringLiteral("写入文件 %1 失败（%2）：文件只写了一部分，原来的内容没能恢复，"
                              "请从备份中恢复它。")
            .arg(name, failure.reason);
    }
    return failure.existed
               ? QStringLiteral("无法写入文件 %1（%2），文件保持原样。").arg(name, failure.reason)
               : QStringLiteral("无法写入文件 %1（%2），没有建立这个文件。")
                     .arg(name, failure.reason);
}

#ifdef Q_OS_UNIX
namespace {

// Writes all of bytes at offset; 0, or the errno of the write that failed.
int writeAllAt(int fd, const QByteArray &bytes, off_t offset)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done),
                                   offset + off_t(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return EIO;
        }
        done += n;
    }
    return 0;
}

// Flushes fd to the disk and reads its size back: 0 when it holds size bytes,
// -1 when it holds another number, else the errno.
int syncAndCheck(int fd, qint64 size)
{
    if (::fsync(fd) != 0) {
        return errno;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        return errno;
    }
    return size < 0 || st.st_size == size ? 0 : -1;
}

QString checkReason(int error)
{
    return error < 0 ? QStringLiteral("写入后读回的大小与应写的不符") : fileErrorReason(error);
}

// The file at name, which the user may write but not replace, overwritten in
// place: room for all of it is taken first, so that a full disk refuses it
// before a byte changes, and should a later step fail the old bytes are put
// back.
std::optional<FileWriteFailure> writeInPlace(const QByteArray &name, const QByteArray &bytes)
{
    FileWriteFailure failure;
    failure.existed = true;
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        failure.reason = fileErrorReason(errno);
        return failure;
    }
    struct stat st;
    QByteArray old;
    bool readAll = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (readAll) {
        old.resize(qsizetype(st.st_size));
        qint64 got = 0;
        while (readAll && got < old.size()) {
            const ssize_t n = ::pread(fd, old.data() + got, size_t(old.size() - got), off_t(got));
            readAll = n > 0 || (n < 0 && errno == EINTR);
            got += std::max<ssize_t>(n, 0);
        }
    }
    if (!readAll) {
        ::close(fd);
        failure.reason = QStringLiteral("无法读出文件原有的内容");
        return failure;
    }
    const off_t room = off_t(std::max(old.size(), bytes.size()));
    int error = 0;
#ifdef Q_OS_LINUX
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, room) != 0) {
        error = errno;
    }
#else
    error = EOPNOTSUPP;
#endif
    if (error != 0 && !((error == EOPNOTSUPP || error == ENOSYS) && bytes.size() <= old.size())) {
        // Nothing was written: the disk lacks the room, or cannot say it has it.
        ::close(fd);
        failure.reason = error == EOPNOTSUPP || error == ENOSYS
                             ? QStringLiteral("无法事先确认磁盘上有足够的空间")
                             : fileErrorReason(error);
        return failure;
    }
    error = writeAllAt(fd, bytes, 0);
    if (error == 0) {
        error = ::ftruncate(fd, off_t(bytes.size())) == 0 ? 0 : errno;
    }
    if (error == 0) {
        error = syncAndCheck(fd, bytes.size());
    }
    if (error == 0) {
        return ::close(fd) == 0
                   ? std::nullopt
                   : std::optional(FileWriteFailure{fileErrorReason(errno), {}, true, false});
    }
    failure.reason = checkReason(error);
    failure.untouched = writeAllAt(fd, old, 0) == 0 && ::ftruncate(fd, off_t(old.size())) == 0 &&
                        syncAndCheck(fd, old.size()) == 0;
    ::close(fd);
    return failure;
}

// Gives the new file fd the owner and mode it is to have (those of old, the
// file it replaces, when there is one and they are kept), writes bytes into
// it, syncs and closes it; the error number, 0 when all went well.
int fillNewFile(int fd, const QByteArray &bytes, const struct stat *old,
                const WholeFileOptions &options)
{
    if (old && options.keepPermissions) {
        // As far as the user may: another user's file stays theirs, and its
        // group keeps the access its bits give it.
        if (::fchown(fd, old->st_uid, old->st_gid) != 0 &&
            ::fchown(fd, uid_t(-1), old->st_gid) != 0) {
        }
    }
    const mode_t mode = old && options.keepPermissions ? (old->st_mode & 07777)
                                                       : modeOf(options.newFilePermissions);
    int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
    if (error == 0) {
        error = writeAllAt(fd, bytes, 0);
    }
    if (error == 0) {
        error = syncAndCheck(fd, bytes.size());
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

} // namespace
#endif

std::optional<FileWriteFailure> writeWholeFile(const QString &path, const QByteArray &bytes,
                                               const WholeFileOptions &options)
{
    FileWriteFailure failure;
    QString target = path;
    if (options.throughLinks) {
        const auto end = linkChainEnd(path);
        if (!end) {
            failure.reason = fileErrorReason(ELOOP);
            return failure;
        }
        target = end->absoluteFilePath();
    }
    if (const QString refusal = fileWriteRefusal(target); !refusal.isEmpty()) {
        failure.refusal = refusal;
        return failure;
    }
    const QFileInfo info(target);
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(info.absoluteFilePath());
    struct stat old;
    failure.existed = ::stat(name.constData(), &old) == 0;
    if (!failure.existed && errno != ENOENT) {
        failure.reason = fileErrorReason(errno);
        return failure;
    }
    if (failure.existed && ::access(name.constData(), W_OK) != 0) {
        // A file the user may not write is not replaced either.
        failure.reason = fileErrorReason(errno);
        return failure;
    }
    // A new name of its own, made exclusively, so nothing planted is opened.
    QByteArray temp = QFile::encodeName(
        info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX.tmp").arg(info.fileName())));
    const int fd = ::mkostemps(temp.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (options.inPlaceWhenFolderIsLocked && failure.existed &&
            (error == EACCES || error == EPERM)) {
            return writeInPlace(name, bytes);
        }
        failure.reason = fileErrorReason(error);
        return failure;
    }
    int error = fillNewFile(fd, bytes, failure.existed ? &old : nullptr, options);
    // rename replaces the name itself: a link put there meanwhile is replaced,
    // its target left as it was.
    if (error == 0 && ::rename(temp.constData(), name.constData()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temp.constData());
        failure.reason = checkReason(error);
        return failure;
    }
    if (const QString notKept = syncFolderOf(info.absoluteFilePath()); !notKept.isEmpty()) {
        return FileWriteFailure{notKept, {}, failure.existed, false, true};
    }
    return std::nullopt;
#else
    failure.existed = info.exists();
    QSaveFile file(target);
    const bool ok = file.open(QIODevice::WriteOnly) &&
                    (failure.existed || file.setPermissions(options.newFilePermissions)) &&
                    file.write(bytes) == bytes.size() && file.flush() && file.commit();
    if (!ok) {
        file.cancelWriting();
        failure.reason =
            file.error() == QFileDevice::ResourceError
                ? fileErrorReason(ENOSPC)
                : (file.error() == QFileDevice::PermissionsError ? fileErrorReason(EACCES)
                                                                 : QStringLiteral("系统拒绝写入"));
        return failure;
    }
    return std::nullopt;
#endif
}

QString syncWrittenFile(const QString &path, qint64 size)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return fileErrorReason(errno);
    }
    const int error = syncAndCheck(fd, size);
    ::close(fd);
    return error == 0 ? QString() : checkReason(error);
#else
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("无法读回写入的文件");
    }
    return size < 0 || file.size() == size ? QString()
                                           : QStringLiteral("写入后读回的大小与应写的不符");
#endif
}

QString newFileBeside(const QString &path, QString &tempPath)
{
    const QFileInfo info(path);
#ifdef Q_OS_UNIX
    // A file the user may not write (read-only, or another user's in a folder
    // anyone may write) is not replaced either.
    if (::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK) != 0 &&
        errno != ENOENT) {
        return fileErrorReason(errno);
    }
    QByteArray temp = QFile::encodeName(
        info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX.tmp").arg(info.fileName())));
    const int fd = ::mkostemps(temp.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        return fileErrorReason(errno);
    }
    ::close(fd);
    tempPath = QFile::decodeName(temp);
    return {};
#else
    if (info.exists() && !info.isWritable()) {
        return QStringLiteral("没有写入的权限");
    }
    QTemporaryFile temp(
        info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX.tmp").arg(info.fileName())));
    if (!temp.open()) {
        return QStringLiteral("无法在文件夹中建立文件");
    }
    temp.setAutoRemove(false);
    tempPath = temp.fileName();
    return {};
#endif
}

std::optional<FileWriteFailure> placeWrittenFile(const QString &tempPath, const QString &path,
                                                 int pdfPages)
{
    FileWriteFailure failure;
    failure.existed = QFileInfo::exists(path);
    failure.reason = syncWrittenFile(tempPath);
    if (failure.reason.isEmpty()) {
        failure.reason = readBackReason(tempPath, path, pdfPages);
    }
#ifdef Q_OS_UNIX
    if (failure.reason.isEmpty()) {
        const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
        const QByteArray temp = QFile::encodeName(tempPath);
        struct stat old;
        mode_t mode = 0;
        if (::stat(name.constData(), &old) == 0) {
            giveOwner(tempPath, old.st_uid, old.st_gid);
            mode = old.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        if (::chmod(temp.constData(), mode) != 0 ||
            ::rename(temp.constData(), name.constData()) != 0) {
            failure.reason = fileErrorReason(errno);
        } else if (const QString notKept = syncFolderOf(path); !notKept.isEmpty()) {
            failure.reason = notKept;
            failure.untouched = false;
            failure.placed = true;
            return failure;
        }
    }
#else
    if (failure.reason.isEmpty()) {
        // Replaces the old file in one step, or leaves it as it was (one open
        // in another program is not replaced).
        std::error_code ec;
        std::filesystem::rename(std::filesystem::path(tempPath.toStdU16String()),
                                std::filesystem::path(path.toStdU16String()), ec);
        if (ec) {
            failure.reason = QStringLiteral("文件正被其他程序使用");
        }
    }
#endif
    if (failure.reason.isEmpty()) {
        return std::nullopt;
    }
    QFile::remove(tempPath);
    return failure;
}

namespace {

// What the system shows cut a file in folder short at reached bytes: the
// file-size limit, or a full disk; empty when neither.
QString shortFileCause(const QString &folder, qint64 reached)
{
    if (atFileSizeLimit(reached)) {
        return fileErrorReason(EFBIG);
    }
    return !folder.isEmpty() && diskIsFull(folder) ? fileErrorReason(ENOSPC) : QString();
}

// What was found wrong with a file another library wrote into folder, which
// neither a full disk nor a limit explains now: the disk refused part of what
// the library wrote for a moment (full meanwhile) and the library went on.
QString partlyWrittenReason(const QString &what, const QString &folder)
{
    return QStringLiteral("%1；文件夹 %2 所在的磁盘没有写进全部内容，可能曾一度已满；"
                          "请确认这个磁盘有足够的空间后再写一次")
        .arg(what, QDir::toNativeSeparators(folder));
}

enum class WrittenKind { Other, Package, Pdf };

// What a written file is to be: by its first bytes, or by the suffix of the
// name it is to take when those are missing or wrong.
WrittenKind writtenKind(const QByteArrayView head, const QString &path)
{
    if (head.startsWith("PK\x03\x04")) {
        return WrittenKind::Package;
    }
    if (head.startsWith("%PDF-")) {
        return WrittenKind::Pdf;
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"xlsx" || suffix == u"xlsm" || suffix == u"xltx" || suffix == u"xltm") {
        return WrittenKind::Package;
    }
    return suffix == u"pdf" ? WrittenKind::Pdf : WrittenKind::Other;
}

QString pdfCutShort()
{
    return QStringLiteral("读回时 PDF 文件不完整");
}

// The page objects of a PDF as this desk's printing writes it (no object
// streams): each "/Type /Page" dictionary, not the "/Type /Pages" tree.
int pdfPageCount(const QByteArrayView pdf)
{
    const QByteArrayView type("/Type");
    int pages = 0;
    for (qsizetype at = pdf.indexOf(type); at >= 0; at = pdf.indexOf(type, at + 1)) {
        qsizetype i = at + type.size();
        while (i < pdf.size() && (pdf[i] == ' ' || pdf[i] == '\n' || pdf[i] == '\r')) {
            ++i;
        }
        const QByteArrayView page("/Page");
        if (pdf.sliced(i).startsWith(page)) {
            const qsizetype after = i + page.size();
            if (after >= pdf.size() || !std::isalnum(static_cast<unsigned char>(pdf[after]))) {
                ++pages;
            }
        }
    }
    return pages;
}

// Empty when the PDF is whole: "%%EOF" at its end, after the last
// "startxref" and the offset it gives, where the cross-reference table
// begins; and, with pages >= 0, that many pages.
QString pdfReadBackFault(const QByteArrayView pdf, int pages)
{
    QByteArrayView end = pdf;
    while (!end.isEmpty() && std::isspace(static_cast<unsigned char>(end.back()))) {
        end.chop(1);
    }
    const QByteArrayView eof("%%EOF");
    const qsizetype startxref = end.lastIndexOf(QByteArrayView("startxref"));
    bool ok = end.endsWith(eof) && startxref >= 0;
    if (ok) {
        const QByteArray offset = end.sliced(startxref + 9, end.size() - eof.size() - startxref - 9)
                                      .trimmed()
                                      .toByteArray();
        const qlonglong at = offset.toLongLong(&ok);
        ok = ok && at >= 0 && at < startxref && pdf.sliced(qsizetype(at)).startsWith("xref");
    }
    if (!ok) {
        return pdfCutShort();
    }
    const int found = pdfPageCount(pdf);
    if (pages >= 0 && found != pages) {
        return QStringLiteral("读回时 PDF 文件有 %1 页，应有 %2 页").arg(found).arg(pages);
    }
    return {};
}

} // namespace

QString readBackReason(const QString &file, const QString &path, int pdfPages,
                       const xlsx::WrittenPackage *package)
{
    const QString folder = QFileInfo(path).absolutePath();
    QFile written(file);
    if (!written.open(QIODevice::ReadOnly)) {
        return QStringLiteral("无法读回写入的文件");
    }
    const qint64 size = written.size();
    const WrittenKind kind = writtenKind(written.peek(8), path);
    if (kind == WrittenKind::Package) {
        written.close();
        const auto fault = xlsx::packageFault(file, package);
        if (!fault) {
            return {};
        }
        // A part copied as the clerk's workbook stored it that does not read
        // whole there either: the workbook itself is damaged, not the disk.
        if (fault->copied && package && !package->source.isEmpty() &&
            xlsx::storedPartFault(package->source, fault->part)) {
            return QStringLiteral(
                       "工作簿 %1 本身已损坏：其中的 %2 读不出完整的内容"
                       "（例如一张损坏的图片），与磁盘无关；"
                       "请在电子表格程序中打开这个工作簿，另存一份后再导出到另存的工作簿")
                .arg(QDir::toNativeSeparators(package->source), fault->part);
        }
        const QString cause = shortFileCause(folder, std::max(fault->cutAt, size));
        return cause.isEmpty() ? partlyWrittenReason(fault->what, folder) : cause;
    }
    if (kind == WrittenKind::Pdf) {
        // Mapped, not copied: a long report's PDF is read in place.
        const uchar *bytes = size > 0 ? written.map(0, size) : nullptr;
        if (size > 0 && !bytes) {
            return QStringLiteral("无法读回写入的文件");
        }
        const QString fault = pdfReadBackFault(
            QByteArrayView(reinterpret_cast<const char *>(bytes), qsizetype(size)), pdfPages);
        if (fault.isEmpty()) {
            return {};
        }
        const QString cause = shortFileCause(folder, size);
        if (!cause.isEmpty()) {
            return cause;
        }
        // A PDF that does not end as it should lost part of what was written;
        // one that ends well but lacks pages was printed short.
        return fault == pdfCutShort() ? partlyWrittenReason(fault, folder) : fault;
    }
    return {};
}

bool diskIsFull(const QString &folder)
{
#ifdef Q_OS_UNIX
    struct statvfs disk;
    return ::statvfs(QFile::encodeName(folder).constData(), &disk) == 0 &&
           (disk.f_bavail == 0 || disk.f_favail == 0);
#else
    Q_UNUSED(folder);
    return false;
#endif
}

bool atFileSizeLimit(qint64 size)
{
#ifdef Q_OS_UNIX
    struct rlimit limit;
    return size >= 0 && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
           rlim_t(size) >= limit.rlim_cur;
#else
    Q_UNUSED(size);
    return false;
#endif
}

QString unfinishedFileReason(const QString &folder, qint64 reached)
{
    const QString cause = shortFileCause(folder, reached);
    return cause.isEmpty() ? partlyWrittenReason(QStringLiteral("文件没有写完整"), folder) : cause;
}

QString folderWriteReason(const QString &folder)
{
#ifdef Q_OS_UNIX
    QFileInfo info(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    while (!info.exists() && !info.isRoot() && info.absolutePath() != info.absoluteFilePath()) {
        info = QFileInfo(info.absolutePath());
    }
    if (::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK | X_OK) != 0) {
        return fileErrorReason(errno);
    }
    return {};
#else
    Q_UNUSED(folder);
    return {};
#endif
}

bool appendWhole(QFile &file, const QByteArray &bytes)
{
#ifdef Q_OS_UNIX
    // Past Qt's buffer, which would write what is left of a refused line
    // when the file is closed.
    const int fd = file.handle();
    struct stat st;
    if (fd < 0 || !file.flush() || ::fstat(fd, &st) != 0) {
        return false;
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (::ftruncate(fd, st.st_size) != 0) {
                // The line stays cut; nothing more can be done for it.
            }
            return false;
        }
        done += n;
    }
    return true;
#else
    const qint64 before = file.size();
    if (file.write(bytes) == bytes.size() && file.flush()) {
        return true;
    }
    file.resize(before);
    return false;
#endif
}

QString replaceFile(const QString &path, const QByteArray &bytes,
                    QFileDevice::Permissions permissions)
{
    WholeFileOptions options;
    options.newFilePermissions = permissions;
    options.keepPermissions = false;
    const auto failure = writeWholeFile(path, bytes, options);
    return failure ? writeFailureText(path, *failure) : QString();
}

QString syncFolderOf(const QString &path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // A folder the user may write but not read: nothing to flush it by.
        return {};
    }
    int error = 0;
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    ::close(fd);
    // A file system that cannot flush a folder (some network and mounted
    // ones) promises nothing more either way.
    if (error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS) {
        return {};
    }
    return error == 0 ? QString() : fileErrorReason(error);
#else
    Q_UNUSED(path);
    return {};
#endif
}

QString notKeptText(const QString &path, const QString &reason)
{
    return QStringLiteral("文件 %1 已经写入，但系统没能把它所在的文件夹存入磁盘（%2）："
                          "断电或系统崩溃后，这个文件可能丢失或恢复成原来的样子。"
                          "请确认这个磁盘正常后再写一次")
        .arg(QDir::toNativeSeparators(path), reason);
}

void giveOwner(const QString &path, uint ownerId, uint groupId)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    if (::chown(name.constData(), ownerId, groupId) != 0 &&
        ::chown(name.constData(), uid_t(-1), groupId) != 0) {
        // A group the user is not in cannot be given; the file stays the user's.
    }
#else
    Q_UNUSED(path);
    Q_UNUSED(ownerId);
    Q_UNUSED(groupId);
#endif
}

} // namespace fin
