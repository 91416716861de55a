// platform/files/xlsx: reading and patching .xlsx packages, and the sheet model they hold.
#pragma once

#include "PackageCheck.h"
#include "SourcePackage.h"

#include <QString>

namespace fin {

class Sheet;
struct StreamedRows;

// Writes to file the existing .xlsx workbook at path with sheet put in as
// saveSheetToWorkbook describes: the package is copied part by part, the
// sheet's part is written anew, and only the parts that list sheets, formats
// and content types are changed. path itself is only read. more, when given,
// are rows written after the sheet's own. Returns what was written anew, for
// reading file back (xlsx::packageFault). Throws WorkbookError naming path.
xlsx::WrittenPackage patchWorkbookPackage(const QString &path, const QString &file,
                                          const Sheet &sheet, const InflateLimits &limits = {},
                                          const StreamedRows *more = nullptr);

} // namespace fin
