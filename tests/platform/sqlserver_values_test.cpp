// Values of rows read from SQL Server through the ODBC driver the desk is
// installed with, served by the loopback stand-in: a value the driver cannot
// fetch fails the read as a row that cannot be fetched does, through the
// cursor, readRows and scalar alike; a NULL the server sent reads as NULL.

#include "platform/db/Database.h"
#include "support/LoginListener.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace fin {
namespace {

// Lines as a sibling program stores them, 金额 a FLOAT. Qt's ODBC driver asks
// for a FLOAT as text in room for 15 digits: 100 and 2.5 fit; 1234.56, whose
// digits as a double are 1234.5599999999999, does not, and the driver refuses
// it. The second line's amount is NULL.
const QString kLines = QStringLiteral(
    R"({"columns": [["ID", "INT"], ["姓名", "NVARCHAR"], ["金额", "FLOAT"]],)"
    R"( "rows": [[1, "张三", 100.0], [2, "李四", null], [3, "王五", 1234.56], [4, "赵六", 2.5]]})");

const QString kList = QStringLiteral("SELECT ID, 姓名, 金额 FROM 清单 WHERE 单号 = ? ORDER BY ID");

// What the clerk is told when the third line's amount cannot be fetched.
const QString kNotFetched =
    QStringLiteral("数据库驱动程序读不出第 3 行“金额”列的值，这次读取没有完成。"
                   "请管理员检查这一列的数据类型是否是本程序能读取的类型。\n");

struct FloatAmounts
{
    FloatAmounts()
        : listener({QStringLiteral("--serve"), QStringLiteral("--table-for"),
                    QStringLiteral("FROM 清单"), kLines})
    {
        if (listener.port() > 0) {
            db = Database::open(servedSpec(listener));
        }
    }
    LoginListener listener;
    std::unique_ptr<Database> db;
};

// Each way a list is read, handing each row's values on as (ID, 姓名, 金额),
// 金额 read by name where the way reads by name.
using RowSink = std::function<void(const QVariant &, const QVariant &, const QVariant &)>;
struct ReadWay
{
    const char *name;
    std::function<void(Database &, const RowSink &)> read;
};

const ReadWay kWays[] = {
    {"the cursor, by index",
     [](Database &db, const RowSink &sink) {
         RowCursor q = db.query(kList, {QStringLiteral("S1")});
         while (q.next()) {
             sink(q.value(0), q.value(1), q.value(2));
         }
     }},
    // The amount first: a value read before the ones left of it is checked
    // all the same.
    {"the cursor, by name, the amount first",
     [](Database &db, const RowSink &sink) {
         RowCursor q = db.query(kList, {QStringLiteral("S1")});
         while (q.next()) {
             const QVariant amount = q.value(QStringLiteral("金额"));
             sink(q.value(QStringLiteral("ID")), q.value(QStringLiteral("姓名")), amount);
         }
     }},
    {"readRows",
     [](Database &db, const RowSink &sink) {
         db.readRows(kList, {QStringLiteral("S1")},
                     [&](const ResultRow &row) { sink(row.value(0), row.value(1), row.value(2)); });
     }},
};

TEST(SqlServerValues, AValueTheDriverCannotFetchFailsTheReadANullReadsAsNull)
{
    for (const ReadWay &way : kWays) {
        SCOPED_TRACE(way.name);
        FloatAmounts server;
        ASSERT_TRUE(server.db) << "the loopback listener did not start";
        QStringList seen;
        try {
            way.read(
                *server.db, [&](const QVariant &id, const QVariant &name, const QVariant &amount) {
                    seen << QStringLiteral("%1 %2 %3")
                                .arg(id.toString(), name.toString(),
                                     amount.isNull() ? QStringLiteral("NULL") : amount.toString());
                });
            ADD_FAILURE() << "the list was read whole: " << seen.join(u'|').toStdString();
        } catch (const DbError &e) {
            EXPECT_TRUE(e.text().startsWith(kNotFetched)) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QLatin1String("22003"))) << e.text().toStdString();
        }
        EXPECT_EQ(seen, (QStringList{QStringLiteral("1 张三 100"), QStringLiteral("2 李四 NULL")}));
        // The link is whole: the connection goes on.
        EXPECT_EQ(server.db->scalar(QStringLiteral("select 'test'")).toString(),
                  QStringLiteral("test"));
    }
}

// A single value read as the covering checks read a stored total: NULL when
// the server says NULL, a failed read when the driver cannot fetch it.
TEST(SqlServerValues, AScalarTheDriverCannotFetchFailsTheReadANullIsNull)
{
    LoginListener listener(
        {QStringLiteral("--serve"), QStringLiteral("--table-for"), QStringLiteral("FROM 空单"),
         QStringLiteral(R"({"columns": [["金额", "FLOAT"]], "rows": [[null]]})"),
         QStringLiteral("--table-for"), QStringLiteral("FROM 单"),
         QStringLiteral(R"({"columns": [["金额", "FLOAT"]], "rows": [[1234.56]]})")});
    ASSERT_GT(listener.port(), 0) << "the loopback listener did not start";
    const auto db = Database::open(servedSpec(listener));
    const QVariant none =
        db->scalar(QStringLiteral("SELECT 金额 FROM 空单 WHERE 单号 = ?"), {QStringLiteral("S1")});
    EXPECT_TRUE(none.isNull());
    try {
        const QVariant total = db->scalar(QStringLiteral("SELECT 金额 FROM 单 WHERE 单号 = ?"),
                                          {QStringLiteral("S1")});
        ADD_FAILURE() << "read as " << (total.isNull() ? "NULL" : total.toString().toStdString());
    } catch (const DbError &e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("数据库驱动程序读不出第 1 行“金额”列的值")))
            << e.text().toStdString();
    }
}

} // namespace
} // namespace fin
