// Printing and exporting long lists: a 10,000-row grid printed to PDF, a
// 100,000-row grid exported to a new .xlsx and into a sheet of an existing
// 5 MB workbook with a chart and three other sheets (made by openpyxl first),
// each run in a child process of its own that reports its seconds and peak
// memory, and the same sheet written by openpyxl for comparison.
//
// The new-file export is set against the same cells written with libxlsxwriter
// directly, and the export into the workbook against the new-file export, each
// pair interleaved (FINANCE_BENCH_RUNS rounds, at least 3).
//
//   report_bench [folder]      the figures; the PDF and workbooks land in folder

#include "Interleave.h"
#include "platform/base/Clock.h"
#include "platform/base/LargePages.h"
#include "platform/base/Prompter.h"
#include "platform/files/Workbook.h"
#include "platform/paint/FlexGrid.h"
#include "platform/paint/Fonts.h"
#include "platform/paint/PageSurface.h"
#include "report/GridExport.h"
#include "report/GridReport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace fin;

namespace {

constexpr int Cols = 12;
constexpr int PrintRows = 10000;
constexpr int ExportRows = 100000;

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The list's data rows (without the heading row).
std::vector<QStringList> listRows(int rows)
{
    std::vector<QStringList> data;
    data.reserve(rows);
    for (int r = 1; r <= rows; ++r) {
        QStringList row;
        row << QStringLiteral("%1").arg(r, 6, 10, QLatin1Char('0'))
            << QStringLiteral("管理处%1").arg(r / 7 % 20);
        for (int c = 2; c < Cols - 1; ++c) {
            row << QStringLiteral("文本%1-%2").arg(r).arg(c);
        }
        row << QStringLiteral("%1.%2").arg(r * 3).arg(r % 100, 2, 10, QLatin1Char('0'));
        data.push_back(std::move(row));
    }
    return data;
}

QStringList headings()
{
    QStringList out;
    for (int c = 0; c < Cols; ++c) {
        out << QStringLiteral("列%1").arg(c + 1);
    }
    return out;
}

// A figure of /proc/self/status in kB: "VmHWM:" the peak RSS, "VmRSS:" the current.
long statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

// Starts the peak afresh from what the process holds now (the data made
// before the clock starts) and returns that.
long restartPeakKb()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) {
        f.write("5");
    }
    return statusKb("VmRSS:");
}

void fillGrid(FlexGrid &grid, int rows)
{
    grid.setFont(QFont(QStringLiteral("宋体"), 9));
    grid.setCols(Cols);
    for (int c = 0; c < Cols; ++c) {
        grid.setColWidth(c, 800);
    }
    grid.setHeadings(headings());
    grid.setColAlignment(Cols - 1, FlexGrid::RightCenter);
    grid.setMergeCol(1, true);
    grid.setDataRows(listRows(rows));
}

int childPdf(const QString &path)
{
    FlexGrid grid;
    fillGrid(grid, PrintRows);
    ScriptedPrompter prompter;
    FixedClock clock(QDateTime::currentDateTime());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QElapsedTimer t;
    t.start();
    PrinterPageSurface surface(printer);
    printGridReport(surface, QStringLiteral("示范物业管理有限公司"), prompter, clock, grid,
                    {.title = QStringLiteral("长清单")});
    std::printf("%.3f %ld\n", t.nsecsElapsed() / 1e9, peakKb());
    return 0;
}

int childXlsx(const QString &path)
{
    FlexGrid grid;
    fillGrid(grid, ExportRows);
    GridExportLayout layout;
    for (int c = 0; c < Cols; ++c) {
        layout.columns.push_back(c);
    }
    layout.title = QStringLiteral("长清单");
    layout.today = QDate::currentDate();
    const long before = restartPeakKb();
    QElapsedTimer t;
    t.start();
    exportGridToWorkbook(grid, layout, path, QStringLiteral("清单"));
    std::printf("%.3f %ld %ld\n", t.nsecsElapsed() / 1e9, statusKb("VmHWM:"), before);
    return 0;
}

// One cell as the raw reference writes it: a text, or a number with its
// format code.
struct RawCell
{
    std::string text;
    bool isNumber = false;
    double number = 0;
    std::string numberFormat;
};

// The raw reference: the same cells, formats, widths and merges written with
// libxlsxwriter directly (same options as the desk's writer), from cells made
// before the clock starts: texts in UTF-8, and the texts the desk enters as
// numbers (amounts, and a code without a leading zero) as those numbers with
// the same number formats.
int childRawXlsx(const QString &path)
{
    std::vector<std::vector<RawCell>> cells;
    cells.reserve(ExportRows + 1);
    const auto rawRow = [](const QStringList &row) {
        std::vector<RawCell> out;
        out.reserve(row.size());
        for (const QString &text : row) {
            RawCell cell;
            const TypedValue typed = typedValue(text);
            if (typed.isNumber) {
                cell.isNumber = true;
                cell.number = typed.number;
                cell.numberFormat = typed.numberFormat.toStdString();
            } else {
                cell.text = text.toStdString();
            }
            out.push_back(std::move(cell));
        }
        return out;
    };
    cells.push_back(rawRow(headings()));
    for (const QStringList &row : listRows(ExportRows)) {
        cells.push_back(rawRow(row));
    }
    const std::string title = QStringLiteral("长清单").toStdString();
    const std::string date = (QStringLiteral("打印日期：") +
                              QDate::currentDate().toString(QStringLiteral("yyyy年MM月dd日")))
                                 .toStdString();
    const std::string file = QFile::encodeName(path).toStdString();
    const long before = restartPeakKb();

    QElapsedTimer t;
    t.start();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(file.c_str(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(book, "清单");
    const auto make = [book](double size, uint8_t h, uint8_t v, bool border) {
        lxw_format *f = workbook_add_format(book);
        if (size > 0) {
            format_set_font_size(f, size);
        }
        if (h) {
            format_set_align(f, h);
        }
        if (v) {
            format_set_align(f, v);
        }
        if (border) {
            format_set_border(f, LXW_BORDER_THIN);
        }
        return f;
    };
    lxw_format *lines[] = {make(14, LXW_ALIGN_CENTER, LXW_ALIGN_VERTICAL_DISTRIBUTED, false),
                           make(10, LXW_ALIGN_CENTER, LXW_ALIGN_VERTICAL_DISTRIBUTED, false),
                           make(10, LXW_ALIGN_RIGHT, LXW_ALIGN_VERTICAL_DISTRIBUTED, false)};
    lxw_format *headingRow = make(0, LXW_ALIGN_CENTER, LXW_ALIGN_VERTICAL_DISTRIBUTED, false);
    lxw_format *headingCell = make(10.5, LXW_ALIGN_CENTER, LXW_ALIGN_VERTICAL_DISTRIBUTED, true);
    lxw_format *body = make(10.5, 0, 0, true);
    std::map<std::string, lxw_format *> numbers; // the body's look with a number format
    worksheet_activate(ws);
    worksheet_set_column(ws, 0, Cols - 1, 8, nullptr);
    const std::string *texts[] = {&title, nullptr, &date};
    for (int r = 0; r < 3; ++r) {
        worksheet_set_row(ws, r, LXW_DEF_ROW_HEIGHT, lines[r]);
        worksheet_merge_range(ws, r, 0, r, Cols - 1, "", lines[r]);
        if (texts[r]) {
            worksheet_write_string(ws, r, 0, texts[r]->c_str(), lines[r]);
        }
    }
    worksheet_set_row(ws, 3, LXW_DEF_ROW_HEIGHT, headingRow);
    for (size_t r = 0; r < cells.size(); ++r) {
        lxw_format *f = r == 0 ? headingCell : body;
        const auto row = static_cast<lxw_row_t>(r + 3);
        for (int c = 0; c < Cols; ++c) {
            const RawCell &cell = cells[r][c];
            if (!cell.isNumber) {
                worksheet_write_string(ws, row, c, cell.text.c_str(), f);
                continue;
            }
            lxw_format *&nf = numbers[cell.numberFormat];
            if (!nf) {
                nf = make(10.5, 0, 0, true);
                format_set_num_format(nf, cell.numberFormat.c_str());
            }
            worksheet_write_number(ws, row, c, cell.number, nf);
        }
    }
    const lxw_error e = workbook_close(book);
    std::printf("%.3f %ld %ld\n", t.nsecsElapsed() / 1e9, statusKb("VmHWM:"), before);
    return e == LXW_NO_ERROR ? 0 : 1;
}

// The same sheet written by openpyxl: rows made first, then timed from the new
// workbook to the saved file.
const char *OpenpyxlScript = R"PY(
import sys, time, resource, datetime
from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, Side
rows, cols, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
data = [["列%d" % (c + 1) for c in range(cols)]]
for r in range(1, rows + 1):
    row = ["%06d" % r, "管理处%d" % (r // 7 % 20)]
    row += ["文本%d-%d" % (r, c) for c in range(2, cols - 1)]
    row.append("%d.%02d" % (r * 3, r % 100))
    data.append(row)
t = time.perf_counter()
wb = Workbook()
ws = wb.active
ws.title = "清单"
thin = Side(style="thin")
border = Border(left=thin, right=thin, top=thin, bottom=thin)
body = Font(size=10.5)
ws["A1"] = "长清单"; ws["A1"].font = Font(size=14)
ws["A1"].alignment = Alignment(horizontal="center", vertical="distributed")
ws["A3"] = "打印日期：" + datetime.date.today().strftime("%Y年%m月%d日")
ws["A3"].alignment = Alignment(horizontal="right", vertical="distributed")
for r in (1, 2, 3):
    ws.merge_cells(start_row=r, start_column=1, end_row=r, end_column=cols)
for c in range(cols):
    ws.column_dimensions[chr(65 + c)].width = 8
for i, row in enumerate(data):
    for c, v in enumerate(row):
        cell = ws.cell(row=i + 4, column=c + 1, value=v)
        cell.border = border
        cell.font = body
wb.save(path)
print("%.3f %d" % (time.perf_counter() - t, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))
)PY";

// The workbook a clerk exports into: the last export on 清单, two sheets of
// 75,000 rows of figures and a sheet with a chart over formulas. About 5 MB.
const char *ExistingScript = R"PY(
import sys, random, openpyxl
from openpyxl.chart import LineChart, Reference
path, rows = sys.argv[1], int(sys.argv[2])
random.seed(2011)
wb = openpyxl.Workbook()
old = wb.active
old.title = "清单"
for r in range(1, 2001):
    old.append(["%06d" % r, "旧数据%d" % r, "%d.%02d" % (r * 3, r % 100)])
for name in ("收入", "支出"):
    ws = wb.create_sheet(name)
    ws.append(["编号", "管理处", "金额", "税额", "摘要"])
    for r in range(1, rows + 1):
        ws.append([r, "管理处%d" % (r % 20), round(random.uniform(0, 100000), 2),
                   round(random.uniform(0, 1000), 2), "摘要%d" % random.randrange(10 ** 6)])
charts = wb.create_sheet("图表")
charts.append(["月份", "收入", "支出"])
for m in range(1, 13):
    charts.append(["%d月" % m, '=SUMIF(收入!A:A,">0",收入!C:C)/%d' % m, random.randint(1000, 9000)])
chart = LineChart()
chart.add_data(Reference(charts, min_col=2, max_col=3, min_row=1, max_row=13),
               titles_from_data=True)
chart.set_categories(Reference(charts, min_col=1, min_row=2, max_row=13))
charts.add_chart(chart, "E2")
wb.save(path)
)PY";

struct Figures
{
    double seconds = -1;
    long peakKb = 0;
    long beforeKb = 0; // peak before the clock started (the data's own)
};

Figures parse(const QString &out)
{
    const QStringList f = out.trimmed().split(QLatin1Char(' '));
    Figures x;
    if (f.size() >= 2) {
        x.seconds = f[0].toDouble();
        x.peakKb = f[1].toLong();
    }
    if (f.size() == 3) {
        x.beforeKb = f[2].toLong();
    }
    return x;
}

Figures run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    p.waitForFinished(-1);
    return parse(QString::fromUtf8(p.readAllStandardOutput()));
}

// One export into path, starting from a copy of source (none: a new
// workbook); mode --raw-xlsx runs the raw reference. peakKb and aboveKb keep
// the largest peak and the largest rise above the data seen over the runs.
double oneExport(const QString &self, const QString &path, Figures &worst,
                 const QString &source = {}, const QString &mode = QStringLiteral("--xlsx"))
{
    QFile::remove(path);
    if (!source.isEmpty() && !QFile::copy(source, path)) {
        return -1;
    }
    const Figures f = run(self, {mode, path});
    worst.peakKb = std::max(worst.peakKb, f.peakKb);
    worst.beforeKb = std::max(worst.beforeKb, f.peakKb - f.beforeKb); // the rise, here
    if (f.seconds < 0) {
        worst.seconds = -1;
    }
    return f.seconds;
}

QString python()
{
    for (const QString &candidate :
         {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess p;
        p.start(candidate, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
        if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit &&
            p.exitCode() == 0) {
            return candidate;
        }
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    // The desk's process, as it starts.
    fin::keepFreedMemoryForReuse();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    installFontSubstitutions();
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--pdf")) {
        return childPdf(args[2]);
    }
    if (args.size() == 3 && args[1] == QLatin1String("--xlsx")) {
        return childXlsx(args[2]);
    }
    if (args.size() == 3 && args[1] == QLatin1String("--raw-xlsx")) {
        return childRawXlsx(args[2]);
    }

    QTemporaryDir temp;
    const QString folder = args.size() > 1 ? args[1] : temp.path();
    QDir().mkpath(folder);
    const QString self = app.applicationFilePath();
    const QString pdf = QDir(folder).filePath(QStringLiteral("report_bench.pdf"));
    const QString xlsx = QDir(folder).filePath(QStringLiteral("report_bench.xlsx"));
    const QString py = QDir(folder).filePath(QStringLiteral("report_bench_openpyxl.xlsx"));
    const QString source = QDir(folder).filePath(QStringLiteral("report_bench_monthly.xlsx"));

    QTextStream out(stdout);
    const Figures print = run(self, {QStringLiteral("--pdf"), pdf});
    out << QStringLiteral("print to PDF     %1 rows x %2 cols: %3 s, peak %4 MB\n")
               .arg(PrintRows)
               .arg(Cols)
               .arg(print.seconds, 0, 'f', 2)
               .arg(print.peakKb / 1024.0, 0, 'f', 1);
    out << QString::fromStdString(bench::loadAverage()) << '\n';
    out.flush();
    const QString rawPath = QDir(folder).filePath(QStringLiteral("report_bench_raw.xlsx"));
    Figures ours{0, 0, 0};
    Figures raw{0, 0, 0};
    const bench::Comparison newFile = bench::interleaveTimed(
        [&] { return oneExport(self, xlsx, ours); },
        [&] { return oneExport(self, rawPath, raw, {}, QStringLiteral("--raw-xlsx")); });
    out << QStringLiteral("export to .xlsx  %1 rows x %2 cols: peak %3 MB, %4 MB above the grid's "
                          "own (target 30 MB: %5); raw libxlsxwriter: peak %6 MB, %7 MB above "
                          "its data\n")
               .arg(ExportRows)
               .arg(Cols)
               .arg(ours.peakKb / 1024.0, 0, 'f', 1)
               .arg(ours.beforeKb / 1024.0, 0, 'f', 1)
               .arg(ours.beforeKb <= 30 * 1024 ? QStringLiteral("met") : QStringLiteral("MISSED"))
               .arg(raw.peakKb / 1024.0, 0, 'f', 1)
               .arg(raw.beforeKb / 1024.0, 0, 'f', 1);
    out.flush();
    if (ours.seconds >= 0 && raw.seconds >= 0) {
        bench::printComparison(
            "export to a new .xlsx against libxlsxwriter, same cells and formats", newFile, 1.2);
    }
    const QString interpreter = python();
    if (interpreter.isEmpty()) {
        out << "openpyxl not found: no existing workbook, no comparison\n";
        return print.seconds < 0 || ours.seconds < 0 ? 1 : 0;
    }
    out.flush();
    QFile::remove(source);
    run(interpreter,
        {QStringLiteral("-c"), QString::fromUtf8(ExistingScript), source, QStringLiteral("75000")});
    Figures existing{0, 0, 0};
    Figures again{0, 0, 0};
    if (QFile::exists(source)) {
        // The desk's export into the workbook against its export to a new file.
        const bench::Comparison into = bench::interleaveTimed(
            [&] {
                return oneExport(self,
                                 QDir(folder).filePath(QStringLiteral("report_bench_into.xlsx")),
                                 existing, source);
            },
            [&] { return oneExport(self, xlsx, again); });
        out << QStringLiteral("export into a %1 MB workbook (chart, 3 other sheets), same list: "
                              "peak %2 MB\n")
                   .arg(QFileInfo(source).size() / 1048576.0, 0, 'f', 1)
                   .arg(existing.peakKb / 1024.0, 0, 'f', 1);
        out.flush();
        if (existing.seconds >= 0 && again.seconds >= 0) {
            bench::printComparison("export into the existing workbook against a new file "
                                   "(\"raw\" is the desk's new file)",
                                   into, 1.5);
        }
    } else {
        existing.seconds = -1;
    }
    out << QString::fromStdString(bench::loadAverage()) << '\n';
    const Figures theirs =
        run(interpreter, {QStringLiteral("-c"), QString::fromUtf8(OpenpyxlScript),
                          QString::number(ExportRows), QString::number(Cols), py});
    out << QStringLiteral("openpyxl         %1 rows x %2 cols: %3 s, peak %4 MB\n")
               .arg(ExportRows)
               .arg(Cols)
               .arg(theirs.seconds, 0, 'f', 2)
               .arg(theirs.peakKb / 1024.0, 0, 'f', 1);
    if (ours.seconds >= 0 && theirs.seconds > 0) {
        out << QStringLiteral("openpyxl / ours (median): %1x the time\n")
                   .arg(theirs.seconds / newFile.desk.median(), 0, 'f', 2);
    }
    return print.seconds < 0 || ours.seconds < 0 || existing.seconds < 0 ? 1 : 0;
}
