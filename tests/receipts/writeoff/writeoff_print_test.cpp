#include "platform/paint/PageSurface.h"
#include "receipts/writeoff/WriteOffPrinting.h"
#include "report/PrintJob.h"
#include "report/ReportTestSupport.h"

#include <QFontMetricsF>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace fin {
namespace {

// Book numbers of digits: the text layer of the current CJK face keeps digits
// after digits.
QString book(int i)
{
    return QStringLiteral("2099-%1").arg(i, 5, 10, QLatin1Char('0'));
}

WriteOffListSheet listSheet(int rows)
{
    WriteOffListSheet s;
    s.department = QStringLiteral("11 翠湖花园管理处");
    s.date = QDate(2026, 6, 15);
    s.number = QStringLiteral("00007");
    const int widths[] = {1800, 1400, 1200, 1300, 1300, 600, 900, 700, 700, 1300, 900, 1300};
    double left = 1000; // 序 and 选择
    const char *headings[] = {"票据本（箱）编号", "票据类型",     "领用日期", "票据起始号码",
                              "票据终止号码",     "份数",         "已开票数", "作废数",
                              "未用数",           "开票金额合计", "未收款数", "未收款金额合计"};
    for (int i = 0; i < 12; ++i) {
        s.columnLeft[i] = left;
        s.headings[i] = QString::fromUtf8(headings[i]);
        left += widths[i];
    }
    for (int i = 1; i <= rows; ++i) {
        s.rows.push_back({book(i), QStringLiteral("收款收据"), QStringLiteral("2026-04-01"),
                          QStringLiteral("10350001"), QStringLiteral("10350050"),
                          QStringLiteral("50"), QStringLiteral("48"), QStringLiteral("2"),
                          QStringLiteral("0"), QStringLiteral("%1.00").arg(1000 + i),
                          QStringLiteral("0"), QStringLiteral("0.00")});
    }
    s.totals = {QStringLiteral("2880"),     QStringLiteral("120"), QStringLiteral("0"),
                QStringLiteral("61830.00"), QStringLiteral("0"),   QStringLiteral("0.00")};
    s.printDate = QDate(2026, 6, 16);
    return s;
}

WriteOffRecordSheet recordSheet(int lines)
{
    WriteOffRecordSheet s;
    s.header.number = QStringLiteral("00007");
    s.header.date = QDate(2026, 6, 15);
    s.header.departmentName = QStringLiteral("翠湖花园管理处");
    s.header.operatorName = QStringLiteral("李丽");
    s.header.issuedAmount = Money::fromCents(12345600);
    for (int i = 1; i <= lines; ++i) {
        WriteOffRecordLine l;
        l.typeName = QStringLiteral("收款收据");
        l.bookNumber = book(i);
        l.stockInDate = QDate(2026, 3, 1);
        l.firstNumber = QStringLiteral("10350001");
        l.lastNumber = QStringLiteral("10350050");
        l.copies = QStringLiteral("50");
        l.issued = QStringLiteral("48");
        l.issuedAmount = i % 3 ? Money::fromCents(100000 + i).toVariant() : QVariant();
        s.lines.push_back(l);
    }
    s.printDate = QDate(2026, 6, 16);
    return s;
}

// The text layer of the Noto CJK faces names some ideographs by their
// radicals (⽇ for 日): texts are compared in compatibility form on both sides.
QString readable(QString text)
{
    text = text.normalized(QString::NormalizationForm_KC);
    text.replace(QChar(0x2EDA), QStringLiteral("页"));
    text.replace(QChar(0x2ED4), QStringLiteral("门"));
    return text;
}

// Prints into a PDF (A4 unless told) and returns the text of its pages.
QStringList printToPdf(const PageDrawing &draw, QPageLayout::Orientation orientation,
                       QPageSize::PageSizeId paper = QPageSize::A4)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(paper));
        printer.setPageOrientation(orientation);
        PrinterPageSurface surface(printer);
        draw(surface);
        surface.endDoc();
    }
    QString error;
    QString text = test::runTool(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &error);
    EXPECT_FALSE(text.isEmpty()) << error.toStdString();
    return readable(text).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
}

int occurrences(const QString &text, const QString &word)
{
    return static_cast<int>(text.count(word));
}

// No text of the document reaches below its page's bottom edge.
void expectInsidePages(const RecordingPageSurface &s, double height)
{
    for (size_t p = 0; p < s.pages().size(); ++p) {
        for (const auto &step : s.pages()[p]) {
            if (step.kind != RecordingPageSurface::Step::Text) {
                continue;
            }
            const QFontMetricsF m(PageSurface::fontFor(step.fontName, step.fontSize, step.bold));
            EXPECT_LE(step.a.y() + m.height(), height + 0.5)
                << "page " << p << ": " << step.text.toStdString();
        }
    }
}

// The write-off list of 60 books runs over landscape pages, the headings on
// each, every book once, the totals and the signature line at the end.
TEST(WriteOffListPrint, ContinuesOnNewPagesUnderTheHeadings)
{
    const WriteOffListSheet sheet = listSheet(60);
    const QStringList pages =
        printToPdf([&](PageSurface &p) { drawWriteOffList(p, sheet); }, QPageLayout::Landscape);
    ASSERT_GE(pages.size(), 2);
    const QString all = pages.join(QLatin1Char('\n'));
    for (int i = 1; i <= 60; ++i) {
        EXPECT_EQ(occurrences(all, book(i)), 1) << book(i).toStdString();
    }
    EXPECT_EQ(occurrences(pages[0], readable(QStringLiteral("票据核销清单"))), 1);
    EXPECT_TRUE(pages[0].contains(readable(QStringLiteral("11 翠湖花园管理处"))));
    EXPECT_TRUE(pages[0].contains(readable(QStringLiteral("2026/06/15"))));
    EXPECT_TRUE(pages[0].contains(readable(QStringLiteral("00007"))));
    for (const QString &page : pages) {
        EXPECT_TRUE(page.contains(readable(QStringLiteral("票据本（箱）编号"))));
        EXPECT_TRUE(page.contains(readable(QStringLiteral("未收款金额合计"))));
    }
    EXPECT_TRUE(pages.last().contains(readable(QStringLiteral("61830.00"))));
    EXPECT_TRUE(pages.last().contains(readable(QStringLiteral("打印日期 2026-06-16"))));
    EXPECT_TRUE(pages.last().contains(readable(QStringLiteral("签字："))));

    for (int rows : {0, 1, 23, 24, 25, 60}) {
        RecordingPageSurface recorder(QSizeF(16000, 11000));
        drawWriteOffList(recorder, listSheet(rows));
        expectInsidePages(recorder, 11000);
        const QString texts = recorder.allTexts().join(QLatin1Char('\n'));
        EXPECT_EQ(occurrences(texts, QStringLiteral("2099-")), rows);
        EXPECT_TRUE(texts.contains(QStringLiteral("签字："))) << rows;
    }
}

// The book numbers printed on each page of a recorded document, in order.
std::vector<QStringList> booksByPage(const RecordingPageSurface &s)
{
    std::vector<QStringList> pages;
    for (int p = 0; p < static_cast<int>(s.pages().size()); ++p) {
        pages.push_back(s.texts(p).filter(QStringLiteral("2099-")));
    }
    return pages;
}

// The printout of a record starts a new page after 50 lines or before a line
// that would cross the bottom edge, whichever comes first: on a page 16,439
// twips high (A4's printable height) 45 fit under the title and the header,
// on one 23,811 twips high (A3) 50. The totals and the footer follow the last
// line, and take it along to the next page where they would not stand under
// it: no room left, or the page already holding 50 lines.
TEST(WriteOffRecordPrint, BreaksAfterFiftyLinesOrAtTheBottomEdge)
{
    const struct
    {
        double height;
        int lines;
        std::vector<int> perPage;
    } cases[] = {
        {16439, 1, {1}},           {16439, 44, {43, 1}},       {16439, 45, {44, 1}},
        {16439, 46, {45, 1}},      {16439, 50, {45, 5}},       {16439, 80, {45, 35}},
        {16439, 95, {45, 49, 1}},  {16439, 96, {45, 50, 1}},   {16439, 97, {45, 50, 2}},
        {16439, 100, {45, 50, 5}}, {16439, 130, {45, 50, 35}}, {23811, 49, {49}},
        {23811, 50, {49, 1}},      {23811, 51, {50, 1}},       {23811, 100, {50, 49, 1}},
        {23811, 101, {50, 50, 1}}, {23811, 130, {50, 50, 30}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 lines on %2").arg(c.lines).arg(c.height).toStdString());
        RecordingPageSurface recorder(QSizeF(11000, c.height));
        drawWriteOffRecordPrintout(recorder, recordSheet(c.lines));
        expectInsidePages(recorder, c.height);
        const std::vector<QStringList> pages = booksByPage(recorder);
        std::vector<int> perPage;
        QStringList inOrder;
        for (const QStringList &books : pages) {
            perPage.push_back(static_cast<int>(books.size()));
            inOrder += books;
        }
        EXPECT_EQ(perPage, c.perPage);
        QStringList expected;
        for (int i = 1; i <= c.lines; ++i) {
            expected << book(i);
        }
        EXPECT_EQ(inOrder, expected);
        const QString last = recorder.texts(static_cast<int>(pages.size()) - 1).join(QString());
        EXPECT_TRUE(last.contains(QStringLiteral("123456.00")));
        EXPECT_TRUE(last.contains(QStringLiteral("签字：")));
    }

    // On real paper: 100 books on A4 and 130 on A3.
    const struct
    {
        QPageSize::PageSizeId paper;
        int lines;
        std::vector<int> perPage;
    } printed[] = {
        {QPageSize::A4, 100, {44, 50, 6}},
        {QPageSize::A3, 130, {50, 50, 30}},
    };
    for (const auto &c : printed) {
        SCOPED_TRACE(c.lines);
        const WriteOffRecordSheet sheet = recordSheet(c.lines);
        const QStringList pages =
            printToPdf([&](PageSurface &p) { drawWriteOffRecordPrintout(p, sheet); },
                       QPageLayout::Portrait, c.paper);
        std::vector<int> perPage;
        for (const QString &page : pages) {
            perPage.push_back(occurrences(page, QStringLiteral("2099-")));
        }
        EXPECT_EQ(perPage, c.perPage);
        EXPECT_TRUE(pages.last().contains(readable(QStringLiteral("签字："))));
    }

    // On the printer: every book once, the title and the header once, the
    // total and the footer after the last line.
    const WriteOffRecordSheet sheet = recordSheet(120);
    const QStringList pages = printToPdf(
        [&](PageSurface &p) { drawWriteOffRecordPrintout(p, sheet); }, QPageLayout::Portrait);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(occurrences(pages[0], QStringLiteral("2099-")), 44);
    EXPECT_EQ(occurrences(pages[1], QStringLiteral("2099-")), 50);
    EXPECT_EQ(occurrences(pages[2], QStringLiteral("2099-")), 26);
    const QString all = pages.join(QLatin1Char('\n'));
    for (int i = 1; i <= 120; ++i) {
        EXPECT_EQ(occurrences(all, book(i)), 1) << book(i).toStdString();
    }
    EXPECT_EQ(occurrences(all, readable(QStringLiteral("票据核销清单"))), 1);
    EXPECT_TRUE(pages[0].contains(readable(QStringLiteral("翠湖花园管理处"))));
    EXPECT_TRUE(pages[0].contains(readable(QStringLiteral("李丽"))));
    // A Null amount prints as 0.00; the total is the record's own amount.
    EXPECT_TRUE(pages[0].contains(readable(QStringLiteral("0.00"))));
    EXPECT_TRUE(pages.last().contains(readable(QStringLiteral("123456.00"))));
    EXPECT_TRUE(pages.last().contains(readable(QStringLiteral("打印日期 2026-06-16"))));

    // A short page, and a record without lines.
    for (int lines : {0, 1, 30, 51}) {
        SCOPED_TRACE(lines);
        RecordingPageSurface recorder(QSizeF(11000, 9000));
        drawWriteOffRecordPrintout(recorder, recordSheet(lines));
        expectInsidePages(recorder, 9000);
        int seen = 0;
        for (const QStringList &books : booksByPage(recorder)) {
            seen += static_cast<int>(books.size());
        }
        EXPECT_EQ(seen, lines);
        const QStringList last = recorder.texts(static_cast<int>(recorder.pages().size()) - 1);
        EXPECT_TRUE(last.join(QString()).contains(QStringLiteral("签字：")));
    }
}

// The preview draws every line of the record on its one (growing) page.
TEST(WriteOffRecordPrint, PreviewShowsEveryLineOnItsPage)
{
    RecordingPageSurface page(QSizeF(11906, 16441));
    drawWriteOffRecordPreview(page, recordSheet(80));
    ASSERT_EQ(page.pages().size(), 1u);
    const QStringList texts = page.texts(0);
    EXPECT_EQ(texts.first(), QStringLiteral("票据核销记录"));
    EXPECT_EQ(texts.filter(QStringLiteral("2099-")).size(), 80);
    EXPECT_TRUE(texts.contains(QStringLiteral("合计             123456.00")));
    EXPECT_TRUE(texts.contains(QStringLiteral("1000.01")));
}

// A long type name (the demo's 增值税普通发票) stays clear of the book number
// after it, in the preview as in the printout.
TEST(WriteOffRecordPrint, TypeNamesStayClearOfTheBookNumber)
{
    WriteOffRecordSheet sheet = recordSheet(2);
    sheet.lines[0].typeName = QStringLiteral("增值税普通发票");
    sheet.lines[1].typeName = QStringLiteral("定额发票(10元)");
    const std::function<void(PageSurface &, const WriteOffRecordSheet &)> drawings[] = {
        drawWriteOffRecordPreview, drawWriteOffRecordPrintout};
    for (const auto &draw : drawings) {
        RecordingPageSurface page(QSizeF(11906, 16441));
        draw(page, sheet);
        for (const WriteOffRecordLine &l : sheet.lines) {
            const RecordingPageSurface::Step *type = nullptr;
            const RecordingPageSurface::Step *number = nullptr;
            for (const RecordingPageSurface::Step &s : page.pages().front()) {
                type = s.text == l.typeName ? &s : type;
                number = s.text == l.bookNumber ? &s : number;
            }
            ASSERT_TRUE(type && number) << l.typeName.toStdString();
            page.setFontName(type->fontName);
            page.setFontSize(type->fontSize);
            EXPECT_LT(type->a.x() + page.textWidth(type->text), number->a.x())
                << l.typeName.toStdString();
        }
    }
}

} // namespace
} // namespace fin
