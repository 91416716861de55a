#include "SheetPart.h"

#include "FileErrors.h"
#include "WorkbookError.h"
#include "XmlScan.h"
#include "XmlText.h"

#include <QLocale>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace fin::xlsx {

namespace {

// How much of a sheet's part is read to find its properties and views, which
// come before its cells.
constexpr qint64 SheetHeadBytes = 64 * 1024;

// libxlsxwriter's stored width for a width in characters, so that a sheet
// looks the same in a new workbook and in an existing one.
double storedWidth(double width)
{
    constexpr double digit = 7;   // pixels of a digit of the default font
    constexpr double padding = 5; // pixels around a cell's text
    const double pixels = width < 1 ? std::floor(width * (digit + padding) + 0.5)
                                    : std::floor(width * digit + 0.5) + padding;
    return std::floor(pixels / digit * 256) / 256;
}

QString columnName(int col)
{
    QString name = cellName(0, col);
    name.chop(1);
    return name;
}

// Writes an XML part as UTF-8 straight into one buffer: a sheet holds a
// million cells, each a few tags, so every allocation per tag counts. The
// buffer goes to the part's file whenever it holds a piece's worth at the end
// of a row (spill), and is written again from its start: a long list's part
// (tens of MB) is never held whole.
class PartWriter
{
public:
    PartWriter(QFileDevice &to, const QString &workbook, qsizetype expectedSize)
        : m_to(to)
        , m_workbook(workbook)
    {
        m_bytes.reserve(std::min(expectedSize, PieceBytes + PieceBytes / 4));
        raw(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            "\n");
    }

    // The bytes so far to the file once they make a piece; all of them with
    // whole. Each piece goes through the device's own buffer to the system at
    // once, so that a refusal (a full disk, the file-size limit) is met here,
    // with the system's reason, however short the piece.
    void spill(bool whole = false)
    {
        if (m_bytes.size() < (whole ? 1 : PieceBytes)) {
            return;
        }
        errno = 0;
        if (m_to.write(m_bytes) != m_bytes.size() || !m_to.flush()) {
            const int error = errno;
            throw WorkbookWriteError(m_workbook, deviceWriteReason(m_to, error));
        }
        m_bytes.resize(0);
    }

    void raw(QByteArrayView bytes)
    {
        char *to = room(bytes.size());
        std::memcpy(to, bytes.data(), bytes.size());
        m_bytes.resize(m_bytes.size() + bytes.size());
    }
    void number(long long n)
    {
        char *to = room(24);
        m_bytes.resize(std::to_chars(to, to + 24, n).ptr - m_bytes.constData());
    }
    // Text for an element or a quoted attribute. Characters XML cannot carry
    // are written as the spreadsheet's _xHHHH_ escapes.
    void text(QStringView text)
    {
        // Every unit as UTF-8 (at most 3 bytes) or as an escape (at most 7).
        const qsizetype at = m_bytes.size();
        char *const start = room(text.size() * 7);
        char *to = start;
        for (const QChar ch : text) {
            const char16_t u = ch.unicode();
            if (u < 0x80) {
                if (u >= 0x20 && u != u'&' && u != u'<' && u != u'>' && u != u'"') {
                    *to++ = static_cast<char>(u);
                } else {
                    to = escape(to, u);
                }
            } else if (u < 0x800) {
                *to++ = static_cast<char>(0xC0 | (u >> 6));
                *to++ = static_cast<char>(0x80 | (u & 0x3F));
            } else if (u >= 0xD800 && u <= 0xDFFF) {
                // A character beyond the basic plane, or half of one: the
                // encoder's own rules, for the whole text.
                m_bytes.resize(at);
                textWithEncoder(text);
                return;
            } else if (u >= 0xFFFE) {
                to = escape(to, u);
            } else {
                *to++ = static_cast<char>(0xE0 | (u >> 12));
                *to++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                *to++ = static_cast<char>(0x80 | (u & 0x3F));
            }
        }
        m_bytes.resize(at + (to - start));
    }
    // The bytes written since at (a size() taken before), until the next spill.
    qsizetype size() const { return m_bytes.size(); }
    QByteArrayView since(qsizetype at) const
    {
        return QByteArrayView(m_bytes.constData() + at, m_bytes.size() - at);
    }
    void attribute(QByteArrayView name, QStringView value)
    {
        raw(" ");
        raw(name);
        raw("=\"");
        text(value);
        raw("\"");
    }

private:
    // Room for n more bytes after the end; the bytes written there are kept
    // by resizing over them.
    char *room(qsizetype n)
    {
        const qsizetype size = m_bytes.size();
        if (m_bytes.capacity() - size < n + 1) {
            m_bytes.reserve(std::max(m_bytes.capacity() * 2, size + n + 1));
        }
        return m_bytes.data() + size;
    }

    // The escape of an ASCII character that goes into XML otherwise, or of a
    // character XML cannot carry; returns the end of what it wrote.
    static char *escape(char *to, char16_t u)
    {
        const auto put = [&to](const char *s) {
            const size_t n = std::strlen(s);
            std::memcpy(to, s, n);
            return to + n;
        };
        switch (u) {
        case u'&':
            return put("&amp;");
        case u'<':
            return put("&lt;");
        case u'>':
            return put("&gt;");
        case u'"':
            return put("&quot;");
        case u'\r':
            return put("&#13;");
        case u'\t':
        case u'\n':
            *to++ = static_cast<char>(u);
            return to;
        default:
            static const char hex[] = "0123456789ABCDEF";
            *to++ = '_';
            *to++ = 'x';
            for (int shift = 12; shift >= 0; shift -= 4) {
                *to++ = hex[(u >> shift) & 0xF];
            }
            *to++ = '_';
            return to;
        }
    }

    // text() for a text with surrogates, through the UTF-8 encoder.
    void textWithEncoder(QStringView text)
    {
        const auto plain = [](QChar c) {
            const char16_t u = c.unicode();
            return u >= 0x20 ? u != u'&' && u != u'<' && u != u'>' && u != u'"' && u < 0xFFFE
                             : u == u'\t' || u == u'\n';
        };
        qsizetype from = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && plain(text[i])) {
                continue;
            }
            utf8(text.mid(from, i - from));
            from = i + 1;
            if (i == text.size()) {
                break;
            }
            char *to = room(7);
            m_bytes.resize(escape(to, text[i].unicode()) - m_bytes.constData());
        }
    }

    void utf8(QStringView text)
    {
        if (text.isEmpty()) {
            return;
        }
        const qsizetype at = m_bytes.size();
        room(m_encode.requiredSpace(text.size()));
        const char *end = m_encode.appendToBuffer(m_bytes.data() + at, text);
        m_bytes.resize(end - m_bytes.constData());
    }

    // What the buffer holds before it goes to the file.
    static constexpr qsizetype PieceBytes = 256 * 1024;

    QFileDevice &m_to;
    const QString &m_workbook;
    QByteArray m_bytes;
    QStringEncoder m_encode{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
};

} // namespace

SheetProperties readSheetProperties(const SourcePackage &pkg, const QString &part)
{
    SheetProperties props;
    const QString head = headText(pkg.read(part, SheetHeadBytes));
    XmlScan scan(head, part, pkg.path(), true);
    while (scan.next()) {
        if (scan.isStart() && scan.depth() == 2) {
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

namespace {

// Room for the whole part from the start: growing a buffer this size step by
// step costs more than writing it. The streamed rows are taken to be like
// their first.
qsizetype expectedPartSize(const Sheet &sheet, const StreamedRows *more, bool streaming)
{
    qsizetype size = 4096;
    for (const auto &[row, cells] : sheet.rows()) {
        for (const SheetCell &c : cells) {
            size += 48 + c.text.size() * 3;
        }
    }
    if (streaming) {
        qsizetype firstRow = 0;
        for (int col = 0; col < more->columns; ++col) {
            firstRow += 48 + more->text(0, col).size() * 3;
        }
        size += firstRow * more->rows;
    }
    return size;
}

void writeSheetProperties(PartWriter &out, const SheetProperties &props)
{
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
}

// The used range, then the one view.
void writeDimension(PartWriter &out, const Sheet &sheet, const StreamedRows *more, bool streaming,
                    const std::vector<int> &rows)
{
    int lastCol = streaming ? more->columns - 1 : 0;
    for (const auto &[row, cells] : sheet.rows()) {
        lastCol = std::max(lastCol, static_cast<int>(cells.size()) - 1);
    }
    for (const CellRange &r : sheet.merges()) {
        lastCol = std::max(lastCol, r.lastCol);
    }
    int firstRow = rows.empty() ? -1 : rows.front();
    int lastRow = rows.empty() ? -1 : rows.back();
    if (streaming) {
        firstRow = rows.empty() ? more->firstRow : std::min(firstRow, more->firstRow);
        lastRow = std::max(lastRow, more->firstRow + more->rows - 1);
    }
    out.raw("<dimension");
    out.attribute("ref", firstRow < 0 ? QStringLiteral("A1")
                                      : cellName(firstRow, 0) + u':' + cellName(lastRow, lastCol));
    out.raw(R"(/><sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews>)");
}

void writeColumnWidths(PartWriter &out, const Sheet &sheet)
{
    if (!sheet.columnWidths().empty()) {
        out.raw("<cols>");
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
}

// Writes the cells of <sheetData>, naming the columns as they are reached.
class CellWriter
{
public:
    CellWriter(PartWriter &out, const PartFormats &formats)
        : m_out(out)
        , m_formats(formats)
    {}

    void nameColumns(int count)
    {
        while (static_cast<int>(m_columns.size()) < count) {
            m_columns.push_back(columnName(static_cast<int>(m_columns.size())).toLatin1());
        }
    }

    // One cell of look (-1 for the default), typed where typing.
    void cell(int row, int col, const QString &text, int look, bool typing)
    {
        if (text.isEmpty() && look < 0) {
            return;
        }
        m_out.raw(R"(<c r=")");
        m_out.raw(m_columns[col]);
        m_out.number(row + 1);
        if (const TypedValue typed = typing ? typedValue(text) : TypedValue(); typed.isNumber) {
            m_out.raw(R"(" s=")");
            m_out.number(m_formats.numberFormatOf(look, typed.numberFormat));
            m_out.raw(R"("><v>)");
            const QByteArray value =
                QByteArray::number(typed.number, 'g', QLocale::FloatingPointShortest);
            m_out.raw(value);
            m_out.raw("</v></c>");
            m_cells.add(row, col, value);
            return;
        }
        if (look >= 0) {
            m_out.raw(R"(" s=")");
            m_out.number(m_formats.looks[look]);
        }
        if (text.isEmpty()) {
            m_out.raw(R"("/>)");
            m_cells.add(row, col, {});
            return;
        }
        const bool spaced = text.front().isSpace() || text.back().isSpace();
        m_out.raw(spaced ? R"(" t="inlineStr"><is><t xml:space="preserve">)"
                         : R"(" t="inlineStr"><is><t>)");
        const qsizetype at = m_out.size();
        m_out.text(text);
        // What the text reads back as: the bytes written, their escapes read.
        m_cells.addXml(row, col, m_out.since(at));
        m_out.raw("</t></is></c>");
    }

    // The cells written so far.
    const CellDigest &cells() const { return m_cells; }

private:
    PartWriter &m_out;
    CellDigest m_cells;
    const PartFormats &m_formats;
    std::vector<QByteArray> m_columns;
};

// The sheet's own rows, then the streamed ones after them; the rows written.
SheetRows writeSheetData(PartWriter &out, const Sheet &sheet, const StreamedRows *more,
                         bool streaming, const PartFormats &formats, const std::vector<int> &rows)
{
    CellWriter writer(out, formats);
    SheetRows written;
    out.raw("<sheetData>");
    for (const int row : rows) {
        ++written.count;
        written.lastRow = row;
        out.raw(R"(<row r=")");
        out.number(row + 1);
        const auto rowFormat = formats.rows.find(row);
        if (rowFormat != formats.rows.end()) {
            out.raw(R"(" s=")");
            out.number(rowFormat->second);
            out.raw(R"(" customFormat="1)");
        }
        out.raw(R"(">)");
        const auto cells = sheet.rows().find(row);
        const int count = cells == sheet.rows().end() ? 0 : static_cast<int>(cells->second.size());
        writer.nameColumns(count);
        for (int col = 0; col < count; ++col) {
            const SheetCell &c = cells->second[col];
            const bool typing =
                sheet.typedEntry() && !(c.style >= 0 && sheet.styles()[c.style].textFormat);
            writer.cell(row, col, c.text, c.style, typing);
        }
        out.raw("</row>");
        out.spill();
    }
    if (streaming) {
        writer.nameColumns(more->columns);
        const bool typing = sheet.typedEntry() && !more->style.textFormat;
        for (int r = 0; r < more->rows; ++r) {
            const int row = more->firstRow + r;
            ++written.count;
            written.lastRow = row;
            out.raw(R"(<row r=")");
            out.number(row + 1);
            out.raw(R"(">)");
            for (int col = 0; col < more->columns; ++col) {
                const QString text = more->text(r, col);
                checkCellText(sheet.name(), row, col, text.size());
                writer.cell(row, col, text, formats.streamedLook, typing);
            }
            out.raw("</row>");
            out.spill();
        }
    }
    out.raw("</sheetData>");
    written.cells = writer.cells();
    return written;
}

void writeMerges(PartWriter &out, const Sheet &sheet)
{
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
}

} // namespace

SheetRows writeSheetPart(QFileDevice &to, const QString &workbook, const Sheet &sheet,
                         const StreamedRows *more, const PartFormats &formats,
                         const SheetProperties &props, const QString &mainNamespace)
{
    const bool streaming = more && more->rows > 0 && more->columns > 0;
    PartWriter out(to, workbook, expectedPartSize(sheet, more, streaming));
    out.raw("<worksheet");
    out.attribute("xmlns", mainNamespace);
    out.raw(">");
    writeSheetProperties(out, props);
    const std::vector<int> rows = sheet.rowNumbers();
    writeDimension(out, sheet, more, streaming, rows);
    writeColumnWidths(out, sheet);
    const SheetRows written = writeSheetData(out, sheet, more, streaming, formats, rows);
    writeMerges(out, sheet);
    out.raw(R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" )"
            R"(footer="0.3"/></worksheet>)");
    out.spill(true);
    return written;
}

std::optional<QByteArray> deselected(const SourcePackage &pkg, const QString &part)
{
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
    if (selectedViews(headText(pkg.read(part, SheetHeadBytes)), true).empty()) {
        return std::nullopt;
    }
    XmlText xml(pkg.read(part), part, pkg.path());
    for (const auto &[at, tag] : selectedViews(xml.text(), false)) {
        xml.replace(at, tag.size(), withoutAttribute(tag, QStringLiteral("tabSelected")));
    }
    return xml.bytes();
}

} // namespace fin::xlsx
