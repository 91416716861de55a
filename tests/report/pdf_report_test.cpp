#include "ReportTestSupport.h"
#include "platform/paint/FlexGrid.h"
#include "platform/paint/PageSurface.h"
#include "report/GridReport.h"
#include "report/PrintJob.h"
#include "support/QtPrinters.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace fin {
namespace {

// The report printed through the one-line call into a real PDF, read back as
// text the way a user would see it.
TEST(PdfReportTest, PrintsHeadingsRowsAndFootersIntoPdf)
{
    test::ReportSession rs;
    rs.organisation = QStringLiteral("示范物业管理有限公司");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    test::printJobsIntoPdf(pdf);

    FlexGrid grid;
    grid.setFont(QFont(QStringLiteral("宋体"), 9));
    grid.setCols(3);
    grid.setHeadings(
        {QStringLiteral("票据编号"), QStringLiteral("领用部门"), QStringLiteral("金额")});
    grid.setColWidth(0, 1800);
    grid.setColWidth(1, 2400);
    grid.setColWidth(2, 1500);
    grid.setColAlignment(2, FlexGrid::RightCenter);
    grid.setRowHeight(0, 300);
    std::vector<QStringList> rows;
    for (int i = 1; i <= 50; ++i) {
        rows.push_back({QStringLiteral("PJ%1").arg(i, 4, 10, QLatin1Char('0')),
                        QStringLiteral("第一管理处"), QStringLiteral("%1.00").arg(i * 10)});
    }
    grid.setDataRows(std::move(rows));

    printGridReport(rs.context(), grid, {.title = QStringLiteral("票据领用清单")});
    setPrintJobRunner({});
    ASSERT_TRUE(rs.prompter.texts().isEmpty()) << rs.prompter.lastText().toStdString();

    QString error;
    const QString text = test::pdfText(pdf, &error);
    ASSERT_FALSE(text.isEmpty()) << error.toStdString();
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 2);
    for (int p = 0; p < 2; ++p) {
        const QString &page = pages[p];
        EXPECT_TRUE(page.contains(QStringLiteral("示范物业管理有限公司")));
        EXPECT_TRUE(page.contains(QStringLiteral("票据领用清单")));
        EXPECT_TRUE(page.contains(QStringLiteral("票据编号")));
        EXPECT_TRUE(page.contains(QStringLiteral("领用部门")));
        EXPECT_TRUE(page.contains(QStringLiteral("打印日期 2011-03-05")));
        EXPECT_TRUE(page.contains(QStringLiteral("审核")));
        EXPECT_TRUE(page.contains(QStringLiteral("制单")));
        EXPECT_TRUE(page.contains(QStringLiteral("第%1页 共2页").arg(p + 1))) << page.toStdString();
    }
    EXPECT_TRUE(pages[0].contains(QStringLiteral("第一管理处")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("10.00")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("500.00")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("500.00")));
}

// The PDF's text layer is the text drawn, character for character, in both
// faces and weights: ideographs that some CJK faces map to Kangxi radicals, the
// report's own texts, and characters the first face lacks, which come from Noto.
// (pdftotext infers spaces from gaps, and the Hei face's space between two
// ideographs is too narrow for it: runs of ideographs are drawn unspaced.)
TEST(PdfReportTest, TextLayerIsTheTextDrawn)
{
    const QStringList drawn{
        QStringLiteral("日月页入金长门高见言"),
        QStringLiteral("打印日期 2026-12-12"),
        QStringLiteral("第1页 共2页"),
        QStringLiteral("审核"),
        QStringLiteral("制单"),
        QStringLiteral("票据入库金额 2026年12月12日"),
        QStringLiteral("㐀鿏"), // not in the Ming face; not in the Hei face
    };
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("faces.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    PrinterPageSurface surface(printer);
    surface.setFontSize(10.5);
    QStringList expected;
    for (const char *face : {"宋体", "微软雅黑"}) {
        surface.setFontName(QString::fromUtf8(face));
        for (const bool bold : {false, true}) {
            surface.setFontBold(bold);
            for (const QString &text : drawn) {
                surface.setCurrentX(600);
                surface.print(text);
                surface.print();
                expected << text;
            }
        }
    }
    surface.endDoc();

    QString error;
    const QString text = test::pdfText(pdf, &error);
    ASSERT_FALSE(text.isEmpty()) << error.toStdString();
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeAll(QStringLiteral("\f"));
    EXPECT_EQ(lines, expected);

    const QString fonts = test::runTool(QStringLiteral("pdffonts"), {pdf});
    for (const char *embedded : {"UMingCN", "WenQuanYiZenHei", "NotoSerifCJKsc", "NotoSansCJKsc"}) {
        EXPECT_TRUE(fonts.contains(QLatin1String(embedded))) << embedded << "\n"
                                                             << fonts.toStdString();
    }
}

// A printer that cannot start the job: the print button's call tells the user
// and returns; nothing is thrown at the window.
TEST(PdfReportTest, PrinterThatCannotStartIsReported)
{
    test::ReportSession rs;
    setPrintJobRunner([](QWidget *, const PageDrawing &draw) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QStringLiteral("/nonexistent-folder/report.pdf"));
        PrinterPageSurface surface(printer);
        draw(surface);
        return true;
    });
    FlexGrid grid;
    grid.setHeadings({QStringLiteral("票据编号")});
    grid.addRow({QStringLiteral("PJ0001")});
    EXPECT_NO_THROW(printGridReport(rs.context(), grid, {.title = QStringLiteral("清单")}));
    setPrintJobRunner({});
    // The PDF's folder is not there: said with the file's name and why.
    EXPECT_EQ(rs.prompter.texts(),
              QStringList{QStringLiteral("打印失败：无法写入文件 /nonexistent-folder/report.pdf"
                                         "（所在的文件夹不存在），没有建立这个文件。")});
}

// A print that fails half-way leaves no PDF behind.
TEST(PdfReportTest, AbortedJobLeavesNoFile)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("cut.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    {
        PrinterPageSurface surface(printer);
        surface.setCurrentX(100);
        surface.print(QStringLiteral("第一页"));
        surface.abortDoc();
        EXPECT_THROW(surface.print(QStringLiteral("more")), PrintError);
    }
    EXPECT_FALSE(QFile::exists(pdf));
}

} // namespace
} // namespace fin
