/*
 * Tests the post-text helpers and ReceiptManagerSettings against the demo database. The free
 * functions split a post text of the form code, title and bracketed holder: the code is taken
 * before the first space and the holder from inside the brackets. memberListText joins a
 * department name with the post title. The class tests cover several areas: groups with their
 * dependent rows, members with post, holder and four rights flags, and the receipt type list. They
 * also cover the department and receipt-type grids, whose save updates rows that have an id and
 * inserts rows that do not.
 */
#include "receipts/settings/ReceiptManagerSettings.h"
#include "support/DemoRows.h"
#include "support/TestDb.h"

namespace fin {
namespace {

// The cases cover an empty bracket, a space inside the title and no bracket at all; the last two
// still yield the code before the first space.
TEST(MemberTexts, PostCodeAndHolderComeFromThePickedPostText)
{
    struct Case
    {
        const char *text, *code, *holder;
    } cases[] = {
        {"CW04 票据管理员[李丽]", "CW04", "李丽"},
        {"SF12 收费员[]", "SF12", ""},
        {"CH11 管理处 主任[陈志强]", "CH11", "陈志强"},
        {"GC01 工程主管", "GC01", ""},
    };
    for (const Case &c : cases) {
        // Tags any failure with the case text, since failures inside the loop are otherwise
        // indistinguishable.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(postCodeOfText(QString::fromUtf8(c.text)), QString::fromUtf8(c.code));
        EXPECT_EQ(holderOfText(QString::fromUtf8(c.text)), QString::fromUtf8(c.holder));
    }
    // The department code 02 and the post code CW04 are both dropped, leaving the department name
    // followed by the post title and its bracket.
    EXPECT_EQ(memberListText(QStringLiteral("02 财务部"), QStringLiteral("CW04 票据管理员[李丽]")),
              QStringLiteral("财务部 票据管理员[李丽]"));
}

class ReceiptManagerSettingsTest : public test::DbTest
{
protected:
    // Loads the demo rows that supply the two named groups, their members and the departments
    // looked up below.
    bool loadDemo() const override { return true; }
    // The table name is spliced in with arg, so only the fixed names the tests pass belong here;
    // the group id is bound.
    int count(const QString &table, qint64 group)
    {
        return db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 管理人ID = ?").arg(table),
                    {group})
            .toInt();
    }
    qint64 groupNamed(const QString &name)
    {
        return db()
            .scalar(QStringLiteral("SELECT 管理人ID FROM 票据管理人组 WHERE 名称 = ?"), {name})
            .toLongLong();
    }
};

TEST_P(ReceiptManagerSettingsTest, DeletingAGroupTakesItsRowsAlongAndNothingElse)
{
    ReceiptManagerSettings s(db());
    const qint64 finance = groupNamed(QStringLiteral("财务部票据组"));
    const qint64 offices = groupNamed(QStringLiteral("管理处票据组"));
    ASSERT_GT(count(QStringLiteral("票据管理人员"), finance), 0);
    const int officeMembers = count(QStringLiteral("票据管理人员"), offices);
    // Removes the demo receipt books, so only the row inserted below can block the delete.
    test::clearReceiptBooks(db());

    // While the group owns a receipt book it stays whole.
    db().execute(
        QStringLiteral("INSERT INTO 票据入库单 (入库单编号, 管理人ID, 状态) VALUES (?, ?, ?)"),
        {QStringLiteral("2026-00000001"), finance, QStringLiteral("在库")});
    // One 入库单 row naming the group makes deleteGroup answer HasBooks and leave the group and its
    // members in place.
    EXPECT_EQ(s.deleteGroup(finance), ReceiptManagerSettings::GroupDeleteResult::HasBooks);
    EXPECT_EQ(count(QStringLiteral("票据管理人组"), finance), 1);
    EXPECT_GT(count(QStringLiteral("票据管理人员"), finance), 0);
    db().execute(QStringLiteral("DELETE FROM 票据入库单"));

    EXPECT_EQ(s.deleteGroup(finance), ReceiptManagerSettings::GroupDeleteResult::Deleted);
    // A successful delete empties all four group-keyed tables for that id, while the other group
    // keeps its members and departments.
    for (const char *table :
         {"票据管理人组", "票据管理人员", "票据管理人管理部门", "票据管理人票据类型"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(count(QString::fromUtf8(table), finance), 0);
    }
    EXPECT_EQ(count(QStringLiteral("票据管理人员"), offices), officeMembers);
    EXPECT_GT(count(QStringLiteral("票据管理人管理部门"), offices), 0);

    // A group that is gone (another desk deleted it) is neither deleted nor renamed
    // as if it had been.
    EXPECT_EQ(s.deleteGroup(finance), ReceiptManagerSettings::GroupDeleteResult::NotFound);
    // renameGroup answers false for a vanished id and true for an existing one, so a caller can
    // tell the two apart.
    EXPECT_FALSE(s.renameGroup(finance, QStringLiteral("新名称")));
    EXPECT_TRUE(s.renameGroup(offices, QStringLiteral("新名称")));
}

TEST_P(ReceiptManagerSettingsTest, NamesWithQuotesAreStoredAsTyped)
{
    ReceiptManagerSettings s(db());
    // The name carries quotes and an SQL fragment. Reading it back unchanged, with still three
    // groups, shows it went in as a bound value.
    const QString name = QStringLiteral("O'Neil's 组'); DELETE FROM 票据管理人组; --");
    const qint64 id = s.createGroup(name);
    bool found = false;
    for (const ManagerGroup &g : s.groups()) {
        found = found || (g.id == id && g.name == name);
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(s.groups().size(), 3u);

    s.renameGroup(id, name + QStringLiteral("'"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 名称 FROM 票据管理人组 WHERE 管理人ID = ?"), {id})
                  .toString(),
              name + QStringLiteral("'"));

    // A duplicate name surfaces as a DbError whose isUniqueViolation is true. ADD_FAILURE runs
    // only if createGroup returns normally.
    try {
        s.createGroup(QStringLiteral("财务部票据组"));
        ADD_FAILURE() << "a taken name was stored";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.isUniqueViolation());
    }
}

TEST_P(ReceiptManagerSettingsTest, MembersKeepPostHolderAndRights)
{
    ReceiptManagerSettings s(db());
    const qint64 group = s.createGroup(QStringLiteral("工程部票据组"));
    // Posts come back as code, title and bracketed holder, with an empty bracket for an unfilled
    // post.
    EXPECT_EQ(s.postsOfDepartment(QStringLiteral("12")),
              QStringList({"CH12 管理处主任[孙晓燕]", "SF12 收费员[]"}));

    const qint64 id = s.addMember(group, QStringLiteral("12 金桥大厦管理处"),
                                  QStringLiteral("SF12 收费员[]"), {true, false, true, false});
    // Picking an unfilled post stores 姓名 as NULL, not as an empty string.
    EXPECT_TRUE(db().exists(
        QStringLiteral("SELECT 1 FROM 票据管理人员 WHERE ID = ? AND 姓名 IS NULL"), {id}));
    auto m = s.member(id);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->postText(), QStringLiteral("SF12 收费员[]"));
    EXPECT_EQ(m->rights, (MemberRights{true, false, true, false}));

    // updateMember takes no department, so the member keeps 12 and takes the code and holder
    // parsed from the new post text.
    s.updateMember(id, QStringLiteral("CH12 管理处主任[孙晓燕]"), {false, true, false, true});
    m = s.member(id);
    EXPECT_EQ(m->department, QStringLiteral("12 金桥大厦管理处")); // an edit keeps the department
    EXPECT_EQ(m->postCode, QStringLiteral("CH12"));
    EXPECT_EQ(m->holder, QStringLiteral("孙晓燕"));
    EXPECT_EQ(m->rights, (MemberRights{false, true, false, true}));

    // Ended members and members whose post is gone are not listed.
    const qint64 ended = s.addMember(group, QStringLiteral("12 金桥大厦管理处"),
                                     QStringLiteral("SF12 收费员[]"), {});
    db().execute(QStringLiteral("UPDATE 票据管理人员 SET 结束日期 = ? WHERE ID = ?"),
                 {QDate(2025, 1, 1), ended});
    s.addMember(group, QStringLiteral("12 金桥大厦管理处"), QStringLiteral("XX99 已撤岗位[]"), {});
    // Of the three members only the first is listed: one has an end date, and XX99 is not among
    // the posts of department 12.
    const auto list = s.members(group);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, id);
    EXPECT_EQ(list[0].text, QStringLiteral("金桥大厦管理处 管理处主任[孙晓燕]"));
}

TEST_P(ReceiptManagerSettingsTest, ReceiptTypeListOffersManagedCustomFormats)
{
    ReceiptManagerSettings s(db());
    QStringList texts;
    for (const ReceiptTypeItem &t : s.receiptTypes()) {
        texts << t.listText();
    }
    // The fixed-value type keeps its [定额] mark in the list, and the custom ZS01 format follows the
    // numbered types.
    EXPECT_EQ(texts, QStringList({"01 增值税普通发票", "02 增值税专用发票",
                                  "03 定额发票(10元)[定额]", "04 收款收据", "ZS01 停车费收据"}));
}

TEST_P(ReceiptManagerSettingsTest, GridSaveUpdatesSavedRowsAndInsertsNewOnes)
{
    ReceiptManagerSettings s(db());
    const qint64 group = s.createGroup(QStringLiteral("新组"));
    // A grid holding only one blank row has nothing to store, so the save returns false.
    EXPECT_FALSE(s.saveGroupDepartments(group, {{QString(), QString()}}));

    // Rows with an empty id are inserted and the trailing blank row is skipped, so two rows are
    // stored.
    ASSERT_TRUE(s.saveGroupDepartments(group, {{QString(), QStringLiteral("11 翠湖花园管理处")},
                                               {QString(), QStringLiteral("11 翠湖花园管理处")},
                                               {QString(), QString()}}));
    auto rows = s.groupDepartments(group);
    ASSERT_EQ(rows.size(), 2u); // the same department twice is kept twice
    // Row 0 now carries an id, so the save updates it in place. The pushed row has none and is
    // inserted, giving three rows with row 0's id unchanged.
    rows[0].text = QStringLiteral("13 滨江苑管理处");
    rows.push_back({QString(), QStringLiteral("14 阳光新城管理处")});
    ASSERT_TRUE(s.saveGroupDepartments(group, rows));
    const auto saved = s.groupDepartments(group);
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].id, rows[0].id);
    EXPECT_EQ(saved[0].text, QStringLiteral("13 滨江苑管理处"));
    EXPECT_EQ(saved[2].text, QStringLiteral("14 阳光新城管理处"));

    // A fixed-value type picked with its mark is stored by its code.
    ASSERT_TRUE(
        s.saveGroupReceiptTypes(group, {{QString(), QStringLiteral("03 定额发票(10元)[定额]")},
                                        {QString(), QStringLiteral("ZS01 停车费收据")}}));
    const auto types = s.groupReceiptTypes(group);
    ASSERT_EQ(types.size(), 2u);
    // The picked text carried the [定额] mark, but the stored row reads back as code and name only.
    EXPECT_EQ(types[0].text, QStringLiteral("03 定额发票(10元)"));
    // Deletes a single row by its id, leaving the group's other type row.
    s.deleteGroupReceiptType(types[1].id.toLongLong());
    EXPECT_EQ(s.groupReceiptTypes(group).size(), 1u);
}

FIN_DB_TEST_SUITE(ReceiptManagerSettingsTest);

} // namespace
} // namespace fin
