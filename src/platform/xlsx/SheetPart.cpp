/*
 * Builds the XML of a worksheet part for an exported sheet, and reads or edits the heads of
 * existing sheet parts. readSheetProperties scans only the first 64 KiB of an old part for its
 * sheetPr code name and tabColor attributes. sheetPart writes those back, then the dimension,
 * column widths, cells (as inline strings or numbers) and merges, all through PartWriter.
 * PartWriter appends UTF-8 to one buffer reserved up front and escapes text as it goes. deselected
 * checks the head of another sheet's part for a selected view, and only then reads the whole part
 * to strip tabSelected from each such view.
 */
#include "SheetPart.h"

#include "XmlScan.h"
#include "XmlText.h"

#include <QLocale>
#include <QStringEncoder>

#include <charconv>
#include <cmath>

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
    // Below one character the padding scales with the width; from one up it is a fixed 5 pixels.
    // For example, 10 characters gives floor(70.5) + 5 = 75 pixels, and 0.5 gives floor(6.5) = 6
    // pixels.
    const double pixels = width < 1 ? std::floor(width * (digit + padding) + 0.5)
                                    : std::floor(width * digit + 0.5) + padding;
    // Pixels are turned back into characters and rounded down to 1/256. For example, 75 pixels
    // gives floor(75 / 7 * 256) / 256 = 2742 / 256 = 10.7109375.
    return std::floor(pixels / digit * 256) / 256;
}

QString columnName(int col)
{
    // Row 0 is written with the single digit 1, so chopping one character leaves only the column
    // letters.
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
        // The reserve comes first so that the XML declaration and everything after it land in the
        // one allocation.
        m_bytes.reserve(expectedSize);
        raw(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            "\n");
    }

    void raw(QByteArrayView bytes) { m_bytes.append(bytes); }
    void number(long long n)
    {
        char digits[24];
        // Twenty-four chars hold any long long, which has at most 19 digits and a sign, so
        // to_chars cannot run out of room.
        const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        m_bytes.append(digits, end - digits);
    }
    // Text for an element or a quoted attribute. Characters XML cannot carry
    // are written as the spreadsheet's _xHHHH_ escapes.
    void text(QStringView text)
    {
        // A character is plain when it is at or above 0x20 but is none of the four markup
        // characters and is below U+FFFE, or when it is a tab or a newline. Surrogates count as
        // plain, so a pair is never split between runs.
        const auto plain = [](QChar c) {
            const char16_t u = c.unicode();
            return u >= 0x20 ? u != u'&' && u != u'<' && u != u'>' && u != u'"' && u < 0xFFFE
                             : u == u'\t' || u == u'\n';
        };
        qsizetype from = 0;
        // The loop runs one step past the end so that the last run of plain characters is flushed.
        // from marks where the pending run starts.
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
            // A carriage return is written as a character reference so that XML line-end handling
            // does not turn it into a newline.
            case u'\r':
                raw("&#13;");
                break;
            default:
                raw("_x");
                // Uppercase hex padded to four digits, so U+001B becomes "_x001B_".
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
    // The buffer is moved out, so the writer is empty afterwards.
    QByteArray take() { return std::move(m_bytes); }

private:
    void utf8(QStringView text)
    {
        if (text.isEmpty()) {
            return;
        }
        const qsizetype at = m_bytes.size();
        // The buffer grows by the encoder's worst case for the run, the encoder writes in place,
        // and the buffer is then cut back to where the encoded bytes end.
        m_bytes.resize(at + m_encode.requiredSpace(text.size()));
        const char *end = m_encode.appendToBuffer(m_bytes.data() + at, text);
        m_bytes.resize(end - m_bytes.constData());
    }

    QByteArray m_bytes;
    QStringEncoder m_encode{QStringConverter::Utf8};
};

} // namespace

SheetProperties readSheetProperties(const SourcePackage &pkg, const QString &part)
{
    SheetProperties props;
    // Only the head is read, and the scan's partial flag is set, so text cut off at 64 KiB is not
    // taken for a damaged part.
    const QString head = headText(pkg.read(part, SheetHeadBytes));
    XmlScan scan(head, part, pkg.path(), true);
    while (scan.next()) {
        // Depth 2 holds the root's children. sheetPr can only come first, so any other first child
        // means there is nothing to keep, and the scan stops there.
        if (scan.isStart() && scan.depth() == 2) {
            if (!scan.is(u"sheetPr")) {
                break;
            }
            props.codeName = scan.attr(u"codeName");
        } else if (scan.isStart(u"tabColor") && scan.depth() == 3) {
            for (const QXmlStreamAttribute &a : scan.attributes()) {
                // Namespace declarations are dropped and the other attributes are kept by their
                // local name, so the new part writes them without prefixes.
                if (!a.qualifiedName().startsWith(u"xmlns")) {
                    props.tabColor.append(localName(a.qualifiedName()), a.value().toString());
                }
            }
        }
    }
    return props;
}

QByteArray sheetPart(const Sheet &sheet, const std::vector<int> &formats,
                     const NumberFormatOf &numberFormatOf, const std::map<int, int> &rowFormats,
                     const SheetProperties &props, const QString &mainNamespace)
{
    // Room for the whole part from the start: growing a buffer this size
    // step by step costs more than writing it.
    qsizetype size = 4096;
    for (const auto &[row, cells] : sheet.rows()) {
        for (const SheetCell &c : cells) {
            // The estimate is 48 bytes of tags per cell plus 3 bytes per UTF-16 unit of text,
            // which is UTF-8's worst case for the Basic Multilingual Plane. For example, "Total"
            // adds 48 + 15 = 63.
            size += 48 + c.text.size() * 3;
        }
    }
    PartWriter out(size);
    out.raw("<worksheet");
    out.attribute("xmlns", mainNamespace);
    out.raw(">");

    // sheetPr is written only when the old part had something to keep.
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
        // A row's cells are indexed by column, so the widest row gives the last column. Merges can
        // reach further, and column widths are not counted.
        lastCol = std::max(lastCol, static_cast<int>(cells.size()) - 1);
    }
    for (const CellRange &r : sheet.merges()) {
        lastCol = std::max(lastCol, r.lastCol);
    }
    out.raw("<dimension");
    // For example, rows 0 to 9 with at most three cells give "A1:C10". A sheet without rows gets
    // "A1".
    out.attribute("ref", rows.empty()
                             ? QStringLiteral("A1")
                             : cellName(rows.front(), 0) + u':' + cellName(rows.back(), lastCol));
    // Each exported sheet's view is written as selected; deselected clears the flag on the other
    // sheets' parts.
    out.raw(R"(/><sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews>)");

    if (!sheet.columnWidths().empty()) {
        out.raw("<cols>");
        for (const auto &[col, width] : sheet.columnWidths()) {
            out.raw(R"(<col min=")");
            out.number(col + 1);
            out.raw(R"(" max=")");
            out.number(col + 1);
            out.raw(R"(" width=")");
            // A width of zero or less is written as a hidden column with width 0. Other widths are
            // converted with storedWidth and printed with up to 16 significant digits.
            out.raw(QByteArray::number(width > 0 ? storedWidth(width) : 0, 'g', 16));
            out.raw(width > 0 ? R"(" customWidth="1"/>)" : R"(" hidden="1" customWidth="1"/>)");
        }
        out.raw("</cols>");
    }

    // Column letters are built once per column and cached as Latin-1 bytes, growing with the
    // widest row seen so far, instead of once per cell.
    std::vector<QByteArray> columns;
    out.raw("<sheetData>");
    for (const int row : rows) {
        out.raw(R"(<row r=")");
        out.number(row + 1);
        // A styled row carries its format and customFormat, so that the format applies to the
        // row's empty cells as well.
        const auto rowFormat = rowFormats.find(row);
        if (rowFormat != rowFormats.end()) {
            out.raw(R"(" s=")");
            out.number(rowFormat->second);
            out.raw(R"(" customFormat="1)");
        }
        out.raw(R"(">)");
        const auto cells = sheet.rows().find(row);
        // A row number without an entry in rows() is written as an empty row element.
        const int count = cells == sheet.rows().end() ? 0 : static_cast<int>(cells->second.size());
        while (static_cast<int>(columns.size()) < count) {
            columns.push_back(columnName(static_cast<int>(columns.size())).toLatin1());
        }
        for (int col = 0; col < count; ++col) {
            const SheetCell &c = cells->second[col];
            // Cells with no text and no style are skipped, but they still count toward the column
            // position, because col is the index.
            if (c.text.isEmpty() && c.style < 0) {
                continue;
            }
            out.raw(R"(<c r=")");
            out.raw(columns[col]);
            out.number(row + 1);
            // A typed number takes its cell format from numberFormatOf, which combines the style
            // (which may be -1) with the number's format. The number is written in its shortest
            // round-trip form.
            if (const TypedValue typed = sheet.typed(c); typed.isNumber) {
                out.raw(R"(" s=")");
                out.number(numberFormatOf(c.style, typed.numberFormat));
                out.raw(R"("><v>)");
                out.raw(QByteArray::number(typed.number, 'g', QLocale::FloatingPointShortest));
                out.raw("</v></c>");
                continue;
            }
            if (c.style >= 0) {
                out.raw(R"(" s=")");
                // Every non-negative style must index formats, which the caller sizes to the
                // sheet's styles.
                out.number(formats[c.style]);
            }
            // A styled cell without text closes at once.
            if (c.text.isEmpty()) {
                out.raw(R"("/>)");
                continue;
            }
            // xml:space="preserve" is added only when the text starts or ends with whitespace, so
            // that those spaces are kept.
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
    // The page margins are fixed values, not taken from the old part.
    out.raw(R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" )"
            R"(footer="0.3"/></worksheet>)");
    return out.take();
}

std::optional<QByteArray> deselected(const SourcePackage &pkg, const QString &part)
{
    // The scan collects each sheetView at depth 3 whose tabSelected is true, keeping its start
    // offset and raw tag text. It stops at sheetData or at the end of sheetViews, since the views
    // come before the cells.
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
    // The cheap head check comes first. A part with no selected view returns null, so it is
    // neither read whole nor rewritten.
    if (selectedViews(headText(pkg.read(part, SheetHeadBytes)), true).empty()) {
        return std::nullopt;
    }
    // The whole part is scanned again, so the offsets refer to the full text that XmlText edits.
    XmlText xml(pkg.read(part), part, pkg.path());
    for (const auto &[at, tag] : selectedViews(xml.text(), false)) {
        xml.replace(at, tag.size(), withoutAttribute(tag, QStringLiteral("tabSelected")));
    }
    return xml.bytes();
}

} // namespace fin::xlsx
