/*
 * Checks that a PrinterChoice stored in a settings file under a key reads back equal from a fresh
 * store over that file, and that an empty store loads the default choice. It also checks that
 * applying a PDF choice to a QPrinter sets the PDF format, the file name, the paper and the
 * orientation. pdfChoice builds the PDF-bound choices that both tests use.
 */
#include "platform/files/SettingsStore.h"
#include "report/PrinterChoice.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace fin {
namespace {

// The printer name is left at its default, so only the PDF file, paper and orientation differ from
// a default choice.
PrinterChoice pdfChoice(const QString &file, QPageSize::PageSizeId paper,
                        QPageLayout::Orientation orientation)
{
    PrinterChoice c;
    c.pdfFile = file;
    c.paper = QPageSize(paper);
    c.orientation = orientation;
    return c;
}

// A choice stored in the settings file reads back the same from a new store
// over that file, as the next session of the desk reads it.
TEST(PrinterChoice, ReadsBackFromTheSettingsFileInALaterSession)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Rodeduri2011.ini"));
    PrinterChoice printer;
    // This name and the file names below carry semicolons, an equals sign, backslashes and
    // non-ASCII text, and each must come back unchanged through the ini file.
    printer.printer = QStringLiteral("财务室 HP; 2楼");
    printer.paper = QPageSize(QPageSize::A5);
    const std::vector<PrinterChoice> choices = {
        pdfChoice(dir.filePath(QStringLiteral("凭证 2026=1;a\\b.pdf")), QPageSize::A4,
                  QPageLayout::Landscape),
        pdfChoice(QStringLiteral("C:\\凭证\\12月.pdf"), QPageSize::B5, QPageLayout::Portrait),
        printer,
        PrinterChoice{},
    };
    for (const PrinterChoice &choice : choices) {
        {
            // The inner scope ends the writing store before a second store opens the same file, as
            // a later session would.
            QtSettingsStore settings(ini);
            choice.store(settings, QStringLiteral("VoucherPrinter"));
        }
        const QtSettingsStore later(ini);
        EXPECT_EQ(PrinterChoice::load(later, QStringLiteral("VoucherPrinter")), choice)
            << choice.pdfFile.toStdString() << choice.printer.toStdString();
    }
    MemorySettingsStore empty;
    EXPECT_EQ(PrinterChoice::load(empty, QStringLiteral("VoucherPrinter")), PrinterChoice{});
}

TEST(PrinterChoice, SetsUpThePrinterWithoutOpeningTheFile)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    pdfChoice(pdf, QPageSize::A5, QPageLayout::Landscape).applyTo(printer);
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(printer.outputFileName(), pdf);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A5);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    // applyTo must leave the output file uncreated.
    EXPECT_FALSE(QFile::exists(pdf));
}

} // namespace
} // namespace fin
