/*
 * Builds the exceptions for workbook failures, with messages that name the file's path and, for
 * write failures and damage, give the reason or detail in parentheses; WorkbookWriteError also
 * keeps the bare reason.
 */
#include "WorkbookError.h"

namespace fin {

WorkbookError::WorkbookError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

WorkbookWriteError::WorkbookWriteError(const QString &path, const QString &reason)
    : WorkbookError(QStringLiteral("无法写入工作簿文件：%1（%2）").arg(path, reason))
    , m_reason(reason)
{}

namespace xlsx {

WorkbookError notAWorkbook(const QString &path)
{
    return WorkbookError(QStringLiteral("无法打开工作簿文件（不是 .xlsx 工作簿？）：%1").arg(path));
}

WorkbookError damaged(const QString &path, const QString &detail)
{
    return WorkbookError(QStringLiteral("工作簿文件已损坏：%1（%2）").arg(path, detail));
}

} // namespace xlsx

} // namespace fin
