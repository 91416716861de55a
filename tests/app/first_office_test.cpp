/*
 * Runs the first-office SQL script on a freshly created schema, then logs in as each employee it
 * creates. For each one, the test checks that the given password works and another does not, that
 * there is exactly one current post with the expected list text, and that the post's menu rights
 * are the expected entries plus the exempt ones.
 */
#include "app/LoginLogic.h"
#include "app/MenuRights.h"
#include "support/FirstOfficeScript.h"
#include "support/MenuNames.h"
#include "support/TestDb.h"

namespace fin {
namespace {

// scripts/first-office.sql, the administration guide's example of an office's first staff,
// run statement by statement on the tables --create-schema makes.
class FirstOfficeTest : public test::DbTest
{
protected:
    void SetUp() override
    {
        test::DbTest::SetUp();
        // A back end that the base fixture skipped has no database to run the script on.
        if (IsSkipped()) {
            return;
        }
        // The script must report more than ten statements, so an empty or truncated script fails
        // here rather than in the log-in checks.
        ASSERT_GT(test::runFirstOfficeScript(db(), QStringLiteral(FINANCE_SOURCE_DIR)), 10);
    }
};

TEST_P(FirstOfficeTest, EachEmployeeLogsInUnderThePostAndRightsGiven)
{
    struct Case
    {
        const char *number;
        const char *password;
        const char *post;
        QStringList menu; // the entries enabled beyond the always enabled ones
    };
    const QStringList all = test::allMenuNames();
    const std::vector<Case> cases = {
        {"2001", "Change-me-2001", "财务部 财务经理(主要)", all},
        {"2002",
         "Change-me-2002",
         "财务部 出纳(主要)",
         {QStringLiteral("财务处理C"), QStringLiteral("报销支付确认"),
          QStringLiteral("报销支付清单"), QStringLiteral("薪资支付确认"),
          QStringLiteral("奖金财务处理"), QStringLiteral("统计报表CW"),
          QStringLiteral("支付确认清单查询和打印")}},
        // The management office's head takes receipt books; no menu of its own.
        {"2003", "Change-me-2003", "第一管理处 管理处主任(主要)", {}},
    };
    LoginLookup lookup(db());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        const QString number = QString::fromUtf8(c.number);
        EXPECT_TRUE(lookup.passwordMatches(number, QString::fromUtf8(c.password)));
        EXPECT_FALSE(lookup.passwordMatches(number, QStringLiteral("123456")));
        const std::vector<PostChoice> posts = lookup.currentPosts(number);
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].listText(), QString::fromUtf8(c.post));

        LoginContext login;
        applyPostChoice(login, posts[0]);
        EXPECT_TRUE(lookup.holdsPost(login)) << qPrintable(lookup.refusal(login));
        // postMenuRights is expected to report every exempt entry as granted, so those entries are
        // added to each case's own list.
        QSet<QString> expected(c.menu.begin(), c.menu.end());
        for (const QString &name : all) {
            if (isExemptMenuName(name)) {
                expected.insert(name);
            }
        }
        EXPECT_EQ(postMenuRights(db(), login.PostCode, all), expected);
    }
}

FIN_DB_TEST_SUITE(FirstOfficeTest);

} // namespace
} // namespace fin
