/*
 * Tests for how requisition numbers are taken, how a requisition and its lines are stored, and
 * which manager groups a post may act for. Each case fills tables through the fixture's helpers,
 * calls the receipt functions, and then reads the rows or results back. Numbers are taken and
 * requisitions written inside runPosting, so each test exercises them the same way a posting does.
 */
#include "receipts/common/ReceiptManagerRights.h"
#include "receipts/common/ReceiptRequisitions.h"
#include "support/TestDb.h"

namespace fin {
namespace {

class ReceiptRecordsTest : public test::DbTest
{
protected:
    // Fills in only the number and serial, which is all the numbering reads; a serial of 0 stands
    // for a number typed in by hand.
    void addRequisition(const QString &number, qint64 serial)
    {
        db().execute(
            QStringLiteral("INSERT INTO 票据领用记录 (票据领用记录编号, 流水号) VALUES (?, ?)"),
            {number, serial});
    }
    // Calls takeRequisitionNumber inside a posting, copies its result out through the capture, and
    // inserts no row, so back-to-back calls on an unchanged table give the same number.
    RequisitionNumber take()
    {
        RequisitionNumber n;
        runPosting(db(), [&] { n = takeRequisitionNumber(db()); });
        return n;
    }
    // Returns the generated 管理人ID of the new group, which addMember needs to link posts to it.
    qint64 addGroup(const QString &name)
    {
        return db().insert(QStringLiteral("INSERT INTO 票据管理人组 (名称) VALUES (?)"), {name},
                           QStringLiteral("管理人ID"));
    }
    // Rights are passed as 0 or 1; a null QDate variant as the end date means the membership has
    // not ended.
    void addMember(qint64 group, const QString &post, int stockIn, int requisition, int writeOff,
                   const QVariant &ended = QVariant(QMetaType::fromType<QDate>()))
    {
        db().execute(QStringLiteral("INSERT INTO 票据管理人员 (管理人ID, 岗位, 入库, 领用, 核销, "
                                    "结束日期) VALUES (?, ?, ?, ?, ?, ?)"),
                     {group, post, stockIn, requisition, writeOff, ended});
    }
};

// The next serial is the greatest stored serial plus one, bumped past any number already taken;
// the number is "PL-" plus the serial, padded to eight digits.
TEST_P(ReceiptRecordsTest, RequisitionNumbersFollowTheGreatestSerialAndSkipTakenNumbers)
{
    // An empty table starts at 1.
    RequisitionNumber n = take();
    EXPECT_EQ(n.number, QStringLiteral("PL-00000001"));
    EXPECT_EQ(n.serial, 1);

    // Serials 1 and 2 and a typed PL-00000003 (serial 0): one bump to 4.
    addRequisition(QStringLiteral("PL-00000001"), 1);
    addRequisition(QStringLiteral("PL-00000002"), 2);
    addRequisition(QStringLiteral("PL-00000003"), 0);
    n = take();
    EXPECT_EQ(n.number, QStringLiteral("PL-00000004"));
    EXPECT_EQ(n.serial, 4);

    // Greatest serial 41 and PL-00000042 typed: PL-00000043.
    addRequisition(QStringLiteral("PL-00000041"), 41);
    addRequisition(QStringLiteral("PL-00000042"), 0);
    n = take();
    EXPECT_EQ(n.number, QStringLiteral("PL-00000043"));
    EXPECT_EQ(n.serial, 43);

    // A serial wider than eight digits keeps all its digits.
    addRequisition(QStringLiteral("PL-123456789"), 123456789);
    EXPECT_EQ(take().number, QStringLiteral("PL-123456790"));
}

TEST_P(ReceiptRecordsTest, RequisitionHeaderAndLinesAreWrittenAsGiven)
{
    runPosting(db(), [&] {
        RequisitionHeader h;
        h.number = takeRequisitionNumber(db());
        h.groupId = 7;
        h.date = QDate(2026, 6, 1);
        h.departmentCode = QStringLiteral("11");
        h.recipientCode = QStringLiteral("电脑自动");
        h.bookCount = 2;
        h.faceTotal = Money::fromText(QStringLiteral("1500.5"));
        insertRequisition(db(), h,
                          {{QStringLiteral("B1"), 50, QStringLiteral("0001"),
                            Money::fromText(QStringLiteral("500.5"))},
                           {QStringLiteral("B2"), 100, QStringLiteral("51"),
                            Money::fromText(QStringLiteral("1000"))}});
    });
    // Columns are read by position in this SELECT list.
    RowCursor h = db().query(QStringLiteral(
        "SELECT 票据领用记录编号, 流水号, 管理人ID, 领用日期, 领用部门代号, 领用人代号, 领用数量, "
        "领用票面金额合计, 领用时核销 FROM 票据领用记录"));
    ASSERT_TRUE(h.next());
    EXPECT_EQ(h.value(0).toString(), QStringLiteral("PL-00000001"));
    EXPECT_EQ(h.value(1).toInt(), 1);
    EXPECT_EQ(h.value(2).toInt(), 7);
    EXPECT_EQ(variantToDate(h.value(3)), QDate(2026, 6, 1));
    EXPECT_EQ(h.value(5).toString(), QStringLiteral("电脑自动"));
    EXPECT_EQ(h.value(6).toInt(), 2);
    // 1500.5 is read back with two decimals.
    EXPECT_EQ(Money::fromVariant(h.value(7)).toText(), QStringLiteral("1500.50"));
    // The header never sets it, so it reads back as 0.
    EXPECT_EQ(h.value(8).toInt(), 0);
    // Ordered by 入库单编号, so B1 comes before B2.
    RowCursor l =
        db().query(QStringLiteral("SELECT 领用记录编号, 入库单编号, 领用份数, 起始编号, 金额 "
                                  "FROM 票据领用清单 ORDER BY 入库单编号"));
    ASSERT_TRUE(l.next());
    EXPECT_EQ(l.value(0).toString(), QStringLiteral("PL-00000001"));
    EXPECT_EQ(l.value(2).toInt(), 50);
    EXPECT_EQ(l.value(3).toString(), QStringLiteral("0001"));
    EXPECT_EQ(Money::fromVariant(l.value(4)).toText(), QStringLiteral("500.50"));
    ASSERT_TRUE(l.next());
    EXPECT_EQ(l.value(1).toString(), QStringLiteral("B2"));
    EXPECT_FALSE(l.next());
}

// Counts only memberships of CW04 that hold the asked right; the ended one on 丙组 is left out
// except for write-off, and the CW01 row on 乙组 never counts.
TEST_P(ReceiptRecordsTest, GroupsOfAPostFollowTheRightAndTheActiveMembership)
{
    const qint64 a = addGroup(QStringLiteral("甲组"));
    const qint64 b = addGroup(QStringLiteral("乙组"));
    const qint64 c = addGroup(QStringLiteral("丙组"));
    addMember(a, QStringLiteral("CW04"), 1, 1, 1);
    addMember(a, QStringLiteral("CW04"), 1, 0, 0); // a second membership: the group twice
    addMember(b, QStringLiteral("CW04"), 0, 1, 1); // no stock-in right
    addMember(c, QStringLiteral("CW04"), 1, 1, 1, QDate(2025, 12, 31)); // ended
    addMember(b, QStringLiteral("CW01"), 1, 0, 0);

    const auto names = [&](GroupRight right) {
        QStringList out;
        for (const RightGroup &g : groupsWithRight(db(), QStringLiteral("CW04"), right)) {
            out << g.name;
        }
        return out;
    };
    // Both memberships of 甲组 hold stock-in, so it is listed once for each.
    EXPECT_EQ(names(GroupRight::StockIn), QStringList({"甲组", "甲组"}));
    // Only 甲组's first membership holds requisition, so it appears once; 乙组 holds it without
    // stock-in.
    EXPECT_EQ(names(GroupRight::Requisition), QStringList({"甲组", "乙组"}));
    // The write-off right does not look at the membership's end.
    EXPECT_EQ(names(GroupRight::WriteOff), QStringList({"甲组", "乙组", "丙组"}));

    EXPECT_TRUE(postHoldsGroupRight(db(), QStringLiteral("CW04"), a, GroupRight::StockIn));
    EXPECT_FALSE(postHoldsGroupRight(db(), QStringLiteral("CW04"), b, GroupRight::StockIn));
    EXPECT_FALSE(postHoldsGroupRight(db(), QStringLiteral("CW04"), c, GroupRight::StockIn));
    EXPECT_TRUE(postHoldsGroupRight(db(), QStringLiteral("CW04"), c, GroupRight::WriteOff));
    // A post code is a value, never SQL.
    EXPECT_TRUE(groupsWithRight(db(), QStringLiteral("x' OR '1'='1"), GroupRight::StockIn).empty());
}

// The TEST_P cases need an instantiation, and this line gives it.
FIN_DB_TEST_SUITE(ReceiptRecordsTest);

} // namespace
} // namespace fin
