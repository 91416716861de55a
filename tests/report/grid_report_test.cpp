/*
 * Checks printGridReport and its helpers headingHeight, footerHeight and printHeading against a
 * RecordingPageSurface, which records every text and line step per page so tests can inspect
 * positions, page counts and rules. The fixture builds a three-column grid with one fixed heading
 * row of height P. It fills rows and sizes a page so that an exact number of data rows fit. A
 * scripted prompter and fixed clock make questions and the printed date predictable. Parameterised
 * suites cover paging boundaries and alignment codes; the other tests cover merged runs, hidden
 * columns, paper too narrow or too short, an empty grid and a printer that throws.
 */
#include "platform/base/Clock.h"
#include "platform/base/Prompter.h"
#include "platform/paint/FlexGrid.h"
#include "platform/paint/PageSurface.h"
#include "report/GridReport.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fin {
namespace {

using Step = RecordingPageSurface::Step;

// A recorder whose printer fails when asked for a second page.
class FailingSurface final : public RecordingPageSurface
{
public:
    using RecordingPageSurface::RecordingPageSurface;

protected:
    // Every call throws, so the first page drawn before any new page is requested survives; the
    // eight-row test reaches this only when moving past a five-row page.
    void startNewPage() override { throw PrintError(QStringLiteral("打印机缺纸")); }
};

class GridReportTest : public ::testing::Test
{
protected:
    // Row height in page units; pageFor budgets P + 45 per row, while merged-run offsets are
    // checked against P alone.
    static constexpr int P = 300;
    const QString Title = QStringLiteral("票据领用记录");
    const QString Org = QStringLiteral("示范物业管理有限公司");

    // Widths sum to 1200 + 2000 + 1500 = 4700, the default width in left(); the offsets 1200 and
    // 3200 used in rule and alignment checks also depend on them.
    void SetUp() override
    {
        grid.setFont(QFont(QStringLiteral("宋体"), 9));
        grid.setFixedRows(1);
        grid.setCols(3);
        grid.setHeadings({QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("金额")});
        grid.setColWidth(0, 1200);
        grid.setColWidth(1, 2000);
        grid.setColWidth(2, 1500);
        grid.setRowHeight(0, P);
    }

    // Rows "R1".."Rn" in column 0; column 1 from texts when given.
    void fill(int n, const QStringList &column1 = {})
    {
        // Column 1 falls back to "x" once column1 runs out, and column 2 is "i.00", so row 3 gets
        // "R3", "x", "3.00".
        std::vector<QStringList> rows;
        for (int i = 1; i <= n; ++i) {
            rows.push_back({QStringLiteral("R%1").arg(i),
                            i <= column1.size() ? column1[i - 1] : QStringLiteral("x"),
                            QStringLiteral("%1.00").arg(i)});
        }
        grid.setDataRows(std::move(rows));
    }

    // A page on which exactly rowsPerPage data rows fit (R = rowsPerPage + 1).
    QSizeF pageFor(int rowsPerPage, bool finance = true, bool subtitle = false) const
    {
        RecordingPageSurface probe;
        // Heading and footer heights vary with subtitle and finance, so a page sized without a
        // subtitle loses a row when one is printed.
        const double hh = headingHeight(probe, subtitle, QStringLiteral("宋体"), 9);
        const double fh = footerHeight(probe, finance, QStringLiteral("宋体"), 9);
        probe.setFontName(QStringLiteral("宋体"));
        probe.setFontSize(9);
        const double t1 = probe.textHeight(QStringLiteral("的"));
        // Height is the fixed heading and footer parts, four 9-point lines, and rowsPerPage + 1
        // pitches of P + 45, the extra pitch being the heading row; for five rows that is 6 × 345
        // = 2070. The 0.3 slack keeps the sum above the threshold despite rounding while staying
        // far below another pitch.
        return QSizeF(11906, hh + fh + 4 * t1 + (rowsPerPage + 1) * (P + 45) + 0.3);
    }

    // ignore is passed as hiddenColumns; IgnoredColumnsLeaveTheTable shows a value of 1 drops the
    // rightmost column.
    GridPrintResult print(PageSurface &surface, const QString &subtitle = {}, bool finance = true,
                          int ignore = 0)
    {
        return printGridReport(surface, Org, prompter, clock, grid,
                               {.title = Title,
                                .subtitle = subtitle,
                                .hiddenColumns = ignore,
                                .financeFormat = finance});
    }

    static const Step *findText(const RecordingPageSurface &s, int page, const QString &text)
    {
        // Returns the first matching text step or nullptr; pages()[page] is indexed unchecked, so
        // the page must exist.
        for (const Step &st : s.pages()[page]) {
            if (st.kind == Step::Text && st.text == text) {
                return &st;
            }
        }
        return nullptr;
    }
    // Horizontal rules starting at x on a page.
    static int rulesFrom(const RecordingPageSurface &s, int page, double x)
    {
        int n = 0;
        for (const Step &st : s.pages()[page]) {
            // Counts horizontal lines by their start point only, matched to x within 1e-6.
            n += st.kind == Step::Line && st.a.y() == st.b.y() && std::abs(st.a.x() - x) < 1e-6;
        }
        return n;
    }
    // Centres the table on the 11906-wide page: the default 4700 gives (11906 − 4700) / 2 = 3603.
    double left(double tableWidth = 4700) const { return (11906 - tableWidth) / 2; }

    ScriptedPrompter prompter;
    // Feeds the print-date text; only the date part appears in the footers checked below.
    FixedClock clock{QDateTime(QDate(2011, 3, 5), QTime(23, 59))};
    FlexGrid grid;
};

struct PagingCase
{
    // Data rows printed; rowsPerPage lists the data rows expected on each page, so its size is the
    // page count.
    int rows;
    std::vector<int> rowsPerPage;
};

// gtest uses this to show the parameter in failure messages.
void PrintTo(const PagingCase &c, std::ostream *os)
{
    *os << c.rows << " rows";
}

class GridReportPaging : public GridReportTest, public ::testing::WithParamInterface<PagingCase>
{
};

// Five rows fit a page (R = 6): N = R - 1 is one page, N = R spills one row.
TEST_P(GridReportPaging, FillsPagesAndNumbersThem)
{
    const PagingCase c = GetParam();
    fill(c.rows);
    RecordingPageSurface surface(pageFor(5));
    ASSERT_EQ(print(surface), GridPrintResult::Printed);
    ASSERT_EQ(surface.pages().size(), c.rowsPerPage.size());
    EXPECT_TRUE(surface.ended());
    const int pages = static_cast<int>(c.rowsPerPage.size());
    int row = 0;
    for (int p = 0; p < pages; ++p) {
        const QStringList texts = surface.texts(p);
        QStringList expectedRows;
        for (int k = 0; k < c.rowsPerPage[p]; ++k) {
            // row keeps counting across pages, so page 2 must continue from where page 1 stopped.
            expectedRows << QStringLiteral("R%1").arg(++row);
        }
        // Keeps only "R<n>" cell texts, checking both which rows land on the page and their order.
        EXPECT_EQ(texts.filter(QRegularExpression(QStringLiteral("^R\\d+$"))), expectedRows);
        // Every page repeats organisation, title and the three headings first, in this order.
        EXPECT_EQ(texts.mid(0, 5), (QStringList{Org, Title, QStringLiteral("编号"),
                                                QStringLiteral("名称"), QStringLiteral("金额")}));
        EXPECT_TRUE(texts.contains(QStringLiteral("第%1页 共%2页").arg(p + 1).arg(pages)));
        EXPECT_TRUE(texts.contains(QStringLiteral("打印日期 2011-03-05")));
        EXPECT_TRUE(texts.contains(QStringLiteral("审核                制单              ")));
    }
}

// Cases straddle the five-row boundary: 5 fills one page, 6 spills one row, 10 fills two, 11
// spills to a third.
INSTANTIATE_TEST_SUITE_P(Slots, GridReportPaging,
                         ::testing::Values(PagingCase{1, {1}}, PagingCase{5, {5}},
                                           PagingCase{6, {5, 1}}, PagingCase{10, {5, 5}},
                                           PagingCase{11, {5, 5, 1}}),
                         [](const auto &info) { return std::to_string(info.param.rows) + "rows"; });

// The heading's lines stack from the top of the page; the heading row begins
// one report-font line below them (two with a subtitle); its left rules reach
// 45 below the row, the closing rule on the right ends at the row.
TEST_F(GridReportTest, HeadingRowSitsBelowTheHeadingLines)
{
    RecordingPageSurface probe;
    probe.setFontName(QStringLiteral("宋体"));
    probe.setFontSize(16);
    probe.setFontBold(true);
    const double bold = probe.textHeight();
    probe.setFontBold(false);
    const double regular = probe.textHeight();
    probe.setFontSize(9);
    const double report = probe.textHeight();
    // Without a subtitle the heading is one and a half bold 16-point lines plus one regular line.
    EXPECT_DOUBLE_EQ(headingHeight(probe, false, QStringLiteral("宋体"), 9), bold * 1.5 + regular);

    // Where the heading lines end, built from the heights measured above; the heading row then
    // starts one 9-point line lower, or two with a subtitle.
    const double y0 = bold + regular / 2 + regular + regular;
    for (const bool subtitle : {false, true}) {
        RecordingPageSurface page;
        const double top = y0 + report * (subtitle ? 2 : 1);
        // printHeading draws at left x 1000 and returns the y just below the heading row.
        EXPECT_DOUBLE_EQ(printHeading(page, Org, Title, subtitle ? QStringLiteral("副") : QString(),
                                      QStringLiteral("宋体"), 9, grid, 0, 1000),
                         top + P)
            << subtitle;
        int left = 0;
        int closing = 0;
        for (const Step &st : page.pages()[0]) {
            if (st.kind == Step::Line && st.a.x() == st.b.x()) {
                EXPECT_DOUBLE_EQ(st.a.y(), top);
                // 1000 + 4700 is the table's right edge; only this vertical rule stops at the
                // row's bottom.
                if (st.a.x() == 1000 + 4700) {
                    ++closing;
                    EXPECT_DOUBLE_EQ(st.b.y(), top + P);
                } else {
                    ++left;
                    EXPECT_DOUBLE_EQ(st.b.y(), top + P + 45);
                }
            }
        }
        // One left rule per column.
        EXPECT_EQ(left, 3);
        EXPECT_EQ(closing, 1);
        const Step *org = findText(page, 0, Org);
        ASSERT_TRUE(org);
        EXPECT_DOUBLE_EQ(org->a.y(), 0);
        EXPECT_TRUE(org->bold);
    }
}

TEST_F(GridReportTest, SubtitleAndFinanceFormatCostRows)
{
    fill(5);
    // A page for five rows without subtitle; a subtitle takes room for a row.
    RecordingPageSurface plain(pageFor(5, true, false));
    print(plain, QStringLiteral("日期范围：2011-03-01-2011-03-31"));
    EXPECT_EQ(plain.pages().size(), 2u);
    // The subtitle comes straight after organisation and title.
    EXPECT_EQ(plain.texts(0)[2], QStringLiteral("日期范围：2011-03-01-2011-03-31"));
    // Without the finance line the footer is a line shorter: the rows fit.
    RecordingPageSurface noFinance(pageFor(5, true, false));
    print(noFinance, {}, false);
    EXPECT_EQ(noFinance.pages().size(), 1u);
    // With finance off the sign-off text is absent from every page.
    EXPECT_FALSE(noFinance.allTexts().join(u'|').contains(QStringLiteral("审核")));
}

TEST_F(GridReportTest, MergedColumnPrintsRunsOnce)
{
    grid.setMergeCol(1, true);
    fill(7, {QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("B"),
             QStringLiteral("A"), QString(), QString()});
    RecordingPageSurface surface(pageFor(20));
    print(surface);
    const QStringList texts = surface.texts(0);
    // Three consecutive A rows print one A; the A after B starts a new run.
    EXPECT_EQ(texts.count(QStringLiteral("A")), 2); // the run of three, then the lone A
    EXPECT_EQ(texts.count(QStringLiteral("B")), 1);
    // The run's text is centred in its three slots: one row pitch below row 1's.
    const Step *run = findText(surface, 0, QStringLiteral("A"));
    const Step *r1 = findText(surface, 0, QStringLiteral("R1"));
    ASSERT_TRUE(run && r1);
    // The run spans rows 1 to 3, so its text sits on row 2, one pitch P below R1.
    EXPECT_NEAR(run->a.y() - r1->a.y(), P, 1e-6);
    // Top rules of column 1: heading, the run, B, A and the two empty cells.
    EXPECT_EQ(rulesFrom(surface, 0, left() + 1200), 6);
    // Left-edge rules: one for the heading, one per row, one closing the table.
    EXPECT_EQ(rulesFrom(surface, 0, left()), 1 + 7 + 1); // heading, seven rows, footer
}

TEST_F(GridReportTest, RunReachingPageEndStartsAgainOnNextPage)
{
    grid.setMergeCol(1, true);
    fill(5, {QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("A"),
             QStringLiteral("B")});
    // Three rows per page cut the four-A run after row 3; page 2 prints A again for row 4.
    RecordingPageSurface surface(pageFor(3));
    print(surface);
    ASSERT_EQ(surface.pages().size(), 2u);
    EXPECT_EQ(surface.texts(0).count(QStringLiteral("A")), 1);
    EXPECT_EQ(surface.texts(1).count(QStringLiteral("A")), 1);
    // Page 1, column 1: the heading rule and the single run rule.
    EXPECT_EQ(rulesFrom(surface, 0, left() + 1200), 2);
}

struct AlignCase
{
    int alignment;
    bool right;
};

void PrintTo(const AlignCase &c, std::ostream *os)
{
    *os << "alignment " << c.alignment;
}

class GridReportAlignment : public GridReportTest, public ::testing::WithParamInterface<AlignCase>
{
};

TEST_P(GridReportAlignment, OnlySevenAlignsRight)
{
    grid.setColAlignment(2, GetParam().alignment);
    fill(1);
    RecordingPageSurface surface(pageFor(5));
    print(surface);
    const Step *amount = findText(surface, 0, QStringLiteral("1.00"));
    ASSERT_TRUE(amount);
    RecordingPageSurface probe;
    probe.setFontName(QStringLiteral("宋体"));
    probe.setFontSize(9);
    // Column 2 starts at left() + 1200 + 2000 = 6803; right-aligned text ends 45 short of the
    // column's right edge, other codes start 45 in, at 6848.
    const double x0 = left() + 3200;
    const double expected =
        GetParam().right ? x0 + 1500 - probe.textWidth(QStringLiteral("1.00")) - 45 : x0 + 45;
    EXPECT_NEAR(amount->a.x(), expected, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Codes, GridReportAlignment,
                         ::testing::Values(AlignCase{7, true}, AlignCase{4, false},
                                           AlignCase{9, false}, AlignCase{8, false}),
                         [](const auto &info) {
                             return "alignment" + std::to_string(info.param.alignment);
                         });

TEST_F(GridReportTest, IgnoredColumnsLeaveTheTable)
{
    fill(2);
    RecordingPageSurface surface(pageFor(5));
    print(surface, {}, true, 1);
    const QStringList texts = surface.texts(0);
    EXPECT_FALSE(texts.contains(QStringLiteral("金额")));
    EXPECT_FALSE(texts.contains(QStringLiteral("1.00")));
    EXPECT_TRUE(texts.contains(QStringLiteral("名称")));
    // The narrower table is centred and closed on the right of column 1.
    const double l = left(3200);
    EXPECT_EQ(rulesFrom(surface, 0, l), 1 + 2 + 1); // heading, two rows, footer
    bool closed = false;
    for (const Step &st : surface.pages()[0]) {
        // The closing vertical rule lies at 4353 + 3200 = 7553.
        closed |= st.kind == Step::Line && st.a.x() == l + 3200 && st.b.x() == l + 3200;
    }
    EXPECT_TRUE(closed);
}

TEST_F(GridReportTest, TooNarrowPaperAsks)
{
    fill(2);
    for (int c = 0; c < 3; ++c) {
        // Three columns of 5000 make a 15000-wide table, wider than the 11906 page.
        grid.setColWidth(c, 5000);
    }
    const QString question =
        QStringLiteral("纸张宽度不够，请设置更宽的纸张或把纸张改成横向打印\n是否要修改打印设置？");

    // Answering yes means the user will change settings: nothing is drawn and the document is not
    // ended.
    prompter.answer({true});
    RecordingPageSurface declined(pageFor(5));
    EXPECT_EQ(print(declined), GridPrintResult::Declined);
    EXPECT_EQ(prompter.lastText(), question);
    EXPECT_TRUE(declined.pages()[0].empty());
    EXPECT_FALSE(declined.ended());

    // Answering no prints anyway, with the table overhanging both sides from x = −1547.
    prompter.answer({false});
    RecordingPageSurface wide(pageFor(5));
    EXPECT_EQ(print(wide), GridPrintResult::Printed);
    EXPECT_EQ(rulesFrom(wide, 0, (11906 - 15000) / 2.0), 1 + 2 + 1);
}

TEST_F(GridReportTest, EmptyGridPrintsHeadingPage)
{
    RecordingPageSurface surface(pageFor(5));
    // An empty grid still yields one page with headings, numbered as page 1 of 1.
    EXPECT_EQ(print(surface), GridPrintResult::Printed);
    const QStringList texts = surface.allTexts();
    EXPECT_EQ(surface.pages().size(), 1u);
    EXPECT_TRUE(texts.contains(QStringLiteral("编号")));
    EXPECT_TRUE(texts.contains(QStringLiteral("第1页 共1页")));
    EXPECT_FALSE(texts.join(u'|').contains(QStringLiteral("第0页")));
    EXPECT_TRUE(surface.ended());
}

TEST_F(GridReportTest, PageTooShortForOneRowIsRefused)
{
    fill(3);
    QSizeF page = pageFor(1);
    // Removing one pitch leaves room for the heading row only, so the report is refused with one
    // message.
    page.setHeight(page.height() - (P + 45)); // R = 1: no row fits
    RecordingPageSurface surface(page);
    EXPECT_EQ(print(surface), GridPrintResult::PageTooShort);
    EXPECT_TRUE(surface.pages()[0].empty());
    EXPECT_EQ(prompter.texts().size(), 1);
    EXPECT_TRUE(prompter.lastText().contains(QStringLiteral("纸张高度不够")));
}

TEST_F(GridReportTest, PrinterFailureDropsTheDocument)
{
    fill(8);
    FailingSurface surface(pageFor(5));
    // The error reaches the caller, and the surface is aborted rather than ended.
    EXPECT_THROW(print(surface), PrintError);
    EXPECT_TRUE(surface.aborted());
    EXPECT_FALSE(surface.ended());
}

} // namespace
} // namespace fin
