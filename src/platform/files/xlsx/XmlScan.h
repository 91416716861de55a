// platform/files/xlsx: reading and patching .xlsx packages, and the sheet model they hold.
#pragma once

#include <QString>
#include <QXmlStreamReader>

#include <optional>
#include <vector>

// Reading XML parts tag by tag, with where each tag stands in the text, so
// that a part can be edited in place (XmlText) without being written anew.
namespace fin::xlsx {

// An XML truth value: "1" or "true".
bool isTrue(QStringView value);

// "x:sheet" -> "sheet".
QString localName(QStringView qualified);

// Walks the start and end tags of an XML text and tells where each stands.
// Names are taken as written: prefixes are kept, not resolved. Comments,
// processing instructions, CDATA and text are passed over. The text must
// outlive the scan. A text that is not well-formed XML throws WorkbookError
// naming path and where (the part).
class XmlScan
{
public:
    // partial: the text is the head of a part, so its end comes early.
    XmlScan(const QString &text, QString where, QString path, bool partial = false);

    // Moves to the next start or end tag; false at the end. A self-closing
    // element gives its start and then its end.
    bool next();

    bool isStart() const { return m_start; }
    bool isEnd() const { return !m_start; }
    QString local() const { return localName(m_name); }
    bool is(QStringView local) const { return localName(m_name) == local; }
    bool isStart(QStringView local) const { return m_start && is(local); }
    bool isEnd(QStringView local) const { return !m_start && is(local); }
    // Of the current element: 1 for the root.
    int depth() const { return static_cast<int>(m_open.size()) + (m_start ? 0 : 1); }
    QString prefix() const
    {
        const qsizetype colon = m_name.indexOf(u':');
        return colon < 0 ? QString() : m_name.left(colon);
    }
    // An attribute by its name without prefix; namespace declarations aside.
    QString attr(QStringView local) const;
    const QXmlStreamAttributes &attributes() const { return m_attributes; }
    // The namespace that prefix stands for, when this tag declares it.
    QString declared(const QString &prefix) const;
    // The prefix this tag declares for the namespace, if it declares one.
    std::optional<QString> prefixOf(const QString &uri) const;

    // Where the current tag stands: [tagStart, tagEnd). For the end of a
    // self-closing element the range is empty, at the end of its tag.
    qsizetype tagStart() const { return m_tagStart; }
    qsizetype tagEnd() const { return m_tagEnd; }
    QString tag() const { return m_text.mid(m_tagStart, m_tagEnd - m_tagStart); }
    // A start tag that ends its element, or the end of such an element.
    bool selfClosing() const { return m_selfClosing; }
    // At an end tag: where the element's start tag began.
    qsizetype elementStart() const { return m_elementStart; }

    // At a start tag: skips to the element's end tag.
    void skipElement();

    // At a start tag: the element in a form that compares equal for equal
    // content however it is written (prefixes, attribute order, quotes,
    // spacing, a self-closing tag or an empty pair); moves to its end tag.
    // Text content is not part of it.
    QString canonical();

private:
    const QString &m_text;
    QXmlStreamReader m_xml;
    QString m_where;
    QString m_path;
    bool m_partial;
    bool m_start = false;
    bool m_selfClosing = false;
    QString m_name;
    QXmlStreamAttributes m_attributes;
    qsizetype m_tagStart = 0;
    qsizetype m_tagEnd = 0;
    qsizetype m_elementStart = 0;
    std::vector<qsizetype> m_open;
};

} // namespace fin::xlsx
