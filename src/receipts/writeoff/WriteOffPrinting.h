#pragma once

#include "WriteOffRecords.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace fin {

class PageSurface;

// The write-off list of the books ticked in the write-off window, as the
// window shows them: printed before the posting, on landscape pages.
struct WriteOffListSheet
{
    QString department; // the department box: code, a blank and the name
    QDate date;         // the write-off date
    QString number;     // the proposed record number
    // Left edges (twips) of the grid's columns 2 to 13 and their headings.
    std::array<double, 12> columnLeft{};
    std::array<QString, 12> headings;
    std::vector<std::array<QString, 12>> rows; // the texts of columns 2 to 13
    // The total boxes: issued, voided, unused, issued amount, unpaid, unpaid amount.
    std::array<QString, 6> totals;
    QDate printDate;
};

// Draws the list: title, header, headings, one line per book, totals and the
// footer. A line that would cross the page's bottom edge goes to a new page
// under the headings repeated, and so do the totals and the footer.
void drawWriteOffList(PageSurface &page, const WriteOffListSheet &sheet);

// One write-off record with its books, for its preview and its printout.
struct WriteOffRecordSheet
{
    WriteOffRecordRow header;
    std::vector<WriteOffRecordLine> lines;
    QDate printDate;
};

// The record on the preview page: title "票据核销记录", every line on the one
// page.
void drawWriteOffRecordPreview(PageSurface &page, const WriteOffRecordSheet &sheet);
// The record on the printer: title "票据核销清单", a new page after 50 lines
// or before a line that would cross the page's bottom edge, whichever comes
// first. The totals and the footer follow the last line; where they would not
// stand under it on its page, that line goes to the next page with them.
void drawWriteOffRecordPrintout(PageSurface &page, const WriteOffRecordSheet &sheet);

} // namespace fin
