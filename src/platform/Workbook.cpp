/*
 * Reads and writes .xlsx workbooks through an in-memory model of sheets, cells, merges, column
 * widths and cell looks. Reading opens the archive with libzip and maps worksheet relationships to
 * part paths. It loads the shared strings and cell formats first, then walks workbook.xml sheet by
 * sheet, so each worksheet part is parsed with both tables at hand. Writing hands the model to
 * libxlsxwriter in constant-memory mode, which takes rows strictly in ascending order, so row
 * looks and merges are replayed row by row. Saving writes into a temporary file beside the target
 * and renames it over the target only once the workbook has closed without error.
 */
#include "Workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <xlsxwriter.h>
#include <zip.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace fin {

// Carries the message as UTF-8 through std::string, so what() holds the Chinese messages below as
// UTF-8 bytes.
WorkbookError::WorkbookError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

// --- cells and sheets --------------------------------------------------------

QString cellName(int row, int col)
{
    QString letters;
    // Bijective base 26: the column is shifted to 1-based, so 26 is Z and 27 is AA. For row 11,
    // col 27: c = 28 gives B, then c = 1 gives A, so the name is AB12.
    for (int c = col + 1; c > 0; c = (c - 1) / 26) {
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    }
    return letters + QString::number(row + 1);
}

SheetCell &Sheet::cell(int row, int col)
{
    // m_rows creates an empty row on first use, and the row is widened with Empty cells up to col.
    // A reference returned here may therefore be invalidated when a later call widens the same
    // row.
    std::vector<SheetCell> &r = m_rows[row];
    if (static_cast<int>(r.size()) <= col) {
        r.resize(col + 1);
    }
    return r[col];
}

const SheetCell *Sheet::find(int row, int col) const
{
    // Unlike cell(), this never creates or widens a row. Any position outside what has been set,
    // negative columns included, gives null.
    const auto it = m_rows.find(row);
    if (it == m_rows.end() || col < 0 || col >= static_cast<int>(it->second.size())) {
        return nullptr;
    }
    return &it->second[col];
}

QString Sheet::text(int row, int col) const
{
    const SheetCell *c = find(row, col);
    if (!c) {
        return {};
    }
    switch (c->kind) {
    case SheetCell::Empty:
        return {};
    case SheetCell::Number:
        // 15 significant digits: 0.1 gives 0.1 rather than 0.10000000000000001, and 1e20 gives
        // 1e+20.
        return QString::number(c->number, 'g', 15);
    case SheetCell::Boolean:
        return c->number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    // Text and Formula cells both land here; a formula cell yields its formula text, which is kept
    // without the leading equals sign that writeCell adds.
    default:
        return c->text;
    }
}

void Sheet::setText(int row, int col, const QString &text)
{
    SheetCell &c = cell(row, col);
    // An empty text marks the cell Empty, so text() and the writer treat it as blank while its
    // style stays.
    c.kind = text.isEmpty() ? SheetCell::Empty : SheetCell::Text;
    c.text = text;
    c.number = 0;
}

void Sheet::setNumber(int row, int col, double value)
{
    SheetCell &c = cell(row, col);
    c.kind = SheetCell::Number;
    c.text.clear();
    c.number = value;
}

void Sheet::setStyle(int row, int col, const CellStyle &style)
{
    SheetCell &c = cell(row, col);
    // A default look is stored as -1, so it never takes a slot in m_styles.
    if (style.isDefault()) {
        c.style = -1;
        return;
    }
    // Equal looks share one index into m_styles. Indices are only ever appended, and only clear()
    // drops them.
    const auto it = m_styleIndex.find(style);
    if (it != m_styleIndex.end()) {
        c.style = it->second;
        return;
    }
    c.style = static_cast<int>(m_styles.size());
    m_styles.push_back(style);
    m_styleIndex.emplace(style, c.style);
}

void Sheet::merge(CellRange range)
{
    // Corners may come in either order; they are put top-left to bottom-right first.
    if (range.firstRow > range.lastRow) {
        std::swap(range.firstRow, range.lastRow);
    }
    if (range.firstCol > range.lastCol) {
        std::swap(range.firstCol, range.lastCol);
    }
    // Each overlapping merge is absorbed and removed, and the scan restarts because the grown
    // range may now overlap merges it had passed. With A1:B2 and D1:E2 stored, merging B1:D1
    // absorbs A1:B2 (giving A1:D2) and then D1:E2, leaving one merge A1:E2. Stored merges thus
    // never overlap.
    bool grown = true;
    while (grown) {
        grown = false;
        for (auto it = m_merges.begin(); it != m_merges.end(); ++it) {
            if (it->intersects(range)) {
                range.firstRow = std::min(range.firstRow, it->firstRow);
                range.firstCol = std::min(range.firstCol, it->firstCol);
                range.lastRow = std::max(range.lastRow, it->lastRow);
                range.lastCol = std::max(range.lastCol, it->lastCol);
                // erase invalidates the iterator, hence the break and a fresh scan.
                m_merges.erase(it);
                grown = true;
                break;
            }
        }
    }
    if (range.firstRow == range.lastRow && range.firstCol == range.lastCol) {
        return; // one cell: nothing to merge
    }
    m_merges.push_back(range);
}

// Empties the content, merges, widths and looks; the sheet's name is left as it was.
void Sheet::clear()
{
    m_rows.clear();
    m_merges.clear();
    m_widths.clear();
    m_rowStyles.clear();
    m_styles.clear();
    m_styleIndex.clear();
}

// Exact, case-sensitive match, whereas add() refuses names that are equal apart from case.
Sheet *Workbook::find(const QString &name)
{
    for (Sheet &s : m_sheets) {
        if (s.name() == name) {
            return &s;
        }
    }
    return nullptr;
}

QStringList Workbook::sheetNames() const
{
    QStringList out;
    for (const Sheet &s : m_sheets) {
        out << s.name();
    }
    return out;
}

Sheet &Workbook::add(const QString &name)
{
    if (name.isEmpty()) {
        throw WorkbookError(QStringLiteral("工作表名称不能为空"));
    }
    if (name.size() > 31) {
        throw WorkbookError(QStringLiteral("工作表名称不能超过31个字符：%1").arg(name));
    }
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    for (QChar ch : name) {
        if (forbidden.contains(ch)) {
            throw WorkbookError(
                QStringLiteral("工作表名称不能含有 %1 中的字符：%2").arg(forbidden, name));
        }
    }
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\''))) {
        throw WorkbookError(QStringLiteral("工作表名称不能以单引号开始或结束：%1").arg(name));
    }
    for (const Sheet &s : m_sheets) {
        if (s.name().compare(name, Qt::CaseInsensitive) == 0) {
            throw WorkbookError(
                QStringLiteral("工作簿中已有同名的工作表（不区分大小写）：%1").arg(s.name()));
        }
    }
    m_sheets.emplace_back(name);
    return m_sheets.back();
}

// --- reading -------------------------------------------------------------------

namespace {

// Read-only handle on a zip archive. The destructor discards the handle without writing anything
// back.
class ZipArchive
{
public:
    explicit ZipArchive(const QString &path)
    {
        int error = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        if (!m_zip) {
            throw WorkbookError(
                QStringLiteral("无法打开工作簿文件（不是 .xlsx 工作簿？）：%1").arg(path));
        }
    }
    ~ZipArchive()
    {
        if (m_zip) {
            zip_discard(m_zip);
        }
    }
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    bool has(const QString &name) const
    {
        // Names are looked up exactly as stored in the archive, with libzip's default flags.
        return zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0;
    }

    QByteArray read(const QString &name) const
    {
        zip_stat_t st;
        zip_stat_init(&st);
        // A missing part gives an empty array rather than an error; callers take empty data for an
        // absent optional part.
        if (zip_stat(m_zip, name.toUtf8().constData(), 0, &st) != 0) {
            return {};
        }
        zip_file_t *f = zip_fopen(m_zip, name.toUtf8().constData(), 0);
        if (!f) {
            throw WorkbookError(QStringLiteral("工作簿文件已损坏：%1").arg(name));
        }
        QByteArray data;
        // The whole part is read into memory at the size the zip directory declares, and a short
        // read counts as damage.
        data.resize(static_cast<qsizetype>(st.size));
        const zip_int64_t n = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) {
            throw WorkbookError(QStringLiteral("工作簿文件已损坏：%1").arg(name));
        }
        return data;
    }

private:
    zip_t *m_zip = nullptr;
};

void checkXml(const QXmlStreamReader &xml, const QString &part)
{
    // Every parse ends here, so malformed XML in any part surfaces as a WorkbookError naming that
    // part.
    if (xml.hasError()) {
        throw WorkbookError(
            QStringLiteral("工作簿文件已损坏：%1（%2）").arg(part, xml.errorString()));
    }
}

QString attr(const QXmlStreamReader &xml, QStringView localName)
{
    // Compares local names only, so a prefixed attribute such as r:id is found as id. The first
    // match wins, and a missing attribute gives an empty string.
    for (const QXmlStreamAttribute &a : xml.attributes()) {
        if (a.name() == localName) {
            return a.value().toString();
        }
    }
    return {};
}

// "AB12" -> (11, 27); false when it is no cell name.
bool parseCellName(QStringView ref, int &row, int &col)
{
    int i = 0;
    int c = 0;
    // Letters are read case-insensitively as bijective base 26: AB gives 1*26 + 2 = 28, which is
    // column 27. A reference with no letters, no row number, or a row below 1 is refused.
    while (i < ref.size() && ref[i].isLetter()) {
        c = c * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
        ++i;
    }
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (i == 0 || !ok || r < 1) {
        return false;
    }
    row = r - 1;
    col = c - 1;
    return true;
}

// Text of the <t> elements below the current element, phonetic runs left out.
QString readRichText(QXmlStreamReader &xml)
{
    QString text;
    // Must be called on the start element of the run container (si or is); reading stops at the
    // end element with that same name.
    const QString end = xml.name().toString();
    // Depth of rPh elements entered, so a t inside a phonetic run is skipped even though it is a t
    // element.
    int phonetic = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"rPh") {
                ++phonetic;
            } else if (xml.name() == u"t" && phonetic == 0) {
                text += xml.readElementText();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == u"rPh") {
                --phonetic;
            } else if (xml.name() == end) {
                break;
            }
        }
    }
    return text;
}

QStringList readSharedStrings(const QByteArray &data)
{
    QStringList out;
    if (data.isEmpty()) {
        return out;
    }
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        // The position of each si is its shared-string index, which cells with t="s" refer to.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si") {
            out << readRichText(xml);
        }
    }
    checkXml(xml, QStringLiteral("sharedStrings"));
    return out;
}

// The looks of a workbook's cell formats (cellXfs), in the terms the desk
// keeps: number format, font size, alignment, and a border on all four sides.
using CellFormats = std::vector<CellStyle>;

int horizontalCode(QStringView name)
{
    // Codes use 0 for none or an unknown name such as general; horizontalAlign maps them back to
    // libxlsxwriter's constants, so the two tables must stay in step.
    static const QHash<QString, int> codes = {
        {QStringLiteral("left"), 2},       {QStringLiteral("center"), 3},
        {QStringLiteral("right"), 4},      {QStringLiteral("fill"), 5},
        {QStringLiteral("justify"), 6},    {QStringLiteral("centerContinuous"), 7},
        {QStringLiteral("distributed"), 8}};
    return codes.value(name.toString(), 0);
}

int verticalCode(QStringView name)
{
    static const QHash<QString, int> codes = {{QStringLiteral("top"), 1},
                                              {QStringLiteral("center"), 2},
                                              {QStringLiteral("bottom"), 3},
                                              {QStringLiteral("justify"), 4},
                                              {QStringLiteral("distributed"), 5}};
    return codes.value(name.toString(), 0);
}

CellFormats readStyles(const QByteArray &data)
{
    CellFormats out;
    if (data.isEmpty()) {
        return out;
    }
    QHash<int, QString> custom;    // number format id -> format code
    std::vector<double> fontSizes; // by font id
    std::vector<bool> boxed;       // by border id: all four sides drawn
    QString section;               // numFmts, fonts, borders, cellXfs or another
    // Drawn sides of the border being read, reset at each border element.
    int sides = 0;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            // Elements are taken only inside their own section, and the section name is cleared at
            // its end element. This keeps the xf, font and border elements of cellStyleXfs and
            // dxfs from being read as cell formats, fonts or borders.
            if (name == u"numFmts" || name == u"fonts" || name == u"borders" ||
                name == u"cellXfs" || name == u"cellStyleXfs" || name == u"dxfs") {
                section = name.toString();
            } else if (name == u"numFmt" && section == u"numFmts") {
                custom.insert(attr(xml, u"numFmtId").toInt(), attr(xml, u"formatCode"));
            } else if (name == u"font" && section == u"fonts") {
                fontSizes.push_back(0);
            } else if (name == u"sz" && section == u"fonts" && !fontSizes.empty()) {
                fontSizes.back() = attr(xml, u"val").toDouble();
            } else if (name == u"border" && section == u"borders") {
                boxed.push_back(false);
                sides = 0;
            } else if (section == u"borders" && !boxed.empty() &&
                       (name == u"left" || name == u"right" || name == u"top" ||
                        name == u"bottom" || name == u"start" || name == u"end")) {
                // Each side counts once when its style is set and not none; boxed then holds once
                // four or more sides have been seen.
                const QString style = attr(xml, u"style");
                if (!style.isEmpty() && style != u"none") {
                    ++sides;
                }
                boxed.back() = sides >= 4;
            } else if (name == u"xf" && section == u"cellXfs") {
                CellStyle s;
                // A custom format id gives its format code, and a built-in id from 1 to 255 is
                // kept as an index. Id 0, the General format, leaves both unset.
                const int id = attr(xml, u"numFmtId").toInt();
                if (custom.contains(id)) {
                    s.numberFormat = custom.value(id);
                } else if (id > 0 && id < 256) {
                    s.numberFormatIndex = id;
                }
                const int font = attr(xml, u"fontId").toInt();
                // Font 0 is taken as the workbook's default. With a default of 11, a font of 14
                // sets fontSize to 14, while a font of 11 leaves it 0.
                const double size =
                    font >= 0 && font < static_cast<int>(fontSizes.size()) ? fontSizes[font] : 0;
                // A size other than the workbook's default font's.
                if (!fontSizes.empty() && size > 0 && size != fontSizes.front()) {
                    s.fontSize = size;
                }
                const int border = attr(xml, u"borderId").toInt();
                s.border = border >= 0 && border < static_cast<int>(boxed.size()) && boxed[border];
                out.push_back(s);
            } else if (name == u"alignment" && section == u"cellXfs" && !out.empty()) {
                out.back().horizontal = horizontalCode(attr(xml, u"horizontal"));
                out.back().vertical = verticalCode(attr(xml, u"vertical"));
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == section) {
            section.clear();
        }
    }
    checkXml(xml, QStringLiteral("styles"));
    return out;
}

// libxlsxwriter adds the cell padding to a width it is given; turn the width
// stored in a file back into the width it was set with.
double userWidth(double stored)
{
    // Example: a stored 10.7109375 is 74.98 pixels, rounded to 75, and (75 - 5) / 7 gives back 10.
    // Below 12 pixels the width is plain pixels / 12.
    const double pixels = std::round(stored * 7.0);
    return pixels < 12 ? pixels / 12.0 : (pixels - 5.0) / 7.0;
}

// The look of cell format xf, or null for the default look.
const CellStyle *formatOf(const CellFormats &formats, const QString &xf)
{
    // An absent s, an index outside cellXfs, or a format with nothing the desk keeps all give
    // null, so such cells get no style entry.
    if (xf.isEmpty()) {
        return nullptr;
    }
    const int i = xf.toInt();
    if (i < 0 || i >= static_cast<int>(formats.size()) || formats[i].isDefault()) {
        return nullptr;
    }
    return &formats[i];
}

void readSheet(const QByteArray &data, Sheet &sheet, const QStringList &shared,
               const CellFormats &formats)
{
    QXmlStreamReader xml(data);
    int row = -1;    // the current <row>, when its cells carry no reference
    int nextCol = 0; // the column of a cell without a reference
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const QStringView name = xml.name();
        if (name == u"col") {
            const int min = attr(xml, u"min").toInt();
            // A range covers at most 16384 columns, which bounds the loop whatever max the file
            // claims.
            const int max = std::min(attr(xml, u"max").toInt(), min + 16383);
            const QString w = attr(xml, u"width");
            if (min >= 1 && !w.isEmpty()) {
                // A hidden column is kept as width 0, which writeSheet writes back as a hidden
                // column.
                const bool hidden = attr(xml, u"hidden") == u"1" || attr(xml, u"hidden") == u"true";
                for (int c = min; c <= max; ++c) {
                    sheet.setColumnWidth(c - 1, hidden ? 0.0 : userWidth(w.toDouble()));
                }
            }
        } else if (name == u"row") {
            const QString r = attr(xml, u"r");
            // A row without r follows the previous one; row starts at -1, so the first such row is
            // 0.
            row = r.isEmpty() ? row + 1 : r.toInt() - 1;
            nextCol = 0;
            const QString custom = attr(xml, u"customFormat");
            // Only a row flagged customFormat has its s applied to the whole row.
            if (custom == u"1" || custom == u"true") {
                if (const CellStyle *look = formatOf(formats, attr(xml, u"s"))) {
                    sheet.setRowStyle(row, *look);
                }
            }
        } else if (name == u"c") {
            // A cell without r sits in the current row (0 before any row) at the column after the
            // previous cell. A cell with r resets both, and a malformed r is an error.
            int cellRow = std::max(row, 0);
            int col = nextCol;
            const QString ref = attr(xml, u"r");
            if (!ref.isEmpty() && !parseCellName(ref, cellRow, col)) {
                throw WorkbookError(QStringLiteral("工作簿文件已损坏：单元格 %1").arg(ref));
            }
            nextCol = col + 1;
            const QString type = attr(xml, u"t");
            const QString style = attr(xml, u"s");
            QString value;
            QString formula;
            bool sharedFollower = false;
            while (!xml.atEnd()) {
                const auto token = xml.readNext();
                if (token == QXmlStreamReader::StartElement) {
                    if (xml.name() == u"v") {
                        value = xml.readElementText();
                    } else if (xml.name() == u"f") {
                        // A shared formula's followers carry t="shared" with empty text, and only
                        // the anchor holds the formula, so a follower keeps just its cached value.
                        sharedFollower = attr(xml, u"t") == u"shared";
                        formula = xml.readElementText();
                        sharedFollower = sharedFollower && formula.isEmpty();
                    } else if (xml.name() == u"is") {
                        value = readRichText(xml);
                    }
                } else if (token == QXmlStreamReader::EndElement && xml.name() == u"c") {
                    break;
                }
            }
            // The cell is fetched only after its children are read. A formula takes precedence
            // over the type, so a formula cell keeps its cached result only as a number, which is
            // 0 when the result is not numeric.
            SheetCell &cell = sheet.cell(cellRow, col);
            if (!formula.isEmpty() && !sharedFollower) {
                cell.kind = SheetCell::Formula;
                cell.text = formula;
                cell.number = value.toDouble();
            } else if (type == u"s") {
                // An index outside the shared strings gives empty text, which becomes an Empty
                // cell below.
                const int i = value.toInt();
                cell.kind = SheetCell::Text;
                cell.text = i >= 0 && i < shared.size() ? shared[i] : QString();
            } else if (type == u"inlineStr" || type == u"str" || type == u"e") {
                cell.kind = SheetCell::Text;
                cell.text = value;
            } else if (type == u"b") {
                cell.kind = SheetCell::Boolean;
                cell.number = value.toInt() != 0 ? 1 : 0;
            } else if (!value.isEmpty()) {
                cell.kind = SheetCell::Number;
                cell.number = value.toDouble();
            }
            if (cell.kind == SheetCell::Text && cell.text.isEmpty()) {
                cell.kind = SheetCell::Empty;
            }
            if (const CellStyle *look = formatOf(formats, style)) {
                sheet.setStyle(cellRow, col, *look);
            }
        } else if (name == u"mergeCell") {
            // Unlike a bad cell reference, an unreadable merge range is skipped without error.
            const QStringList ends = attr(xml, u"ref").split(QLatin1Char(':'));
            CellRange r;
            if (ends.size() == 2 && parseCellName(ends[0], r.firstRow, r.firstCol) &&
                parseCellName(ends[1], r.lastRow, r.lastCol)) {
                sheet.merge(r);
            }
        }
    }
    checkXml(xml, sheet.name());
}

QString resolveTarget(const QString &target)
{
    // Targets are relative to xl/ unless they start with a slash: worksheets/sheet1.xml becomes
    // xl/worksheets/sheet1.xml, /xl/worksheets/sheet1.xml drops its slash, and ../ steps are
    // folded by cleanPath.
    if (target.startsWith(QLatin1Char('/'))) {
        return target.mid(1);
    }
    return QDir::cleanPath(QStringLiteral("xl/") + target);
}

} // namespace

Workbook Workbook::read(const QString &path)
{
    // Any failure below throws WorkbookError, and ZipArchive's destructor discards the archive on
    // the way out.
    const ZipArchive zip(path);
    if (!zip.has(QStringLiteral("xl/workbook.xml"))) {
        throw WorkbookError(
            QStringLiteral("无法打开工作簿文件（不是 .xlsx 工作簿？）：%1").arg(path));
    }
    // Relationship id to part path, for worksheet relationships only; chart and dialog sheets have
    // no entry here and are skipped below.
    QHash<QString, QString> targets;
    {
        QXmlStreamReader xml(zip.read(QStringLiteral("xl/_rels/workbook.xml.rels")));
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship" &&
                attr(xml, u"Type").endsWith(u"/worksheet")) {
                targets.insert(attr(xml, u"Id"), resolveTarget(attr(xml, u"Target")));
            }
        }
        checkXml(xml, QStringLiteral("workbook.xml.rels"));
    }
    // Both tables are read before any sheet, because every sheet's cells index into them.
    const QStringList shared = readSharedStrings(zip.read(QStringLiteral("xl/sharedStrings.xml")));
    const CellFormats formats = readStyles(zip.read(QStringLiteral("xl/styles.xml")));

    Workbook book;
    QXmlStreamReader xml(zip.read(QStringLiteral("xl/workbook.xml")));
    int activeTab = 0; // counts every sheet, chart sheets too
    // The position of the current sheet element among all sheets, so it matches activeTab even
    // when chart sheets come first.
    int tab = -1;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == u"workbookView") {
            // The comparison with tab only sees an activeTab read earlier in the part. When the
            // active tab is a skipped chart sheet, activeSheet stays empty.
            activeTab = attr(xml, u"activeTab").toInt();
        }
        if (xml.name() != u"sheet") {
            continue;
        }
        ++tab;
        // The relationship id is found through its local name, id (r:id in the file).
        const QString target = targets.value(attr(xml, u"id"));
        if (target.isEmpty()) {
            continue; // a chart sheet or a dialog sheet: not kept
        }
        Sheet sheet(attr(xml, u"name"));
        const QString state = attr(xml, u"state");
        sheet.hidden = state == u"hidden" || state == u"veryHidden";
        readSheet(zip.read(target), sheet, shared, formats);
        if (tab == activeTab) {
            book.activeSheet = sheet.name();
        }
        // Sheets read from a file are stored directly, without add()'s name checks.
        book.m_sheets.push_back(std::move(sheet));
    }
    checkXml(xml, QStringLiteral("workbook"));
    return book;
}

// --- writing -------------------------------------------------------------------

namespace {

uint8_t horizontalAlign(int code)
{
    // Inverse of horizontalCode. 0 and unknown codes give LXW_ALIGN_NONE, which is zero, so
    // format() skips them.
    switch (code) {
    case 2:
        return LXW_ALIGN_LEFT;
    case 3:
        return LXW_ALIGN_CENTER;
    case 4:
        return LXW_ALIGN_RIGHT;
    case 5:
        return LXW_ALIGN_FILL;
    case 6:
        return LXW_ALIGN_JUSTIFY;
    case 7:
        return LXW_ALIGN_CENTER_ACROSS;
    case 8:
        return LXW_ALIGN_DISTRIBUTED;
    default:
        return LXW_ALIGN_NONE;
    }
}

uint8_t verticalAlign(int code)
{
    // Inverse of verticalCode, with the same zero for none.
    switch (code) {
    case 1:
        return LXW_ALIGN_VERTICAL_TOP;
    case 2:
        return LXW_ALIGN_VERTICAL_CENTER;
    case 3:
        return LXW_ALIGN_VERTICAL_BOTTOM;
    case 4:
        return LXW_ALIGN_VERTICAL_JUSTIFY;
    case 5:
        return LXW_ALIGN_VERTICAL_DISTRIBUTED;
    default:
        return LXW_ALIGN_NONE;
    }
}

// Feeds one Workbook to libxlsxwriter: write() once, then close(). The destructor closes only a
// workbook whose close() was never reached.
class Writer
{
public:
    explicit Writer(const QString &path)
    {
        lxw_workbook_options options{};
        // Constant-memory mode flushes each row as the next begins, so writeSheet must visit rows
        // in ascending order; zip64 lets large files be written.
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        m_book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (!m_book) {
            throw WorkbookError(QStringLiteral("无法创建工作簿文件：%1").arg(path));
        }
    }
    ~Writer()
    {
        if (m_book) {
            workbook_close(m_book); // only after a failure: the file is dropped
        }
    }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    void write(const Workbook &book)
    {
        // The opening sheet is the active sheet when it is visible, otherwise the first visible
        // one, and -1 when every sheet is hidden.
        int firstVisible = -1;
        for (int i = 0; i < static_cast<int>(book.sheets().size()); ++i) {
            if (!book.sheets()[i].hidden && firstVisible < 0) {
                firstVisible = i;
            }
        }
        for (int i = 0; i < static_cast<int>(book.sheets().size()); ++i) {
            if (!book.sheets()[i].hidden && book.sheets()[i].name() == book.activeSheet) {
                firstVisible = i; // the sheet the workbook opens on
            }
        }
        for (int i = 0; i < static_cast<int>(book.sheets().size()); ++i) {
            const Sheet &sheet = book.sheets()[i];
            const QByteArray name = sheet.name().toUtf8();
            lxw_worksheet *ws = workbook_add_worksheet(m_book, name.constData());
            if (!ws) {
                throw WorkbookError(QStringLiteral("工作表名称无效：%1").arg(sheet.name()));
            }
            writeSheet(sheet, ws);
            if (i == firstVisible) {
                worksheet_activate(ws);
            } else if (sheet.hidden && firstVisible >= 0) {
                worksheet_hide(ws);
            }
        }
        // A workbook with no sheets still gets one worksheet under the library's default name.
        if (book.sheets().empty()) {
            workbook_add_worksheet(m_book, nullptr);
        }
    }

    void close(const QString &path)
    {
        const lxw_error e = workbook_close(m_book);
        // Cleared before any throw, so the destructor does not close the workbook a second time.
        m_book = nullptr;
        if (e != LXW_NO_ERROR) {
            throw WorkbookError(QStringLiteral("无法写入工作簿文件：%1（%2）")
                                    .arg(path, QString::fromUtf8(lxw_strerror(e))));
        }
    }

private:
    lxw_format *format(const CellStyle &style)
    {
        // Equal looks share one lxw_format, made on first use and owned by the workbook. A default
        // look gives null, the library's default format.
        if (style.isDefault()) {
            return nullptr;
        }
        const auto it = m_formats.find(style);
        if (it != m_formats.end()) {
            return it->second;
        }
        lxw_format *f = workbook_add_format(m_book);
        if (style.fontSize > 0) {
            format_set_font_size(f, style.fontSize);
        }
        if (const uint8_t h = horizontalAlign(style.horizontal)) {
            format_set_align(f, h);
        }
        // format_set_align takes horizontal and vertical values alike, so the two calls fill
        // separate parts of the format.
        if (const uint8_t v = verticalAlign(style.vertical)) {
            format_set_align(f, v);
        }
        if (style.border) {
            format_set_border(f, LXW_BORDER_THIN);
        }
        // Format text wins over a built-in index when both are set.
        if (!style.numberFormat.isEmpty()) {
            format_set_num_format(f, style.numberFormat.toUtf8().constData());
        } else if (style.numberFormatIndex >= 0) {
            format_set_num_format_index(f, static_cast<uint8_t>(style.numberFormatIndex));
        }
        m_formats.emplace(style, f);
        return f;
    }

    void check(lxw_error e, const Sheet &sheet, int row, int col)
    {
        // The message names the cell in A1 form, e.g. row 0, col 2 as C1.
        if (e != LXW_NO_ERROR) {
            throw WorkbookError(
                QStringLiteral("无法写入工作表 %1 的单元格 %2（%3）")
                    .arg(sheet.name(), cellName(row, col), QString::fromUtf8(lxw_strerror(e))));
        }
    }

    lxw_format *format(const Sheet &sheet, const SheetCell *c)
    {
        // styleOf gives the cell's look or null; a null cell or a default look writes with no
        // format.
        const CellStyle *s = c ? sheet.styleOf(*c) : nullptr;
        return s ? format(*s) : nullptr;
    }

    void writeCell(lxw_worksheet *ws, const Sheet &sheet, int row, int col, const SheetCell &c)
    {
        lxw_format *f = format(sheet, &c);
        lxw_error e = LXW_NO_ERROR;
        switch (c.kind) {
        case SheetCell::Empty:
            // An Empty cell is written only when it has a look, as a blank carrying the format.
            if (f) {
                e = worksheet_write_blank(ws, row, col, f);
            }
            break;
        case SheetCell::Text:
            e = worksheet_write_string(ws, row, col, c.text.toUtf8().constData(), f);
            break;
        case SheetCell::Number:
            e = worksheet_write_number(ws, row, col, c.number, f);
            break;
        case SheetCell::Boolean:
            e = worksheet_write_boolean(ws, row, col, c.number != 0, f);
            break;
        case SheetCell::Formula:
            // Formulas are stored without the equals sign, so it is added here, and the cached
            // result goes along as the value shown before recalculation.
            e = worksheet_write_formula_num(
                ws, row, col, (QStringLiteral("=") + c.text).toUtf8().constData(), f, c.number);
            break;
        }
        check(e, sheet, row, col);
    }

    void writeSheet(const Sheet &sheet, lxw_worksheet *ws)
    {
        for (const auto &[col, width] : sheet.columnWidths()) {
            // A width of 0 or less writes the column hidden, matching what readSheet stores for a
            // hidden column.
            if (width <= 0) {
                lxw_row_col_options hidden{};
                hidden.hidden = LXW_TRUE;
                worksheet_set_column_opt(ws, col, col, 0, nullptr, &hidden);
            } else {
                worksheet_set_column(ws, col, col, width, nullptr);
            }
        }
        // Rows go out in order (the writer keeps one row in memory); a merge
        // is recorded once its last row is written.
        std::map<int, std::vector<const CellRange *>> mergesEndingAt;
        for (const CellRange &r : sheet.merges()) {
            mergesEndingAt[r.lastRow].push_back(&r);
        }
        // Every row that carries cells, a row look or the end of a merge is visited, so a merge
        // whose last row holds nothing is still recorded; std::set keeps the rows ascending.
        std::set<int> rowNumbers;
        for (const auto &entry : sheet.rows()) {
            rowNumbers.insert(entry.first);
        }
        for (const auto &entry : sheet.rowStyles()) {
            rowNumbers.insert(entry.first);
        }
        for (const auto &entry : mergesEndingAt) {
            rowNumbers.insert(entry.first);
        }
        for (const int row : rowNumbers) {
            const auto style = sheet.rowStyles().find(row);
            if (style != sheet.rowStyles().end()) {
                // The row look goes out before the row's cells, at the default height.
                worksheet_set_row(ws, row, LXW_DEF_ROW_HEIGHT, format(style->second));
            }
            const auto cells = sheet.rows().find(row);
            if (cells != sheet.rows().end()) {
                for (int col = 0; col < static_cast<int>(cells->second.size()); ++col) {
                    writeCell(ws, sheet, row, col, cells->second[col]);
                }
            }
            const auto merges = mergesEndingAt.find(row);
            if (merges == mergesEndingAt.end()) {
                continue;
            }
            for (const CellRange *r : merges->second) {
                const SheetCell *first = sheet.find(r->firstRow, r->firstCol);
                // merge_range puts an empty string into the first cell, with that cell's format.
                check(worksheet_merge_range(ws, r->firstRow, r->firstCol, r->lastRow, r->lastCol,
                                            "", format(sheet, first)),
                      sheet, r->firstRow, r->firstCol);
                // When the merge lies within this row, the first cell is written again so its
                // content replaces that empty string. A merge over several rows had its first cell
                // written with its own, earlier row.
                if (first && first->kind != SheetCell::Empty && r->firstRow == row) {
                    writeCell(ws, sheet, r->firstRow, r->firstCol, *first);
                }
            }
        }
    }

    lxw_workbook *m_book = nullptr;
    // Keyed by the whole look, so CellStyle needs an ordering; the pointers belong to m_book.
    std::map<CellStyle, lxw_format *> m_formats;
};

// What a file created now gets: read and write for everyone, less the user's
// file-creation mask.
QFileDevice::Permissions newFilePermissions()
{
    QFileDevice::Permissions all = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ReadUser | QFileDevice::WriteUser |
                                   QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                   QFileDevice::ReadOther | QFileDevice::WriteOther;
#ifdef Q_OS_UNIX
    // umask can only be read by setting it, so it is set to 0 and put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // Only the group and other bits follow the mask, and owner read and write are never removed. A
    // mask of 022 gives rw-r--r--.
    if (mask & S_IWGRP) {
        all &= ~QFileDevice::WriteGroup;
    }
    if (mask & S_IRGRP) {
        all &= ~QFileDevice::ReadGroup;
    }
    if (mask & S_IWOTH) {
        all &= ~QFileDevice::WriteOther;
    }
    if (mask & S_IROTH) {
        all &= ~QFileDevice::ReadOther;
    }
#endif
    return all;
}

} // namespace

void Workbook::save(const QString &path) const
{
    const QFileInfo target(path);
    // The folder must already exist; it is not created.
    if (!target.absoluteDir().exists()) {
        throw WorkbookError(QStringLiteral("文件夹不存在：%1").arg(target.absolutePath()));
    }
    // The temporary file sits in the target's folder under a hidden name, so the final rename
    // stays within one file system.
    QTemporaryFile temp(
        target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX.tmp").arg(target.fileName())));
    if (!temp.open()) {
        throw WorkbookError(
            QStringLiteral("无法在文件夹中写入文件：%1").arg(target.absolutePath()));
    }
    const QString tempPath = temp.fileName();
    // Closed at once: only the name is reserved, and libxlsxwriter opens the path itself. The
    // QTemporaryFile still removes the file if anything below throws.
    temp.close();
    {
        // The scope ends the Writer before the rename, so the file is complete and closed when it
        // takes the target's place.
        Writer writer(tempPath);
        writer.write(*this);
        writer.close(tempPath);
    }
    // The temporary file was made private; the workbook keeps the access it
    // had, and a new one gets what any new file of the user gets.
    QFile::setPermissions(tempPath, target.exists() ? QFile::permissions(target.absoluteFilePath())
                                                    : newFilePermissions());
    // std::filesystem::rename replaces an existing target, so the old workbook is replaced only
    // once the new one has been fully written.
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(tempPath.toStdU16String()),
                            std::filesystem::path(target.absoluteFilePath().toStdU16String()), ec);
    if (ec) {
        throw WorkbookError(
            QStringLiteral("无法保存工作簿文件（文件正被其他程序使用？）：%1").arg(path));
    }
    // Turned off only after a successful rename, since the file now bears the target's name.
    temp.setAutoRemove(false);
}

} // namespace fin
