#include "platform/db/Database.h"
#include "support/TestDb.h"

#include <functional>
#include <vector>

namespace fin {
namespace {

const QString kNulRefused =
    QStringLiteral("文字中含有空字符（NUL），数据库不能保存，请删去这个字符后再试。");

class NulTextTest : public test::DbTest
{
protected:
    bool createTables() const override { return false; }

    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (m_db) {
            db().execute(QStringLiteral("CREATE TABLE 摘要表 (") +
                         db().dialect().identityColumn(QStringLiteral("ID")) +
                         QStringLiteral(", 编号 INTEGER, 摘要 VARCHAR(50))"));
        }
    }

    int count() { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM 摘要表")).toInt(); }
};

// A text holding U+0000 is refused before it reaches the server, whichever way
// it goes in: PostgreSQL cannot hold it, and SQLite would keep a text that other
// programs read cut short. The same statement with a clean text then works.
TEST_P(NulTextTest, ATextHoldingANulIsRefusedPlainlyOnEveryWayIn)
{
    using Put = std::function<void(Database &, const QString &)>;
    const std::pair<const char *, Put> ways[] = {
        {"execute",
         [](Database &d, const QString &t) {
             d.execute(QStringLiteral("INSERT INTO 摘要表 (编号, 摘要) VALUES (?, ?)"), {1, t});
         }},
        {"executePrepared",
         [](Database &d, const QString &t) {
             d.executePrepared(QStringLiteral("INSERT INTO 摘要表 (编号, 摘要) VALUES (?, ?)"),
                               {1, t});
         }},
        {"query",
         [](Database &d, const QString &t) {
             d.query(QStringLiteral("SELECT COUNT(*) FROM 摘要表 WHERE 摘要 = ?"), {t});
         }},
        {"insert",
         [](Database &d, const QString &t) {
             d.insert(QStringLiteral("INSERT INTO 摘要表 (编号, 摘要) VALUES (?, ?)"), {1, t},
                      QStringLiteral("ID"));
         }},
        {"batch",
         [](Database &d, const QString &t) {
             d.insertRows(QStringLiteral("摘要表"),
                          {QStringLiteral("编号"), QStringLiteral("摘要")},
                          {{1, QStringLiteral("前一行")}, {2, t}});
         }},
        {"filler",
         [](Database &d, const QString &t) {
             d.insertRows(QStringLiteral("摘要表"),
                          {QStringLiteral("编号"), QStringLiteral("摘要")}, 2,
                          [&t](qsizetype row, QVariant *v) {
                              v[0] = int(row);
                              v[1] = row == 0 ? QStringLiteral("前一行") : t;
                          });
         }},
    };
    std::vector<QString> nulTexts = {QString(QChar(0)), QStringLiteral("翠湖") + QChar(0) + "花园",
                                     QStringLiteral("物业费") + QChar(0),
                                     // a lone surrogate before the NUL
                                     QStringLiteral("翠") + QChar(0xd800) + QChar(0),
                                     // among letters read eight or four at a time
                                     QStringLiteral("ABCDEFG") + QChar(0) + "HIJKLMNOP",
                                     QStringLiteral("1234567890") + QChar(0) + "12345678"};
    // A NUL at every place of letters read eight or four at a time, the text
    // ending there or going on with a character outside ASCII.
    for (const int n : {4, 8, 12, 17}) {
        for (int at = 0; at < n; ++at) {
            QString text(n, QLatin1Char('a'));
            text[at] = QChar(0);
            nulTexts.push_back(text);
            nulTexts.push_back(text + QStringLiteral("翠"));
        }
    }
    for (const auto &[way, put] : ways) {
        for (const QString &text : nulTexts) {
            SCOPED_TRACE(testing::Message()
                         << way << " " << text.size() << " NUL at " << text.indexOf(QChar(0)));
            try {
                Transaction tx(db());
                put(db(), QStringLiteral("先存的"));
                put(db(), text);
                tx.commit();
                ADD_FAILURE() << "a text with a NUL went in";
            } catch (const DbError &e) {
                EXPECT_EQ(e.text(), kNulRefused);
            }
            EXPECT_EQ(db().transactionDepth(), 0);
            EXPECT_EQ(count(), 0);
        }
        // Control characters other than NUL are plain data.
        const QString clean = QStringLiteral("翠湖\t花园\r\n\x01"
                                             "ABCDEFG翠HIJKLMNOPQRSTUVWXYZ0123456789~\x7f");
        put(db(), clean);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 摘要表 WHERE 摘要 = ?"), {clean})
                      .toInt(),
                  QLatin1String(way) == QLatin1String("query") ? 0 : 1);
        db().execute(QStringLiteral("DELETE FROM 摘要表"));
    }
}

FIN_DB_TEST_SUITE(NulTextTest);

} // namespace
} // namespace fin
