#include "PrinterChoice.h"

#include "platform/base/Prompter.h"
#include "platform/db/Database.h"
#include "platform/files/SettingsStore.h"
#include "platform/paint/PageSurface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <optional>

namespace fin {

namespace {

const QString kPrinter = QStringLiteral("Printer");
const QString kPdfFile = QStringLiteral("PdfFile");
const QString kPaper = QStringLiteral("Paper");
const QString kOrientation = QStringLiteral("Orientation");
const QString kLandscape = QStringLiteral("Landscape");
const QString kPortrait = QStringLiteral("Portrait");

// What the print system (CUPS, where the desk finds its library) says of a
// printer's accepting jobs and of a job handed to it; nothing where it does
// not say. Qt's printer information has no word for a queue that refuses
// jobs, and Qt's printing none for a job the print system did not take.
class CupsQueues
{
public:
    static const CupsQueues &instance()
    {
        static const CupsQueues queues;
        return queues;
    }

    std::optional<bool> acceptsJobs(const QString &printer) const
    {
        const std::optional<QByteArray> value = option(printer, "printer-is-accepting-jobs");
        return value ? std::optional<bool>(*value != "false") : std::nullopt;
    }

    // Whether the printer is paused (stopped, as cupsdisable leaves it): it
    // takes jobs and keeps them until it is resumed.
    bool paused(const QString &printer) const
    {
        // The print system's printer-state: 3 idle, 4 printing, 5 stopped.
        return option(printer, "printer-state") == QByteArray("5");
    }

    // How the printer turns a landscape page, as its driver file says
    // (LandscapeOrientation): true for Plus90 (a quarter turn counter-
    // clockwise: the page's top lies along the sheet's left edge), false for
    // Minus90, the print system's default; nothing where it has no such file.
    std::optional<bool> turnsLandscapeCounterClockwise(const QString &printer) const
    {
        if (!m_getPpd || !m_ppdOpenFile || !m_ppdClose) {
            return std::nullopt;
        }
        const QByteArray name = printer.toLocal8Bit();
        const char *copied = m_getPpd(name.constData());
        if (!copied) {
            return std::nullopt;
        }
        // The library hands out a temporary copy (or link) for the caller to remove.
        const QByteArray file(copied);
        PpdFileHead *ppd = m_ppdOpenFile(file.constData());
        QFile::remove(QString::fromLocal8Bit(file));
        if (!ppd) {
            return std::nullopt;
        }
        const bool plus90 = ppd->landscape > 0;
        m_ppdClose(ppd);
        return plus90;
    }

    // The print system's own words for this thread's last request, where it
    // refused it (IPP status codes from 0x0400 on are errors); nothing where
    // it was done.
    std::optional<QString> lastRequestRefused() const
    {
        if (!m_lastError || !m_lastErrorString || m_lastError() < 0x0400) {
            return std::nullopt;
        }
        const char *words = m_lastErrorString();
        return QString::fromUtf8(words ? words : "");
    }

private:
    // The library's own records (cups_option_t, cups_dest_t).
    struct Option
    {
        char *name;
        char *value;
    };
    struct Dest
    {
        char *name;
        char *instance;
        int isDefault;
        int numOptions;
        Option *options;
    };
    // The leading fields of the library's ppd_file_t, as far as landscape.
    struct PpdFileHead
    {
        int languageLevel;
        int colorDevice;
        int variableSizes;
        int accurateScreens;
        int contoneOnly;
        int landscape; // 90 or -90
    };
    using GetNamedDest = Dest *(*)(void *http, const char *name, const char *instance);
    using GetOption = const char *(*)(const char *name, int numOptions, Option *options);
    using FreeDests = void (*)(int numDests, Dest *dests);
    using GetPpd = const char *(*)(const char *name);
    using PpdOpenFile = PpdFileHead *(*)(const char *file);
    using PpdClose = void (*)(PpdFileHead *ppd);
    using LastError = int (*)();
    using LastErrorString = const char *(*)();

    // One of the printer's attributes as the print system reports it.
    std::optional<QByteArray> option(const QString &printer, const char *key) const
    {
        if (!m_getNamedDest || !m_getOption || !m_freeDests) {
            return std::nullopt;
        }
        const QByteArray name = printer.toLocal8Bit();
        Dest *dest = m_getNamedDest(nullptr, name.constData(), nullptr);
        if (!dest) {
            return std::nullopt;
        }
        std::optional<QByteArray> out;
        if (const char *value = m_getOption(key, dest->numOptions, dest->options)) {
            out = QByteArray(value);
        }
        m_freeDests(1, dest);
        return out;
    }

    CupsQueues()
        : m_library(QStringLiteral("cups"), 2)
    {
        if (!m_library.load()) {
            return;
        }
        m_getNamedDest = reinterpret_cast<GetNamedDest>(m_library.resolve("cupsGetNamedDest"));
        m_getOption = reinterpret_cast<GetOption>(m_library.resolve("cupsGetOption"));
        m_freeDests = reinterpret_cast<FreeDests>(m_library.resolve("cupsFreeDests"));
        m_getPpd = reinterpret_cast<GetPpd>(m_library.resolve("cupsGetPPD"));
        m_ppdOpenFile = reinterpret_cast<PpdOpenFile>(m_library.resolve("ppdOpenFile"));
        m_ppdClose = reinterpret_cast<PpdClose>(m_library.resolve("ppdClose"));
        m_lastError = reinterpret_cast<LastError>(m_library.resolve("cupsLastError"));
        m_lastErrorString =
            reinterpret_cast<LastErrorString>(m_library.resolve("cupsLastErrorString"));
    }

    QLibrary m_library;
    GetNamedDest m_getNamedDest = nullptr;
    GetOption m_getOption = nullptr;
    FreeDests m_freeDests = nullptr;
    GetPpd m_getPpd = nullptr;
    PpdOpenFile m_ppdOpenFile = nullptr;
    PpdClose m_ppdClose = nullptr;
    LastError m_lastError = nullptr;
    LastErrorString m_lastErrorString = nullptr;
};

} // namespace

bool PrinterChoice::applyTo(QPrinter &p) const
{
    bool set = true;
    if (toPdf()) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdfFile);
    } else {
        p.setOutputFileName(QString());
        p.setOutputFormat(QPrinter::NativeFormat);
        const QString name = printer.isEmpty() ? QPrinterInfo::defaultPrinterName() : printer;
        if (!name.isEmpty()) {
            p.setPrinterName(name);
        }
        // Qt keeps the printer it had for a name it does not know.
        set = !name.isEmpty() && p.printerName() == name;
    }
    if (paper.isValid()) {
        p.setPageSize(paper);
    } else if (!toPdf()) {
        // The printer's own default paper; Qt would keep A4.
        if (const QPageSize own = QPrinterInfo::printerInfo(p.printerName()).defaultPageSize();
            own.isValid()) {
            p.setPageSize(own);
        }
    }
    p.setPageOrientation(orientation);
    return set;
}

PrinterChoice PrinterChoice::load(const SettingsStore &settings, const QString &section)
{
    PrinterChoice c;
    c.printer = settings.value(section, kPrinter);
    c.pdfFile = settings.value(section, kPdfFile);
    c.paper = paperByKey(settings.value(section, kPaper), c.printer);
    c.orientation = settings.value(section, kOrientation) == kLandscape ? QPageLayout::Landscape
                                                                        : QPageLayout::Portrait;
    return c;
}

QString PrinterChoice::store(SettingsStore &settings, const QString &section) const
{
    return settings.setValues(
        {{section, kPrinter, toPdf() ? QString() : printer},
         {section, kPdfFile, pdfFile},
         {section, kPaper, paper.isValid() ? paper.key() : QString()},
         {section, kOrientation, orientation == QPageLayout::Landscape ? kLandscape : kPortrait}});
}

QStringList systemPrinters()
{
    QStringList names = QPrinterInfo::availablePrinterNames();
    const QString preferred = QPrinterInfo::defaultPrinterName();
    if (names.removeOne(preferred)) {
        names.prepend(preferred);
    }
    return names;
}

QString printerRefusal(const PrinterChoice &choice, const QString &advice)
{
    if (choice.toPdf()) {
        return {};
    }
    const QString name =
        choice.printer.isEmpty() ? QPrinterInfo::defaultPrinterName() : choice.printer;
    if (name.isEmpty()) {
        // Never some other queue in the default's place.
        return QPrinterInfo::availablePrinterNames().isEmpty()
                   ? QStringLiteral(
                         "没有可用的打印机（打印系统里没有打印机，或打印系统没有运行）。") +
                         advice
                   : QStringLiteral("没有默认打印机，请在“打印机设置”中选择打印机。");
    }
    if (QPrinterInfo::printerInfo(name).isNull()) {
        return QStringLiteral("打印机“%1”不存在或不接受打印任务：打印系统里没有这台打印机"
                              "（它已被删除，或打印系统没有运行）。")
                   .arg(name) +
               advice;
    }
    if (CupsQueues::instance().acceptsJobs(name) == false) {
        return QStringLiteral("打印机“%1”不存在或不接受打印任务：它已被设为拒绝打印任务。")
                   .arg(name) +
               advice;
    }
    return {};
}

void setUpPrinter(QPrinter &printer, const PrinterChoice &choice, const QString &advice)
{
    if (choice.applyTo(printer)) {
        return;
    }
    // Gone since it was checked.
    const QString refusal = printerRefusal(choice, advice);
    throw PrintError(
        refusal.isEmpty()
            ? QStringLiteral("打印机“%1”不存在或不接受打印任务。").arg(choice.printer) + advice
            : refusal);
}

QString printerPausedNote(const PrinterChoice &choice)
{
    if (choice.toPdf()) {
        return {};
    }
    const QString name =
        choice.printer.isEmpty() ? QPrinterInfo::defaultPrinterName() : choice.printer;
    if (name.isEmpty() || !CupsQueues::instance().paused(name)) {
        return {};
    }
    return QStringLiteral("打印机“%1”已暂停：打印任务在它的队列里等待，打印机恢复后才会打印。"
                          "请不要再次打印。")
        .arg(name);
}

QString printJobRefusal(const QPrinter &printer, const QString &advice)
{
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        return {};
    }
    // Qt hands the finished document to the print system and does not say
    // whether it took it: its answer is the thread's last.
    const std::optional<QString> refused = CupsQueues::instance().lastRequestRefused();
    if (!refused) {
        return {};
    }
    PrinterChoice on;
    on.printer = printer.printerName();
    if (const QString why = printerRefusal(on, advice); !why.isEmpty()) {
        return why;
    }
    return QStringLiteral("打印机“%1”没有收下打印任务，什么也没有打印（打印系统：%2）。")
               .arg(on.printer, *refused) +
           advice;
}

namespace {

// The least margins of printer's driver, turned with the page in landscape.
QMarginsF driverMargins(QPrinter &printer)
{
    const auto leastMargins = [&printer] {
        QPageLayout layout = printer.pageLayout();
        layout.setUnits(QPageLayout::Point);
        return layout.minimumMargins();
    };
    if (printer.pageLayout().orientation() == QPageLayout::Portrait) {
        return leastMargins();
    }
    // The print system declares the margins for the upright sheet, and Qt
    // gives them so in either orientation: read them upright and turn them
    // as the printer turns the page. Where the print system does not say how
    // (no driver file), Qt's own margins for landscape hold.
    const std::optional<bool> counterClockwise =
        CupsQueues::instance().turnsLandscapeCounterClockwise(printer.printerName());
    if (!counterClockwise) {
        return leastMargins();
    }
    printer.setPageOrientation(QPageLayout::Portrait);
    const QMarginsF m = leastMargins();
    printer.setPageOrientation(QPageLayout::Landscape);
    // Turned a quarter counter-clockwise, the sheet's bottom edge is the
    // page's left and its left edge the page's top; clockwise, its top edge
    // is the page's left and its right edge the page's top.
    return *counterClockwise ? QMarginsF(m.bottom(), m.left(), m.top(), m.right())
                             : QMarginsF(m.top(), m.right(), m.bottom(), m.left());
}

} // namespace

QMarginsF printableMargins(QPrinter &printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        return {};
    }
    QMarginsF m = driverMargins(printer);
    // A driver that declares an area beyond the sheet's edges, or an area of
    // nothing, is not believed: the fields never count from off the paper.
    const QSizeF sheet = printer.pageLayout().fullRectPoints().size();
    m = QMarginsF(std::max(m.left(), 0.0), std::max(m.top(), 0.0), std::max(m.right(), 0.0),
                  std::max(m.bottom(), 0.0));
    if (m.left() + m.right() >= sheet.width()) {
        m.setLeft(0);
        m.setRight(0);
    }
    if (m.top() + m.bottom() >= sheet.height()) {
        m.setTop(0);
        m.setBottom(0);
    }
    return m;
}

QString pdfFileRefusal(const QString &path)
{
    // The database first: nothing may look into its files, not even to ask
    // whether to replace one.
    if (const QString refusal = Database::databaseFileRefusal(path); !refusal.isEmpty()) {
        return refusal;
    }
    const QFileInfo info(path);
    if (info.isDir()) {
        return QStringLiteral("%1 是一个文件夹，请另选一个文件")
            .arg(QDir::toNativeSeparators(path));
    }
    if (!info.absoluteDir().exists()) {
        return QStringLiteral("%1 所在的文件夹不存在，请另选一个文件")
            .arg(QDir::toNativeSeparators(path));
    }
    return {};
}

bool mayReplaceFile(Prompter &prompter, const QString &path)
{
    return !QFileInfo::exists(path) ||
           prompter.ask(
               QStringLiteral("%1 已经存在，要替换它吗？").arg(QDir::toNativeSeparators(path)));
}

QPageSize paperByKey(const QString &key, const QString &printer)
{
    if (key.isEmpty()) {
        return {};
    }
    if (!printer.isEmpty()) {
        const auto own = QPrinterInfo::printerInfo(printer).supportedPageSizes();
        for (const QPageSize &size : own) {
            if (size.key() == key) {
                return size;
            }
        }
    }
    for (int id = 0; id <= QPageSize::LastPageSize; ++id) {
        const QPageSize size(static_cast<QPageSize::PageSizeId>(id));
        if (size.isValid() && size.key() == key) {
            return size;
        }
    }
    return {};
}

} // namespace fin
