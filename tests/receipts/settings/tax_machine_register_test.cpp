/*
 * Tests tax machine validity and the tax machine register against a test database. machineValidOn
 * decides from a machine's start and stop dates whether it is in service on a given day.
 * TaxMachineRegister creates, lists, finds, updates and removes machines and writes their dates,
 * answering each call with a result enum. The fixture seeds departments 11 and 12, and each test
 * builds machines through machine().
 */
#include "receipts/settings/TaxMachineRegister.h"
#include "support/TestDb.h"

namespace fin {
namespace {

TEST(TaxMachineValidity, StartedOnOrBeforeTheDayAndNotStoppedByIt)
{
    // In service means started on or before the day and stopped after it. With the day 15 June, a
    // stop on 15 June is not valid but a stop on 16 June is. A stop date with no start date is
    // never valid.
    const QDate day(2026, 6, 15);
    struct Case
    {
        const char *what;
        QDate start, stop;
        bool valid;
    } cases[] = {
        {"never started", {}, {}, false},
        {"started that day", day, {}, true},
        {"starts the next day", day.addDays(1), {}, false},
        {"stopped that day", day.addDays(-10), day, false},
        {"stops the next day", day.addDays(-10), day.addDays(1), true},
        {"stop date without start date", {}, day.addDays(5), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a default TaxMachine, so only the two dates differ between cases.
        TaxMachine m;
        m.startDate = c.start;
        m.stopDate = c.stop;
        EXPECT_EQ(machineValidOn(m, day), c.valid);
    }
}

class TaxMachineRegisterTest : public test::DbTest
{
protected:
    void SetUp() override
    {
        test::DbTest::SetUp();
        // When the base set-up skips the test, no register is made and no departments are
        // inserted.
        if (IsSkipped()) {
            return;
        }
        m_reg = std::make_unique<TaxMachineRegister>(db());
        // Machines are listed only under a department that has a row here, as the machine in
        // department 99 below shows.
        for (const char *code : {"11", "12"}) {
            db().execute(
                QStringLiteral(
                    "INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES (?, ?)"),
                {QString::fromUtf8(code), QStringLiteral("管理处") + QString::fromUtf8(code)});
        }
    }
    TaxMachine machine(const QString &number, const QString &department = QStringLiteral("11"))
    {
        TaxMachine m;
        m.number = number;
        m.departmentCode = department;
        m.receiptType = QStringLiteral("01");
        // The tax code is padded with spaces. The duplicate test expects it back as SK01, so the
        // register trims it when storing.
        m.taxCode = QStringLiteral(" SK01 ");
        return m;
    }
    TaxMachineRegister &reg() { return *m_reg; }
    std::unique_ptr<TaxMachineRegister> m_reg;
};

TEST_P(TaxMachineRegisterTest, ListsShortNumbersFirstAndStoppedOnlyOnRequest)
{
    // Numbers are created out of order, and the expected lists put shorter numbers first: 1, 2, 10
    // rather than the text order 1, 10, 2.
    for (const char *n : {"10", "2", "1", "9"}) {
        ASSERT_EQ(reg().create(machine(QString::fromUtf8(n))),
                  TaxMachineRegister::SaveResult::Saved);
    }
    ASSERT_EQ(reg().create(machine(QStringLiteral("3"), QStringLiteral("99"))),
              TaxMachineRegister::SaveResult::Saved); // department unknown: never listed
    ASSERT_EQ(reg().setStartDate(QStringLiteral("9"), QStringLiteral("11"), QDate(2026, 1, 1)),
              TaxMachineRegister::DateResult::Written);
    ASSERT_EQ(reg().setStopDate(QStringLiteral("9"), QStringLiteral("11"), QDate(2099, 1, 1)),
              TaxMachineRegister::DateResult::Written); // stopped for a later day: hidden now

    // Without stopped machines the list is 1, 2 and 10. With them, 9 appears in its number order
    // between 2 and 10, while 3 stays out because of its department.
    EXPECT_EQ(reg().machineNumbers(false), QStringList({"1", "2", "10"}));
    EXPECT_EQ(reg().machineNumbers(true), QStringList({"1", "2", "9", "10"}));
}

TEST_P(TaxMachineRegisterTest, NewMachineWithATakenNumberIsRefused)
{
    ASSERT_EQ(reg().create(machine(QStringLiteral("A1"))), TaxMachineRegister::SaveResult::Saved);
    // Despite the spaces and a different department, this counts as the same number A1, so numbers
    // are trimmed before comparing and only one row is stored.
    EXPECT_EQ(reg().create(machine(QStringLiteral("  A1 "), QStringLiteral("12"))),
              TaxMachineRegister::SaveResult::Duplicate);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 票据税控机")).toInt(), 1);

    const auto m = reg().find(QStringLiteral("A1"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->departmentCode, QStringLiteral("11"));
    EXPECT_EQ(m->taxCode, QStringLiteral("SK01"));
    // Blank boxes are stored as empty texts, not Null.
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT COUNT(*) FROM 票据税控机 WHERE 开户银行 = ''")).toInt(),
        1);
}

TEST_P(TaxMachineRegisterTest, EditWritesDetailsButNeverNumberOrDates)
{
    ASSERT_EQ(reg().create(machine(QStringLiteral("1"))), TaxMachineRegister::SaveResult::Saved);
    ASSERT_EQ(reg().setStartDate(QStringLiteral("1"), QStringLiteral("11"), QDate(2026, 3, 1)),
              TaxMachineRegister::DateResult::Written);
    TaxMachine edit = machine(QStringLiteral("1"), QStringLiteral("12"));
    edit.bank = QStringLiteral("工商银行");
    // The edit carries a start date in 2000. The stored 1 March 2026 checked below shows that
    // update leaves dates alone, and dates are written only through setStartDate and setStopDate.
    edit.startDate = QDate(2000, 1, 1);
    EXPECT_EQ(reg().update(edit), TaxMachineRegister::SaveResult::Saved);
    // Updating a number that was never created gives NotFound and adds no row.
    EXPECT_EQ(reg().update(machine(QStringLiteral("404"))),
              TaxMachineRegister::SaveResult::NotFound);

    const auto m = reg().find(QStringLiteral("1"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->departmentCode, QStringLiteral("12"));
    EXPECT_EQ(m->bank, QStringLiteral("工商银行"));
    EXPECT_EQ(m->startDate, QDate(2026, 3, 1));
}

TEST_P(TaxMachineRegisterTest, DeleteRefusesAMachineThatABookNames)
{
    ASSERT_EQ(reg().create(machine(QStringLiteral("1"))), TaxMachineRegister::SaveResult::Saved);
    ASSERT_EQ(reg().create(machine(QStringLiteral("2"))), TaxMachineRegister::SaveResult::Saved);
    // This receipt book row names machine 1 in 税控机编号, which is what makes remove answer InUse for
    // it.
    db().execute(QStringLiteral(
        "INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号, 状态, 税控机编号)"
        " VALUES (1, '2026-00000001', '01', '在库', '1')"));

    EXPECT_EQ(reg().remove(QStringLiteral("1")), TaxMachineRegister::DeleteResult::InUse);
    // The padded " 2 " deletes machine 2, and removing 2 a second time gives NotFound.
    EXPECT_EQ(reg().remove(QStringLiteral(" 2 ")), TaxMachineRegister::DeleteResult::Deleted);
    EXPECT_EQ(reg().remove(QStringLiteral("2")), TaxMachineRegister::DeleteResult::NotFound);
    EXPECT_TRUE(reg().find(QStringLiteral("1")));
    EXPECT_FALSE(reg().find(QStringLiteral("2")));
}

TEST_P(TaxMachineRegisterTest, DatesAreDaysAndAStopBeforeTheStartIsRefused)
{
    ASSERT_EQ(reg().create(machine(QStringLiteral("1"))), TaxMachineRegister::SaveResult::Saved);
    const QDate start(2026, 3, 1);
    // A machine with no start date cannot be stopped, so the result is NotStarted.
    EXPECT_EQ(reg().setStopDate(QStringLiteral("1"), QStringLiteral("11"), start),
              TaxMachineRegister::DateResult::NotStarted);
    // The date goes with the machine's department, as the window holds it.
    EXPECT_EQ(reg().setStartDate(QStringLiteral("1"), QStringLiteral("12"), start),
              TaxMachineRegister::DateResult::NotFound);
    ASSERT_EQ(reg().setStartDate(QStringLiteral("1"), QStringLiteral("11"), start),
              TaxMachineRegister::DateResult::Written);
    // A stop one day before the start is refused and leaves the stop date empty, while a stop 30
    // days after the start is written.
    EXPECT_EQ(reg().setStopDate(QStringLiteral("1"), QStringLiteral("11"), start.addDays(-1)),
              TaxMachineRegister::DateResult::StopBeforeStart);
    EXPECT_FALSE(reg().find(QStringLiteral("1"))->stopDate.isValid());
    EXPECT_EQ(reg().setStopDate(QStringLiteral("1"), QStringLiteral("11"), start.addDays(30)),
              TaxMachineRegister::DateResult::Written);

    // Stored as days that compare with a bound date on the server.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 票据税控机 WHERE 启用日期 <= ?"
                                         " AND (终止日期 IS NULL OR 终止日期 > ?)"),
                          {start.addDays(29), start.addDays(29)})
                  .toInt(),
              1);
    // On day 30 the stop day itself is reached and the count drops to 0, whereas day 29 counted 1.
    // The stored stop day is exclusive, as in machineValidOn.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 票据税控机 WHERE 启用日期 <= ?"
                                         " AND (终止日期 IS NULL OR 终止日期 > ?)"),
                          {start.addDays(30), start.addDays(30)})
                  .toInt(),
              0);
}

FIN_DB_TEST_SUITE(TaxMachineRegisterTest);

} // namespace
} // namespace fin
