// Reading stored days fast, and the order of a list by one stored value as SQLite's ORDER BY puts
// it.
#pragma once

#include "platform/base/LargePages.h"
#include "platform/db/Database.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QVariant>

#include <optional>
#include <vector>

namespace fin {

// The day of a stored date and time; the usual "yyyy-MM-dd[ T]HH:mm:ss[.zzz]"
// text of an SQLite column is read directly, without building a date and time
// in the local zone (long lists hold many), anything else as usual.
QDate storedDay(const QVariant &v);
// storedDay of a row's value; a plain "yyyy-MM-dd..." text is read from the
// engine's bytes without making a text.
QDate storedDay(const ResultRow &row, int column);

// Whether a row's day, as PostgreSQL writes a timestamp or a date in ISO
// style, orders by its bytes as the engine orders the values: NULL,
// "-infinity", "infinity", or "yyyy-mm-dd", for a timestamp with
// " hh:mm:ss" and a fraction of a second of up to six digits, a year of four
// digits and AD (a BC year writes " BC" after the time; a year after 9999 has
// five digits). Nothing more: a timestamp with time zone, which the column may
// have been made since the desk looked at it, writes its offset after the time
// ("01:00:00-05"), and its texts do not order so.
bool isoDayText(const ResultRow &row, int column);

// The order of rows by one stored value each, as SQLite's ORDER BY puts a
// column's values: NULL first, then numbers (integers and reals by their
// value), then texts by their bytes (BINARY), then blobs by theirs; equal
// values keep the order they were added in. A list's days are few against its
// rows: each distinct value is held once, the distinct values are sorted, and
// the rows are counted into their places.
class StoredValueOrder
{
public:
    void add(const ResultRow &row, int column);

    // The place in the order of each value added, in the order they were
    // added. The values are let go of; holds still answers.
    std::vector<quint32, LargePages<quint32>> places();

    // Whether the value added at (counting adds from 0) is the row's value as
    // stored: the same class and the same number or bytes, as far as a 64-bit
    // fingerprint tells. Asked in the order of add, it reads the fingerprints
    // in sequence, where the keys (sorted by places) lie scattered.
    bool holds(size_t at, const ResultRow &row, int column) const;

private:
    enum class Class : quint8 { Null, Number, Text, Blob };
    struct Key
    {
        // A text's or blob's first sixteen bytes, the first the highest, zeros
        // after its end: most pairs are told apart by them alone.
        quint64 prefix[2] = {0, 0};
        union {
            qint64 integer = 0;
            double real;
            size_t offset; // a text's or blob's bytes after the sixteenth in m_bytes
        };
        quint32 size = 0;
        quint32 at = 0; // the distinct value's index, in the order first added
        Class cls = Class::Null;
        bool isReal = false;
    };

    // A row's value as the order reads it: SQLite's class, and the number or
    // the bytes (a text's as UTF-8).
    struct Value
    {
        Class cls = Class::Null;
        bool isReal = false;
        qint64 integer = 0;
        double real = 0;
        std::optional<QByteArrayView> inRow; // the engine's own bytes
        QByteArray held;                     // or bytes made from the value

        QByteArrayView bytes() const { return inRow ? *inRow : QByteArrayView(held); }
    };

    static Value valueOf(const ResultRow &row, int column);
    static quint64 fingerprint(const Value &v);
    static int compareNumbers(const Key &a, const Key &b);
    int compareBytes(const Key &a, const Key &b) const;
    int compare(const Key &a, const Key &b) const;
    quint32 distinct(const Value &v, quint64 print);
    bool sameValue(const Key &k, const Value &v) const;

    std::vector<Key> m_keys;       // each distinct value once
    std::vector<quint64> m_prints; // their fingerprints
    std::vector<quint32> m_slots;  // m_keys' indices plus one, by fingerprint
    std::vector<quint64, LargePages<quint64>> m_fingerprints; // in the order of add
    std::vector<quint32, LargePages<quint32>> m_valueOf;      // each row's distinct value
    std::vector<char, LargePages<char>> m_bytes;
};

} // namespace fin
