/*
 * Tests the batch stock-in logic without a window: checkBatchEntries validates typed text and
 * derives BatchNumbers, batchBook and proposeBatchLastReceipt derive book and receipt numbers, and
 * BatchStockInBooks posts a BatchStockIn to the database. The pure checks run on plain structs
 * built from goodEntries with one field changed per case. The database tests seed one group with
 * offices, posts, types and machines in SetUp, then use the batch helper to run the entries
 * through the checks before posting. The posting tests cover membership, taken numbers, rollback
 * when any statement fails, bound quoted text and desks racing on the same numbers.
 */
#include "receipts/stockin/BatchStockIn.h"
#include "receipts/stockin/StockInLists.h"
#include "support/DesksAtOnce.h"
#include "support/FailingDatabase.h"
#include "support/TestDb.h"

#include <atomic>

namespace fin {
namespace {

// Entries that pass every check: serial rule, prefix A, books from 7, three
// books of fifty receipts from 001.
BatchEntries goodEntries()
{
    BatchEntries e;
    e.typeChosen = true;
    e.rule = BatchNumberRule::Serial;
    e.prefix = QStringLiteral("A");
    e.firstSerial = QStringLiteral("7");
    e.serialPattern = QStringLiteral("000");
    e.copies = QStringLiteral("50");
    e.firstReceipt = QStringLiteral("001");
    e.books = QStringLiteral("3");
    // The last receipt matches the other entries: 001 plus 3 books of 50, less one, gives 150.
    e.lastReceipt = QStringLiteral("150");
    return e;
}

// Renders each book as "number:first-last". Books are numbered from 1 up to n.books, as batchBook
// expects.
QStringList bookNumbers(const BatchNumbers &n)
{
    QStringList out;
    for (qint64 i = 1; i <= n.books; ++i) {
        const BatchBook b = batchBook(n, i);
        out << b.number + QLatin1Char(':') + b.first + QLatin1Char('-') + b.last;
    }
    return out;
}

TEST(BatchNumbering, BothRulesNumberTheBooksAndTheirReceipts)
{
    // Each case overrides the rule and the typed fields of goodEntries. In the third case, serial
    // 99 under pattern "0" grows to B-100 without losing digits. In the fourth, books are named
    // after their first receipts, 001 and 051.
    struct Case
    {
        const char *what;
        BatchNumberRule rule;
        const char *prefix, *firstSerial, *pattern, *copies, *firstReceipt, *books;
        QStringList expected; // book:first-last
    } cases[] = {
        {"serial rule with prefix and pattern",
         BatchNumberRule::Serial,
         "A",
         "7",
         "000",
         "50",
         "001",
         "3",
         {"A007:001-050", "A008:051-100", "A009:101-150"}},
        {"serial pattern of eight places",
         BatchNumberRule::Serial,
         "",
         "12",
         "00000000",
         "25",
         "1000",
         "2",
         {"00000012:1000-1024", "00000013:1025-1049"}},
        {"serial wider than its pattern keeps its digits",
         BatchNumberRule::Serial,
         "B-",
         "99",
         "0",
         "1",
         "5",
         "2",
         {"B-99:5-5", "B-100:6-6"}},
        {"first-receipt rule without prefix",
         BatchNumberRule::FirstReceipt,
         "",
         "",
         "",
         "50",
         "001",
         "2",
         {"001:001-050", "051:051-100"}},
        {"first-receipt rule with prefix",
         BatchNumberRule::FirstReceipt,
         "PJ",
         "x",
         "000",
         "100",
         "0000901",
         "2",
         {"PJ0000901:0000901-0001000", "PJ0001001:0001001-0001100"}},
        {"width one: no leading zeros",
         BatchNumberRule::FirstReceipt,
         "",
         "",
         "",
         "20",
         "1",
         "1",
         {"1:1-20"}},
        {"numbers grow past the first number's width",
         BatchNumberRule::FirstReceipt,
         "",
         "",
         "",
         "7",
         "999",
         "2",
         {"999:999-1005", "1006:1006-1012"}},
        {"blanks around the first number",
         BatchNumberRule::FirstReceipt,
         "",
         "",
         "",
         "10",
         " 00995 ",
         "1",
         {"00995:00995-01004"}},
    };
    // SCOPED_TRACE tags any failure with the case description, since all cases share one loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BatchEntries e = goodEntries();
        e.rule = c.rule;
        e.prefix = QString::fromUtf8(c.prefix);
        e.firstSerial = QString::fromUtf8(c.firstSerial);
        e.serialPattern = QString::fromUtf8(c.pattern);
        e.copies = QString::fromUtf8(c.copies);
        e.firstReceipt = QString::fromUtf8(c.firstReceipt);
        e.books = QString::fromUtf8(c.books);
        const BatchCheck check = checkBatchEntries(e);
        // The streamed message is only evaluated when the assertion fails, so failure is
        // dereferenced only when it is set.
        ASSERT_FALSE(check.failure) << check.failure->text.toStdString();
        EXPECT_EQ(bookNumbers(check.numbers), c.expected);
    }
}

TEST(BatchNumbering, TheLastReceiptIsProposedFromTheBookCount)
{
    struct Case
    {
        // A nullopt expectation means the last-receipt box is left as it is.
        const char *first, *copies, *books;
        std::optional<QString> expected;
    } cases[] = {
        {"001", "50", "2", QStringLiteral("100")},
        {"1", "20", "1", QStringLiteral("20")},
        {"0001", "100", "10", QStringLiteral("1000")},
        {"00995", "10", "1", QStringLiteral("01004")},
        {"001", "50", "", QStringLiteral("000")}, // no books yet: first - 1
        {"  ", "50", "2", std::nullopt},          // a blank first number leaves the box
        {"", "50", "2", std::nullopt},
    };
    // Trace by first number: 00995 plus 10, less one, keeps the width of five and gives 01004, and
    // empty books give first minus one, 000.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(proposeBatchLastReceipt(QString::fromUtf8(c.first), QString::fromUtf8(c.copies),
                                          QString::fromUtf8(c.books)),
                  c.expected);
    }
}

TEST(BatchChecks, TheFirstFailingCheckSpeaksWithItsMessageAndFocus)
{
    using F = BatchField;
    struct Case
    {
        const char *what;
        // Breaks exactly one field of goodEntries, so the failure seen belongs to that field
        // alone.
        std::function<void(BatchEntries &)> change;
        const char *text;
        // titled is false only for the machine, rule and serial messages, the same ones that have
        // no focus field except the machine.
        bool titled;
        BatchField focus;
    } cases[] = {
        {"no type", [](BatchEntries &e) { e.typeChosen = false; }, "请选择票据类型！", true,
         F::Type},
        {"copies blank", [](BatchEntries &e) { e.copies = QStringLiteral("  "); },
         "请输入每本份数！", true, F::Copies},
        {"copies not a number", [](BatchEntries &e) { e.copies = QStringLiteral("五十"); },
         "请输入整数！", true, F::Copies},
        {"copies with a point", [](BatchEntries &e) { e.copies = QStringLiteral("50.0"); },
         "请输入整数！", true, F::Copies},
        {"copies zero", [](BatchEntries &e) { e.copies = QStringLiteral("0"); },
         "每本份数必须大于0！", true, F::Copies},
        {"first number blank", [](BatchEntries &e) { e.firstReceipt = QStringLiteral(" "); },
         "请输入起始编号！", true, F::FirstReceipt},
        {"first number not digits", [](BatchEntries &e) { e.firstReceipt = QStringLiteral("A01"); },
         "票据起始号码只能是数字！", true, F::FirstReceipt},
        {"last number empty", [](BatchEntries &e) { e.lastReceipt.clear(); }, "请输入终止编号！",
         true, F::LastReceipt},
        {"books blank", [](BatchEntries &e) { e.books.clear(); }, "请输入本数！", true, F::Books},
        {"books 2.0", [](BatchEntries &e) { e.books = QStringLiteral("2.0"); }, "请输入整数！",
         true, F::Books},
        {"books not a number", [](BatchEntries &e) { e.books = QStringLiteral("two"); },
         "请输入整数！", true, F::Books},
        {"books negative", [](BatchEntries &e) { e.books = QStringLiteral("-1"); },
         "本数必须大于0！", true, F::Books},
        {"tax-controlled type without machine", [](BatchEntries &e) { e.taxControlledType = true; },
         "请选择对应的税控机", false, F::Machine},
        {"no rule", [](BatchEntries &e) { e.rule.reset(); }, "请选择票据本编号规则", false,
         F::None},
        {"serial not a number", [](BatchEntries &e) { e.firstSerial = QStringLiteral("七"); },
         "请输入票据本起始编号", false, F::None},
        {"serial past the largest number",
         [](BatchEntries &e) { e.firstSerial = QStringLiteral("9223372036854775807"); },
         "请输入票据本起始编号", false, F::None},
        {"receipts past 2147483647",
         [](BatchEntries &e) {
             // 2147483600 plus one book of 50, less one, is 2147483649, past the int limit, so the
             // books field takes focus.
             e.firstReceipt = QStringLiteral("2147483600");
             e.books = QStringLiteral("1");
         },
         "票据号码不能超过2147483647！", true, F::Books},
        {"more books than numbers left",
         [](BatchEntries &e) { e.books = QStringLiteral("99999999999"); },
         "票据号码不能超过2147483647！", true, F::Books},
        // Quotes in the figures are refused as what they are: not numbers.
        {"quote in copies", [](BatchEntries &e) { e.copies = QStringLiteral("5'0"); },
         "请输入整数！", true, F::Copies},
        {"quote in first number",
         [](BatchEntries &e) { e.firstReceipt = QStringLiteral("1' OR '1'='1"); },
         "票据起始号码只能是数字！", true, F::FirstReceipt},
        {"quote in books", [](BatchEntries &e) { e.books = QStringLiteral("1'; --"); },
         "请输入整数！", true, F::Books},
        {"quote in serial", [](BatchEntries &e) { e.firstSerial = QStringLiteral("7'"); },
         "请输入票据本起始编号", false, F::None},
        // Earlier checks win: no type and no copies reports the type.
        {"several failures",
         [](BatchEntries &e) {
             e.typeChosen = false;
             e.copies.clear();
         },
         "请选择票据类型！", true, F::Type},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BatchEntries e = goodEntries();
        c.change(e);
        const BatchCheck check = checkBatchEntries(e);
        // ASSERT stops the case before failure is dereferenced on the next lines.
        ASSERT_TRUE(check.failure);
        EXPECT_EQ(check.failure->text, QString::fromUtf8(c.text));
        EXPECT_EQ(check.failure->titled, c.titled);
        EXPECT_EQ(check.failure->focus, c.focus);
    }

    // A machine satisfies a tax-controlled type; the first-receipt rule needs no
    // serial; the last receipt may be exactly 2147483647.
    BatchEntries e = goodEntries();
    // 2147483598 plus 50, less one, lands exactly on 2147483647, the largest number allowed, and
    // the serial "none" is ignored under the first-receipt rule.
    e.taxControlledType = true;
    e.machineChosen = true;
    e.rule = BatchNumberRule::FirstReceipt;
    e.firstSerial = QStringLiteral("none");
    e.firstReceipt = QStringLiteral("2147483598");
    e.books = QStringLiteral("1");
    EXPECT_FALSE(checkBatchEntries(e).failure);
}

TEST(BatchChecks, TakenNumbersAreListedOnePerLine)
{
    // The taken numbers follow the header, one per line, in the order given.
    EXPECT_EQ(existingNumbersMessage({QStringLiteral("A007"), QStringLiteral("A009")}),
              QStringLiteral("下列编号已经存在，请核对！\nA007\nA009"));
}

// A small world: one group served by two offices, its member posts, its types
// (tax-controlled, fixed-value, plain, custom formats) and machines.
class BatchStockInTest : public test::DbTest
{
protected:
    // Seeds three offices: two for group 1 (offices 11 and 12) and one for group 2 (office 13).
    // Posts CW04 to CW06 belong to group 1, and only CW04 is active with stock-in rights. Group 1
    // has types T1, F1, P1, ZS01 and ZS02; group 2 has X1.
    void SetUp() override
    {
        test::DbTest::SetUp();
        // When the database for this parameter is unavailable the test is skipped, so seeding must
        // not run.
        if (IsSkipped()) {
            return;
        }
        const QStringList setup = {
            "INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('11', '翠湖花园管理处')",
            "INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('12', '金桥大厦管理处')",
            "INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('13', '滨江苑管理处')",
            "INSERT INTO 票据类型 (票据类型代号, 票据类型, 税控, 定额, 面值, 份数) VALUES "
            "('T1', '增值税普通发票', 1, 0, 0, 50)",
            "INSERT INTO 票据类型 (票据类型代号, 票据类型, 税控, 定额, 面值, 份数) VALUES "
            "('F1', '定额发票(5元)', 0, 1, 5, 100)",
            "INSERT INTO 票据类型 (票据类型代号, 票据类型, 税控, 定额, 面值, 份数) VALUES "
            "('P1', '收款收据', 0, 0, NULL, NULL)",
            "INSERT INTO 票据类型 (票据类型代号, 票据类型, 税控, 定额, 面值, 份数) VALUES "
            "('X1', '别组发票', 1, 0, 0, 50)",
            "INSERT INTO 票据自定义格式 (编号字, 格式名称, 份数, 票据管理) VALUES "
            "('ZS01', '停车费收据', 30, 1)",
            "INSERT INTO 票据自定义格式 (编号字, 格式名称, 份数, 票据管理) VALUES "
            "('ZS02', '停用收据', 30, 0)",
            "INSERT INTO 票据管理人组 (名称) VALUES ('财务部票据组')",
            "INSERT INTO 票据管理人组 (名称) VALUES ('别的组')",
            "INSERT INTO 票据管理人员 (管理人ID, 岗位, 入库) VALUES (1, 'CW04', 1)",
            "INSERT INTO 票据管理人员 (管理人ID, 岗位, 入库) VALUES (1, 'CW05', 0)",
            "INSERT INTO 票据管理人员 (管理人ID, 岗位, 入库, 结束日期) VALUES "
            "(1, 'CW06', 1, '2026-01-31')",
            "INSERT INTO 票据管理人员 (管理人ID, 岗位, 入库) VALUES (2, 'CW07', 1)",
            "INSERT INTO 票据管理人管理部门 (管理人ID, 部门) VALUES (1, '11')",
            "INSERT INTO 票据管理人管理部门 (管理人ID, 部门) VALUES (1, '12')",
            "INSERT INTO 票据管理人管理部门 (管理人ID, 部门) VALUES (2, '13')",
            "INSERT INTO 票据管理人票据类型 (管理人ID, 票据类型代号) VALUES (1, 'T1')",
            "INSERT INTO 票据管理人票据类型 (管理人ID, 票据类型代号) VALUES (1, 'ZS01')",
            "INSERT INTO 票据管理人票据类型 (管理人ID, 票据类型代号) VALUES (1, 'ZS02')",
            "INSERT INTO 票据管理人票据类型 (管理人ID, 票据类型代号) VALUES (1, 'F1')",
            "INSERT INTO 票据管理人票据类型 (管理人ID, 票据类型代号) VALUES (1, 'P1')",
            "INSERT INTO 票据管理人票据类型 (管理人ID, 票据类型代号) VALUES (2, 'X1')",
            // In use: 1 and 10 (office 11), 2 (office 12). Not offered: 3 serves an
            // office of another group, 4 stopped, 5 starts tomorrow, 6 never started,
            // 7 stops today.
            "INSERT INTO 票据税控机 (税控机编号, 使用单位, 启用日期) VALUES ('1', '11', "
            "'2024-01-01')",
            "INSERT INTO 票据税控机 (税控机编号, 使用单位, 启用日期) VALUES ('10', '11', "
            "'2026-06-15')",
            "INSERT INTO 票据税控机 (税控机编号, 使用单位, 启用日期) VALUES ('2', '12', "
            "'2024-03-01')",
            "INSERT INTO 票据税控机 (税控机编号, 使用单位, 启用日期) VALUES ('3', '13', "
            "'2024-01-01')",
            "INSERT INTO 票据税控机 (税控机编号, 使用单位, 启用日期, 终止日期) VALUES "
            "('4', '11', '2024-01-01', '2025-06-30')",
            "INSERT INTO 票据税控机 (税控机编号, 使用单位, 启用日期) VALUES ('5', '11', "
            "'2026-06-16')",
            "INSERT INTO 票据税控机 (税控机编号, 使用单位) VALUES ('6', '11')",
            "INSERT INTO 票据税控机 (税控机编号, 使用单位, 启用日期, 终止日期) VALUES "
            "('7', '12', '2024-01-01', '2026-06-15')",
        };
        for (const QString &sql : setup) {
            db().execute(sql);
        }
    }

    // Checks a set of entries and turns the result into a posting for group 1 and post CW04 on the
    // test's fixed date. The prefix is cleared, so under the serial rule the books come out as
    // 007, 008 and on, from goodEntries' serial 7 and pattern 000.
    BatchStockIn batch(const QString &typeCode, BatchNumberRule rule, const QString &first,
                       qint64 copies, qint64 books, const QString &machine = {})
    {
        BatchEntries e = goodEntries();
        e.rule = rule;
        e.prefix.clear();
        e.firstReceipt = first;
        e.copies = QString::number(copies);
        e.books = QString::number(books);
        const BatchCheck check = checkBatchEntries(e);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_FALSE(check.failure);
        BatchStockIn b;
        b.groupId = 1;
        b.postCode = QStringLiteral("CW04");
        b.typeCode = typeCode;
        b.machine = machine;
        b.date = QDate(2026, 6, 15);
        // The face value is taken from the group's type list; an unknown code leaves it at its
        // default.
        for (const StockInType &t : groupReceiptTypes(db(), 1)) {
            if (t.code == typeCode) {
                b.faceValue = t.faceValue;
            }
        }
        b.numbers = check.numbers;
        return b;
    }

    // The where text is pasted in as written, but values passed in params are bound rather than
    // spliced.
    int count(const QString &table, const QString &where = {}, const QVariantList &params = {})
    {
        return db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table +
                        (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where),
                    params)
            .toInt();
    }

    void expectNothingWritten()
    {
        EXPECT_EQ(count(QStringLiteral("票据入库单")), 0);
        EXPECT_EQ(count(QStringLiteral("票据")), 0);
    }
};

TEST_P(BatchStockInTest, OffersTheGroupsTypesAndTheMachinesInUseByItsOffices)
{
    // Types are listed by code, with custom formats after them. P1 shows 0 copies and 0 face value
    // from its NULL columns. X1 belongs to group 2, and ZS02 has 票据管理 0, so neither appears.
    const std::vector<StockInType> types = groupReceiptTypes(db(), 1);
    QStringList seen;
    for (const StockInType &t : types) {
        seen << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(t.code, t.name)
                    .arg(t.copies)
                    .arg(t.faceValue.toPlainText())
                    .arg(t.taxControlled ? 1 : 0);
    }
    // Receipt types first, then custom formats kept for receipts (never
    // tax-controlled, no face value); another group's types are not offered.
    EXPECT_EQ(seen, QStringList({"F1 定额发票(5元) 100 5 0", "P1 收款收据 0 0 0",
                                 "T1 增值税普通发票 50 0 1", "ZS01 停车费收据 30 0 0"}));
    const auto machines = [&](qint64 group) {
        QStringList numbers;
        // Group 1 gets machines 1, 2 and 10 from offices 11 and 12; group 2 gets only 3, from
        // office 13.
        for (const StockInMachine &m : groupMachinesInUse(db(), group, QDate(2026, 6, 15))) {
            numbers << m.number;
        }
        return numbers;
    };
    EXPECT_EQ(machines(1), QStringList({"1", "2", "10"}));
    EXPECT_EQ(machines(2), QStringList({"3"}));
}

TEST_P(BatchStockInTest, ProposesTheValueOfTheGreatestBookNumberPlusOne)
{
    BatchStockInBooks books(db());
    // An empty table proposes 1.
    EXPECT_EQ(books.proposedFirstSerial(), QStringLiteral("1"));
    for (const char *n : {"00000012", "2026-00000007", "A009"}) {
        db().execute(QStringLiteral("INSERT INTO 票据入库单 (管理人ID, 入库单编号) VALUES (1, ?)"),
                     {QString::fromUtf8(n)});
    }
    // The greatest number in text order is A009, whose value is 0.
    EXPECT_EQ(books.proposedFirstSerial(), QStringLiteral("1"));
    db().execute(QStringLiteral("DELETE FROM 票据入库单 WHERE 入库单编号 = 'A009'"));
    // Now 2026-00000007 is the greatest text; its leading digits read as 2026, so 2027 is
    // proposed.
    EXPECT_EQ(books.proposedFirstSerial(), QStringLiteral("2027"));
}

TEST_P(BatchStockInTest, WritesEveryBookWithExactlyItsReceipts)
{
    BatchStockInBooks books(db());
    std::vector<qint64> progress;
    // F1 has face value 5. Three books of 100 from 0001 cover 0001 to 0300, and progress reports
    // the count of books done.
    const BatchResult r = books.post(
        batch(QStringLiteral("F1"), BatchNumberRule::FirstReceipt, QStringLiteral("0001"), 100, 3),
        [&](qint64 done) { progress.push_back(done); });
    ASSERT_EQ(r.outcome, BatchOutcome::Saved);
    EXPECT_EQ(progress.back(), 3);

    RowCursor q = db().query(QStringLiteral(
        "SELECT 管理人ID, 入库单编号, 票据类型编号, 份数, 起始编号, 终止编号, 入库时间, 状态,"
        " 税控机编号, 税控, 流水号, 备注, 使用 FROM 票据入库单 ORDER BY 入库单编号"));
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        // Column 6, the stock-in time, is shown as an ISO date; any NULL shows as ∅ so that
        // missing values can be compared.
        for (int c = 0; c < 13; ++c) {
            cells << (q.value(c).isNull() ? QStringLiteral("∅")
                      : c == 6            ? variantToDate(q.value(c)).toString(Qt::ISODate)
                                          : variantToText(q.value(c)));
        }
        rows << cells.join(QLatin1Char('|'));
    }
    EXPECT_EQ(rows, QStringList({"1|0001|F1|100|0001|0100|2026-06-15|在库|∅|0|∅|∅|0",
                                 "1|0101|F1|100|0101|0200|2026-06-15|在库|∅|0|∅|∅|0",
                                 "1|0201|F1|100|0201|0300|2026-06-15|在库|∅|0|∅|∅|0"}));
    EXPECT_EQ(count(QStringLiteral("票据")), 300);
    // Each book holds its own range, each receipt the face value.
    for (const char *book : {"0001", "0101", "0201"}) {
        SCOPED_TRACE(book);
        RowCursor r2 = db().query(
            QStringLiteral("SELECT MIN(票据编号), MAX(票据编号), COUNT(*), COUNT(DISTINCT 票据编号)"
                           " FROM 票据 WHERE 入库单编号 = ?"),
            {QString::fromUtf8(book)});
        ASSERT_TRUE(r2.next());
        // Book 0101 must hold 0101 to 0200, padded to four digits like the first number, with no
        // duplicates.
        const int first = QString::fromUtf8(book).toInt();
        EXPECT_EQ(r2.value(0).toString(), QStringLiteral("%1").arg(first, 4, 10, QLatin1Char('0')));
        EXPECT_EQ(r2.value(1).toString(),
                  QStringLiteral("%1").arg(first + 99, 4, 10, QLatin1Char('0')));
        EXPECT_EQ(r2.value(2).toInt(), 100);
        EXPECT_EQ(r2.value(3).toInt(), 100);
    }
    EXPECT_EQ(count(QStringLiteral("票据"), QStringLiteral("金额 = 5")), 300);
    EXPECT_EQ(count(QStringLiteral("票据"), QStringLiteral("开票日期 IS NULL AND 作废日期 IS NULL"
                                                           " AND 预开 = 0")),
              300);
}

TEST_P(BatchStockInTest, AMachineMakesTheBooksTaxControlledAndNoFaceValueIsZero)
{
    BatchStockInBooks books(db());
    // A plain type with a machine chosen: 税控 1 and the machine.
    ASSERT_EQ(books
                  .post(batch(QStringLiteral("P1"), BatchNumberRule::Serial, QStringLiteral("1"),
                              20, 2, QStringLiteral("2")))
                  .outcome,
              BatchOutcome::Saved);
    EXPECT_EQ(count(QStringLiteral("票据入库单"), QStringLiteral("税控 = 1 AND 税控机编号 = '2'")),
              2);
    // Under the serial rule, goodEntries' serial 7 and pattern 000 name the books 007 and 008.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 入库单编号 FROM 票据入库单 ORDER BY 入库单编号"))
                  .toString(),
              QStringLiteral("007"));
    // Receipts of a type without face value hold 0, never nothing; width one.
    EXPECT_EQ(count(QStringLiteral("票据"), QStringLiteral("金额 = 0")), 40);
    // Receipts take the width of the first number "1": book 008 holds 21 to 40, with no padding.
    EXPECT_EQ(
        count(QStringLiteral("票据"), QStringLiteral("入库单编号 = '008' AND 票据编号 = '40'")), 1);
    // A tax-controlled type without a machine is refused inside the posting too.
    const BatchResult r = books.post(
        batch(QStringLiteral("T1"), BatchNumberRule::FirstReceipt, QStringLiteral("500"), 10, 1));
    EXPECT_EQ(r.outcome, BatchOutcome::NeedsMachine);
    EXPECT_EQ(count(QStringLiteral("票据入库单")), 2);
}

TEST_P(BatchStockInTest, AnExistingNumberRefusesTheWholeBatch)
{
    BatchStockInBooks books(db());
    // 1,200 one-receipt books: the numbers are looked up in several statements.
    BatchStockIn b = batch(QStringLiteral("P1"), BatchNumberRule::FirstReceipt,
                           QStringLiteral("000001"), 1, 1200);
    for (const char *n : {"001100", "000003"}) {
        db().execute(QStringLiteral("INSERT INTO 票据入库单 (管理人ID, 入库单编号) VALUES (2, ?)"),
                     {QString::fromUtf8(n)});
    }
    // Taken numbers come back sorted, whatever order they were inserted in.
    EXPECT_EQ(books.existingBookNumbers(b.numbers), QStringList({"000003", "001100"}));
    const BatchResult r = books.post(b);
    EXPECT_EQ(r.outcome, BatchOutcome::NumbersExist);
    EXPECT_EQ(r.existing, QStringList({"000003", "001100"}));
    // Only the two seeded rows remain, so a refused batch writes nothing.
    EXPECT_EQ(count(QStringLiteral("票据入库单")), 2);
    EXPECT_EQ(count(QStringLiteral("票据")), 0);

    // Once they are gone the batch goes in whole; run again, it finds itself.
    db().execute(QStringLiteral("DELETE FROM 票据入库单"));
    EXPECT_EQ(books.post(b).outcome, BatchOutcome::Saved);
    EXPECT_EQ(count(QStringLiteral("票据入库单")), 1200);
    EXPECT_EQ(count(QStringLiteral("票据")), 1200);
    const BatchResult again = books.post(b);
    EXPECT_EQ(again.outcome, BatchOutcome::NumbersExist);
    // The rerun finds all 1200 of its own books and adds no receipts.
    EXPECT_EQ(again.existing.size(), 1200);
    EXPECT_EQ(count(QStringLiteral("票据")), 1200);
}

TEST_P(BatchStockInTest, OnlyAnActiveStockInMemberOfTheGroupPosts)
{
    BatchStockInBooks books(db());
    struct Case
    {
        const char *post;
        int group;
    } refused[] = {{"CW05", 1}, {"CW06", 1}, {"CW07", 1}, {"CW04", 2}, {"", 1}};
    for (const Case &c : refused) {
        SCOPED_TRACE(c.post);
        BatchStockIn b =
            batch(QStringLiteral("P1"), BatchNumberRule::FirstReceipt, QStringLiteral("01"), 5, 2);
        b.postCode = QString::fromUtf8(c.post);
        b.groupId = c.group;
        EXPECT_EQ(books.post(b).outcome, BatchOutcome::NotMember);
        expectNothingWritten();
    }
}

TEST_P(BatchStockInTest, ABatchBrokenAtAnyStatementLeavesNothingBehind)
{
    // Four books of 300 in parts of 600: two parts of two statements each.
    const BatchStockIn b = batch(QStringLiteral("F1"), BatchNumberRule::FirstReceipt,
                                 QStringLiteral("00001"), 300, 4, QStringLiteral("1"));
    int failAt = 1;
    for (;; ++failAt) {
        SCOPED_TRACE(failAt);
        // Wraps db() so that statement number failAt throws DbError. The loop raises failAt until
        // a posting completes.
        test::FailingDatabase failing(db(), failAt);
        BatchStockInBooks books(failing, 600);
        try {
            books.post(b);
        } catch (const DbError &) {
            expectNothingWritten();
            // After a failure no transaction is left open, so the rollback has really ended.
            ASSERT_EQ(db().transactionDepth(), 0);
            continue;
        }
        break;
    }
    // Membership, numbers, then per part the books and the receipts (one batch
    // each: a COPY on PostgreSQL, SQLite's own binding on SQLite): the loop above
    // broke the posting at each of them.
    EXPECT_EQ(failAt, 7);
    EXPECT_EQ(count(QStringLiteral("票据入库单")), 4);
    EXPECT_EQ(count(QStringLiteral("票据")), 1200);
}

TEST_P(BatchStockInTest, QuotesInTypedTextStayText)
{
    BatchStockInBooks books(db());
    BatchStockIn b =
        batch(QStringLiteral("P1"), BatchNumberRule::Serial, QStringLiteral("1"), 2, 2);
    // The prefix and pattern carry quotes and SQL text, which must be stored as plain characters.
    b.numbers.prefix = QStringLiteral("O'B'); DELETE FROM 票据类型; --");
    b.numbers.serialPattern = QStringLiteral("0'0");
    ASSERT_EQ(books.post(b).outcome, BatchOutcome::Saved);
    EXPECT_EQ(count(QStringLiteral("票据入库单"), QStringLiteral("入库单编号 = ?"),
                    {QStringLiteral("O'B'); DELETE FROM 票据类型; --07")}),
              1);
    EXPECT_EQ(count(QStringLiteral("票据"), QStringLiteral("入库单编号 = ?"),
                    {QStringLiteral("O'B'); DELETE FROM 票据类型; --08")}),
              2);
    // All four seeded types remain, so the text in the prefix was never run.
    EXPECT_EQ(count(QStringLiteral("票据类型")), 4);
    // The check finds them again by the same text.
    EXPECT_EQ(books.post(b).outcome, BatchOutcome::NumbersExist);
    // A post code with a quote is only a post code nobody holds.
    b.postCode = QStringLiteral("CW04' OR '1'='1");
    b.numbers.prefix = QStringLiteral("new");
    // With a new prefix the numbers are free, so only the quoted post code can refuse the posting.
    EXPECT_EQ(books.post(b).outcome, BatchOutcome::NotMember);
}

TEST_P(BatchStockInTest, DesksPostingBatchesAtOnceNeverShareANumber)
{
    // Four desks post the same batch, four post batches of their own, at once.
    constexpr int desks = 8;
    std::vector<BatchStockIn> batches;
    // Desks 0 to 3 share the batch from 000001. Desks 4 to 7 start at 400000, 500000, 600000 and
    // 700000; 40 books of 100 span 4000 numbers, so their ranges never overlap.
    for (int t = 0; t < desks; ++t) {
        const bool shared = t < 4;
        batches.push_back(batch(QStringLiteral("P1"), BatchNumberRule::FirstReceipt,
                                shared
                                    ? QStringLiteral("000001")
                                    : QStringLiteral("%1").arg(100000 * t, 6, 10, QLatin1Char('0')),
                                100, 40));
    }
    std::atomic<int> saved{0};
    std::atomic<int> refused{0};
    const std::vector<std::exception_ptr> thrown =
        test::raceDesks(scratch(), desks, [&](Database &conn, int t) -> test::DeskPosting {
            return [&, t] {
                const BatchResult r = BatchStockInBooks(conn).post(batches[t]);
                ++(r.outcome == BatchOutcome::Saved ? saved : refused);
            };
        });
    for (const std::exception_ptr &e : thrown) {
        // An empty text means the desk threw nothing; every desk must end with an outcome rather
        // than an exception.
        ASSERT_EQ(test::thrownText(e).toStdString(), "");
    }
    // Exactly one of the four shared postings wins and the other three are refused; all four own
    // batches save.
    EXPECT_EQ(saved.load(), 5);
    EXPECT_EQ(refused.load(), 3);
    EXPECT_EQ(count(QStringLiteral("票据入库单")), 5 * 40);
    // Distinct numbers equal the row count, so no book number was written twice.
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT COUNT(DISTINCT 入库单编号) FROM 票据入库单")).toInt(),
        5 * 40);
    EXPECT_EQ(count(QStringLiteral("票据")), 5 * 40 * 100);
    // No receipt stands without its book.
    EXPECT_EQ(count(QStringLiteral("票据"), QStringLiteral("入库单编号 NOT IN (SELECT 入库单编号"
                                                           " FROM 票据入库单)")),
              0);
}

// Registers the parameterized BatchStockInTest cases, which TEST_P alone does not run.
FIN_DB_TEST_SUITE(BatchStockInTest);

} // namespace
} // namespace fin
