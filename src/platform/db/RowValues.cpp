#include "platform/db/Database.h"

#include <QDate>
#include <QDateTime>

// Values read from a row and the texts statements are built with, the same on
// every back end (declared in Database.h).
namespace fin {

namespace {

// The shapes a date is stored in as text ("yyyy-MM-dd", optionally followed by
// " HH:mm", " HH:mm:ss" or " HH:mm:ss.zzz", with a blank or a "T"), read
// digit by digit: lists read thousands of them, and the general parser below
// costs a hundred times more. False for any other text or an invalid value.
bool readStoredDateText(QStringView s, QDate &date, QTime &time)
{
    const auto digits = [&](qsizetype at, qsizetype count, int &out) {
        out = 0;
        for (qsizetype i = at; i < at + count; ++i) {
            const char16_t c = s[i].unicode();
            if (c < u'0' || c > u'9') {
                return false;
            }
            out = out * 10 + (c - u'0');
        }
        return true;
    };
    const qsizetype n = s.size();
    if (n != 10 && n != 16 && n != 19 && n != 23) {
        return false;
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
    if (!digits(0, 4, y) || s[4] != u'-' || !digits(5, 2, mo) || s[7] != u'-' || !digits(8, 2, d)) {
        return false;
    }
    if (n > 10) {
        if ((s[10] != u' ' && s[10] != u'T') || !digits(11, 2, h) || s[13] != u':' ||
            !digits(14, 2, mi)) {
            return false;
        }
        if (n > 16 && (s[16] != u':' || !digits(17, 2, sec))) {
            return false;
        }
        if (n > 19 && (s[19] != u'.' || !digits(20, 3, ms))) {
            return false;
        }
    }
    date = QDate(y, mo, d);
    time = QTime(h, mi, sec, ms);
    return date.isValid() && time.isValid();
}

} // namespace

QDate variantToDate(const QVariant &v)
{
    if (!v.isNull() && v.isValid() && v.typeId() == QMetaType::QString) {
        QDate date;
        QTime time;
        if (readStoredDateText(QStringView(v.toString()).trimmed(), date, time)) {
            return date;
        }
    }
    return variantToDateTime(v).date();
}

QDateTime variantToDateTime(const QVariant &v)
{
    if (v.isNull() || !v.isValid()) {
        return {};
    }
    if (v.typeId() == QMetaType::QDateTime) {
        return v.toDateTime();
    }
    if (v.typeId() == QMetaType::QDate) {
        return QDateTime(v.toDate(), QTime(0, 0));
    }
    const QString s = v.toString().trimmed();
    QDate date;
    QTime time;
    if (readStoredDateText(s, date, time)) {
        return QDateTime(date, time);
    }
    static const char *const formats[] = {
        "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss.zzz",
        "yyyy-MM-ddTHH:mm:ss",     "yyyy-MM-dd HH:mm",    "yyyy-MM-dd",
        "yyyy/MM/dd HH:mm:ss",     "yyyy/MM/dd",          "yyyy/M/d"};
    for (const char *f : formats) {
        const QDateTime dt = QDateTime::fromString(s, QString::fromLatin1(f));
        if (dt.isValid()) {
            return dt;
        }
        const QDate d = QDate::fromString(s, QString::fromLatin1(f));
        if (d.isValid()) {
            return QDateTime(d, QTime(0, 0));
        }
    }
    return {};
}

QString variantToText(const QVariant &v)
{
    if (v.isNull() || !v.isValid()) {
        return {};
    }
    return v.toString();
}

QString likePattern(const QString &text, bool prefix, bool suffix)
{
    QString out;
    out.reserve(text.size() + 2);
    if (prefix) {
        out += QLatin1Char('%');
    }
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('!') ||
            c == QLatin1Char('[')) {
            out += QLatin1Char('!');
        }
        out += c;
    }
    if (suffix) {
        out += QLatin1Char('%');
    }
    return out;
}

QString placeholderList(qsizetype n)
{
    return QStringList(n, QStringLiteral("?")).join(QStringLiteral(", "));
}

} // namespace fin
