/*
 * Writes one Sheet into an existing .xlsx package, either over the worksheet of the same name or
 * as a new last sheet, and copies the other parts as they were. PackagePatch drives it:
 * SourcePackage opens the zip and inflates parts within InflateLimits, and readRelationships,
 * readWorkbookPart and ContentTypes use XmlScan to record where tags stand. XmlText holds edits at
 * those positions and applies them only in bytes(), so every recorded position refers to unedited
 * text. Styles appends the cell formats the sheet needs, sheetPart renders the new worksheet
 * through PartWriter, and writePackage streams old, replaced and added parts into the output.
 */
#include "WorkbookPackage.h"

#include "Workbook.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUrl>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <memory>
#include <optional>

namespace fin {

namespace {

// Used as the sheet part's namespace when the workbook's root declares none for its own prefix.
const QString MainNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
// The transitional relationships namespace; a workbook whose main namespace is not the strict one
// gets relationship types built from it.
const QString RelationshipsNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
// The strict counterpart of RelationshipsNamespace, looked for on the workbook root when the
// transitional one is not declared there.
const QString StrictRelationshipsNamespace =
    QStringLiteral("http://purl.oclc.org/ooxml/officeDocument/relationships");
// Content type given to the Override of a newly added sheet part.
const QString WorksheetContentType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
// Content type given to the Override of a stylesheet created from DefaultStyles.
const QString StylesContentType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");

// How much of a sheet's part is read to find its properties and views, which
// come before its cells.
constexpr qint64 SheetHeadBytes = 64 * 1024;

// zlib's usual level, as new workbooks get (libzip's own default is the
// slowest).
constexpr zip_uint32_t DeflateLevel = 6;

// Used when the file is not a zip archive or lacks the parts that make it a workbook.
WorkbookError notAWorkbook(const QString &path)
{
    return WorkbookError(QStringLiteral("无法打开工作簿文件（不是 .xlsx 工作簿？）：%1").arg(path));
}

// The detail is a part name or libzip's message, appended in parentheses after the path.
WorkbookError damaged(const QString &path, const QString &detail)
{
    return WorkbookError(QStringLiteral("工作簿文件已损坏：%1（%2）").arg(path, detail));
}

// Only the two spellings XML Schema allows for true; anything else, including "True" or an empty
// value, counts as false.
bool isTrue(QStringView value)
{
    return value == u"1" || value == u"true";
}

// Strips any prefix: "x:sheet" gives "sheet". Without a colon lastIndexOf gives -1, so mid(0)
// keeps the whole name.
QString localName(QStringView qualified)
{
    return qualified.mid(qualified.lastIndexOf(u':') + 1).toString();
}

// "xl/worksheets/sheet1.xml" -> "xl/worksheets/_rels/sheet1.xml.rels"; the
// package's own relationships for "".
QString relsNameOf(const QString &part)
{
    // For "" the slash is at -1, so the left part is empty and the result is "_rels/.rels".
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) +
           QStringLiteral(".rels");
}

// The part a relationship of owner points to, as a name in the zip.
QString resolvePart(const QString &owner, const QString &target)
{
    // Targets may be percent-encoded, so they are decoded first. A leading "/" makes the target
    // relative to the package root; otherwise it is relative to the owner's folder, and cleanPath
    // folds "..": owner "xl/drawings/drawing1.xml" with "../media/a.png" gives "xl/media/a.png".
    const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    if (decoded.startsWith(u'/')) {
        return QDir::cleanPath(decoded.mid(1));
    }
    return QDir::cleanPath(owner.left(owner.lastIndexOf(u'/') + 1) + decoded);
}

// Parts are named without regard to letter case.
QString partKey(const QString &part)
{
    // Every lookup in m_index, the dropped and replaced sets and the content-type overrides goes
    // through this key, so "XL/Workbook.xml" and "xl/workbook.xml" find the same part.
    return part.toLower();
}

// --- the package as it is on disk ------------------------------------------------

class SourcePackage
{
public:
    // Opens the zip once and lists its entries; the archive stays open for the package's lifetime
    // so parts can be read and later copied from it.
    SourcePackage(const QString &path, const InflateLimits &limits)
        : m_path(path)
        , m_limits(limits)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw WorkbookError(QStringLiteral("无法读取工作簿文件：%1").arg(path));
        }
        // An encrypted workbook is a compound document, as old .xls files are.
        if (file.read(8) == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
            throw WorkbookError(
                QStringLiteral("工作簿已加密或不是 .xlsx 格式，无法写入：%1").arg(path));
        }
        // Closed before libzip opens the same file by name, since the handle was only needed to
        // look at the signature.
        file.close();
        int error = 0;
        // Not ZIP_CHECKCONS: it refuses the ZIP64 headers new workbooks get
        // from libxlsxwriter, which spreadsheets read without complaint.
        m_zip.reset(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error));
        // zip_open fails for anything that is not a readable zip archive; the error code is not
        // reported, only the path.
        if (!m_zip) {
            throw notAWorkbook(path);
        }
        // Keeps each entry's raw name so the output can write it back byte for byte, and a decoded
        // name for lookups. Two entries whose names differ only in letter case share a key, and
        // the later one wins in m_index.
        const zip_int64_t n = zip_get_num_entries(zip(), 0);
        for (zip_int64_t i = 0; i < n; ++i) {
            // ZIP_FL_ENC_RAW returns the name as stored, without libzip converting its encoding.
            const char *raw = zip_get_name(zip(), i, ZIP_FL_ENC_RAW);
            if (!raw) {
                throw damaged(path, QString::fromUtf8(zip_strerror(zip())));
            }
            m_rawNames.push_back(raw);
            m_names.push_back(QString::fromUtf8(raw));
            m_index.insert(partKey(m_names.back()), static_cast<int>(i));
        }
    }
    const QString &path() const { return m_path; }
    zip_t *zip() const { return m_zip.get(); }
    int count() const { return static_cast<int>(m_names.size()); }
    const QString &name(int i) const { return m_names[i]; }
    const QByteArray &rawName(int i) const { return m_rawNames[i]; }
    // Case-insensitive, through partKey.
    bool has(const QString &part) const { return m_index.contains(partKey(part)); }

    // The part's bytes; with limit, at most its first limit bytes (then not
    // checked against the part's checksum). A part that would inflate beyond
    // the limits is refused before anything of it is inflated; a part holding
    // more than its header says is refused as damaged once one byte more comes
    // out, so a header that lies gets no further.
    QByteArray read(const QString &part, qint64 limit = -1) const
    {
        // Absent parts are reported as damage naming the part, since every caller asks for a part
        // the package's own XML points to.
        const int i = m_index.value(partKey(part), -1);
        if (i < 0) {
            throw damaged(m_path, QStringLiteral("缺少 %1").arg(part));
        }
        zip_stat_t st;
        zip_stat_init(&st);
        // The uncompressed size from the header is needed to apply both limits before any byte is
        // inflated.
        if (zip_stat_index(zip(), i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            throw damaged(m_path, part);
        }
        // With a limit only the first bytes are wanted: a 64 KiB head of a 10 MB part counts 65536
        // bytes, not 10 MB.
        const zip_uint64_t size = limit >= 0 ? std::min(zip_uint64_t(limit), st.size) : st.size;
        // The MB figure in the message is integer division, so a limit below 1 MB shows as 0.
        if (size > zip_uint64_t(m_limits.part)) {
            throw WorkbookError(QStringLiteral("工作簿文件中的 %1 解压后超过 %2 MB，无法写入：%3")
                                    .arg(part)
                                    .arg(m_limits.part / (1024 * 1024))
                                    .arg(m_path));
        }
        // The total budget is shared by every read of this package, including heads and repeated
        // reads of the same part, such as the relationship parts reachableParts reads again on
        // each call.
        if (size > zip_uint64_t(m_limits.total - m_inflated)) {
            throw WorkbookError(QStringLiteral("工作簿文件解压后超过 %1 MB，无法写入：%2")
                                    .arg(m_limits.total / (1024 * 1024))
                                    .arg(m_path));
        }
        const qint64 want = qint64(size);
        // Counted before reading, so a read that then fails still uses its share of the budget.
        m_inflated += want;
        zip_file_t *f = zip_fopen_index(zip(), i, 0);
        if (!f) {
            throw damaged(m_path, part);
        }
        QByteArray data(want, Qt::Uninitialized);
        qint64 done = 0;
        // zip_fread may return fewer bytes than asked; it is called until the wanted size is
        // reached or it returns 0 at the end or -1 on an error.
        while (done < want) {
            const zip_int64_t n = zip_fread(f, data.data() + done, want - done);
            if (n <= 0) {
                break;
            }
            done += n;
        }
        // Reading a whole part to its end checks its checksum.
        char probe;
        // Fewer bytes than the header promised is damage. For a whole part one more read must
        // return 0: a positive count means the data runs past its header size, and -1 is libzip
        // reporting an error such as a checksum mismatch at the end.
        const bool bad = done != want || (limit < 0 && zip_fread(f, &probe, 1) != 0);
        zip_fclose(f);
        if (bad) {
            throw damaged(m_path, part);
        }
        return data;
    }

private:
    QString m_path;
    InflateLimits m_limits;
    // Mutable so that the const read() can charge each inflation against the total limit.
    mutable qint64 m_inflated = 0; // bytes inflated so far
    // zip_discard releases the archive without writing anything back, which suits a package opened
    // read-only.
    std::unique_ptr<zip_t, decltype(&zip_discard)> m_zip{nullptr, &zip_discard};
    std::vector<QByteArray> m_rawNames;
    std::vector<QString> m_names;
    // Lower-cased part name to entry index, built in the constructor.
    QHash<QString, int> m_index;
};

// UTF-8 unless a byte-order mark or the first character says otherwise.
QStringConverter::Encoding xmlEncoding(const QByteArray &bytes)
{
    // encodingForData looks for a byte-order mark, and otherwise for where '<' falls in the first
    // bytes to tell UTF-16 or UTF-32 apart; the encoding named in the XML declaration is not
    // consulted.
    return QStringConverter::encodingForData(bytes, u'<').value_or(QStringConverter::Utf8);
}

// The head of a part as text; a character cut at its end does no harm.
QString headText(const QByteArray &head)
{
    return QStringDecoder(xmlEncoding(head))(head);
}

// --- XML parts edited in place -------------------------------------------------------

// The text of an XML part and the edits made to it; everything not edited
// stays as it was, down to the encoding and a byte-order mark.
class XmlText
{
public:
    // Remembers the encoding and whether a byte-order mark was present, so bytes() writes the part
    // back the same way; text that fails to decode is reported as damage.
    XmlText(const QByteArray &bytes, const QString &part, const QString &path)
        : m_part(part)
    {
        m_bom = bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") ||
                bytes.startsWith("\xFE\xFF");
        m_encoding = xmlEncoding(bytes);
        QStringDecoder decode(m_encoding);
        m_text = decode(bytes);
        if (decode.hasError()) {
            throw damaged(path, part);
        }
    }
    // For text built in memory, such as DefaultStyles: the members' defaults make bytes() write
    // UTF-8 without a byte-order mark.
    XmlText(QString text, const QString &part)
        : m_part(part)
        , m_text(std::move(text))
    {}

    const QString &part() const { return m_part; }
    const QString &text() const { return m_text; }
    // True after any recorded edit, even one whose new text equals the old, such as setting an
    // attribute to the value it already had.
    bool changed() const { return !m_edits.empty(); }
    void replace(qsizetype pos, qsizetype length, const QString &with)
    {
        // Positions refer to text(), which never changes; order records creation so ties can be
        // broken in bytes().
        m_edits.push_back({pos, length, with, m_edits.size()});
    }
    void insert(qsizetype pos, const QString &text) { replace(pos, 0, text); }

    QByteArray bytes() const
    {
        std::vector<Edit> edits = m_edits;
        // From the end, so earlier positions stay valid; of two insertions at
        // one place the first made comes first.
        std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) {
            // Descending positions keep earlier offsets valid while later ones change. At equal
            // positions the later edit is applied first, so inserting "A" and then "B" at 10
            // leaves "AB" at 10.
            return a.pos != b.pos ? a.pos > b.pos : a.order > b.order;
        });
        QString out = m_text;
        for (const Edit &e : edits) {
            out.replace(e.pos, e.length, e.text);
        }
        // Re-encodes in the part's own encoding, with a byte-order mark only when the original had
        // one.
        QStringEncoder encode(m_encoding, m_bom ? QStringConverter::Flag::WriteBom
                                                : QStringConverter::Flag::Default);
        return encode(out);
    }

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

// Walks the start and end tags of an XML text and tells where each stands.
// Names are taken as written: prefixes are kept, not resolved.
class XmlScan
{
public:
    // partial: the text is the head of a part, so its end comes early.
    XmlScan(const QString &text, QString where, QString path, bool partial = false)
        : m_text(text)
        , m_xml(text)
        , m_where(std::move(where))
        , m_path(std::move(path))
        , m_partial(partial)
    {
        // Prefixes are left unresolved, so names are compared by their local part and namespaces
        // are read from the xmlns attributes directly.
        m_xml.setNamespaceProcessing(false);
    }

    // Moves to the next start or end tag; false at the end.
    bool next()
    {
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            // Characters, comments, processing instructions and the like are passed over; only
            // tags are reported.
            if (token != QXmlStreamReader::StartElement && token != QXmlStreamReader::EndElement) {
                continue;
            }
            const bool afterStart = m_start;
            m_start = token == QXmlStreamReader::StartElement;
            // After a tag the reader's character offset is the position just past its '>'. Any
            // other value means the offsets cannot be trusted for editing, so the part is treated
            // as damaged.
            const qsizetype end = m_xml.characterOffset();
            if (end < 1 || end > m_text.size() || m_text[end - 1] != u'>') {
                throw damaged(m_path, m_where);
            }
            if (m_start) {
                // The opening '<' is the last one before the tag's end, because '<' cannot appear
                // inside an attribute value.
                m_tagStart = m_text.lastIndexOf(u'<', end - 1);
                m_tagEnd = end;
                // A '/' just before the '>' marks a tag like <a/>, which the reader reports as a
                // start and an end at the same offset.
                m_selfClosing = m_text[end - 2] == u'/';
                // m_open holds the start position of each open element, so an end tag can report
                // where its element began.
                m_open.push_back(m_tagStart);
                m_name = m_xml.qualifiedName().toString();
                m_attributes = m_xml.attributes();
            } else {
                // A self-closing element's end is where its start tag ends.
                m_selfClosing = afterStart && m_selfClosing && m_tagEnd == end;
                // For a self-closing element's end the range is empty, placed at the end of its
                // single tag.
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
        // A head read on purpose stops mid-document, so a premature end is the expected finish of
        // a partial scan; any other reader error is damage.
        if (m_xml.hasError() &&
            !(m_partial && m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)) {
            throw damaged(m_path, m_where + QStringLiteral("：") + m_xml.errorString());
        }
        return false;
    }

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
    QString attr(QStringView local) const
    {
        for (const QXmlStreamAttribute &a : m_attributes) {
            const QStringView q = a.qualifiedName();
            if (!q.startsWith(u"xmlns") && localName(q) == local) {
                return a.value().toString();
            }
        }
        return {};
    }
    const QXmlStreamAttributes &attributes() const { return m_attributes; }
    // The namespace that prefix stands for, when this tag declares it.
    QString declared(const QString &prefix) const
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
    // The prefix this tag declares for the namespace, if it declares one.
    std::optional<QString> prefixOf(const QString &uri) const
    {
        for (const QXmlStreamAttribute &a : m_attributes) {
            const QStringView q = a.qualifiedName();
            if (a.value() == uri && (q == u"xmlns" || q.startsWith(u"xmlns:"))) {
                // "xmlns:x" yields "x", and a plain "xmlns" yields an empty prefix since mid(6)
                // runs past its five characters.
                return q.mid(6).toString();
            }
        }
        return std::nullopt;
    }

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
    void skipElement()
    {
        // At a self-closing start the very next token is its end at the same depth, so the loop
        // stops at once.
        const int level = depth();
        while (next() && !(isEnd() && depth() == level)) {
        }
    }

    // At a start tag: the element in a form that compares equal for equal
    // content however it is written (prefixes, attribute order, spacing).
    QString canonical()
    {
        // Namespace declarations are left out and prefixes stripped; the rest become "name=value"
        // strings, sorted so attribute order does not matter.
        QStringList attrs;
        for (const QXmlStreamAttribute &a : m_attributes) {
            const QStringView q = a.qualifiedName();
            if (!q.startsWith(u"xmlns")) {
                attrs << localName(q) + u'=' + a.value().toString();
            }
        }
        attrs.sort();
        QString out = localName(m_name) + u'[' + attrs.join(u' ') + u']';
        const int level = depth();
        // Children are folded in, in document order and recursively, while text content is not
        // part of the key. `<x:sz val="11"/>` inside `<x:font>` gives "font[](sz[val=11])".
        while (next() && !(isEnd() && depth() == level)) {
            if (isStart()) {
                out += u'(' + canonical() + u')';
            }
        }
        return out;
    }

private:
    // A reference: the scanned text must outlive the scan, and positions reported are offsets into
    // it.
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

QString escaped(const QString &value)
{
    // Escapes &, <, > and the double quote, which is enough for values written between double
    // quotes.
    return value.toHtmlEscaped();
}

QRegularExpression attributePattern(const QString &name)
{
    // Requires whitespace before the name, so "count" does not match "x:count" or "accounts".
    // Group 1 captures the value with its quotes, single or double.
    return QRegularExpression(QStringLiteral("\\s") + QRegularExpression::escape(name) +
                              QStringLiteral("\\s*=\\s*(\"[^\"]*\"|'[^']*')"));
}

// The start tag with the attribute set to value, added when missing.
QString withAttribute(QString tag, const QString &name, const QString &value)
{
    // An existing value is replaced in place, leaving the attribute's position and the rest of the
    // tag untouched.
    const QString quoted = u'"' + escaped(value) + u'"';
    const QRegularExpressionMatch m = attributePattern(name).match(tag);
    if (m.hasMatch()) {
        return tag.replace(m.capturedStart(1), m.capturedLength(1), quoted);
    }
    // A missing attribute goes just before "/>" or ">": `<calcPr calcId="1"/>` with fullCalcOnLoad
    // becomes `<calcPr calcId="1" fullCalcOnLoad="1"/>`.
    const qsizetype end = tag.endsWith(QStringLiteral("/>")) ? tag.size() - 2 : tag.size() - 1;
    return tag.insert(end, u' ' + name + u'=' + quoted);
}

QString withoutAttribute(QString tag, const QString &name)
{
    const QRegularExpressionMatch m = attributePattern(name).match(tag);
    // The whole match is removed, including the whitespace before the name, so no double space is
    // left behind.
    return m.hasMatch() ? tag.remove(m.capturedStart(), m.capturedLength()) : tag;
}

QString qualified(const QString &prefix, const QString &name)
{
    return prefix.isEmpty() ? name : prefix + u':' + name;
}

using Attributes = std::vector<std::pair<QString, QString>>;

// <prefix:name a="1" b="2">children</prefix:name>
QString element(const QString &prefix, const QString &name, const Attributes &attributes,
                const QString &children = {})
{
    // Attribute values are escaped but children are inserted as written, since callers pass
    // ready-made elements; no children gives a self-closing element.
    QString out = u'<' + qualified(prefix, name);
    for (const auto &[key, value] : attributes) {
        out += u' ' + key + QStringLiteral("=\"") + escaped(value) + u'"';
    }
    if (children.isEmpty()) {
        return out + QStringLiteral("/>");
    }
    return out + u'>' + children + QStringLiteral("</") + qualified(prefix, name) + u'>';
}

// --- relationships and content types ----------------------------------------------

struct Relationship
{
    // Kept as written in the rels part; compared exactly by byId.
    QString id;
    QString type;
    QString part; // the target as a part name; empty for an outside target
    // The element's span in the rels text, so remove() can cut it out, children included.
    qsizetype start = 0;
    qsizetype end = 0;
};

// A relationships part: the relationships of its owner part.
struct Relationships
{
    // Always set, even when the owner has no relationships part.
    QString relsName;
    // Empty when the owner has no relationships part; then the list is empty too.
    std::optional<XmlText> xml;
    std::vector<Relationship> list;
    // The root's prefix, reused on new Relationship elements so they are in the same namespace.
    QString prefix;
    // The position of the root's end tag; stays -1 when the root is self-closing, since nothing
    // can then be inserted into it.
    qsizetype insertAt = -1; // where a new relationship goes

    // Matching only the type's end lets transitional and strict types both match; the first in
    // document order wins.
    const Relationship *ofType(QStringView suffix) const
    {
        for (const Relationship &r : list) {
            if (r.type.endsWith(suffix)) {
                return &r;
            }
        }
        return nullptr;
    }
    const Relationship *byId(const QString &id) const
    {
        for (const Relationship &r : list) {
            if (r.id == id) {
                return &r;
            }
        }
        return nullptr;
    }
    QString newId() const
    {
        // Starts at the count plus one and steps past ids in use: with rId1 to rId3 present the
        // result is rId4, or rId5 if rId4 is already taken.
        int n = static_cast<int>(list.size()) + 1;
        while (byId(QStringLiteral("rId%1").arg(n))) {
            ++n;
        }
        return QStringLiteral("rId%1").arg(n);
    }
    void add(const QString &id, const QString &type, const QString &target, const QString &path)
    {
        // An absent relationships part, or one whose root is self-closing, has nowhere to take a
        // new entry.
        if (!xml || insertAt < 0) {
            throw damaged(path, relsName);
        }
        xml->insert(insertAt, element(prefix, QStringLiteral("Relationship"),
                                      {{QStringLiteral("Id"), id},
                                       {QStringLiteral("Type"), type},
                                       {QStringLiteral("Target"), target}}));
    }
    // Only reached for relationships read from the part, so xml is present whenever the list is
    // not empty.
    void remove(const Relationship &r) { xml->replace(r.start, r.end - r.start, {}); }
};

Relationships readRelationships(const SourcePackage &pkg, const QString &owner)
{
    Relationships rels;
    rels.relsName = relsNameOf(owner);
    // Not having a relationships part is normal for parts that point nowhere.
    if (!pkg.has(rels.relsName)) {
        return rels;
    }
    rels.xml.emplace(pkg.read(rels.relsName), rels.relsName, pkg.path());
    XmlScan scan(rels.xml->text(), rels.relsName, pkg.path());
    while (scan.next()) {
        if (scan.isStart() && scan.depth() == 1) {
            rels.prefix = scan.prefix();
        } else if (scan.isEnd() && scan.depth() == 1 && !scan.selfClosing()) {
            rels.insertAt = scan.tagStart();
        } else if (scan.isStart(u"Relationship") && scan.depth() == 2) {
            Relationship r;
            r.id = scan.attr(u"Id");
            r.type = scan.attr(u"Type");
            // External targets keep an empty part, so they are never followed, resolved or
            // dropped.
            if (scan.attr(u"TargetMode") != u"External") {
                r.part = resolvePart(owner, scan.attr(u"Target"));
            }
            r.start = scan.tagStart();
            // Skipped to its end so the recorded span covers any children.
            scan.skipElement();
            r.end = scan.tagEnd();
            rels.list.push_back(r);
        }
    }
    return rels;
}

// [Content_Types].xml
class ContentTypes
{
public:
    // Reads the whole part; [Content_Types].xml must exist, as the PackagePatch constructor checks
    // before building one.
    explicit ContentTypes(const SourcePackage &pkg)
        : m_xml(pkg.read(Name), Name, pkg.path())
    {
        XmlScan scan(m_xml.text(), Name, pkg.path());
        while (scan.next()) {
            if (scan.isStart() && scan.depth() == 1) {
                m_prefix = scan.prefix();
            } else if (scan.isStart(u"Override") && scan.depth() == 2) {
                // PartName is absolute ("/xl/workbook.xml"); resolving it against an empty owner
                // strips the slash, giving the same form as zip entry names.
                const QString part = partKey(resolvePart({}, scan.attr(u"PartName")));
                const qsizetype start = scan.tagStart();
                scan.skipElement();
                m_overrides.insert(part, {start, scan.tagEnd()});
            } else if (scan.isEnd() && scan.depth() == 1 && !scan.selfClosing()) {
                m_insertAt = scan.tagStart();
            }
        }
        // Without a closing root tag new Overrides could not be inserted.
        if (m_insertAt < 0) {
            throw damaged(pkg.path(), Name);
        }
    }

    // PartName gets back its leading slash, as content types require.
    void add(const QString &part, const QString &type)
    {
        m_xml.insert(m_insertAt, element(m_prefix, QStringLiteral("Override"),
                                         {{QStringLiteral("PartName"), u'/' + part},
                                          {QStringLiteral("ContentType"), type}}));
    }
    // Only Override entries are touched; a part typed through a Default entry for its extension
    // keeps that entry, and an unknown part is ignored.
    void remove(const QString &part)
    {
        const auto it = m_overrides.constFind(partKey(part));
        if (it != m_overrides.cend()) {
            m_xml.replace(it->first, it->second - it->first, {});
        }
    }
    const XmlText &xml() const { return m_xml; }

    static inline const QString Name = QStringLiteral("[Content_Types].xml");

private:
    XmlText m_xml;
    QString m_prefix;
    QHash<QString, std::pair<qsizetype, qsizetype>> m_overrides;
    qsizetype m_insertAt = -1;
};

// Every part reachable through relationships from owner, not going on from
// the parts in stop.
QSet<QString> reachableParts(const SourcePackage &pkg, const QString &owner,
                             const QSet<QString> &stop)
{
    // A breadth-first walk. Parts in stop are still reported when reached but their own
    // relationships are not read, and owner itself appears only if a relationship leads back to
    // it.
    QSet<QString> seen;
    std::deque<QString> queue{owner};
    while (!queue.empty()) {
        const QString part = queue.front();
        queue.pop_front();
        if (stop.contains(partKey(part))) {
            continue;
        }
        for (const Relationship &r : readRelationships(pkg, part).list) {
            // seen is checked before queuing, so shared parts and cycles are visited once per
            // call; each visit still reads the part's relationships again, charging the inflate
            // budget.
            if (!r.part.isEmpty() && !seen.contains(partKey(r.part))) {
                seen.insert(partKey(r.part));
                queue.push_back(r.part);
            }
        }
    }
    return seen;
}

// --- the workbook part -----------------------------------------------------------------

struct SheetEntry
{
    QString name;
    // Taken by local name, so r:id is found whatever prefix the workbook uses for the
    // relationships namespace.
    QString relId;
    int sheetId = 0;
    // Any state other than absent or "visible" counts, so both "hidden" and "veryHidden" do.
    bool hidden = false;
    qsizetype start = 0; // the <sheet> tag
    qsizetype end = 0;
};

struct WorkbookPart
{
    // Always filled by readWorkbookPart; optional only so WorkbookPart can be default-built inside
    // PackagePatch.
    std::optional<XmlText> xml;
    QString prefix;        // of the spreadsheet elements
    QString mainNamespace; // of the spreadsheet elements
    // Empty when the root declares neither relationships namespace; addSheet then declares one on
    // the new element.
    QString relPrefix;     // declared on the root for relationship ids, if any
    std::vector<SheetEntry> sheets;
    qsizetype sheetsStart = -1; // the <sheets> tag
    qsizetype sheetsEndAt = -1; // the </sheets> tag
    qsizetype viewStart = -1;   // the first <workbookView> tag
    qsizetype viewEnd = -1;
    qsizetype calcStart = -1; // the <calcPr> tag
    qsizetype calcEnd = -1;
    // The first element that must follow <calcPr>, or the root's end tag when none of those is
    // there.
    qsizetype afterCalc = -1; // where a missing <calcPr> goes
};

WorkbookPart readWorkbookPart(const SourcePackage &pkg, const QString &part)
{
    WorkbookPart wb;
    wb.xml.emplace(pkg.read(part), part, pkg.path());
    XmlScan scan(wb.xml->text(), part, pkg.path());
    // Elements of the workbook that follow <calcPr>.
    static const QStringList afterCalc = {
        QStringLiteral("oleSize"),        QStringLiteral("customWorkbookViews"),
        QStringLiteral("pivotCaches"),    QStringLiteral("smartTagPr"),
        QStringLiteral("smartTagTypes"),  QStringLiteral("webPublishing"),
        QStringLiteral("fileRecoveryPr"), QStringLiteral("webPublishObjects"),
        QStringLiteral("extLst")};
    while (scan.next()) {
        const int depth = scan.depth();
        if (scan.isStart() && depth == 1) {
            // The officeDocument target must be a workbook, whatever its prefix.
            if (!scan.is(u"workbook")) {
                throw notAWorkbook(pkg.path());
            }
            wb.prefix = scan.prefix();
            // The namespace the root declares for its own prefix; empty when it is declared
            // elsewhere or not at all, which is handled after the scan.
            wb.mainNamespace = scan.declared(wb.prefix);
            // Transitional is preferred; the strict namespace only counts when the transitional
            // one is not declared on the root.
            wb.relPrefix =
                scan.prefixOf(RelationshipsNamespace)
                    .value_or(scan.prefixOf(StrictRelationshipsNamespace).value_or(QString()));
        } else if (scan.isStart(u"sheets") && depth == 2) {
            wb.sheetsStart = scan.tagStart();
        } else if (scan.isEnd(u"sheets") && depth == 2 && !scan.selfClosing()) {
            wb.sheetsEndAt = scan.tagStart();
        } else if (scan.isStart(u"sheet") && depth == 3) {
            SheetEntry s;
            s.name = scan.attr(u"name");
            s.relId = scan.attr(u"id");
            s.sheetId = scan.attr(u"sheetId").toInt();
            s.hidden = !scan.attr(u"state").isEmpty() && scan.attr(u"state") != u"visible";
            s.start = scan.tagStart();
            s.end = scan.tagEnd();
            wb.sheets.push_back(s);
        } else if (scan.isStart(u"workbookView") && depth == 3 && wb.viewStart < 0) {
            wb.viewStart = scan.tagStart();
            wb.viewEnd = scan.tagEnd();
        } else if (scan.isStart(u"calcPr") && depth == 2) {
            wb.calcStart = scan.tagStart();
            wb.calcEnd = scan.tagEnd();
        } else if (scan.isStart() && depth == 2 && wb.afterCalc < 0 &&
                   afterCalc.contains(scan.local())) {
            wb.afterCalc = scan.tagStart();
        } else if (scan.isEnd() && depth == 1 && wb.afterCalc < 0) {
            wb.afterCalc = scan.tagStart();
        }
    }
    // A workbook with no <sheets>, a self-closing one, or no sheet listed cannot be edited here.
    if (wb.sheetsStart < 0 || wb.sheetsEndAt < 0 || wb.sheets.empty()) {
        throw damaged(pkg.path(), part);
    }
    if (wb.mainNamespace.isEmpty()) {
        wb.mainNamespace = MainNamespace;
    }
    return wb;
}

// --- styles ---------------------------------------------------------------------------

// A stylesheet for a workbook that has none: the spreadsheet's defaults.
const char *DefaultStyles =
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

// The spreadsheet's built-in number format "@".
const QString TextFormatId = QStringLiteral("49");

const char *horizontalName(int code)
{
    // Only codes 2 to 8 have names; 0, 1 and anything outside give null, and no horizontal
    // alignment is written. Code 3 gives "center".
    static const char *names[] = {nullptr,      nullptr, "left",    "center",
                                  "right",      "fill",  "justify", "centerContinuous",
                                  "distributed"};
    return code >= 2 && code <= 8 ? names[code] : nullptr;
}

const char *verticalName(int code)
{
    // Codes 1 to 5 have names; 0 gives null, so the default vertical alignment is kept. Code 5
    // gives "distributed".
    static const char *names[] = {nullptr, "top", "center", "bottom", "justify", "distributed"};
    return code >= 1 && code <= 5 ? names[code] : nullptr;
}

// The workbook's stylesheet, to which the formats a sheet needs are appended:
// existing fonts, borders and cell formats keep their numbers, and a format
// equal to one already there is used again.
class Styles
{
public:
    Styles(XmlText xml, const QString &path)
        : m_xml(std::move(xml))
        , m_path(path)
    {
        // A single pass records where fonts, fills, borders and cellXfs begin and end and reads
        // their entries; other sections are passed over because their children lie deeper than
        // depth 2.
        XmlScan scan(m_xml.text(), m_xml.part(), path);
        while (scan.next()) {
            const int depth = scan.depth();
            if (scan.isStart() && depth == 1) {
                m_prefix = scan.prefix();
            } else if (scan.isStart() && depth == 2) {
                Section *s = section(scan.local());
                if (s) {
                    s->start = scan.tagStart();
                    s->tagEnd = scan.tagEnd();
                    s->found = true;
                }
                if (scan.isStart(u"cellStyleXfs")) {
                    // When cellStyleXfs has entries, new cell formats refer to its first one
                    // through xfId="0".
                    m_hasCellStyles = !scan.selfClosing();
                }
                if (s) {
                    readSection(scan, *s);
                }
            }
        }
        // Fonts, borders and cell formats must each have a closed section with at least one entry,
        // since entry 0 serves as the default of each; fills are checked only when a fill is
        // needed.
        for (Section *s : {&m_fonts, &m_borders, &m_xfs}) {
            if (!s->found || s->endAt < 0 || s->keys.empty()) {
                throw damaged(path, m_xml.part());
            }
        }
    }

    // The number of the cell format of style, appended when missing.
    int format(const CellStyle &style)
    {
        // Each part of a format is looked up or appended in its own section, and 0 is the default
        // entry. A style with a border and horizontal code 3 gives borderId n, applyBorder and
        // applyAlignment, plus an <alignment horizontal="center"/> child.
        const int font = style.hasFont() ? add(m_fonts, fontElement(style)) : 0;
        const int border = style.border ? add(m_borders, borderElement()) : 0;
        int fill = 0;
        if (style.fill >= 0) {
            // Unlike fonts and borders, the fills section is not required up front, so its absence
            // is reported only when a fill is used.
            if (!m_fills.found || m_fills.endAt < 0) {
                throw damaged(m_path, m_xml.part());
            }
            fill = add(m_fills, fillElement(style.fill));
        }
        Attributes attrs = {
            {QStringLiteral("numFmtId"), style.textFormat ? TextFormatId : QStringLiteral("0")},
            {QStringLiteral("fontId"), QString::number(font)},
            {QStringLiteral("fillId"), QString::number(fill)},
            {QStringLiteral("borderId"), QString::number(border)}};
        // xfId is written only when cellStyleXfs has an entry to point at.
        if (m_hasCellStyles) {
            attrs.push_back({QStringLiteral("xfId"), QStringLiteral("0")});
        }
        if (style.textFormat) {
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
        // The xf itself is deduplicated like its parts, so two equal styles get the same cell
        // format number.
        return add(m_xfs,
                   element(m_prefix, QStringLiteral("xf"), attrs,
                           align.empty() ? QString()
                                         : element(m_prefix, QStringLiteral("alignment"), align)));
    }

    // The stylesheet with what was appended.
    const XmlText &finish()
    {
        // Each section's new entries go before its end tag, and its count is set to the total
        // entries, duplicates included, but only when the section tag already carries a count.
        for (Section *s : {&m_fonts, &m_fills, &m_borders, &m_xfs}) {
            if (s->added.isEmpty()) {
                continue;
            }
            m_xml.insert(s->endAt, s->added);
            // text() is the unedited text, so the start tag recorded by the scan is still at
            // s->start.
            const QString tag = m_xml.text().mid(s->start, s->tagEnd - s->start);
            if (attributePattern(QStringLiteral("count")).match(tag).hasMatch()) {
                m_xml.replace(
                    s->start, tag.size(),
                    withAttribute(tag, QStringLiteral("count"), QString::number(s->keys.size())));
            }
            // Cleared so entries are not inserted again by a second call.
            s->added.clear();
        }
        return m_xml;
    }

private:
    struct Section
    {
        bool found = false;
        qsizetype start = -1; // the section's start tag
        qsizetype tagEnd = -1;
        qsizetype endAt = -1; // its end tag, where new entries go
        // One key per entry in document order, duplicates included, so an entry's number is its
        // index here.
        QStringList keys;     // the entries, in canonical form
        // Key to the first entry with that key, so reuse points to the earliest equal entry.
        QHash<QString, int> index;
        // New entries' XML, in the order their numbers were given.
        QString added;
    };

    Section *section(const QString &name)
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

    void readSection(XmlScan &scan, Section &s)
    {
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
            // The first font is font 0, the default every cell format without its own font uses.
            if (&s == &m_fonts && s.keys.empty()) {
                readDefaultFont(m_xml.text().mid(start, scan.tagEnd() - start));
            }
            if (!s.index.contains(key)) {
                s.index.insert(key, static_cast<int>(s.keys.size()));
            }
            s.keys << key;
        }
    }

    // Remembers the children of the workbook's default font, for the fonts
    // that differ from it in some of them.
    void readDefaultFont(const QString &font)
    {
        XmlScan scan(font, m_xml.part(), m_path);
        while (scan.next()) {
            if (scan.isStart() && scan.depth() == 2 && scan.is(u"sz")) {
                m_defaultSize = scan.attr(u"val");
            }
            if (scan.isEnd() && scan.depth() == 2) {
                // Each direct child is kept whole as written, from its start tag to its end,
                // together with its local name.
                m_defaultFont.push_back(
                    {scan.local(),
                     font.mid(scan.elementStart(), scan.tagEnd() - scan.elementStart())});
            }
        }
    }

    // A font element with the children in the spreadsheet's order: bold, size,
    // colour, name, then the rest of the default font's. A named face drops
    // the default's family, character set and theme scheme, which would
    // otherwise win over the name.
    QString fontElement(const CellStyle &style) const
    {
        const auto defaultChild = [&](QStringView name) {
            for (const auto &[local, text] : m_defaultFont) {
                if (local == name) {
                    return text;
                }
            }
            return QString();
        };
        QString children;
        // Without bold the default font's own <b> is copied if it has one; a bold style always
        // writes one.
        children += style.bold ? element(m_prefix, QStringLiteral("b"), {}) : defaultChild(u"b");
        // A style without its own size keeps the default's; with DefaultStyles and size 14 the
        // font becomes <sz val="14"/><name val="Calibri"/><family val="2"/><scheme val="minor"/>.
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
        // The default's other children follow in their own order, except those already placed, and
        // the face-related ones when a name was given.
        for (const auto &[local, text] : m_defaultFont) {
            if (placed.contains(local) ||
                (!style.fontName.isEmpty() && ofTheFace.contains(local))) {
                continue;
            }
            children += text;
        }
        return element(m_prefix, QStringLiteral("font"), {}, children);
    }

    QString fillElement(int rgb) const
    {
        return element(m_prefix, QStringLiteral("fill"), {},
                       element(m_prefix, QStringLiteral("patternFill"),
                               {{QStringLiteral("patternType"), QStringLiteral("solid")}},
                               element(m_prefix, QStringLiteral("fgColor"),
                                       {{QStringLiteral("rgb"), argb(rgb)}}) +
                                   element(m_prefix, QStringLiteral("bgColor"),
                                           {{QStringLiteral("indexed"), QStringLiteral("64")}})));
    }

    static QString argb(int rgb)
    {
        // Only the low 24 bits are kept, behind an opaque alpha: 0xFF0000 becomes "FFFF0000".
        return QStringLiteral("FF%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
    }

    QString borderElement() const
    {
        QString sides;
        // A thin line on all four sides; the element is the same each time, so after the first
        // call it is reused rather than appended.
        for (const char *side : {"left", "right", "top", "bottom"}) {
            sides += element(m_prefix, QString::fromLatin1(side),
                             {{QStringLiteral("style"), QStringLiteral("thin")}},
                             element(m_prefix, QStringLiteral("color"),
                                     {{QStringLiteral("indexed"), QStringLiteral("64")}}));
        }
        return element(m_prefix, QStringLiteral("border"), {},
                       sides + element(m_prefix, QStringLiteral("diagonal"), {}));
    }

    // The number of the entry, appended to the section when it has no equal.
    int add(Section &s, const QString &element)
    {
        // The new element is keyed the same way as the read entries, so it matches an existing one
        // however that one was written.
        XmlScan scan(element, m_xml.part(), m_path);
        scan.next();
        const QString key = scan.canonical();
        const auto it = s.index.constFind(key);
        if (it != s.index.cend()) {
            return *it;
        }
        // Appended entries are numbered after all existing ones: with 3 fonts the first new font
        // is 3.
        const int n = static_cast<int>(s.keys.size());
        s.keys << key;
        s.index.insert(key, n);
        s.added += element;
        return n;
    }

    XmlText m_xml;
    QString m_path;
    QString m_prefix;
    std::vector<std::pair<QString, QString>> m_defaultFont; // local name, element
    QString m_defaultSize;
    bool m_hasCellStyles = false;
    Section m_fonts;
    Section m_fills;
    Section m_borders;
    Section m_xfs;
};

// --- the sheet's part -----------------------------------------------------------------

// What the sheet keeps of its old part: its code name (which macros know it
// by) and its tab colour.
struct SheetProperties
{
    // Kept from the old sheet's <sheetPr> and written back on the new part.
    QString codeName;
    // Stored by local name without namespace declarations, so the new part writes them unprefixed.
    QXmlStreamAttributes tabColor;
};

SheetProperties readSheetProperties(const SourcePackage &pkg, const QString &part)
{
    SheetProperties props;
    // Only the head is read: the properties come first, and a partial scan tolerates the cut.
    const QString head = headText(pkg.read(part, SheetHeadBytes));
    XmlScan scan(head, part, pkg.path(), true);
    while (scan.next()) {
        if (scan.isStart() && scan.depth() == 2) {
            // <sheetPr> can only be the first child of the root, so any other first child means
            // there is none and the scan stops.
            if (!scan.is(u"sheetPr")) {
                break;
            }
            props.codeName = scan.attr(u"codeName");
        } else if (scan.isStart(u"tabColor") && scan.depth() == 3) {
            for (const QXmlStreamAttribute &a : scan.attributes()) {
                if (!a.qualifiedName().startsWith(u"xmlns")) {
                    props.tabColor.append(localName(a.qualifiedName()), a.value().toString());
                }
            }
        }
    }
    return props;
}

// libxlsxwriter's stored width for a width in characters, so that a sheet
// looks the same in a new workbook and in an existing one.
double storedWidth(double width)
{
    constexpr double digit = 7;   // pixels of a digit of the default font
    constexpr double padding = 5; // pixels around a cell's text
    // Example: width 10 gives 70 + 5 = 75 pixels, and floor(75 / 7 * 256) / 256 = 10.7109375.
    // Below 1 the padding is scaled in: 0.5 gives floor(6.5) = 6 pixels and 0.85546875.
    const double pixels = width < 1 ? std::floor(width * (digit + padding) + 0.5)
                                    : std::floor(width * digit + 0.5) + padding;
    return std::floor(pixels / digit * 256) / 256;
}

QString columnName(int col)
{
    // Row 0 always ends in the single digit "1", so dropping one character leaves the letters:
    // column 2 gives "C".
    QString name = cellName(0, col);
    name.chop(1);
    return name;
}

// Writes an XML part as UTF-8 straight into one buffer: a sheet holds a
// million cells, each a few tags, so every allocation per tag counts.
class PartWriter
{
public:
    explicit PartWriter(qsizetype expectedSize)
    {
        // The reservation is the caller's estimate; the declaration follows immediately, so every
        // part starts with it.
        m_bytes.reserve(expectedSize);
        raw(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            "\n");
    }

    void raw(QByteArrayView bytes) { m_bytes.append(bytes); }
    void number(long long n)
    {
        // to_chars writes no terminator and uses no locale; 24 characters hold any long long with
        // its sign.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        m_bytes.append(digits, end - digits);
    }
    // Text for an element or a quoted attribute. Characters XML cannot carry
    // are written as the spreadsheet's _xHHHH_ escapes.
    void text(QStringView text)
    {
        // Above 0x1F everything except &, <, >, the double quote and U+FFFE/U+FFFF goes out
        // unchanged, surrogates included; below it only tab and newline do.
        const auto plain = [](QChar c) {
            const char16_t u = c.unicode();
            return u >= 0x20 ? u != u'&' && u != u'<' && u != u'>' && u != u'"' && u < 0xFFFE
                             : u == u'\t' || u == u'\n';
        };
        qsizetype from = 0;
        // The loop runs to size inclusive so the last plain run is flushed; each special character
        // ends a run.
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && plain(text[i])) {
                continue;
            }
            utf8(text.mid(from, i - from));
            from = i + 1;
            if (i == text.size()) {
                break;
            }
            switch (text[i].unicode()) {
            case u'&':
                raw("&amp;");
                break;
            case u'<':
                raw("&lt;");
                break;
            case u'>':
                raw("&gt;");
                break;
            case u'"':
                raw("&quot;");
                break;
            // A carriage return is written as a character reference, since a literal one would be
            // normalised away by a parser.
            case u'\r':
                raw("&#13;");
                break;
            default:
                // Other control characters and U+FFFE/U+FFFF cannot appear in XML: 0x01 becomes
                // "_x0001_".
                raw("_x");
                raw(QByteArray::number(text[i].unicode(), 16).toUpper().rightJustified(4, '0'));
                raw("_");
            }
        }
    }
    void attribute(QByteArrayView name, QStringView value)
    {
        raw(" ");
        raw(name);
        raw("=\"");
        text(value);
        raw("\"");
    }
    // Moves the buffer out; the writer is spent afterwards.
    QByteArray take() { return std::move(m_bytes); }

private:
    void utf8(QStringView text)
    {
        if (text.isEmpty()) {
            return;
        }
        const qsizetype at = m_bytes.size();
        // Grows to the encoder's worst case, encodes straight into the buffer, then shrinks to the
        // bytes written.
        m_bytes.resize(at + m_encode.requiredSpace(text.size()));
        const char *end = m_encode.appendToBuffer(m_bytes.data() + at, text);
        m_bytes.resize(end - m_bytes.constData());
    }

    QByteArray m_bytes;
    QStringEncoder m_encode{QStringConverter::Utf8};
};

// The worksheet part of sheet, its cells' texts written inline.
QByteArray sheetPart(const Sheet &sheet, const std::vector<int> &formats,
                     const std::map<int, int> &rowFormats, const SheetProperties &props,
                     const QString &mainNamespace)
{
    // Room for the whole part from the start: growing a buffer this size
    // step by step costs more than writing it.
    qsizetype size = 4096;
    for (const auto &[row, cells] : sheet.rows()) {
        for (const SheetCell &c : cells) {
            // 48 bytes for each cell's tags and 3 per UTF-16 unit of text, the UTF-8 worst case:
            // 1000 cells of 10 characters give 4096 + 78000 bytes.
            size += 48 + c.text.size() * 3;
        }
    }
    PartWriter out(size);
    out.raw("<worksheet");
    // The default namespace is the workbook's main one, so a strict workbook gets a strict sheet.
    out.attribute("xmlns", mainNamespace);
    out.raw(">");

    if (!props.codeName.isEmpty() || !props.tabColor.isEmpty()) {
        out.raw("<sheetPr");
        if (!props.codeName.isEmpty()) {
            out.attribute("codeName", props.codeName);
        }
        out.raw(">");
        if (!props.tabColor.isEmpty()) {
            out.raw("<tabColor");
            for (const QXmlStreamAttribute &a : props.tabColor) {
                out.attribute(a.name().toUtf8(), a.value());
            }
            out.raw("/>");
        }
        out.raw("</sheetPr>");
    }

    const std::vector<int> rows = sheet.rowNumbers();
    int lastCol = 0;
    for (const auto &[row, cells] : sheet.rows()) {
        // A row's cells are indexed by column, so the last column is the longest row's size minus
        // one; merges can reach further.
        lastCol = std::max(lastCol, static_cast<int>(cells.size()) - 1);
    }
    for (const CellRange &r : sheet.merges()) {
        lastCol = std::max(lastCol, r.lastCol);
    }
    out.raw("<dimension");
    // From column A of the first row to lastCol of the last: rows 2 and 7, a longest row of 4
    // cells and a merge to column 5 give "A3:F8".
    out.attribute("ref", rows.empty()
                             ? QStringLiteral("A1")
                             : cellName(rows.front(), 0) + u':' + cellName(rows.back(), lastCol));
    // The new sheet is always selected; openOn clears the selection on the other sheets.
    out.raw(R"(/><sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews>)");

    if (!sheet.columnWidths().empty()) {
        out.raw("<cols>");
        // One <col> per width; a width of zero or less becomes a hidden column of width 0.
        for (const auto &[col, width] : sheet.columnWidths()) {
            out.raw(R"(<col min=")");
            out.number(col + 1);
            out.raw(R"(" max=")");
            out.number(col + 1);
            out.raw(R"(" width=")");
            out.raw(QByteArray::number(width > 0 ? storedWidth(width) : 0, 'g', 16));
            out.raw(width > 0 ? R"(" customWidth="1"/>)" : R"(" hidden="1" customWidth="1"/>)");
        }
        out.raw("</cols>");
    }

    // Column letters as bytes, built once as wide as the widest row so far and shared by all rows.
    std::vector<QByteArray> columns;
    out.raw("<sheetData>");
    for (const int row : rows) {
        out.raw(R"(<row r=")");
        out.number(row + 1);
        const auto rowFormat = rowFormats.find(row);
        // A whole-row style takes the cell format number its CellStyle was given, with
        // customFormat so it applies.
        if (rowFormat != rowFormats.end()) {
            out.raw(R"(" s=")");
            out.number(rowFormat->second);
            out.raw(R"(" customFormat="1)");
        }
        out.raw(R"(">)");
        const auto cells = sheet.rows().find(row);
        const int count = cells == sheet.rows().end() ? 0 : static_cast<int>(cells->second.size());
        while (static_cast<int>(columns.size()) < count) {
            columns.push_back(columnName(static_cast<int>(columns.size())).toLatin1());
        }
        for (int col = 0; col < count; ++col) {
            const SheetCell &c = cells->second[col];
            // Empty cells without a style are left out; empty styled cells are written as a bare
            // <c> with s.
            if (c.text.isEmpty() && c.style < 0) {
                continue;
            }
            out.raw(R"(<c r=")");
            out.raw(columns[col]);
            out.number(row + 1);
            if (c.style >= 0) {
                out.raw(R"(" s=")");
                // formats is indexed by the sheet's style index, giving the stylesheet's cell
                // format number.
                out.number(formats[c.style]);
            }
            if (c.text.isEmpty()) {
                out.raw(R"("/>)");
                continue;
            }
            if (const std::optional<double> number = sheet.typedNumber(c)) {
                out.raw(R"("><v>)");
                // Numbers are written with 16 significant digits, without a type, which makes them
                // numeric cells.
                out.raw(QByteArray::number(*number, 'g', 16));
                out.raw("</v></c>");
                continue;
            }
            // The text is known not to be empty here, so front() and back() are valid; leading or
            // trailing whitespace needs xml:space="preserve" to survive.
            const bool spaced = c.text.front().isSpace() || c.text.back().isSpace();
            out.raw(spaced ? R"(" t="inlineStr"><is><t xml:space="preserve">)"
                           : R"(" t="inlineStr"><is><t>)");
            out.text(c.text);
            out.raw("</t></is></c>");
        }
        out.raw("</row>");
    }
    out.raw("</sheetData>");

    if (!sheet.merges().empty()) {
        out.raw(R"(<mergeCells count=")");
        out.number(static_cast<long long>(sheet.merges().size()));
        out.raw(R"(">)");
        for (const CellRange &r : sheet.merges()) {
            out.raw("<mergeCell");
            out.attribute("ref",
                          cellName(r.firstRow, r.firstCol) + u':' + cellName(r.lastRow, r.lastCol));
            out.raw("/>");
        }
        out.raw("</mergeCells>");
    }
    out.raw(R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" )"
            R"(footer="0.3"/></worksheet>)");
    return out.take();
}

// The sheet's views with "selected" taken off, so that only the exported
// sheet is selected when the workbook opens; null when none was selected.
std::optional<QByteArray> deselected(const SourcePackage &pkg, const QString &part)
{
    // Selected sheetViews before <sheetData> or the end of <sheetViews>, with their positions and
    // tags.
    const auto selectedViews = [&](const QString &text, bool partial) {
        std::vector<std::pair<qsizetype, QString>> views;
        XmlScan scan(text, part, pkg.path(), partial);
        while (scan.next()) {
            if (scan.isStart(u"sheetData") || scan.isEnd(u"sheetViews")) {
                break;
            }
            if (scan.isStart(u"sheetView") && scan.depth() == 3 &&
                isTrue(scan.attr(u"tabSelected"))) {
                views.push_back({scan.tagStart(), scan.tag()});
            }
        }
        return views;
    };
    // The head alone decides whether the part is touched, so a sheet with no selected view is
    // never inflated whole.
    if (selectedViews(headText(pkg.read(part, SheetHeadBytes)), true).empty()) {
        return std::nullopt;
    }
    // The full part is read and edited only in its selected view tags, leaving the rest byte for
    // byte.
    XmlText xml(pkg.read(part), part, pkg.path());
    for (const auto &[at, tag] : selectedViews(xml.text(), false)) {
        xml.replace(at, tag.size(), withoutAttribute(tag, QStringLiteral("tabSelected")));
    }
    return xml.bytes();
}

// --- writing the package ---------------------------------------------------------------

// The new package: every part of the old one in its order, copied as it is
// stored unless it is replaced or dropped, then the added parts.
void writePackage(const SourcePackage &pkg, const QString &file,
                  const QHash<QString, QByteArray> &replaced, const QSet<QString> &dropped,
                  const std::vector<std::pair<QString, QByteArray>> &added)
{
    int error = 0;
    // ZIP_TRUNCATE replaces whatever file is at that name.
    zip_t *out = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!out) {
        throw WorkbookError(QStringLiteral("无法写入工作簿文件：%1").arg(pkg.path()));
    }
    // Captures libzip's message before discarding the unfinished archive, so nothing is written.
    const auto fail = [&] {
        const QString why = QString::fromUtf8(zip_strerror(out));
        zip_discard(out);
        return WorkbookError(QStringLiteral("无法写入工作簿文件：%1（%2）").arg(pkg.path(), why));
    };
    const auto addBuffer = [&](const QByteArray &name, const QByteArray &data) {
        // zip_source_buffer does not copy, so the bytes must stay alive until zip_close; the
        // caller's containers hold them through this call.
        zip_source_t *source = zip_source_buffer(out, data.constData(), data.size(), 0);
        const zip_int64_t i = source ? zip_file_add(out, name.constData(), source, 0) : -1;
        if (i < 0) {
            if (source) {
                zip_source_free(source);
            }
            throw fail();
        }
        zip_set_file_compression(out, i, ZIP_CM_DEFLATE, DeflateLevel);
    };
    // Entries keep their original order and raw names; dropped ones are skipped and replaced ones
    // take their new bytes.
    for (int i = 0; i < pkg.count(); ++i) {
        const QString key = partKey(pkg.name(i));
        if (dropped.contains(key)) {
            continue;
        }
        const auto it = replaced.constFind(key);
        if (it != replaced.cend()) {
            addBuffer(pkg.rawName(i), *it);
            continue;
        }
        zip_source_t *source = zip_source_zip(out, pkg.zip(), i, 0, 0, -1);
        if (!source || zip_file_add(out, pkg.rawName(i).constData(), source, 0) < 0) {
            if (source) {
                zip_source_free(source);
            }
            throw fail();
        }
    }
    // New parts come after all old ones, named in UTF-8.
    for (const auto &[name, data] : added) {
        addBuffer(name.toUtf8(), data);
    }
    // The archive is only written here; a failure discards it.
    if (zip_close(out) != 0) {
        throw fail();
    }
}

// One export into an existing package: what is replaced, dropped and added.
class PackagePatch
{
public:
    PackagePatch(const QString &path, const Sheet &sheet, const InflateLimits &limits)
        : m_pkg(path, limits)
        , m_sheet(sheet)
    {
        // Both parts are required before anything else is read, since they lead to the workbook
        // part.
        if (!m_pkg.has(ContentTypes::Name) || !m_pkg.has(QStringLiteral("_rels/.rels"))) {
            throw notAWorkbook(path);
        }
        const Relationships root = readRelationships(m_pkg, {});
        const Relationship *main = root.ofType(u"/officeDocument");
        if (!main || !m_pkg.has(main->part)) {
            throw notAWorkbook(path);
        }
        m_workbookName = main->part;
        // The workbook part's folder with its slash, such as "xl/", against which new sheet and
        // style targets are written.
        m_folder = m_workbookName.left(m_workbookName.lastIndexOf(u'/') + 1);
        m_wb = readWorkbookPart(m_pkg, m_workbookName);
        m_rels = readRelationships(m_pkg, m_workbookName);
        m_types.emplace(m_pkg);
        // Strict workbooks use namespaces under purl.oclc.org, so new relationship types must come
        // from the strict namespace too.
        const bool strict = m_wb.mainNamespace.startsWith(u"http://purl.oclc.org/");
        m_relType = (strict ? StrictRelationshipsNamespace : RelationshipsNamespace) + u'/';
    }

    void write(const QString &file)
    {
        // The order matters: replaceSheet or addSheet sets m_sheetName, which openOn skips and
        // sheetPart writes to, and appendFormats may add a relationship, so the relationships part
        // is serialised only after it.
        const int target = findSheet();
        SheetProperties props;
        if (target >= 0) {
            props = replaceSheet(m_wb.sheets[target]);
        } else {
            addSheet();
        }
        // A new sheet is listed last, so its tab index is the old sheet count.
        const int tab = target >= 0 ? target : static_cast<int>(m_wb.sheets.size());
        openOn(tab);
        std::vector<int> formats;
        std::map<int, int> rowFormats;
        appendFormats(formats, rowFormats);
        put(m_sheetName, sheetPart(m_sheet, formats, rowFormats, props, m_wb.mainNamespace));
        // The workbook part is always rewritten, since openOn always edits it.
        put(m_workbookName, m_wb.xml->bytes());
        if (m_rels.xml && m_rels.xml->changed()) {
            put(m_rels.relsName, m_rels.xml->bytes());
        }
        if (m_types->xml().changed()) {
            put(ContentTypes::Name, m_types->xml().bytes());
        }
        writePackage(m_pkg, file, m_replaced, m_dropped, m_added);
    }

private:
    // The sheet of that name, or -1 when there is none.
    int findSheet() const
    {
        // The whole list is checked: a name differing only in letter case throws even when an
        // exact match exists elsewhere.
        int found = -1;
        for (int i = 0; i < static_cast<int>(m_wb.sheets.size()); ++i) {
            const SheetEntry &s = m_wb.sheets[i];
            if (s.name == m_sheet.name()) {
                found = i;
            } else if (s.name.compare(m_sheet.name(), Qt::CaseInsensitive) == 0) {
                throw WorkbookError(
                    QStringLiteral("工作簿中已有同名的工作表（不区分大小写）：%1").arg(s.name));
            }
        }
        return found;
    }

    // Clears the way for the sheet's new part; what the sheet keeps of the old.
    SheetProperties replaceSheet(const SheetEntry &s)
    {
        const Relationship *r = m_rels.byId(s.relId);
        // The sheet's relationship must point inside the package to a part that exists.
        if (!r || r->part.isEmpty() || !m_pkg.has(r->part)) {
            throw damaged(m_pkg.path(), s.name);
        }
        // A chart sheet or other non-worksheet of that name is refused.
        if (!r->type.endsWith(u"/worksheet")) {
            throw WorkbookError(
                QStringLiteral("工作簿中的“%1”不是工作表，无法写入：%2").arg(s.name, m_pkg.path()));
        }
        m_sheetName = r->part;
        // A hidden sheet is made visible by removing its state attribute.
        if (s.hidden) {
            const QString tag = m_wb.xml->text().mid(s.start, s.end - s.start);
            m_wb.xml->replace(s.start, tag.size(), withoutAttribute(tag, QStringLiteral("state")));
        }
        // Old pictures, comments, tables and the like go with the old content,
        // unless something else in the workbook uses them too.
        const QString oldRels = relsNameOf(m_sheetName);
        if (m_pkg.has(oldRels)) {
            const QString sheetKey = partKey(m_sheetName);
            // kept holds what the package root reaches without passing through the sheet, so parts
            // shared with other sheets survive.
            const QSet<QString> kept = reachableParts(m_pkg, {}, {sheetKey});
            for (const QString &part : reachableParts(m_pkg, m_sheetName, {})) {
                // The sheet's own part is excluded, since a relationship can lead back to it and
                // it is replaced rather than dropped.
                if (!kept.contains(part) && part != sheetKey) {
                    drop(part);
                    m_dropped.insert(partKey(relsNameOf(part)));
                }
            }
            m_dropped.insert(partKey(oldRels));
        }
        // Formulas of the old content leave the calculation chain: without it
        // the spreadsheet builds it anew, and it recalculates on opening.
        if (const Relationship *chain = m_rels.ofType(u"/calcChain")) {
            drop(chain->part);
            m_rels.remove(*chain);
        }
        const QString recalculate = QStringLiteral("fullCalcOnLoad");
        if (m_wb.calcStart >= 0) {
            const QString tag = m_wb.xml->text().mid(m_wb.calcStart, m_wb.calcEnd - m_wb.calcStart);
            m_wb.xml->replace(m_wb.calcStart, tag.size(),
                              withAttribute(tag, recalculate, QStringLiteral("1")));
        } else {
            m_wb.xml->insert(m_wb.afterCalc, element(m_wb.prefix, QStringLiteral("calcPr"),
                                                     {{recalculate, QStringLiteral("1")}}));
        }
        // Read after the edits above, which affect other parts, not the sheet's.
        return readSheetProperties(m_pkg, m_sheetName);
    }

    // Lists a new sheet after the last one.
    void addSheet()
    {
        // Numbering starts after the sheet count and skips names already in the package: with 3
        // sheets and sheet4.xml taken, the new part is sheet5.xml.
        int n = static_cast<int>(m_wb.sheets.size()) + 1;
        while (m_pkg.has(m_folder + QStringLiteral("worksheets/sheet%1.xml").arg(n))) {
            ++n;
        }
        const QString target = QStringLiteral("worksheets/sheet%1.xml").arg(n);
        m_sheetName = m_folder + target;
        int sheetId = 0;
        for (const SheetEntry &s : m_wb.sheets) {
            sheetId = std::max(sheetId, s.sheetId);
        }
        const QString id = m_rels.newId();
        m_rels.add(id, m_relType + QStringLiteral("worksheet"), target, m_pkg.path());
        const QString relPrefix = m_wb.relPrefix.isEmpty() ? QStringLiteral("r") : m_wb.relPrefix;
        Attributes attrs = {{QStringLiteral("name"), m_sheet.name()},
                            {QStringLiteral("sheetId"), QString::number(sheetId + 1)},
                            {qualified(relPrefix, QStringLiteral("id")), id}};
        // With no prefix on the root for relationship ids, the new element declares "r" itself.
        if (m_wb.relPrefix.isEmpty()) {
            // m_relType ends with '/', which chopped(1) removes to give the namespace.
            attrs.push_back({QStringLiteral("xmlns:r"), m_relType.chopped(1)});
        }
        m_wb.xml->insert(m_wb.sheetsEndAt, element(m_wb.prefix, QStringLiteral("sheet"), attrs));
        m_types->add(m_sheetName, WorksheetContentType);
    }

    // The workbook opens on tab, and only it is selected: were two selected,
    // the spreadsheet would open them grouped, and an edit would change both.
    void openOn(int tab)
    {
        if (m_wb.viewStart >= 0) {
            QString tag = m_wb.xml->text().mid(m_wb.viewStart, m_wb.viewEnd - m_wb.viewStart);
            const QRegularExpressionMatch first =
                attributePattern(QStringLiteral("firstSheet")).match(tag);
            // The captured value keeps its quotes, which mid(1) and chopped(1) remove; a first
            // visible tab beyond the target is moved back so its tab shows.
            if (first.hasMatch() && first.captured(1).mid(1).chopped(1).toInt() > tab) {
                tag = withAttribute(tag, QStringLiteral("firstSheet"), QString::number(tab));
            }
            m_wb.xml->replace(
                m_wb.viewStart, m_wb.viewEnd - m_wb.viewStart,
                withAttribute(tag, QStringLiteral("activeTab"), QString::number(tab)));
        } else {
            // Without a workbookView one is created before <sheets>, inside a new <bookViews>.
            m_wb.xml->insert(
                m_wb.sheetsStart,
                element(m_wb.prefix, QStringLiteral("bookViews"), {},
                        element(m_wb.prefix, QStringLiteral("workbookView"),
                                {{QStringLiteral("activeTab"), QString::number(tab)}})));
        }
        for (const SheetEntry &s : m_wb.sheets) {
            const Relationship *r = m_rels.byId(s.relId);
            // The target sheet and sheets whose part cannot be found are skipped.
            if (!r || r->part.isEmpty() || partKey(r->part) == partKey(m_sheetName) ||
                !m_pkg.has(r->part)) {
                continue;
            }
            // A sheet's part is replaced only when it had a selected view.
            if (const std::optional<QByteArray> part = deselected(m_pkg, r->part)) {
                put(r->part, *part);
            }
        }
    }

    // The formats of the sheet's cells and rows, appended to the stylesheet
    // as far as it lacks them; a workbook without one gets one.
    void appendFormats(std::vector<int> &formats, std::map<int, int> &rowFormats)
    {
        const Relationship *rel = m_rels.ofType(u"/styles");
        const bool has = rel && !rel->part.isEmpty() && m_pkg.has(rel->part);
        // Without a styles relationship the new stylesheet goes in the workbook's folder as
        // styles.xml.
        const QString name = has ? rel->part : m_folder + QStringLiteral("styles.xml");
        Styles styles(has ? XmlText(m_pkg.read(name), name, m_pkg.path())
                          : XmlText(QString::fromUtf8(DefaultStyles), name),
                      m_pkg.path());
        // formats is filled in the sheet's style order, so a cell's style index finds its cell
        // format number.
        for (const CellStyle &s : m_sheet.styles()) {
            formats.push_back(styles.format(s));
        }
        for (const auto &[row, style] : m_sheet.rowStyles()) {
            rowFormats.emplace(row, styles.format(style));
        }
        const XmlText &xml = styles.finish();
        if (!has) {
            m_rels.add(m_rels.newId(), m_relType + QStringLiteral("styles"),
                       name.mid(m_folder.size()), m_pkg.path());
            m_types->add(name, StylesContentType);
        }
        // An existing stylesheet is rewritten only when formats were appended.
        if (xml.changed() || !has) {
            put(name, xml.bytes());
        }
    }

    // The part's new bytes, in place of the old or added after them.
    void put(const QString &part, const QByteArray &bytes)
    {
        // Existing parts are replaced in place; others are appended to the package's end.
        if (m_pkg.has(part)) {
            m_replaced.insert(partKey(part), bytes);
        } else {
            m_added.push_back({part, bytes});
        }
    }

    void drop(const QString &part)
    {
        m_dropped.insert(partKey(part));
        // The part's content-type Override goes with it.
        m_types->remove(part);
    }

    SourcePackage m_pkg;
    const Sheet &m_sheet;
    QString m_workbookName;
    // Ends with '/', or is empty for a workbook at the package root.
    QString m_folder; // the workbook part's
    WorkbookPart m_wb;
    Relationships m_rels;
    std::optional<ContentTypes> m_types;
    // Ends with '/' so a type's last word can be appended.
    QString m_relType;   // the relationship types' common start
    QString m_sheetName; // the sheet's part
    QHash<QString, QByteArray> m_replaced;
    QSet<QString> m_dropped;
    std::vector<std::pair<QString, QByteArray>> m_added;
};

} // namespace

void patchWorkbookPackage(const QString &path, const QString &file, const Sheet &sheet,
                          const InflateLimits &limits)
{
    // Reads the package at path and writes the result to file; any failure is thrown as
    // WorkbookError.
    PackagePatch(path, sheet, limits).write(file);
}

} // namespace fin
