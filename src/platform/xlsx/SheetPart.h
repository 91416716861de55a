#pragma once

#include "Sheet.h"
#include "SourcePackage.h"

#include <QByteArray>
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

// The stylesheet's cell format for one of the sheet's styles (-1 for the
// default look) with a typed value's number format.
using NumberFormatOf = std::function<int(int style, const QString &numberFormat)>;

// The worksheet part of sheet, its cells' texts written inline (typed values
// as numbers), as UTF-8: formats[i] is the stylesheet's cell format for the
// sheet's style i, rowFormats the format of each styled row. Widths are stored
// as a new workbook stores them, so the sheet looks the same in both.
QByteArray sheetPart(const Sheet &sheet, const std::vector<int> &formats,
                     const NumberFormatOf &numberFormatOf, const std::map<int, int> &rowFormats,
                     const SheetProperties &props, const QString &mainNamespace);

// The sheet's views with "selected" taken off, so that only the exported
// sheet is selected when the workbook opens; null when none was selected.
std::optional<QByteArray> deselected(const SourcePackage &pkg, const QString &part);

} // namespace fin::xlsx
