#include "HeldLines.h"
#include "payroll/BonusPayment.h"
#include "payroll/BonusPrint.h"
#include "platform/base/Prompter.h"
#include "support/ConnectionLossChecks.h"
#include "support/ConnectionLossTexts.h"
#include "support/DesksAtOnce.h"
#include "support/FailingDatabase.h"
#include "support/ListCutOnSqlServer.h"
#include "support/TestDb.h"

#include <functional>
#include <memory>

namespace fin {
namespace {

TEST(BonusNumbers, YearAndAtLeastEightDigits)
{
    EXPECT_EQ(bonusPayoutNumber(2024, 1), "JF-2024-00000001");
    EXPECT_EQ(bonusPayoutNumber(2024, 123456789), "JF-2024-123456789");
}

TEST(BonusCards, OnlyChangedRowsAreStoredAllValuesBound)
{
    std::vector<BonusRow> rows(3);
    rows[0] = {"A", "甲", {}, "工行", "1", 7, "工行;1", true, {}, {}};
    rows[1] = {"B", "乙", {}, "建行'; DROP TABLE 银行卡设置; --", "2", 8, "建行;9", false, {}, {}};
    rows[2] = {"C", "丙", {}, QString(), "3", 0, QString(), false, {}, {}};
    const auto s = cardSaveStatements(rows);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(s[0].sql.startsWith(QStringLiteral("UPDATE")));
    EXPECT_EQ(s[0].params, (QVariantList{rows[1].bank, QStringLiteral("2"), qint64(8)}));
    EXPECT_FALSE(s[0].sql.contains(QStringLiteral("建行")));
    EXPECT_TRUE(s[1].sql.startsWith(QStringLiteral("INSERT")));
    EXPECT_EQ(s[1].params, (QVariantList{QStringLiteral("C"), QString(), QStringLiteral("3")}));
}

// The statements handed out keep values of their own: the rows they were made
// from may be gone when they are read (the sanitizer build reads freed memory
// as a fault).
TEST(BonusCards, StatementsOutliveTheirRows)
{
    std::vector<BoundStatement> kept;
    {
        auto rows = std::make_unique<std::vector<BonusRow>>(2);
        (*rows)[0] = {QStringLiteral("E%1").arg(1),
                      "甲",
                      {},
                      QStringLiteral("%1银行").arg("建设"),
                      QStringLiteral("6227%1").arg(1001),
                      7,
                      "工行;1",
                      false,
                      {},
                      {}};
        (*rows)[1] = {QStringLiteral("E%1").arg(2),
                      "乙",
                      {},
                      QStringLiteral("%1银行").arg("招商"),
                      QStringLiteral("6227%1").arg(1002),
                      0,
                      QString(),
                      false,
                      {},
                      {}};
        kept = cardSaveStatements(*rows);
        // Written over where they stand before they go.
        for (BonusRow &r : *rows) {
            r.employee.fill(QLatin1Char('w'));
            r.bank.fill(QLatin1Char('x'));
            r.card.fill(QLatin1Char('y'));
        }
    }
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].params,
              (QVariantList{QStringLiteral("建设银行"), QStringLiteral("62271001"), qint64(7)}));
    EXPECT_EQ(kept[1].params, (QVariantList{QStringLiteral("E2"), QStringLiteral("招商银行"),
                                            QStringLiteral("62271002")}));
}

// The card checks before a payout by card: a blank card is none, and a row is
// unsaved unless it shows a stored card unchanged.
TEST(BonusCards, MissingAndUnsavedCards)
{
    auto row = [](const char *card, bool saved) {
        BonusRow r;
        r.card = QString::fromUtf8(card);
        r.saved = saved;
        return r;
    };
    struct Case
    {
        std::vector<BonusRow> rows;
        bool missing;
        bool unsaved;
    };
    const Case cases[] = {
        {{}, false, false},
        {{row("6222", true), row("6217", true)}, false, false},
        {{row("6222", true), row("", false)}, true, true},
        {{row(" \t ", true)}, true, false},
        {{row("6222", false), row("6217", true)}, false, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(anyCardMissing(c.rows), c.missing) << c.rows.size();
        EXPECT_EQ(anyCardUnsaved(c.rows), c.unsaved) << c.rows.size();
    }
}

// A card goes to the bank as digits: blanks dropped, anything else refused.
TEST(BonusCards, BlanksAreDroppedAndAnythingButDigitsIsRefused)
{
    struct Case
    {
        const char *typed;
        const char *paid; // nullptr: refused
    };
    const Case cases[] = {
        {"6222021001000020011", "6222021001000020011"},
        {"6228 4800", "62284800"},
        {" 6222\t0210\u30000100 ", "622202100100"},
        {"", ""},
        {"6217ab12", nullptr},
        {"6222-0210", nullptr},
        {"6222.0", nullptr},
        {"\uFF16\uFF12\uFF12\uFF12", nullptr}, // wide digits
    };
    for (const Case &c : cases) {
        BonusRow r{"2003", "周杰", {}, "农业银行", QString::fromUtf8(c.typed), 5, {}, true, {}, {}};
        SCOPED_TRACE(c.typed);
        if (c.paid) {
            const std::vector<BonusRow> checked = withCheckedCards({r});
            EXPECT_EQ(checked[0].card, QString::fromUtf8(c.paid));
            // A stored card with blanks is stored again without them.
            EXPECT_EQ(checked[0].saved, r.card == checked[0].card);
            continue;
        }
        try {
            withCheckedCards({r});
            ADD_FAILURE() << "took the card";
        } catch (const BonusCardInvalid &e) {
            EXPECT_EQ(e.employee(), "2003");
            EXPECT_EQ(e.card(), r.card);
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("员工 2003 周杰 的卡号“%1”不是有效的银行卡号：卡号只能由"
                                     "数字组成。本次支付没有保存")
                          .arg(r.card));
        }
    }
}

class BonusPaymentTest : public test::DbTest
{
protected:
    bool loadDemo() const override { return true; }

    int count(const QString &table)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }
    // count cards of 工商银行 stored for the employees prefix0000, prefix0001, ...
    // (card numbers cardPrefix0, cardPrefix1, ...), and a row for each that
    // shows its stored card, in the order of their IDs.
    std::vector<BonusRow> storeCards(const QString &prefix, int count, const QString &cardPrefix)
    {
        std::vector<QVariantList> stored;
        for (int i = 0; i < count; ++i) {
            stored.push_back({prefix + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')),
                              QStringLiteral("工商银行"), cardPrefix + QString::number(i)});
        }
        db().insertRows(
            QStringLiteral("银行卡设置"),
            {QStringLiteral("员工编号"), QStringLiteral("银行"), QStringLiteral("卡号")}, stored);
        std::vector<BonusRow> rows;
        RowCursor q =
            db().query(QStringLiteral("SELECT ID, 员工编号 FROM 银行卡设置 WHERE 员工编号 "
                                      "LIKE ? ORDER BY ID"),
                       {prefix + QLatin1Char('%')});
        while (q.next()) {
            BonusRow r;
            r.cardId = q.value(0).toLongLong();
            r.employee = q.value(1).toString();
            r.storedCards = QStringLiteral("工商银行;old");
            rows.push_back(r);
        }
        return rows;
    }
    QString snapshot()
    {
        QString s;
        for (const char *t :
             {"奖金出纳记录", "奖金出纳记录详细", "奖金出纳记录清单", "银行卡设置"}) {
            s += QString::number(count(QString::fromUtf8(t))) + QLatin1Char(';');
        }
        RowCursor q = db().query(
            QStringLiteral("SELECT 编号 FROM 奖金单 WHERE 财务发放日期 IS NULL ORDER BY 编号"));
        while (q.next()) {
            s += variantToText(q.value(0)) + QLatin1Char(';');
        }
        return s + storedCards();
    }
    QString storedCards()
    {
        QString s;
        RowCursor c = db().query(QStringLiteral("SELECT 银行, 卡号 FROM 银行卡设置 ORDER BY ID"));
        while (c.next()) {
            s += variantToText(c.value(0)) + variantToText(c.value(1)) + QLatin1Char(';');
        }
        return s;
    }
    QString post(Database &d, const QStringList &sheets, StoreCards store = StoreCards::Yes)
    {
        BonusPayments p(d);
        std::vector<BonusRow> rows = p.paymentList(sheets);
        // Two corrected: both go in one statement, each card by its ID.
        rows[0].card = QStringLiteral("6222021001000088888");
        rows[0].saved = false;
        rows[1].card = QStringLiteral("6222021001000099999");
        rows[1].saved = false;
        rows[2].bank = QStringLiteral("农业银行");
        rows[2].card = QStringLiteral("6228480010000000000");
        return p.post(rows, sheets, store, today.addDays(-1), QStringLiteral("李丽"),
                      QStringLiteral("银行卡"), today);
    }

    const QStringList sheets{QStringLiteral("JJ-001"), QStringLiteral("JJ-002")};
    const QDate today = QDate::currentDate();
};

TEST_P(BonusPaymentTest, ListsTickedSheetsPerEmployeeWithStoredCards)
{
    BonusPayments p(db());
    const auto nodes = p.unpaidSheets();
    ASSERT_EQ(nodes.size(), 4u); // not the sent-back, unapproved or paid ones
    EXPECT_EQ(nodes[0].text, "JJ-001 [翠湖花园季度奖]");

    const auto rows = p.paymentList(sheets);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].employee, "2001");
    EXPECT_EQ(rows[0].amount.text(), "800.00");
    EXPECT_TRUE(rows[0].saved);
    EXPECT_EQ(rows[0].card, "6222021001000020011");
    EXPECT_EQ(rows[1].bank, "工商银行"); // the first of two stored cards
    EXPECT_EQ(rows[1].storedCards, "工商银行;6222021001000020022|建设银行;6217001210000020022");
    EXPECT_FALSE(rows[2].saved);
    EXPECT_EQ(rows[2].cardId, 0);
    EXPECT_EQ(rows[4].name, ""); // Null on the sheet
}

TEST_P(BonusPaymentTest, PostingStoresCardsPayoutAndStamps)
{
    const QString number = post(db(), sheets);
    EXPECT_EQ(number, QStringLiteral("JF-%1-00000003").arg(today.year()));
    EXPECT_EQ(count(QStringLiteral("奖金出纳记录清单")), 3 + 5);
    // Two corrected; new ones for 2003 and for 2004, 2005, whose empty cards the
    // window refuses before it posts by card.
    EXPECT_EQ(count(QStringLiteral("银行卡设置")), 6);
    EXPECT_EQ(variantToText(db().scalar(QStringLiteral(
                  "SELECT 卡号 FROM 银行卡设置 WHERE 员工编号 = '2001' ORDER BY ID"))),
              "6222021001000088888");
    EXPECT_EQ(variantToText(db().scalar(QStringLiteral(
                  "SELECT 卡号 FROM 银行卡设置 WHERE 员工编号 = '2002' ORDER BY ID"))),
              "6222021001000099999");
    EXPECT_EQ(variantToDate(db().scalar(
                  QStringLiteral("SELECT 财务发放日期 FROM 奖金单 WHERE 编号 = 'JJ-002'"))),
              today);
    EXPECT_EQ(
        variantToDate(db().scalar(
            QStringLiteral("SELECT 发放日期 FROM 奖金出纳记录 WHERE 发放编号 = ?"), {number})),
        today.addDays(-1));
    EXPECT_TRUE(db().scalar(QStringLiteral("SELECT 卡号 FROM 奖金出纳记录清单 WHERE 发放编号 = ?"
                                           " AND 员工编号 = '2004'"),
                            {number})
                    .isNull());
    // Cells are texts: a name missing on the sheets is paid under empty text, and
    // a stored card's empty bank is empty text, never Null.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 奖金出纳记录清单 WHERE 发放编号 = ?"
                                         " AND 员工编号 = '2005' AND 姓名 = ''"),
                          {number})
                  .toInt(),
              1);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 银行卡设置 WHERE 银行 IS NULL"
                                         " OR 卡号 IS NULL"))
                  .toInt(),
              0);

    // A sheet paid meanwhile: everything rolls back, the sheet is named.
    const QString before = snapshot();
    try {
        post(db(), {QStringLiteral("JJ-003"), QStringLiteral("JJ-001")});
        FAIL() << "paid a sheet twice";
    } catch (const BonusSheetNotPayable &e) {
        EXPECT_EQ(e.sheet(), "JJ-001");
    }
    EXPECT_EQ(snapshot(), before);
}

// The link breaks while the sheets' lines come, after each number of them:
// the list fails saying the link broke, and nothing is paid, stored or
// stamped; a list read to its end is paid whole.
TEST_P(BonusPaymentTest, AListTheLinkBrokeUnderIsNeverPaid)
{
    const QString before = snapshot();
    const QString lineRead =
        QStringLiteral("SELECT 员工编号, 姓名, 金额, 奖金单编号 FROM 奖金单详细");
    const int lines = db().scalar(QStringLiteral("SELECT COUNT(*) FROM 奖金单详细 WHERE 奖金单编号 "
                                                 "IN (?, ?)"),
                                  {sheets[0], sheets[1]})
                          .toInt();
    ASSERT_GE(lines, 3);
    for (int cut = 0; cut < lines; ++cut) {
        SCOPED_TRACE(cut);
        test::FailingDatabase failing(db(), 0);
        failing.breakListsAfter(lineRead, cut);
        try {
            post(failing, sheets);
            ADD_FAILURE() << "a list of " << cut << " lines was paid";
        } catch (const DbError &e) {
            EXPECT_EQ(e.text(), test::kLostInPosting);
        }
        EXPECT_EQ(snapshot(), before);
    }
    test::FailingDatabase failing(db(), 0);
    failing.breakListsAfter(lineRead, lines);
    EXPECT_EQ(post(failing, sheets), QStringLiteral("JF-%1-00000003").arg(today.year()));
    EXPECT_NE(snapshot(), before);
}

// On SQL Server, through its ODBC driver: the link breaks while the sheets'
// lines come. The list fails saying so, and nothing reaches the server after
// the cut but the next read.
TEST(BonusListOnSqlServer, ALineListTheLinkBrokeUnderFails)
{
    test::ListCutOnSqlServer server(QStringLiteral("FROM 奖金单详细"));
    ASSERT_TRUE(server.db) << "the loopback listener did not start";
    try {
        const auto rows = BonusPayments(*server.db).paymentList({QStringLiteral("JJ-001")});
        ADD_FAILURE() << "a list cut short was taken for whole: " << rows.size() << " rows";
    } catch (const DbError &e) {
        EXPECT_EQ(e.text(), test::kLostInPosting);
    }
    const QStringList seen = server.afterTheCut();
    EXPECT_FALSE(test::ListCutOnSqlServer::anyWrite(seen)) << seen.join(u'|').toStdString();
}

// One stored card corrected goes by a statement of its own (several share
// one); the other stored cards stay as they were.
TEST_P(BonusPaymentTest, PostingCorrectingOneStoredCardStoresThatCardAlone)
{
    BonusPayments p(db());
    std::vector<BonusRow> rows = p.paymentList(sheets);
    rows[0].card = QStringLiteral("6222021001000077777");
    rows[0].bank = QStringLiteral("交通银行");
    rows[0].saved = false;
    const auto cardsOf = [&](const char *employee) {
        QStringList cards;
        RowCursor q =
            db().query(QStringLiteral("SELECT 银行, 卡号 FROM 银行卡设置 WHERE 员工编号 = ? "
                                      "ORDER BY ID"),
                       {QString::fromLatin1(employee)});
        while (q.next()) {
            cards << variantToText(q.value(0)) + QLatin1Char(';') + variantToText(q.value(1));
        }
        return cards.join(QLatin1Char('|'));
    };
    const QString others = cardsOf("2002");
    p.post(rows, sheets, StoreCards::Yes, today.addDays(-1), QStringLiteral("李丽"),
           QStringLiteral("银行卡"), today);
    EXPECT_EQ(cardsOf("2001"), QStringLiteral("交通银行;6222021001000077777"));
    EXPECT_EQ(cardsOf("2002"), others);
}

// Paid without storing the cards: the payout lines carry the cards as typed,
// the stored cards stay as they were.
TEST_P(BonusPaymentTest, PostingWithoutStoringCardsKeepsTheStoredOnes)
{
    const QString cardsBefore = storedCards();
    const QString number = post(db(), sheets, StoreCards::No);
    EXPECT_EQ(storedCards(), cardsBefore);
    for (const auto &[employee, card] :
         {std::pair{"2002", "6222021001000099999"}, std::pair{"2003", "6228480010000000000"}}) {
        EXPECT_EQ(variantToText(db().scalar(QStringLiteral("SELECT 卡号 FROM 奖金出纳记录清单"
                                                           " WHERE 发放编号 = ? AND 员工编号 = ?"),
                                            {number, QString::fromUtf8(employee)})),
                  QString::fromUtf8(card))
            << employee;
    }
}

// A payout by card, or one storing the cards, refuses a card that is no card
// number before anything is written; one with blanks pays and stores digits.
TEST_P(BonusPaymentTest, CardsThatAreNoCardNumbersPayAndStoreNothing)
{
    BonusPayments p(db());
    const QString before = snapshot();
    struct Attempt
    {
        const char *method;
        StoreCards store;
    };
    for (const Attempt a : {Attempt{"银行卡", StoreCards::Yes}, Attempt{"银行卡", StoreCards::No},
                            Attempt{"现金", StoreCards::Yes}}) {
        SCOPED_TRACE(a.method);
        for (const char *card : {"6217ab12", "6228 48OO"}) {
            std::vector<BonusRow> rows = p.paymentList(sheets);
            rows[2].card = QString::fromUtf8(card);
            rows[2].saved = false;
            EXPECT_THROW(p.post(rows, sheets, a.store, today, QStringLiteral("李丽"),
                                QString::fromUtf8(a.method), today),
                         BonusCardInvalid)
                << card;
            EXPECT_EQ(snapshot(), before) << card;
        }
    }

    std::vector<BonusRow> rows = p.paymentList(sheets);
    rows[2].bank = QStringLiteral("农业银行");
    rows[2].card = QStringLiteral(" 6228 4800 1000 0000 003");
    const QString number = p.post(rows, sheets, StoreCards::Yes, today, QStringLiteral("李丽"),
                                  QStringLiteral("银行卡"), today);
    const QString employee = rows[2].employee;
    EXPECT_EQ(
        variantToText(db().scalar(
            QStringLiteral("SELECT 卡号 FROM 奖金出纳记录清单 WHERE 发放编号 = ? AND 员工编号 = ?"),
            {number, employee})),
        "6228480010000000003");
    EXPECT_EQ(variantToText(db().scalar(
                  QStringLiteral("SELECT 卡号 FROM 银行卡设置 WHERE 员工编号 = ?"), {employee})),
              "6228480010000000003");
}

// An amount the payout cannot pay is refused, with nothing written, before any
// card is looked at: a row before it whose card is no card number does not
// change the refusal.
TEST_P(BonusPaymentTest, AnAmountIsRefusedBeforeAnyCard)
{
    BonusPayments p(db());
    const QString before = snapshot();
    MoneySum unreadable;
    unreadable.add(QVariant(QStringLiteral("一百元")));
    MoneySum negative;
    negative.addRead(Money::fromText(QStringLiteral("-5")));
    MoneySum tooLong;
    tooLong.addRead(Money::fromText(QStringLiteral("123456789012345.67")));
    for (const MoneySum &amount : {unreadable, negative, tooLong}) {
        SCOPED_TRACE(amount.text().toStdString());
        std::vector<BonusRow> rows = p.paymentList(sheets);
        ASSERT_GE(rows.size(), 2u);
        rows.front().card = QStringLiteral("6217ab12");
        rows.front().saved = false;
        rows.back().amount = amount;
        EXPECT_THROW(p.post(rows, sheets, StoreCards::Yes, today, QStringLiteral("李丽"),
                            QStringLiteral("银行卡"), today),
                     AmountError);
        EXPECT_EQ(snapshot(), before);
    }
}

// Rows that are not every line of the ticked sheets as they stand when the
// payout is posted (a list read short when the link broke, a line added
// since the list was read) are refused whole: nothing is paid, stamped or
// stored.
TEST_P(BonusPaymentTest, RowsThatAreNotEveryLineOfTheSheetsPayNothing)
{
    const QString refusalEnd = QStringLiteral("请刷新支付清单（重新选择奖金单）后再支付。");
    const struct
    {
        const char *what;
        std::function<void(std::vector<BonusRow> &)> plant;
        const char *expected; // the whole refusal, or nullptr
    } cases[] = {
        {"an employee's row missing", [](std::vector<BonusRow> &rows) { rows.pop_back(); },
         "奖金单 JJ-002 中员工 2005 现有奖金明细 1 行 500.00 元；本次支付清单中是奖金明细 0 行 "
         "0.00 "
         "元，与奖金单不符（读取奖金单时与数据库的连接可能断开了，或奖金单已被改动）。本次支付"
         "没有"
         "保存，请刷新支付清单（重新选择奖金单）后再支付。"},
        {"one line of an employee's row missing",
         [](std::vector<BonusRow> &rows) {
             rows[0].amount = MoneySum();
             rows[0].amount.add(QVariant(QStringLiteral("500")));
         },
         nullptr},
        {"a line added after the list was read",
         [this](std::vector<BonusRow> &) {
             db().execute(QStringLiteral("INSERT INTO 奖金单详细 (奖金单编号, 员工编号, 姓名, 金额)"
                                         " VALUES ('JJ-002', 'X9', '新增', 0.01)"));
         },
         "奖金单 JJ-002 中员工 X9 新增 现有奖金明细 1 行 0.01 元；本次支付清单中是奖金明细 0 "
         "行 "
         "0.00 "
         "元，与奖金单不符（读取奖金单时与数据库的连接可能断开了，或奖金单已被改动）。本次支付"
         "没有"
         "保存，请刷新支付清单（重新选择奖金单）后再支付。"},
    };
    BonusPayments p(db());
    const QString before = snapshot();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BonusRow> rows = p.paymentList(sheets);
        ASSERT_EQ(rows.size(), 5u);
        c.plant(rows);
        try {
            p.post(rows, sheets, StoreCards::Yes, today, QStringLiteral("李丽"),
                   QStringLiteral("现金"), today);
            ADD_FAILURE() << "paid rows that are not the whole sheets";
        } catch (const ListNotWholeSheets &e) {
            const QString text = QString::fromUtf8(e.what());
            if (c.expected) {
                EXPECT_EQ(text, QString::fromUtf8(c.expected));
            }
            EXPECT_TRUE(text.startsWith(QStringLiteral("奖金单 JJ-00")) &&
                        text.endsWith(refusalEnd))
                << text.toStdString();
        }
        EXPECT_EQ(snapshot(), before);
        db().execute(QStringLiteral("DELETE FROM 奖金单详细 WHERE 员工编号 = 'X9'"));
    }
    EXPECT_EQ(post(db(), sheets), QStringLiteral("JF-%1-00000003").arg(today.year()));
    EXPECT_NE(snapshot(), before);
}

// The list on screen ended short (the link broke, or a lock wait ran out
// while the rows came): the server's own count and sum of the sheets' lines,
// read in one statement inside the payout, finds the employee whose line the
// list lacks, and nothing is paid or stamped.
TEST_P(BonusPaymentTest, AListReadShortIsNeverPaid)
{
    BonusPayments p(db());
    const std::vector<BonusRow> shortList = p.paymentList(sheets);
    db().execute(QStringLiteral("INSERT INTO 奖金单详细 (奖金单编号, 员工编号, 姓名, 金额)"
                                " VALUES ('JJ-002', '2002', '马晓红', 0.01)"));
    const QString before = snapshot();
    try {
        p.post(shortList, sheets, StoreCards::Yes, today, QStringLiteral("李丽"),
               QStringLiteral("现金"), today);
        ADD_FAILURE() << "paid a list read short";
    } catch (const ListNotWholeSheets &e) {
        EXPECT_EQ(
            QString::fromUtf8(e.what()),
            QStringLiteral("奖金单 JJ-001、JJ-002 中员工 2002 马晓红 现有奖金明细 2 行 500.01 "
                           "元；本次支付清单中是奖金明细 1 行 500.00 "
                           "元，与奖金单不符（读取奖金单时与数据库的连接可能断开了，或奖金单已被改"
                           "动）。本次支付没有保存，请刷新支付清单（重新选择奖金单）后再支付。"));
    }
    EXPECT_EQ(snapshot(), before);
}

// COMMIT's answer lost on the way back: the desk looks for the payout on a
// new session and tells saved from not saved; only when it cannot look does
// the clerk read that it cannot be told.
TEST_P(BonusPaymentTest, ALostCommitAnswerIsLookedFor)
{
    const QString before = snapshot();
    test::postWithCommitAnswerLost(
        db(),
        [&](Database &desk) {
            EXPECT_EQ(post(desk, sheets), QStringLiteral("JF-%1-00000003").arg(today.year()));
        },
        [&](bool saved) {
            if (!saved) {
                EXPECT_EQ(snapshot(), before);
            }
        });
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT COUNT(*) FROM 奖金出纳记录详细 WHERE 发放编号 = ?"),
                    {QStringLiteral("JF-%1-00000003").arg(today.year())})
            .toInt(),
        2);
}

TEST_P(BonusPaymentTest, FailureAtEveryStatementWritesNothing)
{
    const QString before = snapshot();
    int k = 1;
    for (;; ++k) {
        test::FailingDatabase failing(db(), k);
        try {
            post(failing, sheets);
        } catch (const DbError &) {
            ASSERT_EQ(snapshot(), before) << "failing at statement " << k;
            continue;
        }
        break;
    }
    EXPECT_GT(k, 8);
    EXPECT_NE(snapshot(), before);
}

TEST_P(BonusPaymentTest, TwoDesksPayOneSheetOnce)
{
    if (GetParam() != test::Kind::Postgres) {
        GTEST_SKIP() << "several connections at once on the server";
    }
    const test::DeskOutcome o = test::desksAtOnce<BonusSheetNotPayable>(
        scratch(), 2, [&](Database &conn, int) -> std::function<void()> {
            auto p = std::make_shared<BonusPayments>(conn);
            const auto rows = p->paymentList({QStringLiteral("JJ-003")});
            return [=, this] {
                p->post(rows, {QStringLiteral("JJ-003")}, StoreCards::No, today,
                        QStringLiteral("李丽"), QStringLiteral("现金"), today);
            };
        });
    EXPECT_EQ(o.wins, 1);
    EXPECT_EQ(o.refused, 1);
    EXPECT_EQ(count(QStringLiteral("奖金出纳记录")), 3);
    EXPECT_EQ(count(QStringLiteral("奖金出纳记录清单")), 3 + 2);
}

// The lines the payout checked stay as checked until it is committed: on
// PostgreSQL a sibling program's change of one waits for the COMMIT (with a
// lock time-out set it fails while the payout is open) and goes through
// after it; on SQL Server the check's read holds its locks.
TEST_P(BonusPaymentTest, TheLinesCheckedStayAsCheckedUntilThePayoutIsCommitted)
{
    QString number;
    test::expectLinesHeldUntilCommit(
        GetParam(), db(), scratch(), QStringLiteral("GROUP BY 员工编号, 姓名"),
        QStringLiteral("FROM 奖金单详细 WITH (HOLDLOCK) WHERE"),
        QStringLiteral("UPDATE 奖金单详细 SET 金额 = 金额 + 1 WHERE 奖金单编号 = 'JJ-001'"
                       " AND 员工编号 = '2002'"),
        [&](Database &desk) { number = post(desk, sheets); });
    EXPECT_EQ(number, QStringLiteral("JF-%1-00000003").arg(today.year()));
}

// Hundreds of corrected and new cards, more than one statement takes of either:
// every corrected card holds its own row's values (ID by ID, the last correction
// of a card counting), every new card its employee's, cards not touched stay.
TEST_P(BonusPaymentTest, ManyCardsAreStoredEachWithItsOwnValues)
{
    std::vector<BonusRow> rows = storeCards(QStringLiteral("X"), 450, QStringLiteral("old"));
    for (BonusRow &r : rows) {
        r.bank = QStringLiteral("建设银行") + r.employee;
        r.card = QStringLiteral("new") + r.employee;
        r.saved = r.employee.endsWith(QLatin1Char('7')); // unchanged
    }
    ASSERT_EQ(rows.size(), 450u);
    rows.push_back(rows[3]); // corrected twice: the later values count
    rows.back().card = QStringLiteral("again");
    for (int i = 0; i < 620; ++i) {
        BonusRow r;
        r.employee = QStringLiteral("Y%1").arg(i, 4, 10, QLatin1Char('0'));
        r.bank = i % 3 ? QStringLiteral("农业银行") : QString();
        r.card = QStringLiteral("card'%1").arg(i);
        rows.push_back(r);
    }
    {
        Transaction tx(db());
        for (const BoundStatement &s : cardSaveStatements(rows)) {
            db().execute(s.sql, s.params);
        }
        tx.commit();
    }
    QHash<QString, QString> expected;
    for (const BonusRow &r : rows) {
        expected[r.employee] =
            r.saved ? QStringLiteral("工商银行;old") + QString::number(r.employee.mid(1).toInt())
                    : r.bank + QLatin1Char(';') + r.card;
    }
    expected[QStringLiteral("X0003")] = QStringLiteral("建设银行X0003;again");
    QHash<QString, QString> found;
    RowCursor all = db().query(QStringLiteral("SELECT 员工编号, 银行, 卡号 FROM 银行卡设置 WHERE "
                                              "员工编号 LIKE 'X%' OR 员工编号 LIKE 'Y%'"));
    int n = 0;
    while (all.next()) {
        ++n;
        found[all.value(0).toString()] =
            variantToText(all.value(1)) + QLatin1Char(';') + variantToText(all.value(2));
    }
    EXPECT_EQ(n, 450 + 620);
    EXPECT_EQ(found, expected);
    // Empty banks are stored as empty text.
    EXPECT_EQ(
        db().scalar(QStringLiteral(
                        "SELECT COUNT(*) FROM 银行卡设置 WHERE 银行 = '' AND 员工编号 LIKE 'Y%'"))
            .toInt(),
        207);
}

// A payout of hundreds of rows, more than one statement takes of corrected
// cards, of new cards and of lines: each line and each stored card holds its
// own row's values, read back after the rows are gone.
TEST_P(BonusPaymentTest, AManyRowPayoutKeepsEachRowsOwnLineAndCard)
{
    auto rows = std::make_unique<std::vector<BonusRow>>(
        storeCards(QStringLiteral("P"), 230, QStringLiteral("1000")));
    for (int i = 0; i < 560; ++i) {
        BonusRow r;
        r.employee = QStringLiteral("Q%1").arg(i, 4, 10, QLatin1Char('0'));
        rows->push_back(r);
    }
    ASSERT_EQ(rows->size(), 790u);
    // Line by employee: name, amount, bank, card as the payout stores them.
    QHash<QString, QString> lines;
    QHash<QString, QString> cards;
    const QString sharedBanks[] = {QStringLiteral("工商银行"), QStringLiteral("建设银行")};
    for (int i = 0; i < int(rows->size()); ++i) {
        BonusRow &r = (*rows)[std::size_t(i)];
        r.name = i % 5 ? QStringLiteral("员工%1").arg(i) : QString();
        r.amount.add(QStringLiteral("%1.%2").arg(i).arg(i % 100, 2, 10, QLatin1Char('0')));
        // No bank, a bank of the row's own, or one of two picked for many rows
        // (each row holding the one text).
        r.bank = i % 3 == 0   ? QString()
                 : i % 3 == 1 ? QStringLiteral("银行%1").arg(i)
                              : sharedBanks[(i / 3) % 2];
        const QString card = QStringLiteral("6228%1").arg(i, 6, 10, QLatin1Char('0'));
        // Some typed with blanks, which the payout drops: each row still gets
        // its own card once the cards are checked.
        r.card = i % 11 ? card : QStringLiteral(" 6228 %1 ").arg(i, 6, 10, QLatin1Char('0'));
        lines[r.employee] = r.name + QLatin1Char(';') + r.amount.text() + QLatin1Char(';') +
                            (r.bank.isEmpty() ? QStringLiteral("NULL") : r.bank) +
                            QLatin1Char(';') + card;
        cards[r.employee] = r.bank + QLatin1Char(';') + card;
    }
    // A sheet holding a line for each row: a payout pays every line of the
    // sheets it stamps.
    const QString sheet = QStringLiteral("JJ-790");
    db().execute(QStringLiteral("INSERT INTO 奖金单 (编号, 标题, 审批日期, 同意, 退回)"
                                " VALUES (?, '大批奖金', ?, 1, 0)"),
                 {sheet, today});
    db().insertRows(QStringLiteral("奖金单详细"),
                    {QStringLiteral("奖金单编号"), QStringLiteral("员工编号"),
                     QStringLiteral("姓名"), QStringLiteral("金额")},
                    qsizetype(rows->size()), [&](qsizetype i, QVariant *v) {
                        const BonusRow &r = (*rows)[std::size_t(i)];
                        v[0] = sheet;
                        v[1] = r.employee;
                        v[2] = r.name;
                        v[3] = r.amount.value().toVariant();
                    });
    const QString number = BonusPayments(db()).post(*rows, {sheet}, StoreCards::Yes, today,
                                                    QStringLiteral("李丽"), BonusPaidByCard, today);
    for (BonusRow &r : *rows) {
        r.employee.fill(QLatin1Char('w'));
        r.name.fill(QLatin1Char('x'));
        r.bank.fill(QLatin1Char('y'));
        r.card.fill(QLatin1Char('z'));
    }
    rows.reset();

    QHash<QString, QString> foundLines;
    RowCursor l = db().query(QStringLiteral("SELECT 员工编号, 姓名, 金额, 银行, 卡号 FROM "
                                            "奖金出纳记录清单 WHERE 发放编号 = ?"),
                             {number});
    while (l.next()) {
        MoneySum amount;
        amount.add(l.value(2));
        foundLines[variantToText(l.value(0))] =
            variantToText(l.value(1)) + QLatin1Char(';') + amount.text() + QLatin1Char(';') +
            (l.value(3).isNull() ? QStringLiteral("NULL") : l.value(3).toString()) +
            QLatin1Char(';') + variantToText(l.value(4));
    }
    EXPECT_EQ(foundLines, lines);
    // A name left empty is stored as an empty text, an empty bank as NULL.
    const auto linesWhere = [&](const char *condition) {
        return db()
            .scalar(
                QStringLiteral("SELECT COUNT(*) FROM 奖金出纳记录清单 WHERE 发放编号 = ? AND ") +
                    QString::fromUtf8(condition),
                {number})
            .toInt();
    };
    EXPECT_EQ(linesWhere("姓名 = ''"), 790 / 5);
    EXPECT_EQ(linesWhere("姓名 IS NULL"), 0);
    EXPECT_EQ(linesWhere("银行 IS NULL"), (790 + 2) / 3);
    QHash<QString, QString> foundCards;
    RowCursor c = db().query(QStringLiteral("SELECT 员工编号, 银行, 卡号 FROM 银行卡设置 WHERE "
                                            "员工编号 LIKE 'P%' OR 员工编号 LIKE 'Q%'"));
    while (c.next()) {
        foundCards[variantToText(c.value(0))] =
            variantToText(c.value(1)) + QLatin1Char(';') + variantToText(c.value(2));
    }
    EXPECT_EQ(foundCards, cards);
}

// Lines changed between 确定 and 支付 so that every count and the total stay
// as they were: 100.00 moved from one employee to another, or a line given to
// another employee. The server's count and sum in cents per employee refuses
// the payout, naming the first employee that differs and the sheet holding
// the lines, and nothing is paid or stamped.
TEST_P(BonusPaymentTest, ALineMovedBetweenEmployeesIsRefusedNamingEmployeeAndSheet)
{
    const QString tail = QStringLiteral("，与奖金单不符（读取奖金单时与数据库的连接可能断开了，或"
                                        "奖金单已被改动）。本次支付没有保存，请刷新支付清单（重新"
                                        "选择奖金单）后再支付。");
    const struct
    {
        const char *what;
        const char *change;
        const char *undo;
        QString refusal;
    } cases[] = {
        {"100.00 moved from 2002 to 2003 on JJ-001",
         "UPDATE 奖金单详细 SET 金额 = CASE 员工编号 WHEN '2002' THEN 400 ELSE 600 END"
         " WHERE 奖金单编号 = 'JJ-001' AND 员工编号 IN ('2002', '2003')",
         "UPDATE 奖金单详细 SET 金额 = 500 WHERE 奖金单编号 = 'JJ-001'"
         " AND 员工编号 IN ('2002', '2003')",
         QStringLiteral("奖金单 JJ-001 中员工 2002 马晓红 现有奖金明细 1 行 400.00 元；本次支付清单"
                        "中是奖金明细 1 行 500.00 元") +
             tail},
        {"2004's line given to 2003",
         "UPDATE 奖金单详细 SET 员工编号 = '2003', 姓名 = '朱国庆' WHERE 员工编号 = '2004'",
         "UPDATE 奖金单详细 SET 员工编号 = '2004', 姓名 = '胡静' WHERE 奖金单编号 = 'JJ-002'"
         " AND 员工编号 = '2003'",
         QStringLiteral("奖金单 JJ-001、JJ-002 中员工 2003 朱国庆 现有奖金明细 2 行 1000.00 元；"
                        "本次支付清单中是奖金明细 1 行 500.00 元") +
             tail},
    };
    BonusPayments p(db());
    const QString before = snapshot();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<BonusRow> rows = p.paymentList(sheets);
        db().execute(QString::fromUtf8(c.change));
        try {
            p.post(rows, sheets, StoreCards::Yes, today, QStringLiteral("李丽"),
                   QStringLiteral("银行卡"), today);
            ADD_FAILURE() << "paid lines as they were before they moved";
        } catch (const ListNotWholeSheets &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.refusal);
        }
        db().execute(QString::fromUtf8(c.undo));
        EXPECT_EQ(snapshot(), before);
    }
    EXPECT_EQ(post(db(), sheets), QStringLiteral("JF-%1-00000003").arg(today.year()));
}

// A bonus total below zero is refused naming the sheets that hold the
// employee's lines.
TEST_P(BonusPaymentTest, ATotalBelowZeroIsRefusedNamingItsSheets)
{
    db().execute(QStringLiteral("UPDATE 奖金单详细 SET 金额 = -900 WHERE 员工编号 = '2001'"
                                " AND 奖金单编号 = 'JJ-002'"));
    BonusPayments p(db());
    const QString before = snapshot();
    try {
        p.post(p.paymentList(sheets), sheets, StoreCards::No, today, QStringLiteral("李丽"),
               QStringLiteral("现金"), today);
        ADD_FAILURE() << "paid a total below zero";
    } catch (const AmountError &e) {
        EXPECT_EQ(e.text(), QStringLiteral("奖金单 JJ-001、JJ-002 中员工 2001 何志明 的奖金合计 "
                                           "-400.00 小于零，不能支付，本次支付没有保存"));
    }
    EXPECT_EQ(snapshot(), before);
}

// The "清单" for the bank: rows the payout would refuse (a total below zero,
// an amount that cannot be read) are named before anything is written, and the
// list goes out only when the clerk says so; a list of payable rows asks
// nothing.
TEST_P(BonusPaymentTest, TheListForTheBankWarnsOfRowsThePayoutRefuses)
{
    BonusPayments p(db());
    ScriptedPrompter prompter;
    EXPECT_TRUE(confirmListOfUnpayableRows(prompter, p.paymentList(sheets)));
    EXPECT_TRUE(prompter.entries().empty());

    db().execute(QStringLiteral("UPDATE 奖金单详细 SET 金额 = -900 WHERE 员工编号 = '2002'"));
    // Only SQLite holds a text in a money column.
    if (GetParam() == test::Kind::SQLite) {
        db().execute(QStringLiteral("UPDATE 奖金单详细 SET 金额 = '五百' WHERE 员工编号 = '2004'"));
    }
    const std::vector<BonusRow> rows = p.paymentList(sheets);
    const QString question =
        GetParam() == test::Kind::SQLite
            ? QStringLiteral(
                  "清单中有 2 行的奖金不能支付，支付时会被拒绝：\n"
                  "奖金单 JJ-001 中员工 2002 马晓红 的奖金合计 -900.00 小于零，不能支付\n"
                  "奖金单 JJ-002 中员工 2004 胡静 的金额“五百”不是有效的数字\n"
                  "银行若按清单发放，这些行会与本程序的支付记录不符。请先更正奖金单。"
                  "仍要导出清单吗？")
            : QStringLiteral(
                  "清单中有 1 行的奖金不能支付，支付时会被拒绝：\n"
                  "奖金单 JJ-001 中员工 2002 马晓红 的奖金合计 -900.00 小于零，不能支付\n"
                  "银行若按清单发放，这些行会与本程序的支付记录不符。请先更正奖金单。"
                  "仍要导出清单吗？");
    EXPECT_FALSE(confirmListOfUnpayableRows(prompter, rows));
    prompter.answer({true});
    EXPECT_TRUE(confirmListOfUnpayableRows(prompter, rows));
    ASSERT_EQ(prompter.entries().size(), 2u);
    for (const ScriptedPrompter::Entry &e : prompter.entries()) {
        EXPECT_TRUE(e.question);
        EXPECT_EQ(e.text, question);
        // Enter keeps the list in: going on is the risky choice.
        EXPECT_EQ(e.byDefault, DefaultAnswer::No);
    }
}

FIN_DB_TEST_SUITE(BonusPaymentTest);

} // namespace
} // namespace fin
