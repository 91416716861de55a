#include "platform/db/Database.h"
#include "support/TestDb.h"

#include <QSet>
#include <QSqlDatabase>

#include <cstdio>
#include <functional>

namespace fin {
namespace {

// Statements run again and again with other values: on PostgreSQL they are
// prepared once per connection and reused, so these cases check that reuse
// never hands a caller another caller's rows or a statement that cannot run.
class RepeatedStatementsTest : public test::DbTest
{
protected:
    bool createTables() const override { return false; }

    // A tree of nodes: 1 is the root, every node n below 40 has children 2n and
    // 2n+1.
    void makeTree()
    {
        db().execute(QStringLiteral("CREATE TABLE 节点 (编号 INTEGER NOT NULL, 上级 INTEGER, 名称 "
                                    "VARCHAR(40))"));
        db().execute(QStringLiteral("CREATE UNIQUE INDEX ux_节点_编号 ON 节点 (编号)"));
        std::vector<QVariantList> rows;
        for (int n = 1; n < 81; ++n) {
            rows.push_back(
                {n, n == 1 ? QVariant() : QVariant(n / 2), QStringLiteral("节点%1").arg(n)});
        }
        db().insertRows(QStringLiteral("节点"),
                        {QStringLiteral("编号"), QStringLiteral("上级"), QStringLiteral("名称")},
                        rows);
    }

    QList<int> childrenOf(Database &d, int parent)
    {
        QList<int> out;
        for (RowCursor q = d.query(
                 QStringLiteral("SELECT 编号 FROM 节点 WHERE 上级 = ? ORDER BY 编号"), {parent});
             q.next();) {
            out << q.value(0).toInt();
        }
        return out;
    }

    QString nameOf(int n)
    {
        return db().scalar(QStringLiteral("SELECT 名称 FROM 节点 WHERE 编号 = ?"), {n}).toString();
    }
};

// A statement the server refuses inside a posting (on PostgreSQL the whole
// transaction is then refused until it ends) and the rollback after it: the
// statements run before, in and after the posting give the right rows again,
// those first prepared inside the rolled-back posting too.
TEST_P(RepeatedStatementsTest, StatementsRunOnRightAfterARefusedStatementAndARollback)
{
    makeTree();
    const QString insertNode =
        QStringLiteral("INSERT INTO 节点 (编号, 上级, 名称) VALUES (?, ?, ?)");
    EXPECT_EQ(nameOf(5), QStringLiteral("节点5"));
    for (const bool readBeforeFailing : {true, false}) {
        SCOPED_TRACE(readBeforeFailing);
        try {
            Transaction tx(db());
            db().execute(QStringLiteral("UPDATE 节点 SET 名称 = ? WHERE 编号 = ?"),
                         {QStringLiteral("改名"), 6});
            if (readBeforeFailing) {
                EXPECT_EQ(nameOf(6), QStringLiteral("改名"));
                EXPECT_EQ(
                    db().scalar(QStringLiteral("SELECT COUNT(*) FROM 节点 WHERE 上级 = ?"), {3})
                        .toInt(),
                    2);
            }
            // A node number that is taken.
            db().query(insertNode, {7, 3, QStringLiteral("重复")});
            ADD_FAILURE() << "a taken number went in";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.isUniqueViolation()) << e.text().toStdString();
        }
        EXPECT_EQ(db().transactionDepth(), 0);
        EXPECT_EQ(nameOf(6), QStringLiteral("节点6"));
        EXPECT_EQ(nameOf(5), QStringLiteral("节点5"));
        EXPECT_EQ(
            db().scalar(QStringLiteral("SELECT COUNT(*) FROM 节点 WHERE 上级 = ?"), {40}).toInt(),
            1);
    }
    // The refused statement itself runs with a free number.
    db().query(insertNode, {81, 40, QStringLiteral("节点81")});
    EXPECT_EQ(nameOf(81), QStringLiteral("节点81"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 节点 WHERE 上级 = ?"), {40}).toInt(),
              2);
    EXPECT_EQ(childrenOf(db(), 40), (QList<int>{80, 81}));
    EXPECT_EQ(childrenOf(db(), 3), (QList<int>{6, 7}));
}

// When the connection is made anew, a result still being read from the old
// one must not bring its statement into the new connection's statements: the
// next run of the same query prepares it again and reads the right rows.
TEST_P(RepeatedStatementsTest, AResultReadAcrossAReconnectLeavesNoDeadStatementBehind)
{
    makeTree();
    const QStringList before = QSqlDatabase::connectionNames();
    auto own = scratch().connect();
    Database &d = *own;
    QString name;
    for (const QString &n : QSqlDatabase::connectionNames()) {
        if (!before.contains(n)) {
            name = n;
        }
    }
    ASSERT_FALSE(name.isEmpty());
    const QString sql = QStringLiteral("SELECT 编号 FROM 节点 WHERE 上级 = ? ORDER BY 编号");
    EXPECT_EQ(childrenOf(d, 1), (QList<int>{2, 3})); // prepared, and kept
    {
        RowCursor held = d.query(sql, {2});
        ASSERT_TRUE(held.next());
        EXPECT_EQ(held.value(0).toInt(), 4);
        QSqlDatabase::database(name, false).close();
        ASSERT_FALSE(d.isOpen());
        d.ensureOpen();
        ASSERT_TRUE(d.isOpen());
    }
    for (const int parent : {3, 4}) {
        EXPECT_EQ(childrenOf(d, parent), (QList<int>{2 * parent, 2 * parent + 1})) << parent;
    }
}

// Postings refused by a unique index and run again, as when two desks take the
// same number: PostgreSQL refuses to free a statement inside the refused
// transaction, so the statements that failed are freed once it has ended. A
// desk that retries all day keeps the same few statements prepared.
TEST_P(RepeatedStatementsTest, RetriedPostingsLeaveNoStatementsPreparedOnTheServer)
{
    if (db().backend() != Backend::PostgreSQL) {
        GTEST_SKIP() << "statements prepared on the server are PostgreSQL's";
    }
    makeTree();
    const QString insertNode =
        QStringLiteral("INSERT INTO 节点 (编号, 上级, 名称) VALUES (?, ?, ?)");
    int nextFree = 100;
    // Each posting first takes a number that is taken, then a free one; the
    // insert runs as a statement (execute) or as a query that returns rows.
    const auto post = [&](bool asQuery) {
        int attempt = 0;
        runPosting(db(), [&] {
            const int number = ++attempt == 1 ? 7 : nextFree++;
            EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 节点 WHERE 上级 = ?"), {3})
                          .toInt(),
                      2);
            const QVariantList values{number, 0, QStringLiteral("节点%1").arg(number)};
            if (asQuery) {
                db().query(insertNode + QStringLiteral(" RETURNING 编号"), values);
            } else {
                db().execute(insertNode, values);
            }
        });
        EXPECT_EQ(attempt, 2);
    };
    const auto prepared = [&] {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements")).toInt();
    };
    for (int i = 0; i < 10; ++i) {
        post(i % 2 == 0);
    }
    const int settled = prepared();
    for (int i = 0; i < 300; ++i) {
        post(i % 2 == 0);
    }
    const int after = prepared();
    std::printf("statements prepared on the server: %d after 10 retried postings, %d after 310\n",
                settled, after);
    EXPECT_LE(after, settled);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 节点")).toInt(), 80 + 310);
}

FIN_DB_TEST_SUITE(RepeatedStatementsTest);

} // namespace
} // namespace fin
