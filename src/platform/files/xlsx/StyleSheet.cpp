/*
 * Parses a stylesheet's XML once. For fonts, fills, borders and cellXfs it notes where each
 * section's tags stand and keeps a canonical key for every entry; it also keeps the numFmts codes
 * with their ids and the children of the first font. format builds the font, fill, border and xf
 * elements a CellStyle needs. It reuses any entry whose canonical key is already known, and
 * otherwise queues the new element's text in that section's added string. The text changes only in
 * finish, which inserts the queued entries before each section's end tag and rewrites the count
 * attributes.
 */
#include "StyleSheet.h"

#include "WorkbookError.h"
#include "XmlScan.h"

#include <algorithm>

namespace fin::xlsx {

const char *const DefaultStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/><family val="2"/>)"
    R"(<scheme val="minor"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill>)"
    R"(<fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>)"
    R"(</cellStyleXfs><cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0")"
    R"( xfId="0"/></cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0")"
    R"( builtinId="0"/></cellStyles></styleSheet>)";

namespace {

// The spreadsheet's built-in number format "@".
constexpr int TextFormatId = 49;

const char *horizontalName(int code)
{
    // Codes 2 to 8 have names, so 3 gives "center"; 0, 1 and anything out of range give null, and
    // then no horizontal attribute is written.
    static const char *names[] = {nullptr,      nullptr, "left",    "center",
                                  "right",      "fill",  "justify", "centerContinuous",
                                  "distributed"};
    return code >= 2 && code <= 8 ? names[code] : nullptr;
}

const char *verticalName(int code)
{
    // Codes 1 to 5 have names, so 2 gives "center"; any other code writes no vertical attribute.
    static const char *names[] = {nullptr, "top", "center", "bottom", "justify", "distributed"};
    return code >= 1 && code <= 5 ? names[code] : nullptr;
}

} // namespace

StyleSheet::StyleSheet(XmlText xml, const QString &path)
    : m_xml(std::move(xml))
    , m_path(path)
{
    XmlScan scan(m_xml.text(), m_xml.part(), path);
    while (scan.next()) {
        const int depth = scan.depth();
        if (scan.isStart() && depth == 1) {
            // Every element written later uses the root's prefix, so new entries are in the same
            // namespace form as the rest of the document.
            m_prefix = scan.prefix();
        } else if (scan.isStart() && depth == 2) {
            Section *s = section(scan.local());
            if (s) {
                s->start = scan.tagStart();
                s->tagEnd = scan.tagEnd();
                s->found = true;
            }
            if (scan.isStart(u"numFmts")) {
                readNumberFormats(scan);
            }
            // An xfId="0" is added to new cell formats only when cellStyleXfs has content to point
            // at.
            if (scan.isStart(u"cellStyleXfs")) {
                m_hasCellStyles = !scan.selfClosing();
            }
            // readSection reads the section through to its end tag, so the outer loop goes on with
            // the next section at depth 2.
            if (s) {
                readSection(scan, *s);
            }
        }
    }
    // Fills are not required here; format checks for them only when a style asks for a fill.
    for (Section *s : {&m_fonts, &m_borders, &m_xfs}) {
        if (!s->found || s->endAt < 0 || s->keys.empty()) {
            throw damaged(path, m_xml.part());
        }
    }
}

int StyleSheet::format(const CellStyle &style)
{
    // Index 0, the workbook's first font, border or fill, is used when the style asks for nothing
    // of that kind.
    const int font = style.hasFont() ? add(m_fonts, fontElement(style)) : 0;
    const int border = style.border ? add(m_borders, borderElement()) : 0;
    int fill = 0;
    if (style.fill >= 0) {
        if (!m_fills.found || m_fills.endAt < 0) {
            throw damaged(m_path, m_xml.part());
        }
        fill = add(m_fills, fillElement(style.fill));
    }
    // The text format wins over a number format. An empty code gives 0; "0.00" gives the built-in
    // 2, and any other code gets a workbook id.
    const int numFmt = style.textFormat               ? TextFormatId
                       : style.numberFormat.isEmpty() ? 0
                                                      : numberFormatId(style.numberFormat);
    Attributes attrs = {{QStringLiteral("numFmtId"), QString::number(numFmt)},
                        {QStringLiteral("fontId"), QString::number(font)},
                        {QStringLiteral("fillId"), QString::number(fill)},
                        {QStringLiteral("borderId"), QString::number(border)}};
    if (m_hasCellStyles) {
        attrs.push_back({QStringLiteral("xfId"), QStringLiteral("0")});
    }
    // The apply flags are written only for the parts that differ from index 0, or when there is an
    // alignment.
    if (numFmt != 0) {
        attrs.push_back({QStringLiteral("applyNumberFormat"), QStringLiteral("1")});
    }
    if (font) {
        attrs.push_back({QStringLiteral("applyFont"), QStringLiteral("1")});
    }
    if (fill) {
        attrs.push_back({QStringLiteral("applyFill"), QStringLiteral("1")});
    }
    if (border) {
        attrs.push_back({QStringLiteral("applyBorder"), QStringLiteral("1")});
    }
    const char *h = horizontalName(style.horizontal);
    const char *v = verticalName(style.vertical);
    Attributes align;
    if (h) {
        align.push_back({QStringLiteral("horizontal"), QString::fromLatin1(h)});
    }
    if (v) {
        align.push_back({QStringLiteral("vertical"), QString::fromLatin1(v)});
    }
    if (!align.empty()) {
        attrs.push_back({QStringLiteral("applyAlignment"), QStringLiteral("1")});
    }
    // The finished xf goes through add as well, so a style equal to an earlier one gets the same
    // cellXfs number back.
    return add(
        m_xfs,
        element(m_prefix, QStringLiteral("xf"), attrs,
                align.empty() ? QString() : element(m_prefix, QStringLiteral("alignment"), align)));
}

const XmlText &StyleSheet::finish()
{
    NumberFormats &n = m_numFmts;
    if (!n.added.isEmpty()) {
        const Attributes count = {{QStringLiteral("count"), QString::number(n.count)}};
        // Three cases: with no numFmts, a whole new element goes before fonts; a self-closing tag
        // is replaced by a full element; otherwise entries go before the end tag, and count is
        // rewritten only if the tag already has one.
        if (!n.found) {
            // numFmts come first in a stylesheet, before the fonts.
            m_xml.insert(m_fonts.start,
                         element(m_prefix, QStringLiteral("numFmts"), count, n.added));
        } else if (n.selfClosing) {
            m_xml.replace(n.start, n.tagEnd - n.start,
                          element(m_prefix, QStringLiteral("numFmts"), count, n.added));
        } else {
            m_xml.insert(n.endAt, n.added);
            const QString tag = m_xml.text().mid(n.start, n.tagEnd - n.start);
            if (attributeValue(tag, QStringLiteral("count"))) {
                m_xml.replace(
                    n.start, tag.size(),
                    withAttribute(tag, QStringLiteral("count"), QString::number(n.count)));
            }
        }
        n.added.clear();
    }
    for (Section *s : {&m_fonts, &m_fills, &m_borders, &m_xfs}) {
        if (s->added.isEmpty()) {
            continue;
        }
        // The count is the number of keys, both old and added, including duplicate entries: fonts
        // that held 2 and gained 1 get count="3".
        m_xml.insert(s->endAt, s->added);
        const QString tag = m_xml.text().mid(s->start, s->tagEnd - s->start);
        if (attributeValue(tag, QStringLiteral("count"))) {
            m_xml.replace(
                s->start, tag.size(),
                withAttribute(tag, QStringLiteral("count"), QString::number(s->keys.size())));
        }
        // Clearing the queue means a second call to finish inserts nothing twice.
        s->added.clear();
    }
    return m_xml;
}

StyleSheet::Section *StyleSheet::section(const QString &name)
{
    if (name == u"fonts") {
        return &m_fonts;
    }
    if (name == u"fills") {
        return &m_fills;
    }
    if (name == u"borders") {
        return &m_borders;
    }
    if (name == u"cellXfs") {
        return &m_xfs;
    }
    return nullptr;
}

void StyleSheet::readSection(XmlScan &scan, Section &s)
{
    // A self-closing section leaves endAt at -1, so the constructor refuses it for fonts, borders
    // and cellXfs, and format refuses it for fills.
    if (scan.selfClosing()) {
        scan.skipElement();
        return;
    }
    while (scan.next()) {
        if (scan.isEnd() && scan.depth() == 2) {
            s.endAt = scan.tagStart();
            return;
        }
        if (!scan.isStart() || scan.depth() != 3) {
            continue;
        }
        const qsizetype start = scan.tagStart();
        const QString key = scan.canonical();
        // The first font read is taken as the workbook's default font.
        if (&s == &m_fonts && s.keys.empty()) {
            readDefaultFont(m_xml.text().mid(start, scan.tagEnd() - start));
        }
        // The index keeps the first position of a key, so reuse picks the lowest equal entry,
        // while keys grows once for every entry so its size stays the entry count.
        if (!s.index.contains(key)) {
            s.index.insert(key, static_cast<int>(s.keys.size()));
        }
        s.keys << key;
    }
}

void StyleSheet::readNumberFormats(XmlScan &scan)
{
    NumberFormats &n = m_numFmts;
    n.found = true;
    n.start = scan.tagStart();
    n.tagEnd = scan.tagEnd();
    if (scan.selfClosing()) {
        n.selfClosing = true;
        scan.skipElement();
        return;
    }
    while (scan.next()) {
        if (scan.isEnd() && scan.depth() == 2) {
            n.endAt = scan.tagStart();
            return;
        }
        if (!scan.isStart(u"numFmt") || scan.depth() != 3) {
            continue;
        }
        bool ok = false;
        // An entry whose numFmtId is not an integer is skipped and is not counted.
        const int id = scan.attr(u"numFmtId").toInt(&ok);
        if (!ok) {
            continue;
        }
        ++n.count;
        // nextId ends one past the highest id, and never below 164: ids 164 and 170 give 171.
        n.nextId = std::max(n.nextId, id + 1);
        // When a formatCode appears twice, the later id replaces the earlier.
        n.ids.insert(scan.attr(u"formatCode"), id);
    }
}

int StyleSheet::numberFormatId(const QString &code)
{
    if (code == u"0") {
        return 1;
    }
    if (code == u"0.00") {
        return 2;
    }
    NumberFormats &n = m_numFmts;
    // A numFmts element that is opened but has no end tag has nowhere for new entries to go.
    if (n.found && !n.selfClosing && n.endAt < 0) {
        throw damaged(m_path, m_xml.part());
    }
    const auto it = n.ids.constFind(code);
    if (it != n.ids.cend()) {
        return *it;
    }
    // A new code takes the next free id and is remembered, so asking again gives back the same id.
    const int id = n.nextId++;
    n.ids.insert(code, id);
    ++n.count;
    n.added += element(
        m_prefix, QStringLiteral("numFmt"),
        {{QStringLiteral("numFmtId"), QString::number(id)}, {QStringLiteral("formatCode"), code}});
    return id;
}

// Remembers the children of the workbook's default font, for the fonts
// that differ from it in some of them.
void StyleSheet::readDefaultFont(const QString &font)
{
    XmlScan scan(font, m_xml.part(), m_path);
    while (scan.next()) {
        // Depth 2 is relative to the font text alone, in which the font is the root; the size is
        // kept apart so fontElement can fall back to it.
        if (scan.isStart() && scan.depth() == 2 && scan.is(u"sz")) {
            m_defaultSize = scan.attr(u"val");
        }
        if (scan.isEnd() && scan.depth() == 2) {
            // Each child is recorded at its end tag, from its start to its end, with its
            // attributes and prefix as written.
            m_defaultFont.push_back(
                {scan.local(), font.mid(scan.elementStart(), scan.tagEnd() - scan.elementStart())});
        }
    }
}

// A font element with the children in the spreadsheet's order: bold, size,
// colour, name, then the rest of the default font's. A named face drops
// the default's family, character set and theme scheme, which would
// otherwise win over the name.
QString StyleSheet::fontElement(const CellStyle &style) const
{
    const auto defaultChild = [&](QStringView name) {
        // The first child with that local name is returned; an empty string means the default font
        // has no such child.
        for (const auto &[local, text] : m_defaultFont) {
            if (local == name) {
                return text;
            }
        }
        return QString();
    };
    QString children;
    children += style.bold ? element(m_prefix, QStringLiteral("b"), {}) : defaultChild(u"b");
    // A font size of 0 or less takes the default's size; if the default has none, no sz is
    // written.
    const QString size = style.fontSize > 0 ? QString::number(style.fontSize) : m_defaultSize;
    if (!size.isEmpty()) {
        children += element(m_prefix, QStringLiteral("sz"), {{QStringLiteral("val"), size}});
    }
    children += style.fontColor >= 0 ? element(m_prefix, QStringLiteral("color"),
                                               {{QStringLiteral("rgb"), argb(style.fontColor)}})
                                     : defaultChild(u"color");
    children += style.fontName.isEmpty() ? defaultChild(u"name")
                                         : element(m_prefix, QStringLiteral("name"),
                                                   {{QStringLiteral("val"), style.fontName}});
    static const QStringList placed = {QStringLiteral("b"), QStringLiteral("sz"),
                                       QStringLiteral("color"), QStringLiteral("name")};
    static const QStringList ofTheFace = {QStringLiteral("family"), QStringLiteral("charset"),
                                          QStringLiteral("scheme")};
    // The default's other children follow in their own order after the four placed ones.
    for (const auto &[local, text] : m_defaultFont) {
        if (placed.contains(local) || (!style.fontName.isEmpty() && ofTheFace.contains(local))) {
            continue;
        }
        children += text;
    }
    return element(m_prefix, QStringLiteral("font"), {}, children);
}

QString StyleSheet::fillElement(int rgb) const
{
    // A solid pattern with the given colour in front; the same colour gives the same text, so add
    // reuses it.
    return element(
        m_prefix, QStringLiteral("fill"), {},
        element(m_prefix, QStringLiteral("patternFill"),
                {{QStringLiteral("patternType"), QStringLiteral("solid")}},
                element(m_prefix, QStringLiteral("fgColor"), {{QStringLiteral("rgb"), argb(rgb)}}) +
                    element(m_prefix, QStringLiteral("bgColor"),
                            {{QStringLiteral("indexed"), QStringLiteral("64")}})));
}

QString StyleSheet::argb(int rgb)
{
    // Only the low 24 bits are kept, padded to six digits after an opaque alpha: 0x1F4E79 gives
    // "FF1F4E79" and 255 gives "FF0000FF".
    return QStringLiteral("FF%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

QString StyleSheet::borderElement() const
{
    QString sides;
    for (const char *side : {"left", "right", "top", "bottom"}) {
        sides += element(m_prefix, QString::fromLatin1(side),
                         {{QStringLiteral("style"), QStringLiteral("thin")}},
                         element(m_prefix, QStringLiteral("color"),
                                 {{QStringLiteral("indexed"), QStringLiteral("64")}}));
    }
    // The text is the same every time, so after the first one add returns that one border for
    // every bordered style.
    return element(m_prefix, QStringLiteral("border"), {},
                   sides + element(m_prefix, QStringLiteral("diagonal"), {}));
}

// The number of the entry, appended to the section when it has no equal.
int StyleSheet::add(Section &s, const QString &element)
{
    // The key is taken with the scanner on the element's start tag, as readSection does for
    // existing entries, so a new entry that equals an old one finds it.
    XmlScan scan(element, m_xml.part(), m_path);
    scan.next();
    const QString key = scan.canonical();
    const auto it = s.index.constFind(key);
    if (it != s.index.cend()) {
        return *it;
    }
    // The new number is the count before appending, which is the position the entry will hold once
    // finish inserts it after the existing ones.
    const int n = static_cast<int>(s.keys.size());
    s.keys << key;
    s.index.insert(key, n);
    s.added += element;
    return n;
}

} // namespace fin::xlsx
