// platform/files/xlsx: reading and patching .xlsx packages, and the sheet model they hold.
#pragma once

#include "PackageCheck.h"
#include "Sheet.h"
#include "SourcePackage.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QXmlStreamAttributes>

#include <functional>
#include <map>
#include <optional>
#include <vector>

// A worksheet's part: written anew for the exported sheet, and the views of
// the other sheets taken off "selected".
namespace fin::xlsx {

// What the sheet keeps of its old part: its code name (which macros know it
// by) and its tab colour.
struct SheetProperties
{
    QString codeName;
    QXmlStreamAttributes tabColor;
};

// Reads the properties from the head of an existing sheet's part.
SheetProperties readSheetProperties(const SourcePackage &pkg, const QString &part);

// The stylesheet's cell format for one of the part's looks (-1 for the
// default look) with a typed value's number format.
using NumberFormatOf = std::function<int(int look, const QString &numberFormat)>;

// The stylesheet's cell formats a sheet's part is written with. The looks are
// the sheet's styles (indexed as SheetCell::style), then the streamed rows'
// style where it is none of them.
struct PartFormats
{
    std::vector<int> looks;        // the cell format of each look
    int streamedLook = -1;         // the streamed rows' look; -1 for the default
    std::map<int, int> rows;       // the format of each styled row
    NumberFormatOf numberFormatOf; // a look's format with a number format
};

// Writes to `to` the worksheet part of sheet and, when given, the rows
// streamed after its own, their cells' texts written inline (typed values as
// numbers), as UTF-8, a piece at a time as it is made. Widths are stored as a
// new workbook stores them, so the sheet looks the same in both. A streamed
// text too long for a cell throws WorkbookError; a piece the file refuses
// throws WorkbookWriteError naming workbook. Returns the rows written.
SheetRows writeSheetPart(QFileDevice &to, const QString &workbook, const Sheet &sheet,
                         const StreamedRows *more, const PartFormats &formats,
                         const SheetProperties &props, const QString &mainNamespace);

// The sheet's views with "selected" taken off, so that only the exported
// sheet is selected when the workbook opens; null when none was selected.
std::optional<QByteArray> deselected(const SourcePackage &pkg, const QString &part);

} // namespace fin::xlsx
