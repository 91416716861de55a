/*
 * Checks the receipt-book detail logic against a database that SetUp fills. It covers the free
 * functions that turn written-off, voided, issued and collected values into a receipt state, and
 * voucher fields into a voucher state. It also covers the date and amount cell formatters, and
 * ReceiptBookDetail, which looks up a book's type and billing columns, lists a book's receipts
 * under a filter, builds ten-cell detailed rows and loads one receipt's issue with its billing
 * lines. Each test builds ReceiptBookDetail afresh on db(), so every expected list below follows
 * from the receipts and vouchers SetUp inserts.
 */
#include "receipts/stockin/ReceiptBookDetail.h"
#include "support/FailingDatabase.h"
#include "support/TestDb.h"

namespace fin {
namespace {

// Default QVariant used wherever a column or argument is left unset.
const QVariant none;
// A moment with a time of day other than midnight, so date cells built from it keep the time; most
// issue, collection and void values in the fixture use it.
const QVariant day = QDateTime(QDate(2026, 5, 4), QTime(10, 0));

TEST(ReceiptState, TheFirstTestThatHoldsNamesIt)
{
    // Each case gives the four values in the order receiptStateText takes them, then the expected
    // text. The table shows the precedence: written off beats voided, voided beats issued, and an
    // issued receipt reads 已使用 only when also collected, otherwise 预开.
    struct Case
    {
        const char *what;
        QVariant writtenOff, voided, issued, collected;
        const char *state;
    } cases[] = {
        {"nothing set", none, none, none, none, "未使用"},
        {"issued, not collected", none, none, day, none, "预开"},
        {"issued and collected", none, none, day, day, "已使用"},
        {"voided before issue", none, day, none, none, "已作废"},
        {"voided after collection", none, day, day, day, "已作废"},
        {"written off and voided", day, day, none, none, "已核销"},
        {"written off after use", day, none, day, day, "已核销"},
        {"empty texts count as unset", QString(), QString(), QStringLiteral(" "), none, "未使用"},
    };
    // The last case passes a null QString and a text of one space, so blank text must read as
    // unset just like a missing value.
    for (const Case &c : cases) {
        // Tags any failure below with the case's description.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(receiptStateText(c.writtenOff, c.voided, c.issued, c.collected),
                  QString::fromUtf8(c.state));
    }
}

TEST(VoucherState, FollowsTheRuleWithinTheTestsAsked)
{
    const QVariant number = QStringLiteral("SK-001");
    // Each case lists a voucher's number, submission date, audit date and decision, followed by
    // the texts expected from three calls.
    struct Case
    {
        const char *what;
        QVariant number, submitted, audited, approved;
        // full is expected from the four-argument call. untilAudit is expected from the call that
        // adds 1 and 3, which gives empty text once the voucher is audited. fromSubmission is
        // expected from the call that adds 2, which gives empty text when there is no voucher
        // number.
        const char *full, *untilAudit, *fromSubmission;
    } cases[] = {
        {"no voucher", none, none, none, none, "未获取凭证", "未获取凭证", ""},
        {"not submitted", number, none, none, none, "收款凭证未提交", "收款凭证未提交",
         "收款凭证未提交"},
        {"in audit", number, day, none, none, "审批中", "审批中", "审批中"},
        {"approved", number, day, day, 1, "审批通过", "", "审批通过"},
        {"rejected", number, day, day, 0, "审批未通过", "", "审批未通过"},
        {"audited, decision empty: not approved", number, day, day, none, "审批未通过", "",
         "审批未通过"},
        {"audited, decision any non-zero", number, day, day, 2, "审批通过", "", "审批通过"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The stages run no number, number not submitted, submitted but not audited, audited. Once
        // audited, any non-zero decision reads as approved, and a zero or empty one as not
        // approved.
        EXPECT_EQ(voucherStateText(c.number, c.submitted, c.audited, c.approved),
                  QString::fromUtf8(c.full));
        EXPECT_EQ(voucherStateText(c.number, c.submitted, c.audited, c.approved, 1, 3),
                  QString::fromUtf8(c.untilAudit));
        EXPECT_EQ(voucherStateText(c.number, c.submitted, c.audited, c.approved, 2),
                  QString::fromUtf8(c.fromSubmission));
    }
}

TEST(DetailCells, DatesAndAmountsShowAsTheirValues)
{
    // An unset value gives an empty cell rather than a formatted default.
    EXPECT_EQ(dateCellText(none), QString());
    EXPECT_EQ(dateCellText(QDate(2026, 5, 4)), QStringLiteral("2026-05-04"));
    // A text at midnight is cut to its date, as a QDate is; a datetime with a time keeps both.
    EXPECT_EQ(dateCellText(QStringLiteral("2026-05-04 00:00:00")), QStringLiteral("2026-05-04"));
    EXPECT_EQ(dateCellText(day), QStringLiteral("2026-05-04 10:00:00"));
    EXPECT_EQ(amountCellText(none), QString());
    // Trailing zeros of a decimal text are dropped, and a whole number shows without a point.
    EXPECT_EQ(amountCellText(QStringLiteral("12.5000")), QStringLiteral("12.5"));
    EXPECT_EQ(amountCellText(10), QStringLiteral("10"));
}

// One plain book B1 whose receipts stand in every state and voucher state, a
// fixed-value book, a book of a custom format, a book of a type without billing
// columns, and a book whose numbers pass 999.
class ReceiptBookDetailTest : public test::DbTest
{
protected:
    // One row of 票据 as the fixture writes it. Text fields left as nullptr are stored as typed
    // nulls through text(), and unset QVariants stay null.
    struct Receipt
    {
        const char *number;
        QVariant issued, collected, voided, writtenOff;
        const char *voucher;
        // These fill 内换日期 and 内换凭证编号; only receipt 0010 sets them.
        QVariant exchanged;
        const char *exchangeVoucher;
        const char *department;
    };

    void SetUp() override
    {
        test::DbTest::SetUp();
        // When the base set-up has marked the test skipped, nothing is inserted.
        if (IsSkipped()) {
            return;
        }
        // Type 04 enables the 项目, 摘要 and 金额 columns, 03 is fixed-value with a face value of 10,
        // and 99 enables none. Format ZS01 is kept for receipts and ZS02 is not, so Z2 names no
        // book type. W1 shares type 04 and holds numbers on both sides of 999.
        const QStringList setup = {
            "INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('11', '翠湖花园管理处')",
            "INSERT INTO 票据类型 (票据类型代号, 票据类型, 类别, 定额, 面值, 项目, 摘要, 金额) "
            "VALUES ('04', '收款收据', '收据', 0, 0, 1, 1, 1)",
            "INSERT INTO 票据类型 (票据类型代号, 票据类型, 类别, 定额, 面值, 金额) "
            "VALUES ('03', '定额发票', '发票', 1, 10, 1)",
            "INSERT INTO 票据类型 (票据类型代号, 票据类型, 类别) VALUES ('99', '空白', '收据')",
            "INSERT INTO 票据自定义格式 (编号字, 格式名称, 票据管理) VALUES ('ZS01', '停车', 1)",
            "INSERT INTO 票据自定义格式 (编号字, 格式名称, 票据管理) VALUES ('ZS02', '停用', 0)",
            "INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号) VALUES (1, 'B1', '04')",
            "INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号) VALUES (1, 'D1', '03')",
            "INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号) VALUES (1, 'Z1', 'ZS01')",
            "INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号) VALUES (1, 'Z2', 'ZS02')",
            "INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号) VALUES (1, 'N1', '99')",
            "INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号) VALUES (1, 'W1', '04')",
        };
        for (const QString &sql : setup) {
            db().execute(sql);
        }
        // The vouchers cover each stage: V1 never submitted, V2 submitted and awaiting audit, V3
        // audited and approved, and V4 audited with an empty decision, which reads as not
        // approved.
        const QVariant submitted = QDateTime(QDate(2026, 5, 10), QTime(9, 0));
        const QVariant audited = QDateTime(QDate(2026, 5, 12), QTime(15, 0));
        addVoucher("V1", none, none, none);
        addVoucher("V2", submitted, none, none);
        addVoucher("V3", submitted, audited, 1);
        addVoucher("V4", submitted, audited, none);
        // first and last bound one month, at its first midnight and late on its last evening; next
        // is the midnight after it, which a by-date filter for that month must leave out.
        const QVariant first = QDateTime(QDate(2026, 5, 1), QTime(0, 0));
        const QVariant last = QDateTime(QDate(2026, 5, 31), QTime(23, 30));
        const QVariant next = QDateTime(QDate(2026, 6, 1), QTime(0, 0));
        // 0001 is unused, 0002 pre-issued and 0003 points to NOPE, which no voucher row names.
        // 0004 to 0007 are used with V1 to V4, and 0006 also has a department code not on file.
        // 0008 is voided, 0009 written off, and 0010 collected on V2 but exchanged on V3.
        const Receipt receipts[] = {
            {"0001", none, none, none, none, nullptr, none, nullptr, nullptr},
            {"0002", first, none, none, none, nullptr, none, nullptr, "11"},
            {"0003", day, day, none, none, "NOPE", none, nullptr, "11"},
            {"0004", day, day, none, none, "V1", none, nullptr, "11"},
            {"0005", last, day, none, none, "V2", none, nullptr, "11"},
            {"0006", day, day, none, none, "V3", none, nullptr, "77"},
            {"0007", next, day, none, none, "V4", none, nullptr, "11"},
            {"0008", day, none, day, none, nullptr, none, nullptr, "11"},
            {"0009", day, day, none, day, "V3", none, nullptr, "11"},
            {"0010", day, day, none, none, "V2", day, "V3", "11"},
        };
        for (const Receipt &r : receipts) {
            addReceipt("B1", r);
        }
        // Inserted out of order so the listing has to sort them as numbers; as text, 999 would
        // come after 1001.
        for (const char *n : {"1000", "999", "1001"}) {
            addReceipt("W1", {n, none, none, none, none, nullptr, none, nullptr, nullptr});
        }
        addReceipt("D1", {"01", none, none, none, none, nullptr, none, nullptr, nullptr});
    }

    void addVoucher(const char *number, const QVariant &submitted, const QVariant &audited,
                    const QVariant &approved)
    {
        db().execute(QStringLiteral("INSERT INTO 收入凭证 (凭证编号, 交审日期, 审批日期, 审批同意)"
                                    " VALUES (?, ?, ?, ?)"),
                     {QString::fromUtf8(number), submitted, audited, approved});
    }

    // Turns a C string into a QString variant; nullptr becomes a null variant of QString type, so
    // the bound column gets a string-typed NULL instead of an invalid variant.
    static QVariant text(const char *t)
    {
        return t ? QVariant(QString::fromUtf8(t)) : QVariant(QMetaType::fromType<QString>());
    }

    void addReceipt(const char *book, const Receipt &r)
    {
        // Every receipt gets the same amount, stored through Money from 12.50, and the same payer
        // and collector, so differing cells come only from the Receipt fields.
        db().execute(QStringLiteral(
                         "INSERT INTO 票据 (入库单编号, 票据编号, 金额, 开票日期, 收款日期,"
                         " 作废日期, 核销日期, 收款凭证编号, 内换日期, 内换凭证编号, 开票部门编号,"
                         " 付款人, 收款人) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {text(book), text(r.number),
                      Money::fromText(QStringLiteral("12.50")).toVariant(), r.issued, r.collected,
                      r.voided, r.writtenOff, text(r.voucher), r.exchanged, text(r.exchangeVoucher),
                      text(r.department), QStringLiteral("业主甲"), QStringLiteral("收款员乙")});
    }

    qint64 idOf(const char *book, const char *number)
    {
        return db()
            .scalar(QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?"),
                    {QString::fromUtf8(book), QString::fromUtf8(number)})
            .toLongLong();
    }

    // Numbers that ReceiptBookDetail::receipts returns for one filter, in the order it gives them.
    // The book defaults to B1, and the empty dates matter only to ByIssueDate.
    QStringList listed(ReceiptFilter filter, const QString &book = QStringLiteral("B1"),
                       QDate from = {}, QDate to = {})
    {
        QStringList out;
        for (const ListedReceipt &r : ReceiptBookDetail(db()).receipts({book, filter, from, to})) {
            out << r.number;
        }
        return out;
    }
};

TEST_P(ReceiptBookDetailTest, FindsTheBooksTypeAndItsBillingColumns)
{
    ReceiptBookDetail detail(db());
    const auto plain = detail.bookType(QStringLiteral("B1"));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->fixedValue);
    // The enabled columns come in the fixed order 项目, 摘要, 金额.
    EXPECT_EQ(plain->billingColumns, QStringList({"项目", "摘要", "金额"}));
    const auto fixed = detail.bookType(QStringLiteral("D1"));
    ASSERT_TRUE(fixed);
    EXPECT_TRUE(fixed->fixedValue);
    // The face value of 10 reads back as plain text without decimals.
    EXPECT_EQ(fixed->faceValue.toPlainText(), QStringLiteral("10"));
    EXPECT_EQ(fixed->kind, QStringLiteral("发票"));
    const auto custom = detail.bookType(QStringLiteral("Z1"));
    ASSERT_TRUE(custom);
    // A custom format kept for receipts gets all five columns and the kind 收据.
    EXPECT_EQ(custom->billingColumns, QStringList({"项目", "摘要", "数量", "单价", "金额"}));
    EXPECT_EQ(custom->kind, QStringLiteral("收据"));
    // Type 99 enables nothing, so the book is still found but with no columns.
    EXPECT_TRUE(detail.bookType(QStringLiteral("N1"))->billingColumns.isEmpty());
    // Unknown books, books of a format not kept for receipts, typed oddities.
    for (const QString &n : {QString(), QStringLiteral("Z2"), QStringLiteral("B1 "),
                             QStringLiteral("B1' OR '1'='1")}) {
        // An empty number, a format not kept for receipts, a trailing space and a number carrying
        // quotes each find nothing; the number is matched exactly as given.
        EXPECT_FALSE(detail.bookType(n)) << n.toStdString();
    }
}

TEST_P(ReceiptBookDetailTest, ListsReceiptsInNumberOrderWithTheirStates)
{
    QStringList seen;
    for (const ListedReceipt &r :
         ReceiptBookDetail(db()).receipts({QStringLiteral("B1"), ReceiptFilter::All, {}, {}})) {
        // Each listed id is the receipt's own row ID.
        EXPECT_EQ(r.id, idOf("B1", r.number.toUtf8().constData()));
        seen << r.number + QLatin1Char(' ') + r.state + QLatin1Char(' ') + r.voucherState;
    }
    // The short voucher text appears only before audit. 0006, 0007 and 0009 have audited vouchers
    // and show none, 0001, 0002 and 0008 have no voucher number and show none, and 0003's unknown
    // voucher reads 未获取凭证. 0010 follows its collection voucher V2, not its exchange voucher.
    EXPECT_EQ(seen,
              QStringList({"0001 未使用 ", "0002 预开 ", "0003 已使用 未获取凭证",
                           "0004 已使用 收款凭证未提交", "0005 已使用 审批中", "0006 已使用 ",
                           "0007 已使用 ", "0008 已作废 ", "0009 已核销 ", "0010 已使用 审批中"}));
    // Numeric order puts 999 before 1000.
    EXPECT_EQ(listed(ReceiptFilter::All, QStringLiteral("W1")),
              QStringList({"999", "1000", "1001"}));
    // An unknown book gives an empty list rather than an error.
    EXPECT_TRUE(listed(ReceiptFilter::All, QStringLiteral("nope")).isEmpty());
}

TEST_P(ReceiptBookDetailTest, EachFilterListsItsReceipts)
{
    // Issued takes every receipt both issued and collected, written-off 0009 included. 0002,
    // issued but not collected, falls under PreIssued, and the voided 0008 under Voided.
    EXPECT_EQ(listed(ReceiptFilter::Issued),
              QStringList({"0003", "0004", "0005", "0006", "0007", "0009", "0010"}));
    EXPECT_EQ(listed(ReceiptFilter::NotIssued), QStringList({"0001"}));
    EXPECT_EQ(listed(ReceiptFilter::Voided), QStringList({"0008"}));
    EXPECT_EQ(listed(ReceiptFilter::PreIssued), QStringList({"0002"}));
    // A month's first and last day, whatever the time of day; not the voided one,
    // not the next day.
    EXPECT_EQ(listed(ReceiptFilter::ByIssueDate, QStringLiteral("B1"), QDate(2026, 5, 1),
                     QDate(2026, 5, 31)),
              QStringList({"0002", "0003", "0004", "0005", "0006", "0009", "0010"}));
    // A one-day range still includes 0005, issued late that evening, so the end date counts
    // through its whole day.
    EXPECT_EQ(listed(ReceiptFilter::ByIssueDate, QStringLiteral("B1"), QDate(2026, 5, 31),
                     QDate(2026, 5, 31)),
              QStringList({"0005"}));
    // The detailed list filters the same way.
    const auto rows =
        ReceiptBookDetail(db()).detailedRows({QStringLiteral("B1"), ReceiptFilter::Voided, {}, {}});
    // detailedRows takes the same query as receipts and applies the filter the same way.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], QStringLiteral("0008"));
}

TEST_P(ReceiptBookDetailTest, TheDetailedListNamesStateAndVouchers)
{
    const auto rows =
        ReceiptBookDetail(db()).detailedRows({QStringLiteral("B1"), ReceiptFilter::All, {}, {}});
    QStringList states;
    for (const QStringList &r : rows) {
        // Every detailed row has ten cells, with the number first and the bracketed state last.
        ASSERT_EQ(r.size(), 10);
        states << r[0] + r[9];
    }
    // The last cell joins the receipt state to the full voucher text. Unlike the short list, it
    // shows audited vouchers as 审批通过 or 审批未通过 and a missing voucher as 未获取凭证, and 0010 reads from
    // its exchange voucher V3.
    EXPECT_EQ(
        states,
        QStringList({"0001 (未使用未获取凭证)", "0002 (预开未获取凭证)", "0003 (已使用未获取凭证)",
                     "0004 (已使用收款凭证未提交)", "0005 (已使用审批中)", "0006 (已使用审批通过)",
                     "0007 (已使用审批未通过)", "0008 (已作废未获取凭证)", "0009 (已核销审批通过)",
                     // exchanged: the exchange voucher speaks
                     "0010 (已使用审批通过)"}));
    // 付款人, 金额, 开票日期, 收款日期, 收款部门, 收款人, 退票日期, 作废日期.
    EXPECT_EQ(rows[7].mid(1, 8),
              QStringList({"业主甲", "12.5", "2026-05-04 10:00:00", "", "翠湖花园管理处",
                           "收款员乙", "", "2026-05-04 10:00:00"}));
    EXPECT_EQ(rows[1][3], QStringLiteral("2026-05-01")); // midnight shows the day alone
    EXPECT_EQ(rows[5][5], QStringLiteral("77"));         // a department not on file: its code
    // A receipt without a department gives an empty department cell.
    EXPECT_EQ(rows[0][5], QString());
}

TEST_P(ReceiptBookDetailTest, AClickedReceiptShowsItsIssueAndBillingLines)
{
    // The summary holds commas and must come back whole, unsplit.
    const QString longSummary = QStringLiteral("物业管理费,2026年5月,含公摊电费,水费,垃圾清运费");
    // Three billing lines, two for 0003 and one for 0006, each with 数量 2; the zero amount checks
    // that 0 prints as 0.
    for (const auto &[number, item, summary, amount] :
         {std::tuple{"0003", "物业费", longSummary, "12.5"},
          std::tuple{"0003", "停车费", QStringLiteral("5月"), "0"},
          std::tuple{"0006", "押金", QStringLiteral("装修"), "100"}}) {
        db().execute(QStringLiteral("INSERT INTO 票据开票数据 (入库单编号, 票据编号, 项目, 摘要,"
                                    " 金额, 数量) VALUES ('B1', ?, ?, ?, ?, 2)"),
                     {QString::fromUtf8(number), QString::fromUtf8(item), summary,
                      Money::fromText(QString::fromUtf8(amount)).toVariant()});
    }
    ReceiptBookDetail detail(db());
    // Cells of each line follow the order of this list, not the table's column order.
    const QStringList columns = {QStringLiteral("项目"), QStringLiteral("摘要"),
                                 QStringLiteral("金额"), QStringLiteral("数量")};
    const auto issue = detail.issue(idOf("B1", "0003"), columns);
    ASSERT_TRUE(issue);
    EXPECT_EQ(issue->payer, QStringLiteral("业主甲"));
    EXPECT_EQ(issue->issueDate, QStringLiteral("2026-05-04 10:00:00"));
    // total is the receipt's own amount, shown without trailing zeros.
    EXPECT_EQ(issue->total, QStringLiteral("12.5"));
    EXPECT_EQ(issue->department, QStringLiteral("翠湖花园管理处"));
    ASSERT_EQ(issue->lines.size(), 2u);
    // Lines come back in the order they were inserted.
    EXPECT_EQ(issue->lines[0], QStringList({"物业费", longSummary, "12.5", "2"}));
    EXPECT_EQ(issue->lines[1], QStringList({"停车费", "5月", "0", "2"}));

    // A department not on file shows its code; a receipt without lines shows nothing.
    EXPECT_EQ(detail.issue(idOf("B1", "0006"), columns)->department, QStringLiteral("77"));
    // 0004 has no billing lines, so issue gives nothing; an ID naming no receipt does the same.
    EXPECT_FALSE(detail.issue(idOf("B1", "0004"), columns));
    EXPECT_FALSE(detail.issue(-1, columns));

    // A type without billing columns asks nothing of the database.
    test::FailingDatabase failing(db(), 1);
    EXPECT_FALSE(ReceiptBookDetail(failing).issue(idOf("B1", "0003"), {}));
    // Column names reach the query as given. One that breaks the statement makes issue throw
    // DbError instead of returning nothing.
    EXPECT_THROW(ReceiptBookDetail(db()).issue(1, {QStringLiteral("ID FROM 票据 --")}), DbError);
}

// Instantiates the parameterised tests through the project's suite macro.
FIN_DB_TEST_SUITE(ReceiptBookDetailTest);

} // namespace
} // namespace fin
