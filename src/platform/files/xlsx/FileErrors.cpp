/*
 * Turns a refused file write into a Chinese reason for the user. fileErrorReason maps errno values
 * to texts, and unknown values get their number. deviceWriteReason and zipWriteReason both end in
 * fileErrorReason when the system gave an errno, else in their own fallback.
 */
#include "FileErrors.h"

#include <QFileDevice>

#include <zip.h>

#include <cerrno>

namespace fin {

QString fileErrorReason(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("磁盘已满：没有剩余空间，或已不能再建立文件");
#ifdef EDQUOT
    // Compiled only where the platform defines EDQUOT; ETXTBSY below likewise.
    case EDQUOT:
        return QStringLiteral("超出了磁盘配额");
#endif
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入的权限");
    case EROFS:
        return QStringLiteral("磁盘是只读的");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("所在的文件夹不存在");
    case EISDIR:
        return QStringLiteral("这个名字是一个文件夹");
    case ELOOP:
        return QStringLiteral("链接层数过多");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件太多");
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
        return QStringLiteral("文件正被其他程序使用");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    case EFBIG:
        return QStringLiteral("文件超出了允许的大小");
    default:
        return QStringLiteral("系统错误，代码 %1").arg(error);
    }
}

QString deviceWriteReason(const QFileDevice &device, int error)
{
    // A nonzero errno outranks the device's own error.
    if (error != 0) {
        return fileErrorReason(error);
    }
    switch (device.error()) {
    // A ResourceError is told as a full disk.
    case QFileDevice::ResourceError:
        return fileErrorReason(ENOSPC);
    case QFileDevice::PermissionsError:
        return fileErrorReason(EACCES);
    default:
        return QStringLiteral("系统拒绝写入");
    }
}

QString zipWriteReason(zip_error *error)
{
    // Only a system-type libzip error carries an errno; other types report libzip's code.
    return zip_error_system_type(error) == ZIP_ET_SYS
               ? fileErrorReason(zip_error_code_system(error))
               : QStringLiteral("写入工作簿的压缩包出错（代码 %1）").arg(zip_error_code_zip(error));
}

} // namespace fin
