// What reading a workbook back whole costs before it takes its name: every
// part parsed as XML (libxml2's push parser), each sheet's rows counted and its
// cells' places and texts held to those written, at 100,000 rows of 12
// columns.
//
// Three comparisons, each interleaved (FINANCE_BENCH_RUNS rounds, at least 3):
//   - the read-back alone: the desk's check (xlsx::packageFault with the rows
//     and cells written) against inflating every part to its size and
//     checksum, which is what a check that reads no XML does (no target);
//   - the whole export of a new workbook through the desk (written, synced,
//     read back, put in place) against the same cells written with
//     libxlsxwriter directly and nothing read back (target <= 1.3x);
//   - the whole export into an existing workbook (a 5 MB one whose sheet of
//     that name is replaced) through the desk against the same export without
//     the read-back: locked, patched, synced and put in place as the desk did
//     before it read a workbook back (target <= 1.3x). The patch keeps the
//     cells' digest as it writes them on both sides, a few hundredths of a
//     second that the old path did not spend: the reference is that much
//     slower than the old path was.
// Peak memory of the read-back is printed as well: it reads each part in
// pieces, so it stays flat however long the sheet.
//
// The desk reads a long sheet back in stretches at once, one on each
// processor it may run on (at most 4): the processors the benchmark is pinned
// to (taskset) are printed with the figures. Both references run on one.
//
//   workbook_check_bench [folder]      the workbooks land in folder

#include "Interleave.h"
#include "platform/files/OwnFiles.h"
#include "platform/files/Workbook.h"
#include "platform/files/xlsx/PackageCheck.h"
#include "platform/files/xlsx/WorkbookPackage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

#include <sched.h>
#include <sys/resource.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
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

// The cells of headingSheet and body as the desk gives them to libxlsxwriter.
xlsx::CellDigest writtenCells()
{
    xlsx::CellDigest cells;
    for (int c = 0; c < Cols; ++c) {
        cells.add(0, c, QStringLiteral("第%1列").arg(c + 1).toUtf8());
    }
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Cols; ++c) {
            cells.add(r + 1, c, cellText(r, c).toUtf8());
        }
    }
    return cells;
}

// An existing workbook of about 5 MB: a sheet of its own of 50,000 rows, and
// an old "清单" that the export replaces.
void makeExisting(const QString &path)
{
    QFile::remove(path);
    Sheet own(QStringLiteral("往来"));
    StreamedRows rows;
    rows.firstRow = 0;
    rows.rows = 50000;
    rows.columns = Cols;
    rows.text = [](int r, int c) { return cellText(r + 7, c); };
    saveSheetToWorkbook(path, own, rows);
    Sheet old(QStringLiteral("清单"));
    old.setText(0, 0, QStringLiteral("旧的清单"));
    saveSheetToWorkbook(path, old);
}

// The export into an existing workbook as the desk made it before it read a
// workbook back: under the lock, the package patched into a new file beside
// it, synced, put in its place and the folder synced.
void exportWithoutReadBack(const QString &path, const Sheet &sheet, const StreamedRows &more)
{
    const QFileInfo target(path);
    QLockFile lock(
        target.absoluteDir().filePath(QStringLiteral(".%1.lock").arg(target.fileName())));
    if (!lock.tryLock(kFileInPlaceLockWait)) {
        throw std::runtime_error("no lock");
    }
    QString temp;
    if (!newFileBeside(path, temp).isEmpty()) {
        throw std::runtime_error("no file beside");
    }
    patchWorkbookPackage(path, temp, sheet, {}, &more);
    QFile::setPermissions(temp, QFile::permissions(path));
    if (!syncWrittenFile(temp).isEmpty()) {
        throw std::runtime_error("not synced");
    }
    std::filesystem::rename(QFile::encodeName(temp).toStdString(),
                            QFile::encodeName(path).toStdString());
    syncFolderOf(path);
}

// The processors this process may run on.
int processors()
{
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : -1;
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

    std::printf("workbook read-back, %d rows x %d columns, on %d processors (%s)\n", Rows, Cols,
                processors(), bench::loadAverage().c_str());
    const Sheet sheet = headingSheet();
    const StreamedRows more = body();

    // The read-back alone, on the workbook the desk writes.
    QFile::remove(deskFile);
    saveSheetToWorkbook(deskFile, sheet, more);
    std::printf("  workbook %.1f MB\n", QFileInfo(deskFile).size() / 1e6);
    xlsx::WrittenPackage written;
    written.sheets.emplace(QStringLiteral("xl/worksheets/sheet1.xml"),
                           xlsx::SheetRows{Rows + 1, Rows, writtenCells()});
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
    bench::printAgainst("read-back: every part parsed as XML, rows counted, cells held to those "
                        "written (desk) against every part inflated and checksummed (raw)",
                        check);
    std::printf("    peak memory %ld kB before the read-backs, %ld kB after\n", before, peakKb());

    // The whole export.
    const bench::Comparison exportNew = bench::interleave(
        {[&] { QFile::remove(deskFile); }, [&] { saveSheetToWorkbook(deskFile, sheet, more); }, {}},
        {[&] { QFile::remove(rawFile); }, [&] { rawExport(rawFile); }, {}});
    bench::printComparison("export of a new workbook: written, synced, read back whole and put "
                           "in place (desk) against libxlsxwriter alone (raw)",
                           exportNew, 1.3);

    // Into an existing workbook.
    const QString existing = QDir(folder).filePath(QStringLiteral("existing.xlsx"));
    makeExisting(existing);
    std::printf("  existing workbook %.1f MB\n", QFileInfo(existing).size() / 1e6);
    const auto fresh = [&](const QString &file) {
        QFile::remove(file);
        if (!QFile::copy(existing, file)) {
            throw std::runtime_error("cannot copy the existing workbook");
        }
    };
    const bench::Comparison exportInto = bench::interleave(
        {[&] { fresh(deskFile); }, [&] { saveSheetToWorkbook(deskFile, sheet, more); }, {}},
        {[&] { fresh(rawFile); }, [&] { exportWithoutReadBack(rawFile, sheet, more); }, {}});
    bench::printComparison("export into an existing workbook: patched, synced, read back whole and "
                           "put in place (desk) against the same without the read-back, the tree "
                           "before the check (raw)",
                           exportInto, 1.3);
    return 0;
}
