/*
 * Checks BookSharing against a test database seeded with four departments. Each test saves sharing
 * sets through BookSharing, then reads them back through the class or by counting raw rows with
 * rowsOf. The tests pin down four behaviours. A save replaces one requisitioning department's
 * whole set. Rows naming unknown departments are hidden and dropped on the next save. A failed
 * save leaves the stored set and no open transaction. The class also works on a table without an
 * ID column.
 */
#include "receipts/settings/BookSharing.h"
#include "support/FailingDatabase.h"
#include "support/TestDb.h"

namespace fin {
namespace {

using test::FailingDatabase;

class BookSharingTest : public test::DbTest
{
protected:
    void SetUp() override
    {
        test::DbTest::SetUp();
        // When the DbTest base marks the run as skipped, no database is ready, so seeding stops
        // here.
        if (IsSkipped()) {
            return;
        }
        // Each row is code, name and the 发票领用 flag. Department 13 carries 0, which is why
        // requisitioningDepartments lists 11, 12 and 14 but not 13.
        const char *departments[][3] = {{"11", "翠湖花园管理处", "1"},
                                        {"12", "金桥大厦管理处", "1"},
                                        {"13", "滨江苑管理处", "0"},
                                        {"14", "阳光新城管理处", "1"}};
        for (const auto &d : departments) {
            db().execute(
                QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 发票领用)"
                               " VALUES (?, ?, ?)"),
                {QString::fromUtf8(d[0]), QString::fromUtf8(d[1]),
                 QString::fromUtf8(d[2]).toInt()});
        }
    }
    // Counts raw rows for one requisitioning code, so rows the class hides, such as duplicates or
    // unknown departments, are still counted.
    int rowsOf(const QString &code)
    {
        return db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM 票据共用设置 WHERE 领用部门编号 = ?"),
                    {code})
            .toInt();
    }
};

TEST_P(BookSharingTest, SaveReplacesTheWholeSetOfOneDepartment)
{
    BookSharing sharing(db());
    EXPECT_EQ(sharing.requisitioningDepartments(),
              QStringList({"11 翠湖花园管理处", "12 金桥大厦管理处", "14 阳光新城管理处"}));

    sharing.save(QStringLiteral("12"), {QStringLiteral("11")});
    sharing.save(QStringLiteral("11"), {QStringLiteral("13"), QStringLiteral("12")});
    // Saving 11 a second time swaps {13, 12} for {14, 13}. The list comes back in code order, not
    // in the order passed.
    sharing.save(QStringLiteral("11"), {QStringLiteral("14"), QStringLiteral("13")});
    EXPECT_EQ(sharing.sharingDepartments(QStringLiteral("11")),
              QStringList({"13 滨江苑管理处", "14 阳光新城管理处"}));
    EXPECT_EQ(rowsOf(QStringLiteral("11")), 2); // saving again never doubles the rows
    EXPECT_EQ(rowsOf(QStringLiteral("12")), 1); // another department's set is untouched

    sharing.save(QStringLiteral("11"), {});
    EXPECT_EQ(rowsOf(QStringLiteral("11")), 0);
}

TEST_P(BookSharingTest, RowsNamingNoDepartmentAreNotListedAndGoWithTheNextSave)
{
    // Code 99 is not a seeded department, so this row is neither shown nor kept once 11 is saved.
    db().execute(QStringLiteral(
        "INSERT INTO 票据共用设置 (领用部门编号, 共用部门编号) VALUES ('11', '99')"));
    db().execute(QStringLiteral(
        "INSERT INTO 票据共用设置 (领用部门编号, 共用部门编号) VALUES ('11', '12')"));
    BookSharing sharing(db());
    const QStringList shown = sharing.sharingDepartments(QStringLiteral("11"));
    EXPECT_EQ(shown, QStringList({"12 金桥大厦管理处"}));
    sharing.save(QStringLiteral("11"), {QStringLiteral("12")});
    EXPECT_EQ(rowsOf(QStringLiteral("11")), 1);
}

TEST_P(BookSharingTest, AFailedSaveKeepsTheSetThatWasStored)
{
    BookSharing(db()).save(QStringLiteral("11"), {QStringLiteral("12"), QStringLiteral("13")});

    FailingDatabase failing(db(), 2, QStringLiteral("INSERT"));
    BookSharing broken(failing);
    EXPECT_THROW(broken.save(QStringLiteral("11"), {QStringLiteral("14"), QStringLiteral("12")}),
                 DbError);

    EXPECT_EQ(db().transactionDepth(), 0);
    EXPECT_EQ(BookSharing(db()).sharingDepartments(QStringLiteral("11")),
              QStringList({"12 金桥大厦管理处", "13 滨江苑管理处"}));
}

// The suite's sharing table has no ID column; the list is read in code order.
TEST_P(BookSharingTest, WorksOnTheSuitesTableWithoutAnIdColumn)
{
    test::keepOnlyColumns(db(), QStringLiteral("票据共用设置"),
                          {QStringLiteral("领用部门编号"), QStringLiteral("共用部门编号")});
    BookSharing sharing(db());
    sharing.save(QStringLiteral("11"), {QStringLiteral("14"), QStringLiteral("12")});
    EXPECT_EQ(sharing.sharingDepartments(QStringLiteral("11")),
              QStringList({"12 金桥大厦管理处", "14 阳光新城管理处"}));
    EXPECT_EQ(rowsOf(QStringLiteral("11")), 2);
}

FIN_DB_TEST_SUITE(BookSharingTest);

} // namespace
} // namespace fin
