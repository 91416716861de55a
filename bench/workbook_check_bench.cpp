// What reading a workbook back whole costs before it takes its name: every
// part parsed as XML and each sheet's rows counted against those written, at
// 100,000 rows of 12 columns.
//
// Two comparisons, each interleaved (FINANCE_BENCH_RUNS rounds, at least 3):
//   - the read-back alone: the desk's check (xlsx::packageFault with the rows
//     written) against inflating every part to its size and checksum, which
//     is what a check that reads no XML does;
//   - the whole export of a new workbook through the desk (written, synced,
//     read back, put in place) against the same cells written with
//     libxlsxwriter directly and nothing read back.
// Peak memory of the read-back is printed as well: it reads each part in
// pieces, so it stays flat however long the sheet.
//
//   workbook_check_bench [folder]      the workbooks land in folder

#include "Interleave.h"
#include "platform/files/Workbook.h"
#include "platform/files/xlsx/PackageCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace fin;

namespace {

constexpr int Rows = 100000;
constexpr int Cols = 12;

// Cell text of row r, column c: codes, names, dates and amounts as a list
// holds them.
QString cellText(int r, int c)
{
    switch (c % 4) {
    case 0:
        return QStringLiteral("%1").arg(r * 7 + c, 8, 10, QLatin1Char('0'));
    case 1:
        return QStringLiteral("翠湖花园%1栋%2室收物业费").arg(r % 40).arg(r % 997);
    case 2:
        return QStringLiteral("2024-%1-%2")
            .arg(r % 12 + 1, 2, 10, QLatin1Char('0'))
            .arg(r % 28 + 1, 2, 10, QLatin1Char('0'));
    default:
        return QStringLiteral("%1.%2").arg(r % 100000).arg(r % 100, 2, 10, QLatin1Char('0'));
    }
}

Sheet headingSheet()
{
    Sheet sheet(QStringLiteral("清单"));
    for (int c = 0; c < Cols; ++c) {
        sheet.setText(0, c, QStringLiteral("第%1列").arg(c + 1));
    }
    return sheet;
}

StreamedRows body()
{
    StreamedRows more;
    more.firstRow = 1;
    more.rows = Rows;
    more.columns = Cols;
    more.text = [](int r, int c) { return cellText(r, c); };
    return more;
}

// The same cells with libxlsxwriter alone: headings, then every row, strings
// as strings; nothing synced or read back.
void rawExport(const QString &path)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    options.tmpdir = const_cast<char *>(folder.constData());
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(book, "清单");
    for (int c = 0; c < Cols; ++c) {
        worksheet_write_string(ws, 0, c, QStringLiteral("第%1列").arg(c + 1).toUtf8().constData(),
                               nullptr);
    }
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Cols; ++c) {
            worksheet_write_string(ws, r + 1, c, cellText(r, c).toUtf8().constData(), nullptr);
        }
    }
    if (workbook_close(book) != LXW_NO_ERROR) {
        throw std::runtime_error("raw export failed");
    }
}

// Every part inflated to its size and checksum, and nothing more.
void inflateEveryPart(const QString &path)
{
    int error = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip(
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error), &zip_discard);
    if (!zip) {
        throw std::runtime_error("no package");
    }
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> part(
            zip_fopen_index(zip.get(), zip_uint64_t(i), 0), &zip_fclose);
        zip_int64_t n = 0;
        while (part &&
               (n = zip_fread(part.get(), buffer.data(), zip_uint64_t(buffer.size()))) > 0) {
        }
        if (!part || n < 0) {
            throw std::runtime_error("part not whole");
        }
    }
}

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    QDir().mkpath(folder);
    const QString deskFile = QDir(folder).filePath(QStringLiteral("desk.xlsx"));
    const QString rawFile = QDir(folder).filePath(QStringLiteral("raw.xlsx"));

    std::printf("workbook read-back, %d rows x %d columns (%s)\n", Rows, Cols,
                bench::loadAverage().c_str());
    const Sheet sheet = headingSheet();
    const StreamedRows more = body();

    // The read-back alone, on the workbook the desk writes.
    QFile::remove(deskFile);
    saveSheetToWorkbook(deskFile, sheet, more);
    std::printf("  workbook %.1f MB\n", QFileInfo(deskFile).size() / 1e6);
    xlsx::WrittenPackage written;
    written.sheets.emplace(QStringLiteral("xl/worksheets/sheet1.xml"),
                           xlsx::SheetRows{Rows + 1, Rows});
    const long before = peakKb();
    const bench::Comparison check = bench::interleave(
        {{},
         [&] {
             if (xlsx::packageFault(deskFile, &written)) {
                 throw std::runtime_error("the desk's workbook does not read back whole");
             }
         },
         {}},
        {{}, [&] { inflateEveryPart(deskFile); }, {}});
    bench::printAgainst("read-back: every part parsed as XML, rows counted (desk) against every "
                        "part inflated and checksummed (raw)",
                        check);
    std::printf("    peak memory %ld kB before the read-backs, %ld kB after\n", before, peakKb());

    // The whole export.
    const bench::Comparison exportNew = bench::interleave(
        {[&] { QFile::remove(deskFile); }, [&] { saveSheetToWorkbook(deskFile, sheet, more); }, {}},
        {[&] { QFile::remove(rawFile); }, [&] { rawExport(rawFile); }, {}});
    bench::printAgainst("export of a new workbook: written, synced, read back whole and put in "
                        "place (desk) against libxlsxwriter alone (raw)",
                        exportNew);
    return 0;
}
