// platform/files/xlsx: reading and patching .xlsx packages, and the sheet model they hold.
#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringConverter>

#include <optional>
#include <utility>
#include <vector>

// Editing XML parts in place, and writing the small elements that go into
// them: what is not edited stays as it was, byte for byte.
namespace fin::xlsx {

// UTF-8 unless a byte-order mark or the first character says otherwise.
QStringConverter::Encoding xmlEncoding(const QByteArray &bytes);

// The head of a part as text; a character cut at its end does no harm.
QString headText(const QByteArray &head);

// The text of an XML part and the edits made to it; everything not edited
// stays as it was, down to the encoding and a byte-order mark. Positions are
// those of the text as read: edits do not move each other.
class XmlText
{
public:
    // Throws WorkbookError naming path and part when bytes are not text in
    // their encoding.
    XmlText(const QByteArray &bytes, const QString &part, const QString &path);
    XmlText(QString text, const QString &part)
        : m_part(part)
        , m_text(std::move(text))
    {}

    const QString &part() const { return m_part; }
    // The text as read, without the edits.
    const QString &text() const { return m_text; }
    bool changed() const { return !m_edits.empty(); }
    void replace(qsizetype pos, qsizetype length, const QString &with)
    {
        m_edits.push_back({pos, length, with, m_edits.size()});
    }
    // Of two insertions at one place the first made comes first.
    void insert(qsizetype pos, const QString &text) { replace(pos, 0, text); }

    // The part with the edits, in its own encoding.
    QByteArray bytes() const;

private:
    struct Edit
    {
        qsizetype pos;
        qsizetype length;
        QString text;
        size_t order;
    };
    QString m_part;
    QString m_text;
    QStringConverter::Encoding m_encoding = QStringConverter::Utf8;
    bool m_bom = false;
    std::vector<Edit> m_edits;
};

// Text for an attribute value or element content.
QString escaped(const QString &value);

// The value of the attribute named exactly name (prefix and all) in a start
// tag, as written between its quotes (entities not read); none when the tag
// has no such attribute. Each attribute is taken whole, so a value holding
// what looks like another attribute is passed over (as by the two below).
std::optional<QString> attributeValue(const QString &tag, const QString &name);

// The start tag with the attribute set to value, added when missing.
QString withAttribute(QString tag, const QString &name, const QString &value);

// The start tag without the attribute.
QString withoutAttribute(QString tag, const QString &name);

// "prefix:name", or name alone for no prefix.
QString qualified(const QString &prefix, const QString &name);

using Attributes = std::vector<std::pair<QString, QString>>;

// <prefix:name a="1" b="2">children</prefix:name>, self-closing without
// children; values escaped, children as they are.
QString element(const QString &prefix, const QString &name, const Attributes &attributes,
                const QString &children = {});

} // namespace fin::xlsx
