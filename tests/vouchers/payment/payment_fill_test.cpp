// Filling a payment voucher page from a form made by hand, with no database:
// which cells, payee lines, totals and approval lines land where.
#include "../VoucherFixtures.h"
#include "vouchers/layout/VoucherApprovals.h"
#include "vouchers/payment/PaymentVoucher.h"

#include <gtest/gtest.h>

using namespace fin;
using namespace fin::test;

namespace {

PaymentLine line(const QString &summary, const char *amount, const char *tax)
{
    return {QStringLiteral("6602"), summary, QStringLiteral("管理费用"),
            Money::fromText(QString::fromLatin1(amount)),
            Money::fromText(QString::fromLatin1(tax))};
}

PaymentVoucherData cashForm()
{
    PaymentVoucherData d;
    d.formFound = true;
    d.date = QDate(2024, 4, 2);
    d.number = QStringLiteral("付-7");
    d.method = QStringLiteral("现金");
    d.claimant = QStringLiteral("张三");
    d.cardNumber = QStringLiteral("6222001");
    d.counterpartName = QStringLiteral("恒达公司");
    d.counterpartAccount = QStringLiteral("95588");
    d.counterpartBank = QStringLiteral("工商银行");
    d.maker = QStringLiteral("李丽");
    d.department = QStringLiteral("翠湖花园管理处");
    d.sheets = Money::fromText(QStringLiteral("3"));
    d.iconLineId = 12;
    d.lines = {line(QStringLiteral("差旅费"), "10.005", "0.005"),
               line(QStringLiteral("交通费"), "10.005", "0.005")};
    d.approvals = QStringList{QStringLiteral("财务部 王建国"), QStringLiteral("工程部 马骏")};
    return d;
}

const PageElement &slot(const VoucherPage &page, const QString &key)
{
    return page.slotTexts.at(page.lastSlot(key));
}

} // namespace

TEST(PaymentFill, CashFormLandsAtItsMillimetres)
{
    VoucherPage page(demoLikeLayout(), VoucherKind::Payment);
    const PaymentFillResult r = fillPaymentPage(page, cashForm());
    EXPECT_TRUE(r.formFound);
    EXPECT_EQ(r.linesNotShown, 0);
    RecordingPageSurface rec;
    printVoucherPage(page, rec);
    const double h = paperLineHeight();

    // Header slots: label, colon, value at the slot's corner; 审批 itself is
    // not printed, its lines are.
    for (const char *text :
         {"凭证类型:付款凭证", "报销日期:2024-04-02", "凭证编号:付-7", "附件张数:3",
          "核算单位:翠湖花园管理处", "付款方式:现金", "受 款 人:", "报销人:张三", "制单人:李丽"}) {
        only(rec, QString::fromUtf8(text));
    }
    EXPECT_TRUE(stepsWithText(rec, QStringLiteral("审批")).empty());
    const auto number = only(rec, QStringLiteral("凭证编号:付-7"));
    EXPECT_MM(mm(number.a.x()), 140);
    EXPECT_MM(mm(number.a.y()), 17);

    // Cells of the first line: column edge + 1, row edge + 2.
    const auto summary = only(rec, QStringLiteral("差旅费"));
    EXPECT_MM(mm(summary.a.x()), 11);
    EXPECT_MM(mm(summary.a.y()), 40);
    EXPECT_EQ(stepsWithText(rec, QStringLiteral("管理费用")).size(), 2u);
    // Amounts end on their columns' right edges: 借方 at 118, 税额 at 164,
    // 合计 at 184; 贷方 is not a payment column.
    const PageRow &first = page.rows.at(0);
    EXPECT_FALSE(first.amounts[1]);
    const std::pair<int, double> ends[] = {{0, 118}, {2, 164}, {3, 184}};
    for (const auto &[i, right] : ends) {
        const PageElement &a = *first.amounts[i];
        EXPECT_MM(a.left + a.width, right) << i;
        EXPECT_MM(a.top, 38 + 2.25) << i;
    }
    // Each line's total adds its amounts as shown (10.01 + 0.01), and each
    // column's total the cents shown above it: 20.02 + 0.02 = 20.04.
    EXPECT_EQ(first.amounts[0]->text, QStringLiteral("10.01"));
    EXPECT_EQ(first.amounts[2]->text, QStringLiteral("0.01"));
    EXPECT_EQ(first.amounts[3]->text, QStringLiteral("10.02"));
    const QStringList totals = {page.totals[0].text, page.totals[1].text, page.totals[2].text};
    EXPECT_EQ(totals, (QStringList{"20.02", "0.02", "20.04"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_MM(page.totals[i].top, 96);
        EXPECT_MM(page.totals[i].left + page.totals[i].width,
                  (std::array<double, 3>{118, 164, 184}[i]));
    }
    only(rec, QStringLiteral("合计(大写):贰拾圆零肆分"));

    // The attachment icon beside 附件张数, opening the line with sheets.
    const PageElement &sheets = slot(page, QStringLiteral("附件张数"));
    EXPECT_TRUE(page.iconVisible);
    EXPECT_EQ(page.iconLineId, 12);
    EXPECT_MM(page.iconLeft, sheets.left + sheets.width + 1);
    EXPECT_MM(page.iconTop, 22);

    // The claimant and card beside 单位(个人), printed.
    const PageElement &payee = slot(page, QStringLiteral("单位(个人)"));
    const auto claimant = only(rec, QStringLiteral("张三"));
    EXPECT_MM(mm(claimant.a.x()), payee.left + payee.width + 0.5);
    EXPECT_MM(mm(claimant.a.y()), 108 - h / 2);
    EXPECT_MM(mm(only(rec, QStringLiteral("6222001")).a.y()), 108 + h / 2);

    // The approval chain on one line at the 审批 slot.
    const auto chain = only(rec, QStringLiteral("审批:财务部 王建国 / 工程部 马骏"));
    EXPECT_MM(mm(chain.a.x()), 10);
    EXPECT_MM(mm(chain.a.y()), 116);
    EXPECT_FALSE(page.approvals[1].visible);
}

TEST(PaymentFill, PayeeLinesFollowThePaymentMethod)
{
    // One page filled in turn: each method's lines, none of the method before.
    struct Case
    {
        const char *method;
        const char *label;
        std::vector<const char *> cash;        // texts of the two cash lines shown
        std::vector<const char *> counterpart; // texts of the three counterpart lines shown
    };
    const Case cases[] = {
        {"现金", "受 款 人:", {"张三", "6222001"}, {}},
        {"网上银行", "对方单位:", {}, {"恒达公司", "95588", "工商银行"}},
        {"现金", "受 款 人:", {"张三", "6222001"}, {}},
        {"支票支付", "对方单位:", {}, {"恒达公司", "95588", "工商银行"}},
        {"", "对方单位:", {}, {"恒达公司", "95588", "工商银行"}},
    };
    VoucherPage page(demoLikeLayout(), VoucherKind::Payment);
    const double h = paperLineHeight();
    for (const Case &c : cases) {
        PaymentVoucherData d = cashForm();
        d.method = QString::fromUtf8(c.method);
        fillPaymentPage(page, d);
        const PageElement &payee = slot(page, QStringLiteral("单位(个人)"));
        EXPECT_EQ(payee.text, QString::fromUtf8(c.label)) << c.method;
        const double x = payee.left + payee.width + 0.5;
        for (std::size_t i = 0; i < page.cashPayee.size(); ++i) {
            const PageElement &e = page.cashPayee[i];
            ASSERT_EQ(e.visible, !c.cash.empty()) << c.method << " cash " << i;
            if (e.visible) {
                EXPECT_EQ(e.text, QString::fromUtf8(c.cash[i])) << c.method;
                EXPECT_MM(e.left, x);
                EXPECT_MM(e.top, 108 + (i == 0 ? -h / 2 : h / 2));
            }
        }
        for (std::size_t i = 0; i < page.counterpart.size(); ++i) {
            const PageElement &e = page.counterpart[i];
            ASSERT_EQ(e.visible, !c.counterpart.empty()) << c.method << " counterpart " << i;
            if (e.visible) {
                EXPECT_EQ(e.text, QString::fromUtf8(c.counterpart[i])) << c.method;
                EXPECT_MM(e.left, x);
                EXPECT_MM(e.top, 108 + (double(i) - 1) * h);
            }
        }
    }
}

TEST(PaymentFill, AttachmentSheetsAndTheIcon)
{
    // No attachment record leaves the count empty; sheets that add up to 0
    // show 0; either way the icon stays hidden.
    struct Case
    {
        std::optional<const char *> sheets;
        const char *text;
        bool icon;
    };
    const Case cases[] = {{"2.5", "附件张数:2.5", true},
                          {std::nullopt, "附件张数:", false},
                          {"1", "附件张数:1", true},
                          {"0", "附件张数:0", false}};
    VoucherPage page(demoLikeLayout(), VoucherKind::Payment);
    for (const Case &c : cases) {
        PaymentVoucherData d = cashForm();
        d.sheets.reset();
        if (c.sheets) {
            d.sheets = Money::fromText(QString::fromLatin1(*c.sheets));
        }
        fillPaymentPage(page, d);
        EXPECT_EQ(slot(page, QStringLiteral("附件张数")).text, QString::fromUtf8(c.text));
        EXPECT_EQ(page.iconVisible, c.icon) << c.text;
    }
}

TEST(PaymentFill, AShorterFormEmptiesTheRowsAndLinesBeyondTheTableAreCounted)
{
    VoucherPage page(demoLikeLayout(), VoucherKind::Payment);
    PaymentVoucherData many = cashForm();
    many.lines.assign(9, line(QStringLiteral("费用"), "10", "1"));
    const PaymentFillResult full = fillPaymentPage(page, many);
    EXPECT_EQ(full.linesNotShown, 2);
    ASSERT_EQ(page.rows.size(), 7u);
    EXPECT_TRUE(page.rows[6].cells[0]->visible);
    EXPECT_EQ(page.totals[2].text, QStringLiteral("99.00")); // the two not shown count

    // The next form: one line, its chain not read, not found at all.
    PaymentVoucherData one;
    one.lines = {line(QStringLiteral("办公用品"), "120", "0")};
    const PaymentFillResult r = fillPaymentPage(page, one);
    EXPECT_FALSE(r.formFound);
    EXPECT_EQ(r.linesNotShown, 0);
    EXPECT_EQ(page.rows[0].cells[0]->text, QStringLiteral("办公用品"));
    for (std::size_t i = 1; i < page.rows.size(); ++i) {
        for (const auto &c : page.rows[i].cells) {
            EXPECT_FALSE(c->visible) << i;
            EXPECT_EQ(c->text, QString()) << i;
        }
        for (const auto &a : page.rows[i].amounts) {
            if (a) {
                EXPECT_FALSE(a->visible) << i;
                EXPECT_EQ(a->text, QString()) << i;
            }
        }
    }
    EXPECT_EQ(page.totals[2].text, QStringLiteral("120.00"));
    EXPECT_EQ(slot(page, QStringLiteral("凭证编号")).text, QStringLiteral("凭证编号:"));
    EXPECT_FALSE(page.iconVisible);
    for (const PageElement &e : page.approvals) {
        EXPECT_FALSE(e.visible) << qPrintable(e.text);
    }
    RecordingPageSurface rec;
    printVoucherPage(page, rec);
    EXPECT_TRUE(stepsWithText(rec, QStringLiteral("费用")).empty());
    EXPECT_TRUE(stepsWithText(rec, QStringLiteral("审批:财务部 王建国 / 工程部 马骏")).empty());

    // A chain read but empty still prints its caption.
    one.approvals = QStringList();
    fillPaymentPage(page, one);
    EXPECT_TRUE(page.approvals[0].visible);
    EXPECT_EQ(page.approvals[0].text, QStringLiteral("审批:"));
}

// A long payee (the claimant of a cash payment, the organisation of another)
// stops where 报销人, on its line, starts, in whole characters of the font it
// prints in.
TEST(PaymentFill, ALongPayeeStopsWhereTheNextFieldOnItsLineStarts)
{
    const QString longName = QStringLiteral("深圳市翠湖花园物业管理有限公司第二分公司维修基金专户");
    for (const char *method : {"现金", "网上银行"}) {
        SCOPED_TRACE(method);
        PaymentVoucherData d = cashForm();
        d.method = QString::fromUtf8(method);
        d.claimant = longName;
        d.counterpartName = longName;
        VoucherPage page(demoLikeLayout(), VoucherKind::Payment);
        fillPaymentPage(page, d);
        const PageElement &payee = QString::fromUtf8(method) == QStringLiteral("现金")
                                       ? page.cashPayee[0]
                                       : page.counterpart[0];
        RecordingPageSurface rec;
        printVoucherPage(page, rec);
        std::optional<RecordingPageSurface::Step> printed;
        for (const auto &s : rec.pages().at(0)) {
            if (s.kind == RecordingPageSurface::Step::Text &&
                std::abs(mm(s.a.x()) - payee.left) < 0.01 &&
                std::abs(mm(s.a.y()) - payee.top) < 0.01) {
                printed = s;
            }
        }
        ASSERT_TRUE(printed);
        const double room = slot(page, QStringLiteral("报销人")).left - payee.left;
        const auto width = [&](const QString &text) {
            return measureTextWidth(text, printed->fontName, printed->fontSize, printed->bold);
        };
        ASSERT_FALSE(printed->text.isEmpty());
        ASSERT_LT(printed->text.size(), longName.size());
        EXPECT_TRUE(longName.startsWith(printed->text));
        EXPECT_LE(width(printed->text), room + 1e-9);
        EXPECT_GT(width(longName.left(printed->text.size() + 1)), room);
        // 报销人 itself starts with its label, where it was.
        bool labelled = false;
        for (const auto &s : rec.pages().at(0)) {
            labelled = labelled || (s.text.startsWith(QStringLiteral("报销人:")) &&
                                    std::abs(mm(s.a.x()) - 110) < 0.01);
        }
        EXPECT_TRUE(labelled);
    }
}

namespace {

// A printable area: the paper less the printer's least margins, in mm.
struct Sheet
{
    const char *name;
    double width, height;
};

// 18 pt at the sides and 36 pt at the top and foot of upright paper, turned
// with the page in landscape.
constexpr double Pt18 = 25.4 / 4;
constexpr double Pt36 = 25.4 / 2;
const Sheet Sheets[] = {
    {"layout's own 200x140", 200, 140},
    {"A5 portrait, margins", 148 - 2 * Pt18, 210 - 2 * Pt36},
    {"A5 landscape, margins", 210 - 2 * Pt36, 148 - 2 * Pt18},
    {"A4 portrait", 210, 297},
    {"A4 portrait, margins", 210 - 2 * Pt18, 297 - 2 * Pt36},
    {"A4 landscape, margins", 297 - 2 * Pt36, 210 - 2 * Pt18},
};

QStringList chainOf(int steps, const QString &step)
{
    return QStringList(steps, step);
}

// The approval lines as recorded: texts at the 审批 slot's left edge (10 mm)
// from its top (116 mm) down.
std::vector<RecordingPageSurface::Step> approvalSteps(const RecordingPageSurface &rec)
{
    std::vector<RecordingPageSurface::Step> out;
    for (const auto &s : rec.pages().at(0)) {
        if (s.kind == RecordingPageSurface::Step::Text && std::abs(mm(s.a.x()) - 10) < 0.01 &&
            mm(s.a.y()) > 115.99) {
            out.push_back(s);
        }
    }
    return out;
}

} // namespace

// Long approval chains on the layout's own paper, A5 and A4: printed whole,
// each line ending within the printable area (in smaller type or closer lines
// where the layout's setting runs off it), or refused before anything is
// drawn with a message that says the chain does not fit the chosen paper.
TEST(PaymentFill, AnApprovalChainPrintsWholeOnItsPaperOrIsRefused)
{
    const QString plain = QStringLiteral("财务部 丙");
    const QString longStep = QStringLiteral("华东区域第一分公司物业管理中心工程维修保障部 王建国");
    struct Outcome
    {
        QString sheet;
        int steps;
        bool longNames;
        bool printed;
        double smallestType;
    };
    std::vector<Outcome> outcomes;
    for (const Sheet &sheet : Sheets) {
        for (const int steps : {17, 29, 40, 60}) {
            for (const bool longNames : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1, %2 steps%3")
                                 .arg(QLatin1String(sheet.name))
                                 .arg(steps)
                                 .arg(longNames ? QStringLiteral(", long names") : QString())
                                 .toStdString());
                PaymentVoucherData form = cashForm();
                form.approvals = chainOf(steps, longNames ? longStep : plain);
                VoucherPage page(demoLikeLayout(), VoucherKind::Payment);
                fillPaymentPage(page, form);
                RecordingPageSurface rec(
                    QSizeF(sheet.width * TwipsPerMm, sheet.height * TwipsPerMm));
                Outcome outcome{QLatin1String(sheet.name), steps, longNames, true, 9};
                try {
                    printVoucherOnPaper(page, rec);
                } catch (const PrintError &e) {
                    outcome.printed = false;
                    EXPECT_TRUE(e.message().contains(QStringLiteral("在所选纸张上印不下")))
                        << e.message().toStdString();
                    EXPECT_TRUE(e.message().contains(QString::number(steps)));
                    // Refused before anything was drawn.
                    EXPECT_TRUE(rec.pages().at(0).empty());
                    EXPECT_FALSE(rec.ended());
                }
                if (outcome.printed) {
                    ASSERT_TRUE(rec.ended());
                    const auto lines = approvalSteps(rec);
                    ASSERT_FALSE(lines.empty());
                    QString printed;
                    for (const auto &l : lines) {
                        const double right =
                            mm(l.a.x()) + measureTextWidth(l.text, l.fontName, l.fontSize, false);
                        const double foot =
                            mm(l.a.y()) + measureTextHeight(l.fontName, l.fontSize, false);
                        EXPECT_LE(right, sheet.width) << l.text.toStdString();
                        EXPECT_LE(foot, sheet.height) << l.text.toStdString();
                        EXPECT_GE(l.fontSize, 6);
                        outcome.smallestType = std::min(outcome.smallestType, l.fontSize);
                        printed += l.text;
                    }
                    // Every approver once, in order: the lines less the joints
                    // between steps are the steps one after another.
                    EXPECT_EQ(printed.remove(QStringLiteral(" / ")),
                              QStringLiteral("审批:") + form.approvals->join(QString()));
                }
                outcomes.push_back(outcome);
            }
        }
    }
    const auto find = [&](const char *sheet, int steps, bool longNames) {
        for (const Outcome &o : outcomes) {
            if (o.sheet == QLatin1String(sheet) && o.steps == steps && o.longNames == longNames) {
                return o;
            }
        }
        ADD_FAILURE() << sheet;
        return Outcome{};
    };
    // A plain chain of 17 steps prints on every paper; on A4 in landscape
    // even 60 steps with long names do, and A4's lines use its width beyond
    // the layout's 200 mm.
    for (const Sheet &sheet : Sheets) {
        EXPECT_TRUE(find(sheet.name, 17, false).printed) << sheet.name;
    }
    EXPECT_TRUE(find("A4 landscape, margins", 60, true).printed);
    // The layout's own paper cannot hold sixty long steps below its table.
    EXPECT_FALSE(find("layout's own 200x140", 60, true).printed);
}

// The layout's own 200 x 140 mm paper on a printer that keeps 36 pt at top
// and foot: the 审批 field itself lies below the printable area, so a chain
// of any length (none too) is refused saying that, before anything is drawn.
TEST(PaymentFill, AnApprovalFieldBelowThePrintableAreaIsRefusedSayingSo)
{
    for (const int steps : {0, 1, 17}) {
        SCOPED_TRACE(steps);
        PaymentVoucherData form = cashForm();
        form.approvals = chainOf(steps, QStringLiteral("财务部 丙"));
        VoucherPage page(demoLikeLayout(), VoucherKind::Payment);
        fillPaymentPage(page, form);
        RecordingPageSurface rec(QSizeF(200 * TwipsPerMm, (140 - 2 * Pt36) * TwipsPerMm));
        try {
            printVoucherOnPaper(page, rec);
            ADD_FAILURE() << "printed below the printable area";
        } catch (const PrintError &e) {
            EXPECT_EQ(
                e.message(),
                QStringLiteral("这张付款凭证的审批栏落在所选打印机在这种纸张上的可打印区域之下"
                               "（打印机在纸张底部留出的边距太大），没有打印；请在“打印机"
                               "设置”中另选打印机或更大的纸张。"));
            EXPECT_TRUE(rec.pages().at(0).empty());
        }
    }
}

// On wide paper the lines go on to the printable area's right edge, past the
// layout's; on narrow paper they stop at it.
TEST(PaymentFill, ApprovalLinesFillThePrintableWidth)
{
    PaymentVoucherData form = cashForm();
    form.approvals = chainOf(29, QStringLiteral("财务部 丙"));
    VoucherPage page(demoLikeLayout(), VoucherKind::Payment);
    fillPaymentPage(page, form);
    struct Case
    {
        double width;
        double widestAtLeast; // mm from the slot's left edge
    };
    for (const Case c : {Case{297 - 2 * Pt36, 230}, Case{148 - 2 * Pt18, 100}}) {
        SCOPED_TRACE(c.width);
        RecordingPageSurface rec(QSizeF(c.width * TwipsPerMm, 297 * TwipsPerMm));
        printVoucherOnPaper(page, rec);
        double widest = 0;
        for (const auto &l : approvalSteps(rec)) {
            const double right =
                mm(l.a.x()) + measureTextWidth(l.text, l.fontName, l.fontSize, false);
            EXPECT_LE(right, c.width);
            widest = std::max(widest, right);
        }
        EXPECT_GE(widest, c.widestAtLeast);
    }
    // The window still shows the lines within the layout.
    for (const PageElement &e : page.approvals) {
        if (e.visible) {
            EXPECT_LE(e.left + paperTextWidth(e.text), 200) << e.text.toStdString();
        }
    }
}
