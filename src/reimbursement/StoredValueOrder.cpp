#include "StoredValueOrder.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace fin {

namespace {

// The day y-m-d of years 1 to 9999, as QDate(y, m, d) gives it (invalid when
// there is no such day), counted here: long lists read two a row.
QDate civilDay(int y, int m, int d)
{
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) {
        return {};
    }
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > monthDays[m - 1] + (m == 2 && leap ? 1 : 0)) {
        return {};
    }
    // Days from 1 March of year 0, by 400-year eras (years from March on).
    const int year = y - (m <= 2 ? 1 : 0);
    const int era = year / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 1 March of year 0 is Julian day 1721120.
    return QDate::fromJulianDay(qint64(era) * 146097 + dayOfEra + 1721120);
}

// SplitMix64's finaliser: each bit of x changes about half of the result's.
quint64 mixed(quint64 x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// The first sixteen bytes, the first the highest, zeros after the end.
void prefixOf(QByteArrayView bytes, quint64 (&prefix)[2])
{
    uchar first[16] = {};
    if (!bytes.isEmpty()) {
        std::memcpy(first, bytes.data(), size_t(std::min<qsizetype>(bytes.size(), 16)));
    }
    prefix[0] = qFromBigEndian<quint64>(first);
    prefix[1] = qFromBigEndian<quint64>(first + 8);
}

// -1, 0 or 1 as the integer i is below, equal to or above the real r,
// exactly (a double cannot hold every 64-bit integer).
int compareIntegerReal(qint64 i, double r)
{
    if (r < -9223372036854775808.0) {
        return 1;
    }
    if (r >= 9223372036854775808.0) {
        return -1;
    }
    const auto whole = qint64(r);
    if (i != whole) {
        return i < whole ? -1 : 1;
    }
    const auto asReal = double(i);
    return asReal < r ? -1 : asReal > r ? 1 : 0;
}

} // namespace

QDate storedDay(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        auto num = [&](int from, int len) {
            int n = 0;
            for (int i = from; i < from + len; ++i) {
                const char16_t c = s[i].unicode();
                if (c < u'0' || c > u'9') {
                    return -1; // ASCII digits only, as read from the engine's bytes
                }
                n = n * 10 + (c - u'0');
            }
            return n;
        };
        // A part that is no digits reads -1, which civilDay refuses (QDate
        // would take it for the year 2 BC).
        if (s.size() == 10 && s[4] == QLatin1Char('-') && s[7] == QLatin1Char('-')) {
            const QDate d = civilDay(num(0, 4), num(5, 2), num(8, 2));
            if (d.isValid()) {
                return d;
            }
        }
        if (s.size() >= 19 && s[4] == QLatin1Char('-') && s[7] == QLatin1Char('-') &&
            (s[10] == QLatin1Char('T') || s[10] == QLatin1Char(' ')) && s[13] == QLatin1Char(':') &&
            s[16] == QLatin1Char(':')) {
            const QDate d = civilDay(num(0, 4), num(5, 2), num(8, 2));
            if (d.isValid() && QTime::isValid(num(11, 2), num(14, 2), num(17, 2))) {
                return d;
            }
        }
    }
    return variantToDateTime(v).date();
}

QDate storedDay(const ResultRow &row, int column)
{
    if (const StoredValue v = row.stored(column);
        v.kind == StoredValue::Kind::Text && v.utf8.size() >= 10) {
        const char *s = v.utf8.data();
        const auto digits = [&](int from, int len) {
            int n = 0;
            for (int i = from; i < from + len; ++i) {
                if (s[i] < '0' || s[i] > '9') {
                    return -1;
                }
                n = n * 10 + (s[i] - '0');
            }
            return n;
        };
        const bool dateOnly = v.utf8.size() == 10;
        const bool withTime = v.utf8.size() >= 19 && (s[10] == 'T' || s[10] == ' ') &&
                              s[13] == ':' && s[16] == ':' && unsigned(digits(11, 2)) < 24 &&
                              unsigned(digits(14, 2)) < 60 && unsigned(digits(17, 2)) < 60;
        if (s[4] == '-' && s[7] == '-' && (dateOnly || withTime)) {
            const QDate d = civilDay(digits(0, 4), digits(5, 2), digits(8, 2));
            if (d.isValid()) {
                return d;
            }
        }
    }
    return storedDay(row.value(column));
}

bool isoDayText(const ResultRow &row, int column)
{
    const StoredValue day = row.stored(column);
    QByteArrayView s = day.utf8;
    QByteArray held;
    switch (day.kind) {
    case StoredValue::Kind::Null:
        return true;
    case StoredValue::Kind::Text:
        break;
    case StoredValue::Kind::Unknown: {
        const QVariant v = row.value(column);
        if (v.isNull()) {
            return true;
        }
        if (v.typeId() != QMetaType::QString) {
            return false;
        }
        held = v.toString().toUtf8();
        s = held;
        break;
    }
    default:
        return false;
    }
    if (s == QByteArrayView("infinity") || s == QByteArrayView("-infinity")) {
        return true;
    }
    // '0' stands for a digit.
    constexpr std::string_view shape = "0000-00-00 00:00:00.000000";
    const qsizetype n = s.size();
    if (n != 10 && n != 19 && (n < 21 || n > qsizetype(shape.size()))) {
        return false;
    }
    for (qsizetype i = 0; i < n; ++i) {
        const char want = shape[size_t(i)];
        if (want == '0' ? s[i] < '0' || s[i] > '9' : s[i] != want) {
            return false;
        }
    }
    return true;
}

void StoredValueOrder::add(const ResultRow &row, int column)
{
    const Value v = valueOf(row, column);
    const quint64 print = fingerprint(v);
    m_fingerprints.push_back(print);
    m_valueOf.push_back(distinct(v, print));
}

std::vector<quint32, LargePages<quint32>> StoredValueOrder::places()
{
    // Each distinct value's rank: values that compare equal (an integer
    // and a real of one value) share one, so that their rows keep the
    // order they were added in.
    std::vector<Key> sorted = std::move(m_keys);
    const auto less = [this](const Key &a, const Key &b) {
        const int c = compare(a, b);
        return c != 0 ? c < 0 : a.at < b.at;
    };
    // Forms are mostly written in the order of their days.
    if (!std::is_sorted(sorted.begin(), sorted.end(), less)) {
        std::sort(sorted.begin(), sorted.end(), less);
    }
    std::vector<quint32> rank(sorted.size());
    quint32 ranks = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0 && compare(sorted[i - 1], sorted[i]) != 0) {
            ++ranks;
        }
        rank[sorted[i].at] = ranks;
    }
    // Each rank's first place, then each row in the order added.
    std::vector<quint32> next(sorted.empty() ? 0 : size_t(ranks) + 1);
    for (const quint32 value : m_valueOf) {
        ++next[rank[value]];
    }
    quint32 first = 0;
    for (quint32 &n : next) {
        first += std::exchange(n, first);
    }
    std::vector<quint32, LargePages<quint32>> out(m_valueOf.size());
    for (size_t i = 0; i < m_valueOf.size(); ++i) {
        out[i] = next[rank[m_valueOf[i]]]++;
    }
    m_keys = decltype(m_keys)();
    m_prints = decltype(m_prints)();
    m_bytes = decltype(m_bytes)();
    m_slots = decltype(m_slots)();
    m_valueOf = decltype(m_valueOf)();
    return out;
}

bool StoredValueOrder::holds(size_t at, const ResultRow &row, int column) const
{
    return m_fingerprints[at] == fingerprint(valueOf(row, column));
}

StoredValueOrder::Value StoredValueOrder::valueOf(const ResultRow &row, int column)
{
    Value out;
    const StoredValue stored = row.stored(column);
    switch (stored.kind) {
    case StoredValue::Kind::Null:
        return out;
    case StoredValue::Kind::Integer:
        out.cls = Class::Number;
        out.integer = stored.integer;
        return out;
    case StoredValue::Kind::Real:
        out.cls = Class::Number;
        out.isReal = true;
        out.real = stored.real;
        return out;
    case StoredValue::Kind::Text:
        out.cls = Class::Text;
        out.inRow = stored.utf8;
        return out;
    case StoredValue::Kind::Unknown:
        break;
    }
    const QVariant v = row.value(column);
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        out.cls = Class::Number;
        out.integer = v.toLongLong();
        break;
    case QMetaType::Double:
        out.cls = Class::Number;
        out.isReal = true;
        out.real = v.toDouble();
        break;
    case QMetaType::QByteArray:
        out.cls = Class::Blob;
        out.held = v.toByteArray();
        break;
    default:
        if (!v.isNull()) {
            out.cls = Class::Text;
            out.held = v.toString().toUtf8();
        }
        break;
    }
    return out;
}

quint64 StoredValueOrder::fingerprint(const Value &v)
{
    quint64 bits = 0;
    if (v.cls == Class::Number) {
        if (v.isReal) {
            std::memcpy(&bits, &v.real, sizeof bits);
        } else {
            bits = quint64(v.integer);
        }
    } else if (v.cls != Class::Null) {
        const QByteArrayView bytes = v.bytes();
        bits = std::hash<std::string_view>()(std::string_view(bytes.data(), size_t(bytes.size())));
    }
    // The class goes in after the value is mixed, so that no number of
    // one class reads as a simple neighbour of another's.
    return mixed(mixed(bits) + (quint64(v.cls) * 2 + quint64(v.isReal)) * 0x9E3779B97F4A7C15ULL);
}

int StoredValueOrder::compareNumbers(const Key &a, const Key &b)
{
    if (!a.isReal && !b.isReal) {
        return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
    }
    if (a.isReal && b.isReal) {
        return a.real < b.real ? -1 : a.real > b.real ? 1 : 0;
    }
    return a.isReal ? -compareIntegerReal(b.integer, a.real)
                    : compareIntegerReal(a.integer, b.real);
}

int StoredValueOrder::compareBytes(const Key &a, const Key &b) const
{
    for (int i = 0; i < 2; ++i) {
        if (a.prefix[i] != b.prefix[i]) {
            return a.prefix[i] < b.prefix[i] ? -1 : 1;
        }
    }
    const quint32 common = std::min(a.size, b.size);
    if (common > 16) {
        // Days stored with their time run a few bytes past the prefix:
        // those are compared here, a longer rest by memcmp.
        const char *x = m_bytes.data() + a.offset;
        const char *y = m_bytes.data() + b.offset;
        const quint32 rest = common - 16;
        if (rest <= 8) {
            for (quint32 i = 0; i < rest; ++i) {
                if (x[i] != y[i]) {
                    return quint8(x[i]) < quint8(y[i]) ? -1 : 1;
                }
            }
        } else if (const int c = std::memcmp(x, y, rest); c != 0) {
            return c;
        }
    }
    return a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
}

int StoredValueOrder::compare(const Key &a, const Key &b) const
{
    if (a.cls != b.cls) {
        return a.cls < b.cls ? -1 : 1;
    }
    if (a.cls == Class::Number) {
        return compareNumbers(a, b);
    }
    return a.cls == Class::Null ? 0 : compareBytes(a, b);
}

// The index of v's distinct value (whose fingerprint is print), the value
// added when it is new. An open table of the distinct values' indices,
// plus one, by fingerprint; each match is checked value for value.
quint32 StoredValueOrder::distinct(const Value &v, quint64 print)
{
    if ((m_keys.size() + 1) * 2 > m_slots.size()) {
        std::vector<quint32> table(std::max<size_t>(64, m_slots.size() * 2));
        for (quint32 at = 0; at < m_keys.size(); ++at) {
            size_t slot = m_prints[at] & (table.size() - 1);
            while (table[slot] != 0) {
                slot = (slot + 1) & (table.size() - 1);
            }
            table[slot] = at + 1;
        }
        m_slots = std::move(table);
    }
    const size_t mask = m_slots.size() - 1;
    size_t slot = print & mask;
    for (; m_slots[slot] != 0; slot = (slot + 1) & mask) {
        const quint32 at = m_slots[slot] - 1;
        if (m_prints[at] == print && sameValue(m_keys[at], v)) {
            return at;
        }
    }
    const auto at = quint32(m_keys.size());
    m_slots[slot] = at + 1;
    m_prints.push_back(print);
    Key &k = m_keys.emplace_back();
    k.at = at;
    k.cls = v.cls;
    k.isReal = v.isReal;
    if (v.cls == Class::Number) {
        if (v.isReal) {
            k.real = v.real;
        } else {
            k.integer = v.integer;
        }
    } else if (v.cls != Class::Null) {
        const QByteArrayView bytes = v.bytes();
        k.offset = m_bytes.size();
        k.size = quint32(bytes.size());
        prefixOf(bytes, k.prefix);
        if (bytes.size() > 16) {
            m_bytes.insert(m_bytes.end(), bytes.data() + 16, bytes.data() + bytes.size());
        }
    }
    return at;
}

// Whether v is the value k holds: the same class, number (to the bit) or
// bytes.
bool StoredValueOrder::sameValue(const Key &k, const Value &v) const
{
    if (k.cls != v.cls || k.isReal != v.isReal) {
        return false;
    }
    if (v.cls == Class::Number) {
        return v.isReal ? std::memcmp(&k.real, &v.real, sizeof v.real) == 0
                        : k.integer == v.integer;
    }
    if (v.cls == Class::Null) {
        return true;
    }
    const QByteArrayView bytes = v.bytes();
    quint64 prefix[2];
    prefixOf(bytes, prefix);
    return k.size == quint32(bytes.size()) && k.prefix[0] == prefix[0] &&
           k.prefix[1] == prefix[1] &&
           (k.size <= 16 ||
            std::memcmp(m_bytes.data() + k.offset, bytes.data() + 16, k.size - 16) == 0);
}

} // namespace fin
