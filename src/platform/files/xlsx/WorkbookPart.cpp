/*
 * Reads the workbook part in one XmlScan pass and records, as offsets into its text, each tag the
 * patch later edits in place: the sheets list's start and end, each sheet entry, the first
 * workbookView, calcPr, and where a missing calcPr must go. It also keeps the root's prefix and
 * namespaces, so that added elements can be written under the same prefix.
 */
#include "WorkbookPart.h"

#include "Relationships.h"
#include "WorkbookError.h"
#include "XmlScan.h"

namespace fin::xlsx {

WorkbookPart readWorkbookPart(const SourcePackage &pkg, const QString &part)
{
    WorkbookPart wb;
    wb.xml.emplace(pkg.read(part), part, pkg.path());
    XmlScan scan(wb.xml->text(), part, pkg.path());
    // Elements of the workbook that follow <calcPr>.
    static const QStringList afterCalc = {
        QStringLiteral("oleSize"),        QStringLiteral("customWorkbookViews"),
        QStringLiteral("pivotCaches"),    QStringLiteral("smartTagPr"),
        QStringLiteral("smartTagTypes"),  QStringLiteral("webPublishing"),
        QStringLiteral("fileRecoveryPr"), QStringLiteral("webPublishObjects"),
        QStringLiteral("extLst")};
    while (scan.next()) {
        const int depth = scan.depth();
        // Depth 1 is the root; any other root element means the file is not a workbook at all.
        if (scan.isStart() && depth == 1) {
            if (!scan.is(u"workbook")) {
                throw notAWorkbook(pkg.path());
            }
            wb.prefix = scan.prefix();
            wb.mainNamespace = scan.declared(wb.prefix);
            // Takes the root's prefix for the transitional relationships namespace, then for the
            // strict one, else empty.
            wb.relPrefix =
                scan.prefixOf(RelationshipsNamespace)
                    .value_or(scan.prefixOf(StrictRelationshipsNamespace).value_or(QString()));
        } else if (scan.isStart(u"sheets") && depth == 2) {
            wb.sheetsStart = scan.tagStart();
        } else if (scan.isEnd(u"sheets") && depth == 2 && !scan.selfClosing()) {
            // Only a real closing tag counts, since a self-closing sheets has nothing to insert
            // before; sheetsEndAt then stays -1 and the check below throws.
            wb.sheetsEndAt = scan.tagStart();
        } else if (scan.isStart(u"sheet") && depth == 3) {
            SheetEntry s;
            s.name = scan.attr(u"name");
            s.relId = scan.attr(u"id");
            s.sheetId = scan.attr(u"sheetId").toInt();
            // A missing state means visible; any other non-empty state counts as hidden.
            s.hidden = !scan.attr(u"state").isEmpty() && scan.attr(u"state") != u"visible";
            s.start = scan.tagStart();
            s.end = scan.tagEnd();
            wb.sheets.push_back(s);
        } else if (scan.isStart(u"workbookView") && depth == 3 && wb.viewStart < 0) {
            wb.viewStart = scan.tagStart();
            wb.viewEnd = scan.tagEnd();
        } else if (scan.isStart(u"calcPr") && depth == 2) {
            wb.calcStart = scan.tagStart();
            wb.calcEnd = scan.tagEnd();
        } else if (scan.isStart() && depth == 2 && wb.afterCalc < 0 &&
                   afterCalc.contains(scan.local())) {
            wb.afterCalc = scan.tagStart();
        } else if (scan.isEnd() && depth == 1 && wb.afterCalc < 0) {
            wb.afterCalc = scan.tagStart();
        }
    }
    // A workbook part with no sheet list or no sheet entry is damaged rather than foreign.
    if (wb.sheetsStart < 0 || wb.sheetsEndAt < 0 || wb.sheets.empty()) {
        throw damaged(pkg.path(), part);
    }
    if (wb.mainNamespace.isEmpty()) {
        wb.mainNamespace = MainNamespace;
    }
    return wb;
}

} // namespace fin::xlsx
