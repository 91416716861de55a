/*
 * Joins the notice, the record label and number, and up to ten book numbers with Chinese
 * punctuation.
 */
#include "PostedText.h"

namespace fin {

QString postedText(const QString &done, const QString &recordLabel, const QString &record,
                   const QStringList &books)
{
    constexpr qsizetype Named = 10;
    QString bookText = books.mid(0, Named).join(QStringLiteral("、"));
    if (books.size() > Named) {
        // The count is the full total, so 25 books give ten names followed by " 等25本".
        bookText += QStringLiteral(" 等%1本").arg(books.size());
    }
    return done + QLatin1Char('\n') + recordLabel + QStringLiteral("：") + record +
           QStringLiteral("，票据本：") + bookText;
}

} // namespace fin
