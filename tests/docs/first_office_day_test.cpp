#include "support/FirstOfficeDay.h"
#include "support/TestDb.h"

namespace fin {
namespace {

// After scripts/first-office.sql an office can work: its 财务经理 sets up a
// receipt-manager group, stocks in books of the receipt types the script gives
// and issues one to the management office, and the upload and the voucher
// print find their settings.
class FirstOfficeDayTest : public test::DbTest
{
};

TEST_P(FirstOfficeDayTest, TheScriptGivesWhatTheFirstPostingsNeed)
{
    test::runFirstOfficeScript(db(), QStringLiteral(FINANCE_SOURCE_DIR));
    ScriptedPrompter prompter;
    FixedClock clock(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));

    const test::FirstOfficeDay day = test::runFirstOfficeDay(db(), prompter, clock);

    EXPECT_TRUE(day.failures.isEmpty()) << qPrintable(day.failures.join(u'\n'));
    EXPECT_TRUE(prompter.texts().isEmpty()) << qPrintable(prompter.texts().join(u'\n'));
    // The fixed-value invoice (100 of 10.00) and the receipt book (50); the two
    // tax-controlled types wait for their machines.
    EXPECT_EQ(day.books,
              QStringList({QStringLiteral("2026-00000001"), QStringLiteral("2026-00000002")}));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 票据")).toInt(), 150);
    // The first book went to 第一管理处's 管理处主任.
    EXPECT_FALSE(day.requisition.isEmpty());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 领用部门代号 FROM 票据领用记录"
                                         " WHERE 票据领用记录编号 = ?"),
                          {day.requisition})
                  .toString(),
              QStringLiteral("11"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 领用人代号 FROM 票据领用记录"
                                         " WHERE 票据领用记录编号 = ?"),
                          {day.requisition})
                  .toString(),
              QStringLiteral("2003"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 状态 FROM 票据入库单 WHERE 入库单编号 = ?"),
                          {day.books.value(0)})
                  .toString(),
              QStringLiteral("领用"));
    EXPECT_EQ(
        Money::fromVariant(db().scalar(QStringLiteral("SELECT SUM(金额) FROM 票据"))).toText(),
        QStringLiteral("1000.00"));
}

FIN_DB_TEST_SUITE(FirstOfficeDayTest);

} // namespace
} // namespace fin
