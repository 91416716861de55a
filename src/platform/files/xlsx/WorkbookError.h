// platform/files/xlsx: reading and patching .xlsx packages, and the sheet model they hold.
#pragma once

#include <QString>

#include <stdexcept>

namespace fin {

// A workbook could not be read or written; the message is for the user.
class WorkbookError : public std::runtime_error
{
public:
    explicit WorkbookError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The workbook's file at path could not be written, reason saying why in
// Chinese. A write that puts the file in place (writeFileInPlace) says it as
// the file the clerk chose, and what that file holds now.
class WorkbookWriteError : public WorkbookError
{
public:
    WorkbookWriteError(const QString &path, const QString &reason);
    QString reason() const { return m_reason; }

private:
    QString m_reason;
};

namespace xlsx {

// The file at path is no .xlsx workbook at all.
WorkbookError notAWorkbook(const QString &path);
// The workbook at path is damaged: detail names the part, or says what is wrong.
WorkbookError damaged(const QString &path, const QString &detail);

} // namespace xlsx

} // namespace fin
