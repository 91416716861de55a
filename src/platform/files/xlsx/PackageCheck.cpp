#include "PackageCheck.h"

#include "SourcePackage.h"

#include <QDir>
#include <QFile>
#include <QHashFunctions>
#include <QRegularExpression>
#include <QStringDecoder>

#include <libxml/parser.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

namespace fin::xlsx {

namespace {

// A worksheet's part, wherever the workbook keeps its worksheets.
bool isWorksheet(const QString &name)
{
    static const QRegularExpression sheet(QStringLiteral("(^|/)worksheets/[^/]+\\.xml$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return sheet.match(name).hasMatch();
}

// Whether the last bytes of a worksheet part close its root element
// ("</worksheet>", or with the namespace prefix the part uses), in whichever
// encoding the part declares by its byte-order mark.
bool closesWorksheet(const QByteArray &head, const QByteArray &tail)
{
    QString end;
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        // UTF-16: an odd cut would leave half a character; the tail was
        // taken at an even offset of the part.
        QStringDecoder decode(head.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                          : QStringConverter::Utf16BE);
        end = decode(tail);
    } else {
        end = QString::fromUtf8(tail);
    }
    static const QRegularExpression closing(
        QStringLiteral("</([A-Za-z_][\\w.-]*:)?worksheet\\s*>\\s*$"));
    return closing.match(end).hasMatch();
}

// A part the desk wrote as XML, or any XML part of the package.
bool isXmlPart(const QString &name)
{
    return name.endsWith(u".xml", Qt::CaseInsensitive) ||
           name.endsWith(u".rels", Qt::CaseInsensitive);
}

// Runs libxml2's set-up once, before any thread parses.
void initialiseParser()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// The value of the attribute local (without a prefix) among a start tag's
// attributes as libxml2 gives them (name, prefix, namespace, value, end of
// value); null when it has none. The parser gives every name as its
// dictionary holds it: local is the dictionary's.
std::optional<QByteArrayView> attribute(int count, const xmlChar **attributes, const xmlChar *local)
{
    for (int i = 0; i < count; ++i) {
        const xmlChar **a = attributes + 5 * i;
        if (!a[1] && a[0] == local) {
            return QByteArrayView(reinterpret_cast<const char *>(a[3]), a[4] - a[3]);
        }
    }
    return std::nullopt;
}

// A whole number of digits, spaces around it aside; nothing otherwise.
std::optional<qint64> wholeNumber(QByteArrayView text)
{
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.isEmpty() && space(text.front())) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && space(text.back())) {
        text.chop(1);
    }
    if (text.isEmpty() || text.size() > 12) {
        return std::nullopt;
    }
    qint64 n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        n = n * 10 + (c - '0');
    }
    return n;
}

// A cell's reference ("AB12"), 0-based; nothing when it is none.
std::optional<std::pair<qint64, qint64>> cellReference(QByteArrayView ref)
{
    qint64 col = 0;
    qsizetype i = 0;
    for (; i < ref.size() && i < 4 && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) {
        col = col * 26 + (ref[i] - 'A' + 1);
    }
    const std::optional<qint64> row = i > 0 ? wholeNumber(ref.sliced(i)) : std::nullopt;
    if (!row || *row < 1) {
        return std::nullopt;
    }
    return std::pair{*row - 1, col - 1};
}

// Reads a part as well-formed XML a piece at a time, as it inflates, through
// libxml2's push parser, and notes the rows of a worksheet's sheetData: how
// many, whether each is numbered above the one before, and the last; with
// cells, each cell's place and text as well (CellDigest). Elements are known
// by their names without prefix (x:row is a row), as written; a prefix no
// namespace is declared for is no fault of the form. No DTD is read, no entity
// but XML's own expanded and nothing fetched from the network.
class PartXmlCheck
{
public:
    explicit PartXmlCheck(bool cells)
        : m_cells(cells)
    {
        initialiseParser();
    }
    ~PartXmlCheck()
    {
        if (m_parser) {
            xmlFreeParserCtxt(m_parser);
        }
    }
    PartXmlCheck(const PartXmlCheck &) = delete;
    PartXmlCheck &operator=(const PartXmlCheck &) = delete;

    // False once the part is not well-formed.
    bool add(QByteArrayView piece)
    {
        if (!m_parser) {
            // The first bytes tell the parser the part's encoding.
            const qsizetype head = std::min<qsizetype>(4, piece.size());
            if (!start(piece.first(head))) {
                return false;
            }
            piece = piece.sliced(head);
        }
        return xmlParseChunk(m_parser, piece.data(), int(piece.size()), 0) >= 0 && wellFormed();
    }

    // Whether the whole part was well-formed XML, ended where its root ends.
    bool finish()
    {
        return (m_parser || start({})) && xmlParseChunk(m_parser, nullptr, 0, 1) >= 0 &&
               wellFormed();
    }

    qint64 rows() const { return m_rows; }
    qint64 lastRow() const { return m_lastRow; }
    // The first row numbered at or below the one before it, or bearing a
    // number that is none: the number of the row before it (-1 for the first
    // row); nothing while the rows are in order.
    std::optional<qint64> disorderAfter() const { return m_disorderAfter; }
    const CellDigest &cells() const { return m_digest; }
    // Whether the first row read bore a number of its own (row()); the
    // number is then firstRow.
    bool firstRowNumbered() const { return m_firstRowNumbered; }
    qint64 firstRow() const { return m_firstRow; }
    // The bytes of the part up to the end of sheetData's start tag, -1 until
    // it was read (or when sheetData closes itself); and the end tags that
    // close sheetData and the root, as the part names them.
    qint64 headEnd() const { return m_headEnd; }
    const QByteArray &closing() const { return m_closing; }

private:
    bool start(QByteArrayView head)
    {
        xmlSAXHandler sax{};
        sax.initialized = XML_SAX2_MAGIC;
        sax.startElementNs = &startElement;
        sax.endElementNs = &endElement;
        if (m_cells) {
            sax.characters = &characters;
            sax.cdataBlock = &characters;
        }
        // Faults are told by the context's verdict, never printed.
        sax.serror = [](void *, auto) {};
        m_parser = xmlCreatePushParserCtxt(&sax, this, head.data(), int(head.size()), nullptr);
        if (!m_parser) {
            return false;
        }
        xmlCtxtUseOptions(m_parser, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                        XML_PARSE_NOCDATA);
        // The parser gives the names of elements and attributes as its
        // dictionary holds them: they are told apart by address.
        const auto name = [this](const char *text) {
            return xmlDictLookup(m_parser->dict, reinterpret_cast<const xmlChar *>(text), -1);
        };
        m_names = {name("row"), name("c"), name("v"),        name("t"),
                   name("rPh"), name("r"), name("sheetData")};
        return m_names.row && m_names.c && m_names.v && m_names.t && m_names.rPh && m_names.r &&
               m_names.sheetData;
    }

    struct Names
    {
        const xmlChar *row = nullptr;
        const xmlChar *c = nullptr;
        const xmlChar *v = nullptr;
        const xmlChar *t = nullptr;
        const xmlChar *rPh = nullptr;
        const xmlChar *r = nullptr;
        const xmlChar *sheetData = nullptr;
    };

    bool wellFormed() const { return m_parser->wellFormed && m_parser->errNo != XML_ERR_NO_MEMORY; }

    static void startElement(void *self, const xmlChar *localName, const xmlChar *prefix,
                             const xmlChar *, int, const xmlChar **, int attributeCount, int,
                             const xmlChar **attributes)
    {
        auto &check = *static_cast<PartXmlCheck *>(self);
        const int depth = ++check.m_depth;
        const Names &is = check.m_names;
        if (depth == check.m_sheetDataDepth + 1 && localName == is.row) {
            check.row(attribute(attributeCount, attributes, is.r));
        } else if (check.m_inCell) {
            if (localName == is.rPh) {
                check.m_phoneticDepth = check.m_phoneticDepth ? check.m_phoneticDepth : depth;
            } else if (!check.m_textDepth && (localName == is.v || localName == is.t)) {
                check.m_textDepth = depth;
            }
        } else if (check.m_cells && depth == check.m_sheetDataDepth + 2 && localName == is.c) {
            check.cell(attribute(attributeCount, attributes, is.r));
        } else if (depth == 2 && localName == is.sheetData) {
            check.m_sheetDataDepth = depth;
            check.sheetDataStarts(localName, prefix);
        } else if (depth == 1) {
            check.m_rootName = qualifiedName(localName, prefix);
        }
    }

    static QByteArray qualifiedName(const xmlChar *localName, const xmlChar *prefix)
    {
        const QByteArray local(reinterpret_cast<const char *>(localName));
        return prefix ? reinterpret_cast<const char *>(prefix) + (':' + local) : local;
    }

    // The parser stands on the '>' (or "/>") that ends the tag.
    void sheetDataStarts(const xmlChar *localName, const xmlChar *prefix)
    {
        if (m_headEnd >= 0 || !m_parser->input || !m_parser->input->cur ||
            *m_parser->input->cur != '>') {
            return;
        }
        m_headEnd = qint64(xmlByteConsumed(m_parser)) + 1;
        m_closing = "</" + qualifiedName(localName, prefix) + "></" + m_rootName + '>';
    }

    static void endElement(void *self, const xmlChar *, const xmlChar *, const xmlChar *)
    {
        auto &check = *static_cast<PartXmlCheck *>(self);
        const int depth = check.m_depth--;
        if (depth == check.m_textDepth) {
            check.m_textDepth = 0;
        } else if (depth == check.m_phoneticDepth) {
            check.m_phoneticDepth = 0;
        } else if (check.m_inCell && depth == check.m_sheetDataDepth + 2) {
            check.m_inCell = false;
            check.m_digest.add(int(check.m_cellRow), int(check.m_cellCol), check.m_text);
            check.m_text.clear();
        } else if (depth == check.m_sheetDataDepth) {
            check.m_sheetDataDepth = -2;
        }
    }

    static void characters(void *self, const xmlChar *text, int length)
    {
        auto &check = *static_cast<PartXmlCheck *>(self);
        if (check.m_textDepth && !check.m_phoneticDepth) {
            check.m_text.append(reinterpret_cast<const char *>(text), std::size_t(length));
        }
    }

    void row(std::optional<QByteArrayView> r)
    {
        // A row without its number follows the one before it.
        const std::optional<qint64> n = r ? wholeNumber(*r) : std::optional<qint64>(m_lastRow + 2);
        const bool ok = n && *n >= 1;
        const qint64 number = ok ? *n - 1 : m_lastRow + 1;
        if (m_rows == 0) {
            m_firstRowNumbered = ok && r;
            m_firstRow = number;
        }
        if ((!ok || number <= m_lastRow) && !m_disorderAfter) {
            m_disorderAfter = m_lastRow;
        }
        m_lastRow = number;
        m_lastCol = -1;
        ++m_rows;
    }

    void cell(std::optional<QByteArrayView> r)
    {
        // A cell without its reference follows the one before it in its row.
        const auto place = r ? cellReference(*r)
                             : std::optional<std::pair<qint64, qint64>>({m_lastRow, m_lastCol + 1});
        m_cellRow = place ? place->first : -1;
        m_cellCol = place ? place->second : -1;
        m_lastCol = m_cellCol;
        m_inCell = true;
    }

    xmlParserCtxtPtr m_parser = nullptr;
    Names m_names;
    const bool m_cells;
    int m_depth = 0;
    int m_sheetDataDepth = -2; // none open
    qint64 m_rows = 0;
    qint64 m_lastRow = -1;
    qint64 m_lastCol = -1;
    std::optional<qint64> m_disorderAfter;
    // The cell open, and the element of its text and of a phonetic run in it.
    bool m_inCell = false;
    qint64 m_cellRow = -1;
    qint64 m_cellCol = -1;
    int m_textDepth = 0;
    int m_phoneticDepth = 0;
    std::string m_text;
    CellDigest m_digest;
    bool m_firstRowNumbered = false;
    qint64 m_firstRow = -1;
    QByteArray m_rootName;
    qint64 m_headEnd = -1;
    QByteArray m_closing;
};

// What is wrong with the rows read back from a worksheet the desk wrote;
// empty when they are the rows written.
QString rowsFault(const QString &name, const PartXmlCheck &read, const SheetRows &written)
{
    if (const std::optional<qint64> after = read.disorderAfter()) {
        if (*after < 0) {
            return QStringLiteral("读回时工作簿中的 %1 不完整：第一行的行号不对").arg(name);
        }
        return QStringLiteral("读回时工作簿中的 %1 不完整：第 %2 行之后的行号不连贯")
            .arg(name)
            .arg(*after + 1);
    }
    if (read.rows() != written.count || read.lastRow() != written.lastRow) {
        return QStringLiteral("读回时工作簿中的 %1 不完整：写入了 %2 行（到第 %3 行），"
                              "读回 %4 行（到第 %5 行）")
            .arg(name)
            .arg(written.count)
            .arg(written.lastRow + 1)
            .arg(read.rows())
            .arg(read.lastRow() + 1);
    }
    if (written.cells && read.cells() != *written.cells) {
        if (read.cells().count() != written.cells->count()) {
            return QStringLiteral("读回时工作簿中的 %1 不完整：写入了 %2 个单元格，读回 %3 个")
                .arg(name)
                .arg(written.cells->count())
                .arg(read.cells().count());
        }
        return QStringLiteral("读回时工作簿中的 %1 不完整：单元格的内容与写入的不符").arg(name);
    }
    return {};
}

// Inflates the part at index whole, a piece at a time, handing each to
// piece (which returns false to stop); the bytes it held, or -1 when its
// size is unknown or it would not open, or the bytes before a piece that
// would not inflate (a wrong checksum, a stream that ends early) as
// -(bytes + 2).
qint64 inflate(zip_t *zip, zip_int64_t index, QByteArray &buffer,
               const std::function<bool(QByteArrayView, qint64)> &piece)
{
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> part(
        zip_fopen_index(zip, zip_uint64_t(index), 0), &zip_fclose);
    if (!part) {
        return -1;
    }
    qint64 done = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(part.get(), buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0) {
            return -(done + 2);
        }
        if (n == 0) {
            return done;
        }
        if (!piece(QByteArrayView(buffer.constData(), qsizetype(n)), done)) {
            return done + n;
        }
        done += n;
    }
}

// --- a worksheet read in stretches at once ---------------------------------------

// The bytes a worksheet must have inflated to be read in stretches, and the
// most stretches it is read in.
constexpr qint64 StretchMinBytes = 4 * 1024 * 1024;
constexpr int MostStretches = 4;

// The processors this thread may run on.
int processors()
{
#ifdef Q_OS_LINUX
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
#endif
    return std::max(1, int(std::thread::hardware_concurrency()));
}

// The offset in piece (which begins at the part's offset at) of the first
// row's start tag ("<row" and a space, '>' or '/') at or after the part's
// offset from, whole in piece; -1 when there is none. Every stretch reads the
// part in pieces of the same size, so two stretches find the same cut; a
// mismatch could only lose or repeat rows, which the count tells.
qsizetype rowStartIn(QByteArrayView piece, qint64 at, qint64 from)
{
    qsizetype i = qsizetype(std::max<qint64>(0, from - at));
    while (i < piece.size()) {
        i = piece.indexOf(QByteArrayView("<row"), i);
        if (i < 0 || i + 4 >= piece.size()) {
            return -1;
        }
        const char next = piece[i + 4];
        if (next == ' ' || next == '>' || next == '/' || next == '\t' || next == '\n' ||
            next == '\r') {
            return i;
        }
        i += 4;
    }
    return -1;
}

// Where stretch k of n begins in a part of size bytes, before the first row
// there. Each stretch inflates the part from its start and parses its own
// bytes alone; inflating a byte costs about a quarter of parsing it, so the
// later stretches are shorter, and all end at about the same time.
qint64 stretchStart(qint64 size, int k, int n)
{
    constexpr double kept = 1 / 1.25; // of a byte's time, what parsing it takes
    const double part = (1 - std::pow(kept, k)) / (1 - std::pow(kept, n));
    return std::min(size, qint64(double(size) * part));
}

// The head of a worksheet part up to the end of sheetData's start tag and the
// end tags that close it, as the first stretch finds them for the others.
class SheetHead
{
public:
    void set(QByteArray head, QByteArray closing)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_ready) {
                return;
            }
            m_head = std::move(head);
            m_closing = std::move(closing);
            m_ready = true;
        }
        m_changed.notify_all();
    }
    // Empty when the first stretch found none.
    std::pair<QByteArray, QByteArray> get()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_ready; });
        return {m_head, m_closing};
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ready = false;
    QByteArray m_head;
    QByteArray m_closing;
};

// What one stretch of a worksheet read.
struct Stretch
{
    bool whole = false; // well-formed, and for the last the part whole to its end
    qint64 rows = 0;
    qint64 lastRow = -1;
    std::optional<qint64> disorderAfter;
    bool firstRowNumbered = false;
    qint64 firstRow = -1;
    CellDigest cells;
};

// Reads stretch k of n of the worksheet part at index (size bytes inflated):
// from the first row at or after its start (stretchStart; the part's start
// for the first) to the first row at or after the next stretch's start (the
// part's end for the last), each stretch with a zip handle of its own.
Stretch readStretch(const QString &file, zip_int64_t index, qint64 size, bool cells, int k, int n,
                    SheetHead &shared)
{
    Stretch out;
    const bool first = k == 0;
    const bool last = k == n - 1;
    // Whatever ends this stretch early, the others never wait for the head.
    struct Release
    {
        SheetHead &shared;
        bool first;
        ~Release()
        {
            if (first) {
                shared.set({}, {});
            }
        }
    } release{shared, first};
    int error = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip(
        zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error), &zip_discard);
    if (!zip) {
        return out;
    }
    PartXmlCheck check(cells);
    const qint64 from = first ? 0 : stretchStart(size, k, n);
    const qint64 to = last ? -1 : stretchStart(size, k + 1, n);
    bool reading = first;     // past this stretch's cut
    bool headShared = !first; // the first stretch's head given to the others
    QByteArray head;          // the first stretch's bytes until sheetData starts
    QByteArray closing;
    QByteArray tail;
    bool ended = false;
    const auto give = [&](QByteArrayView bytes) {
        if (!check.add(bytes)) {
            return false;
        }
        if (!headShared) {
            if (check.headEnd() >= 0) {
                head += bytes;
                // A head longer than kept is given as none.
                if (head.size() >= check.headEnd()) {
                    shared.set(head.left(qsizetype(check.headEnd())), check.closing());
                } else {
                    shared.set({}, {});
                }
                headShared = true;
                head.clear();
            } else if (head.size() < 1024 * 1024) {
                head += bytes;
            }
        }
        return true;
    };
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    const qint64 inflated = inflate(zip.get(), index, buffer, [&](QByteArrayView piece, qint64 at) {
        if (!reading) {
            const qsizetype cut = rowStartIn(piece, at, from);
            if (cut < 0) {
                return true;
            }
            std::tie(head, closing) = shared.get();
            if (head.isEmpty() || !give(head)) {
                return false;
            }
            head.clear();
            reading = true;
            piece = piece.sliced(cut);
            at += cut;
        }
        if (!last) {
            const qsizetype cut = rowStartIn(piece, at, to);
            if (cut >= 0) {
                ended = give(piece.first(cut));
                return false;
            }
        } else {
            tail = piece.size() >= 256 ? piece.last(256).toByteArray() : tail + piece.toByteArray();
            if (tail.size() > 256) {
                tail = tail.right(256);
            }
        }
        return give(piece);
    });
    if (last) {
        if (!reading || inflated != size || !closesWorksheet("<", tail) || !check.finish()) {
            return out;
        }
    } else {
        if (!ended) {
            return out;
        }
        if (first) {
            closing = check.closing();
        }
        if (closing.isEmpty() || !check.add(closing) || !check.finish()) {
            return out;
        }
    }
    out.whole = true;
    out.rows = check.rows();
    out.lastRow = check.lastRow();
    out.disorderAfter = check.disorderAfter();
    out.firstRowNumbered = check.firstRowNumbered();
    out.firstRow = check.firstRow();
    out.cells = check.cells();
    return out;
}

// Whether the worksheet part at index, of size bytes inflated, reads whole
// and holds exactly rows when read in n stretches at once; false when it
// does not or could not be cut into stretches.
bool wholeInStretches(const QString &file, zip_int64_t index, qint64 size, const SheetRows &rows,
                      int n)
{
    const bool cells = rows.cells.has_value();
    std::vector<Stretch> read(static_cast<std::size_t>(n));
    SheetHead shared;
    std::vector<std::thread> threads;
    try {
        for (int k = 1; k < n; ++k) {
            threads.emplace_back([&, k] {
                try {
                    read[std::size_t(k)] = readStretch(file, index, size, cells, k, n, shared);
                } catch (...) {
                    read[std::size_t(k)] = Stretch();
                }
            });
        }
    } catch (...) {
        // No thread for a stretch: the others end as soon as they find the
        // head, and the part is read in one.
        shared.set({}, {});
        for (std::thread &t : threads) {
            t.join();
        }
        return false;
    }
    try {
        read[0] = readStretch(file, index, size, cells, 0, n, shared);
    } catch (...) {
        read[0] = Stretch();
    }
    for (std::thread &t : threads) {
        t.join();
    }
    // The stretches' rows and cells in order, as one reading would count
    // them: the first row of each stretch after the first must bear its
    // number, which the stretch before it could not give.
    qint64 count = 0;
    qint64 lastRow = -1;
    CellDigest digest;
    for (const Stretch &s : read) {
        if (!s.whole || s.disorderAfter || (count > 0 && s.rows > 0 && !s.firstRowNumbered) ||
            (s.rows > 0 && s.firstRow <= lastRow)) {
            return false;
        }
        if (s.rows > 0) {
            lastRow = s.lastRow;
        }
        count += s.rows;
        digest.append(s.cells);
    }
    return count == rows.count && lastRow == rows.lastRow && (!cells || digest == *rows.cells);
}

} // namespace

std::optional<PackageFault> packageFault(const QString &file, const WrittenPackage *written)
{
    return packageFaultInStretches(file, written, std::min(processors(), MostStretches),
                                   StretchMinBytes);
}

std::optional<PackageFault> packageFaultInStretches(const QString &file,
                                                    const WrittenPackage *written, int stretches,
                                                    qint64 minBytes)
{
    int error = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip(
        zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error), &zip_discard);
    if (!zip) {
        return PackageFault{QStringLiteral("读回时不是完整的工作簿压缩包")};
    }
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    if (count <= 0) {
        return PackageFault{QStringLiteral("读回时不是完整的工作簿压缩包")};
    }
    constexpr qint64 TailSize = 256;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    qsizetype sheetsFound = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(zip.get(), zip_uint64_t(i), 0);
        const QString name = raw ? QString::fromUtf8(raw) : QStringLiteral("#%1").arg(i);
        const bool copied = written && written->parts && !written->parts->contains(partKey(name));
        const auto broken = [&](qint64 cutAt) {
            return PackageFault{QStringLiteral("读回时工作簿中的 %1 不完整").arg(name), cutAt,
                                raw ? name : QString(), copied};
        };
        zip_stat_t st;
        zip_stat_init(&st);
        if (!raw || zip_stat_index(zip.get(), zip_uint64_t(i), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_SIZE)) {
            return broken(-1);
        }
        const bool sheet = isWorksheet(name);
        const QString key = partKey(name);
        const bool xml =
            written && written->parts ? written->parts->contains(key) : isXmlPart(name);
        const auto rows =
            written ? written->sheets.find(key) : std::map<QString, SheetRows>::const_iterator();
        const bool countRows = written && rows != written->sheets.end();
        if (countRows && sheet && stretches > 1 && qint64(st.size) >= minBytes &&
            wholeInStretches(file, i, qint64(st.size), rows->second, stretches)) {
            ++sheetsFound;
            continue;
        }
        std::optional<PartXmlCheck> check;
        if (xml || countRows) {
            check.emplace(countRows && rows->second.cells.has_value());
        }
        QByteArray head;
        QByteArray tail;
        bool wellFormed = true;
        const qint64 inflated = inflate(zip.get(), i, buffer, [&](QByteArrayView piece, qint64 at) {
            if (check && !check->add(piece)) {
                wellFormed = false;
                return false;
            }
            if (sheet) {
                if (head.size() < 2) {
                    head += piece.first(std::min<qsizetype>(2 - head.size(), piece.size()));
                }
                // Of a long piece only its last bytes are kept: those before
                // them, and the tail so far, are dropped below in any case.
                if (piece.size() > TailSize + 1) {
                    tail.clear();
                    tail += piece.last(TailSize + 1);
                } else {
                    tail += piece;
                }
                // The last bytes, from an even offset of the part (see
                // closesWorksheet).
                qint64 drop = std::max<qint64>(0, tail.size() - TailSize);
                if ((at + piece.size() - tail.size() + drop) % 2 != 0) {
                    ++drop;
                }
                tail.remove(0, qsizetype(std::min<qint64>(drop, tail.size())));
            }
            return true;
        });
        if (!wellFormed) {
            return broken(-1);
        }
        if (inflated < 0) {
            return broken(inflated == -1 ? -1 : -(inflated + 2));
        }
        const qint64 done = inflated;
        if (zip_uint64_t(done) != st.size) {
            return broken(done);
        }
        if (sheet && !closesWorksheet(head, tail)) {
            return broken(done);
        }
        if (check && !check->finish()) {
            return broken(-1);
        }
        if (countRows) {
            if (const QString fault = rowsFault(name, *check, rows->second); !fault.isEmpty()) {
                return PackageFault{fault, -1, name, false};
            }
            ++sheetsFound;
        }
    }
    if (written && sheetsFound != qsizetype(written->sheets.size())) {
        for (const auto &[key, rows] : written->sheets) {
            if (zip_name_locate(zip.get(), key.toUtf8().constData(), ZIP_FL_NOCASE) < 0) {
                return PackageFault{QStringLiteral("读回时工作簿中缺少 %1").arg(key), -1, key};
            }
        }
    }
    return std::nullopt;
}

std::optional<PackageFault> storedPartFault(const QString &file, const QString &part)
{
    const PackageFault fault{QStringLiteral("工作簿中的 %1 不完整").arg(part), -1, part, true};
    int error = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip(
        zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error), &zip_discard);
    const zip_int64_t index = zip ? zip_name_locate(zip.get(), part.toUtf8().constData(), 0) : -1;
    zip_stat_t st;
    zip_stat_init(&st);
    if (index < 0 || zip_stat_index(zip.get(), zip_uint64_t(index), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE)) {
        return fault;
    }
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    const qint64 done =
        inflate(zip.get(), index, buffer, [](QByteArrayView, qint64) { return true; });
    if (done < 0 || zip_uint64_t(done) != st.size) {
        return fault;
    }
    return std::nullopt;
}

QString damagedWorkbookReason(const QString &file, const QString &part)
{
    return QStringLiteral(
               "工作簿 %1 本身已损坏：其中的 %2 读不出完整的内容（例如一张损坏的图片），"
               "与磁盘无关；请在电子表格程序中打开这个工作簿，另存一份后再导出到另存的工作簿")
        .arg(QDir::toNativeSeparators(file), part);
}

// --- the cells' digest ---------------------------------------------------------

namespace {

constexpr size_t DigestSeed = size_t(0x9E3779B97F4A7C15ULL);

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// text with the spreadsheet's _xHHHH_ escapes read; text itself when it
// holds none.
QByteArrayView withoutSheetEscapes(QByteArrayView text, std::string &out)
{
    if (!text.contains('_')) {
        return text;
    }
    out.clear();
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            char32_t c = 0;
            bool hex = true;
            for (qsizetype k = i + 2; k < i + 6; ++k) {
                const int d = hexDigit(text[k]);
                hex = hex && d >= 0;
                c = c * 16 + char32_t(std::max(d, 0));
            }
            if (hex) {
                appendUtf8(out, c);
                i += 7;
                continue;
            }
        }
        out.push_back(text[i++]);
    }
    return QByteArrayView(out.data(), qsizetype(out.size()));
}

// xml with XML's escapes read: the five entities and character references.
QByteArrayView withoutXmlEscapes(QByteArrayView xml, std::string &out)
{
    if (!xml.contains('&')) {
        return xml;
    }
    out.clear();
    for (qsizetype i = 0; i < xml.size();) {
        const qsizetype end = xml[i] == '&' ? xml.indexOf(';', i) : -1;
        if (end < 0) {
            out.push_back(xml[i++]);
            continue;
        }
        const QByteArrayView name = xml.sliced(i + 1, end - i - 1);
        if (name == "amp") {
            out.push_back('&');
        } else if (name == "lt") {
            out.push_back('<');
        } else if (name == "gt") {
            out.push_back('>');
        } else if (name == "quot") {
            out.push_back('"');
        } else if (name == "apos") {
            out.push_back('\'');
        } else if (name.startsWith('#')) {
            const bool hex = name.size() > 1 && name[1] == 'x';
            bool ok = false;
            const uint c = name.sliced(hex ? 2 : 1).toByteArray().toUInt(&ok, hex ? 16 : 10);
            appendUtf8(out, ok ? char32_t(c) : char32_t(0xFFFD));
        } else {
            out.append(xml.data() + i, std::size_t(end - i + 1));
        }
        i = end + 1;
    }
    return QByteArrayView(out.data(), qsizetype(out.size()));
}

} // namespace

size_t CellDigest::textHash(QByteArrayView text)
{
    if (!text.contains('_')) {
        return qHashBits(text.data(), std::size_t(text.size()), DigestSeed);
    }
    thread_local std::string unescaped;
    const QByteArrayView plain = withoutSheetEscapes(text, unescaped);
    return qHashBits(plain.data(), std::size_t(plain.size()), DigestSeed);
}

size_t CellDigest::xmlTextHash(QByteArrayView xml)
{
    thread_local std::string read;
    const QByteArrayView text = withoutXmlEscapes(xml, read);
    if (text.data() != xml.data()) {
        // Read into its own buffer: textHash's buffer may not be its source.
        const std::string copy(text.data(), std::size_t(text.size()));
        return textHash(QByteArrayView(copy.data(), qsizetype(copy.size())));
    }
    return textHash(text);
}

size_t CellDigest::numberHash(double value)
{
    // libxlsxwriter's "%.16G", whatever the locale.
    char text[40];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 16);
    for (char *c = text; c != end; ++c) {
        if (*c == 'e') {
            *c = 'E';
        }
    }
    return textHash(QByteArrayView(text, error == std::errc() ? end - text : 0));
}

namespace {

// Each cell's hash weighs by this to the power of the cells after it.
constexpr size_t DigestWeight = size_t(0x100000001B3ULL) | 1;

size_t weightPower(qint64 n)
{
    size_t result = 1;
    size_t base = DigestWeight;
    for (; n > 0; n >>= 1) {
        if (n & 1) {
            result *= base;
        }
        base *= base;
    }
    return result;
}

} // namespace

void CellDigest::addHashed(int row, int col, size_t hash)
{
    m_value = m_value * DigestWeight + qHashMulti(DigestSeed, row, col, hash);
    ++m_count;
}

void CellDigest::append(const CellDigest &after)
{
    m_value = m_value * weightPower(after.m_count) + after.m_value;
    m_count += after.m_count;
}

} // namespace fin::xlsx
