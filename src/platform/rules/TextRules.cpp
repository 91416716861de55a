#include "TextRules.h"

#include <QRegularExpression>

namespace fin {

double valueOfText(const QString &text)
{
    int i = 0;
    const int n = text.size();
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) {
        ++i;
    }
    const int start = i;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        ++i;
    }
    bool digits = false;
    bool point = false;
    while (i < n) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            break;
        }
        ++i;
    }
    if (!digits) {
        return 0.0;
    }
    return text.mid(start, i - start).toDouble();
}

QString formatWithPattern(qint64 value, const QString &pattern)
{
    const int width = static_cast<int>(pattern.count(QLatin1Char('0')));
    const bool negative = value < 0;
    QString digits = QString::number(negative ? -value : value);
    if (digits.size() < width) {
        digits.prepend(QString(width - digits.size(), QLatin1Char('0')));
    }
    return negative ? QLatin1Char('-') + digits : digits;
}

QString dateTextIso(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString dateTextSlash(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}

QString dateTextChinese(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy年MM月dd日")) : QString();
}

QString codeOfEntry(const QString &entry)
{
    const int blank = entry.indexOf(QLatin1Char(' '));
    return blank < 0 ? entry : entry.left(blank);
}

QString entryText(const QString &code, const QString &name)
{
    return code + QLatin1Char(' ') + name;
}

QDate parseTypedDate(const QString &text)
{
    static const QRegularExpression separated(
        QStringLiteral("^(\\d{4})([/.-])(\\d{1,2})\\2(\\d{1,2})$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    const QString t = text.trimmed();
    QRegularExpressionMatch m = separated.match(t);
    if (m.hasMatch()) {
        return QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    }
    m = compact.match(t);
    if (m.hasMatch()) {
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    }
    return {};
}

} // namespace fin
