// What the payment voucher reads: a reimbursement form's page with its lines,
// payee and approval chain.
#include "../VoucherFixtures.h"
#include "report/ChineseCapitals.h"
#include "support/PaymentFixture.h"
#include "support/TestDb.h"
#include "vouchers/payment/PaymentVoucher.h"

using namespace fin;
using namespace fin::test;

namespace {

class VoucherContentTest : public DbTest
{
protected:
    void organisation()
    {
        ensureReimbursementTables(db());
        db().execute(
            QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('03', ?)"),
            {QStringLiteral("工程\r\n维修部")});
        db().execute(QStringLiteral(
            "INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('02', '财务部')"));
        for (const auto &[no, name] : {std::pair{"2001", "甲"}, {"2002", "乙"}, {"2003", "丙"}}) {
            db().execute(QStringLiteral("INSERT INTO 员工档案 (工号, 姓名) VALUES (?, ?)"),
                         {QString::fromLatin1(no), QString::fromUtf8(name)});
        }
        // Post P: 甲 to 2024-03-31, 乙 from 2024-03-31; Q held by 丙 now.
        db().execute(QStringLiteral(
                         "INSERT INTO 岗位员工new (员工代号, 岗位代号, 入岗日期, 离岗日期) VALUES "
                         "('2001', 'P', ?, ?)"),
                     {QDate(2023, 1, 1), QDate(2024, 3, 31)});
        db().execute(QStringLiteral(
                         "INSERT INTO 岗位员工new (员工代号, 岗位代号, 入岗日期, 离岗日期) VALUES "
                         "('2002', 'P', ?, NULL)"),
                     {QDate(2024, 3, 31)});
        db().execute(
            QStringLiteral(
                "INSERT INTO 岗位员工new (员工代号, 岗位代号, 入岗日期) VALUES ('2003', 'Q', ?)"),
            {QDate(2020, 1, 1)});
        db().execute(QStringLiteral(
            "INSERT INTO 财务科目 (科目代号, 科目名称) VALUES ('6602', '管理费用')"));
        db().execute(QStringLiteral(
            "INSERT INTO 财务科目 (科目代号, 科目名称) VALUES ('2221', '应交税费')"));
    }

    void form(qint64 id, const QString &method, const QString &dept = QStringLiteral("03"))
    {
        db().execute(
            QStringLiteral(
                "INSERT INTO 报销单表 (报销单ID, 报销单编号, 部门代号, 报销日期, 付款方式, 报销人, "
                "银行卡号, 对方单位名称, 对方帐号, 对方银行, 制单人, 凭证编号) VALUES "
                "(?, ?, ?, ?, ?, '张三', '6222001', '恒达公司', '95588', '工商银行', "
                "'李丽', ?)"),
            {id, QStringLiteral("BX%1").arg(id), dept, QDate(2024, 4, 2), method,
             QStringLiteral("付-%1").arg(id)});
    }
    qint64 expense(qint64 formId, qint64 lineId, const QString &code, const QString &summary,
                   QVariant amount, QVariant tax)
    {
        db().execute(QStringLiteral(
                         "INSERT INTO 报销单明细 (ID, 报销单ID, 科目代号, 摘要, 金额, 税额) VALUES "
                         "(?, ?, ?, ?, ?, ?)"),
                     {lineId, formId, code, summary, amount, tax});
        return lineId;
    }
    void sheets(qint64 attachmentId, qint64 lineId, int count)
    {
        db().execute(
            QStringLiteral("INSERT INTO 报销附件 (ID, 报销单明细ID, 附件数量) VALUES (?, ?, ?)"),
            {attachmentId, lineId, count});
    }
    void approval(qint64 formId, int step, const QVariant &date, const QString &dept,
                  const QString &post)
    {
        db().execute(
            QStringLiteral(
                "INSERT INTO 报销单审批 (报销单ID, 审批环节序号, 审批日期, 部门代号, 岗位代号) "
                "VALUES (?, ?, ?, ?, ?)"),
            {formId, step, date, dept, post});
    }
    static const PageElement &slot(const VoucherPage &page, const QString &key)
    {
        return page.slotTexts.at(page.lastSlot(key));
    }
};

TEST_P(VoucherContentTest, PaymentPageOfAForm)
{
    organisation();
    form(1, QStringLiteral("现金"));
    expense(1, 11, QStringLiteral("6602"), QStringLiteral("差旅费"), 100, 6);
    expense(1, 12, QStringLiteral("9999"), QStringLiteral("未知科目"), 50, 3);
    expense(1, 13, QStringLiteral("2221"), QStringLiteral("空额"), QVariant(), QVariant());
    sheets(1, 12, 2);
    sheets(2, 13, 1);
    sheets(3, 12, 1);
    approval(1, 1, QDate(2024, 3, 31), QStringLiteral("03"), QStringLiteral("P"));
    approval(1, 2, QDate(2024, 4, 1), QStringLiteral("99"), QStringLiteral("P"));
    approval(1, 3, QVariant(), QStringLiteral("02"), QStringLiteral("Q"));

    VoucherPage page(demoLikeLayout(), VoucherKind::Payment);
    const PaymentFillResult r = fillPaymentPage(db(), page, 1);
    EXPECT_TRUE(r.formFound);
    EXPECT_EQ(r.linesNotShown, 0);
    EXPECT_EQ(slot(page, QStringLiteral("凭证类型")).text, QStringLiteral("凭证类型:付款凭证"));
    EXPECT_EQ(slot(page, QStringLiteral("凭证日期")).text, QStringLiteral("报销日期:2024-04-02"));
    EXPECT_EQ(slot(page, QStringLiteral("凭证编号")).text, QStringLiteral("凭证编号:付-1"));
    EXPECT_EQ(slot(page, QStringLiteral("核算单位")).text, QStringLiteral("核算单位:工程维修部"));
    EXPECT_EQ(slot(page, QStringLiteral("收/付款方式")).text, QStringLiteral("付款方式:现金"));
    EXPECT_EQ(slot(page, QStringLiteral("单位(个人)")).text, QStringLiteral("受 款 人:"));
    EXPECT_EQ(slot(page, QStringLiteral("报销人")).text, QStringLiteral("报销人:张三"));
    EXPECT_EQ(slot(page, QStringLiteral("制单人")).text, QStringLiteral("制单人:李丽"));
    EXPECT_FALSE(slot(page, QStringLiteral("审批")).visible);
    EXPECT_EQ(slot(page, QStringLiteral("摘要")).text, QStringLiteral("摘要"));
    // Attachments: all lines summed, the icon on the lowest line with sheets.
    const PageElement &sheet = slot(page, QStringLiteral("附件张数"));
    EXPECT_EQ(sheet.text, QStringLiteral("附件张数:4"));
    EXPECT_TRUE(page.iconVisible);
    EXPECT_EQ(page.iconLineId, 12);
    EXPECT_MM(page.iconLeft, sheet.left + sheet.width + 1);
    EXPECT_MM(page.iconTop, 22);

    // Lines in ID order; the unknown account shows its code with no name.
    ASSERT_GE(page.rows.size(), 3u);
    EXPECT_EQ(page.rows[1].cells[1]->text, QStringLiteral("9999"));
    EXPECT_EQ(page.rows[1].cells[2]->text, QString());
    const QStringList row3 = {page.rows[2].amounts[0]->text, page.rows[2].amounts[2]->text,
                              page.rows[2].amounts[3]->text};
    EXPECT_EQ(row3, (QStringList{"0.00", "0.00", "0.00"}));
    EXPECT_FALSE(page.rows[2].amounts[1]); // 贷方金额 stays empty
    EXPECT_EQ(page.totals[0].text, QStringLiteral("150.00"));
    EXPECT_EQ(page.totals[1].text, QStringLiteral("9.00"));
    EXPECT_EQ(page.totals[2].text, QStringLiteral("159.00"));
    EXPECT_EQ(slot(page, QStringLiteral("合计(大写)")).text,
              QStringLiteral("合计(大写):壹佰伍拾玖圆整"));

    // Cash payee half a text height above and below the slot.
    const double h = paperLineHeight();
    const PageElement &payee = slot(page, QStringLiteral("单位(个人)"));
    EXPECT_TRUE(page.cashPayee[0].visible);
    EXPECT_EQ(page.cashPayee[0].text, QStringLiteral("张三"));
    EXPECT_EQ(page.cashPayee[1].text, QStringLiteral("6222001"));
    EXPECT_MM(page.cashPayee[0].left, payee.left + payee.width + 0.5);
    EXPECT_MM(page.cashPayee[0].top, 108 - h / 2);
    EXPECT_MM(page.cashPayee[1].top, 108 + h / 2);
    EXPECT_FALSE(page.counterpart[0].visible);

    // Approval chain from the highest approved step: on 2024-04-01 the post's
    // new holder, on 2024-03-31 the earlier one; an unknown department is empty.
    EXPECT_TRUE(page.approvals[0].visible);
    EXPECT_EQ(page.approvals[0].text, QStringLiteral("审批: 乙 / 工程维修部 甲"));
    EXPECT_MM(page.approvals[0].left, 10);
    EXPECT_MM(page.approvals[0].top, 116);
    EXPECT_FALSE(page.approvals[1].visible);

    // Paging on to an online-banking form with one line: counterpart lines,
    // rows below its line emptied, no icon.
    form(2, QStringLiteral("网上银行"), QStringLiteral("77"));
    expense(2, 21, QStringLiteral("6602"), QStringLiteral("办公用品"), 120, QVariant());
    fillPaymentPage(db(), page, 2);
    EXPECT_EQ(slot(page, QStringLiteral("单位(个人)")).text, QStringLiteral("对方单位:"));
    EXPECT_EQ(slot(page, QStringLiteral("核算单位")).text, QStringLiteral("核算单位:"));
    EXPECT_FALSE(page.cashPayee[0].visible);
    EXPECT_EQ(page.counterpart[0].text, QStringLiteral("恒达公司"));
    EXPECT_MM(page.counterpart[0].top, 108 - h);
    EXPECT_MM(page.counterpart[1].top, 108);
    EXPECT_MM(page.counterpart[2].top, 108 + h);
    EXPECT_FALSE(page.iconVisible);
    EXPECT_EQ(page.rows[0].amounts[3]->text, QStringLiteral("120.00"));
    EXPECT_FALSE(page.rows[1].cells[0]->visible);
    EXPECT_EQ(page.rows[1].amounts[0]->text, QString());
    EXPECT_EQ(page.approvals[0].text, QStringLiteral("审批:"));
}

// The lines of a chain as printed, and whether each ends on the 200 mm paper
// (the approval slot is at 10 mm).
QString chainText(const VoucherPage &page)
{
    QString all;
    for (const PageElement &e : page.approvals) {
        if (e.visible) {
            all += e.text;
        }
    }
    return all;
}

// The layout has room for three approval lines under 审批 (the demo's paper is
// 140 mm high): lines close at 108 mm while three hold the chain; a longer
// chain fills each line to the paper's edge, and only one that three full
// lines cannot hold goes on below them. Every step is on the page, each line
// ends on the 200 mm paper.
TEST_P(VoucherContentTest, ApprovalLinesWrapAt108AndFillThemWhenThreeDoNotHold)
{
    organisation();
    form(1, QStringLiteral("支票支付"));
    VoucherPage page(demoLikeLayout(), VoucherKind::Payment);
    const double h = paperLineHeight();
    const QString step = QStringLiteral("财务部 丙");
    const QString joint = QStringLiteral(" / ");
    struct Case
    {
        int steps;
        std::size_t lines;
        bool closedAt108; // else every line but the last is full
    };
    // Each step "财务部 丙" is about 19 mm with its joint: six close a line at
    // 108 mm, ten fill one (nine after 审批:).
    for (const Case c : {Case{17, 3, true}, Case{18, 3, true}, Case{19, 2, false},
                         Case{29, 3, false}, Case{60, 7, false}}) {
        SCOPED_TRACE(c.steps);
        db().execute(QStringLiteral("DELETE FROM 报销单审批"));
        for (int i = 1; i <= c.steps; ++i) {
            approval(1, i, QDate(2024, 5, 1), QStringLiteral("02"), QStringLiteral("Q"));
        }
        fillPaymentPage(db(), page, 1);
        QStringList shown;
        for (std::size_t j = 0; j < page.approvals.size(); ++j) {
            const PageElement &e = page.approvals[j];
            if (e.visible) {
                EXPECT_MM(e.top, 116 + j * h * 2.8);
                EXPECT_LE(10 + paperTextWidth(e.text), 200) << e.text.toStdString();
                shown << (j == 0 ? e.text.mid(3) : e.text);
            }
        }
        ASSERT_EQ(static_cast<std::size_t>(shown.size()), c.lines);
        for (qsizetype j = 0; j + 1 < shown.size(); ++j) {
            const QString line = j == 0 ? QStringLiteral("审批:") + shown[j] : shown[j];
            if (c.closedAt108) {
                // A line closes at the first step that makes it 108 mm or wider.
                EXPECT_GE(paperTextWidth(shown[j]), 108);
                EXPECT_LT(paperTextWidth(shown[j].left(shown[j].lastIndexOf(joint))), 108);
            } else {
                // The next step would have carried the line past the paper.
                EXPECT_GT(10 + paperTextWidth(line + joint + step), 200);
            }
            EXPECT_TRUE(shown[j + 1].startsWith(step));
        }
        // All steps are on the page, and nothing else.
        EXPECT_EQ(shown.join(joint), QStringList(c.steps, step).join(joint));
    }

    // A shorter chain on the same page: three lines again, the rest hidden.
    db().execute(QStringLiteral("DELETE FROM 报销单审批 WHERE 审批环节序号 > 1"));
    fillPaymentPage(db(), page, 1);
    ASSERT_EQ(page.approvals.size(), 3u);
    EXPECT_EQ(chainText(page), QStringLiteral("审批:财务部 丙"));
}

// A step wider than the paper (a long department name) fills lines of its
// own, cut between characters, and the steps after it go on after its end:
// every approver is on the paper, each character once.
TEST_P(VoucherContentTest, AStepWiderThanTheLineGoesOnLinesOfItsOwn)
{
    organisation();
    const QString longName =
        QStringLiteral("华东区域第一分公司物业管理中心工程维修保障部").repeated(3).left(60);
    ASSERT_EQ(longName.size(), 60);
    db().execute(
        QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('77', ?)"),
        {longName});
    form(1, QStringLiteral("支票支付"));
    approval(1, 1, QDate(2024, 5, 1), QStringLiteral("02"), QStringLiteral("Q"));
    approval(1, 2, QDate(2024, 5, 1), QStringLiteral("77"), QStringLiteral("Q"));
    approval(1, 3, QDate(2024, 5, 1), QStringLiteral("02"), QStringLiteral("Q"));
    VoucherPage page(demoLikeLayout(), VoucherKind::Payment);
    fillPaymentPage(db(), page, 1);
    QStringList lines;
    for (const PageElement &e : page.approvals) {
        if (e.visible) {
            EXPECT_LE(e.left + paperTextWidth(e.text), 200) << e.text.toStdString();
            lines << e.text;
        }
    }
    ASSERT_EQ(lines.size(), 3);
    // The long step starts a line, fills it to the paper's edge, and its end
    // takes the last approver after it.
    EXPECT_EQ(lines[0], QStringLiteral("审批:财务部 丙"));
    EXPECT_TRUE(longName.startsWith(lines[1]));
    EXPECT_GT(10 + paperTextWidth(lines[1] + longName.mid(lines[1].size(), 1)), 200);
    EXPECT_EQ(lines[1] + lines[2], longName + QStringLiteral(" 丙 / 财务部 丙"));
}

TEST_P(VoucherContentTest, AFillThatFailsLeavesNoApprovalOfTheFormBefore)
{
    organisation();
    form(1, QStringLiteral("现金"));
    form(2, QStringLiteral("现金"));
    approval(1, 1, QDate(2024, 5, 1), QStringLiteral("02"), QStringLiteral("Q"));
    approval(2, 1, QDate(2024, 5, 1), QStringLiteral("02"), QStringLiteral("Q"));
    VoucherPage page(demoLikeLayout(), VoucherKind::Payment);
    fillPaymentPage(db(), page, 1);
    ASSERT_EQ(page.approvals[0].text, QStringLiteral("审批:财务部 丙"));
    // The holder's name can no longer be read while form 2 is filled: form 1's
    // chain must not stay on form 2's page.
    db().execute(QStringLiteral("DROP TABLE 员工档案"));
    EXPECT_THROW(fillPaymentPage(db(), page, 2), DbError);
    EXPECT_EQ(slot(page, QStringLiteral("凭证编号")).text, QStringLiteral("凭证编号:付-2"));
    for (const PageElement &e : page.approvals) {
        EXPECT_FALSE(e.visible) << qPrintable(e.text);
    }
}

TEST_P(VoucherContentTest, LinesBeyondTheTableAreCountedNotShown)
{
    organisation();
    form(1, QStringLiteral("现金"));
    for (int i = 1; i <= 9; ++i) {
        expense(1, i, QStringLiteral("6602"), QStringLiteral("费用"), 10, 1);
    }
    VoucherPage page(demoLikeLayout(), VoucherKind::Payment);
    EXPECT_EQ(paymentTableRows(*page.layout), 7);
    const PaymentFillResult r = fillPaymentPage(db(), page, 1);
    EXPECT_EQ(r.linesNotShown, 2);
    EXPECT_EQ(page.rows.size(), 7u);
    EXPECT_EQ(page.totals[2].text, QStringLiteral("99.00"));
}

// Stored amounts with parts of a cent: every row prints its 金额 and 税额 in
// cents and a line total that adds them; each column's total and the capitals
// add the cents printed above them, the figures the detail pop-up, the
// pending list and the payment show for the form.
TEST_P(VoucherContentTest, PrintedTotalsAddTheCentsTheRowsPrint)
{
    using Line = std::pair<const char *, const char *>; // 金额, 税额
    struct Case
    {
        std::vector<Line> lines;
        QStringList totals; // 金额, 税额, 合计
    };
    const Case cases[] = {
        {{{"10.125", "0.333"}, {"10.125", "0.333"}}, {"20.26", "0.66", "20.92"}},
        {{{"10.004", "0.004"}, {"10.004", "0.004"}, {"10.004", "0.004"}},
         {"30.00", "0.00", "30.00"}},
        {{{"0.004", "0.005"}}, {"0.00", "0.01", "0.01"}},
        {{{"0.005", "0.005"}, {"0.005", "0.005"}, {"0.005", "0.005"}}, {"0.03", "0.03", "0.06"}},
        {{{"-0.005", "0"}, {"100.005", "-0.005"}}, {"100.00", "-0.01", "99.99"}},
        {{{"100.005", "0.005"}, {"100.005", "0.005"}}, {"200.02", "0.02", "200.04"}},
        {{{"33.3333", "0"}, {"33.3333", "0"}, {"33.3334", "0"}}, {"99.99", "0.00", "99.99"}},
        {{{"8480.0049", "0.004"}}, {"8480.00", "0.00", "8480.00"}},
        {{{"0.004", "0"}}, {"0.00", "0.00", "0.00"}},
        {{{"-0.03", "0"}}, {"-0.03", "0.00", "-0.03"}},
    };
    organisation();
    const auto layout = demoLikeLayout();
    qint64 id = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.totals.join(QLatin1Char(' ')).toStdString());
        form(++id, QStringLiteral("现金"));
        for (const auto &[amount, tax] : c.lines) {
            db().execute(QStringLiteral("INSERT INTO 报销单明细 (报销单ID, 科目代号, 摘要, 金额, "
                                        "税额) VALUES (?, '6602', '办公', ?, ?)"),
                         {id, QString::fromLatin1(amount), QString::fromLatin1(tax)});
        }
        VoucherPage page(layout, VoucherKind::Payment);
        fillPaymentPage(db(), page, id);
        RecordingPageSurface rec;
        printVoucherPage(page, rec);
        auto columns = printedAmounts(rec, *layout, 96);
        const PrintedColumn &amounts = columns[4];
        const PrintedColumn &taxes = columns[6];
        const PrintedColumn &lineTotals = columns[7];
        ASSERT_EQ(amounts.cells.size(), static_cast<qsizetype>(c.lines.size()));
        ASSERT_EQ(taxes.cells.size(), amounts.cells.size());
        ASSERT_EQ(lineTotals.cells.size(), amounts.cells.size());
        for (qsizetype r = 0; r < amounts.cells.size(); ++r) {
            EXPECT_EQ(lineTotals.cells[r], printedSum({amounts.cells[r], taxes.cells[r]})) << r;
        }
        for (const PrintedColumn *column : {&amounts, &taxes, &lineTotals}) {
            EXPECT_EQ(column->total, printedSum(column->cells));
        }
        EXPECT_EQ((QStringList{amounts.total, taxes.total, lineTotals.total}), c.totals);
        // Zero in words too ("零圆整"), and a total below zero with its sign.
        const QString capitals = printedAfter(rec, QStringLiteral("合计(大写):"));
        EXPECT_EQ(capitals, TotalInChineseCapitals(Money::fromText(lineTotals.total)));
        EXPECT_FALSE(capitals.isEmpty());
        EXPECT_EQ(capitals.startsWith(QStringLiteral("负")),
                  lineTotals.total.startsWith(QLatin1Char('-')));
    }
}

// A 金额 or 税额 a sibling stored as no number (or beyond what Money holds) is
// never printed as zero: filling the page fails naming the form, its
// department, the line and the value.
TEST_P(VoucherContentTest, AnUnreadableAmountIsNeverPrinted)
{
    organisation();
    const bool sqlite = GetParam() == Kind::SQLite;
    QVariantList bad{QStringLiteral("999999999999999.9999")};
    if (sqlite) {
        bad << QStringLiteral("abc") << 1e300;
    }
    const auto layout = demoLikeLayout();
    qint64 id = 0;
    for (const char *column : {"金额", "税额"}) {
        for (const QVariant &value : bad) {
            SCOPED_TRACE(column + value.toString().toStdString());
            form(++id, QStringLiteral("现金"));
            db().execute(QStringLiteral("INSERT INTO 报销单明细 (报销单ID, 科目代号, 摘要, 金额, "
                                        "税额) VALUES (?, '6602', '办公', 10, 1)"),
                         {id});
            db().execute(QStringLiteral("UPDATE 报销单明细 SET %1 = ? WHERE 报销单ID = ?")
                             .arg(QString::fromUtf8(column)),
                         {value, id});
            VoucherPage page(layout, VoucherKind::Payment);
            try {
                fillPaymentPage(db(), page, id);
                ADD_FAILURE() << "filled";
            } catch (const AmountError &e) {
                EXPECT_TRUE(e.text().startsWith(
                    QStringLiteral("报销单 BX%1（部门 工程维修部）第 1 行的%2金额“")
                        .arg(id)
                        .arg(QString::fromUtf8(column) == QStringLiteral("税额")
                                 ? QStringLiteral("税额：")
                                 : QString())))
                    << e.text().toStdString();
            }
        }
    }
}

TEST_P(VoucherContentTest, DisplayNamesAreBoundAndDated)
{
    organisation();
    EXPECT_EQ(LookupDisplayName(db(), QStringLiteral("03"), 1), QStringLiteral("工程维修部"));
    EXPECT_EQ(LookupDisplayName(db(), QStringLiteral("03' OR '1'='1"), 1), QString());
    EXPECT_EQ(LookupDisplayName(db(), QStringLiteral("P"), 2, QDate(2024, 3, 31)),
              QStringLiteral("甲"));
    EXPECT_EQ(LookupDisplayName(db(), QStringLiteral("P"), 2, QDate(2024, 4, 1)),
              QStringLiteral("乙"));
    EXPECT_EQ(LookupDisplayName(db(), QStringLiteral("P"), 2, QDate(2022, 12, 31)), QString());
    EXPECT_EQ(LookupDisplayName(db(), QStringLiteral("P"), 2), QStringLiteral("乙"));
    EXPECT_EQ(LookupDisplayName(db(), QStringLiteral("P"), 3), QString());
}

} // namespace

FIN_DB_TEST_SUITE(VoucherContentTest);

namespace {

class DemoVoucherTest : public DbTest
{
protected:
    bool loadDemo() const override { return true; }

    VoucherPage demoPage(const QString &formNumber)
    {
        VoucherPage page(
            std::make_shared<VoucherLayout>(loadVoucherLayout(db(), VoucherKind::Payment)),
            VoucherKind::Payment);
        const qint64 id =
            db().scalar(QStringLiteral("SELECT 报销单ID FROM 报销单表 WHERE 报销单编号 = ?"),
                        {formNumber})
                .toLongLong();
        fillPaymentPage(db(), page, id);
        return page;
    }
};

TEST_P(DemoVoucherTest, DemoFormsPrintTheirChainsAndSheets)
{
    const VoucherPage cash = demoPage(QStringLiteral("BX-0101"));
    EXPECT_EQ(cash.layout->width, 200);
    EXPECT_EQ(cash.slotTexts[cash.lastSlot(QStringLiteral("附件张数"))].text,
              QStringLiteral("附件张数:4"));
    EXPECT_TRUE(cash.iconVisible);
    EXPECT_EQ(cash.approvals[0].text,
              QStringLiteral("审批:财务部 王建国 / 财务部 张敏 / 翠湖花园管理处 陈志强"));
    // 工程主管 changed holder between the two forms' approvals.
    EXPECT_TRUE(demoPage(QStringLiteral("BX-0201"))
                    .approvals[0]
                    .text.endsWith(QStringLiteral("工程部 马骏")));
    EXPECT_EQ(demoPage(QStringLiteral("BX-0305")).approvals[0].text,
              QStringLiteral("审批:财务部 王建国 / 工程部 黄蕾"));
}

} // namespace

FIN_DB_TEST_SUITE(DemoVoucherTest);
