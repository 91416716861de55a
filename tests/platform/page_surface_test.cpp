#include "platform/paint/PageSurface.h"
#include "support/ExternalTools.h"
#include "support/PageSurfaceChecks.h"
#include "support/QtPrinters.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace fin {
namespace {

using Step = RecordingPageSurface::Step;

// The printer model: positions in the current scale, a printed text moves one
// line down and back to the left edge, and the page is measured in the scale.
TEST(PageSurfaceTest, ScaleModesAndPrintingMoveTheSamePage)
{
    RecordingPageSurface page(QSizeF(11906, 16838));
    EXPECT_DOUBLE_EQ(page.scaleWidth(), 11906);
    page.setScaleMode(PageSurface::Millimetres);
    EXPECT_NEAR(page.scaleWidth(), 210.0, 0.01);
    EXPECT_NEAR(page.scaleHeight(), 297.0, 0.01);

    page.setFontName(QStringLiteral("宋体"));
    page.setFontSize(12);
    const double lineMm = page.textHeight();
    page.setCurrentX(20);
    page.setCurrentY(30);
    page.print(QStringLiteral("金额"));
    EXPECT_DOUBLE_EQ(page.currentX(), 0);
    EXPECT_DOUBLE_EQ(page.currentY(), 30 + lineMm);
    page.print(); // an empty line only moves
    EXPECT_DOUBLE_EQ(page.currentY(), 30 + 2 * lineMm);
    page.line(10, 10, 200, 10);

    ASSERT_EQ(page.pages()[0].size(), 2u);
    const Step &text = page.pages()[0][0];
    EXPECT_NEAR(text.a.x(), 20 * 1440 / 25.4, 1e-6); // kept in twips
    EXPECT_NEAR(text.a.y(), 30 * 1440 / 25.4, 1e-6);
    EXPECT_EQ(text.fontSize, 12);
    const Step &rule = page.pages()[0][1];
    EXPECT_NEAR(rule.b.x(), 200 * 1440 / 25.4, 1e-6);

    // Measures follow the scale: the same text is 1440/25.4 times wider in twips.
    const double mm = page.textWidth(QStringLiteral("合计"));
    page.setScaleMode(PageSurface::Twips);
    EXPECT_NEAR(page.textWidth(QStringLiteral("合计")), mm * 1440 / 25.4, 1e-6);
    page.setFontBold(true);
    EXPECT_GT(page.textWidth(QStringLiteral("合计")), 0);

    page.newPage();
    EXPECT_EQ(page.pages().size(), 2u);
    EXPECT_DOUBLE_EQ(page.currentY(), 0);
    page.endDoc();
    EXPECT_TRUE(page.ended());
}

// The printer's page is its printable area; nothing reaches the printer until
// something is drawn.
TEST(PageSurfaceTest, PrinterPageIsThePrintableArea)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QStringLiteral("/nonexistent-folder/never.pdf"));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    PrinterPageSurface surface(printer);
    surface.setScaleMode(PageSurface::Millimetres);
    EXPECT_NEAR(surface.scaleWidth(), 190, 0.5);
    EXPECT_NEAR(surface.scaleHeight(), 277, 0.5);
    EXPECT_FALSE(surface.started());
    // A job that cannot start says so instead of drawing into nothing.
    EXPECT_THROW(surface.print(QStringLiteral("x")), PrintError);
}

// 宋体 is printed in the Ming face, whose line is about as tall as the original
// face's 1.0 em: a line of 宋体 is at most 1.1 em on paper and in the
// recorder (the preview's page is tried with the preview), in both weights,
// so 50 lines of 10.5 pt fit an A4 page as the printed lists are laid out.
// 微软雅黑 stays near its original 1.32 em.
TEST(PageSurfaceTest, LinesStayNearTheOriginalFacesHeightOnEverySurface)
{
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("lines.pdf")));
    printer.setPageSize(QPageSize(QPageSize::A4));
    PrinterPageSurface paper(printer);
    RecordingPageSurface recorder;
    const struct
    {
        const char *name;
        PageSurface &surface;
    } surfaces[] = {{"PDF printer", paper}, {"recorder", recorder}};
    for (const auto &[name, surface] : surfaces) {
        SCOPED_TRACE(name);
        test::expectLinesNearTheFacesHeight(surface);
    }
    paper.endDoc();

    // The PDF holds the 50 lines, as drawn, on its one page.
    QString error;
    const QString text = test::pdfText(printer.outputFileName(), &error);
    ASSERT_FALSE(text.isEmpty()) << error.toStdString();
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 1);
    const QStringList lines = pages[0].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 50);
    EXPECT_EQ(lines[0], QStringLiteral("第1行 票据领用清单"));
    EXPECT_EQ(lines[49], QStringLiteral("第50行 票据领用清单"));
}

} // namespace
} // namespace fin
