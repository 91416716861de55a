#pragma once

#include <QString>
#include <QStringList>

namespace fin {

// The notice after a receipt posting: its own words, then on a second line the
// record it made and the books it took ("领用编号：PL-00012，票据本：2026-0001、
// 2026-0002"), so that the clerk and the support log can name the posting. Past
// ten books the rest are counted ("… 等25本").
QString postedText(const QString &done, const QString &recordLabel, const QString &record,
                   const QStringList &books);

} // namespace fin
