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

namespace xlsx {

// The file at path is no .xlsx workbook at all.
WorkbookError notAWorkbook(const QString &path);
// The workbook at path is damaged: detail names the part, or says what is wrong.
WorkbookError damaged(const QString &path, const QString &detail);

} // namespace xlsx

} // namespace fin
