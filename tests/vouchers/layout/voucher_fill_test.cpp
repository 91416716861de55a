// Filling a voucher page and replaying it on the recorder: where every text
// lands, in millimetres, with CJK texts whose characters are one em wide.
#include "../VoucherFixtures.h"
#include "vouchers/collection/CollectionVoucher.h"
#include "vouchers/payment/PaymentVoucher.h"

#include <gtest/gtest.h>

using namespace fin;
using namespace fin::test;

namespace {

const double Em9 = 9 * 20 / TwipsPerMm; // one CJK character at 9 pt, mm

CollectionLine line(const QString &summary, const QString &name, const char *credit,
                    const char *debit)
{
    return {summary, QStringLiteral("6001"), name, Money::fromText(QString::fromLatin1(credit)),
            Money::fromText(QString::fromLatin1(debit))};
}

CollectionVoucherEntry entry()
{
    CollectionVoucherEntry e;
    e.voucherId = 1;
    e.number = QStringLiteral("305");
    e.date = QDate(2024, 5, 6);
    e.department = QStringLiteral("翠湖花园管理处");
    e.method = QStringLiteral("现金");
    e.attachments = QStringLiteral("3");
    e.maker = QStringLiteral("制单人：赵磊");
    e.creditTotalLine = QStringLiteral("贷方总计：150.50元");
    e.debitTotalLine = QStringLiteral("借方总计：150.50元");
    return e;
}

} // namespace

TEST(VoucherFill, CollectionPageLandsAtItsMillimetres)
{
    const auto layout = demoLikeLayout();
    VoucherPage page(layout, VoucherKind::Collection);
    CollectionPage data{QStringLiteral("305-02"),
                        {line(QStringLiteral("收费"), QStringLiteral("主营业务收入"), "100", ""),
                         line(QStringLiteral("一二三四五六七八九十"),
                              QStringLiteral("一二三四五六七八九十"), "50.5", "150.5")}};
    fillCollectionPage(page, data, entry());
    RecordingPageSurface rec;
    printVoucherPage(page, rec);
    ASSERT_EQ(rec.pages().size(), 1u);
    EXPECT_TRUE(rec.ended());
    const double h = paperLineHeight();

    // Header slots: label, colon, value at the slot's corner; 收/付款方式 and
    // 报销人 are hidden, unknown keys keep their text.
    const auto header = only(rec, QStringLiteral("凭证类型:收款凭证"));
    EXPECT_MM(mm(header.a.x()), 10);
    EXPECT_MM(mm(header.a.y()), 17);
    EXPECT_EQ(header.fontSize, 10);
    only(rec, QStringLiteral("凭证日期:2024-05-06"));
    only(rec, QStringLiteral("凭证编号:305-02"));
    only(rec, QStringLiteral("收款方式:现金"));
    only(rec, QStringLiteral("附件张数:3"));
    only(rec, QStringLiteral("制单人：赵磊"));
    only(rec, QStringLiteral("审批:"));
    EXPECT_TRUE(stepsWithText(rec, QStringLiteral("收/付款方式")).empty());
    EXPECT_TRUE(stepsWithText(rec, QStringLiteral("报销人")).empty());
    only(rec, QStringLiteral("税额"));

    // A one-line cell: column edge + 1, row edge + 2, the key slot's size.
    const auto cell = only(rec, QStringLiteral("收费"));
    EXPECT_MM(mm(cell.a.x()), 11);
    EXPECT_MM(mm(cell.a.y()), 40);
    EXPECT_EQ(cell.fontSize, 10);
    // Two lines: on screen row edge + 0.5 at 9 pt; the print splits 30 / 3.175 - 1
    // = 8.45 -> 8 characters, each line 0.5 mm lower again.
    const PageElement &two = *page.rows[1].cells[0];
    EXPECT_MM(two.top, 46.5);
    EXPECT_EQ(two.size, 9);
    EXPECT_MM(two.height, 2 * h);
    const auto first = only(rec, QStringLiteral("一二三四五六七八"));
    const auto second = stepsWithText(rec, QStringLiteral("九十"));
    // (Column 3, 32 mm wide, splits the same text after 9 characters.)
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(stepsWithText(rec, QStringLiteral("一二三四五六七八九")).size(), 1u);
    EXPECT_MM(mm(first.a.y()), 47);
    EXPECT_MM(mm(second[0].a.y()), 46.5 + h + 0.5);
    EXPECT_EQ(first.fontSize, 9);
    // Column 3 sits 0.3 mm below its row edge.
    EXPECT_MM(page.rows[1].cells[2]->top, 46.3);

    // Amounts end on the column's right edge; an empty row's 合计 reads 0.00.
    const auto debit = stepsWithText(rec, QStringLiteral("150.50"));
    ASSERT_EQ(debit.size(), 4u); // row 2 debit, totals of columns 4, 5 and 7
    const PageElement &amount = *page.rows[1].amounts[0];
    EXPECT_MM(amount.left + amount.width, 118);
    EXPECT_MM(amount.top, 46 + 2.25);
    EXPECT_EQ(page.rows[6].amounts[3]->text, QStringLiteral("0.00"));
    EXPECT_EQ(page.rows[6].amounts[0]->text, QString());
    EXPECT_FALSE(page.rows[6].cells[0]->visible);
    // Total figures on the row of 合计(大写), ending at columns 4, 5 and 7.
    for (int i = 0; i < 3; ++i) {
        const PageElement &t = page.totals[i];
        EXPECT_TRUE(t.visible);
        EXPECT_EQ(t.text, QStringLiteral("150.50"));
        EXPECT_MM(t.top, 96);
        EXPECT_MM(t.left + t.width, (std::array<double, 3>{118, 144, 184}[i]));
    }
    only(rec, QStringLiteral("合计(大写):壹佰伍拾圆伍角"));
    // Total lines under 审批: one text height and 1 mm apart.
    const auto d = only(rec, QStringLiteral("借方总计：150.50元"));
    const auto c = only(rec, QStringLiteral("贷方总计：150.50元"));
    EXPECT_MM(mm(d.a.x()), 10);
    EXPECT_MM(mm(d.a.y()), 116 + h + 1);
    EXPECT_MM(mm(c.a.y()), 116 + 2 * (h + 1));
    // The total lines print last; ruled lines after the amounts.
    EXPECT_EQ(rec.pages()[0].back().text, QStringLiteral("贷方总计：150.50元"));
}

TEST(VoucherFill, TwoLineBoundaryIsStrictlyWider)
{
    // A column exactly as wide as "宽" and five characters at 9 pt.
    const QString five = QStringLiteral("一二三四五");
    auto l = std::make_shared<VoucherLayout>();
    const double w = paperTextWidth(QStringLiteral("宽") + five);
    EXPECT_MM(w, 6 * Em9);
    l->lines = {{0, 0, 0, 0, 50, 1}, {0, w, 0, w, 50, 1}};
    for (double y = 10; y <= 50; y += 5) {
        l->lines.push_back({0, 0, y, w, y, 1});
    }
    l->fields.push_back({0, QStringLiteral("摘要"), 0, 0, 10, QStringLiteral("宋体"), 12, false});
    l->buildGrid();
    VoucherPage page(l, VoucherKind::Collection);
    page.placeTextCell(1, 1, five);
    EXPECT_EQ(page.rows[0].cells[0]->size, 12);
    EXPECT_MM(page.rows[0].cells[0]->top, 17);
    EXPECT_MM(page.rows[0].cells[0]->width, w - 1.25);
    page.placeTextCell(1, 1, five + QStringLiteral("六"));
    EXPECT_EQ(page.rows[0].cells[0]->size, 9);
    EXPECT_MM(page.rows[0].cells[0]->top, 15.5);
    // Back to one line: its size returns, its height stays.
    page.placeTextCell(1, 1, QStringLiteral("一"));
    EXPECT_EQ(page.rows[0].cells[0]->size, 12);
    EXPECT_MM(page.rows[0].cells[0]->height, 2 * paperLineHeight());
    page.placeTextCell(1, 1, QStringLiteral("   "));
    EXPECT_FALSE(page.rows[0].cells[0]->visible);
}

TEST(VoucherFill, PrintCellSplitRule)
{
    struct Case
    {
        double width, measured;
        int chars, expected;
    };
    const Case cases[] = {
        {30, 45, 12, 7},  // 30 / 3.75 - 1 = 7
        {30, 19.2, 6, 6}, // 8.375 -> 8, limited to the 6 characters
        {7.5, 10, 10, 6}, // 6.5 -> 6 (half to even)
        {8.5, 10, 10, 8}, // 7.5 -> 8
        {0, 10, 4, 0},    // a column 0 mm wide: all on the second line
        {30, 0, 0, 0},    // an empty text
    };
    for (const Case &c : cases) {
        EXPECT_EQ(firstLineCharacters(c.width, c.measured, c.chars), c.expected)
            << c.width << " " << c.measured << " " << c.chars;
    }
}

TEST(VoucherFill, TwoLineCellKeepsCharactersOutsideTheBasicPlaneWhole)
{
    // Rare characters of names, each two UTF-16 units, in the summary (30 mm)
    // and the account name (32 mm): each cell's two printed lines split
    // between characters, never inside one.
    QString rare;
    for (int i = 0; i < 12; ++i) {
        rare += QString::fromUcs4(U"\U00020BB7");
    }
    VoucherPage page(demoLikeLayout(), VoucherKind::Collection);
    fillCollectionPage(page, {QStringLiteral("305-01"), {line(rare, rare, "1", "")}}, entry());
    RecordingPageSurface rec;
    printVoucherPage(page, rec);
    QStringList parts;
    for (const QString &t : rec.texts(0)) {
        if (t.contains(QChar(0xD842)) || t.contains(QChar(0xDFB7))) {
            EXPECT_TRUE(t.isValidUtf16()) << t.size() << " units";
            parts << t;
        }
    }
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0] + parts[1], rare);
    EXPECT_EQ(parts[2] + parts[3], rare);
}

namespace {

// Characters a reader sees as one though they are several code points: a
// family joined by zero-width joiners, a flag, a thumb with its skin tone, a
// letter with two combining marks, a smiley with its emoji selector.
const QStringList CombinedCharacters = {
    QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467"),
    QString::fromUcs4(U"\U0001F1E8\U0001F1F3"),
    QString::fromUcs4(U"\U0001F44D\U0001F3FD"),
    QString::fromUcs4(U"e\u0301\u0323"),
    QString::fromUcs4(U"\u263A\uFE0F"),
};

// A cell text of combined characters between CJK ones, shift CJK characters
// first, and the places in it where a character ends.
struct CombinedText
{
    QString text;
    std::vector<qsizetype> ends;
};

CombinedText combinedText(int shift)
{
    CombinedText c;
    const auto add = [&c](const QString &character) {
        c.text += character;
        c.ends.push_back(c.text.size());
    };
    for (int i = 0; i < shift; ++i) {
        add(QStringLiteral("摘"));
    }
    for (int round = 0; round < 2; ++round) {
        for (const QString &character : CombinedCharacters) {
            add(character);
            add(QStringLiteral("费"));
        }
    }
    return c;
}

// The two printed lines of a split cell: the consecutive texts that make it up.
std::optional<std::pair<QString, QString>> printedSplit(const RecordingPageSurface &rec,
                                                        const QString &text)
{
    const QStringList texts = rec.texts(0);
    for (qsizetype i = 0; i + 1 < texts.size(); ++i) {
        if (!texts[i].isEmpty() && !texts[i + 1].isEmpty() && texts[i] + texts[i + 1] == text) {
            return std::make_pair(texts[i], texts[i + 1]);
        }
    }
    return std::nullopt;
}

} // namespace

// 摘要 and 科目名称 cells too long for one line, on collection and payment
// vouchers, the split moved across every combined character: each printed
// line ends where a character ends, never inside one.
TEST(VoucherFill, TwoLineCellKeepsCombinedCharactersWhole)
{
    for (const VoucherKind kind : {VoucherKind::Collection, VoucherKind::Payment}) {
        for (int shift = 0; shift < 12; ++shift) {
            SCOPED_TRACE(QStringLiteral("%1 shift %2")
                             .arg(kind == VoucherKind::Payment ? "payment" : "collection")
                             .arg(shift)
                             .toStdString());
            const CombinedText summary = combinedText(shift);
            const CombinedText name = combinedText(shift + 1);
            VoucherPage page(demoLikeLayout(), kind);
            if (kind == VoucherKind::Collection) {
                fillCollectionPage(page,
                                   {QStringLiteral("305-01"),
                                    {{summary.text, QStringLiteral("6001"), name.text,
                                      Money::fromText(QStringLiteral("1")), Money()}}},
                                   entry());
            } else {
                PaymentVoucherData form;
                form.formFound = true;
                form.lines = {{QStringLiteral("6602"), summary.text, name.text,
                               Money::fromText(QStringLiteral("1")), Money()}};
                fillPaymentPage(page, form);
            }
            RecordingPageSurface rec;
            printVoucherPage(page, rec);
            for (const CombinedText *cell : {&summary, &name}) {
                const auto split = printedSplit(rec, cell->text);
                ASSERT_TRUE(split.has_value()) << cell->text.toStdString();
                EXPECT_NE(std::find(cell->ends.begin(), cell->ends.end(), split->first.size()),
                          cell->ends.end())
                    << "line 1: " << split->first.toStdString()
                    << "\nline 2: " << split->second.toStdString();
            }
        }
    }
}

TEST(VoucherFill, HiddenLastSlotLendsItsFontToCellsAndAmounts)
{
    auto layout = demoLikeLayout();
    layout->fields.push_back(
        {0, QStringLiteral("报销人"), 150, 120, 20, QStringLiteral("宋体"), 18, true});
    VoucherPage page(layout, VoucherKind::Collection);
    std::vector<CollectionLine> lines;
    for (int i = 0; i < 7; ++i) {
        lines.push_back(line(QStringLiteral("收费"), QStringLiteral("收入"), "1", "2"));
    }
    // The last text cell (row 7, column 3) prints in two lines at 9 pt.
    lines[6].accountName = QStringLiteral("一二三四五六七八九十");
    fillCollectionPage(page, {QStringLiteral("9-01"), lines}, entry());
    RecordingPageSurface rec;
    printVoucherPage(page, rec);
    EXPECT_TRUE(stepsWithText(rec, QStringLiteral("报销人")).empty());
    // The first cell was measured in 18 pt bold: "收费" (12.7 mm) still fits 30 mm.
    const auto cells = stepsWithText(rec, QStringLiteral("收费"));
    ASSERT_EQ(cells.size(), 7u);
    EXPECT_EQ(cells[0].fontSize, 10);
    EXPECT_TRUE(cells[0].bold);
    // Amounts and totals: the slot's name and weight at the last cell's 9 pt.
    const auto amounts = stepsWithText(rec, QStringLiteral("2.00"));
    ASSERT_FALSE(amounts.empty());
    for (const auto &a : amounts) {
        EXPECT_EQ(a.fontSize, 9);
        EXPECT_TRUE(a.bold);
    }
    const auto total = stepsWithText(rec, QStringLiteral("贷方总计：150.50元"));
    ASSERT_EQ(total.size(), 1u);
    EXPECT_TRUE(total[0].bold);
}

TEST(VoucherFill, RuledLinesKeepTheirPenWidth)
{
    auto layout = demoLikeLayout();
    layout->lines[0].w = 3;
    VoucherPage page(layout, VoucherKind::Collection);
    RecordingPageSurface rec;
    printVoucherPage(page, rec);
    std::vector<int> widths;
    for (const auto &s : rec.pages()[0]) {
        if (s.kind == RecordingPageSurface::Step::Line) {
            widths.push_back(s.penWidth);
        }
    }
    ASSERT_EQ(widths.size(), layout->lines.size());
    EXPECT_EQ(widths[0], 3);
    EXPECT_EQ(widths[1], 1);
}

// A slot's text that is longer than the room before the next shown field on
// its line stops there, in whole characters; the next field prints whole. A
// hidden next field, or one on another line, takes no room.
TEST(VoucherFill, ALongSlotTextStopsWhereTheNextFieldOnItsLineStarts)
{
    const QString longName = QStringLiteral("翠湖花园第二期物业管理处维修基金专户管理组");
    struct Case
    {
        const char *what;
        std::size_t slot;
        QString text;
        std::size_t next; // the field after it on its line
        QString nextText;
        bool nextShown;
        double room; // mm up to the next shown field; 0: none
    };
    const std::vector<Case> cases{
        {"department before 收/付款方式", 3, QStringLiteral("核算单位:") + longName, 4,
         QStringLiteral("付款方式:现金"), true, 68},
        {"报销人 before 制单人", 15, QStringLiteral("报销人:") + longName, 16,
         QStringLiteral("制单人:赵磊"), true, 40},
        {"next field hidden: up to 附件张数", 3, QStringLiteral("核算单位:") + longName, 4,
         QStringLiteral("付款方式:现金"), false, 130},
        {"short text", 3, QStringLiteral("核算单位:翠湖"), 4, QStringLiteral("付款方式:现金"), true,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VoucherPage page(demoLikeLayout(), VoucherKind::Payment);
        page.setSlotText(c.slot, c.text);
        page.setSlotText(c.next, c.nextText);
        page.slotTexts[c.next].visible = c.nextShown;
        RecordingPageSurface rec;
        printVoucherPage(page, rec);
        QString printed;
        for (const auto &s : rec.pages().at(0)) {
            if (s.kind == RecordingPageSurface::Step::Text && !s.text.isEmpty() &&
                c.text.startsWith(s.text) &&
                std::abs(mm(s.a.y()) - page.slotTexts[c.slot].top) < 0.01) {
                printed = s.text;
            }
        }
        const double width = measureTextWidth(printed, QStringLiteral("宋体"), 10, false);
        if (c.room == 0 || measureTextWidth(c.text, QStringLiteral("宋体"), 10, false) <= c.room) {
            EXPECT_EQ(printed, c.text);
        } else {
            ASSERT_LT(printed.size(), c.text.size());
            EXPECT_LE(width, c.room + 1e-9);
            EXPECT_GT(measureTextWidth(c.text.left(printed.size() + 1), QStringLiteral("宋体"), 10,
                                       false),
                      c.room);
        }
        EXPECT_EQ(stepsWithText(rec, c.nextText).size(), c.nextShown ? 1u : 0u);
    }
}

// A text clipped at the next field is cut between characters as a reader sees
// them: a family emoji joined by zero-width joiners, a letter with its
// combining accent, a character outside the Basic Multilingual Plane print
// whole or not at all.
TEST(VoucherFill, AClippedTextIsCutBetweenWholeCharacters)
{
    const std::vector<std::pair<const char *, QString>> units{
        {"family emoji", QStringLiteral(u"\U0001F468\u200D\U0001F469\u200D\U0001F467")},
        {"e with acute accent", QStringLiteral(u"e\u0301")},
        {"supplementary ideograph", QStringLiteral(u"\U00020BB7")},
        {"flag of two regional indicators", QStringLiteral(u"\U0001F1E8\U0001F1F3")},
        {"emoji with a skin tone", QStringLiteral(u"\U0001F44D\U0001F3FD")},
        {"joined emoji with a skin tone", QStringLiteral(u"\U0001F469\U0001F3FD\u200D\U0001F4BB")},
        {"Han character with a variation selector", QStringLiteral(u"\u845B\U000E0100")},
    };
    const QString lead = QStringLiteral("核算单位:");
    for (const auto &[what, unit] : units) {
        SCOPED_TRACE(what);
        VoucherPage page(demoLikeLayout(), VoucherKind::Payment);
        const QString text = lead + unit.repeated(80);
        page.setSlotText(3, text);
        page.setSlotText(4, QStringLiteral("付款方式:现金"));
        RecordingPageSurface rec;
        printVoucherPage(page, rec);
        QString printed;
        for (const auto &s : rec.pages().at(0)) {
            if (s.kind == RecordingPageSurface::Step::Text && s.text.startsWith(lead)) {
                printed = s.text;
            }
        }
        ASSERT_GT(printed.size(), lead.size());
        ASSERT_LT(printed.size(), text.size());
        EXPECT_EQ((printed.size() - lead.size()) % unit.size(), 0) << printed.toStdString();
    }

    // The cut itself, measured in code units.
    const auto units16 = [](const QString &t) { return double(t.size()); };
    const QString family = units[0].second; // 8 code units
    EXPECT_EQ(fittingStart(QStringLiteral("ab") + family, 9, units16), QStringLiteral("ab"));
    EXPECT_EQ(fittingStart(QStringLiteral("ab") + family, 10, units16),
              QStringLiteral("ab") + family);
    EXPECT_EQ(fittingStart(family + family, 15, units16), family);
    EXPECT_EQ(fittingStart(family, 7, units16), QString());
}
