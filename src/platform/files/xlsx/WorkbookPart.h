// platform/files/xlsx: reading and patching .xlsx packages, and the sheet model they hold.
#pragma once

#include "SourcePackage.h"
#include "XmlText.h"

#include <QString>

#include <optional>
#include <vector>

// The workbook part (xl/workbook.xml): its sheets and the places where the
// patch edits it.
namespace fin::xlsx {

struct SheetEntry
{
    QString name;
    QString relId;
    int sheetId = 0;
    bool hidden = false;
    qsizetype start = 0; // the <sheet> tag
    qsizetype end = 0;
};

struct WorkbookPart
{
    std::optional<XmlText> xml;
    QString prefix;        // of the spreadsheet elements
    QString mainNamespace; // of the spreadsheet elements
    QString relPrefix;     // declared on the root for relationship ids, if any
    std::vector<SheetEntry> sheets;
    qsizetype sheetsStart = -1; // the <sheets> tag
    qsizetype sheetsEndAt = -1; // the </sheets> tag
    qsizetype viewStart = -1;   // the first <workbookView> tag
    qsizetype viewEnd = -1;
    qsizetype calcStart = -1; // the <calcPr> tag
    qsizetype calcEnd = -1;
    qsizetype afterCalc = -1; // where a missing <calcPr> goes
};

// Reads the workbook part: throws WorkbookError naming the package's path when
// its root is no workbook (not a workbook at all) or it lists no sheets
// (damaged). A part that declares no namespace gets the usual one.
WorkbookPart readWorkbookPart(const SourcePackage &pkg, const QString &part);

} // namespace fin::xlsx
