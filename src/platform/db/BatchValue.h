// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include "platform/rules/Money.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <algorithm>

namespace fin {

// One value of a batch row as the desk's own code writes it for insertRows (or
// of a statement for executePrepared): a text read where it stands, a whole
// number, an amount or NULL, held as a few plain fields. A payout of ten
// thousand lines writes sixty thousand values; each set here is a few stores,
// where a QVariant is rewritten through Qt's library and asked its type again
// as it is bound.
class BatchValue
{
public:
    enum class Kind : quint8 { Null, Text, Integer, Ascii };

    void setNull() { m_kind = Kind::Null; }
    // text's characters where they stand, as setBorrowedText sets them: text
    // must stay as it is until insertRows (or executePrepared) returns. A null
    // text is NULL, an empty one an empty text.
    void setText(const QString &text)
    {
        if (text.isNull()) {
            m_kind = Kind::Null;
            return;
        }
        m_chars = text.constData();
        m_size = text.size();
        m_kind = Kind::Text;
    }
    // A text made for the call would be gone before the row is bound.
    void setText(QString &&) = delete;
    // size characters at chars, where they stand (a text never NULL, empty
    // when size is 0): for texts the caller keeps side by side in a block of
    // its own, which must stay as it is until insertRows (or executePrepared)
    // returns. chars is never null.
    void setText(const QChar *chars, qsizetype size)
    {
        m_chars = chars;
        m_size = size;
        m_kind = Kind::Text;
    }
    void setInteger(qint64 value)
    {
        m_integer = value;
        m_kind = Kind::Integer;
    }
    // The amount as Money::toVariant gives it (decimal text with four
    // decimals), held in the value itself. Throws toVariant's AmountError when
    // it does not fit a money column, and the value stays as it was.
    void setAmount(Money amount)
    {
        char text[Money::StoredTextRoom];
        char *const end = text + sizeof text;
        const char *const first = amount.writeStoredText(end);
        m_size = end - first;
        std::copy(first, static_cast<const char *>(end), m_ascii);
        m_kind = Kind::Ascii;
    }

    Kind kind() const { return m_kind; }
    // The characters of a Text.
    QStringView text() const { return QStringView(m_chars, m_size); }
    qint64 integer() const { return m_integer; }
    // The characters of an Ascii, which stay with the value.
    QByteArrayView ascii() const { return QByteArrayView(m_ascii, m_size); }

    // The value as a filler of QVariants would set it: NULL as a null text, a
    // text borrowed as setBorrowedText borrows it, a whole number as qlonglong,
    // an amount as toVariant's text.
    QVariant toVariant() const
    {
        switch (m_kind) {
        case Kind::Text:
            return QString::fromRawData(m_chars, m_size);
        case Kind::Integer:
            return QVariant(qlonglong(m_integer));
        case Kind::Ascii:
            return QString::fromLatin1(ascii());
        case Kind::Null:
            break;
        }
        return QVariant(QMetaType::fromType<QString>());
    }

private:
    union {
        const QChar *m_chars = nullptr;
        qint64 m_integer;
        char m_ascii[Money::StoredTextRoom];
    };
    qsizetype m_size = 0;
    Kind m_kind = Kind::Null;
};

// Has fill write a row into values, each of the width values NULL until fill
// sets it: a value a filler leaves alone is NULL, never the one an earlier row
// left in the slot.
template<typename Fill>
void fillBatchRow(const Fill &fill, qsizetype row, BatchValue *values, qsizetype width)
{
    std::fill_n(values, width, BatchValue());
    fill(row, values);
}

} // namespace fin
