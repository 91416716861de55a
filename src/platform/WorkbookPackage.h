#pragma once

#include <QString>

namespace fin {

class Sheet;

// How far the parts of a workbook read for a patch may inflate, in bytes:
// each alone, and all of them together. A workbook beyond them is refused, so
// that a small file packed to inflate to gigabytes cannot exhaust the memory.
struct InflateLimits
{
    qint64 part = qint64(256) * 1024 * 1024;
    qint64 total = qint64(1024) * 1024 * 1024;
};

// Writes to file the existing .xlsx workbook at path with sheet put in as
// saveSheetToWorkbook describes: the package is copied part by part, the
// sheet's part is written anew, and only the parts that list sheets, formats
// and content types are changed. path itself is only read. Throws
// WorkbookError naming path.
void patchWorkbookPackage(const QString &path, const QString &file, const Sheet &sheet,
                          const InflateLimits &limits = {});

} // namespace fin
