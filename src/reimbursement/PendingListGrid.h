// A new grid for a pending list: its headings, widths, alignments and striping.
#pragma once

#include "PendingList.h"

#include <QString>

class QWidget;

namespace fin {

class FlexGrid;

// A new pending list of the method: its headings, widths and alignments, the
// wheel hooked, odd rows striped from 凭证编号 to 查看; no data rows yet. The
// hidden keys follow 查看, the list's fourth column from the end.
FlexGrid *newPendingListGrid(QWidget *parent, const QString &name, PayMethod method);

} // namespace fin
