/*
 * Drives a QXmlStreamReader with namespace processing off. For each start or end tag it finds the
 * tag's span in the source text from the reader's character offset, which must fall just after a
 * '>'. A stack of open start positions gives the depth and, at an end tag, where the element
 * began. The attribute helpers compare the raw qualified names, so prefixes are matched as text.
 * canonical() builds a comparable form of a whole subtree by recursion.
 */
#include "XmlScan.h"

#include "WorkbookError.h"

namespace fin::xlsx {

bool isTrue(QStringView value)
{
    return value == u"1" || value == u"true";
}

// With no colon lastIndexOf gives -1, so the whole name is kept.
QString localName(QStringView qualified)
{
    return qualified.mid(qualified.lastIndexOf(u':') + 1).toString();
}

XmlScan::XmlScan(const QString &text, QString where, QString path, bool partial)
    : m_text(text)
    , m_xml(text)
    , m_where(std::move(where))
    , m_path(std::move(path))
    , m_partial(partial)
{
    // Kept off so qualifiedName keeps prefixes as written and xmlns declarations come through as
    // plain attributes, which declared and prefixOf read.
    m_xml.setNamespaceProcessing(false);
}

bool XmlScan::next()
{
    while (!m_xml.atEnd()) {
        const auto token = m_xml.readNext();
        if (token != QXmlStreamReader::StartElement && token != QXmlStreamReader::EndElement) {
            continue;
        }
        const bool afterStart = m_start;
        m_start = token == QXmlStreamReader::StartElement;
        const qsizetype end = m_xml.characterOffset();
        // After a tag the offset must sit just past its '>'; otherwise the span cannot be tied to
        // a tag, and the part counts as damaged.
        if (end < 1 || end > m_text.size() || m_text[end - 1] != u'>') {
            throw damaged(m_path, m_where);
        }
        if (m_start) {
            // The last '<' before the '>' starts the tag, since well-formed attribute values hold
            // no raw '<'.
            m_tagStart = m_text.lastIndexOf(u'<', end - 1);
            m_tagEnd = end;
            m_selfClosing = m_text[end - 2] == u'/';
            m_open.push_back(m_tagStart);
            m_name = m_xml.qualifiedName().toString();
            m_attributes = m_xml.attributes();
        } else {
            // A self-closing element's end is where its start tag ends.
            m_selfClosing = afterStart && m_selfClosing && m_tagEnd == end;
            m_tagStart = m_selfClosing ? end : m_text.lastIndexOf(u'<', end - 1);
            m_tagEnd = end;
            m_elementStart = m_open.back();
            m_open.pop_back();
            m_name = m_xml.qualifiedName().toString();
            m_attributes.clear();
        }
        if (m_tagStart < 0) {
            throw damaged(m_path, m_where);
        }
        return true;
    }
    // A premature end is expected when only a part's head is scanned; any other reader error is
    // reported with its message.
    if (m_xml.hasError() &&
        !(m_partial && m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)) {
        throw damaged(m_path, m_where + QStringLiteral("：") + m_xml.errorString());
    }
    return false;
}

QString XmlScan::attr(QStringView local) const
{
    for (const QXmlStreamAttribute &a : m_attributes) {
        const QStringView q = a.qualifiedName();
        // Declarations are skipped so xmlns:r cannot match "r". Any prefix matches, so attr(u"id")
        // finds r:id, and the first match wins.
        if (!q.startsWith(u"xmlns") && localName(q) == local) {
            return a.value().toString();
        }
    }
    return {};
}

QString XmlScan::declared(const QString &prefix) const
{
    const QString name =
        prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix;
    for (const QXmlStreamAttribute &a : m_attributes) {
        if (a.qualifiedName() == name) {
            return a.value().toString();
        }
    }
    return {};
}

std::optional<QString> XmlScan::prefixOf(const QString &uri) const
{
    for (const QXmlStreamAttribute &a : m_attributes) {
        const QStringView q = a.qualifiedName();
        if (a.value() == uri && (q == u"xmlns" || q.startsWith(u"xmlns:"))) {
            // Cuts "xmlns:"; for a default xmlns, mid(6) is empty, meaning no prefix.
            return q.mid(6).toString();
        }
    }
    return std::nullopt;
}

void XmlScan::skipElement()
{
    const int level = depth();
    // The element's end tag reports the same depth as its start, while nested ends report deeper
    // ones.
    while (next() && !(isEnd() && depth() == level)) {
    }
}

QString XmlScan::canonical()
{
    QStringList attrs;
    for (const QXmlStreamAttribute &a : m_attributes) {
        const QStringView q = a.qualifiedName();
        if (!q.startsWith(u"xmlns")) {
            attrs << localName(q) + u'=' + a.value().toString();
        }
    }
    // Sorting makes attribute order irrelevant; e.g. <x:a c='1' b="2"/> gives a[b=2 c=1].
    attrs.sort();
    QString out = localName(m_name) + u'[' + attrs.join(u' ') + u']';
    const int level = depth();
    while (next() && !(isEnd() && depth() == level)) {
        if (isStart()) {
            // The recursive call consumes the child through its end tag, so only this element's
            // own end stops the loop.
            out += u'(' + canonical() + u')';
        }
    }
    return out;
}

} // namespace fin::xlsx
