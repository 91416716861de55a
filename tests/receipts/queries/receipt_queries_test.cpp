#include "QueryFixture.h"
#include "app/DepartmentTree.h"
#include "receipts/queries/ReceiptQueries.h"
#include "support/TestDb.h"

#include <functional>

using namespace fin;
using fin::test::DbTest;

namespace {

class ReceiptQueriesTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        test::loadQueryFixture(db());
    }

    QStringList codes(const std::vector<ReceiptTypeColumn> &types)
    {
        QStringList out;
        for (const auto &t : types) {
            out << t.code;
        }
        return out;
    }
};

// The departments that may draw books, ended ones too, by code; the held books
// of each: open lines of books in state 领用 only, one row per open line, by
// type code (none first), then book.
TEST_P(ReceiptQueriesTest, HeldBooksOfADepartment)
{
    ReceiptQueries q(db());
    std::vector<std::pair<QString, QString>> departments = q.requisitioningDepartments();
    QStringList listed;
    for (const auto &[code, name] : departments) {
        listed << code + QLatin1Char(' ') + name;
    }
    EXPECT_EQ(listed, QStringList({"A1 一处", "A2 二处", "A3 三处", "A4 四处", "B 撤销处"}));

    const struct
    {
        const char *department;
        std::vector<QStringList> rows;
    } cases[] = {
        // K09 (written off, line open) and K12 (line written off) are left out.
        {"A1",
         {{"1", "收据甲", "K02", "2026-01-02", "2026-02-01", "0201-0250", "50"},
          {"2", "收据十", "K03", "2026-01-03", "2026-02-01", "0301-0350", "50"}}},
        // K08 is in stock though its line is open; K13 has no type nor copies.
        {"A2",
         {{"1", "", "K13", "2026-01-13", "2026-02-02", "-1350", ""},
          {"2", "增值税 普通发票", "K04", "2026-01-04", "2026-02-02", "0401-0450", "50"}}},
        // K07 was returned.
        {"A3", {}},
        // K11 was returned by A4 and went to A; K06 is on two open lines of A.
        {"A4", {{"1", "定额发票", "K05", "2026-01-05", "2026-02-04", "0501-0550", "50"}}},
        {"A",
         {{"1", "收据甲", "K06", "2026-01-06", "2026-02-05", "0601-0650", "50"},
          {"2", "收据甲", "K06", "2026-01-06", "2026-02-08", "0601-0650", "50"},
          {"3", "收据甲", "K11", "2026-01-11", "2026-02-05", "1101-1150", "50"}}},
        // A quoted code finds nothing.
        {"A1' OR '1'='1", {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(q.heldBooks(QString::fromUtf8(c.department)), c.rows) << c.department;
    }
}

TEST_P(ReceiptQueriesTest, LooksUpOneReceipt)
{
    ReceiptQueries q(db());
    const QString head = QStringLiteral("票据信息：");
    const auto block = [](const QString &type, const QString &state, const QString &department) {
        return QStringLiteral("\r\n票据类型：") + type + QStringLiteral("\r\n状态：") + state +
               QStringLiteral("\r\n领用部门：") + department + QStringLiteral("\r\n\r\n");
    };
    const QString k11Blocks =
        block(QStringLiteral("收据甲"), QStringLiteral("领用"), QStringLiteral("A 总部")) +
        block(QStringLiteral("收据甲"), QStringLiteral("领用"), QStringLiteral("A4 四处"));
    const QString notIssued = QStringLiteral("开票信息：\r\n未开票据");
    const struct
    {
        QString book;
        QString receipt;
        ReceiptLookup::Outcome outcome;
        QString text;
    } cases[] = {
        // Issued; drawn by A4 and again by A: one block each, by department code.
        {"K11", "0001", ReceiptLookup::Found,
         head + k11Blocks +
             QStringLiteral("开票信息：\r\n开票部门：A 总部\r\n开票日期：2026-03-05 09:30:00\r\n"
                            "开票金额：120.5\r\n开票人：张三")},
        // Blanks at both ends are ignored; not issued.
        {"  K11 ", "\t0002  ", ReceiptLookup::Found, head + k11Blocks + notIssued},
        // An issuing department without a day counts as issued.
        {"K04", "0002", ReceiptLookup::Found,
         head +
             block(QStringLiteral("增值税 普通发票"), QStringLiteral("领用"),
                   QStringLiteral("A2 二处")) +
             QStringLiteral(
                 "开票信息：\r\n开票部门：A2 二处\r\n开票日期：\r\n开票金额：\r\n开票人：")},
        // Drawn only by a department without a row, and never drawn.
        {"K01", "0001", ReceiptLookup::Found,
         head + block(QStringLiteral("收据甲"), QStringLiteral("在库"), QStringLiteral("无")) +
             notIssued},
        {"K14", "0001", ReceiptLookup::Found,
         head + block(QStringLiteral("定额发票"), QStringLiteral("在库"), QStringLiteral("无")) +
             notIssued},
        // Checks in order: the book number first.
        {"", "", ReceiptLookup::NoBookNumber, head},
        {"   ", "0001", ReceiptLookup::NoBookNumber, head},
        {"K11", "  ", ReceiptLookup::NoReceiptNumber, head},
        // A number of another book, and quotes, find nothing.
        {"K14", "0002", ReceiptLookup::NotFound, head},
        {"K11'", "0001", ReceiptLookup::NotFound, head},
        {"K11", "0001' OR '1'='1", ReceiptLookup::NotFound, head},
    };
    for (const auto &c : cases) {
        const ReceiptLookup found = q.lookUpReceipt(c.book, c.receipt);
        EXPECT_EQ(found.outcome, c.outcome)
            << c.book.toStdString() << "/" << c.receipt.toStdString();
        EXPECT_EQ(found.text, c.text) << c.book.toStdString() << "/" << c.receipt.toStdString();
    }
    // The same look-up again gives the same text.
    EXPECT_EQ(q.lookUpReceipt("K11", "0001").text, q.lookUpReceipt("K11", "0001").text);
}

// Types by code length then code; the three state rows and the total always;
// a deregistered book nowhere; counting twice gives the same table.
TEST_P(ReceiptQueriesTest, StockByStateAndType)
{
    ReceiptQueries q(db());
    const std::vector<ReceiptTypeColumn> types = q.typesByCodeLength();
    EXPECT_EQ(codes(types), QStringList({"1", "2", "3", "10"}));
    EXPECT_EQ(types[1].heading(), QStringLiteral("2 增值税 普通发票"));
    EXPECT_EQ(codes(q.typesByCode()), QStringList({"1", "10", "2", "3"}));
    EXPECT_TRUE(q.typesByCode()[3].taxControlled);

    const std::vector<QStringList> expected = {{"1", "在库", "1", "1", "1", "0"},
                                               {"2", "领用", "4", "1", "1", "2"},
                                               {"3", "核销", "0", "1", "0", "0"},
                                               {"", "合计", "5", "3", "2", "2"}};
    EXPECT_EQ(q.stockByState(codes(types)), expected);
    EXPECT_EQ(q.stockByState(codes(types)), expected);

    // No type at all: the state rows and the total without type columns.
    db().execute(QStringLiteral("DELETE FROM 票据类型"));
    const std::vector<QStringList> bare = {
        {"1", "在库"}, {"2", "领用"}, {"3", "核销"}, {"", "合计"}};
    EXPECT_EQ(q.stockByState(codes(q.typesByCodeLength())), bare);
}

// Rows in the given order; "-" for a department holding no book at all, "0"
// for one holding only other types; a parent counts its own books only.
TEST_P(ReceiptQueriesTest, HeldBooksPerDepartmentAndType)
{
    ReceiptQueries q(db());
    const std::vector<DepartmentPick> picks = {
        {"A", "总部"}, {"A3", "三处"}, {"A2", "二处"}, {"A1", "一处"}, {"A4", "四处"}};
    const std::vector<QStringList> expected = {
        {"1", "总部", "3", "0", "0"}, {"2", "三处", "-", "-", "-"}, {"3", "二处", "0", "0", "1"},
        {"4", "一处", "1", "1", "0"}, {"5", "四处", "0", "0", "0"}, {"", "合计：", "4", "1", "1"}};
    EXPECT_EQ(q.heldByDepartment(picks, {"1", "10", "2"}), expected);

    // Every cell "-": totals 0; a quoted code is a value like any other.
    const std::vector<QStringList> none = {
        {"1", "三处", "-"}, {"2", "x", "-"}, {"", "合计：", "0"}};
    EXPECT_EQ(q.heldByDepartment({{"A3", "三处"}, {"A1' OR '1'='1", "x"}}, {"1"}), none);
    EXPECT_TRUE(q.heldByDepartment({}, {"1"}).empty());
}

// The statistics tree: latest link, display order, duplicate latest links
// shown once, ended parents and cycles left out.
TEST_P(ReceiptQueriesTest, DepartmentTreeByDisplayPosition)
{
    const std::vector<DepartmentTreeEntry> entries =
        loadDepartmentEntries(db(), DepartmentOrder::DisplayPosition);
    const std::vector<DepartmentNode> nodes = buildDepartmentTree(entries);
    std::function<QString(const std::vector<DepartmentNode> &)> show =
        [&](const std::vector<DepartmentNode> &list) {
            QStringList parts;
            for (const DepartmentNode &n : list) {
                QString s = entries[n.entry].code;
                if (!n.children.empty()) {
                    s += QLatin1Char('[') + show(n.children) + QLatin1Char(']');
                }
                parts << s;
            }
            return parts.join(QLatin1Char(' '));
        };
    EXPECT_EQ(show(nodes), QStringLiteral("A[A3 A2[D] A1 A4]"));
}

FIN_DB_TEST_SUITE(ReceiptQueriesTest);

} // namespace
