#include "PrinterChoice.h"

#include "platform/SettingsStore.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace fin {

namespace {

const QString kPrinter = QStringLiteral("Printer");
const QString kPdfFile = QStringLiteral("PdfFile");
const QString kPaper = QStringLiteral("Paper");
const QString kOrientation = QStringLiteral("Orientation");
const QString kLandscape = QStringLiteral("Landscape");
const QString kPortrait = QStringLiteral("Portrait");

} // namespace

void PrinterChoice::applyTo(QPrinter &p) const
{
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
    }
    if (paper.isValid()) {
        p.setPageSize(paper);
    }
    p.setPageOrientation(orientation);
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

void PrinterChoice::store(SettingsStore &settings, const QString &section) const
{
    settings.setValue(section, kPrinter, toPdf() ? QString() : printer);
    settings.setValue(section, kPdfFile, pdfFile);
    settings.setValue(section, kPaper, paper.isValid() ? paper.key() : QString());
    settings.setValue(section, kOrientation,
                      orientation == QPageLayout::Landscape ? kLandscape : kPortrait);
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
