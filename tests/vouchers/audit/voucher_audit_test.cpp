/*
 * Tests the voucher audit service on each backend the suite runs with, from a seed of departments,
 * one managing group and two posts. Decisions are checked by comparing the voucher row and every
 * receipt link before and after, including refused approvals, injected database failures and two
 * connections racing. The tree tests compare pendingTree and queriedTree with a reference built
 * from single queries that reuse the service's own right condition. Each test starts from the
 * SetUp seed; looping tests clear the tables they write before each case.
 */
#include "platform/rules/Money.h"
#include "support/DesksAtOnce.h"
#include "support/FailingDatabase.h"
#include "support/TestDb.h"
#include "vouchers/audit/VoucherAudit.h"

#include <QSqlQuery>

#include <functional>

using namespace fin;
using namespace fin::test;

namespace {

// Departments 11 and 12 share a name; 13 is another office, 14 one the auditing
// post does not manage. Post CW03 audits 11, 12 and 13 through its group; CW09
// is a member without the right.
class VoucherAuditTest : public DbTest
{
protected:
    // Seeds departments 11 to 14, one group holding both posts, and that group's managed
    // departments 11, 12 and 13; a backend reported as skipped returns before any insert.
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        const QString dept =
            QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES (?, ?)");
        db().execute(dept, {QStringLiteral("11"), QStringLiteral("花园管理处")});
        db().execute(dept, {QStringLiteral("12"), QStringLiteral("花园管理处")});
        // The apostrophe, underscore and percent sign let the keyword test show that quoting and
        // LIKE wildcards are taken literally.
        db().execute(dept, {QStringLiteral("13"), QStringLiteral("O'Neil_50%楼")});
        db().execute(dept, {QStringLiteral("14"), QStringLiteral("别的管理处")});
        db().execute(QStringLiteral("INSERT INTO 票据管理人组 (名称) VALUES ('财务部票据组')"));
        // Only one group exists here, so the unfiltered select finds its generated key, which the
        // later inserts need.
        group = db().scalar(QStringLiteral("SELECT 管理人ID FROM 票据管理人组")).toInt();
        const QString member = QStringLiteral(
            "INSERT INTO 票据管理人员 (管理人ID, 岗位, 姓名, 凭证审核) VALUES (?, ?, ?, ?)");
        db().execute(member, {group, QStringLiteral("CW03"), QStringLiteral("张敏"), 1});
        // CW09 is in the same group but with 凭证审核 0, so group membership alone must not grant the
        // right.
        db().execute(member, {group, QStringLiteral("CW09"), QStringLiteral("李丽"), 0});
        for (const char *d : {"11", "12", "13"}) {
            db().execute(
                QStringLiteral("INSERT INTO 票据管理人管理部门 (管理人ID, 部门) VALUES (?, ?)"),
                {group, QString::fromUtf8(d)});
        }
    }

    // A voucher; submitted, decided and void are NULL when their QVariant is.
    qint64 voucher(const QString &number, const QString &dept, const QVariant &submitted,
                   const QVariant &decided = {}, const QVariant &agreed = {},
                   const QVariant &voided = {}, const QVariant &budget = 0)
    {
        // Turns an invalid QVariant into a null of the given type, so the insert binds a typed
        // NULL; budget defaults to 0, so only an explicit QVariant() gives a NULL budget flag.
        auto nullable = [](const QVariant &v, QMetaType type) {
            return v.isValid() ? v : QVariant(type);
        };
        // Every voucher's amount is 12.5, listed as 【12.50】; the ID is read back by number, so
        // numbers must be unique within a test.
        db().execute(
            QStringLiteral("INSERT INTO 收入凭证 (凭证编号, 收款部门编号, 金额, 交审日期, 审批日期,"
                           " 审批同意, 作废日期, 预算转账) VALUES (?, ?, 12.5, ?, ?, ?, ?, ?)"),
            {number, dept, nullable(submitted, QMetaType::fromType<QDateTime>()),
             nullable(decided, QMetaType::fromType<QDateTime>()),
             nullable(agreed, QMetaType::fromType<int>()),
             nullable(voided, QMetaType::fromType<QDateTime>()),
             nullable(budget, QMetaType::fromType<int>())});
        return db()
            .scalar(QStringLiteral("SELECT ID FROM 收入凭证 WHERE 凭证编号 = ?"), {number})
            .toLongLong();
    }

    // Receipts 1 to 4 link the number through each of the four columns, receipt
    // 5 links another voucher.
    void receiptsOf(const QString &number)
    {
        // One receipt per link column, numbered 00000001 to 00000004 in the order of this list.
        const QStringList columns{QStringLiteral("收款凭证编号"), QStringLiteral("退票凭证编号"),
                                  QStringLiteral("内换凭证编号"), QStringLiteral("税额凭证编号")};
        for (int i = 0; i < columns.size(); ++i) {
            db().execute(
                QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号, %1) VALUES ('B', ?, ?)")
                    .arg(columns[i]),
                {QStringLiteral("0000000%1").arg(i + 1), number});
        }
        // Receipt 5 links OTHER in two columns, so a rejection must clear only the links to the
        // decided number.
        db().execute(
            QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号, 收款凭证编号, 税额凭证编号)"
                           " VALUES ('B', '00000005', 'OTHER', 'OTHER')"));
    }

    // The decision time as ISO text and the flag, with NULL spelled out so an unset flag differs
    // from 0.
    QStringList voucherRow(qint64 id)
    {
        RowCursor q = db().query(
            QStringLiteral("SELECT 审批日期, 审批同意 FROM 收入凭证 WHERE ID = ?"), {id});
        q.next();
        return {variantToDateTime(q.value(0)).toString(Qt::ISODate),
                q.value(1).isNull() ? QStringLiteral("NULL") : q.value(1).toString()};
    }

    // Each receipt as its five fields joined by '|', in number order; an unset link shows as an
    // empty field, as in 00000001||||.
    QStringList receiptLinks()
    {
        QStringList out;
        RowCursor q = db().query(QStringLiteral(
            "SELECT 票据编号, 收款凭证编号, 退票凭证编号, 内换凭证编号, 税额凭证编号 FROM 票据"
            " ORDER BY 票据编号"));
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < 5; ++i) {
                row << variantToText(q.value(i));
            }
            out << row.join(QLatin1Char('|'));
        }
        return out;
    }

    // Renders each root as its name, a colon, and the vouchers' texts joined by commas, without
    // IDs.
    static QStringList names(const std::vector<AuditDepartmentNode> &tree)
    {
        QStringList out;
        for (const auto &root : tree) {
            QStringList numbers;
            for (const auto &v : root.vouchers) {
                numbers << v.text;
            }
            out << root.name + QStringLiteral(": ") + numbers.join(QStringLiteral(", "));
        }
        return out;
    }

    int group = 0;
    // now comes after submitted, which comes after earlier; a rejection stamps now's day at
    // midnight.
    const QDateTime submitted{QDate(2026, 6, 10), QTime(16, 30)};
    const QDateTime earlier{QDate(2026, 6, 1), QTime(9, 0)};
    const QDateTime now{QDate(2026, 6, 15), QTime(10, 20, 30)};
};

// One decision case: the voucher's stored state, the state the desk showed, the decision asked
// for, and whether it is expected to be written.
struct DecisionCase
{
    const char *name;
    QVariant submitted, decided, agreed, voided;
    ShownAuditState shown;
    bool approve;
    bool decides;
};

// Each case clears both tables and recreates one voucher whose number holds a quote, so the cases
// do not affect each other.
TEST_P(VoucherAuditTest, DecisionsFollowTheStateShownAndFreeReceiptsOnlyOnRejection)
{
    const QVariant sub = submitted;
    const QVariant dec = earlier;
    const QVariant none;
    const auto P = ShownAuditState::Pending;
    const auto A = ShownAuditState::Approved;
    // decides holds only where the shown state matches the stored one: pending shown as pending,
    // approved (even with a NULL flag) shown as approved. A rejected, void or unsubmitted voucher
    // is never decided, whatever was shown.
    const std::vector<DecisionCase> cases{
        {"pending approve", sub, none, none, none, P, true, true},
        {"pending reject", sub, none, none, none, P, false, true},
        {"pending shown as approved", sub, none, none, none, A, true, false},
        {"approved re-approve", sub, dec, 1, none, A, true, true},
        {"approved reject", sub, dec, 1, none, A, false, true},
        {"approved shown as pending", sub, dec, 1, none, P, false, false},
        {"approved with NULL flag reject", sub, dec, none, none, A, false, true},
        {"rejected approve", sub, dec, 0, none, A, true, false},
        {"rejected reject", sub, dec, 0, none, P, false, false},
        {"void approve", sub, none, none, dec, P, true, false},
        {"void reject", sub, none, none, dec, P, false, false},
        {"not submitted approve", none, none, none, none, P, true, false},
    };
    for (const DecisionCase &c : cases) {
        SCOPED_TRACE(c.name);
        db().execute(QStringLiteral("DELETE FROM 收入凭证"));
        db().execute(QStringLiteral("DELETE FROM 票据"));
        const qint64 id = voucher(QStringLiteral("V'01"), QStringLiteral("11"), c.submitted,
                                  c.decided, c.agreed, c.voided);
        receiptsOf(QStringLiteral("V'01"));
        const QStringList rowBefore = voucherRow(id);
        const QStringList linksBefore = receiptLinks();

        // A fresh service per case, on the same database.
        VoucherAudit audit(db());
        const auto result = audit.decide(
            {id, QStringLiteral("V'01"), c.shown, c.approve, QStringLiteral("CW03"), now});

        // A refused decision reports Changed and must leave the row and all links exactly as they
        // were.
        if (!c.decides) {
            EXPECT_EQ(result, AuditDecisionResult::Changed);
            EXPECT_EQ(voucherRow(id), rowBefore);
            EXPECT_EQ(receiptLinks(), linksBefore);
            continue;
        }
        EXPECT_EQ(result, AuditDecisionResult::Decided);
        // Approval stamps the full time of now with flag 1 and keeps every link.
        if (c.approve) {
            EXPECT_EQ(voucherRow(id),
                      (QStringList{now.toString(Qt::ISODate), QStringLiteral("1")}));
            EXPECT_EQ(receiptLinks(), linksBefore);
        } else {
            // Rejection stamps now's day at midnight with flag 0 and clears all four links to the
            // number, while receipt 5 keeps its OTHER links.
            EXPECT_EQ(voucherRow(id),
                      (QStringList{QDateTime(now.date(), QTime(0, 0)).toString(Qt::ISODate),
                                   QStringLiteral("0")}));
            EXPECT_EQ(receiptLinks(),
                      (QStringList{QStringLiteral("00000001||||"), QStringLiteral("00000002||||"),
                                   QStringLiteral("00000003||||"), QStringLiteral("00000004||||"),
                                   QStringLiteral("00000005|OTHER|||OTHER")}));
        }
    }
}

TEST_P(VoucherAuditTest, AFailureInARejectionChangesNothing)
{
    const qint64 id = voucher(QStringLiteral("V01"), QStringLiteral("11"), submitted);
    receiptsOf(QStringLiteral("V01"));
    const QStringList rowBefore = voucherRow(id);
    const QStringList linksBefore = receiptLinks();
    // Each round builds a failing wrapper with a different failAt from 1 to 4 and the 'UPDATE 票据'
    // pattern; whichever step throws, the row and the links must be unchanged, so the rejection
    // has to be written as one unit.
    for (int failAt = 1; failAt <= 4; ++failAt) {
        SCOPED_TRACE(failAt);
        FailingDatabase failing(db(), failAt, QStringLiteral("UPDATE 票据"));
        VoucherAudit audit(failing);
        EXPECT_THROW(audit.decide({id, QStringLiteral("V01"), ShownAuditState::Pending, false,
                                   QStringLiteral("CW03"), now}),
                     DbError);
        EXPECT_EQ(voucherRow(id), rowBefore);
        EXPECT_EQ(receiptLinks(), linksBefore);
    }
}

// 同意 holds the voucher's lines, read inside the decision, to the upload's
// balance: a voucher the upload would refuse is refused by name with nothing
// written (a collection voucher only where some line stores a debit that is
// not zero; a transfer voucher always), and can still be rejected. The same
// lines balanced, or storing 0 where they store no debit, are approved.
TEST_P(VoucherAuditTest, AnApprovalTheUploadWouldRefuseIsRefused)
{
    // Replaces a voucher's lines; debits and credits are paired by index, so both lists must have
    // the same length.
    const auto lines = [&](qint64 id, const QVariantList &debits, const QVariantList &credits) {
        db().execute(QStringLiteral("DELETE FROM 收入凭证明细 WHERE 凭证ID = ?"), {id});
        for (qsizetype i = 0; i < debits.size(); ++i) {
            db().execute(QStringLiteral("INSERT INTO 收入凭证明细 (凭证ID, 摘要, 科目代号,"
                                        " 借方金额, 贷方金额) VALUES (?, '物业费', '6001', ?, ?)"),
                         {id, debits[i], credits[i]});
        }
    };
    const QVariant none;
    // SK-0007 and SK-0008 store zero or no debits on a collection voucher and pass; SK-0009 sums
    // 150.00 against 100 + 56 = 156.00 and is refused in cents; SK-0010 balances in cents, 100.00
    // against 100.00, yet its stored 100.004 is refused with the unrounded total; ZZ-0001 shows a
    // transfer voucher with zero debits refused, unlike SK-0007.
    const struct
    {
        const char *number;
        int transfer;
        QVariantList debits;
        QVariantList credits;
        const char *refusal; // empty: approved
    } cases[] = {
        {"SK-0007", 0, {0, 0}, {100, 56}, ""},
        {"SK-0008", 0, {none, 0}, {100, 56}, ""},
        {"SK-0009",
         0,
         {150, none, none},
         {none, 100, 56},
         "收款凭证 SK-0009（收款部门 花园管理处）按分计借贷不平：借方合计 150.00，贷方合计 "
         "156.00"},
        {"SK-0010",
         0,
         {QStringLiteral("100.004"), 0},
         {none, 100},
         "收款凭证 SK-0010（收款部门 花园管理处）借贷不平：借方合计 100.004，贷方合计 100.00"},
        {"SK-0011", 0, {156, 0, 0}, {0, 100, 56}, ""},
        {"ZZ-0001",
         1,
         {0, 0},
         {100, 56},
         "转帐凭证 ZZ-0001（收款部门 花园管理处）按分计借贷不平：借方合计 0.00，贷方合计 156.00"},
        {"ZZ-0002", 1, {156, none}, {none, 156}, ""},
    };
    VoucherAudit audit(db());
    for (const auto &c : cases) {
        const QString number = QString::fromLatin1(c.number);
        SCOPED_TRACE(c.number);
        const qint64 id = voucher(number, QStringLiteral("11"), submitted);
        // The 转帐 flag, set after the insert, selects the 收款凭证 or 转帐凭证 wording of the refusal.
        db().execute(QStringLiteral("UPDATE 收入凭证 SET 转帐 = ? WHERE ID = ?"), {c.transfer, id});
        lines(id, c.debits, c.credits);
        const QStringList before = voucherRow(id);
        const AuditDecisionRequest approve{
            id, number, ShownAuditState::Pending, true, QStringLiteral("CW03"), now};
        // An empty refusal text marks a case expected to be approved with flag 1.
        if (*c.refusal == 0) {
            EXPECT_EQ(audit.decide(approve), AuditDecisionResult::Decided);
            EXPECT_EQ(
                db().scalar(QStringLiteral("SELECT 审批同意 FROM 收入凭证 WHERE ID = ?"), {id})
                    .toInt(),
                1);
            continue;
        }
        // A refusal throws ApprovalRefused, whose text is the case's reason followed by the fixed
        // advice; returning instead counts as a failure.
        try {
            audit.decide(approve);
            ADD_FAILURE() << "approved";
        } catch (const ApprovalRefused &e) {
            EXPECT_EQ(e.text(),
                      QString::fromUtf8(c.refusal) +
                          QStringLiteral("。这张凭证上传时会被拒绝，不能同意；请点“不同意”"
                                         "退回，由制单人改正金额后重新交审。"));
        }
        // The refused approval wrote nothing, and the same request with approve false is then
        // decided with flag 0.
        EXPECT_EQ(voucherRow(id), before);
        AuditDecisionRequest reject = approve;
        reject.approve = false;
        EXPECT_EQ(audit.decide(reject), AuditDecisionResult::Decided);
        EXPECT_EQ(
            db().scalar(QStringLiteral("SELECT 审批同意 FROM 收入凭证 WHERE ID = ?"), {id}).toInt(),
            0);
    }
}

TEST_P(VoucherAuditTest, TheRightIsCheckedAtEveryDecision)
{
    const qint64 id = voucher(QStringLiteral("V01"), QStringLiteral("11"), submitted);
    const qint64 foreign = voucher(QStringLiteral("V14"), QStringLiteral("14"), submitted);
    VoucherAudit audit(db());
    // Every call asks for approval of a pending voucher at now; only the voucher, number and post
    // vary.
    const auto decide = [&](qint64 voucherId, const QString &number, const QString &post) {
        return audit.decide({voucherId, number, ShownAuditState::Pending, true, post, now});
    };
    // No right, another department, an empty post (the maintenance log-in).
    EXPECT_EQ(decide(id, QStringLiteral("V01"), QStringLiteral("CW09")),
              AuditDecisionResult::Changed);
    EXPECT_EQ(decide(foreign, QStringLiteral("V14"), QStringLiteral("CW03")),
              AuditDecisionResult::Changed);
    EXPECT_EQ(decide(id, QStringLiteral("V01"), QString()), AuditDecisionResult::Changed);
    // A number that no longer belongs to the ID.
    EXPECT_EQ(decide(id, QStringLiteral("V14"), QStringLiteral("CW03")),
              AuditDecisionResult::Changed);
    // Shown, then the membership ends.
    ASSERT_EQ(audit.pendingTree(QStringLiteral("CW03")).size(), 1U);
    // The voucher was listed; ending the membership the day before now makes the same decision
    // refused and empties the tree.
    db().execute(QStringLiteral("UPDATE 票据管理人员 SET 结束日期 = ? WHERE 岗位 = 'CW03'"),
                 {QDateTime(QDate(2026, 6, 14), QTime(0, 0))});
    EXPECT_EQ(decide(id, QStringLiteral("V01"), QStringLiteral("CW03")),
              AuditDecisionResult::Changed);
    // The flag is still NULL, so the refused decision wrote nothing.
    EXPECT_EQ(voucherRow(id).last(), QStringLiteral("NULL"));
    EXPECT_TRUE(audit.pendingTree(QStringLiteral("CW03")).empty());
}

TEST_P(VoucherAuditTest, PendingTreeListsTheRightsDepartmentsBySharedNameAndCode)
{
    // Only submitted, undecided vouchers of managed departments list: decided, unsubmitted, 14 and
    // the unknown 99 drop out, while the budget voucher stays in the pending tree.
    voucher(QStringLiteral("A-old"), QStringLiteral("12"), earlier);
    voucher(QStringLiteral("A-new"), QStringLiteral("12"), submitted);
    voucher(QStringLiteral("B"), QStringLiteral("11"), earlier);
    voucher(QStringLiteral("budget"), QStringLiteral("11"), submitted, {}, {}, {}, 1);
    voucher(QStringLiteral("decided"), QStringLiteral("13"), earlier, submitted, 1);
    voucher(QStringLiteral("unsubmitted"), QStringLiteral("13"), {});
    voucher(QStringLiteral("foreign"), QStringLiteral("14"), submitted);
    voucher(QStringLiteral("orphan"), QStringLiteral("99"), submitted);
    VoucherAudit audit(db());
    // 11 and 12 share a name and merge under one root, ordered by code and then newest submission:
    // budget and B of 11 before A-new and A-old of 12; O'Neil_50%楼 still has a root with an empty
    // list.
    EXPECT_EQ(
        names(audit.pendingTree(QStringLiteral("CW03"))),
        (QStringList{QStringLiteral("O'Neil_50%楼: "),
                     QStringLiteral("花园管理处: budget 【12.50】, B 【12.50】, A-new 【12.50】,"
                                    " A-old 【12.50】")}));
    EXPECT_TRUE(audit.pendingTree(QStringLiteral("CW09")).empty());
    EXPECT_TRUE(audit.pendingTree(QString()).empty());
    // An amount beyond what the desk reads (another program wrote it) marks its
    // own voucher; a missing one is zero; the others still list.
    db().execute(QStringLiteral("UPDATE 收入凭证 SET 金额 = ? WHERE 凭证编号 = 'B'"),
                 {QStringLiteral("999999999999999.9999")});
    db().execute(QStringLiteral("UPDATE 收入凭证 SET 金额 = NULL WHERE 凭证编号 = 'A-old'"));
    // SQLite kept the nearest double, 10^15.
    const QString beyond = db().backend() == Backend::SQLite
                               ? QStringLiteral("1000000000000000")
                               : QStringLiteral("999999999999999.9999");
    // The unreadable amount shows after 有误： and the other vouchers keep their 12.50.
    EXPECT_EQ(names(audit.pendingTree(QStringLiteral("CW03"))),
              (QStringList{QStringLiteral("O'Neil_50%楼: "),
                           QStringLiteral("花园管理处: budget 【12.50】, B 【有误：%1】,"
                                          " A-new 【12.50】, A-old 【0.00】")
                               .arg(beyond)}));
}

TEST_P(VoucherAuditTest, QueryTreeCoversTheWholeEndDayAndOnlyBudgetTransferZero)
{
    const QDate day(2026, 6, 10);
    // The end day counts up to 23:59:59; next, at the following midnight, and before, just ahead
    // of the first day, fall outside.
    voucher(QStringLiteral("late"), QStringLiteral("11"), QDateTime(day, QTime(23, 59, 59)));
    voucher(QStringLiteral("next"), QStringLiteral("11"), QDateTime(day.addDays(1), QTime(0, 0)));
    voucher(QStringLiteral("before"), QStringLiteral("11"),
            QDateTime(day.addDays(-1), QTime(23, 59)));
    voucher(QStringLiteral("approved"), QStringLiteral("13"), QDateTime(day, QTime(8, 0)),
            QDateTime(QDate(2026, 6, 12), QTime(9, 0)), 1);
    voucher(QStringLiteral("nullflag"), QStringLiteral("13"), QDateTime(day, QTime(7, 0)),
            QDateTime(QDate(2026, 6, 12), QTime(9, 0)));
    voucher(QStringLiteral("rejected"), QStringLiteral("13"), QDateTime(day, QTime(6, 0)),
            QDateTime(QDate(2026, 6, 11), QTime(0, 0)), 0);
    // budget1 (flag 1) and budgetNull (NULL flag) both drop out, since only 预算转账 = 0 is queried.
    voucher(QStringLiteral("budget1"), QStringLiteral("13"), QDateTime(day, QTime(9, 0)), {}, {},
            {}, 1);
    voucher(QStringLiteral("budgetNull"), QStringLiteral("13"), QDateTime(day, QTime(9, 0)), {}, {},
            {}, QVariant());
    VoucherAudit audit(db());
    // A decision time without a flag reads as 审批通过 and only flag 0 as 审批未通过; within a root the
    // newest submission comes first.
    EXPECT_EQ(
        names(audit.queriedTree(QStringLiteral("CW03"), day, day)),
        (QStringList{QStringLiteral("O'Neil_50%楼: approved 【审批日期：2026-06-12 审批通过】,"
                                    " nullflag 【审批日期：2026-06-12 审批通过】,"
                                    " rejected 【审批日期：2026-06-11 审批未通过】"),
                     QStringLiteral("花园管理处: late 【已交审未审批】")}));
}

// The trees as one statement with the right checked per voucher gave them: by
// name, then code, newest submission first, then the larger key. A tree or the
// failure's text.
QStringList referenceTree(Database &db, const QString &post, const QString &filter,
                          const QVariantList &filterParams, bool withState)
{
    QStringList out;
    try {
        QStringList roots;
        // Roots are the distinct names of departments that have any voucher and pass the right
        // condition, bound to the post; vouchers then attach to the root of their department's
        // name, so shared names merge.
        RowCursor names = db.query(
            QStringLiteral("SELECT DISTINCT D.职能部门名称 FROM 职能部门new D WHERE EXISTS"
                           " (SELECT 1 FROM 收入凭证 V WHERE V.收款部门编号 = D.职能部门编号)"
                           " AND ") +
                VoucherAudit::rightCondition(QStringLiteral("D.职能部门编号")) +
                QStringLiteral(" ORDER BY ") +
                db.dialect().orderKey(QStringLiteral("D.职能部门名称")),
            {post});
        while (names.next()) {
            roots << variantToText(names.value(0));
        }
        // The post comes first because the right condition precedes the filter in the WHERE
        // clause, and parameters bind in textual order.
        QVariantList params{post};
        params += filterParams;
        RowCursor q = db.query(
            QStringLiteral("SELECT V.ID, V.凭证编号, D.职能部门名称, V.金额, ") +
                db.dialect().dateTextIso(QStringLiteral("V.审批日期")) +
                QStringLiteral(", V.审批同意 FROM 收入凭证 V INNER JOIN 职能部门new D"
                               " ON V.收款部门编号 = D.职能部门编号 WHERE ") +
                VoucherAudit::rightCondition(QStringLiteral("V.收款部门编号")) +
                QStringLiteral(" AND ") + filter + QStringLiteral(" ORDER BY ") +
                db.dialect().orderKey(QStringLiteral("D.职能部门名称")) +
                QStringLiteral(", V.收款部门编号, ") +
                db.dialect().orderKey(QStringLiteral("V.交审日期"), SortOrder::Descending) +
                QStringLiteral(", V.ID DESC"),
            params);
        std::vector<QStringList> vouchers(std::size_t(roots.size()));
        while (q.next()) {
            QString text = variantToText(q.value(1));
            // Pending trees show the amount, NULL as 0.00; queried trees show the decision, where
            // a NULL flag counts as passed and only 0 as not passed.
            if (!withState) {
                text += QStringLiteral(" 【") +
                        (q.value(3).isNull() ? QStringLiteral("0.00") : listedAmount(q.value(3))) +
                        QStringLiteral("】");
            } else if (q.value(4).isNull()) {
                text += QStringLiteral(" 【已交审未审批】");
            } else {
                const bool rejected = !q.value(5).isNull() && q.value(5).toInt() == 0;
                text +=
                    QStringLiteral(" 【审批日期：") + variantToText(q.value(4)) +
                    (rejected ? QStringLiteral(" 审批未通过】") : QStringLiteral(" 审批通过】"));
            }
            // A voucher whose department name is not among the roots is left out.
            const qsizetype root = roots.indexOf(variantToText(q.value(2)));
            if (root >= 0) {
                vouchers[std::size_t(root)]
                    << QStringLiteral("%1 %2").arg(q.value(0).toLongLong()).arg(text);
            }
        }
        for (qsizetype i = 0; i < roots.size(); ++i) {
            out << roots[i] + QStringLiteral(": ") +
                       vouchers[std::size_t(i)].join(QStringLiteral(", "));
        }
    } catch (const DbError &e) {
        // Any database error turns the whole tree into one failed line, so two readers failing
        // alike still compare equal.
        out = QStringList{QStringLiteral("failed: ") + e.text()};
    }
    return out;
}

// Formats the service's tree like the reference, with IDs, and checks that each voucher's text
// starts with its number and a space; an error becomes the same failed line.
QStringList treeText(const std::function<std::vector<AuditDepartmentNode>()> &read)
{
    QStringList out;
    try {
        for (const auto &root : read()) {
            QStringList vouchers;
            for (const auto &v : root.vouchers) {
                EXPECT_TRUE(v.text.startsWith(v.number + QLatin1Char(' '))) << v.text.toStdString();
                vouchers << QStringLiteral("%1 %2").arg(v.id).arg(v.text);
            }
            out << root.name + QStringLiteral(": ") + vouchers.join(QStringLiteral(", "));
        }
    } catch (const DbError &e) {
        out = QStringList{QStringLiteral("failed: ") + e.text()};
    }
    return out;
}

// Odd data in both trees, for an auditor, a member without the right and no
// post: departments sharing a name with their codes entered out of order, one
// without a name, one audited only through a membership that has ended, one
// managed by a group without the right; vouchers of unknown or no department,
// submitted at the same moment, with no amount, no budget flag, a decision day
// without a flag. Then a voucher whose amount cannot be read.
TEST_P(VoucherAuditTest, TreesListWhatTheRightCheckedPerVoucherListed)
{
    const QString dept =
        QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES (?, ?)");
    db().execute(dept, {QStringLiteral("10"), QStringLiteral("花园管理处")});
    // Department 15 has a NULL name, which shows as an empty root name.
    db().execute(dept, {QStringLiteral("15"), QVariant(QMetaType::fromType<QString>())});
    db().execute(dept, {QStringLiteral("16"), QStringLiteral("旧组管理处")});
    db().execute(dept, {QStringLiteral("17"), QStringLiteral("无权管理处")});
    db().execute(QStringLiteral("INSERT INTO 票据管理人组 (名称) VALUES ('旧组'), ('无权组')"));
    const qint64 old =
        db().scalar(QStringLiteral("SELECT 管理人ID FROM 票据管理人组 WHERE 名称 = '旧组'"))
            .toLongLong();
    const qint64 without =
        db().scalar(QStringLiteral("SELECT 管理人ID FROM 票据管理人组 WHERE 名称 = '无权组'"))
            .toLongLong();
    // An ended CW03 membership with the right in 旧组, and a current one without it in 无权组; neither
    // may grant 16 or 17, and 无权组 also manages 11, which the main group already grants.
    db().execute(QStringLiteral("INSERT INTO 票据管理人员 (管理人ID, 岗位, 凭证审核, 结束日期)"
                                " VALUES (?, 'CW03', 1, ?)"),
                 {old, earlier});
    db().execute(QStringLiteral("INSERT INTO 票据管理人员 (管理人ID, 岗位, 凭证审核)"
                                " VALUES (?, 'CW03', 0)"),
                 {without});
    const QString managed =
        QStringLiteral("INSERT INTO 票据管理人管理部门 (管理人ID, 部门) VALUES (?, ?)");
    db().execute(managed, {group, QStringLiteral("10")});
    db().execute(managed, {group, QStringLiteral("15")});
    db().execute(managed, {old, QStringLiteral("16")});
    db().execute(managed, {without, QStringLiteral("17")});
    db().execute(managed, {without, QStringLiteral("11")});

    const QDateTime day(QDate(2026, 6, 10), QTime(9, 0));
    int n = 0;
    const auto add = [&](const char *dept, const QVariant &submittedAt,
                         const QVariant &decided = {}, const QVariant &agreed = {},
                         const QVariant &budget = 0) {
        // Numbers run N01 onward across the loop, eight per department, so N02 is the second
        // voucher of 12 and N10 the second of 10.
        voucher(QStringLiteral("N%1").arg(++n, 2, 10, QLatin1Char('0')), QString::fromUtf8(dept),
                submittedAt, decided, agreed, {}, budget);
    };
    // 99 is in no table and 14 is managed by no group; each department gets the same eight
    // vouchers.
    for (const char *d : {"12", "10", "11", "13", "14", "15", "16", "17", "99"}) {
        add(d, day);
        add(d, day); // the same moment: the later key first
        add(d, day.addDays(-1), day.addDays(1), 1);
        add(d, day.addSecs(3600), day.addDays(2), 0);
        add(d, day.addSecs(-60), day.addDays(1));      // decided, no flag
        add(d, day.addSecs(7200), {}, {}, QVariant()); // no budget flag
        add(d, day.addDays(-3), {}, {}, 1);
        add(d, {});
    }
    // Inserted with an empty code, then set to NULL below.
    voucher(QStringLiteral("no-dept"), QString(), day);
    db().execute(QStringLiteral("UPDATE 收入凭证 SET 金额 = NULL WHERE 凭证编号 = 'N02'"));
    db().execute(QStringLiteral("UPDATE 收入凭证 SET 收款部门编号 = NULL"
                                " WHERE 凭证编号 = 'no-dept'"));

    VoucherAudit audit(db());
    // pending is submitted and undecided; range runs from the first day's midnight up to, but not
    // including, the midnight after the last day, non-budget only.
    const QString pending = QStringLiteral("V.交审日期 IS NOT NULL AND V.审批日期 IS NULL");
    const QString range = QStringLiteral("V.交审日期 >= ? AND V.交审日期 < ? AND V.预算转账 = 0");
    const auto compare = [&] {
        for (const QString &post : {QStringLiteral("CW03"), QStringLiteral("CW09"), QString()}) {
            SCOPED_TRACE(post.toStdString());
            const QStringList expected = referenceTree(db(), post, pending, {}, false);
            EXPECT_EQ(treeText([&] { return audit.pendingTree(post); }), expected);
            // Three ranges: five days ending on day, day alone, and days after every submission.
            for (const auto &[from, to] :
                 {std::pair{day.date().addDays(-5), day.date()}, std::pair{day.date(), day.date()},
                  std::pair{day.date().addDays(1), day.date().addDays(9)}}) {
                SCOPED_TRACE(from.toString(Qt::ISODate).toStdString());
                EXPECT_EQ(treeText([&] { return audit.queriedTree(post, from, to); }),
                          referenceTree(
                              db(), post, range,
                              {QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0))},
                              true));
            }
        }
    };
    compare();
    // The tree the auditor sees: both shared-name departments under one root, by code.
    const QStringList tree = treeText([&] { return audit.pendingTree(QStringLiteral("CW03")); });
    // Roots for the auditor: the NULL-named 15 first, O'Neil_50%楼, then 花园管理处 holding 10, 11 and
    // 12.
    ASSERT_EQ(tree.size(), 3);
    EXPECT_TRUE(tree[0].startsWith(QStringLiteral(": "))) << tree[0].toStdString();
    EXPECT_TRUE(tree[2].startsWith(QStringLiteral("花园管理处: "))) << tree[2].toStdString();
    // Each of those three codes has four pending vouchers: the two at day, the one without a
    // budget flag and the budget one, giving twelve brackets.
    EXPECT_EQ(tree[2].count(QStringLiteral("【")), 3 * 4);

    // An amount that cannot be read marks its own voucher; the trees stay.
    if (GetParam() == Kind::SQLite) {
        // SQLite takes the text as given; the other backend gets an amount past what is read.
        db().execute(QStringLiteral("UPDATE 收入凭证 SET 金额 = 'x12' WHERE 凭证编号 = 'N10'"));
    } else {
        db().execute(QStringLiteral("UPDATE 收入凭证 SET 金额 = 999999999999999.9999"
                                    " WHERE 凭证编号 = 'N10'"));
    }
    compare();
    // N10 belongs to 10, which lists under 花园管理处, the last root.
    EXPECT_TRUE(treeText([&] { return audit.pendingTree(QStringLiteral("CW03")); })
                    .last()
                    .contains(QStringLiteral(" N10 【有误：")));
}

TEST_P(VoucherAuditTest, KeywordSearchTakesQuotesAndWildcardsLiterally)
{
    VoucherAudit audit(db());
    // Each of ', % and _ matches only the department containing it, so none acts as a quote or
    // wildcard.
    EXPECT_EQ(audit.departmentsLike(QStringLiteral("'")),
              QStringList{QStringLiteral("O'Neil_50%楼")});
    EXPECT_EQ(audit.departmentsLike(QStringLiteral("%")),
              QStringList{QStringLiteral("O'Neil_50%楼")});
    EXPECT_EQ(audit.departmentsLike(QStringLiteral("_")),
              QStringList{QStringLiteral("O'Neil_50%楼")});
    // One entry per matching department, so the shared name appears twice.
    EXPECT_EQ(audit.departmentsLike(QStringLiteral("管理处")),
              (QStringList{QStringLiteral("花园管理处"), QStringLiteral("花园管理处"),
                           QStringLiteral("别的管理处")}));
    // x%y matches nothing, since % is not a wildcard.
    EXPECT_TRUE(audit.departmentsLike(QStringLiteral("x%y")).empty());
}

TEST_P(VoucherAuditTest, TwoDesksDecidingOneVoucherLeaveOneDecision)
{
    // Two connections at once run only on PostgreSQL.
    if (GetParam() != Kind::Postgres) {
        GTEST_SKIP() << "two connections at once run on PostgreSQL";
    }
    // Twenty rounds race an approval from desk 0 and a rejection from desk 1 on one fresh voucher;
    // neither may throw, exactly one gets Decided, and the links must match the winner alone.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        db().execute(QStringLiteral("DELETE FROM 收入凭证"));
        db().execute(QStringLiteral("DELETE FROM 票据"));
        const QString number = QStringLiteral("R%1").arg(round);
        const qint64 id = voucher(number, QStringLiteral("11"), submitted);
        receiptsOf(number);
        // Indexed by desk; each closure writes only its own entry.
        std::array<AuditDecisionResult, 2> results{};
        const std::vector<std::exception_ptr> thrown =
            raceDesks(scratch(), 2, [&](Database &connection, int i) -> DeskPosting {
                return [&, i] {
                    VoucherAudit audit(connection);
                    results[i] = audit.decide({id, number, ShownAuditState::Pending, i == 0,
                                               QStringLiteral("CW03"), now});
                };
            });
        const QString errors[] = {thrownText(thrown[0]), thrownText(thrown[1])};
        ASSERT_TRUE(errors[0].isEmpty() && errors[1].isEmpty())
            << errors[0].toStdString() << errors[1].toStdString();
        ASSERT_EQ(int(results[0] == AuditDecisionResult::Decided) +
                      int(results[1] == AuditDecisionResult::Decided),
                  1);
        // Desk 0 approves, so its Decided means the voucher was approved.
        const bool approved = results[0] == AuditDecisionResult::Decided;
        EXPECT_EQ(voucherRow(id).last(), approved ? QStringLiteral("1") : QStringLiteral("0"));
        // The loser changed nothing: an approval leaves the links, a rejection clears them all.
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 收款凭证编号 = ?"
                                             " OR 退票凭证编号 = ? OR 内换凭证编号 = ?"
                                             " OR 税额凭证编号 = ?"),
                              {number, number, number, number})
                      .toInt(),
                  approved ? 4 : 0);
    }
}

} // namespace

FIN_DB_TEST_SUITE(VoucherAuditTest);

namespace {

class VoucherAuditDemoTest : public DbTest
{
protected:
    // Asks the base fixture for the demo data instead of this suite's seed.
    bool loadDemo() const override { return true; }
};

// The demo auditor of the README's log-ins sees the offices' pending vouchers, and a rejection
// frees the receipts collected on the voucher.
TEST_P(VoucherAuditDemoTest, TheDemoAuditorAuditsTheOfficesVouchers)
{
    // The demo auditor CW03 sees three roots and at least six pending vouchers; rejecting
    // SK-12-0101 clears its two receipt links, and GL01 sees no tree.
    VoucherAudit audit(db());
    const auto tree = audit.pendingTree(QStringLiteral("CW03"));
    int vouchers = 0;
    qint64 transfer = 0;
    for (const auto &root : tree) {
        for (const auto &v : root.vouchers) {
            ++vouchers;
            if (v.number == QStringLiteral("SK-12-0101")) {
                transfer = v.id;
            }
        }
    }
    EXPECT_EQ(tree.size(), 3U);
    EXPECT_GE(vouchers, 6);
    ASSERT_NE(transfer, 0);
    const QString links = QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 收款凭证编号 = "
                                         "'SK-12-0101' OR 内换凭证编号 = 'SK-12-0101'");
    EXPECT_EQ(db().scalar(links).toInt(), 2);
    EXPECT_EQ(audit.decide({transfer, QStringLiteral("SK-12-0101"), ShownAuditState::Pending, false,
                            QStringLiteral("CW03"), QDateTime::currentDateTime()}),
              AuditDecisionResult::Decided);
    EXPECT_EQ(db().scalar(links).toInt(), 0);
    EXPECT_TRUE(audit.pendingTree(QStringLiteral("GL01")).empty());
}

} // namespace

FIN_DB_TEST_SUITE(VoucherAuditDemoTest);
