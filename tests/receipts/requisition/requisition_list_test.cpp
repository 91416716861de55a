/*
 * Tests DrawRequisitionList, which lays out a receipt requisition list on a PageSurface under one
 * of three RequisitionListLayout variants: window, record and preview. One test prints into a real
 * PDF and reads it back through pdftotext. The others draw onto a RecordingPageSurface, which
 * keeps every text step with its position, page by page. Those tests check alignment under the
 * heading words, page breaks before the bottom edge, the gaps between cells and the record total.
 * Font substitutions are installed once for the suite, before any drawing.
 */
#include "platform/paint/Fonts.h"
#include "platform/paint/PageSurface.h"
#include "receipts/requisition/RequisitionList.h"
#include "report/ReportTestSupport.h"
#include "support/QtPrinters.h"

#include <QFontMetricsF>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <gtest/gtest.h>

namespace fin {
namespace {

// The CJK faces share glyphs between ideographs and radicals, and a PDF's text
// map may name the radical (⽤ for 用, ⻔ for 门): fold those back, and only
// those, before comparing.
QString readable(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        // 0x2E80 to 0x2FDF spans the CJK radicals supplement and Kangxi radicals blocks; every
        // character outside it passes through unchanged.
        const bool radical = c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF;
        if (!radical) {
            out += c;
        } else if (c.unicode() == 0x2EDA) {
            out += QStringLiteral("页");
        } else if (c.unicode() == 0x2ED4) {
            out += QStringLiteral("门");
        } else {
            // NFKC maps Kangxi radicals to their ideographs, so the remaining radicals go through
            // it.
            out += QString(c).normalized(QString::NormalizationForm_KC);
        }
    }
    return out;
}

// Book numbers as the desk makes them: year, "-", eight digits.
QString bookNumber(int i)
{
    // For example, i = 7 gives 2011-00000007. bookNumbers relies on this fixed prefix and width.
    return QStringLiteral("2011-%1").arg(i, 8, 10, QLatin1Char('0'));
}

RequisitionListValues values(int rows)
{
    // The header values are fixed, and each row has 50 copies at 12.5. The total is set rather
    // than summed, so it reads 750.00 (60 × 12.5) whatever the row count.
    RequisitionListValues v;
    v.department = QStringLiteral(" 财务部");
    v.recipient = QStringLiteral("赵磊");
    v.date = QStringLiteral("2011-05-03");
    v.number = QStringLiteral("<保存时自动生成>");
    for (int i = 1; i <= rows; ++i) {
        v.rows.push_back({QString::number(i), QStringLiteral("收款收据"), bookNumber(i),
                          QStringLiteral("2011-03-02"), QStringLiteral("000001-000050"),
                          QStringLiteral("50"), QStringLiteral("1"), QStringLiteral("12.5")});
    }
    v.total = QStringLiteral("750.00");
    v.printDate = QStringLiteral("2011-05-03");
    return v;
}

QStringList bookNumbers(const QString &text)
{
    QStringList out;
    // The pattern only matches numbers up to 9999, which is enough for the row counts here.
    // Matches come back in text order, so comparing the lists also checks the row order.
    const QRegularExpression re(QStringLiteral("2011-0000\\d{4}"));
    for (auto it = re.globalMatch(text); it.hasNext();) {
        out << it.next().captured();
    }
    return out;
}

class RequisitionListTest : public ::testing::Test
{
protected:
    // Runs once before any test in the suite draws text.
    static void SetUpTestSuite() { installFontSubstitutions(); }
};

// The window printout into a real PDF: title, header values, heading, rows in
// order with none lost at a page end, the total and the footer.
TEST_F(RequisitionListTest, PrintsIntoPdfWithoutLosingRows)
{
    QTemporaryDir dir;
    // 3 rows fill part of one page, while 50 and 60 reach the per-page limit and must spill onto a
    // second page.
    for (const int rows : {3, 50, 60}) {
        SCOPED_TRACE(rows);
        const QString pdf = dir.filePath(QStringLiteral("list%1.pdf").arg(rows));
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageSize(QPageSize(QPageSize::A4));
            PrinterPageSurface surface(printer);
            DrawRequisitionList(surface, RequisitionListLayout::window(), values(rows));
        }
        QString error;
        // -layout keeps the page's columns apart, "-" sends the text to standard output, and pages
        // are then split on form feeds.
        const QString text =
            readable(test::runTool(QStringLiteral("pdftotext"),
                                   {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &error));
        // An empty result means the tool produced nothing, and error then holds what runTool
        // reported.
        ASSERT_FALSE(text.isEmpty()) << error.toStdString();
        const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        const QString &first = pages.first();
        EXPECT_TRUE(first.contains(QStringLiteral("票据领用清单")));
        // The layout text runs blanks together.
        EXPECT_TRUE(first.contains(QRegularExpression(QStringLiteral("领用部门：\\s*财务部"))));
        EXPECT_TRUE(first.contains(QStringLiteral("赵磊")));
        EXPECT_TRUE(first.contains(QStringLiteral("2011-05-03")));
        EXPECT_TRUE(first.contains(QStringLiteral("<保存时自动生成>")));
        EXPECT_TRUE(first.contains(QStringLiteral("可用票据起始号")));
        // The amount 12.5 is printed with two decimals.
        EXPECT_TRUE(first.contains(QStringLiteral("12.50")));
        QStringList expected;
        for (int i = 1; i <= rows; ++i) {
            expected << bookNumber(i);
        }
        EXPECT_EQ(bookNumbers(text), expected);
        // At most 50 rows a page; the total and the footer close the last page.
        for (const QString &page : pages) {
            EXPECT_LE(bookNumbers(page).size(), 50);
        }
        // 50 rows and more need at least a second page.
        EXPECT_GE(pages.size(), rows >= 50 ? 2 : 1);
        EXPECT_TRUE(pages.last().contains(QRegularExpression(QStringLiteral("合计\\s+750\\.00"))));
        EXPECT_TRUE(pages.last().contains(QStringLiteral("打印日期 2011-05-03")));
        EXPECT_TRUE(pages.last().contains(QStringLiteral("签字：")));
    }
}

// Cells start under their heading words; 份数 and 金额 end under theirs, and
// so does the total.
TEST_F(RequisitionListTest, CellsLineUpUnderTheHeading)
{
    RecordingPageSurface page;
    const RequisitionListLayout layout = RequisitionListLayout::record();
    DrawRequisitionList(page, layout, values(1));
    ASSERT_TRUE(page.ended());
    // The checks measure with 宋体 at 10.5 points, so x positions can be compared against text
    // advances.
    const QFontMetricsF fm(PageSurface::fontFor(QStringLiteral("宋体"), 10.5, false));
    auto width = [&](const QString &t) { return fm.horizontalAdvance(t); };
    // Finds the first text step on page 0 whose text matches exactly. A missing text records a
    // failure and returns a default step.
    auto stepOf = [&](const QString &text) {
        for (const auto &s : page.pages()[0]) {
            if (s.kind == s.Text && s.text == text) {
                return s;
            }
        }
        ADD_FAILURE() << text.toStdString();
        return RecordingPageSurface::Step{};
    };
    const QString &c2 = layout.heading;
    // A left-aligned cell starts at the advance of the heading text before its word.
    EXPECT_NEAR(stepOf(bookNumber(1)).a.x(), width(c2.left(c2.indexOf("入库编号"))), 0.01);
    EXPECT_NEAR(stepOf(QStringLiteral("2011-03-02")).a.x(), width(c2.left(c2.indexOf("入库时间"))),
                0.01);
    // A right-aligned cell ends where its word ends, which is the index of 份数 plus its two
    // characters.
    EXPECT_NEAR(stepOf(QStringLiteral("50")).a.x() + width(QStringLiteral("50")),
                width(c2.left(c2.indexOf("份数") + 2)), 0.01);
    // The amount ends where the whole heading ends.
    EXPECT_NEAR(stepOf(QStringLiteral("12.50")).a.x() + width(QStringLiteral("12.50")), width(c2),
                0.01);
    const QString total = QStringLiteral("合计             750.00");
    EXPECT_NEAR(stepOf(total).a.x() + width(total), width(c2), 0.01);
    EXPECT_DOUBLE_EQ(stepOf(QStringLiteral("票据领用清单")).a.y(), 500);
}

// On a short page a row that would cross the bottom edge starts the next page,
// and the total and footer never run off the last one; the preview draws every
// row down its one page and ends no document.
TEST_F(RequisitionListTest, BreaksBeforeTheBottomEdge)
{
    // A page only 6000 tall forces 45 rows onto more than two pages.
    RecordingPageSurface shortPage(QSizeF(11906, 6000));
    DrawRequisitionList(shortPage, RequisitionListLayout::window(), values(45));
    const QFontMetricsF fm(PageSurface::fontFor(QStringLiteral("宋体"), 10.5, false));
    EXPECT_GT(shortPage.pages().size(), 2u);
    for (const auto &p : shortPage.pages()) {
        for (const auto &s : p) {
            if (s.kind == s.Text) {
                // The top of each text plus the font's line height must stay within the page
                // height.
                EXPECT_LE(s.a.y() + fm.height(), 6000.0) << s.text.toStdString();
            }
        }
    }
    QStringList expected;
    for (int i = 1; i <= 45; ++i) {
        expected << bookNumber(i);
    }
    EXPECT_EQ(bookNumbers(shortPage.allTexts().join(' ')), expected);
    // The total lands on the last recorded page.
    EXPECT_TRUE(shortPage.texts(int(shortPage.pages().size()) - 1)
                    .contains(QStringLiteral("合计             750.00")));

    // The preview layout draws all 60 rows onto its one page and never ends the document, so
    // ended() stays false.
    RecordingPageSurface preview(QSizeF(11906, 6000));
    DrawRequisitionList(preview, RequisitionListLayout::preview(), values(60));
    EXPECT_EQ(preview.pages().size(), 1u);
    EXPECT_FALSE(preview.ended());
    EXPECT_EQ(bookNumbers(preview.allTexts().join(' ')).size(), 60);
}

// Every printout keeps its cells apart on real books (13-character book
// numbers, long type names, large amounts): no cell runs into the next, the
// cells still start (or end) under their heading words, and the total still
// ends under 金额.
TEST_F(RequisitionListTest, CellsNeverRunTogether)
{
    // values(0) keeps the header and total with no rows, and three long rows are added below.
    RequisitionListValues v = values(0);
    const QStringList types = {QStringLiteral("定额发票(10元)"), QStringLiteral("增值税普通发票"),
                               QStringLiteral("装修押金收据(停用)")};
    for (int i = 0; i < types.size(); ++i) {
        v.rows.push_back({QString::number(i + 1), types[i], bookNumber(i + 1),
                          QStringLiteral("2026-11-07"), QStringLiteral("00300001-00300100"),
                          QStringLiteral("100"), QStringLiteral("300001"),
                          QStringLiteral("123456.78")});
    }
    v.total = QStringLiteral("370370.34");
    const QFontMetricsF fm(PageSurface::fontFor(QStringLiteral("宋体"), 10.5, false));
    auto width = [&](const QString &t) { return fm.horizontalAdvance(t); };
    // Neighbouring cells must stay at least one space apart.
    const QString gap = QStringLiteral(" ");
    struct Case
    {
        const char *what;
        RequisitionListLayout layout;
    } cases[] = {{"window", RequisitionListLayout::window()},
                 {"record", RequisitionListLayout::record()},
                 {"preview", RequisitionListLayout::preview()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordingPageSurface page;
        DrawRequisitionList(page, c.layout, v);
        const auto &steps = page.pages()[0];
        // Where a heading word stands, in whichever piece of the heading it was drawn.
        auto wordX = [&](const QString &word) {
            for (const auto &s : steps) {
                if (s.kind == s.Text && s.text.contains(word)) {
                    // The word's x is the piece's x plus the advance of the piece's text before
                    // the word.
                    return s.a.x() + width(s.text.left(s.text.indexOf(word)));
                }
            }
            ADD_FAILURE() << word.toStdString();
            return 0.0;
        };
        for (int i = 0; i < types.size(); ++i) {
            SCOPED_TRACE(i + 1);
            // The row is found by its book number's y; every text step on that same y belongs to
            // the row.
            double y = -1;
            for (const auto &s : steps) {
                if (s.kind == s.Text && s.text == bookNumber(i + 1)) {
                    y = s.a.y();
                }
            }
            ASSERT_GE(y, 0);
            std::vector<RecordingPageSurface::Step> cells;
            for (const auto &s : steps) {
                if (s.kind == s.Text && s.a.y() == y) {
                    cells.push_back(s);
                }
            }
            // Eight cells: sequence, type, book number, date, range, copies, start number and
            // amount, in left-to-right order once sorted.
            ASSERT_EQ(cells.size(), 8u);
            std::sort(cells.begin(), cells.end(),
                      [](const auto &a, const auto &b) { return a.a.x() < b.a.x(); });
            // Each cell's end plus one space must not pass the next cell's start; 0.01 allows for
            // rounding.
            for (size_t k = 0; k + 1 < cells.size(); ++k) {
                EXPECT_LE(cells[k].a.x() + width(cells[k].text) + width(gap),
                          cells[k + 1].a.x() + 0.01)
                    << cells[k].text.toStdString() << " runs into "
                    << cells[k + 1].text.toStdString();
            }
            // The preview is only checked for gaps, not for alignment under the heading words.
            if (std::string(c.what) != "preview") {
                EXPECT_NEAR(cells[1].a.x(), wordX(QStringLiteral("票据类型")), 0.01);
                EXPECT_NEAR(cells[2].a.x(), wordX(QStringLiteral("入库编号")), 0.01);
                EXPECT_NEAR(cells[3].a.x(), wordX(QStringLiteral("入库时间")), 0.01);
                EXPECT_NEAR(cells[4].a.x(), wordX(QStringLiteral("编号范围")), 0.01);
                EXPECT_NEAR(cells[5].a.x() + width(cells[5].text),
                            wordX(QStringLiteral("份数")) + width(QStringLiteral("份数")), 0.01);
                EXPECT_NEAR(cells[6].a.x(), wordX(QStringLiteral("可用票据起始号")), 0.01);
                EXPECT_NEAR(cells[7].a.x() + width(cells[7].text),
                            wordX(QStringLiteral("金额")) + width(QStringLiteral("金额")), 0.01);
            }
        }
        const QString total = QStringLiteral("合计             370370.34");
        double totalEnd = -1;
        double amountEnd = -1;
        for (const auto &s : steps) {
            if (s.kind == s.Text && s.text == total) {
                totalEnd = s.a.x() + width(total);
            }
            if (s.kind == s.Text && s.text == QStringLiteral("123456.78")) {
                amountEnd = s.a.x() + width(s.text);
            }
        }
        // Outside the preview, the total ends exactly where the amount column ends.
        if (std::string(c.what) != "preview") {
            EXPECT_NEAR(totalEnd, amountEnd, 0.01);
        }
        // The amount must not run past the page's scale width.
        EXPECT_LE(amountEnd, page.scaleWidth());
    }
}

// The record printout totals the amounts as printed.
TEST_F(RequisitionListTest, RecordTotalAddsPrintedAmounts)
{
    auto v = values(0);
    for (const char *amount : {"1", "2.5", "3.333"}) {
        v.rows.push_back({"1", "收款收据", "2011-00000001", "2011-03-02", "1-50", "50", "1",
                          QString::fromLatin1(amount)});
    }
    // Printed as 1.00, 2.50 and 3.33, the three amounts add to 6.83.
    v.total = printedAmountTotal(v.rows);
    EXPECT_EQ(v.total, "6.83");
    RecordingPageSurface page;
    DrawRequisitionList(page, RequisitionListLayout::record(), v);
    const QStringList texts = page.allTexts();
    for (const char *printed : {"1.00", "2.50", "3.33"}) {
        EXPECT_TRUE(texts.contains(QString::fromLatin1(printed))) << printed;
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("合计             6.83")));
    // An empty row list totals "0.00" rather than an empty string.
    EXPECT_EQ(printedAmountTotal({}), "0.00");
}

} // namespace
} // namespace fin
