/*
 * Holds a part's XML as decoded text plus a list of pending edits, and produces the edited bytes
 * in the part's own encoding, with its byte order mark if it had one. Free functions find, set or
 * remove one attribute in a start-tag string by regular expression, and build new elements with
 * escaped attribute values. Callers thus edit single tags as strings and hand them back as edits.
 */
#include "XmlText.h"

#include "WorkbookError.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace fin::xlsx {

QStringConverter::Encoding xmlEncoding(const QByteArray &bytes)
{
    // encodingForData checks for a byte order mark, then for how '<' is encoded at the start;
    // anything else is taken as UTF-8.
    return QStringConverter::encodingForData(bytes, u'<').value_or(QStringConverter::Utf8);
}

QString headText(const QByteArray &head)
{
    return QStringDecoder(xmlEncoding(head))(head);
}

XmlText::XmlText(const QByteArray &bytes, const QString &part, const QString &path)
    : m_part(part)
{
    // Remembered so that bytes() writes a UTF-8, UTF-16 LE or UTF-16 BE mark back.
    m_bom = bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") ||
            bytes.startsWith("\xFE\xFF");
    m_encoding = xmlEncoding(bytes);
    QStringDecoder decode(m_encoding);
    m_text = decode(bytes);
    // Bytes that do not decode in the detected encoding mean a damaged part.
    if (decode.hasError()) {
        throw damaged(path, part);
    }
}

QByteArray XmlText::bytes() const
{
    std::vector<Edit> edits = m_edits;
    // From the end, so earlier positions stay valid; of two insertions at
    // one place the first made comes first.
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) {
        // E.g. inserts A (order 0) then B (order 1) at position 5: B is applied first, then A
        // lands before it, giving AB.
        return a.pos != b.pos ? a.pos > b.pos : a.order > b.order;
    });
    QString out = m_text;
    for (const Edit &e : edits) {
        out.replace(e.pos, e.length, e.text);
    }
    QStringEncoder encode(m_encoding, m_bom ? QStringConverter::Flag::WriteBom
                                            : QStringConverter::Flag::Default);
    return encode(out);
}

QString escaped(const QString &value)
{
    // toHtmlEscaped turns &, <, > and the double quote into entities, which is enough for
    // double-quoted attribute values.
    return value.toHtmlEscaped();
}

namespace {

// The attribute named name in a start tag (capture 2 is its value with the
// quotes), or no match. The attributes are matched whole one after the other,
// so a value that holds what looks like an attribute is passed over.
QRegularExpressionMatch findAttribute(const QString &tag, const QString &name)
{
    // The leading whitespace makes the name start a new token, and values are taken whole in
    // either quote style: in <c r="A1" s='2'/> the name s matches with capture 2 being '2'.
    static const QRegularExpression attribute(
        QStringLiteral("\\s([^\\s=/>]+)\\s*=\\s*(\"[^\"]*\"|'[^']*')"));
    for (auto it = attribute.globalMatch(tag); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedView(1) == name) {
            return m;
        }
    }
    return {};
}

} // namespace

std::optional<QString> attributeValue(const QString &tag, const QString &name)
{
    const QRegularExpressionMatch m = findAttribute(tag, name);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    // Only the quotes are dropped; entities stay escaped as written.
    return m.captured(2).mid(1).chopped(1);
}

QString withAttribute(QString tag, const QString &name, const QString &value)
{
    const QString quoted = u'"' + escaped(value) + u'"';
    const QRegularExpressionMatch m = findAttribute(tag, name);
    if (m.hasMatch()) {
        // Replacing only the quoted value keeps the attribute's place and spacing; the new value
        // is always double-quoted.
        return tag.replace(m.capturedStart(2), m.capturedLength(2), quoted);
    }
    // A new attribute goes before "/>" or ">": <a/> becomes <a name="v"/>.
    const qsizetype end = tag.endsWith(QStringLiteral("/>")) ? tag.size() - 2 : tag.size() - 1;
    return tag.insert(end, u' ' + name + u'=' + quoted);
}

QString withoutAttribute(QString tag, const QString &name)
{
    const QRegularExpressionMatch m = findAttribute(tag, name);
    // The whole match begins with the whitespace before the name, so <s n="a" state="hidden"/>
    // becomes <s n="a"/> with no space left over.
    return m.hasMatch() ? tag.remove(m.capturedStart(), m.capturedLength()) : tag;
}

QString qualified(const QString &prefix, const QString &name)
{
    return prefix.isEmpty() ? name : prefix + u':' + name;
}

QString element(const QString &prefix, const QString &name, const Attributes &attributes,
                const QString &children)
{
    QString out = u'<' + qualified(prefix, name);
    for (const auto &[key, value] : attributes) {
        out += u' ' + key + QStringLiteral("=\"") + escaped(value) + u'"';
    }
    // No children gives a self-closing tag; children are put in unescaped, as ready XML.
    if (children.isEmpty()) {
        return out + QStringLiteral("/>");
    }
    return out + u'>' + children + QStringLiteral("</") + qualified(prefix, name) + u'>';
}

} // namespace fin::xlsx
