/*
 * Tests of AccountSeals on each database kind the suite runs: the fixture's tests start from four
 * departments and their parent links set up in SetUp, then call seal, list or unseal. seals()
 * reads the 封帐 table back and listed() flattens the rows list returns. The checks cover one seal
 * per department and date, that a failed or lost commit keeps all rows or none, listing through
 * any parent link, names that fall back to codes, and eight connections sealing at once adding a
 * single row.
 */
#include "support/ConnectionLossChecks.h"
#include "support/ConnectionLossTexts.h"
#include "support/DesksAtOnce.h"
#include "support/FailingDatabase.h"
#include "support/TestDb.h"
#include "vouchers/audit/AccountSeals.h"

#include <QSqlQuery>

#include <atomic>

using namespace fin;
using namespace fin::test;

namespace {

// 01 is the parent of 11; 12 was its child once and has moved under 02.
class AccountSealsTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A skipped run returns here, before anything is written to the database.
        if (IsSkipped()) {
            return;
        }
        for (const auto &[code, name] :
             std::vector<std::pair<const char *, const char *>>{{"01", "总经理室"},
                                                                {"02", "财务部"},
                                                                {"11", "翠湖花园管理处"},
                                                                {"12", "金桥大厦管理处"}}) {
            db().execute(QStringLiteral(
                             "INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES (?, ?)"),
                         {QString::fromUtf8(code), QString::fromUtf8(name)});
        }
        const QString link = QStringLiteral(
            "INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期) VALUES (?, ?, ?)");
        db().execute(link, {QStringLiteral("11"), QStringLiteral("01"), QDate(2015, 1, 1)});
        db().execute(link, {QStringLiteral("12"), QStringLiteral("01"), QDate(2015, 1, 1)});
        // 12 keeps its 2015 link to 01 beside the 2020 link to 02; the listing test expects 12
        // under 01 through that older link.
        db().execute(link, {QStringLiteral("12"), QStringLiteral("02"), QDate(2020, 1, 1)});
        // Only 1003 has an employee row, so its seals list the name 张敏, while seals by 超级用户 list
        // an empty name.
        db().execute(QStringLiteral("INSERT INTO 员工档案 (工号, 姓名) VALUES ('1003', '张敏')"));
    }

    // Every 封帐 row as "code month date sealer", ordered by department and then date, so the
    // comparison does not depend on the order of the inserts.
    QStringList seals()
    {
        QStringList out;
        RowCursor q = db().query(QStringLiteral("SELECT 职能部门代号, 封帐年月, 封帐日期, 封帐人 "
                                                "FROM 封帐 ORDER BY 职能部门代号, 封帐日期"));
        while (q.next()) {
            out << QStringList{variantToText(q.value(0)), variantToText(q.value(1)),
                               variantToText(q.value(2)), variantToText(q.value(3))}
                       .join(QLatin1Char(' '));
        }
        return out;
    }

    // Keeps the order list returned; an empty sealer name leaves a trailing space, as the expected
    // strings show.
    static QStringList listed(const std::vector<AccountSealRow> &rows)
    {
        QStringList out;
        for (const auto &r : rows) {
            out << QStringList{r.departmentCode, r.departmentName, r.date, r.sealerName}.join(
                QLatin1Char(' '));
        }
        return out;
    }
};

TEST_P(AccountSealsTest, SealsOncePerDateAndShareTheMonth)
{
    AccountSeals s(db());
    // The expected rows store " 11 " as "11", so seal trims the codes it is given.
    const QStringList codes{QStringLiteral("01"), QStringLiteral(" 11 ")};
    EXPECT_EQ(s.seal(codes, QDate(2026, 5, 31), QStringLiteral("1003")), 2);
    // The same codes on the same date again add nothing: the count is of rows actually added.
    EXPECT_EQ(s.seal(codes, QDate(2026, 5, 31), QStringLiteral("1003")), 0);
    // Another date in the same month is a separate seal; both 11 rows carry the month 202605.
    EXPECT_EQ(s.seal({QStringLiteral("11")}, QDate(2026, 5, 15), QStringLiteral("1003")), 1);
    EXPECT_EQ(seals(), (QStringList{QStringLiteral("01 202605 2026-05-31 1003"),
                                    QStringLiteral("11 202605 2026-05-15 1003"),
                                    QStringLiteral("11 202605 2026-05-31 1003")}));
}

TEST_P(AccountSealsTest, AFailureMidSealLeavesNoRow)
{
    // The wrapper makes an insert into 封帐 throw partway through a two-department seal; no row of
    // either department may remain afterwards.
    FailingDatabase failing(db(), 2, QStringLiteral("INSERT INTO 封帐"));
    AccountSeals s(failing);
    EXPECT_THROW(s.seal({QStringLiteral("01"), QStringLiteral("11")}, QDate(2026, 5, 31),
                        QStringLiteral("1003")),
                 DbError);
    EXPECT_TRUE(seals().isEmpty());
}

// COMMIT's answer lost on the way back: the desk looks for the seals it
// added on a new session and tells saved from not saved; only when it cannot
// look is the clerk told that it cannot be known.
TEST_P(AccountSealsTest, ALostCommitAnswerIsLookedFor)
{
    // The seal runs on a desk connection whose COMMIT answer is lost; the second callback gets
    // whether the seals were found saved, and the table must then hold both rows or none.
    postWithCommitAnswerLost(
        db(),
        [&](Database &desk) {
            EXPECT_EQ(AccountSeals(desk).seal({QStringLiteral("01"), QStringLiteral("11")},
                                              QDate(2026, 5, 31), QStringLiteral("1003")),
                      2);
        },
        [&](bool saved) { EXPECT_EQ(seals().size(), saved ? 2 : 0); });
}

TEST_P(AccountSealsTest, ListsChildrenOfAnyLinkAndSealsOfUnknownSealers)
{
    AccountSeals s(db());
    s.seal({QStringLiteral("01")}, QDate(2026, 4, 30), QStringLiteral("1003"));
    s.seal({QStringLiteral("11")}, QDate(2026, 5, 31), QStringLiteral("超级用户"));
    s.seal({QStringLiteral("12")}, QDate(2026, 3, 31), QStringLiteral("1003"));
    s.seal({QStringLiteral("02")}, QDate(2026, 6, 30), QStringLiteral("1003"));
    // Seals of 01 and of every department linked under it, newest date first (05-31, 04-30,
    // 03-31); 02's seal is left out.
    const auto rows = s.list(QStringLiteral("01"));
    EXPECT_EQ(listed(rows), (QStringList{QStringLiteral("11 翠湖花园管理处 2026-05-31 "),
                                         QStringLiteral("01 总经理室 2026-04-30 张敏"),
                                         QStringLiteral("12 金桥大厦管理处 2026-03-31 张敏")}));
    // A sealer with no employee row is shown by its code.
    EXPECT_EQ(rows[0].sealerText(), QStringLiteral("超级用户"));
    EXPECT_EQ(rows[1].sealerText(), QStringLiteral("张敏"));
    // The chosen row goes, here the child's seal by the maintenance log-in.
    ASSERT_TRUE(s.unseal(rows[0].id));
    // The row is already gone, so a second unseal reports false.
    EXPECT_FALSE(s.unseal(rows[0].id));
    EXPECT_EQ(listed(s.list(QStringLiteral("01"))),
              (QStringList{QStringLiteral("01 总经理室 2026-04-30 张敏"),
                           QStringLiteral("12 金桥大厦管理处 2026-03-31 张敏")}));
}

// How the list and the question before lifting a seal name its department and
// sealer, also when either has no row.
TEST(AccountSealRow, NamesFallBackToTheCodes)
{
    struct Case
    {
        AccountSealRow row;
        QString department;
        QString sealer;
        QString title;
    };
    // Full names; a department and sealer with no names fall back to their codes and the title to
    // the code alone; an empty code leaves department and title empty.
    const Case cases[] = {
        {{1, "11", "翠湖花园管理处", "2026-05-31", "张敏", "1003"},
         "翠湖花园管理处",
         "张敏",
         "11 翠湖花园管理处"},
        {{2, "99", "", "2026-05-31", "", "超级用户"}, "99", "超级用户", "99"},
        {{3, "", "", "2026-05-31", "", "1009"}, "", "1009", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row.id);
        EXPECT_EQ(c.row.departmentText(), c.department);
        EXPECT_EQ(c.row.sealerText(), c.sealer);
        EXPECT_EQ(c.row.departmentTitle(), c.title);
    }
}

TEST_P(AccountSealsTest, EightDesksSealingOneDepartmentLeaveOneRow)
{
    if (GetParam() != Kind::Postgres) {
        GTEST_SKIP() << "connections at once run on PostgreSQL";
    }
    // Each round takes another month end, so it starts with no seal on its date.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const QDate day = QDate(2026, 1, 31).addMonths(round);
        std::atomic<int> added{0};
        const std::vector<std::exception_ptr> thrown =
            raceDesks(scratch(), 8, [&](Database &connection, int) -> DeskPosting {
                return [&] {
                    added += AccountSeals(connection)
                                 .seal({QStringLiteral("11")}, day, QStringLiteral("1003"));
                };
            });
        for (const std::exception_ptr &e : thrown) {
            const QString error = thrownText(e);
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        }
        // Exactly one desk reports a row and the table holds one for that date, with no desk
        // having thrown.
        EXPECT_EQ(added.load(), 1);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 封帐 WHERE 封帐日期 = ?"),
                              {day.toString(Qt::ISODate)})
                      .toInt(),
                  1);
    }
}

} // namespace

FIN_DB_TEST_SUITE(AccountSealsTest);
