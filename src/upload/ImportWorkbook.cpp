/*
 * Writes the accounting package's import workbook with libxlsxwriter in constant-memory mode: a
 * "凭证" sheet holding grid columns 1 to 67 of the voucher rows, and a "现金流量" sheet holding only
 * headings. WorkbookWriter owns the library workbook and its formats. It picks number, boolean or
 * string for each cell from the column's kind and its text, and for each sheet it keeps the count
 * of rows written and a digest of the cells. written() hands that record back to
 * writeWorkbookInPlace. After close(), setQuotePrefix reopens the file with libzip and edits
 * xl/styles.xml so that the text columns' style is quote-prefixed. exportImportWorkbook wraps
 * writeImportWorkbook with the save dialog, a replace question and the messages to the clerk.
 */
#include "ImportWorkbook.h"

#include "platform/base/Prompter.h"
#include "platform/base/Shell.h"
#include "platform/files/OwnFiles.h"
#include "platform/files/Workbook.h"
#include "platform/files/xlsx/FileErrors.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace fin::upload {

namespace {

const char *const FontName = "微软雅黑";
constexpr double FontSize = 9;
constexpr lxw_color_t HeadingFill = 0xC0C0FF; // red 192, green 192, blue 255
// Grid widths come in twips and are divided by this to get the library's column width, so a column
// of 1100 twips gets width 10.
constexpr double TwipsPerWidthUnit = 110;
constexpr int LastVoucherColumn = 67; // grid columns 68 and 69 stay out
// The sheet's row limit; writeImportWorkbook refuses more voucher rows than this, counting the
// heading row.
constexpr int MaxRows = 1048576;

// How a column of "凭证" writes its cells (sheet column = grid column).
enum class CellKind { Typed, Amount, Text, Centred };

// Grid columns not named here are Typed: their cells are written as number, boolean or string by
// their text alone.
CellKind kindOf(int gridColumn)
{
    switch (gridColumn) {
    case 13: // 原币金额
    case 16: // 借方金额
    case 17: // 贷方金额
        return CellKind::Amount;
    case 3:  // 业务日期
    case 6:  // 凭证号
    case 9:  // 科目代号
    case 66: // 辅助账业务日期
        return CellKind::Text;
    case 7:  // 分录号
    case 11: // 汇率
    case 12: // 方向
    case 29: // 现金流量标记
        return CellKind::Centred;
    default:
        return CellKind::Typed;
    }
}

// A text the spreadsheet takes as a number when it is typed in: a sign, digits
// with a decimal point, an exponent.
bool isNumberText(const QString &text)
{
    // Worked cases: "-1.5e3", ".5" and "5." pass; "", ".", "+", "1e", "1e+", "12 " and "1,000"
    // fail.
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
            ++i;
        }
        return i - from;
    };
    const auto sign = [&] {
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
            ++i;
        }
    };
    // The sign is optional; a lone sign leaves no mantissa digits and fails below.
    sign();
    qsizetype mantissa = digits();
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        mantissa += digits();
    }
    // Digits before and after the point count together, so one digit on either side is enough.
    if (mantissa == 0) {
        return false;
    }
    // An exponent is optional, but once an e or E is seen it needs at least one digit after its
    // optional sign.
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        sign();
        if (digits() == 0) {
            return false;
        }
    }
    // Any character left over, such as a space or a comma, makes the text no number.
    return i == n;
}

// Holds the library workbook from construction until close(). Every library call goes through
// check(), which turns an error into WorkbookError. Each write is also mirrored into the SheetRows
// of its sheet, so that written() can describe the package that was produced.
class WorkbookWriter
{
public:
    explicit WorkbookWriter(const QString &file)
        : m_tempFolder(workbookTempFolder(file))
    {
        // Zero-initialised so that every option not set here keeps the library's default. In
        // constant-memory mode rows have to be written in ascending order, which
        // writeImportWorkbook keeps by writing the headings first and then row after row.
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        // tmpdir points into m_tempFolder, a member declared before m_book, so the bytes outlive
        // the workbook that uses them.
        options.tmpdir = m_tempFolder.data();
        m_book = workbook_new_opt(QFile::encodeName(file).constData(), &options);
        if (!m_book) {
            throw WorkbookError(QStringLiteral("无法创建工作簿文件：%1").arg(file));
        }
        // Every format comes from cellFormat and so shares the font, the size and the thin border;
        // m_body is indexed by CellKind.
        m_heading = cellFormat();
        format_set_bold(m_heading);
        format_set_align(m_heading, LXW_ALIGN_CENTER);
        format_set_pattern(m_heading, LXW_PATTERN_SOLID);
        format_set_bg_color(m_heading, HeadingFill);
        m_body[static_cast<int>(CellKind::Typed)] = cellFormat();
        lxw_format *amount = cellFormat();
        format_set_num_format(amount, "#0.00");
        format_set_align(amount, LXW_ALIGN_RIGHT);
        m_body[static_cast<int>(CellKind::Amount)] = amount;
        lxw_format *text = cellFormat();
        format_set_num_format(text, "@");
        m_body[static_cast<int>(CellKind::Text)] = text;
        lxw_format *centred = cellFormat();
        format_set_align(centred, LXW_ALIGN_CENTER);
        m_body[static_cast<int>(CellKind::Centred)] = centred;
    }
    ~WorkbookWriter()
    {
        // m_book is still set only when close() was never reached, for instance after a throw;
        // closing here releases the library's handle.
        if (m_book) {
            workbook_close(m_book); // only after a failure: the file is dropped
        }
    }
    WorkbookWriter(const WorkbookWriter &) = delete;
    WorkbookWriter &operator=(const WorkbookWriter &) = delete;

    lxw_worksheet *addSheet(const char *name)
    {
        // m_sheets and m_rows grow together, so index i of either belongs to the i-th sheet added.
        lxw_worksheet *ws = workbook_add_worksheet(m_book, name);
        if (!ws) {
            throw WorkbookError(QStringLiteral("无法添加工作表：%1").arg(QString::fromUtf8(name)));
        }
        m_sheets.push_back(ws);
        m_rows.push_back({0, -1, xlsx::CellDigest()});
        return ws;
    }

    // Widths of the sheet columns from the grid columns first..last; sheet
    // column 0 takes grid column first.
    void setWidths(lxw_worksheet *ws, const QList<int> &twips, int first, int last)
    {
        // A grid column with no width in twips gets width 0. Example: first 1 and last 67 set
        // sheet columns 0 to 66.
        for (int col = first; col <= last; ++col) {
            const double width = col < twips.size() ? twips[col] / TwipsPerWidthUnit : 0;
            check(worksheet_set_column(ws, col - first, col - first, width, nullptr));
        }
    }

    void writeHeadings(lxw_worksheet *ws, const QStringList &texts, int first, int last)
    {
        // A heading missing from texts is written as an empty string in the heading format.
        // wrote() is called for each cell but counts row 0 only once.
        for (int col = first; col <= last; ++col) {
            writeString(ws, 0, col - first, texts.value(col), m_heading);
            wrote(ws, 0);
        }
    }

    // Voucher row r goes to sheet row r, below the headings in row 0. Grid column 0 and columns 68
    // and 69 are never written.
    void writeLine(lxw_worksheet *ws, int row, const QStringList &texts)
    {
        wrote(ws, row); // every cell has a look: even a blank one is written
        for (int col = 1; col <= LastVoucherColumn; ++col) {
            const CellKind kind = kindOf(col);
            lxw_format *f = m_body[static_cast<int>(kind)];
            const QString text = texts.value(col);
            const int sheetCol = col - 1;
            // The digest is looked up again for every cell through rowsOf, a linear search over
            // the sheets.
            xlsx::CellDigest &cells = *rowsOf(ws).cells;
            if (text.isEmpty()) {
                check(worksheet_write_blank(ws, row, sheetCol, f));
                // A blank is still written with its format and recorded as an empty cell.
                cells.add(row, sheetCol, {});
            } else if (kind == CellKind::Text) {
                writeString(ws, row, sheetCol, text, f);
            } else if (isNumberText(text)) {
                check(worksheet_write_number(ws, row, sheetCol, text.toDouble(), f));
                cells.addNumber(row, sheetCol, text.toDouble());
            } else if (kind != CellKind::Amount &&
                       (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 ||
                        text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)) {
                // Only "TRUE" has four characters and "FALSE" has five, so the length alone picks
                // the value.
                check(worksheet_write_boolean(ws, row, sheetCol, text.size() == 4, f));
                cells.add(row, sheetCol, text.size() == 4 ? "1" : "0");
            } else {
                writeString(ws, row, sheetCol, text, f);
            }
        }
    }

    // Closes the file; returns the style index of the text columns' cells,
    // which the library cannot mark as quote-prefixed itself. A failure names
    // the workbook as shown, the file the clerk chose.
    int close(const QString &shown)
    {
        // Read before closing, since workbook_close frees the workbook together with its formats.
        const int textStyle = lxw_format_get_xf_index(m_body[static_cast<int>(CellKind::Text)]);
        // errno is cleared so that a system error seen after the close belongs to the close.
        errno = 0;
        const lxw_error e = workbook_close(m_book);
        const int systemError = errno;
        // Cleared before a possible throw so that the destructor does not close the workbook a
        // second time.
        m_book = nullptr;
        if (e != LXW_NO_ERROR) {
            throw WorkbookWriteError(QDir::toNativeSeparators(shown),
                                     xlsxWriteReason(e, systemError));
        }
        return textStyle;
    }

    // What the library wrote: every part anew, the sheets as the package's
    // sheet1.xml, sheet2.xml ... in the order they were added.
    xlsx::WrittenPackage written() const
    {
        // Sheet i + 1 gets the key "xl/worksheets/sheet{i+1}.xml", following the order in which
        // addSheet was called.
        xlsx::WrittenPackage package;
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            package.sheets.emplace(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
                                   m_rows[i]);
        }
        return package;
    }

private:
    xlsx::SheetRows &rowsOf(lxw_worksheet *ws)
    {
        // ws must come from addSheet; otherwise the position found is past the end of m_rows.
        const auto at = std::find(m_sheets.begin(), m_sheets.end(), ws);
        return m_rows[std::size_t(at - m_sheets.begin())];
    }

    void wrote(lxw_worksheet *ws, int row)
    {
        xlsx::SheetRows &rows = rowsOf(ws);
        // A row is counted when a write goes to a row other than the last one written. Example:
        // writes to rows 0, 0 and 1 count 2.
        if (rows.lastRow != row) {
            ++rows.count;
            rows.lastRow = row;
        }
    }

    lxw_format *cellFormat()
    {
        lxw_format *f = workbook_add_format(m_book);
        format_set_font_name(f, FontName);
        format_set_font_size(f, FontSize);
        format_set_border(f, LXW_BORDER_THIN);
        return f;
    }

    void writeString(lxw_worksheet *ws, int row, int col, const QString &text, lxw_format *f)
    {
        const QByteArray utf8 = text.toUtf8();
        check(worksheet_write_string(ws, row, col, utf8.constData(), f));
        // An empty text in no format is left out of the digest.
        if (!utf8.isEmpty() || f) {
            rowsOf(ws).cells->add(row, col, utf8);
        }
    }

    static void check(lxw_error e)
    {
        if (e != LXW_NO_ERROR) {
            throw WorkbookError(
                QStringLiteral("无法写入工作簿（%1）").arg(QString::fromUtf8(lxw_strerror(e))));
        }
    }

    // Kept for the workbook's lifetime because the library only holds a pointer into these bytes.
    QByteArray m_tempFolder;
    lxw_workbook *m_book = nullptr;
    lxw_format *m_heading = nullptr;
    std::array<lxw_format *, 4> m_body{};
    std::vector<lxw_worksheet *> m_sheets; // in the order they were added
    std::vector<xlsx::SheetRows> m_rows;   // the rows given to each
};

// Marks the cell style xfIndex of the workbook at file as quote-prefixed, so the
// spreadsheet keeps a text typed into such a cell as text. The package is
// written again beside it: a disk with no room for that is said as the
// workbook shown, and why. A workbook the library left without what is to be
// marked is said with what reading it back finds wrong with it.
void setQuotePrefix(const QString &file, int xfIndex, const QString &shown)
{
    // fail() always throws. It first asks readBackReason whether the written file itself reads
    // back broken and, if so, reports that as a write failure; otherwise it names the file and
    // why.
    const auto fail = [&](const QString &why) {
        if (const QString broken = readBackReason(file, shown); !broken.isEmpty()) {
            throw WorkbookWriteError(QDir::toNativeSeparators(shown), broken);
        }
        throw WorkbookError(QStringLiteral("无法设置工作簿的文本格式：%1（%2）")
                                .arg(QDir::toNativeSeparators(shown), why));
    };
    const QString unreadable = QStringLiteral("写入后读不出工作簿的样式");
    int err = 0;
    zip_t *zip = zip_open(QFile::encodeName(file).constData(), 0, &err);
    if (!zip) {
        fail(unreadable);
    }
    // On any throw the archive is discarded, so the file on disk keeps what the library wrote.
    std::unique_ptr<zip_t, decltype(&zip_discard)> guard(zip, &zip_discard);
    const char *name = "xl/styles.xml";
    zip_stat_t st;
    // The stat gives the entry's uncompressed size; the entry is opened only when the stat
    // succeeded.
    zip_file_t *entry = zip_stat(zip, name, 0, &st) == 0 ? zip_fopen(zip, name, 0) : nullptr;
    if (!entry) {
        fail(unreadable);
    }
    QByteArray xml(static_cast<qsizetype>(st.size), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(entry, xml.data(), st.size);
    zip_fclose(entry);
    // A short read is treated like a missing entry.
    if (got != static_cast<zip_int64_t>(st.size)) {
        fail(unreadable);
    }
    // Steps from "<cellXfs" over xfIndex + 1 "<xf " tags, each search starting past the previous
    // match. Example: for xfIndex 2 the loop lands on the third <xf inside cellXfs.
    qsizetype at = xml.indexOf("<cellXfs");
    for (int i = 0; at >= 0 && i <= xfIndex; ++i) {
        at = xml.indexOf("<xf ", at + 1);
    }
    if (at < 0) {
        fail(QStringLiteral("工作簿的样式中缺少文本列的格式"));
    }
    // Position at + 3 is the space after "<xf", so the tag becomes "<xf quotePrefix="1" ..." with
    // its other attributes kept.
    xml.insert(at + 3, " quotePrefix=\"1\"");
    // zip_source_buffer with freep set takes ownership of a malloc'd buffer and frees it itself,
    // so the QByteArray's bytes are copied into one.
    auto *buffer = static_cast<char *>(std::malloc(static_cast<size_t>(xml.size())));
    if (!buffer) {
        throw std::bad_alloc();
    }
    std::memcpy(buffer, xml.constData(), static_cast<size_t>(xml.size()));
    zip_source_t *source = zip_source_buffer(zip, buffer, static_cast<zip_uint64_t>(xml.size()), 1);
    if (!source) {
        // The buffer was not taken over, so it is freed here before fail() throws.
        std::free(buffer);
        fail(zipWriteReason(zip_get_error(zip)));
    }
    if (zip_file_add(zip, name, source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        // A source that zip_file_add did not accept is still ours to free.
        zip_source_free(source);
        fail(zipWriteReason(zip_get_error(zip)));
    }
    // The guard is released because a failed zip_close leaves the archive open, and it is
    // discarded by hand below; a successful close frees it.
    guard.release();
    if (zip_close(zip) != 0) {
        const QString why = zipWriteReason(zip_get_error(zip));
        zip_discard(zip);
        throw WorkbookWriteError(QDir::toNativeSeparators(shown), why);
    }
}

} // namespace

void writeImportWorkbook(const QString &path, const ImportWorkbookInput &input,
                         const ImportProgress &progress)
{
    // The heading row is counted here, but the message reports only the entry lines.
    if (input.voucherRows.size() > MaxRows) {
        throw WorkbookError(
            QStringLiteral("凭证行数超出了工作表的行数：%1 行").arg(input.voucherRows.size() - 1));
    }
    writeWorkbookInPlace(path, [&](const QString &file) {
        WorkbookWriter writer(file);
        lxw_worksheet *vouchers = writer.addSheet("凭证");
        writer.setWidths(vouchers, input.voucherWidths, 1, LastVoucherColumn);
        writer.writeHeadings(vouchers, input.voucherRows.value(0), 1, LastVoucherColumn);
        const int rows = static_cast<int>(input.voucherRows.size());
        // Rows start at 1 because row 0 holds the headings; progress gets (r, rows) with rows
        // including the headings, so 3 rows report (1, 3) and (2, 3).
        for (int r = 1; r < rows; ++r) {
            if (progress) {
                progress(r, rows);
            }
            writer.writeLine(vouchers, r, input.voucherRows[r]);
        }
        lxw_worksheet *cashFlow = writer.addSheet("现金流量");
        // Unlike the voucher sheet, this one starts at grid column 0. With no headings, last is -1
        // and nothing is written.
        const int last = static_cast<int>(input.cashFlowHeadings.size()) - 1;
        writer.setWidths(cashFlow, input.cashFlowWidths, 0, last);
        writer.writeHeadings(cashFlow, input.cashFlowHeadings, 0, last);
        // The quote prefix can only be set in the closed file, and close() returns the style index
        // it needs. path is passed as the name shown in messages.
        setQuotePrefix(file, writer.close(path), path);
        return writer.written();
    });
}

QString importWorkbookPath(const QString &chosen)
{
    const QFileInfo info(chosen);
    QString name = info.fileName();
    // dot > 0 keeps a name that only starts with a dot: ".x" becomes ".x.xlsx", "a.xls" becomes
    // "a.xlsx" and "a" becomes "a.xlsx".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        name.truncate(dot);
    }
    return QDir(info.path()).filePath(name + QStringLiteral(".xlsx"));
}

QString proposedImportFileName(const QDate &from, const QDate &to)
{
    return QStringLiteral("凭证数据_%1_%2")
        .arg(from.toString(QStringLiteral("yyyyMMdd")), to.toString(QStringLiteral("yyyyMMdd")));
}

QString QtSaveFileChooser::chooseSaveFile(const QString &proposedName, const QString &filter)
{
    // The dialog opens in the application data folder with the proposed name filled in.
    return QFileDialog::getSaveFileName(m_parent, QString(),
                                        QDir(appDataFolder()).filePath(proposedName), filter);
}

bool exportImportWorkbook(const ImportWorkbookInput &input, const QDate &from, const QDate &to,
                          SaveFileChooser &chooser, Prompter &prompter,
                          const ImportProgress &progress)
{
    // A grid holding only the headings, or nothing, exports nothing and shows no message.
    if (input.voucherRows.size() <= 1) {
        return false;
    }
    const QString cancelled = QStringLiteral("您取消了导出操作！");
    const QString chosen =
        chooser.chooseSaveFile(proposedImportFileName(from, to), QStringLiteral("电子表 (*.xlsx)"));
    if (chosen.isEmpty()) {
        prompter.info(cancelled, SystemTitle);
        return false;
    }
    // The dialog asked about the name chosen; the workbook may go to another.
    const QString path = importWorkbookPath(chosen);
    // The question is asked only when the suffix change points at a different file that exists.
    // Example: choosing "a.xls" while "a.xlsx" exists asks, because the dialog only confirmed
    // "a.xls".
    if (QFileInfo(path) != QFileInfo(chosen) && QFileInfo::exists(path) &&
        !prompter.ask(
            QStringLiteral("文件 %1 已存在，要替换它吗？").arg(QDir::toNativeSeparators(path)),
            SystemTitle, MsgIcon::Question)) {
        prompter.info(cancelled, SystemTitle);
        return false;
    }
    const QString failure =
        workbookWriteFailure([&] { writeImportWorkbook(path, input, progress); });
    // workbookWriteFailure returns an empty text when the write went through.
    if (!failure.isEmpty()) {
        prompter.info(QStringLiteral("凭证数据导出失败！错误描述: %1").arg(failure), SystemTitle);
        return false;
    }
    prompter.info(QStringLiteral("凭证数据导出成功!"), SystemTitle);
    return true;
}

} // namespace fin::upload
