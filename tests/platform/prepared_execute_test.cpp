// Statements of a posting run many times over (executePrepared): on PostgreSQL
// through libpq's parameters, elsewhere as execute. Either way a value is stored
// as execute stores it, the rows changed are counted alike, a refusal reads the
// same, and a posting refused part-way leaves nothing behind.

#include "platform/db/BatchValue.h"
#include "platform/db/Database.h"
#include "platform/rules/Money.h"
#include "support/TestDb.h"

#include <QDateTime>

#include <functional>

namespace fin {
namespace {

class PreparedExecuteTest : public test::DbTest
{
protected:
    bool createTables() const override { return false; }

    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || !m_db) {
            return;
        }
        db().execute(db().dialect().schemaScript(
            QStringLiteral("CREATE TABLE 值表 (行 INTEGER NOT NULL, 文字 VARCHAR(60), 整数 INTEGER,"
                           " 金额 MONEY, 日期 DATETIME, 标志 FLAG, 字节 BLOB)")));
        db().execute(QStringLiteral("CREATE UNIQUE INDEX ux_值表_行 ON 值表 (行)"));
    }

    int count() { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM 值表")).toInt(); }

    // Expects column of row b to read back as that of row a: the same type, the
    // same value, NULL alike. Returns whether b's is NULL.
    bool expectStoredAlike(const QString &column, int a, int b)
    {
        const QString read =
            QStringLiteral(
                "SELECT %1, CASE WHEN %1 IS NULL THEN 1 ELSE 0 END FROM 值表 WHERE 行 = ?")
                .arg(column);
        RowCursor first = db().query(read, {a});
        RowCursor second = db().query(read, {b});
        if (!first.next() || !second.next()) {
            ADD_FAILURE() << "row " << a << " or " << b << " is missing";
            return false;
        }
        EXPECT_EQ(second.value(1).toInt(), first.value(1).toInt());
        EXPECT_EQ(second.value(0).typeId(), first.value(0).typeId());
        EXPECT_EQ(second.value(0), first.value(0));
        return second.value(1).toInt() == 1;
    }
};

// Each kind of value the desk binds, into the column that holds it: the row
// written by executePrepared reads back exactly as the row written by execute.
TEST_P(PreparedExecuteTest, ValuesAreStoredAsExecuteStoresThem)
{
    struct Case
    {
        const char *what;
        const char *column;
        QVariant value;
    };
    QByteArray bytes("a\\b'c", 5);
    bytes.append('\0').append(char(0xff)).append("\\x00");
    const Case cases[] = {
        {"Chinese text with a quote, backslash, tab and newline", "文字",
         QStringLiteral("翠湖'花园\\物业费\t一期\n二期")},
        {"text outside the basic plane", "文字", QStringLiteral("车位😀")},
        {"empty text", "文字", QStringLiteral("")},
        {"null text", "文字", QVariant(QMetaType::fromType<QString>())},
        {"no value", "文字", QVariant()},
        {"text of digits into a number column", "整数", QStringLiteral("17")},
        {"int", "整数", -42},
        {"long long", "整数", qint64(2147483647)},
        {"null int", "整数", QVariant(QMetaType::fromType<int>())},
        {"money text", "金额", QStringLiteral("-1234.5600")},
        {"double", "金额", 1234.5},
        {"bool true", "标志", true},
        {"bool false", "标志", false},
        {"date", "日期", QDate(2026, 12, 13)},
        {"date and time", "日期", QDateTime(QDate(2026, 12, 13), QTime(9, 30, 15))},
        {"time with milliseconds", "日期", QDateTime(QDate(2026, 12, 13), QTime(23, 59, 59, 999))},
        {"midnight", "日期", QDateTime(QDate(2026, 12, 13), QTime(0, 0))},
        {"invalid date", "日期", QDate()},
        {"bytes with a NUL, backslashes and a high byte", "字节", bytes},
        {"empty bytes", "字节", QByteArray("")},
    };
    int row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString column = QString::fromUtf8(c.column);
        const QString insert =
            QStringLiteral("INSERT INTO 值表 (行, %1) VALUES (?, ?)").arg(column);
        const int byExecute = ++row;
        const int byPrepared = ++row;
        ASSERT_EQ(db().execute(insert, {byExecute, c.value}), 1);
        ASSERT_EQ(db().executePrepared(insert, {byPrepared, c.value}), 1);
        const bool null = expectStoredAlike(column, byExecute, byPrepared);
        // And as the other programs on the database compare it.
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 值表 x, 值表 y WHERE x.行 = ? "
                                             "AND y.行 = ? AND x.%1 = y.%1")
                                  .arg(column),
                              {byExecute, byPrepared})
                      .toInt(),
                  null ? 0 : 1);
    }
}

// Values written as BatchValues: each stored as the QVariant it stands for,
// on every back end, and a text holding U+0000 refused as that QVariant is.
TEST_P(PreparedExecuteTest, BatchValuesAreStoredAsTheQVariantsTheyStandFor)
{
    const QString quoted = QStringLiteral("翠湖'花园\\物业费\t一期\n二期");
    const QString wide = QStringLiteral("车位😀");
    const QString empty = QStringLiteral("");
    const QString null;
    struct Case
    {
        const char *what;
        const char *column;
        std::function<void(BatchValue &)> set;
        QVariant same;
    };
    const Case cases[] = {
        {"Chinese text with a quote, backslash, tab and newline", "文字",
         [&](BatchValue &v) { v.setText(quoted); }, quoted},
        {"text outside the basic plane", "文字", [&](BatchValue &v) { v.setText(wide); }, wide},
        {"empty text", "文字", [&](BatchValue &v) { v.setText(empty); }, empty},
        {"null text", "文字", [&](BatchValue &v) { v.setText(null); },
         QVariant(QMetaType::fromType<QString>())},
        {"NULL", "整数", [](BatchValue &v) { v.setNull(); },
         QVariant(QMetaType::fromType<QString>())},
        {"whole number", "整数", [](BatchValue &v) { v.setInteger(-2147483647); },
         qlonglong(-2147483647)},
        {"amount", "金额",
         [](BatchValue &v) { v.setAmount(Money::fromText(QStringLiteral("-1234.56"))); },
         Money::fromText(QStringLiteral("-1234.56")).toVariant()},
        {"largest amount a column keeps", "金额",
         [](BatchValue &v) { v.setAmount(Money::fromText(QStringLiteral("12345678901.2345"))); },
         QStringLiteral("12345678901.2345")},
    };
    int row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString insert = QStringLiteral("INSERT INTO 值表 (行, %1) VALUES (?, ?)")
                                   .arg(QString::fromUtf8(c.column));
        const int byVariant = ++row;
        const int byBatch = ++row;
        ASSERT_EQ(db().executePrepared(insert, {byVariant, c.same}), 1);
        std::vector<BatchValue> values(2);
        values[0].setInteger(byBatch);
        c.set(values[1]);
        ASSERT_EQ(db().executePrepared(insert, values), 1);
        expectStoredAlike(QString::fromUtf8(c.column), byVariant, byBatch);
    }
    // One list rewritten for each statement, as a payout's card statements are.
    std::vector<BatchValue> values(3);
    std::vector<QString> texts;
    for (int i = 0; i < 40; ++i) {
        texts.push_back(QStringLiteral("改%1").arg(i));
    }
    for (int i = 0; i < 40; ++i) {
        values[0].setText(texts[std::size_t(i)]);
        values[1].setInteger(1);
        values[2].setInteger(i % 2 ? 3 : 5);
        ASSERT_EQ(db().executePrepared(
                      QStringLiteral("UPDATE 值表 SET 文字 = ? WHERE 行 BETWEEN ? AND ?"), values),
                  i % 2 ? 3 : 5);
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 文字 FROM 值表 WHERE 行 = 1")).toString(),
              texts.back());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 文字 FROM 值表 WHERE 行 = 5")).toString(),
              texts[38]);

    const QString nul = QStringLiteral("卡") + QChar(0) + QStringLiteral("号");
    const QString insert = QStringLiteral("INSERT INTO 值表 (行, 文字) VALUES (?, ?)");
    QString byVariant;
    try {
        db().executePrepared(insert, {++row, nul});
        ADD_FAILURE() << "a text holding U+0000 went in";
    } catch (const DbError &e) {
        byVariant = e.text();
    }
    std::vector<BatchValue> refused(2);
    refused[0].setInteger(++row);
    refused[1].setText(nul);
    try {
        db().executePrepared(insert, refused);
        ADD_FAILURE() << "a text holding U+0000 went in";
    } catch (const DbError &e) {
        EXPECT_EQ(e.text(), byVariant);
    }
    EXPECT_EQ(count(), int(std::size(cases)) * 2);
}

// The rows a statement changed, counted as execute counts them, for statements
// cut from batches of every length (more of them than the connection keeps
// prepared), each run again with other values.
TEST_P(PreparedExecuteTest, RowsChangedAreCountedForEveryShapeRunAgain)
{
    std::vector<QVariantList> rows;
    for (int i = 1; i <= 100; ++i) {
        rows.push_back({i, QStringLiteral("原%1").arg(i)});
    }
    db().insertRows(QStringLiteral("值表"), {QStringLiteral("行"), QStringLiteral("文字")}, rows);
    for (int round = 0; round < 2; ++round) {
        for (int n = 1; n <= 80; ++n) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", " << n << " rows");
            QVariantList values{QStringLiteral("改%1-%2").arg(round).arg(n)};
            for (int i = 1; i <= n; ++i) {
                values << i;
            }
            const QString sql =
                QStringLiteral("UPDATE 值表 SET 文字 = ? WHERE 行 IN (%1)").arg(placeholderList(n));
            ASSERT_EQ(db().executePrepared(sql, values), n);
        }
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 文字 FROM 值表 WHERE 行 = ?"), {1}).toString(),
              "改1-80");
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 文字 FROM 值表 WHERE 行 = ?"), {80}).toString(),
              "改1-80");
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 文字 FROM 值表 WHERE 行 = ?"), {81}).toString(),
              "原81");
    EXPECT_EQ(db().executePrepared(QStringLiteral("UPDATE 值表 SET 文字 = ? WHERE 行 > ?"),
                                   {QStringLiteral("无"), 1000}),
              0);
}

// Statements the server refuses: the error reads as execute's (text, code,
// whether a unique index refused it), the first time and again. Where
// PostgreSQL echoes the statement as it was sent (Qt's driver sends it inside a
// PREPARE or an EXECUTE of a name of its own) only the lines around the echo
// are the same.
TEST_P(PreparedExecuteTest, ARefusalReadsAsExecutesDoes)
{
    db().execute(QStringLiteral("INSERT INTO 值表 (行, 文字) VALUES (?, ?)"),
                 {1, QStringLiteral("有")});
    struct Case
    {
        const char *what;
        QString sql;
        QVariantList values;
        bool unique;
        bool echoed;
        bool refusedBySqlite;
    };
    const Case cases[] = {
        {"a number a unique index holds",
         QStringLiteral("INSERT INTO 值表 (行, 文字) VALUES (?, ?)"),
         {1, QStringLiteral("又一行")},
         true,
         false,
         true},
        {"a NULL in a NOT NULL column",
         QStringLiteral("INSERT INTO 值表 (行, 文字) VALUES (?, ?)"),
         {QVariant(), QStringLiteral("无行号")},
         false,
         false,
         true},
        {"a text where a number goes",
         QStringLiteral("UPDATE 值表 SET 整数 = ? WHERE 行 = ?"),
         {QStringLiteral("十七"), 1},
         false,
         true,
         false},
        {"a column the table lacks",
         QStringLiteral("UPDATE 值表 SET 没有 = ? WHERE 行 = ?"),
         {QStringLiteral("x"), 1},
         false,
         true,
         true},
    };
    const auto refusal = [&](const std::function<void()> &run) -> DbError {
        try {
            run();
        } catch (const DbError &e) {
            return e;
        }
        ADD_FAILURE() << "not refused";
        return DbError(QString());
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (db().backend() == Backend::SQLite && !c.refusedBySqlite) {
            continue; // SQLite keeps the text
        }
        const DbError expected = refusal([&] { db().execute(c.sql, c.values); });
        for (int attempt = 0; attempt < 2; ++attempt) {
            const DbError e = refusal([&] { db().executePrepared(c.sql, c.values); });
            if (c.echoed && db().backend() == Backend::PostgreSQL) {
                const QStringList lines = e.text().split(QLatin1Char('\n'));
                const QStringList expectedLines = expected.text().split(QLatin1Char('\n'));
                EXPECT_EQ(lines.first(), expectedLines.first());
                EXPECT_EQ(lines.last(), expectedLines.last());
            } else {
                EXPECT_EQ(e.text(), expected.text());
            }
            EXPECT_EQ(e.nativeCode(), expected.nativeCode());
            EXPECT_EQ(e.isUniqueViolation(), c.unique);
        }
    }
    EXPECT_EQ(count(), 1);
    // The connection goes on as before.
    EXPECT_EQ(db().executePrepared(QStringLiteral("INSERT INTO 值表 (行, 文字) VALUES (?, ?)"),
                                   {2, QStringLiteral("二")}),
              1);
    EXPECT_EQ(count(), 2);
}

// A posting whose statements ran through executePrepared and then one of them
// was refused by the server: the rollback takes back every one of them, and the
// same statements then post in full.
TEST_P(PreparedExecuteTest, APostingRefusedPartWayLeavesNothing)
{
    const QString insert = QStringLiteral("INSERT INTO 值表 (行, 文字, 金额) VALUES (?, ?, ?)");
    const QString update = QStringLiteral("UPDATE 值表 SET 文字 = ? WHERE 行 = ?");
    const auto post = [&](int refusedAt) {
        runPosting(db(), [&] {
            for (int i = 1; i <= 5; ++i) {
                db().executePrepared(insert, {i == refusedAt ? 1 : i, QStringLiteral("行%1").arg(i),
                                              QStringLiteral("10.0000")});
                db().executePrepared(update, {QStringLiteral("改%1").arg(i), i});
            }
        });
    };
    for (int refusedAt : {2, 5}) {
        SCOPED_TRACE(refusedAt);
        try {
            post(refusedAt);
            ADD_FAILURE() << "posted a taken number";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.isUniqueViolation());
        }
        EXPECT_EQ(db().transactionDepth(), 0);
        EXPECT_EQ(count(), 0);
    }
    post(0);
    EXPECT_EQ(count(), 5);
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT COUNT(*) FROM 值表 WHERE 文字 LIKE '改%'")).toInt(), 5);
}

FIN_DB_TEST_SUITE(PreparedExecuteTest);

} // namespace
} // namespace fin
