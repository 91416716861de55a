/*
 * Writes one sheet, with an optional block of streamed rows, into an .xlsx workbook. The public
 * entry points check the sheet's name and limits, then `writeWorkbookInPlace` hands over a
 * temporary path. An existing workbook is patched through `patchWorkbookPackage`; otherwise
 * `NewWorkbookWriter` builds a new one with libxlsxwriter in constant-memory mode. While writing,
 * it counts the rows the library emits and keeps a hash of each cell as it will read back, and
 * returns them as a `WrittenPackage`. Failures are thrown as `WorkbookError` or
 * `WorkbookWriteError` with Chinese messages, and `workbookWriteFailure` turns any exception into
 * message text.
 */
#include "Workbook.h"

#include "platform/files/OwnFiles.h"
#include "platform/files/xlsx/WorkbookPackage.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringEncoder>

#include <xlsxwriter.h>

#include <cerrno>
#include <new>

namespace fin {

// --- a new workbook ------------------------------------------------------------

namespace {

// The spreadsheet's limits: rows and columns.
constexpr int MaxRows = 1048576;
// Indexes are zero-based and compared with >=, so row 1048575 and column 16383 are the last ones
// accepted.
constexpr int MaxCols = 16384;

// The spreadsheet's built-in number format "@".
constexpr uint8_t TextFormatIndex = 49;

// Codes 2 to 8 map to a library alignment; any other code gives LXW_ALIGN_NONE, which is zero, so
// format() sets no alignment for it.
uint8_t horizontalAlign(int code)
{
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

// Codes 1 to 5 map to a vertical alignment; any other gives LXW_ALIGN_NONE, and format() then
// leaves the vertical alignment unset.
uint8_t verticalAlign(int code)
{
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

// Writes a new workbook holding one sheet with libxlsxwriter, row by row.
class NewWorkbookWriter
{
public:
    // file is the temporary path the library writes; path is the user's path, used only in
    // messages. The temp folder is held as a member because options.tmpdir points into its bytes
    // for the workbook's whole life.
    NewWorkbookWriter(const QString &file, const QString &path)
        : m_path(path)
        , m_tempFolder(workbookTempFolder(file))
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        options.tmpdir = m_tempFolder.data();
        m_book = workbook_new_opt(QFile::encodeName(file).constData(), &options);
        if (!m_book) {
            throw WorkbookError(QStringLiteral("无法创建工作簿文件：%1").arg(path));
        }
    }
    ~NewWorkbookWriter()
    {
        if (m_book) {
            workbook_close(m_book); // only after a failure: the file is dropped
        }
    }
    NewWorkbookWriter(const NewWorkbookWriter &) = delete;
    NewWorkbookWriter &operator=(const NewWorkbookWriter &) = delete;

    // Writes the workbook; what it wrote, for reading it back.
    xlsx::WrittenPackage write(const Sheet &sheet, const StreamedRows *more = nullptr)
    {
        // The UTF-8 name is kept in a local so the pointer passed to the library stays valid for
        // the call.
        const QByteArray name = sheet.name().toUtf8();
        lxw_worksheet *ws = workbook_add_worksheet(m_book, name.constData());
        if (!ws) {
            throw WorkbookError(QStringLiteral("工作表名称无效：%1").arg(sheet.name()));
        }
        writeSheet(sheet, ws);
        if (more) {
            writeStreamed(sheet, *more, ws);
        }
        flushCells();
        // errno is cleared and read right after the close, so a system error from the close is not
        // confused with an older one; xlsxWriteReason prefers it over the library code.
        errno = 0;
        const lxw_error e = workbook_close(m_book);
        const int systemError = errno;
        // Cleared before any throw so the destructor does not close the book a second time.
        m_book = nullptr;
        if (e != LXW_NO_ERROR) {
            throw WorkbookWriteError(m_path, xlsxWriteReason(e, systemError));
        }
        // The library writes every part anew; the one sheet is its first.
        xlsx::WrittenPackage written;
        // m_rows carries the row count and the cell digest gathered while writing.
        written.sheets.emplace(QStringLiteral("xl/worksheets/sheet1.xml"), m_rows);
        return written;
    }

private:
    // The library writes a row into the sheet once it is given a cell of it
    // that shows a value or a look, or the row a look of its own.
    void wrote(int row)
    {
        // Counts distinct rows, relying on rows arriving in order: cells in rows 3, 3, 5 give a
        // count of 2 and a lastRow of 5. The initial lastRow of -1 lets row 0 count.
        if (row != m_rows.lastRow) {
            ++m_rows.count;
            m_rows.lastRow = row;
        }
    }

    // A cell given to the library, as it will read back (its text's
    // CellDigest hash). The library holds the cells of one row until a later
    // row is written, a cell given again replacing the one before, and passes
    // over a cell of a row already written: so is the digest kept.
    void gave(int row, int col, size_t text)
    {
        // For example, gave(4,1,a) then gave(4,1,b) keeps b for the cell; a later gave(3,…) is
        // dropped, since row 3 is already out.
        if (row < m_pendingRow) {
            return;
        }
        if (row > m_pendingRow) {
            flushCells();
            m_pendingRow = row;
        }
        m_pending[col] = text;
    }
    void flushCells()
    {
        // Moves the held row's cells into the digest; it must run before the close and before
        // streamed cells go straight into the digest.
        for (const auto &[col, text] : m_pending) {
            m_rows.cells->addHashed(m_pendingRow, col, text);
        }
        m_pending.clear();
    }

    lxw_format *format(const CellStyle &style)
    {
        // A default style uses the library's default format. Any other style is made into one
        // library format on first use and reused from m_formats after that.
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
        // Horizontal and vertical alignment both go through format_set_align; each nonzero code is
        // applied.
        if (const uint8_t h = horizontalAlign(style.horizontal)) {
            format_set_align(f, h);
        }
        if (const uint8_t v = verticalAlign(style.vertical)) {
            format_set_align(f, v);
        }
        if (style.border) {
            format_set_border(f, LXW_BORDER_THIN);
        }
        if (!style.fontName.isEmpty()) {
            format_set_font_name(f, style.fontName.toUtf8().constData());
        }
        if (style.bold) {
            format_set_bold(f);
        }
        // A negative colour or fill means none is set.
        if (style.fontColor >= 0) {
            format_set_font_color(f, static_cast<lxw_color_t>(style.fontColor));
        }
        if (style.fill >= 0) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, static_cast<lxw_color_t>(style.fill));
        }
        // The text format "@" takes precedence over any number format code.
        if (style.textFormat) {
            format_set_num_format_index(f, TextFormatIndex);
        } else if (!style.numberFormat.isEmpty()) {
            format_set_num_format(f, style.numberFormat.toUtf8().constData());
        }
        m_formats.emplace(style, f);
        return f;
    }

    void check(lxw_error e, const Sheet &sheet, int row, int col)
    {
        if (e != LXW_NO_ERROR) {
            throw WorkbookError(
                QStringLiteral("无法写入工作表 %1 的单元格 %2（%3）")
                    .arg(sheet.name(), cellName(row, col), QString::fromUtf8(lxw_strerror(e))));
        }
    }

    // A missing cell, or one with no style, gets no format.
    lxw_format *format(const Sheet &sheet, const SheetCell *c)
    {
        const CellStyle *s = c ? sheet.styleOf(*c) : nullptr;
        return s ? format(*s) : nullptr;
    }

    // The look of style with a typed value's number format.
    lxw_format *numberFormat(const CellStyle *style, const QString &code)
    {
        // The style is copied so its other look is kept, with only the number format changed.
        // Equal copies hit the same m_formats entry.
        CellStyle s = style ? *style : CellStyle();
        s.numberFormat = code;
        return format(s);
    }

    void writeCell(lxw_worksheet *ws, const Sheet &sheet, int row, int col, const SheetCell &c)
    {
        lxw_format *f = format(sheet, &c);
        lxw_error e = LXW_NO_ERROR;
        // A typed number comes first, then nonempty text. An empty cell is written as a blank only
        // when it has a look; an empty cell without one is neither written nor counted.
        if (const TypedValue typed = sheet.typed(c); typed.isNumber) {
            e = worksheet_write_number(ws, row, col, typed.number,
                                       numberFormat(sheet.styleOf(c), typed.numberFormat));
            wrote(row);
            gave(row, col, xlsx::CellDigest::numberHash(typed.number));
        } else if (!c.text.isEmpty()) {
            const QByteArray text = c.text.toUtf8();
            e = worksheet_write_string(ws, row, col, text.constData(), f);
            wrote(row);
            gave(row, col, xlsx::CellDigest::textHash(text));
        } else if (f) {
            e = worksheet_write_blank(ws, row, col, f);
            wrote(row);
            gave(row, col, xlsx::CellDigest::textHash({}));
        }
        check(e, sheet, row, col);
    }

    void writeSheet(const Sheet &sheet, lxw_worksheet *ws)
    {
        // Makes the one sheet the active sheet of the workbook.
        worksheet_activate(ws);
        for (const auto &[col, width] : sheet.columnWidths()) {
            // A width of zero or less hides the column and gives it width 0.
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
        // Merges are grouped by their last row; the pointers refer into sheet.merges(), which
        // outlives this call.
        for (const CellRange &r : sheet.merges()) {
            mergesEndingAt[r.lastRow].push_back(&r);
        }
        for (const int row : sheet.rowNumbers()) {
            const auto style = sheet.rowStyles().find(row);
            if (style != sheet.rowStyles().end()) {
                // The row's look counts as writing the row only when it yields a format.
                lxw_format *f = format(style->second);
                worksheet_set_row(ws, row, LXW_DEF_ROW_HEIGHT, f);
                if (f) {
                    wrote(row);
                }
            }
            const auto cells = sheet.rows().find(row);
            if (cells != sheet.rows().end()) {
                // Cells are written from column 0 upward in order.
                for (int col = 0; col < static_cast<int>(cells->second.size()); ++col) {
                    writeCell(ws, sheet, row, col, cells->second[col]);
                }
            }
            const auto merges = mergesEndingAt.find(row);
            if (merges == mergesEndingAt.end()) {
                continue;
            }
            for (const CellRange *r : merges->second) {
                // The range takes its look and value from its top-left cell.
                const SheetCell *first = sheet.find(r->firstRow, r->firstCol);
                // The range is filled with blanks of its look, those of this
                // row among them.
                lxw_format *f = format(sheet, first);
                check(worksheet_merge_range(ws, r->firstRow, r->firstCol, r->lastRow, r->lastCol,
                                            "", f),
                      sheet, r->firstRow, r->firstCol);
                // Only this row's blanks go into the digest; earlier rows of a taller range were
                // already written and their cells are passed over.
                if (f) {
                    wrote(row);
                    for (int col = r->firstCol; col <= r->lastCol; ++col) {
                        gave(row, col, xlsx::CellDigest::textHash({}));
                    }
                }
                // In a one-row range, the merge's blank replaced the first cell in the held row,
                // so the cell is given again. In a taller range, the first row went out earlier
                // with its value.
                if (first && !first->text.isEmpty() && r->firstRow == row) {
                    writeCell(ws, sheet, r->firstRow, r->firstCol, *first);
                }
            }
        }
    }

    // The streamed rows go out as they are asked for: one row's texts at a
    // time, each turned into UTF-8 in a buffer kept across the cells.
    void writeStreamed(const Sheet &sheet, const StreamedRows &more, lxw_worksheet *ws)
    {
        // All streamed cells share one look. Their texts are typed only when the sheet takes typed
        // entry and the look is not the text format.
        lxw_format *f = format(more.style);
        const bool typing = sheet.typedEntry() && !more.style.textFormat;
        QHash<QString, lxw_format *> numberFormats; // by format code
        const auto numberFormatOf = [&](const QString &code) {
            // The reference stores the created format in the hash, so each code builds its format
            // only once.
            lxw_format *&nf = numberFormats[code];
            if (!nf) {
                nf = numberFormat(&more.style, code);
            }
            return nf;
        };
        // Stateless, so each cell's text is converted on its own.
        QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        std::vector<char> buffer;
        // Each streamed cell is given once, row after row: straight into the
        // digest.
        flushCells();
        xlsx::CellDigest &cells = *m_rows.cells;
        for (int r = 0; r < more.rows; ++r) {
            const int row = more.firstRow + r;
            for (int col = 0; col < more.columns; ++col) {
                const QString text = more.text(r, col);
                // Streamed texts are not covered by checkLimits, so each one is checked here.
                checkCellText(sheet.name(), row, col, text.size());
                lxw_error e = LXW_NO_ERROR;
                const TypedValue typed = typing ? typedValue(text) : TypedValue();
                if (typed.isNumber) {
                    e = worksheet_write_number(ws, row, col, typed.number,
                                               numberFormatOf(typed.numberFormat));
                    wrote(row);
                    cells.addNumber(row, col, typed.number);
                } else if (!text.isEmpty()) {
                    // One byte more for the terminating NUL the library needs. The buffer only
                    // grows, so it ends up sized for the longest text.
                    const size_t need = static_cast<size_t>(utf8.requiredSpace(text.size())) + 1;
                    if (buffer.size() < need) {
                        buffer.resize(need);
                    }
                    char *end = utf8.appendToBuffer(buffer.data(), text);
                    *end = '\0';
                    e = worksheet_write_string(ws, row, col, buffer.data(), f);
                    wrote(row);
                    // The digest gets the UTF-8 bytes without the NUL.
                    cells.add(row, col, QByteArrayView(buffer.data(), end - buffer.data()));
                } else if (f) {
                    e = worksheet_write_blank(ws, row, col, f);
                    wrote(row);
                    cells.add(row, col, {});
                }
                check(e, sheet, row, col);
            }
        }
    }

    QString m_path;
    QByteArray m_tempFolder;
    lxw_workbook *m_book = nullptr;
    std::map<CellStyle, lxw_format *> m_formats;
    // Zero rows counted, no last row yet, an empty digest.
    xlsx::SheetRows m_rows{0, -1, xlsx::CellDigest()}; // given to the library
    // The row the library holds, and its cells by column (gave).
    int m_pendingRow = -1;
    std::map<int, size_t> m_pending;
};

// Refuses a sheet beyond the spreadsheet's limits.
void checkLimits(const Sheet &sheet)
{
    // Every cell in a row's vector is checked, empty ones included; a row with no cells is not
    // checked.
    for (const auto &[row, cells] : sheet.rows()) {
        for (int col = 0; col < static_cast<int>(cells.size()); ++col) {
            if (row >= MaxRows || col >= MaxCols) {
                throw WorkbookError(QStringLiteral("工作表 %1 超出了工作表的行数或列数：%2")
                                        .arg(sheet.name(), cellName(row, col)));
            }
            checkCellText(sheet.name(), row, col, cells[col].text.size());
        }
    }
}

// Writes the checked sheet, and more when given, into the workbook at path.
void writeSheet(const QString &path, const Sheet &sheet, const StreamedRows *more)
{
    // An existing workbook is patched, keeping its other parts; otherwise a new one is written.
    writeWorkbookInPlace(path, [&](const QString &tempPath) {
        // Asked only now, when no other desk is writing the file.
        if (QFileInfo::exists(path)) {
            return patchWorkbookPackage(path, tempPath, sheet, {}, more);
        }
        return NewWorkbookWriter(tempPath, path).write(sheet, more);
    });
}

} // namespace

void saveSheetToWorkbook(const QString &path, const Sheet &sheet, const StreamedRows &more)
{
    checkSheetName(sheet.name());
    checkLimits(sheet);
    // An empty block is not checked. For example, firstRow 1048570 with 10 rows ends past MaxRows,
    // and the message names row 1048579.
    if (more.rows > 0 && more.columns > 0 &&
        (more.firstRow + more.rows > MaxRows || more.columns > MaxCols)) {
        throw WorkbookError(
            QStringLiteral("工作表 %1 超出了工作表的行数或列数：%2")
                .arg(sheet.name(), cellName(more.firstRow + more.rows - 1, more.columns - 1)));
    }
    writeSheet(path, sheet, &more);
}

// A system error, when there is one, gives the reason; otherwise the library's code is mapped.
QString xlsxWriteReason(int libraryError, int systemError)
{
    if (systemError != 0) {
        return fileErrorReason(systemError);
    }
    switch (libraryError) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("内存不足");
    case LXW_ERROR_CREATING_XLSX_FILE:
        return QStringLiteral("无法建立文件");
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return QStringLiteral("无法使用临时文件，临时文件夹所在的磁盘可能已满");
    default:
        return QStringLiteral("写入工作簿的压缩包出错（代码 %1）").arg(libraryError);
    }
}

// The temporary files go beside the workbook itself, as a local 8-bit path.
QByteArray workbookTempFolder(const QString &file)
{
    return QFile::encodeName(QFileInfo(file).absolutePath());
}

// The order matters: bad_alloc is caught before std::exception, which it derives from. The result
// is empty when the write succeeded.
QString workbookWriteFailure(const std::function<void()> &write)
{
    try {
        write();
    } catch (const WorkbookError &e) {
        return e.message();
    } catch (const std::bad_alloc &) {
        return QStringLiteral("内存不足，无法写入工作簿");
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("写入工作簿时发生未知错误");
    }
    return {};
}

// "a.xls" becomes "a.xlsx", "A.XLS" becomes "A.xlsx", "a" and "a." both become "a.xlsx", and
// "a.csv" is returned unchanged.
QString xlsxFileName(const QString &chosen)
{
    const QFileInfo info(chosen);
    const QString suffix = info.suffix();
    if (suffix.compare(QStringLiteral("xls"), Qt::CaseInsensitive) == 0) {
        return chosen.chopped(3) + QStringLiteral("xlsx");
    }
    if (suffix.isEmpty()) {
        return chosen.endsWith(QLatin1Char('.')) ? chosen + QStringLiteral("xlsx")
                                                 : chosen + QStringLiteral(".xlsx");
    }
    return chosen;
}

// Same as the streamed overload, but with no streamed block.
void saveSheetToWorkbook(const QString &path, const Sheet &sheet)
{
    checkSheetName(sheet.name());
    checkLimits(sheet);
    writeSheet(path, sheet, nullptr);
}

} // namespace fin
