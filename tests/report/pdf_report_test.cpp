#include "ReportTestSupport.h"
#include "platform/FlexGrid.h"
#include "platform/PageSurface.h"
#include "report/GridReport.h"
#include "report/PrintJob.h"
#include "support/QtPrinters.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace fin {
namespace {

// The CJK fonts share glyphs between ideographs and radicals, and the PDF's
// text map names the radical for some of them (⽇ for 日, ⻚ for 页): fold
// them back before comparing.
QString readable(QString text)
{
    text = text.normalized(QString::NormalizationForm_KC);
    text.replace(QChar(0x2EDA), QStringLiteral("页"));
    text.replace(QChar(0x2ED4), QStringLiteral("门"));
    return text;
}

// The report printed through the one-line call into a real PDF, read back as
// text the way a user would see it.
TEST(PdfReportTest, PrintsHeadingsRowsAndFootersIntoPdf)
{
    test::ReportSession rs;
    rs.organisation = QStringLiteral("示范物业管理有限公司");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    setPrintJobRunner([&](QWidget *, const PageDrawing &draw) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        PrinterPageSurface surface(printer);
        draw(surface);
        surface.endDoc();
        return true;
    });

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

    网格打印(rs.context(), grid, 1, QStringLiteral("票据领用清单"), QString(), true, 0);
    setPrintJobRunner({});
    ASSERT_TRUE(rs.prompter.texts().isEmpty()) << rs.prompter.lastText().toStdString();

    QString error;
    const QString text =
        readable(test::runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}, &error));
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
        EXPECT_TRUE(page.contains(QStringLiteral("第%1页 共2页").arg(p + 1))) << page.toStdString();
    }
    EXPECT_TRUE(pages[0].contains(QStringLiteral("第一管理处")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("10.00")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("500.00")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("500.00")));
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
    EXPECT_NO_THROW(网格打印(rs.context(), grid, 1, QStringLiteral("清单"), QString(), true, 0));
    setPrintJobRunner({});
    EXPECT_EQ(rs.prompter.texts(), QStringList{QStringLiteral("打印失败：打印机无法开始打印")});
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
