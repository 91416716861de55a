/*
 * Checks how menu rights become the set of enabled entry names, first from in-memory right rows
 * and then from the two rights tables of a test database. Rows are applied in order over a start
 * of the exempt entries, so a later row for the same name overrides an earlier one. For a post,
 * only groups granted with a flag of 1 contribute their form rows. A granted row with a missing
 * Popedom is an error rather than a grant.
 */
#include "app/MainWindow.h"
#include "app/MenuRights.h"
#include "support/MenuNames.h"
#include "support/TestDb.h"

namespace fin {
namespace {

using test::allMenuNames;

// Builds a QSet from UTF-8 C strings so expected results can be written as literals.
QSet<QString> set(std::initializer_list<const char *> names)
{
    QSet<QString> out;
    for (const char *n : names) {
        out.insert(QString::fromUtf8(n));
    }
    return out;
}

// Entries enabled with no rights row at all; every expected result starts from this set.
const QSet<QString> Exempt = set({"退出系统", "退出", "注销", "关于", "关于软件", "联系我们"});

TEST(MenuRights, RowsSetTheirEntriesInOrderOverTheExemptStart)
{
    struct Case
    {
        const char *what;
        std::vector<MenuRight> rights;
        QSet<QString> enabled;
    };
    // Shorthand for one right row: a UTF-8 entry name and whether it is granted.
    const auto r = [](const char *name, bool on) { return MenuRight{QString::fromUtf8(name), on}; };
    const std::vector<Case> cases = {
        {"no rows: only the exempt entries", {}, Exempt},
        {"an entry without its group", {r("票据入库", true)}, Exempt + set({"票据入库"})},
        {"group and entry",
         {r("票据管理", true), r("票据入库", true)},
         Exempt + set({"票据管理", "票据入库"})},
        {"a later grant wins",
         {r("票据入库", false), r("票据入库", true)},
         Exempt + set({"票据入库"})},
        {"a later denial wins", {r("票据入库", true), r("票据入库", false)}, Exempt},
        {"an exempt entry can be denied",
         {r("注销", false), r("退出", false)},
         Exempt - set({"注销", "退出"})},
        {"unknown names do nothing", {r("其它模块", true), r("NoSuchEntry", true)}, Exempt},
        {"names compare exactly", {r("财务处理c", true), r("财务处理", true)}, Exempt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The result is drawn from the full list of menu names, so a row naming no menu entry adds
        // nothing.
        EXPECT_EQ(enabledMenuNames(allMenuNames(), c.rights), c.enabled);
    }
}

// Database fixture with the demo data loaded; grant links a group to a post with a flag, and allow
// gives a group one form with a Popedom value.
class RightsTest : public test::DbTest
{
protected:
    bool loadDemo() const override { return true; }

    void grant(const char *group, const char *post, int flag)
    {
        db().execute(
            QStringLiteral("INSERT INTO 岗位权限设置 (组代号, 岗位代号, 授权) VALUES (?, ?, ?)"),
            {QString::fromUtf8(group), QString::fromUtf8(post), flag});
    }
    void allow(const char *group, const char *name, const QVariant &popedom)
    {
        db().execute(QStringLiteral("INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) "
                                    "VALUES (?, ?, ?)"),
                     {QString::fromUtf8(group), QString::fromUtf8(name), popedom});
    }
    QSet<QString> rightsOf(const QString &post)
    {
        return postMenuRights(db(), post, allMenuNames());
    }
};

TEST_P(RightsTest, GrantedGroupsDecideAndAGrantWinsOverADenial)
{
    // Stored grant first, denial second: only the Popedom order lets the grant win.
    allow("T1", "票据入库", 1);
    allow("T1", "票据管理", 2);
    allow("T2", "票据入库", 0);
    allow("T2", "票据领用", 0);
    allow("T3", "税务注销", 1); // granted with 授权 other than 1
    allow("T4", "票据核销", 1);
    // For P1 only T1 and T2 count: T3 is granted with 0 and T4 with 2, so neither adds an entry.
    grant("T1", "P1", 1);
    grant("T2", "P1", 1);
    grant("T3", "P1", 0);
    grant("T4", "P1", 2);
    grant("T4", "P2", 1);

    // 票据入库 stays enabled although T2 denies it, and 票据领用, which is only ever denied, is absent.
    EXPECT_EQ(rightsOf(QStringLiteral("P1")), Exempt + set({"票据管理", "票据入库"}));
    EXPECT_EQ(rightsOf(QStringLiteral("P2")), Exempt + set({"票据核销"}));
    // An empty post code, one holding quotes, and one with a trailing space match no grant row, so
    // only the exempt entries remain.
    EXPECT_EQ(rightsOf(QString()), Exempt);
    EXPECT_EQ(rightsOf(QStringLiteral("P1' OR '1'='1")), Exempt);
    EXPECT_EQ(rightsOf(QStringLiteral("P1 ")), Exempt);
    // Twice in a row: the same result.
    EXPECT_EQ(rightsOf(QStringLiteral("P1")), rightsOf(QStringLiteral("P1")));
}

TEST_P(RightsTest, DemoPostsGetTheirGroups)
{
    const QStringList names = allMenuNames();
    const QSet<QString> all(names.begin(), names.end());
    // Demo post CW01 gets every menu name.
    EXPECT_EQ(rightsOf(QStringLiteral("CW01")), all);
    const QSet<QString> office =
        Exempt + set({"统计报表CW", "管理处现有票据查询", "部门票据领用汇总"});
    EXPECT_EQ(rightsOf(QStringLiteral("CH11")), office);
    // GL01 holds the full group with 授权 0: it does not count.
    EXPECT_EQ(rightsOf(QStringLiteral("GL01")), office);
    const QSet<QString> cashier =
        Exempt + set({"财务处理C", "报销支付确认", "报销支付清单", "薪资支付确认", "奖金财务处理",
                      "统计报表CW", "支付确认清单查询和打印"});
    EXPECT_EQ(rightsOf(QStringLiteral("CW02")), cashier);
}

TEST_P(RightsTest, AnIncompleteRowIsAnErrorNotAGrant)
{
    allow("T5", "票据入库", QVariant());
    grant("T5", "P5", 1);
    // The row's Popedom is null, so reading the post's rights throws instead of counting the row
    // as granted or denied.
    EXPECT_THROW(readMenuRights(db(), QStringLiteral("P5")), DbError);
}

// Registers the parameterised RightsTest cases.
FIN_DB_TEST_SUITE(RightsTest);

} // namespace
} // namespace fin
