#include "platform/db/BatchValue.h"
#include "platform/db/BoundValues.h"
#include "platform/db/Database.h"
#include "platform/db/RecordNumbers.h"
#include "platform/rules/Money.h"
#include "support/DesksAtOnce.h"
#include "support/FailingDatabase.h"
#include "support/TestDb.h"

#include <QDate>
#include <QFile>
#include <QSet>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <numeric>
#include <optional>

namespace fin {
namespace {

using test::FailingDatabase;

class DatabaseTest : public test::DbTest
{
protected:
    bool createTables() const override { return false; }

    void makeTables()
    {
        db().execute(QStringLiteral("CREATE TABLE 凭证 (") +
                     db().dialect().identityColumn(QStringLiteral("ID")) +
                     QStringLiteral(
                         ", 编号 INTEGER NOT NULL, 摘要 VARCHAR(200), 金额 NUMERIC(19,4), 日期 ") +
                     (db().backend() == Backend::PostgreSQL ? QStringLiteral("TIMESTAMP")
                                                            : QStringLiteral("TEXT")) +
                     QStringLiteral(")"));
        db().execute(QStringLiteral("CREATE UNIQUE INDEX ux_凭证_编号 ON 凭证 (编号)"));
        db().execute(QStringLiteral(
            "CREATE TABLE 凭证明细 (凭证ID INTEGER, 行号 INTEGER, 内容 VARCHAR(200))"));
    }

    int count(const QString &table)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }

    // One business step: a voucher with a taken number and three lines, the lines
    // one statement each or as one batch.
    static void post(Database &d, bool batch = false)
    {
        const qint64 no = nextSerial(d, QStringLiteral("凭证"), QStringLiteral("编号"));
        const qint64 id =
            d.insert(QStringLiteral("INSERT INTO 凭证 (编号, 摘要, 金额) VALUES (?, ?, ?)"),
                     {no, QStringLiteral("物业费"), Money::fromText("1200.50").toVariant()},
                     QStringLiteral("ID"));
        std::vector<QVariantList> lines;
        for (int line = 1; line <= 3; ++line) {
            lines.push_back({id, line, QStringLiteral("第%1行").arg(line)});
        }
        const QStringList columns = {QStringLiteral("凭证ID"), QStringLiteral("行号"),
                                     QStringLiteral("内容")};
        if (batch) {
            d.insertRows(QStringLiteral("凭证明细"), columns, lines);
            return;
        }
        for (const QVariantList &line : lines) {
            d.execute(QStringLiteral("INSERT INTO 凭证明细 (凭证ID, 行号, 内容) VALUES (?, ?, ?)"),
                      line);
        }
    }
};

TEST_P(DatabaseTest, PostingFailingAtAnyStatementLeavesNothingBehind)
{
    makeTables();
    // A posting is five or six statements (taking the number costs one or two),
    // three or four with its lines as one batch; failing at any of them must
    // leave no voucher and no line.
    for (int k = 1; k <= 12; ++k) {
        const bool batch = k > 6;
        FailingDatabase failing(db(), batch ? k - 6 : k);
        bool failed = false;
        try {
            Transaction tx(failing);
            post(failing, batch);
            tx.commit();
        } catch (const DbError &) {
            failed = true;
        }
        SCOPED_TRACE(k);
        if (failed) {
            EXPECT_EQ(count(QStringLiteral("凭证")), 0);
            EXPECT_EQ(count(QStringLiteral("凭证明细")), 0);
            EXPECT_EQ(db().transactionDepth(), 0);
        } else {
            // k lies past the posting's last statement: it went through whole.
            EXPECT_EQ(count(QStringLiteral("凭证明细")), 3);
            db().execute(QStringLiteral("DELETE FROM 凭证明细"));
            db().execute(QStringLiteral("DELETE FROM 凭证"));
        }
    }
}

TEST_P(DatabaseTest, AStatementTheServerRefusesRollsBackAndTheConnectionStaysUsable)
{
    makeTables();
    const QString addVoucher = QStringLiteral("INSERT INTO 凭证 (编号, 摘要) VALUES (?, ?)");
    const QString addLine = QStringLiteral("INSERT INTO 凭证明细 (凭证ID, 行号) VALUES (?, ?)");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_THROW(
            {
                Transaction tx(db());
                db().execute(addLine, {1, 1});
                db().execute(addVoucher,
                             {QVariant(QMetaType::fromType<int>()), QStringLiteral("x")});
                tx.commit();
            },
            DbError);
        EXPECT_EQ(db().transactionDepth(), 0);
        EXPECT_EQ(count(QStringLiteral("凭证明细")), 0);
    }
    // The same statements work again, in a posting and on their own.
    {
        Transaction tx(db());
        db().execute(addLine, {1, 1});
        db().execute(addVoucher, {1, QStringLiteral("x")});
        tx.commit();
    }
    db().execute(addVoucher, {2, QStringLiteral("y")});
    EXPECT_EQ(count(QStringLiteral("凭证")), 2);
    EXPECT_EQ(count(QStringLiteral("凭证明细")), 1);
}

TEST_P(DatabaseTest, InnerStepLeftWithoutCommitRollsBackTheWhole)
{
    makeTables();
    EXPECT_THROW(
        {
            Transaction outer(db());
            db().execute(QStringLiteral("INSERT INTO 凭证 (编号) VALUES (?)"), {1});
            {
                Transaction inner(db());
                db().execute(QStringLiteral("INSERT INTO 凭证 (编号) VALUES (?)"), {2});
            }
            outer.commit();
        },
        DbError);
    EXPECT_EQ(count(QStringLiteral("凭证")), 0);
    EXPECT_EQ(db().transactionDepth(), 0);
}

TEST_P(DatabaseTest, AwkwardTextRoundTripsThroughInsertUpdateSelectAndLike)
{
    makeTables();
    const QString awkward = QStringLiteral("O'Brien \\ 50% _x_; 翠湖花园\"管理处\" --");
    const qint64 id = db().insert(QStringLiteral("INSERT INTO 凭证 (编号, 摘要) VALUES (?, ?)"),
                                  {1, awkward}, QStringLiteral("ID"));
    EXPECT_GT(id, 0);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 摘要 FROM 凭证 WHERE ID = ?"), {id}).toString(),
              awkward);

    const QString changed = awkward + QStringLiteral("'); DROP TABLE 凭证; --");
    EXPECT_EQ(
        db().execute(QStringLiteral("UPDATE 凭证 SET 摘要 = ? WHERE 摘要 = ?"), {changed, awkward}),
        1);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 摘要 FROM 凭证 WHERE ID = ?"), {id}).toString(),
              changed);

    db().insert(QStringLiteral("INSERT INTO 凭证 (编号, 摘要) VALUES (?, ?)"),
                {2, QStringLiteral("O'Brien \\ 50x _x_; 其他")}, QStringLiteral("ID"));
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM 凭证 WHERE 摘要 LIKE ? ESCAPE '!'");
    // "50%" must match the percent sign itself, not any text.
    EXPECT_EQ(db().scalar(sql, {likePattern(QStringLiteral("50% _x_; 翠湖"), true, true)}).toInt(),
              1);
    EXPECT_EQ(db().scalar(sql, {likePattern(QStringLiteral("O'Brien \\ 50"), false, true)}).toInt(),
              2);
    // The escape character and brackets are plain text too.
    db().insert(QStringLiteral("INSERT INTO 凭证 (编号, 摘要) VALUES (?, ?)"),
                {3, QStringLiteral("[甲]!100%")}, QStringLiteral("ID"));
    EXPECT_EQ(db().scalar(sql, {likePattern(QStringLiteral("[甲]!1"), false, true)}).toInt(), 1);
    EXPECT_EQ(db().scalar(sql, {likePattern(QStringLiteral("!100%"), true, false)}).toInt(), 1);
}

TEST_P(DatabaseTest, NewRowIdsAndAffectedCounts)
{
    makeTables();
    const qint64 a = db().insert(QStringLiteral("INSERT INTO 凭证 (编号) VALUES (?)"), {10},
                                 QStringLiteral("ID"));
    const qint64 b = db().insert(QStringLiteral("INSERT INTO 凭证 (编号) VALUES (?)"), {11},
                                 QStringLiteral("ID"));
    EXPECT_GT(b, a);
    EXPECT_EQ(db().execute(QStringLiteral("UPDATE 凭证 SET 摘要 = ? WHERE 编号 >= ?"),
                           {QStringLiteral("x"), 10}),
              2);
    EXPECT_EQ(db().execute(QStringLiteral("DELETE FROM 凭证 WHERE 编号 = ?"), {99}), 0);
}

TEST_P(DatabaseTest, TruthValuesGoInAsFlags)
{
    makeTables();
    const QString add = QStringLiteral("INSERT INTO 凭证明细 (凭证ID, 行号) VALUES (?, ?)");
    db().execute(add, {1, true});
    db().execute(add, {2, false});
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 凭证ID FROM 凭证明细 WHERE 行号 = 1")).toInt(), 1);
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT 凭证ID FROM 凭证明细 WHERE 行号 = ?"), {false}).toInt(),
        2);
}

TEST_P(DatabaseTest, ManyRowsGoInByChunksWithEveryValueBound)
{
    makeTables();
    std::vector<QVariantList> rows;
    for (int i = 0; i < 1234; ++i) {
        rows.push_back({i + 1, QStringLiteral("第%1张 O'Neil; 50%").arg(i),
                        QVariant(QMetaType::fromType<QString>())});
    }
    {
        Transaction tx(db());
        db().insertRows(QStringLiteral("凭证"),
                        {QStringLiteral("编号"), QStringLiteral("摘要"), QStringLiteral("金额")},
                        rows);
        tx.commit();
    }
    EXPECT_EQ(count(QStringLiteral("凭证")), 1234);
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT 摘要 FROM 凭证 WHERE 编号 = ?"), {1234}).toString(),
        QStringLiteral("第1233张 O'Neil; 50%"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 凭证 WHERE 金额 IS NULL")).toInt(),
              1234);

    // A bad row stops the whole batch: nothing of it stays.
    std::vector<QVariantList> more = {{5000, QStringLiteral("a"), 1}, {5001, QStringLiteral("b")}};
    EXPECT_THROW(
        {
            Transaction tx(db());
            db().insertRows(
                QStringLiteral("凭证"),
                {QStringLiteral("编号"), QStringLiteral("摘要"), QStringLiteral("金额")}, more);
            tx.commit();
        },
        DbError);
    EXPECT_EQ(count(QStringLiteral("凭证")), 1234);
    EXPECT_THROW(db().insertRows(QStringLiteral("凭证 x"), {QStringLiteral("编号")}, {{1}}),
                 DbError);
}

// One row of 凭证明细 (凭证ID, 行号, 内容) through executePrepared.
int insertDetailPrepared(Database &db, const QVariantList &values)
{
    return db.executePrepared(
        QStringLiteral("INSERT INTO 凭证明细 (凭证ID, 行号, 内容) VALUES (?, ?, ?)"), values);
}

// A filler that borrows its rows' texts (setBorrowedText) and writes texts of
// its own into the batch's room, over several statements: each row goes in as
// the rows hold it, whatever the statements before and after it held, and a
// borrowed text keeps null, empty and every character apart. So does a
// borrowed value of executePrepared. Batches of every length that cuts the
// statements another way (one row; one statement, less one, more one; two),
// narrow and wide enough that fewer rows fit a statement: the filler is asked
// for each row once and in order, and no row takes another's values.
TEST_P(DatabaseTest, BorrowedTextsAndOwnTextsOfALongBatchGoInAsTheRowsHoldThem)
{
    makeTables();
    const std::vector<QString> kinds = {
        QString(),
        QStringLiteral(""),
        QStringLiteral("翠湖'花园\\N\t一期"),
        QString::fromUtf16(u"车位😀"),
        QString(190, QChar(0x7fff)),
    };
    std::vector<QString> texts;
    for (int i = 0; i < 300; ++i) {
        texts.push_back(i % 7 < int(kinds.size()) ? kinds[std::size_t(i % 7)]
                                                  : QStringLiteral("第%1行").arg(i));
    }
    const QStringList columns = {QStringLiteral("凭证ID"), QStringLiteral("行号"),
                                 QStringLiteral("内容")};
    {
        Transaction tx(db());
        db().insertRows(QStringLiteral("凭证明细"), columns, qsizetype(texts.size()),
                        [&](qsizetype r, QVariant *v) {
                            // The row's own text made here, in the batch's room.
                            v[0] = QStringLiteral("%1").arg(r);
                            v[1] = int(r);
                            setBorrowedText(v[2], texts[std::size_t(r)]);
                        });
        for (int i = 0; i < int(kinds.size()); ++i) {
            QVariantList values{1000 + i, i, QVariant()};
            setBorrowedText(values[2], kinds[std::size_t(i)]);
            EXPECT_EQ(insertDetailPrepared(db(), values), 1);
        }
        tx.commit();
    }
    const auto expectStored = [&](RowCursor &q, const QString &text, const std::string &where) {
        ASSERT_TRUE(q.next()) << where;
        EXPECT_EQ(q.value(0).isNull(), text.isNull()) << where;
        EXPECT_EQ(q.value(0).toString(), text) << where;
        // Characters as the engine counts them.
        EXPECT_EQ(q.value(1).toInt(), text.toUcs4().size()) << where;
    };
    RowCursor q = db().query(QStringLiteral("SELECT 内容, COALESCE(LENGTH(内容), 0), 凭证ID FROM "
                                            "凭证明细 WHERE 凭证ID < 1000 ORDER BY 行号"));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        expectStored(q, texts[i], "batch row " + std::to_string(i));
        EXPECT_EQ(q.value(2).toInt(), int(i)) << i;
    }
    EXPECT_FALSE(q.next());
    {
        // Let go of before the statements below.
        RowCursor p =
            db().query(QStringLiteral("SELECT 内容, COALESCE(LENGTH(内容), 0) FROM 凭证明细 "
                                      "WHERE 凭证ID >= 1000 ORDER BY 行号"));
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            expectStored(p, kinds[i], "prepared " + std::to_string(i));
        }
    }

    for (const int textColumns : {2, 599}) {
        QStringList names = {QStringLiteral("行号")};
        QString definition = QStringLiteral("CREATE TABLE 宽表 (行号 INTEGER");
        for (int c = 1; c <= textColumns; ++c) {
            names << QStringLiteral("t%1").arg(c);
            definition += QStringLiteral(", t%1 VARCHAR(200)").arg(c);
        }
        db().execute(definition + QLatin1Char(')'));
        // SQLite takes 64 rows of 3 values to a statement, 54 of 600.
        for (const int rowCount : {1, 53, 54, 55, 63, 64, 65, 108, 128, 129}) {
            SCOPED_TRACE(std::to_string(textColumns + 1) + " columns, " + std::to_string(rowCount) +
                         " rows");
            // A text for each cell, from the rows' own storage; column 1 is the
            // filler's own text.
            const auto cell = [&](int r, int c) -> const QString & {
                return texts[std::size_t(r * 31 + c * 7) % texts.size()];
            };
            std::vector<qsizetype> asked;
            {
                Transaction tx(db());
                db().insertRows(QStringLiteral("宽表"), names, rowCount,
                                [&](qsizetype r, QVariant *v) {
                                    asked.push_back(r);
                                    v[0] = int(r);
                                    v[1] = QStringLiteral("own %1").arg(r);
                                    for (int c = 2; c <= textColumns; ++c) {
                                        setBorrowedText(v[c], cell(int(r), c));
                                    }
                                });
                tx.commit();
            }
            std::vector<qsizetype> inOrder(std::size_t(rowCount), 0);
            std::iota(inOrder.begin(), inOrder.end(), 0);
            EXPECT_EQ(asked, inOrder);
            RowCursor w = db().query(QStringLiteral("SELECT * FROM 宽表 ORDER BY 行号"));
            int r = 0;
            for (; w.next(); ++r) {
                ASSERT_EQ(w.value(0).toInt(), r);
                EXPECT_EQ(w.value(1).toString(), QStringLiteral("own %1").arg(r));
                for (int c = 2; c <= textColumns; ++c) {
                    const QString &text = cell(r, c);
                    ASSERT_EQ(w.value(c).isNull(), text.isNull()) << "row " << r << " column " << c;
                    ASSERT_EQ(w.value(c).toString(), text) << "row " << r << " column " << c;
                }
            }
            EXPECT_EQ(r, rowCount);
            db().execute(QStringLiteral("DELETE FROM 宽表"));
        }
        db().execute(QStringLiteral("DROP TABLE 宽表"));
    }
}

// Writes text into slot's own characters when it holds a text of that length
// already, as Money::setVariant does: the slot's text keeps its address.
void rewriteInPlace(QVariant &slot, const QString &text)
{
    if (slot.typeId() == QMetaType::QString && slot.isDetached() &&
        slot.toString().size() == text.size()) {
        QString &held = *static_cast<QString *>(slot.data());
        std::copy(text.begin(), text.end(), held.begin());
    } else {
        slot = QString(text.constData(), text.size());
    }
}

// A batch encodes a text it binds again within one statement only once. A
// value the desk rewrites in place (a money slot, or a statement's list used
// again) stands at the same address with the same length in the next
// statement while it says something else: each statement stores its own.
TEST_P(DatabaseTest, TextsAtOneAddressGoInAsEachRowHoldsThem)
{
    makeTables();
    const QString shared = QStringLiteral("翠湖花园");
    const auto rowText = [](qsizetype r) {
        return QStringLiteral("第%1行").arg(r, 4, 10, QChar(u'0'));
    };
    constexpr qsizetype Rows = 300; // several statements of rows on every back end
    {
        Transaction tx(db());
        db().insertRows(QStringLiteral("凭证明细"),
                        {QStringLiteral("凭证ID"), QStringLiteral("行号"), QStringLiteral("内容")},
                        Rows, [&](qsizetype r, QVariant *v) {
                            v[0] = int(r);
                            v[1] = int(r);
                            rewriteInPlace(v[2], r % 3 == 0 ? shared : rowText(r));
                        });
        // One list of values, its text rewritten in place for each statement.
        QVariantList values{0, 0, QString()};
        for (int i = 0; i < 5; ++i) {
            values[0] = 1000 + i;
            values[1] = i;
            rewriteInPlace(values[2], rowText(i + 7000));
            EXPECT_EQ(insertDetailPrepared(db(), values), 1);
        }
        tx.commit();
    }
    RowCursor q = db().query(QStringLiteral("SELECT 凭证ID, 内容 FROM 凭证明细 ORDER BY 凭证ID"));
    for (qsizetype r = 0; r < Rows; ++r) {
        ASSERT_TRUE(q.next());
        ASSERT_EQ(q.value(0).toInt(), int(r));
        EXPECT_EQ(q.value(1).toString(), r % 3 == 0 ? shared : rowText(r)) << "row " << r;
    }
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(1).toString(), rowText(i + 7000)) << "statement " << i;
    }
    EXPECT_FALSE(q.next()); // the rows ended: the statement is let go of

    // A date is written out for its bind alone: the text of one row's date is
    // freed before the next row's, of the same length, is made in its place.
    db().execute(QStringLiteral("CREATE TABLE 日期表 (编号 INTEGER, 日期 DATE)"));
    const QDate first(2026, 1, 1);
    {
        Transaction tx(db());
        db().insertRows(QStringLiteral("日期表"), {QStringLiteral("编号"), QStringLiteral("日期")},
                        Rows, [&](qsizetype r, QVariant *v) {
                            v[0] = int(r);
                            v[1] = first.addDays(r);
                        });
        tx.commit();
    }
    RowCursor d = db().query(QStringLiteral("SELECT 编号, 日期 FROM 日期表 ORDER BY 编号"));
    for (qsizetype r = 0; r < Rows; ++r) {
        ASSERT_TRUE(d.next());
        EXPECT_EQ(variantToDate(d.value(1)), first.addDays(r)) << "row " << r;
    }
    EXPECT_FALSE(d.next());
}

// Within one statement a batch binds copies of one text in many rows, texts
// over the same characters cut to other lengths, a text longer than a block of
// its room for texts and, on SQLite, a text with a lone surrogate (bound as
// UTF-16) among them: each row stores its own. So do the parameters of a read.
// A statement refused after binding a text leaves nothing for the next one,
// which holds other characters at that text's address.
TEST_P(DatabaseTest, TextsBoundAgainInOneStatementGoInAsEachRowHoldsThem)
{
    const bool sqlite = db().backend() == Backend::SQLite;
    db().execute(QStringLiteral("CREATE TABLE 重绑 (编号 INTEGER, 内容 TEXT, 备注 TEXT)"));
    const QString shared = QStringLiteral("翠湖花园一期");
    QString longText; // more than 64 KB as UTF-8
    for (int i = 0; longText.size() < 30000; ++i) {
        longText += QStringLiteral("物业费%1;").arg(i);
    }
    const QString lone = QStringLiteral("翠") + QChar(0xd800) + QStringLiteral("湖");
    const auto textOf = [&](qsizetype r) {
        switch (r % 6) {
        case 0:
            return shared;
        case 1:
            return QString::fromRawData(longText.constData(), 1 + r % 11);
        case 2:
            return longText;
        case 3:
            return sqlite ? lone : QString::fromRawData(shared.constData(), 1 + r % 5);
        case 4:
            return QString::fromRawData(longText.constData(), longText.size() - r % 5);
        default:
            return QStringLiteral("第%1行").arg(r);
        }
    };
    constexpr qsizetype Rows = 200; // several statements of rows
    db().insertRows(QStringLiteral("重绑"), {QStringLiteral("编号"), QStringLiteral("内容")}, Rows,
                    [&](qsizetype r, QVariant *v) {
                        v[0] = int(r);
                        v[1] = textOf(r);
                    });
    // What a statement of its own stores for the lone surrogate.
    QString storedLone;
    if (sqlite) {
        db().execute(QStringLiteral("INSERT INTO 重绑 (编号, 内容) VALUES (?, ?)"), {-1, lone});
        storedLone =
            db().scalar(QStringLiteral("SELECT 内容 FROM 重绑 WHERE 编号 = -1")).toString();
    }
    RowCursor q =
        db().query(QStringLiteral("SELECT 编号, 内容 FROM 重绑 WHERE 编号 >= 0 ORDER BY 编号"));
    for (qsizetype r = 0; r < Rows; ++r) {
        ASSERT_TRUE(q.next());
        ASSERT_EQ(q.value(0).toInt(), int(r));
        const QString expected = sqlite && r % 6 == 3 ? storedLone : textOf(r);
        EXPECT_EQ(q.value(1).toString(), expected) << "row " << r;
    }
    EXPECT_FALSE(q.next()); // the rows ended: the statement is let go of

    const QVariantList params = {longText, QString::fromRawData(longText.constData(), 5), shared,
                                 QString::fromRawData(shared.constData(), 2), longText};
    int rows = 0;
    db().readRows(QStringLiteral("SELECT CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS TEXT), "
                                 "CAST(? AS TEXT), CAST(? AS TEXT)"),
                  params, [&](const ResultRow &row) {
                      ++rows;
                      for (int c = 0; c < int(params.size()); ++c) {
                          EXPECT_EQ(row.text(c), params[c].toString()) << "parameter " << c;
                      }
                  });
    EXPECT_EQ(rows, 1);

    const QString insert = QStringLiteral("INSERT INTO 重绑 (编号, 内容, 备注) VALUES (?, ?, ?)");
    QVariantList values{500, QVariant(), QStringLiteral("备注") + QChar(0)};
    rewriteInPlace(values[1], QStringLiteral("甲乙丙丁"));
    const QChar *at = detail::held<QString>(values[1]).constData();
    EXPECT_THROW(db().executePrepared(insert, values), DbError);
    rewriteInPlace(values[1], QStringLiteral("戊己庚辛"));
    ASSERT_EQ(detail::held<QString>(values[1]).constData(), at); // the fixture's point
    values[2] = QStringLiteral("备注");
    EXPECT_EQ(db().executePrepared(insert, values), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 内容 FROM 重绑 WHERE 编号 = 500")).toString(),
              QStringLiteral("戊己庚辛"));
}

// A batch writes the plain letters of a text several at a time. Each other
// character (two, three and four bytes of UTF-8, one whose low byte is a
// letter, the last plain one and the first after it, and on SQLite a lone
// surrogate) at every place of texts of 1 to 19 characters: the batch stores
// each text as a statement of its own stores it.
TEST_P(DatabaseTest, TextsWithOtherCharactersAnywhereAmongLettersGoInWhole)
{
    const bool sqlite = db().backend() == Backend::SQLite;
    db().execute(QStringLiteral("CREATE TABLE 逐字 (编号 INTEGER, 内容 TEXT)"));
    std::vector<QString> others = {
        QString::fromUtf16(u"é"), QString::fromUtf16(u"翠"), QString(QChar(0x0141)),
        QString(QChar(0x4e41)),   QString(QChar(0xff41)),    QString::fromUtf16(u"😀"),
        QString(QChar(0x7f)),     QString(QChar(0x80)),      QString(QChar(0x800))};
    if (sqlite) {
        others.push_back(QString(QChar(0xd800)));
        others.push_back(QString(QChar(0xdc00)));
    }
    std::vector<QString> texts;
    for (int n = 1; n <= 19; ++n) {
        QString letters;
        for (int i = 0; i < n; ++i) {
            letters += QChar(u'!' + (i * 7 + n) % 94);
        }
        texts.push_back(letters);
        for (int at = 0; at < n; ++at) {
            for (const QString &other : others) {
                texts.push_back(QString(letters).replace(at, 1, other));
            }
        }
    }
    std::vector<QVariantList> rows;
    {
        Transaction tx(db());
        for (int i = 0; i < int(texts.size()); ++i) {
            db().execute(QStringLiteral("INSERT INTO 逐字 (编号, 内容) VALUES (?, ?)"),
                         {-1 - i, texts[std::size_t(i)]});
            rows.push_back({i, texts[std::size_t(i)]});
        }
        db().insertRows(QStringLiteral("逐字"), {QStringLiteral("编号"), QStringLiteral("内容")},
                        rows);
        tx.commit();
    }
    // SQLite's bytes as they are (a lone surrogate reads back as no text).
    const QString stored = sqlite ? QStringLiteral("hex(内容)") : QStringLiteral("内容");
    RowCursor q = db().query(QStringLiteral("SELECT a.编号, a.内容, %1, (SELECT %1 FROM 逐字 b "
                                            "WHERE b.编号 = -1 - a.编号) FROM 逐字 a "
                                            "WHERE a.编号 >= 0 ORDER BY a.编号")
                                 .arg(stored));
    for (int i = 0; i < int(texts.size()); ++i) {
        const QString &text = texts[std::size_t(i)];
        ASSERT_TRUE(q.next());
        ASSERT_EQ(q.value(0).toInt(), i);
        EXPECT_EQ(q.value(2).toString(), q.value(3).toString()) << "text " << i;
        if (!std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); }) ||
            text.contains(QString::fromUtf16(u"😀"))) {
            EXPECT_EQ(q.value(1).toString(), text) << "text " << i;
        }
    }
    EXPECT_FALSE(q.next());
}

TEST_P(DatabaseTest, BatchRowsReadBackAsTheSameRowsBound)
{
    const bool pg = db().backend() == Backend::PostgreSQL;
    const QString time = pg ? QStringLiteral("TIMESTAMP") : QStringLiteral("TEXT");
    db().execute(QStringLiteral("CREATE TABLE 往返 (编号 INTEGER, 文本 VARCHAR(200), 备注 "
                                "VARCHAR(200), 日期 %1, 时刻 %1, 金额 NUMERIC(19,4), 标志 INTEGER, "
                                "大数 BIGINT)")
                     .arg(time));
    if (pg) {
        // A server in another zone than the desk.
        db().execute(QStringLiteral("SET TIME ZONE 'Asia/Kathmandu'"));
    }
    const QString injection = QStringLiteral("O'Brien'); DROP TABLE 往返; --\t甲\n乙\\丙\r丁");
    const QDateTime evening(QDate(2026, 12, 12), QTime(23, 59, 30));
    const QVariant nullText(QMetaType::fromType<QString>());
    // 文本, 备注, 日期, 时刻, 金额, 标志, 大数
    const std::vector<QVariantList> cases = {
        {injection, QStringLiteral("\\N"), QDate(2026, 12, 12), evening,
         Money::fromText(QStringLiteral("12345678901.2345")).toVariant(), true,
         Q_INT64_C(9007199254740993)},
        {QStringLiteral("\\."), QString(QLatin1String("")), QDate(2026, 1, 1),
         evening.addMSecs(250).toUTC(), Money::fromText(QStringLiteral("-0.5")).toVariant(), false,
         -1},
        {nullText, QString(), QDate(), QDateTime(), QVariant(),
         QVariant(QMetaType::fromType<bool>()), QVariant(QMetaType::fromType<qlonglong>())},
        {QStringLiteral("翠湖花园管理处\t\\N"), QStringLiteral("\\\\"),
         QDateTime(QDate(2026, 3, 1), QTime(0, 0)), evening.toOffsetFromUtc(-11 * 3600),
         Money::fromText(QStringLiteral("0.1")).toVariant(), 1, 0},
    };
    const QStringList columns = {QStringLiteral("编号"), QStringLiteral("文本"),
                                 QStringLiteral("备注"), QStringLiteral("日期"),
                                 QStringLiteral("时刻"), QStringLiteral("金额"),
                                 QStringLiteral("标志"), QStringLiteral("大数")};
    std::vector<QVariantList> batch;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        db().execute(QStringLiteral("INSERT INTO 往返 (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                         .arg(columns.join(QStringLiteral(", "))),
                     QVariantList{int(i)} + cases[i]);
        batch.push_back(QVariantList{int(i) + 100} + cases[i]);
    }
    {
        Transaction tx(db());
        db().insertRows(QStringLiteral("往返"), columns, batch);
        tx.commit();
    }
    // The same rows once more from a row filler, as numbers 200 on.
    db().insertRows(QStringLiteral("往返"), columns, qsizetype(cases.size()),
                    [&](qsizetype r, QVariant *values) {
                        values[0] = int(r) + 200;
                        std::copy(cases[r].begin(), cases[r].end(), values + 1);
                    });
    const auto row = [&](int no) {
        RowCursor q = db().query(QStringLiteral("SELECT %1 FROM 往返 WHERE 编号 = ?")
                                     .arg(columns.mid(1).join(QStringLiteral(", "))),
                                 {no});
        QVariantList values;
        if (q.next()) {
            for (int c = 0; c < columns.size() - 1; ++c) {
                values << q.value(c);
            }
        }
        return values;
    };
    for (int i = 0; i < int(cases.size()); ++i) {
        SCOPED_TRACE(i);
        const QVariantList bound = row(i);
        ASSERT_EQ(bound.size(), columns.size() - 1);
        for (const int batchNo : {i + 100, i + 200}) {
            const QVariantList copied = row(batchNo);
            ASSERT_EQ(copied.size(), bound.size()) << batchNo;
            for (int c = 0; c < bound.size(); ++c) {
                SCOPED_TRACE(columns[c + 1].toStdString());
                EXPECT_EQ(copied[c].isNull(), bound[c].isNull()) << batchNo;
                EXPECT_EQ(copied[c], bound[c]) << batchNo;
            }
        }
    }
    // What went in is what reads back, not merely the same both ways.
    const QVariantList first = row(100);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first[0].toString(), injection);
    EXPECT_EQ(first[1].toString(), QStringLiteral("\\N"));
    EXPECT_EQ(variantToDateTime(first[3]), evening);
    EXPECT_EQ(Money::fromVariant(first[4]).toPlainText(), QStringLiteral("12345678901.2345"));
    EXPECT_EQ(first[5].toInt(), 1);
    const QVariantList second = row(101);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_FALSE(second[1].isNull());
    EXPECT_EQ(second[1].toString(), QString());
    const QVariantList nulls = row(102);
    ASSERT_FALSE(nulls.isEmpty());
    for (const QVariant &v : nulls) {
        EXPECT_TRUE(v.isNull());
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 往返 WHERE 日期 = ? AND 时刻 = ?"),
                          {QDate(2026, 12, 12), evening})
                  .toInt(),
              3); // bound, batch from lists, batch from a filler
}

// SQLite keeps what is bound as it is bound: a batch bound through SQLite's own
// interface must store the very type and bytes a statement through Qt's driver
// stores, or readers would see other values (a number as text, a blob as text).
TEST_P(DatabaseTest, SQLiteBatchesStoreTheTypesAndBytesOfBoundStatements)
{
    if (db().backend() != Backend::SQLite) {
        GTEST_SKIP() << "SQLite keeps the bound type; other back ends keep the column's";
    }
    // Columns without a type: nothing converts what goes in.
    db().execute(QStringLiteral("CREATE TABLE 原样 (编号 INTEGER, 值 , 另 )"));
    const QDateTime evening(QDate(2026, 12, 12), QTime(23, 59, 30, 250));
    const QVariantList values = {
        QStringLiteral("翠湖花园 O'Neil\t\n"),
        QString(QLatin1String("")),
        QString(),
        QVariant(),
        QVariant(QMetaType::fromType<QString>()),
        42,
        -7,
        true,
        false,
        QVariant(QMetaType::fromType<bool>()),
        QVariant(QMetaType::fromType<int>()),
        // Null numbers of each kind a batch reads in place, and one made
        // writable (which holds a zero, no longer NULL).
        QVariant(QMetaType::fromType<qlonglong>()),
        QVariant(QMetaType::fromType<uint>()),
        QVariant(QMetaType::fromType<double>()),
        [] {
            QVariant v(QMetaType::fromType<double>());
            v.data();
            return v;
        }(),
        Q_INT64_C(9007199254740993),
        4000000000u,
        QVariant::fromValue(quint64(18000000000000000000ull)),
        QVariant::fromValue(short(5)),
        1.5,
        0.1,
        -1e300,
        QVariant::fromValue(2.5f),
        QByteArray("\x00\x01"
                   "bytes\xff",
                   8),
        QByteArray(""),
        QByteArray(),
        QDate(2026, 3, 1),
        QDate(),
        QDateTime(QDate(2026, 3, 1), QTime(0, 0)),
        evening,
        evening.toUTC(),
        QDateTime(),
        QTime(8, 5, 3, 7),
        QTime(),
        Money::fromText(QStringLiteral("-12.5")).toVariant(),
        // Two-, three- and four-byte characters, lone surrogates, a text longer
        // than a batch's usual room for texts.
        QString::fromUtf16(u"café é ü 😀𠀀"),
        QString(QChar(0xd800)) + QStringLiteral("x"),
        QStringLiteral("x") + QChar(0xdc00),
        QStringLiteral("翠") + QChar(0xd83d),
        QString(70000, QChar(0x7fff)),
    };
    // Two values a row: a row whose values sit in one statement with others.
    const QStringList columns = {QStringLiteral("编号"), QStringLiteral("值"),
                                 QStringLiteral("另")};
    std::vector<QVariantList> rows;
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &other = values[(i + 1) % values.size()];
        db().execute(QStringLiteral("INSERT INTO 原样 (编号, 值, 另) VALUES (?, ?, ?)"),
                     {i, values[i], other});
        rows.push_back({1000 + i, values[i], other});
    }
    {
        Transaction tx(db());
        db().insertRows(QStringLiteral("原样"), columns, rows);
        db().insertRows(QStringLiteral("原样"), columns, qsizetype(rows.size()),
                        [&](qsizetype r, QVariant *v) {
                            std::copy(rows[r].begin(), rows[r].end(), v);
                            v[0] = 2000 + int(r);
                        });
        tx.commit();
    }
    const auto stored = [&](int no) {
        return db()
            .scalar(QStringLiteral("SELECT typeof(值) || ':' || quote(值) || '|' || typeof(另) || "
                                   "':' || quote(另) FROM 原样 WHERE 编号 = ?"),
                    {no})
            .toString();
    };
    for (int i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(QStringLiteral("value %1: %2").arg(i).arg(values[i].typeName()).toStdString());
        const QString bound = stored(i);
        ASSERT_FALSE(bound.isEmpty());
        EXPECT_EQ(stored(1000 + i), bound);
        EXPECT_EQ(stored(2000 + i), bound);
    }
    // What a statement stores, so the comparison above means something.
    EXPECT_EQ(stored(5).section(QLatin1Char('|'), 0, 0), QStringLiteral("integer:42"));
    EXPECT_EQ(stored(13).section(QLatin1Char('|'), 0, 0), QStringLiteral("null:NULL"));
    EXPECT_EQ(stored(14).section(QLatin1Char('|'), 0, 0), QStringLiteral("real:0.0"));
    EXPECT_EQ(stored(23).section(QLatin1Char('|'), 0, 0),
              QStringLiteral("blob:X'00016279746573FF'"));
}

// A batch written as BatchValues stores what the same rows written as QVariants
// store: texts (one of them in every row, others each a row's own), whole
// numbers, amounts and NULLs, over statements full and part full.
TEST_P(DatabaseTest, BatchValuesStoreWhatTheirVariantsStore)
{
    const bool lite = db().backend() == Backend::SQLite;
    // Columns without a type on SQLite, which keeps what is bound as it is bound.
    db().execute(lite ? QStringLiteral("CREATE TABLE 类型 (编号 INTEGER, 文本 , 另 , 数 , 金额 )")
                      : QStringLiteral("CREATE TABLE 类型 (编号 INTEGER, 文本 TEXT, 另 TEXT, 数 "
                                       "BIGINT, 金额 NUMERIC(19,4))"));
    std::vector<QString> texts = {
        QString(),
        QString(QLatin1String("")),
        QStringLiteral("O'Brien'); DROP TABLE 类型; --\t甲\n乙\\N丙\r"),
        QStringLiteral("翠湖花园管理处"),
        QString::fromUtf16(u"café é ü 😀𠀀 abcdefgh"),
        QStringLiteral("E0001"),
        QString(70000, QChar(0x7fff)),
    };
    if (lite) {
        // Bound as UTF-16, as SQLite reads a lone surrogate.
        texts.push_back(QStringLiteral("翠") + QChar(0xd83d));
    }
    const qint64 numbers[] = {0, -1, std::numeric_limits<qint64>::max(),
                              std::numeric_limits<qint64>::min(), 9007199254740993};
    const Money amounts[] = {Money(), Money::fromText(QStringLiteral("-0.5")),
                             Money::fromText(QStringLiteral("12345678901.2345")),
                             Money::fromUnits(1), Money::fromText(QStringLiteral("-99999999999"))};
    const QString everyRow = QStringLiteral("JF-2026-00000001");
    const QStringList columns = {QStringLiteral("编号"), QStringLiteral("文本"),
                                 QStringLiteral("另"), QStringLiteral("数"),
                                 QStringLiteral("金额")};
    // Each row's own texts, made apart so that none shares another's characters.
    std::vector<QString> own;
    constexpr int Rows = 300;
    for (int r = 0; r < Rows; ++r) {
        own.push_back(QString(texts[std::size_t(r) % texts.size()].constData(),
                              texts[std::size_t(r) % texts.size()].size()));
    }
    own[0] = QString();
    {
        Transaction tx(db());
        db().insertRows(QStringLiteral("类型"), columns, Rows, [&](qsizetype r, QVariant *v) {
            v[0] = qlonglong(r);
            setBorrowedText(v[1], own[std::size_t(r)]);
            setBorrowedText(v[2], r % 3 ? everyRow : own[std::size_t(Rows - 1 - r)]);
            v[3] = r % 11 == 5 ? QVariant(QMetaType::fromType<QString>())
                               : QVariant(qlonglong(numbers[r % std::size(numbers)]));
            if (r % 7 == 3) {
                v[4] = QVariant(QMetaType::fromType<QString>());
            } else {
                amounts[r % std::size(amounts)].setVariant(v[4]);
            }
        });
        db().insertRows(QStringLiteral("类型"), columns, Rows, [&](qsizetype r, BatchValue *v) {
            v[0].setInteger(Rows + r);
            v[1].setText(own[std::size_t(r)]);
            v[2].setText(r % 3 ? everyRow : own[std::size_t(Rows - 1 - r)]);
            if (r % 11 == 5) {
                v[3].setNull();
            } else {
                v[3].setInteger(numbers[r % std::size(numbers)]);
            }
            if (r % 7 == 3) {
                v[4].setNull();
            } else {
                v[4].setAmount(amounts[r % std::size(amounts)]);
            }
        });
        tx.commit();
    }
    const QString what =
        lite ? QStringLiteral("typeof(文本) || ':' || quote(文本), typeof(另) || ':' || "
                              "quote(另), typeof(数) || ':' || quote(数), typeof(金额) || ':' || "
                              "quote(金额)")
             : QStringLiteral("文本, 另, 数, 金额");
    RowCursor q = db().query(QStringLiteral("SELECT 编号, %1 FROM 类型 ORDER BY 编号").arg(what));
    std::vector<QVariantList> stored;
    while (q.next()) {
        QVariantList row;
        for (int c = 0; c < 5; ++c) {
            row << q.value(c);
        }
        stored.push_back(row);
    }
    ASSERT_EQ(stored.size(), std::size_t(2 * Rows));
    for (int r = 0; r < Rows; ++r) {
        SCOPED_TRACE(r);
        const QVariantList &variant = stored[std::size_t(r)];
        const QVariantList &batch = stored[std::size_t(Rows + r)];
        for (int c = 1; c < 5; ++c) {
            SCOPED_TRACE(columns[c].toStdString());
            EXPECT_EQ(batch[c].isNull(), variant[c].isNull());
            EXPECT_EQ(batch[c], variant[c]);
        }
    }
    // What went in is what reads back, not merely the same both ways.
    if (lite) {
        EXPECT_EQ(stored[Rows][1].toString(), QStringLiteral("null:NULL"));
        EXPECT_EQ(stored[Rows + 1][1].toString(), QStringLiteral("text:''"));
        EXPECT_EQ(stored[Rows + 1][2].toString(), QStringLiteral("text:'JF-2026-00000001'"));
        EXPECT_EQ(stored[Rows + 2][3].toString(), QStringLiteral("integer:9223372036854775807"));
        EXPECT_EQ(stored[Rows + 2][4].toString(), QStringLiteral("text:'12345678901.2345'"));
        EXPECT_EQ(stored[Rows + 3][4].toString(), QStringLiteral("null:NULL"));
        EXPECT_EQ(stored[Rows + 5][3].toString(), QStringLiteral("null:NULL"));
    } else {
        EXPECT_TRUE(stored[Rows][1].isNull());
        EXPECT_EQ(stored[Rows + 2][1].toString(), texts[2]);
        EXPECT_EQ(stored[Rows + 2][3].toLongLong(), std::numeric_limits<qint64>::max());
        EXPECT_EQ(Money::fromVariant(stored[Rows + 2][4]).toPlainText(),
                  QStringLiteral("12345678901.2345"));
        EXPECT_TRUE(stored[Rows + 3][4].isNull());
    }
}

// A value the filler leaves alone is NULL, on every row and back end: never
// the value a row before left in the slot it is written in, which on SQLite
// is the row two statements back, and on a server the row just before.
// A text made for the call cannot be set: it would be gone before its row is
// bound.
template<typename Value>
concept TakesATextMadeForTheCall = requires(Value v)
{
    v.setText(QString());
};
static_assert(!TakesATextMadeForTheCall<BatchValue>);

TEST_P(DatabaseTest, ABatchValueTheFillerLeavesAloneIsNull)
{
    makeTables();
    constexpr int Rows = 200;
    constexpr int Set = 100;
    std::vector<QString> texts;
    for (int r = 0; r < Set; ++r) {
        texts.push_back(QStringLiteral("第%1张").arg(r));
    }
    {
        Transaction tx(db());
        db().insertRows(QStringLiteral("凭证"),
                        {QStringLiteral("编号"), QStringLiteral("摘要"), QStringLiteral("金额")},
                        Rows, [&](qsizetype r, BatchValue *v) {
                            v[0].setInteger(r);
                            if (r < Set) {
                                v[1].setText(texts[std::size_t(r)]);
                                v[2].setAmount(Money::fromUnits(r + 1));
                            }
                        });
        tx.commit();
    }
    RowCursor q = db().query(QStringLiteral("SELECT 编号, 摘要, 金额 FROM 凭证 ORDER BY 编号"));
    int r = 0;
    for (; q.next(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(q.value(0).toInt(), r);
        if (r < Set) {
            EXPECT_EQ(q.value(1).toString(), texts[std::size_t(r)]);
            EXPECT_EQ(Money::fromVariant(q.value(2)).units(), r + 1);
        } else {
            EXPECT_TRUE(q.value(1).isNull()) << q.value(1).toString().toStdString();
            EXPECT_TRUE(q.value(2).isNull()) << q.value(2).toString().toStdString();
        }
    }
    EXPECT_EQ(r, Rows);
}

TEST_P(DatabaseTest, ABatchRefusedMidwayLeavesNothingAndTheConnectionGoesOn)
{
    makeTables();
    const bool pg = db().backend() == Backend::PostgreSQL;
    // The desk's connection carries a one-letter password (the test server does
    // not ask for it): the server's text naming the refused value comes through
    // whole, no letter of it masked.
    auto conn = Database::open(scratch().connectionString() + QStringLiteral(";Password=x"));
    Database &d = *conn;
    d.execute(QStringLiteral("INSERT INTO 凭证 (编号) VALUES (?)"), {5});
    const QStringList columns = {QStringLiteral("编号"), QStringLiteral("摘要")};
    // Enough rows that the refused one lies well inside the data.
    std::vector<QVariantList> rows;
    for (int i = 0; i < 20000; ++i) {
        rows.push_back({1000 + i, QStringLiteral("第%1张").arg(i)});
    }
    const struct
    {
        const char *what;
        QVariant bad;
        bool unique;
    } cases[] = {
        {"a number another voucher holds", 5, true},
        // SQLite keeps a text in an INTEGER column.
        {"a text for a number", QStringLiteral("text exceeding"), false},
    };
    for (const auto &c : cases) {
        if (!pg && !c.unique) {
            continue;
        }
        std::vector<QVariantList> bad = rows;
        bad[12345][0] = c.bad;
        // In a posting and, on PostgreSQL, on its own: all or nothing either way.
        for (const bool posting : {true, false}) {
            if (!pg && !posting) {
                continue;
            }
            SCOPED_TRACE(std::string(c.what) + (posting ? " in a posting" : " on its own"));
            try {
                std::optional<Transaction> tx;
                if (posting) {
                    tx.emplace(d);
                    d.execute(QStringLiteral("INSERT INTO 凭证 (编号) VALUES (?)"), {900});
                }
                d.insertRows(QStringLiteral("凭证"), columns, bad);
                ADD_FAILURE() << "the batch went in";
            } catch (const DbError &e) {
                EXPECT_EQ(e.isUniqueViolation(), c.unique) << e.text().toStdString();
                if (!c.unique) {
                    // The server named the refused value, as it stands.
                    EXPECT_TRUE(e.text().contains(QStringLiteral("text exceeding")))
                        << e.text().toStdString();
                }
            }
            EXPECT_EQ(d.transactionDepth(), 0);
            EXPECT_EQ(d.scalar(QStringLiteral("SELECT COUNT(*) FROM 凭证")).toInt(), 1);
        }
    }
    // The same connection takes the next statement and the next batch.
    d.execute(QStringLiteral("INSERT INTO 凭证 (编号) VALUES (?)"), {6});
    {
        Transaction tx(d);
        d.insertRows(QStringLiteral("凭证"), columns, rows);
        tx.commit();
    }
    EXPECT_EQ(d.scalar(QStringLiteral("SELECT COUNT(*) FROM 凭证")).toInt(), 20002);
    EXPECT_EQ(
        d.scalar(QStringLiteral("SELECT 摘要 FROM 凭证 WHERE 编号 = ?"), {1000 + 12345}).toString(),
        QStringLiteral("第12345张"));
}

// A row refused by the filler (an amount beyond the column) or by its bound
// text (U+0000), in the first statement of a batch, its last, or the one the
// filler writes while the one before goes in: the refusal reaches the caller,
// nothing of the posting stays, and the connection takes the next statement and
// batch once the refused batch's texts are gone.
TEST_P(DatabaseTest, ARowRefusedAnywhereInABatchLeavesNothingAndTheConnectionGoesOn)
{
    makeTables();
    const QStringList columns = {QStringLiteral("编号"), QStringLiteral("摘要"),
                                 QStringLiteral("金额")};
    const QString line =
        QStringLiteral("INSERT INTO 凭证明细 (凭证ID, 行号, 内容) VALUES (?, ?, ?)");
    const struct
    {
        int rows;
        int refused;
    } cases[] = {{1, 0}, {64, 0}, {64, 63}, {65, 63}, {65, 64}, {128, 64}, {128, 127}, {200, 150}};
    for (const auto &c : cases) {
        for (const auto &[amount, typed] :
             {std::pair(true, false), {false, false}, {true, true}, {false, true}}) {
            SCOPED_TRACE(std::to_string(c.rows) + " rows, row " + std::to_string(c.refused) +
                         (amount ? " refused by its amount" : " refused by its text") +
                         (typed ? ", values as BatchValues" : ", values as QVariants"));
            auto texts = std::make_unique<std::vector<QString>>();
            for (int r = 0; r < c.rows; ++r) {
                texts->push_back(QStringLiteral("第%1张").arg(r));
            }
            if (!amount) {
                (*texts)[std::size_t(c.refused)] += QChar(0);
            }
            QString content = QStringLiteral("明细 %1").arg(c.rows);
            QVariantList values{c.rows, 1, QVariant()};
            setBorrowedText(values[2], content);
            try {
                Transaction tx(db());
                db().executePrepared(line, values);
                const auto amountOf = [&](qsizetype r) {
                    return r == c.refused && amount ? Money::fromUnits(1234567890123456789LL)
                                                    : Money::fromUnits(r);
                };
                if (typed) {
                    db().insertRows(QStringLiteral("凭证"), columns, c.rows,
                                    [&](qsizetype r, BatchValue *v) {
                                        v[0].setInteger(r);
                                        v[1].setText((*texts)[std::size_t(r)]);
                                        v[2].setAmount(amountOf(r));
                                    });
                } else {
                    db().insertRows(QStringLiteral("凭证"), columns, c.rows,
                                    [&](qsizetype r, QVariant *v) {
                                        v[0] = int(r);
                                        setBorrowedText(v[1], (*texts)[std::size_t(r)]);
                                        amountOf(r).setVariant(v[2]);
                                    });
                }
                tx.commit();
                ADD_FAILURE() << "the batch went in";
            } catch (const DbError &e) {
                EXPECT_EQ(e.text().contains(QStringLiteral("超过了数据库能准确保存")), amount)
                    << e.text().toStdString();
                EXPECT_EQ(e.text().contains(QStringLiteral("空字符")), !amount)
                    << e.text().toStdString();
            }
            EXPECT_EQ(db().transactionDepth(), 0);
            EXPECT_EQ(count(QStringLiteral("凭证")), 0);
            EXPECT_EQ(count(QStringLiteral("凭证明细")), 0);

            // Written over and let go of: a statement that still read them would
            // read freed memory.
            for (QString &t : *texts) {
                t.fill(QLatin1Char('x'));
            }
            texts.reset();
            content.fill(QLatin1Char('y'));
            std::vector<QString> next;
            for (int r = 0; r < c.rows; ++r) {
                next.push_back(QStringLiteral("下一批第%1张").arg(r));
            }
            const QString nextContent = QStringLiteral("下一批");
            setBorrowedText(values[2], nextContent);
            {
                Transaction tx(db());
                db().executePrepared(line, values);
                db().insertRows(QStringLiteral("凭证"), columns, c.rows,
                                [&](qsizetype r, QVariant *v) {
                                    v[0] = int(r);
                                    setBorrowedText(v[1], next[std::size_t(r)]);
                                    Money::fromUnits(r).setVariant(v[2]);
                                });
                tx.commit();
            }
            EXPECT_EQ(variantToText(db().scalar(QStringLiteral("SELECT 内容 FROM 凭证明细"))),
                      nextContent);
            RowCursor q =
                db().query(QStringLiteral("SELECT 编号, 摘要, 金额 FROM 凭证 ORDER BY 编号"));
            int r = 0;
            for (; q.next(); ++r) {
                EXPECT_EQ(q.value(0).toInt(), r);
                EXPECT_EQ(q.value(1).toString(), next[std::size_t(r)]);
                EXPECT_EQ(Money::fromVariant(q.value(2)).units(), r);
            }
            EXPECT_EQ(r, c.rows);
            db().execute(QStringLiteral("DELETE FROM 凭证"));
            db().execute(QStringLiteral("DELETE FROM 凭证明细"));
        }
    }
}

TEST_P(DatabaseTest, APostingWhoseBatchLosesItsNumbersIsRunAgain)
{
    makeTables();
    db().execute(QStringLiteral("INSERT INTO 凭证 (编号) VALUES (?)"), {2}); // another desk's
    int attempts = 0;
    runPosting(db(), [&] {
        ++attempts;
        db().execute(QStringLiteral("INSERT INTO 凭证明细 (凭证ID, 行号) VALUES (?, ?)"),
                     {0, attempts});
        // The first attempt holds numbers read before the other desk posted.
        const qint64 first =
            attempts == 1 ? 1 : nextSerial(db(), QStringLiteral("凭证"), QStringLiteral("编号"));
        db().insertRows(QStringLiteral("凭证"), {QStringLiteral("编号")},
                        {{first}, {first + 1}, {first + 2}});
    });
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(count(QStringLiteral("凭证")), 4);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT MAX(编号) FROM 凭证")).toInt(), 5);
    EXPECT_EQ(count(QStringLiteral("凭证明细")), 1);
}

TEST_P(DatabaseTest, FaultInjectionFailsAPostingAtItsBatch)
{
    makeTables();
    // On PostgreSQL the lines go in by one COPY, elsewhere by one statement.
    const QString batch = db().backend() == Backend::PostgreSQL
                              ? QStringLiteral("COPY 凭证明细")
                              : QStringLiteral("INSERT INTO 凭证明细");
    FailingDatabase failing(db(), 1, batch);
    try {
        Transaction tx(failing);
        post(failing, true);
        tx.commit();
        FAIL() << "the posting went through";
    } catch (const DbError &e) {
        EXPECT_EQ(e.text(), QStringLiteral("injected failure"));
    }
    EXPECT_EQ(count(QStringLiteral("凭证")), 0);
    EXPECT_EQ(count(QStringLiteral("凭证明细")), 0);
    EXPECT_EQ(db().transactionDepth(), 0);
}

TEST_P(DatabaseTest, UniqueIndexViolationIsRecognised)
{
    makeTables();
    db().execute(QStringLiteral("INSERT INTO 凭证 (编号) VALUES (?)"), {5});
    try {
        db().execute(QStringLiteral("INSERT INTO 凭证 (编号) VALUES (?)"), {5});
        FAIL() << "duplicate number accepted";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.isUniqueViolation()) << e.text().toStdString();
    }
}

TEST_P(DatabaseTest, DayRangeKeepsRecordsWithATimeOfDayAndDateTextsMatchTheStyles)
{
    makeTables();
    const QDate day(2026, 12, 12);
    db().execute(QStringLiteral("INSERT INTO 凭证 (编号, 日期) VALUES (?, ?)"),
                 {1, QDateTime(day, QTime(23, 59, 30))});
    db().execute(QStringLiteral("INSERT INTO 凭证 (编号, 日期) VALUES (?, ?)"),
                 {2, QDateTime(day.addDays(1), QTime(0, 0))});
    db().execute(QStringLiteral("INSERT INTO 凭证 (编号, 日期) VALUES (?, ?)"), {3, day});
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 凭证 WHERE 日期 >= ? AND 日期 < ?"),
                          {day, day.addDays(1)})
                  .toInt(),
              2);
    // The same range bound as times at midnight: the day-only row is the day's start.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 凭证 WHERE 日期 >= ? AND 日期 < ?"),
                          {QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0))})
                  .toInt(),
              2);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 凭证 WHERE 日期 = ?"),
                          {QDateTime(day.addDays(1), QTime(0, 0))})
                  .toInt(),
              1);
    const SqlDialect &d = db().dialect();
    RowCursor q = db().query(QStringLiteral("SELECT %1, %2, %3, 日期 FROM 凭证 WHERE 编号 = ?")
                                 .arg(d.dateText112(QStringLiteral("日期")),
                                      d.dateText102(QStringLiteral("日期")),
                                      d.dateTextIso(QStringLiteral("日期"))),
                             {1});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("20261212"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("2026.12.12"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("2026-12-12"));
    EXPECT_EQ(variantToDateTime(q.value(3)), QDateTime(day, QTime(23, 59, 30)));
}

TEST_P(DatabaseTest, TimesKeepTheDesksClockWhateverTheServersZone)
{
    makeTables();
    if (db().backend() == Backend::PostgreSQL) {
        // A server in another zone than the desk.
        db().execute(QStringLiteral("SET TIME ZONE 'Asia/Kathmandu'"));
    }
    const QDateTime local(QDate(2026, 12, 12), QTime(23, 59, 30));
    const struct
    {
        QDateTime bound;
        const char *stored;
    } cases[] = {
        {local, "2026-12-12 23:59:30"},
        {local.toUTC(), "2026-12-12 23:59:30"},
        {local.toOffsetFromUtc(-11 * 3600), "2026-12-12 23:59:30"},
        {QDateTime(QDate(2026, 1, 1), QTime(0, 0)), "2026-01-01 00:00:00"},
    };
    const QString text =
        db().dialect().dateTextIso(QStringLiteral("日期")) + QStringLiteral(" || ' ' || ") +
        (db().backend() == Backend::PostgreSQL ? QStringLiteral("to_char(日期, 'HH24:MI:SS')")
                                               : QStringLiteral("strftime('%H:%M:%S', 日期)"));
    int no = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bound.toString(Qt::ISODate).toStdString());
        db().execute(QStringLiteral("INSERT INTO 凭证 (编号, 日期) VALUES (?, ?)"),
                     {++no, c.bound});
        RowCursor q =
            db().query(QStringLiteral("SELECT 日期, %1 FROM 凭证 WHERE 编号 = ?").arg(text), {no});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(variantToDateTime(q.value(0)), c.bound);
        EXPECT_EQ(q.value(1).toString(), QString::fromUtf8(c.stored));
        EXPECT_TRUE(db().exists(QStringLiteral("SELECT 1 FROM 凭证 WHERE 编号 = ? AND 日期 = ?"),
                                {no, c.bound}));
    }
    // A fraction of a second is dropped, never rounded (SQL Server's DATETIME
    // would round 23:59:59.999 up into the next day): the time is kept, and
    // found by the same value, in whole seconds on every back end.
    const QDateTime lastMoment(QDate(2026, 12, 31), QTime(23, 59, 59, 999));
    db().execute(QStringLiteral("INSERT INTO 凭证 (编号, 日期) VALUES (?, ?)"), {++no, lastMoment});
    RowCursor q =
        db().query(QStringLiteral("SELECT 日期, %1 FROM 凭证 WHERE 编号 = ?").arg(text), {no});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(variantToDateTime(q.value(0)), QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("2026-12-31 23:59:59"));
    EXPECT_TRUE(db().exists(QStringLiteral("SELECT 1 FROM 凭证 WHERE 编号 = ? AND 日期 = ?"),
                            {no, lastMoment}));
    EXPECT_EQ(detail::adaptValue(lastMoment, Backend::SqlServer).toDateTime(),
              QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));

    db().execute(QStringLiteral("INSERT INTO 凭证 (编号, 日期) VALUES (?, ?)"),
                 {++no, QDateTime()});
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 凭证 WHERE 日期 IS NULL")).toInt(),
              1);
}

TEST_P(DatabaseTest, DialectPiecesAgreeOnEveryBackEnd)
{
    makeTables();
    for (int i = 1; i <= 3; ++i) {
        db().execute(QStringLiteral("INSERT INTO 凭证 (编号, 摘要) VALUES (?, ?)"),
                     {i, QStringLiteral("翠湖花园管理处")});
    }
    const SqlDialect &d = db().dialect();
    int rows = 0;
    for (RowCursor q =
             db().query(d.limit(QStringLiteral("SELECT 编号 FROM 凭证 ORDER BY 编号 DESC"), 2));
         q.next();) {
        EXPECT_EQ(q.value(0).toInt(), 3 - rows);
        ++rows;
    }
    EXPECT_EQ(rows, 2);

    const QString summary = QStringLiteral("摘要");
    const struct
    {
        QString expr;
        QVariant param;
        QString expected;
    } cases[] = {
        {d.length(summary), {}, QStringLiteral("7")},
        {d.position(QStringLiteral("?"), summary), QStringLiteral("花园"), QStringLiteral("3")},
        {d.position(QStringLiteral("?"), summary), QStringLiteral("仓库"), QStringLiteral("0")},
        {d.concat({QStringLiteral("?"), summary}), QStringLiteral("1 "),
         QStringLiteral("1 翠湖花园管理处")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expr.toStdString());
        QVariantList params;
        if (c.param.isValid()) {
            params << c.param;
        }
        params << 1;
        EXPECT_EQ(variantToText(db().scalar(
                      QStringLiteral("SELECT %1 FROM 凭证 WHERE 编号 = ?").arg(c.expr), params)),
                  c.expected);
    }

    // A length leaves trailing blanks out, as SQL Server's LEN does; a whole
    // number is NULL for a text that is not all digits, so MIN passes it by.
    const struct
    {
        const char *text;
        const char *length;
        const char *number;
    } texts[] = {
        {"0012", "4", "12"},
        {"A1", "2", ""},
        {"", "0", ""},
        {"12 ", "2", ""},
        {"１２", "2", ""},
        {"-5", "2", ""},
        {"00000000000000000009", "20", "9"},
        {"123456789012345678901", "21", ""},
    };
    db().execute(QStringLiteral("CREATE TABLE 号码 (编号 INTEGER, 票据编号 VARCHAR(30))"));
    int no = 0;
    for (const auto &t : texts) {
        SCOPED_TRACE(t.text);
        db().execute(QStringLiteral("INSERT INTO 号码 (编号, 票据编号) VALUES (?, ?)"),
                     {++no, QString::fromUtf8(t.text)});
        const QString column = QStringLiteral("票据编号");
        RowCursor q = db().query(QStringLiteral("SELECT %1, %2 FROM 号码 WHERE 编号 = ?")
                                     .arg(d.length(column), d.wholeNumber(column)),
                                 {no});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(variantToText(q.value(0)), QString::fromUtf8(t.length));
        EXPECT_EQ(q.value(1).isNull() ? QString() : QString::number(q.value(1).toLongLong()),
                  QString::fromUtf8(t.number));
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT MIN(%1) FROM 号码")
                              .arg(d.wholeNumber(QStringLiteral("票据编号"))))
                  .toLongLong(),
              9);
}

// Nulls sort where SQL Server puts them, on every back end: first in ascending
// order, last in descending order, on a text, a number and a date column.
TEST_P(DatabaseTest, NullsSortFirstAscendingAndLastDescending)
{
    makeTables();
    const struct
    {
        int number;
        QVariant summary;
        QVariant amount;
        QVariant day;
    } rows[] = {
        {1, QStringLiteral("b"), Money::fromText("5").toVariant(), QDate(2026, 3, 2)},
        {2, QVariant(), QVariant(), QVariant()},
        {3, QStringLiteral("a"), Money::fromText("-7").toVariant(), QDate(2026, 3, 1)},
        {4, QVariant(), QVariant(), QVariant()},
    };
    for (const auto &r : rows) {
        db().execute(
            QStringLiteral("INSERT INTO 凭证 (编号, 摘要, 金额, 日期) VALUES (?, ?, ?, ?)"),
            {r.number, r.summary, r.amount,
             r.day.isNull() ? QVariant(QMetaType::fromType<QDateTime>())
                            : QVariant(QDateTime(r.day.toDate(), QTime(9, 30)))});
    }
    const SqlDialect &d = db().dialect();
    for (const char *column : {"摘要", "金额", "日期"}) {
        SCOPED_TRACE(column);
        const auto order = [&](SortOrder o) {
            QStringList numbers;
            for (RowCursor q = db().query(QStringLiteral("SELECT 编号 FROM 凭证 ORDER BY ") +
                                          d.orderKey(QString::fromUtf8(column), o) +
                                          QStringLiteral(", 编号"));
                 q.next();) {
                numbers << q.value(0).toString();
            }
            return numbers.join(QLatin1Char(' '));
        };
        EXPECT_EQ(order(SortOrder::Ascending), QStringLiteral("2 4 3 1"));
        EXPECT_EQ(order(SortOrder::Descending), QStringLiteral("1 3 2 4"));
    }
    // A limited read of the latest row takes a dated one over an undated one.
    EXPECT_EQ(db().scalar(d.limit(QStringLiteral("SELECT 编号 FROM 凭证 ORDER BY ") +
                                      d.orderKey(QStringLiteral("日期"), SortOrder::Descending),
                                  1))
                  .toInt(),
              1);
}

TEST_P(DatabaseTest, MoneyColumnsReadBackExactly)
{
    makeTables();
    const Money amount = Money::fromText(QStringLiteral("12345678901.2345"));
    db().execute(QStringLiteral("INSERT INTO 凭证 (编号, 金额) VALUES (?, ?)"),
                 {1, amount.toVariant()});
    db().execute(QStringLiteral("INSERT INTO 凭证 (编号, 金额) VALUES (?, ?)"),
                 {2, Money::fromText("0.1").toVariant()});
    db().execute(QStringLiteral("INSERT INTO 凭证 (编号, 金额) VALUES (?, ?)"),
                 {3, Money::fromText("0.2").toVariant()});
    EXPECT_EQ(
        Money::fromVariant(db().scalar(QStringLiteral("SELECT 金额 FROM 凭证 WHERE 编号 = 1"))),
        amount);
    EXPECT_EQ(
        Money::fromVariant(db().scalar(QStringLiteral("SELECT SUM(金额) FROM 凭证 WHERE 编号 > 1")))
            .toText(),
        QStringLiteral("0.30"));
}

TEST_P(DatabaseTest, EightDesksTakingNumbersAtOnceNeverShareOne)
{
    makeTables();
    constexpr int desks = 8;
    const int perDesk = GetParam() == test::Kind::Postgres ? 200 : 50;
    const std::vector<std::exception_ptr> thrown =
        test::raceDesks(scratch(), desks, [&](Database &conn, int) -> test::DeskPosting {
            return [&] {
                for (int i = 0; i < perDesk; ++i) {
                    runPosting(conn, [&] {
                        const qint64 no =
                            nextSerial(conn, QStringLiteral("凭证"), QStringLiteral("编号"));
                        conn.execute(QStringLiteral("INSERT INTO 凭证 (编号) VALUES (?)"), {no});
                    });
                }
            };
        });
    for (const std::exception_ptr &e : thrown) {
        ASSERT_EQ(test::thrownText(e).toStdString(), "");
    }
    EXPECT_EQ(count(QStringLiteral("凭证")), desks * perDesk);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(DISTINCT 编号) FROM 凭证")).toInt(),
              desks * perDesk);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT MAX(编号) FROM 凭证")).toInt(), desks * perDesk);
}

TEST_P(DatabaseTest, APostingThatLosesItsNumberIsRunAgainWhole)
{
    makeTables();
    const QString addVoucher = QStringLiteral("INSERT INTO 凭证 (编号) VALUES (?)");
    const QString addLine = QStringLiteral("INSERT INTO 凭证明细 (凭证ID, 行号) VALUES (?, ?)");
    db().execute(addVoucher, {1}); // another desk's voucher
    int attempts = 0;
    runPosting(db(), [&] {
        ++attempts;
        db().execute(addLine, {0, attempts});
        // The first attempt holds a number read before the other desk posted.
        db().execute(
            addVoucher,
            {attempts == 1 ? 1 : nextSerial(db(), QStringLiteral("凭证"), QStringLiteral("编号"))});
    });
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(count(QStringLiteral("凭证")), 2);
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT COUNT(*) FROM 凭证明细 WHERE 行号 = ?"), {2}).toInt(),
        1);
    EXPECT_EQ(count(QStringLiteral("凭证明细")), 1);

    // A posting the server undid as a deadlock's victim is run again too.
    attempts = 0;
    runPosting(db(), [&] {
        if (++attempts == 1) {
            throw DbError(QStringLiteral("deadlock victim"), QStringLiteral("1205"), false, true);
        }
    });
    EXPECT_EQ(attempts, 2);

    // Other failures are not run again, and a posting that keeps losing gives up.
    attempts = 0;
    EXPECT_THROW(runPosting(db(),
                            [&] {
                                ++attempts;
                                throw DbError(QStringLiteral("disk full"));
                            }),
                 DbError);
    EXPECT_EQ(attempts, 1);
    attempts = 0;
    EXPECT_THROW(runPosting(
                     db(),
                     [&] {
                         ++attempts;
                         db().execute(addVoucher, {1});
                     },
                     3),
                 DbError);
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(db().transactionDepth(), 0);
    EXPECT_EQ(count(QStringLiteral("凭证")), 2);
}

TEST_P(DatabaseTest, RecordNumbersNeedATransaction)
{
    makeTables();
    EXPECT_THROW(nextSerial(db(), QStringLiteral("凭证"), QStringLiteral("编号")), DbError);
    Transaction tx(db());
    EXPECT_EQ(nextSerial(db(), QStringLiteral("凭证"), QStringLiteral("编号")), 1);
    EXPECT_THROW(nextSerial(db(), QStringLiteral("凭证; DROP TABLE x"), QStringLiteral("编号")),
                 DbError);
}

FIN_DB_TEST_SUITE(DatabaseTest);

// Stored date texts read alike through the quick reading of the usual shapes
// and the general one; a text that is no valid date reads as none.
TEST(VariantDates, StoredTextsReadAsTheirDateAndTime)
{
    const struct
    {
        const char *text;
        QDateTime expected; // invalid: no date
    } cases[] = {
        {"2026-06-30", QDateTime(QDate(2026, 6, 30), QTime(0, 0))},
        {"2026-06-30 16:20", QDateTime(QDate(2026, 6, 30), QTime(16, 20))},
        {"2026-06-30 16:20:05", QDateTime(QDate(2026, 6, 30), QTime(16, 20, 5))},
        {"2026-06-30T16:20:05", QDateTime(QDate(2026, 6, 30), QTime(16, 20, 5))},
        {"2026-06-30 16:20:05.250", QDateTime(QDate(2026, 6, 30), QTime(16, 20, 5, 250))},
        {" 2026-06-30 16:20:05 ", QDateTime(QDate(2026, 6, 30), QTime(16, 20, 5))},
        {"2026/06/30", QDateTime(QDate(2026, 6, 30), QTime(0, 0))},
        {"2026/6/3", QDateTime(QDate(2026, 6, 3), QTime(0, 0))},
        {"2026-02-30", QDateTime()},
        {"2026-02-28 24:00:00", QDateTime()},
        {"2026-06-30 16:20:05.25", QDateTime()},
        {"2026-06-3x", QDateTime()},
        {"20260630", QDateTime()},
        {"", QDateTime()},
    };
    for (const auto &c : cases) {
        const QVariant stored(QString::fromLatin1(c.text));
        EXPECT_EQ(variantToDateTime(stored), c.expected) << c.text;
        EXPECT_EQ(variantToDate(stored), c.expected.date()) << c.text;
    }
}

TEST(ConnectionString, ThreeFormsAreUnderstood)
{
    const auto ole = ConnectionSpec::parse(
        QStringLiteral("Provider=SQLOLEDB.1;Password=p;w=d;Persist Security Info=False;User ID=sa;"
                       "Initial Catalog='物业;库';Data Source='db01,1433'"));
    EXPECT_EQ(ole.backend, Backend::SqlServer);
    EXPECT_EQ(ole.password, QStringLiteral("p"));
    EXPECT_EQ(ole.user, QStringLiteral("sa"));
    EXPECT_EQ(ole.database, QStringLiteral("物业;库"));
    EXPECT_EQ(ole.host, QStringLiteral("db01"));
    EXPECT_EQ(ole.port, 1433);

    const auto lite =
        ConnectionSpec::parse(QStringLiteral("Provider=SQLite;Data Source=/tmp/a b.db"));
    EXPECT_EQ(lite.backend, Backend::SQLite);
    EXPECT_EQ(lite.database, QStringLiteral("/tmp/a b.db"));

    const auto pg =
        ConnectionSpec::parse(QStringLiteral("Provider=PostgreSQL;Host=127.0.0.1;Port=5433;"
                                             "Database=fin;User ID=desk;Password='s;e''cret'"));
    EXPECT_EQ(pg.backend, Backend::PostgreSQL);
    EXPECT_EQ(pg.port, 5433);
    EXPECT_EQ(pg.password, QStringLiteral("s;e'cret"));
    EXPECT_FALSE(pg.describe().contains(QStringLiteral("cret")));

    EXPECT_THROW(ConnectionSpec::parse(QStringLiteral("Provider=Jet;Data Source=x")), DbError);
    EXPECT_THROW(ConnectionSpec::parse(QString()), DbError);
}

// Texts an administrator mistypes are refused before connecting, naming the
// text and the key; none puts the password into the message.
TEST(ConnectionString, MistypedTextsAreRefusedNamingTheKeyAndNeverThePassword)
{
    const QString origin = QStringLiteral("设置文件中的连接字符串（Connection）");
    const struct
    {
        const char *text;
        const char *says;
    } cases[] = {
        // A PostgreSQL port that is no port would connect to PGPORT's or 5432.
        {"Provider=PostgreSQL;Host=127.0.0.1;Port=45502x;Database=d;User ID=u;Password=Zz9secret",
         "中的端口（Port）“45502x”应是 1 到 65535 之间的数字，没有连接。"},
        {"Provider=PostgreSQL;Host=127.0.0.1;Port=-1;Database=d", "中的端口（Port）“-1”"},
        {"Provider=PostgreSQL;Host=127.0.0.1;Port=0;Database=d", "中的端口（Port）“0”"},
        {"Provider=PostgreSQL;Host=127.0.0.1;Port=;Database=d", "中的端口（Port）“”"},
        {"Provider=PostgreSQL;Host=127.0.0.1;Port=5432x;Database=d", "中的端口（Port）“5432x”"},
        {"Provider=PostgreSQL;Host=127.0.0.1;Port=99999;Database=d", "中的端口（Port）“99999”"},
        // Braces do not quote here: the rest would become a key of its own.
        {"Provider=SQLOLEDB.1;Password={Zz9;secret};User ID=sa;Data Source=db01",
         "中“Password”的值以 { 开头，分号在 } 之前"},
        {"Provider=SQLOLEDB.1;Password=\"Zz9secret\"junk;User ID=sa;Data Source=db01",
         "中“Password”的值在引号结束后还有文字，没有连接。"},
        // A ';' missing before the password.
        {"Provider=SQLOLEDB.1;User ID=sa Password=Zz9secret;Data Source=db01",
         "中“User ID”的值里有“Password”和等号：它前面少了分号，没有连接。"},
        {"Provider=PostgreSQL;Host=db01;User ID=u pwd = Zz9secret;Database=d",
         "中“User ID”的值里有“pwd”和等号"},
        {"Provider=SQLOLEDB.1;User ID=sa Password＝Zz9secret;Data Source=db01",
         "中“User ID”的值里有“Password”和等号"},
        {"Provider=SQLOLEDB.1;User ID='sa;Password=Zz9secret';Data Source=db01",
         "中“User ID”的值里有“Password”和等号"},
        {"Provider=SQLOLEDB.1;Data Source=,1433;User ID=sa;Password=Zz9secret",
         "中的服务器（Data Source）“,1433”中逗号前没有服务器名"},
        {"Provider=SQLOLEDB.1;Data Source=db01:1433;User ID=sa;Password=Zz9secret",
         "中的服务器（Data Source）“db01:1433”：SQL Server 的端口写在逗号后面，没有连接。"
         "请写成“db01,1433”后再试。"},
        {"Provider=Jet;Data Source=x", "中的数据库提供程序（Provider）“Jet”是本程序不认识的，"
                                       "没有连接。可用的有 SQLOLEDB.1、SQLNCLI11、MSOLEDBSQL"
                                       "（SQL Server），PostgreSQL 和 SQLite。"},
        {"Data Source=x;User ID=sa", "中没有数据库提供程序（Provider），没有连接。"},
        {"Provider=SQLite;Data Source=", "中没有数据文件（Data Source），没有连接。"},
    };
    for (const auto &c : cases) {
        try {
            ConnectionSpec::parse(QString::fromUtf8(c.text), origin);
            ADD_FAILURE() << c.text << " was taken";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.text().startsWith(origin + QString::fromUtf8(c.says)))
                << c.text << "\n"
                << e.text().toStdString();
            EXPECT_FALSE(e.text().contains(QStringLiteral("secret"))) << e.text().toStdString();
        }
    }
    // Ports that are ports, and none at all (PGPORT or 5432).
    EXPECT_EQ(ConnectionSpec::parse(QStringLiteral("Provider=PostgreSQL;Host=h;Port= 65535 ")).port,
              65535);
    EXPECT_EQ(ConnectionSpec::parse(QStringLiteral("Provider=PostgreSQL;Host=h")).port, 0);
    // The wait the log-in's note names: a named instance without a port is
    // asked of the browser service first (FreeTDS gives it up to 16 s).
    const struct
    {
        const char *text;
        int seconds;
    } waits[] = {{"Provider=SQLOLEDB.1;Data Source=db01\\INST", 26},
                 {"Provider=SQLOLEDB.1;Data Source=db01\\INST,1433", 10},
                 {"Provider=SQLOLEDB.1;Data Source=db01", 10},
                 {"Provider=PostgreSQL;Host=db01", 10}};
    for (const auto &w : waits) {
        EXPECT_EQ(ConnectionSpec::parse(QString::fromUtf8(w.text)).longestWaitSeconds(), w.seconds)
            << w.text;
    }
    // PostgreSQL takes the SQL Server strings' words for the log-in and the
    // database as well: unread, the log-in would go as the system's user or to
    // another database.
    for (const char *text :
         {"Provider=PostgreSQL;Host=h;UID=clerk;PWD=p w;Initial Catalog=物业",
          "Provider=PostgreSQL;Host=h;User ID=clerk;Password=p w;Database=物业",
          "Provider=PostgreSQL;Host=h;User=clerk;Pwd=p w;initial catalog=物业"}) {
        SCOPED_TRACE(text);
        const ConnectionSpec spec = ConnectionSpec::parse(QString::fromUtf8(text));
        EXPECT_EQ(spec.user, QStringLiteral("clerk"));
        EXPECT_EQ(spec.password, QStringLiteral("p w"));
        EXPECT_EQ(spec.database, QStringLiteral("物业"));
    }
    // A Windows path and a password with '=' in them are no run-together keys.
    EXPECT_EQ(
        ConnectionSpec::parse(QStringLiteral("Provider=SQLite;Data Source=C:\\a=b\\x.db")).database,
        QStringLiteral("C:\\a=b\\x.db"));
    // Nor is a key's name within a word of a file's or a database's name.
    EXPECT_EQ(
        ConnectionSpec::parse(QStringLiteral("Provider=SQLite;Data Source=/tmp/report=2024.db"))
            .database,
        QStringLiteral("/tmp/report=2024.db"));
    EXPECT_EQ(
        ConnectionSpec::parse(QStringLiteral("Provider=PostgreSQL;Host=h;Database=report=2024;"
                                             "User ID=superuser=1"))
            .database,
        QStringLiteral("report=2024"));
    EXPECT_EQ(ConnectionSpec::parse(
                  QStringLiteral("Provider=SQLOLEDB.1;Data Source=db01;Password=a user=b"))
                  .password,
              QStringLiteral("a user=b"));
}

// What a launcher sends: empty pieces (a ';' at the end, ";;", blanks or a
// byte order mark between two ';') and quoted values holding ';' and '=' are
// read as written; a key's name written in full-width letters, with a
// full-width blank or a character that shows nothing, is refused naming the
// key it reads as, never taken for that key nor left out with its password.
TEST(ConnectionString, EmptyPiecesAreReadAndDisguisedKeyNamesRefused)
{
    const struct
    {
        const char *text;
        const char *user, *password, *database;
    } read[] = {
        {"Provider=SQLOLEDB.1;User ID=sa;Password=pw;Initial Catalog=db1;Data Source=db01;", "sa",
         "pw", "db1"},
        {"Provider=SQLOLEDB.1;;User ID=sa;;Password=pw;;Initial Catalog=db1;;Data Source=db01;;",
         "sa", "pw", "db1"},
        {" ; Provider=SQLOLEDB.1; ;User ID=sa ; Password=pw ;Initial Catalog=db1;Data "
         "Source=db01; ",
         "sa", "pw", "db1"},
        {"Provider=SQLOLEDB.1;User ID=sa;\xEF\xBB\xBF;Password=pw;Initial Catalog=db1;"
         "Data Source=db01;\xE2\x80\x8B",
         "sa", "pw", "db1"},
        {"Provider=SQLOLEDB.1;Password='p;w=1';User ID=\"s;a\";Initial Catalog='db;1=2';"
         "Data Source=db01;",
         "s;a", "p;w=1", "db;1=2"},
        // A value is sent as typed: characters that show nothing and
        // full-width letters inside a password or a name are kept.
        {"Provider=SQLOLEDB.1;User ID=s\xE2\x80\x8B"
         "a;Password=p\xCD\x8F"
         "w\xEF\xB8\x8F\xC2\xAD"
         "1;"
         "Initial Catalog=\xEF\xBC\xA4\xEF\xBC\xA2\xE3\x85\xA4;Data Source=db01;",
         "s\xE2\x80\x8B"
         "a",
         "p\xCD\x8F"
         "w\xEF\xB8\x8F\xC2\xAD"
         "1",
         "\xEF\xBC\xA4\xEF\xBC\xA2\xE3\x85\xA4"},
        {"Provider=SQLOLEDB.1;User ID=sa;Password='\xE2\x80\x8Fpw;\xF3\xA0\x80\xA1';Initial "
         "Catalog=db1;"
         "Data Source=db01;",
         "sa", "\xE2\x80\x8Fpw;\xF3\xA0\x80\xA1", "db1"},
    };
    for (const auto &c : read) {
        SCOPED_TRACE(c.text);
        const ConnectionSpec spec = ConnectionSpec::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(spec.user, QString::fromUtf8(c.user));
        EXPECT_EQ(spec.password, QString::fromUtf8(c.password));
        EXPECT_EQ(spec.database, QString::fromUtf8(c.database));
        EXPECT_EQ(spec.host, QStringLiteral("db01"));
    }
    const QString origin = QStringLiteral("启动程序传来的连接字符串");
    const struct
    {
        const char *text;
        const char *key;
    } disguised[] = {
        {"Provider=SQLOLEDB.1;Data Source=db01;User ID=sa;ＰＷＤ=Zz9secret", "PWD"},
        {"Provider=SQLOLEDB.1;Data Source=db01;User ID=sa;Ｐａｓｓｗｏｒｄ = Zz9secret;",
         "Password"},
        {"Provider=SQLOLEDB.1;Data Source=db01;User ID=sa;Pass\xE2\x80\x8Bword=Zz9secret",
         "Password"},
        {"Provider=SQLOLEDB.1;Data Source=db01;User ID=sa;\xEF\xBB\xBFPassword=Zz9secret",
         "Password"},
        {"Provider=SQLOLEDB.1;Data Source=db01;User　ID=sa;Password=Zz9secret", "User ID"},
        {"Provider=PostgreSQL;Host=db01;User ID=u;Password=Zz9secret;Ｄａｔａｂａｓｅ=fin",
         "Database"},
        // A combining grapheme joiner, a variation selector, an Arabic letter
        // mark, a Mongolian one, a Hangul filler, a tag: none shows.
        {"Provider=SQLOLEDB.1;Data Source=db01;User ID=sa;P\xCD\x8FWD=Zz9secret", "PWD"},
        {"Provider=SQLOLEDB.1;Data Source=db01;User ID=sa;PW\xEF\xB8\x8F"
         "D=Zz9secret",
         "PWD"},
        {"Provider=SQLOLEDB.1;Data Source=db01;User ID=sa;Pass\xD8\x9Cword=Zz9secret", "Password"},
        {"Provider=SQLOLEDB.1;Data Source=db01;User ID=sa;Pass\xE1\xA0\x8Fword=Zz9secret",
         "Password"},
        {"Provider=SQLOLEDB.1;Data Source=db01;User ID=sa;P\xE3\x85\xA4WD=Zz9secret", "PWD"},
        {"Provider=SQLOLEDB.1;Data Source=db01;User ID=sa;PWD\xF3\xA0\x80\xA0=Zz9secret", "PWD"},
    };
    for (const auto &c : disguised) {
        SCOPED_TRACE(c.text);
        try {
            ConnectionSpec::parse(QString::fromUtf8(c.text), origin);
            ADD_FAILURE() << "taken";
        } catch (const DbError &e) {
            EXPECT_EQ(e.text(),
                      QStringLiteral("%1中的名称“%2”是用全角字母或看不见的字符写的，没有连接。"
                                     "请用半角字母重新输入“%2”后再试。")
                          .arg(origin, QString::fromUtf8(c.key)));
        }
    }
    // A key the texts do not know stays unread, whatever its letters.
    EXPECT_EQ(ConnectionSpec::parse(QStringLiteral("Provider=SQLOLEDB.1;Data Source=db01;"
                                                   "Ａｐｐ=财务;User ID=sa"))
                  .user,
              QStringLiteral("sa"));
}

// A file that is no database is said so in the desk's words, the driver's after.
TEST(ConnectionString, AFileThatIsNoDatabaseIsSaidSoInChinese)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.db"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("these are the office's notes, not a database\n").repeated(200));
    }
    try {
        auto db = Database::open(QStringLiteral("Provider=SQLite;Data Source=") + path);
        db->query(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        FAIL() << "a text file was read as a database";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.text().startsWith(
            QStringLiteral("数据库文件不是 SQLite 数据库（也可能已经损坏），无法读取。"
                           "请确认连接中的数据文件（Data Source）是本程序的数据库。\n")))
            << e.text().toStdString();
    }
}

// A file that cannot be opened (a folder, a folder the user may not write) is
// named, in the desk's words before the driver's, which name no file.
TEST(ConnectionString, AFileThatCannotBeOpenedIsNamed)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("账套"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const bool create : {false, true}) {
        SCOPED_TRACE(create);
        try {
            const QString text = QStringLiteral("Provider=SQLite;Data Source=") + folder;
            auto db = create ? Database::create(text) : Database::open(text);
            db->query(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
            FAIL() << "a folder was opened as a database";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.text().startsWith(
                QStringLiteral("无法打开数据库文件 %1。\n").arg(QDir::toNativeSeparators(folder))))
                << e.text().toStdString();
        }
    }
}

TEST(ConnectionString, AFailedOpenNeverShowsThePassword)
{
    const QString secret = QStringLiteral("Zz9-secret-Qq");
    try {
        Database::open(
            QStringLiteral("Provider=PostgreSQL;Host=127.0.0.1;Port=1;Database=x;User ID=") +
            secret + QStringLiteral(";Password=") + secret);
        FAIL() << "opened a closed port";
    } catch (const DbError &e) {
        EXPECT_FALSE(e.text().contains(QStringLiteral("secret-Qq"))) << e.text().toStdString();
    }
}

// The server names the refused database in its answer; a one-letter password
// leaves every word of it whole ("does not exist", never "does not e***ist"),
// and the password itself is never in a message.
TEST(ConnectionStringPostgres, AServersRefusalComesThroughWhole)
{
    if (!test::postgresWanted()) {
        GTEST_SKIP() << "FINANCE_TEST_PG is not set";
    }
    for (const char *password : {"x", "Zz9-secret-Qq"}) {
        SCOPED_TRACE(password);
        try {
            Database::open(qEnvironmentVariable("FINANCE_TEST_PG") +
                           QStringLiteral(";Database=no_such_books;Password=") +
                           QString::fromLatin1(password));
            FAIL() << "the server took an unknown database";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("\"no_such_books\" does not exist")))
                << e.text().toStdString();
            EXPECT_FALSE(e.text().contains(QStringLiteral("***"))) << e.text().toStdString();
            EXPECT_FALSE(e.text().contains(QStringLiteral("secret-Qq"))) << e.text().toStdString();
        }
    }
}

} // namespace
} // namespace fin
