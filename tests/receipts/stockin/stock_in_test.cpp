/*
 * Tests StockIn, the logic that stocks in receipt books, against each database back end. It covers
 * the groups, types and machines a group may use, saving new and edited books with their receipts,
 * direct requisition, deletion and the book list. SetUp seeds two departments, several receipt
 * types, two management groups of which only one has the stock-in right on the post, and
 * tax-control machines whose start and stop times fall around the fixed clock's day. Each test
 * reaches StockIn through logic(), which builds it over the fixture's database, scripted prompter
 * and clock. The FailingDatabase tests break the k-th statement in turn and check that no partial
 * write survives.
 */
#include "receipts/stockin/StockIn.h"
#include "support/DesksAtOnce.h"
#include "support/FailingDatabase.h"
#include "support/TestDb.h"

#include <atomic>
#include <functional>

namespace fin {
namespace {

// The post every call acts under. Only the first group holds the stock-in right on it; "CW01" has
// no rights rows at all.
const QString kPost = QStringLiteral("CW04");

class StockInTest : public test::DbTest
{
protected:
    void SetUp() override
    {
        test::DbTest::SetUp();
        // When the base fixture has marked the test skipped, seeding is left out.
        if (IsSkipped()) {
            return;
        }
        // Type "03" is fixed-value with a face value of 5, so its receipts carry an amount. Type
        // "04" has NULL face value and copies. Custom format "ZS02" is not kept for receipt
        // management (票据管理 = 0), so it must never show as a type.
        const QStringList seed = {
            "INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('11', '翠湖花园管理处')",
            "INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('12', '金桥大厦管理处')",
            "INSERT INTO 票据类型 (票据类型代号, 票据类型, 类别, 税控, 定额, 面值, 份数) VALUES "
            "('01', '增值税普通发票', '发票', 1, 0, 0, 50)",
            "INSERT INTO 票据类型 (票据类型代号, 票据类型, 类别, 税控, 定额, 面值, 份数) VALUES "
            "('03', '定额发票', '发票', 0, 1, 5, 100)",
            "INSERT INTO 票据类型 (票据类型代号, 票据类型, 类别, 税控, 定额, 面值, 份数) VALUES "
            "('04', '收款收据', '收据', 0, 0, NULL, NULL)",
            "INSERT INTO 票据自定义格式 (编号字, 格式名称, 份数, 票据管理) VALUES "
            "('ZS01', '停车费收据', 50, 1)",
            "INSERT INTO 票据自定义格式 (编号字, 格式名称, 份数, 票据管理) VALUES "
            "('ZS02', '旧收据', 50, 0)",
            "INSERT INTO 票据管理人组 (名称) VALUES ('甲组')",
            "INSERT INTO 票据管理人组 (名称) VALUES ('乙组')",
        };
        for (const QString &s : seed) {
            db().execute(s);
        }
        // Group ids are assigned by the database, so they are read back by name.
        group = db().scalar(QStringLiteral("SELECT 管理人ID FROM 票据管理人组 WHERE 名称 = '甲组'"))
                    .toLongLong();
        otherGroup =
            db().scalar(QStringLiteral("SELECT 管理人ID FROM 票据管理人组 WHERE 名称 = '乙组'"))
                .toLongLong();
        const auto run = [&](const char *sql, const QVariantList &params) {
            db().execute(QString::fromUtf8(sql), params);
        };
        // Same post for both groups, but only the first has 入库 = 1. The refused-entry and delete
        // tests depend on the second lacking it.
        run("INSERT INTO 票据管理人员 (管理人ID, 岗位, 入库, 领用, 核销) VALUES (?, 'CW04', 1, 1, "
            "1)",
            {group});
        run("INSERT INTO 票据管理人员 (管理人ID, 岗位, 入库, 领用, 核销) VALUES (?, 'CW04', 0, 1, "
            "1)",
            {otherGroup});
        // Each group manages its own department. Machines are offered by the department of the
        // chosen group.
        run("INSERT INTO 票据管理人管理部门 (管理人ID, 部门) VALUES (?, '11')", {group});
        run("INSERT INTO 票据管理人管理部门 (管理人ID, 部门) VALUES (?, '12')", {otherGroup});
        // Only the first group gets type rows, so receiptTypes(otherGroup) has nothing to build an
        // entry from.
        for (const char *code : {"01", "03", "04", "ZS01", "ZS02"}) {
            run("INSERT INTO 票据管理人票据类型 (管理人ID, 票据类型代号) VALUES (?, ?)",
                {group, QString::fromUtf8(code)});
        }
        // Machines spread around the clock's day of 09:30. The list test expects only 1, 3 and 7
        // to be offered. Direct requisition refuses 3, 5, 6, 8 and 9 and accepts 7.
        struct Machine
        {
            const char *number, *department, *start, *stop;
        } machines[] = {
            {"1", "11", "2024-01-01", nullptr},
            {"2", "12", "2024-01-01", nullptr},            // another group's department
            {"3", "11", "2024-01-01", "2026-06-15 08:00"}, // stopped earlier today
            {"5", "11", "2026-06-16", nullptr},            // starts tomorrow
            {"6", "11", "2024-01-01", "2026-06-15"},       // stopped today
            {"7", "11", "2024-01-01", "2026-06-16"},       // stops tomorrow
            {"8", nullptr, "2024-01-01", nullptr},         // no using department
            {"9", "11", nullptr, nullptr},                 // never started
        };
        // A null pointer becomes a null QString variant, so the bound parameter is a typed NULL
        // rather than an invalid variant.
        const auto text = [](const char *s) {
            return s ? QVariant(QString::fromUtf8(s)) : QVariant(QMetaType::fromType<QString>());
        };
        // Texts longer than a date are read with hours and minutes; a plain date becomes midnight
        // of that day; a null pointer becomes a null QDateTime.
        const auto time = [](const char *s) {
            if (!s) {
                return QVariant(QMetaType::fromType<QDateTime>());
            }
            const QString t = QString::fromUtf8(s);
            return QVariant(t.size() > 10
                                ? QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm"))
                                : QDateTime(QDate::fromString(t, Qt::ISODate), QTime(0, 0)));
        };
        for (const Machine &m : machines) {
            run("INSERT INTO 票据税控机 (税控机编号, 使用单位, 启用日期, 终止日期) VALUES (?, ?, "
                "?, ?)",
                {QString::fromUtf8(m.number), text(m.department), time(m.start), time(m.stop)});
        }
    }

    // Builds a fresh StockIn for each call, over the same database, prompter and clock. Changing
    // the clock between calls therefore changes what the next call sees.
    StockIn logic() { return StockIn(db(), prompter, clock); }

    // A new book of the type with an automatic number, 50 copies, receipts
    // 0001 to 0050, stocked in on 2026-06-10; a tax-controlled type on machine 1.
    BookEntry entry(const QString &type = QStringLiteral("04"),
                    const QString &start = QStringLiteral("0001"),
                    const QString &end = QStringLiteral("0050"))
    {
        // The type is looked up among those the group may stock in. A code the group lacks leaves
        // typeChosen false and an empty name.
        BookEntry e;
        e.groupId = group;
        for (const StockInType &t : logic().receiptTypes(group)) {
            if (t.code == type) {
                e.typeChosen = true;
                e.typeCode = t.code;
                e.typeName = t.name;
                e.taxControlled = t.taxControlled;
                e.faceValue = t.faceValue;
            }
        }
        e.autoNumber = true;
        e.copies = QStringLiteral("50");
        e.start = start;
        e.end = end;
        e.date = QDate(2026, 6, 10);
        e.machineChosen = true;
        // Only a tax-controlled type gets machine "1"; other types keep an empty machine, which
        // the book stores as NULL.
        e.machine = e.taxControlled ? QStringLiteral("1") : QString();
        return e;
    }
    // Same book as entry(), but with the given number typed in place of the automatic one.
    BookEntry typed(const QString &number, const QString &type = QStringLiteral("04"))
    {
        BookEntry e = entry(type);
        e.autoNumber = false;
        e.number = number;
        return e;
    }
    // Fails the test, showing the last prompt, if the save is refused. Returns the number the book
    // was stored under, which for automatic numbers is built by StockIn.
    QString save(const BookEntry &e)
    {
        const SaveOutcome out = logic().saveNew(e, kPost);
        EXPECT_TRUE(out.saved) << prompter.lastText().toStdString();
        return out.row.bookNumber;
    }

    int count(const QString &table)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }
    int receiptsOf(const QString &book)
    {
        return db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = ?"), {book})
            .toInt();
    }
    QVariant bookValue(const QString &book, const QString &column)
    {
        return db().scalar(QStringLiteral("SELECT ") + column +
                               QStringLiteral(" FROM 票据入库单 WHERE 入库单编号 = ?"),
                           {book});
    }
    // Writes a requisition and its one list row straight into the tables, as another desk would.
    // The default write-off date is a null QDate, stored as NULL, so the book counts as still out.
    void requisition(const QString &number, const QString &book, const QDate &date,
                     const QVariant &writtenOff = QVariant(QMetaType::fromType<QDate>()))
    {
        db().execute(QStringLiteral("INSERT INTO 票据领用记录 (票据领用记录编号, 流水号, 管理人ID, "
                                    "领用日期) VALUES (?, 0, ?, ?)"),
                     {number, group, date});
        db().execute(QStringLiteral("INSERT INTO 票据领用清单 (领用记录编号, 入库单编号, 核销日期) "
                                    "VALUES (?, ?, ?)"),
                     {number, book, writtenOff});
    }

    // The day and time that "today" means for machine service and for automatic book numbers.
    FixedClock clock{QDateTime(QDate(2026, 6, 15), QTime(9, 30))};
    ScriptedPrompter prompter;
    qint64 group = 0;
    qint64 otherGroup = 0;
};

TEST_P(StockInTest, GroupTypesAndMachinesAreThoseOfTheGroup)
{
    // Only the group with the stock-in right on the post is offered.
    const auto groups = logic().groups(kPost);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name, QStringLiteral("甲组"));

    QStringList types;
    for (const StockInType &t : logic().receiptTypes(group)) {
        // Each type is flattened to code and name, kind, tax flag, copies and face value, then
        // sorted, so the comparison does not depend on the database's row order.
        types << QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(t.nodeText(), t.kind)
                     .arg(t.taxControlled)
                     .arg(t.copies)
                     .arg(t.faceValue.toText());
    }
    types.sort();
    // A custom format stands as a plain type without face value; one not kept
    // for receipt management is left out.
    EXPECT_EQ(types, QStringList({"01 增值税普通发票|发票|1|50|0.00", "03 定额发票|发票|0|100|5.00",
                                  "04 收款收据|收据|0|0|0.00", "ZS01 停车费收据|Z收据|0|50|0.00"}));

    // Machines in service today for the group's department: started, and not
    // stopped on or before today.
    QStringList machines;
    // Machines 2, 5, 6, 8 and 9 must not appear. Machine 3, stopped at 08:00 on the clock's day,
    // still does; machine 6, stopped at midnight of that day, does not.
    for (const StockInMachine &m : logic().machines(group)) {
        machines << m.itemText();
    }
    EXPECT_EQ(machines, QStringList({"1 翠湖花园管理处", "3 翠湖花园管理处", "7 翠湖花园管理处"}));
    // A machine with no using department shows a fixed text in place of a department name.
    EXPECT_EQ((StockInMachine{QStringLiteral("4"), {}}).itemText(), QStringLiteral("4 无使用单位"));
}

TEST_P(StockInTest, AutomaticBookNumbersCarryTheYearAndTheGlobalSerial)
{
    // With no books stored, the proposal is serial 1 padded to eight digits.
    EXPECT_EQ(logic().proposedTypedNumber(), QStringLiteral("00000001"));
    struct Step
    {
        QDate today;
        const char *typedNumber; // nullptr: automatic
        const char *number;
        int serial; // 0: none stored
        const char *proposal;
    } steps[] = {
        {{2026, 6, 15}, nullptr, "2026-00000001", 1, "00000002"},
        // A typed number stores no serial and leaves the proposal alone.
        {{2026, 6, 15}, "2026-00000002", "2026-00000002", 0, "00000002"},
        // The next automatic number skips the typed one.
        {{2026, 6, 15}, nullptr, "2026-00000003", 3, "00000004"},
        {{2026, 6, 15}, "00000004", "00000004", 0, "00000004"},
        // A new year keeps counting.
        {{2027, 1, 2}, nullptr, "2027-00000004", 4, "00000005"},
    };
    // An automatic number is the clock's year, a dash and the next serial in eight digits, and the
    // serial is stored in 流水号. The typed "2026-00000002" takes the next automatic candidate, so
    // the third step skips to serial 3. The typed "00000004" lacks the year form and is not
    // counted, so the next year still continues the one global serial with 4.
    for (const Step &s : steps) {
        SCOPED_TRACE(s.number);
        // The day is set before the entry is built and saved, so the save and the proposal both
        // see the step's year.
        clock.set(QDateTime(s.today, QTime(10, 0)));
        const BookEntry e =
            s.typedNumber ? typed(QString::fromUtf8(s.typedNumber)) : entry(QStringLiteral("04"));
        EXPECT_EQ(save(e), QString::fromUtf8(s.number));
        const QVariant serial = bookValue(QString::fromUtf8(s.number), QStringLiteral("流水号"));
        // A NULL serial, which typed numbers store, compares as 0.
        EXPECT_EQ(serial.isNull() ? 0 : serial.toInt(), s.serial);
        EXPECT_EQ(logic().proposedTypedNumber(), QString::fromUtf8(s.proposal));
    }
}

// Each case saves one book and checks its stored range and its receipts. Every new book is in
// stock, not in use and has 50 copies, whatever its range.
TEST_P(StockInTest, ReceiptsFollowTheRangeAndTheFaceValue)
{
    struct Case
    {
        const char *type, *start, *end;
        int count;
        const char *first, *last;
        const char *amount; // nullptr: NULL
    } cases[] = {
        {"03", "0001", "0100", 100, "0001", "0100", "5.00"},
        {"04", "00995", "01004", 10, "00995", "01004", nullptr},
        {"04", "999", "1005", 7, "999", "1005", nullptr},
        {"ZS01", "1", "12", 12, "1", "12", nullptr},
        // An end before the start: the book without receipts.
        {"04", "0100", "0001", 0, nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.start) + ".." + c.end);
        const QString book = save(
            entry(QString::fromUtf8(c.type), QString::fromUtf8(c.start), QString::fromUtf8(c.end)));
        // ASSERT ends the whole test on a wrong count, since the later checks read the first and
        // last receipts.
        ASSERT_EQ(receiptsOf(book), c.count);
        EXPECT_EQ(bookValue(book, QStringLiteral("起始编号")).toString(),
                  QString::fromUtf8(c.start));
        EXPECT_EQ(bookValue(book, QStringLiteral("终止编号")).toString(), QString::fromUtf8(c.end));
        EXPECT_EQ(bookValue(book, QStringLiteral("状态")).toString(), QStringLiteral("在库"));
        EXPECT_EQ(bookValue(book, QStringLiteral("使用")).toInt(), 0);
        EXPECT_EQ(bookValue(book, QStringLiteral("份数")).toInt(), 50);
        // A reversed range still stores the book row, but there are no receipts to check, and
        // first() on an empty list must not be reached.
        if (c.count == 0) {
            continue;
        }
        RowCursor q = db().query(
            QStringLiteral("SELECT 票据编号, 金额 FROM 票据 WHERE 入库单编号 = ? ORDER BY ID"),
            {book});
        QStringList numbers;
        // Amounts go into a set, so a single element shows that every receipt carries the same
        // amount. NULL is kept apart from 0.00.
        QSet<QString> amounts;
        while (q.next()) {
            numbers << q.value(0).toString();
            amounts << (q.value(1).isNull() ? QStringLiteral("NULL")
                                            : Money::fromVariant(q.value(1)).toText());
        }
        EXPECT_EQ(numbers.first(), QString::fromUtf8(c.first));
        EXPECT_EQ(numbers.last(), QString::fromUtf8(c.last));
        EXPECT_EQ(amounts,
                  QSet<QString>({c.amount ? QString::fromUtf8(c.amount) : QStringLiteral("NULL")}));
    }
    // A tax-controlled book keeps its machine and the flag.
    const QString taxBook = save(entry(QStringLiteral("01")));
    // The tax-controlled book keeps machine "1" from entry(). The plain book, whose machine is
    // empty, stores NULL.
    EXPECT_EQ(bookValue(taxBook, QStringLiteral("税控机编号")).toString(), QStringLiteral("1"));
    EXPECT_EQ(bookValue(taxBook, QStringLiteral("税控")).toInt(), 1);
    EXPECT_TRUE(bookValue(save(entry()), QStringLiteral("税控机编号")).isNull());
}

TEST_P(StockInTest, RefusedEntriesWriteNothing)
{
    // A typed book "B-1" is stored first, so the duplicate-number case has something to clash
    // with. The counts taken afterwards are the baseline every refusal must leave unchanged.
    save(typed(QStringLiteral("B-1")));
    const int books = count(QStringLiteral("票据入库单"));
    const int receipts = count(QStringLiteral("票据"));
    // One refusal: the single prompt it must raise, the field that takes the focus, the change
    // made to a valid entry and the post to save under. The last two cases fail on the right,
    // either through a post without it or a group without it, and move the focus nowhere.
    struct Case
    {
        const char *message;
        BookField focus;
        std::function<void(BookEntry &)> change;
        QString post = kPost;
    } cases[] = {
        {"请选择票据类型！", BookField::Type, [](BookEntry &e) { e.typeChosen = false; }},
        {"请输入入库单编号", BookField::Number, [](BookEntry &e) { e.autoNumber = false; }},
        {"请输入入库单编号", BookField::Number,
         [](BookEntry &e) {
             e.autoNumber = false;
             e.number = QStringLiteral("  ");
         }},
        // The automatic number's placeholder is not a typed number.
        {"请输入入库单编号", BookField::Number,
         [](BookEntry &e) {
             e.autoNumber = false;
             e.number = kAutoBookNumber;
         }},
        {"请输入起始编号", BookField::Start, [](BookEntry &e) { e.start.clear(); }},
        {"请输入终止编号", BookField::End, [](BookEntry &e) { e.end.clear(); }},
        {"请选择对应的税控机", BookField::Machine,
         [](BookEntry &e) {
             e.taxControlled = true;
             e.machineChosen = false;
         }},
        // A tax-controlled book needs a real machine, not "[无]".
        {"请选择对应的税控机", BookField::Machine,
         [](BookEntry &e) {
             e.taxControlled = true;
             e.machine.clear();
         }},
        {"请输入整数！", BookField::Copies, [](BookEntry &e) { e.copies = QStringLiteral("5.5"); }},
        {"请输入整数！", BookField::Copies, [](BookEntry &e) { e.copies = QStringLiteral("-5"); }},
        // A pasted letter or a full-width digit is not a receipt number.
        {"只能输入数字", BookField::Start, [](BookEntry &e) { e.start = QStringLiteral("12a"); }},
        {"只能输入数字", BookField::End, [](BookEntry &e) { e.end = QStringLiteral("１２"); }},
        {"票据号码超过18位，不能生成票据", BookField::Start,
         [](BookEntry &e) {
             // Nineteen digits exceed the 18 a receipt number may have, so the start is refused
             // before any expansion.
             e.start = QStringLiteral("1234567890123456789");
             e.end = QStringLiteral("1234567890123456790");
         }},
        {"票据号码范围超过1000000张，请核对起始和终止号码", BookField::End,
         [](BookEntry &e) {
             // 1 to 1000001 is 1,000,001 receipts, one more than the limit in the message, so the
             // end takes the focus.
             e.start = QStringLiteral("1");
             e.end = QStringLiteral("1000001");
         }},
        {"B-1入库单编号已经存在，请输入新的编号", BookField::Number,
         [](BookEntry &e) {
             e.autoNumber = false;
             e.number = QStringLiteral("B-1");
         }},
        {"当前岗位已没有该票据管理组的入库权限，不能处理", BookField::None, [](BookEntry &) {},
         QStringLiteral("CW01")},
        {"当前岗位已没有该票据管理组的入库权限，不能处理", BookField::None,
         [this](BookEntry &e) { e.groupId = otherGroup; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        BookEntry e = entry();
        c.change(e);
        // Clearing the prompter lets texts() hold only the prompts of this one save.
        prompter.clear();
        const SaveOutcome out = logic().saveNew(e, c.post);
        EXPECT_FALSE(out.saved);
        EXPECT_EQ(out.focus, c.focus);
        EXPECT_EQ(prompter.texts(), QStringList({QString::fromUtf8(c.message)}));
        EXPECT_EQ(count(QStringLiteral("票据入库单")), books);
        EXPECT_EQ(count(QStringLiteral("票据")), receipts);
    }
}

TEST_P(StockInTest, ARangeFarLargerThanTheCopiesAsksFirst)
{
    // Ten times the copies is still a plausible book.
    save(entry(QStringLiteral("04"), QStringLiteral("0001"), QStringLiteral("0500")));
    // 0001 to 0500 is 500 receipts, exactly 10 × 50 copies, and saves without a question.
    EXPECT_TRUE(prompter.entries().empty());

    // One more receipt, 501, goes past ten times the copies and must ask first.
    const BookEntry big =
        entry(QStringLiteral("04"), QStringLiteral("0001"), QStringLiteral("0501"));
    // A scripted "no" refuses the save, puts the focus on the end, and leaves only the first book.
    prompter.answer({false});
    const SaveOutcome no = logic().saveNew(big, kPost);
    EXPECT_FALSE(no.saved);
    EXPECT_EQ(no.focus, BookField::End);
    EXPECT_EQ(prompter.lastText(),
              QStringLiteral("票据号码范围共501张，远多于每本份数50，是否继续生成？"));
    EXPECT_EQ(count(QStringLiteral("票据入库单")), 1);

    // A scripted "yes" lets the same entry save with every one of its 501 receipts.
    prompter.answer({true});
    EXPECT_EQ(receiptsOf(save(big)), 501);
}

TEST_P(StockInTest, ASaveBrokenAtAnyStatementLeavesNothingBehind)
{
    // 1,200 receipts: a batch after the book row.
    BookEntry e = entry(QStringLiteral("03"), QStringLiteral("0001"), QStringLiteral("1200"));
    // Copies equal to the range keep the far-larger question from being asked, so only database
    // failures can stop the save.
    e.copies = QStringLiteral("1200");
    int failures = 0;
    // k names the statement that fails. After each failure no transaction may be left open and no
    // book or receipt may remain. The first k past the last statement lets the save through and
    // ends the loop.
    for (int k = 1; k < 50; ++k) {
        test::FailingDatabase broken(db(), k);
        StockIn s(broken, prompter, clock);
        try {
            const SaveOutcome out = s.saveNew(e, kPost);
            ASSERT_TRUE(out.saved);
            break;
        } catch (const DbError &) {
            ++failures;
            ASSERT_EQ(db().transactionDepth(), 0);
            ASSERT_EQ(count(QStringLiteral("票据入库单")), 0) << "statement " << k;
            ASSERT_EQ(count(QStringLiteral("票据")), 0) << "statement " << k;
        }
    }
    // The save must run at least five statements before it succeeds, as listed, so the loop really
    // broke it at each of them.
    EXPECT_GE(failures, 5); // right, serial, probe, book, the receipts' batch
    EXPECT_EQ(count(QStringLiteral("票据入库单")), 1);
    EXPECT_EQ(count(QStringLiteral("票据")), 1200);
}

TEST_P(StockInTest, DirectRequisitionIssuesTheBookToTheMachinesDepartment)
{
    // Type "03" has a face value of 5, so the 100 receipts total 100 × 5.00 = 500.00. Machine "1"
    // belongs to department "11".
    BookEntry e = entry(QStringLiteral("03"), QStringLiteral("0001"), QStringLiteral("0100"));
    e.copies = QStringLiteral("100");
    e.machine = QStringLiteral("1");
    const QString book = save(e);
    prompter.clear();
    // The date passed is the stock-in date, and the test expects it to be stored as the
    // requisition date.
    ASSERT_TRUE(logic().requisitionDirect(book, QStringLiteral("1"), QDate(2026, 6, 10),
                                          QStringLiteral("100"), QStringLiteral("0001"), kPost));
    // The notice names the requisition and the book.
    EXPECT_EQ(
        prompter.texts(),
        QStringList({QStringLiteral("直接领用处理完成\n领用编号：PL-00000001，票据本：") + book}));
    EXPECT_EQ(bookValue(book, QStringLiteral("状态")).toString(), QStringLiteral("领用"));

    RowCursor h = db().query(QStringLiteral(
        "SELECT 票据领用记录编号, 流水号, 管理人ID, 领用日期, 领用部门代号, 领用人代号, 领用数量, "
        "领用票面金额合计, 领用时核销 FROM 票据领用记录"));
    // Expects one requisition: its number is "PL-" with serial 1 in eight digits, for one book
    // (领用数量 1), for the machine's department, with the 500.00 total and no write-off at
    // requisition.
    ASSERT_TRUE(h.next());
    EXPECT_EQ(h.value(0).toString(), QStringLiteral("PL-00000001"));
    EXPECT_EQ(h.value(1).toInt(), 1);
    EXPECT_EQ(h.value(2).toLongLong(), group);
    EXPECT_EQ(variantToDate(h.value(3)), QDate(2026, 6, 10)); // the stock-in date
    EXPECT_EQ(h.value(4).toString(), QStringLiteral("11"));
    EXPECT_EQ(h.value(5).toString(), QStringLiteral("电脑自动"));
    EXPECT_EQ(h.value(6).toInt(), 1);
    EXPECT_EQ(Money::fromVariant(h.value(7)).toText(), QStringLiteral("500.00"));
    EXPECT_EQ(h.value(8).toInt(), 0);
    EXPECT_FALSE(h.next());
    RowCursor l = db().query(QStringLiteral(
        "SELECT 领用记录编号, 入库单编号, 领用份数, 起始编号, 金额, 归还日期 FROM 票据领用清单"));
    // Expects one list row for the whole book, with 100 copies from "0001", the same 500.00 and no
    // return date.
    ASSERT_TRUE(l.next());
    EXPECT_EQ(l.value(0).toString(), QStringLiteral("PL-00000001"));
    EXPECT_EQ(l.value(1).toString(), book);
    EXPECT_EQ(l.value(2).toInt(), 100);
    EXPECT_EQ(l.value(3).toString(), QStringLiteral("0001"));
    EXPECT_EQ(Money::fromVariant(l.value(4)).toText(), QStringLiteral("500.00"));
    EXPECT_TRUE(l.value(5).isNull());

    // The list shows the requisition date at the next query.
    BookQuery q;
    q.typeCode = QStringLiteral("03");
    const auto rows = logic().listBooks(group, q);
    // rows holds a value only when the query ran; a stopped query would fail here rather than read
    // an empty list.
    ASSERT_TRUE(rows && rows->size() == 1);
    EXPECT_EQ(rows->front().requisitionDate, QStringLiteral("2026-06-10"));
    EXPECT_EQ(rows->front().state, QStringLiteral("领用"));

    // A book no longer in stock is not issued twice.
    prompter.clear();
    EXPECT_FALSE(logic().requisitionDirect(book, QStringLiteral("1"), QDate(2026, 6, 10),
                                           QStringLiteral("100"), QStringLiteral("0001"), kPost));
    EXPECT_EQ(prompter.texts(), QStringList({QStringLiteral("票据本") + book +
                                             QStringLiteral("已经不在库，不能作领用处理")}));
    EXPECT_EQ(count(QStringLiteral("票据领用记录")), 1);
    EXPECT_EQ(count(QStringLiteral("票据领用清单")), 1);
}

// The direct requisition stores the book's face value as the requisition
// window shows it: each receipt in the cents it prints, added by the desk. An
// amount that cannot be read refuses it by the book, saving nothing.
TEST_P(StockInTest, DirectRequisitionAddsEachReceiptInCentsOrIsRefused)
{
    // Each back end gets a stored amount that the requisition cannot read as money. On SQLite that
    // is a text; on other back ends it is a number.
    const bool sqlite = GetParam() == test::Kind::SQLite;
    const QString bad = sqlite ? QStringLiteral("abc") : QStringLiteral("999999999999999.9999");
    struct Case
    {
        const char *amount; // every receipt of the book
        QString stored;     // empty: refused
    };
    // Each receipt is rounded to cents before adding. For 0.005 each rounds to 0.01, so 20 × 0.01
    // = 0.20, whereas adding first would give 0.10. For 10.004 each rounds to 10.00, giving
    // 200.00. For 0.004 each rounds to 0.00.
    const Case cases[] = {{"0.005", "0.20"}, {"10.004", "200.00"}, {"0.004", "0.00"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.amount);
        // Tables are cleared before each case, so each single-row scalar read below sees only this
        // case's book and requisition.
        db().execute(QStringLiteral("DELETE FROM 票据领用清单"));
        db().execute(QStringLiteral("DELETE FROM 票据领用记录"));
        db().execute(QStringLiteral("DELETE FROM 票据"));
        db().execute(QStringLiteral("DELETE FROM 票据入库单"));
        BookEntry e = entry(QStringLiteral("03"), QStringLiteral("0001"), QStringLiteral("0020"));
        e.copies = QStringLiteral("20");
        e.machine = QStringLiteral("1");
        const QString book = save(e);
        // Every receipt of the new book is given the case's amount directly, since a fixed-value
        // type would otherwise store 5.00.
        db().execute(QStringLiteral("UPDATE 票据 SET 金额 = ? WHERE 入库单编号 = ?"),
                     {Money::fromText(QString::fromUtf8(c.amount)).toVariant(), book});
        ASSERT_TRUE(logic().requisitionDirect(book, QStringLiteral("1"), QDate(2026, 6, 10),
                                              QStringLiteral("20"), QStringLiteral("0001"), kPost));
        for (const char *sql :
             {"SELECT 领用票面金额合计 FROM 票据领用记录", "SELECT 金额 FROM 票据领用清单"}) {
            EXPECT_EQ(Money::fromVariant(db().scalar(QString::fromUtf8(sql))).toPlainText(),
                      Money::fromText(c.stored).toPlainText())
                << sql;
        }
    }
    db().execute(QStringLiteral("DELETE FROM 票据领用清单"));
    db().execute(QStringLiteral("DELETE FROM 票据领用记录"));
    BookEntry e = entry(QStringLiteral("03"), QStringLiteral("0101"), QStringLiteral("0110"));
    e.copies = QStringLiteral("10");
    e.machine = QStringLiteral("1");
    const QString book = save(e);
    // Only receipt 0105 gets the unreadable amount. That one value must refuse the whole
    // requisition, with the book named in the prompt, and leave the book in stock.
    db().execute(QStringLiteral("UPDATE 票据 SET 金额 = ? WHERE 入库单编号 = ? AND 票据编号 = ?"),
                 {bad, book, QStringLiteral("0105")});
    prompter.clear();
    EXPECT_FALSE(logic().requisitionDirect(book, QStringLiteral("1"), QDate(2026, 6, 10),
                                           QStringLiteral("10"), QStringLiteral("0101"), kPost));
    ASSERT_EQ(prompter.texts().size(), 1);
    EXPECT_TRUE(prompter.texts()[0].startsWith(QStringLiteral("票据本 ") + book +
                                               QStringLiteral(" 中的金额“")))
        << prompter.texts()[0].toStdString();
    EXPECT_TRUE(prompter.texts()[0].endsWith(QStringLiteral("，不能作领用处理")));
    EXPECT_EQ(count(QStringLiteral("票据领用记录")), 0);
    EXPECT_EQ(bookValue(book, QStringLiteral("状态")).toString(), QStringLiteral("在库"));
}

TEST_P(StockInTest, DirectRequisitionNeedsAMachineInServiceWithADepartment)
{
    const QString book = save(entry(QStringLiteral("01")));
    // Refused: 3 stopped earlier today, 5 starts tomorrow, 6 stopped today, 8 has no department, 9
    // never started. An empty number and an unknown one are refused too. All share the same prompt
    // and leave no requisition rows and the book in stock.
    for (const char *machine : {"3", "5", "6", "8", "9", "", "404"}) {
        SCOPED_TRACE(machine);
        prompter.clear();
        EXPECT_FALSE(logic().requisitionDirect(book, QString::fromUtf8(machine), QDate(2026, 6, 10),
                                               QStringLiteral("50"), QStringLiteral("0001"),
                                               kPost));
        EXPECT_EQ(prompter.texts(), QStringList({"没有设置使用单位，不能作领用处理？"}));
        EXPECT_EQ(count(QStringLiteral("票据领用记录")), 0);
        EXPECT_EQ(count(QStringLiteral("票据领用清单")), 0);
        EXPECT_EQ(bookValue(book, QStringLiteral("状态")).toString(), QStringLiteral("在库"));
    }
    // A machine stopping tomorrow is still in service.
    EXPECT_TRUE(logic().requisitionDirect(book, QStringLiteral("7"), QDate(2026, 6, 10),
                                          QStringLiteral("50"), QStringLiteral("0001"), kPost));
}

TEST_P(StockInTest, ARequisitionBrokenAtAnyStatementLeavesTheBookInStock)
{
    const QString book = save(entry(QStringLiteral("01")));
    int failures = 0;
    // Same scheme as the save test. Whatever statement fails, no requisition header or list row
    // may remain and the book must still be in stock.
    for (int k = 1; k < 30; ++k) {
        test::FailingDatabase broken(db(), k);
        StockIn s(broken, prompter, clock);
        try {
            ASSERT_TRUE(s.requisitionDirect(book, QStringLiteral("1"), QDate(2026, 6, 10),
                                            QStringLiteral("50"), QStringLiteral("0001"), kPost));
            break;
        } catch (const DbError &) {
            ++failures;
            ASSERT_EQ(count(QStringLiteral("票据领用记录")), 0) << "statement " << k;
            ASSERT_EQ(count(QStringLiteral("票据领用清单")), 0) << "statement " << k;
            ASSERT_EQ(bookValue(book, QStringLiteral("状态")).toString(), QStringLiteral("在库"));
        }
    }
    // The requisition must run at least seven statements before it succeeds.
    EXPECT_GE(failures, 7);
    EXPECT_EQ(count(QStringLiteral("票据领用清单")), 1);
    EXPECT_EQ(bookValue(book, QStringLiteral("状态")).toString(), QStringLiteral("领用"));
}

TEST_P(StockInTest, DeleteTakesOnlyUntouchedBooks)
{
    const QString plain = save(entry());
    const QString other = save(entry());
    // "returned" was requisitioned and later written off, so it is back but has a requisition
    // date. "inUse" has 使用 = 1 and "writtenOff" has state 核销. Only "plain" and "other" are
    // untouched.
    const QString returned = save(entry());
    requisition(QStringLiteral("PL-00000009"), returned, QDate(2026, 5, 1), QDate(2026, 5, 20));
    const QString inUse = save(entry());
    db().execute(QStringLiteral("UPDATE 票据入库单 SET 使用 = 1 WHERE 入库单编号 = ?"), {inUse});
    const QString writtenOff = save(entry());
    db().execute(QStringLiteral("UPDATE 票据入库单 SET 状态 = '核销' WHERE 入库单编号 = ?"),
                 {writtenOff});

    // The list says which books the window may offer to edit or delete: those the
    // deleting statement takes.
    BookQuery query;
    query.typeCode = QStringLiteral("04");
    const auto listed = logic().listBooks(group, query);
    ASSERT_TRUE(listed);
    QStringList untouched;
    for (const BookListRow &r : *listed) {
        // isUntouched is what the window uses to offer edit and delete, so it must pick exactly
        // the books deleteBook accepts.
        if (r.isUntouched()) {
            untouched << r.bookNumber;
        }
    }
    EXPECT_EQ(untouched, QStringList({plain, other}));

    ASSERT_TRUE(logic().deleteBook(plain, kPost));
    // A NULL ID means the book row is gone, and its 50 receipts go with it, while the other book
    // keeps all of its own.
    EXPECT_TRUE(bookValue(plain, QStringLiteral("ID")).isNull());
    EXPECT_EQ(receiptsOf(plain), 0);
    EXPECT_EQ(receiptsOf(other), 50);

    struct Case
    {
        QString book;
        QString message;
    } cases[] = {
        // Back in stock after a write-off, but once requisitioned.
        {returned, QStringLiteral("已经2026-05-01或者已经使用，不能删除")},
        {inUse, QStringLiteral("已经或者已经使用，不能删除")},
        {writtenOff, QStringLiteral("已经或者已经使用，不能删除")},
        {plain, QStringLiteral("票据本") + plain + QStringLiteral("已经不存在")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.book.toStdString());
        prompter.clear();
        EXPECT_FALSE(logic().deleteBook(c.book, kPost));
        EXPECT_EQ(prompter.texts(), QStringList({c.message}));
        // The refused books must keep their row and all 50 receipts.
        if (c.book != plain) {
            EXPECT_EQ(receiptsOf(c.book), 50);
            EXPECT_FALSE(bookValue(c.book, QStringLiteral("ID")).isNull());
        }
    }
    // Without the right nothing goes.
    prompter.clear();
    // "CW01" has no rights, so even an untouched book stays with its receipts.
    EXPECT_FALSE(logic().deleteBook(other, QStringLiteral("CW01")));
    EXPECT_EQ(receiptsOf(other), 50);
}

TEST(BookListRowTest, OnlyABookInStockUnusedAndNeverRequisitionedIsUntouched)
{
    struct Case
    {
        const char *state;
        bool inUse;
        const char *requisitionDate;
        bool untouched;
    } cases[] = {
        {"在库", false, "", true},
        {"在库", true, "", false},            // in use at a desk
        {"在库", false, "2026-05-01", false}, // back in stock after a requisition
        {"领用", false, "2026-05-01", false},
        {"核销", false, "", false},
        {"税务注销", false, "", false},
        {"", false, "", false},
    };
    for (const Case &c : cases) {
        BookListRow row;
        row.state = QString::fromUtf8(c.state);
        row.inUse = c.inUse;
        row.requisitionDate = QString::fromUtf8(c.requisitionDate);
        EXPECT_EQ(row.isUntouched(), c.untouched)
            << c.state << (c.inUse ? " in use " : " ") << c.requisitionDate;
    }
}

TEST_P(StockInTest, ADeleteBrokenAtAnyStatementKeepsTheBookWhole)
{
    const QString book = save(entry());
    int failures = 0;
    // After each failure the book row and its 50 receipts must all still be there. The loop ends
    // at the first k that lets the delete through, which must take the row and every receipt.
    for (int k = 1; k < 20; ++k) {
        test::FailingDatabase broken(db(), k);
        StockIn s(broken, prompter, clock);
        try {
            ASSERT_TRUE(s.deleteBook(book, kPost));
            break;
        } catch (const DbError &) {
            ++failures;
            ASSERT_FALSE(bookValue(book, QStringLiteral("ID")).isNull()) << "statement " << k;
            ASSERT_EQ(receiptsOf(book), 50) << "statement " << k;
        }
    }
    // The delete must run at least four statements before it succeeds.
    EXPECT_GE(failures, 4);
    EXPECT_EQ(count(QStringLiteral("票据入库单")), 0);
    EXPECT_EQ(count(QStringLiteral("票据")), 0);
}

TEST_P(StockInTest, AnEditChangesTheBookRowOnly)
{
    BookEntry e = entry(QStringLiteral("04"), QStringLiteral("0001"), QStringLiteral("0100"));
    const QString book = save(e);
    // The edit keeps the stored number but changes the type, copies, end, date and remark.
    e.number = book;
    e.autoNumber = false;
    e.typeCode = QStringLiteral("03");
    e.typeName = QStringLiteral("定额发票");
    e.copies = QStringLiteral("60");
    e.end = QStringLiteral("0150");
    e.date = QDate(2026, 6, 12);
    e.remark = QStringLiteral("改过");
    const SaveOutcome out = logic().saveEdit(e, kPost);
    ASSERT_TRUE(out.saved);
    EXPECT_EQ(out.row.cells(1), QStringList({"1", "定额发票", book, "", "60", "0001 - 0150",
                                             "2026-06-12", "", "", "", "…", "改过", "在库", "False",
                                             "0001", "0150", "03", QString::number(out.row.id)}));
    // The receipts stay those of the original 0001 to 0100, even though the range now ends at 0150
    // and the type changed, so no receipt reaches 0150.
    EXPECT_EQ(receiptsOf(book), 100);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT MAX(票据编号) FROM 票据")).toString(),
              QStringLiteral("0100"));

    // Requisitioned meanwhile by another desk: refused.
    requisition(QStringLiteral("PL-00000001"), book, QDate(2026, 6, 13));
    prompter.clear();
    e.remark = QStringLiteral("再改");
    EXPECT_FALSE(logic().saveEdit(e, kPost).saved);
    EXPECT_EQ(prompter.texts(), QStringList({QStringLiteral("票据本") + book +
                                             QStringLiteral("已经领用或者已经使用，不能修改")}));
    EXPECT_EQ(bookValue(book, QStringLiteral("备注")).toString(), QStringLiteral("改过"));
}

TEST_P(StockInTest, TheListShowsTheLatestRequisitionAndFiltersExactly)
{
    const auto book = [&](const QString &number, const QString &type = QStringLiteral("04")) {
        BookEntry e = typed(number, type);
        return save(e);
    };
    // Typed numbers of different lengths ("9", "10") test the list order; A2 to A6 get different
    // requisition and state histories below.
    book(QStringLiteral("10"));
    book(QStringLiteral("9"));
    book(QStringLiteral("A2"));
    book(QStringLiteral("A3"));
    book(QStringLiteral("A4"));
    book(QStringLiteral("A5"));
    book(QStringLiteral("A6"));
    book(QStringLiteral("B1"), QStringLiteral("03"));
    book(QStringLiteral("Z1"), QStringLiteral("ZS01"));
    // A2 was requisitioned and returned, then requisitioned again and is still out. A3 has two
    // requisitions on the same day. A4 is written off with a tax deregistration date, and A5 is
    // only written off. A6 gets a new stock-in time, range and machine.
    requisition(QStringLiteral("PL-1"), QStringLiteral("A2"), QDate(2026, 3, 1), QDate(2026, 4, 1));
    requisition(QStringLiteral("PL-2"), QStringLiteral("A2"), QDate(2026, 5, 1));
    requisition(QStringLiteral("PL-3"), QStringLiteral("A3"), QDate(2026, 2, 1));
    requisition(QStringLiteral("PL-4"), QStringLiteral("A3"), QDate(2026, 2, 1));
    db().execute(QStringLiteral("UPDATE 票据入库单 SET 状态 = '核销', 税务注销日期 = ? "
                                "WHERE 入库单编号 = 'A4'"),
                 {QDate(2026, 6, 1)});
    db().execute(QStringLiteral("UPDATE 票据入库单 SET 状态 = '核销' WHERE 入库单编号 = 'A5'"));
    db().execute(QStringLiteral("UPDATE 票据入库单 SET 入库时间 = ?, 起始编号 = '0051', "
                                "终止编号 = '0100', 税控机编号 = '1' WHERE 入库单编号 = 'A6'"),
                 {QDateTime(QDate(2026, 6, 14), QTime(10, 0))});

    // Lists type "04" after the case's change and flattens each row to number, requisition date,
    // write-off date and state. A query that returns no value becomes the single entry "stopped".
    const auto list = [&](const std::function<void(BookQuery &)> &change) {
        BookQuery q;
        q.typeCode = QStringLiteral("04");
        q.typeName = QStringLiteral("收款收据");
        change(q);
        prompter.clear();
        QStringList out;
        const auto rows = logic().listBooks(group, q);
        if (!rows) {
            return QStringList({QStringLiteral("stopped")});
        }
        for (const BookListRow &r : *rows) {
            out << r.bookNumber + QLatin1Char('|') + r.requisitionDate + QLatin1Char('|') +
                       r.writeOffDate + QLatin1Char('|') + r.state;
        }
        return out;
    };
    // Shorter numbers first; the latest requisition's dates; a deregistered book.
    EXPECT_EQ(list([](BookQuery &) {}),
              QStringList({"9|||在库", "10|||在库", "A2|2026-05-01||在库", "A3|2026-02-01||在库",
                           "A3|2026-02-01||在库", "A4|||税务注销", "A5|||核销", "A6|||在库"}));
    // Never requisitioned first, then by date.
    EXPECT_EQ(list([](BookQuery &q) { q.order = BookQuery::Order::RequisitionDate; }).mid(5),
              QStringList({"A3|2026-02-01||在库", "A3|2026-02-01||在库", "A2|2026-05-01||在库"}));
    // A6's changed stock-in time puts it last under this order.
    EXPECT_EQ(list([](BookQuery &q) { q.order = BookQuery::Order::StockInDate; }).last(),
              QStringLiteral("A6|||在库"));
    // A book without a stock-in time comes first by that time, on every back end.
    db().execute(QStringLiteral("UPDATE 票据入库单 SET 入库时间 = NULL WHERE 入库单编号 = 'A5'"));
    EXPECT_EQ(list([](BookQuery &q) { q.order = BookQuery::Order::StockInDate; }).first(),
              QStringLiteral("A5|||核销"));

    const auto numbers = [&](const std::function<void(BookQuery &)> &change) {
        QStringList out;
        for (const QString &r : list(change)) {
            out << r.section(QLatin1Char('|'), 0, 0);
        }
        return out;
    };
    const auto byState = [](const char *state) {
        return [state](BookQuery &q) {
            q.byState = true;
            q.stateText = QString::fromUtf8(state);
        };
    };
    // The state filter matches the stored state, so "核销" finds A4 as well as A5. Only A4, with its
    // deregistration date, matches "税务注销". An empty state matches nothing.
    EXPECT_EQ(numbers(byState("税务注销")), QStringList({"A4"}));
    EXPECT_EQ(numbers(byState("核销")), QStringList({"A4", "A5"}));
    EXPECT_EQ(numbers(byState("")), QStringList());
    // Whole days, times of day included.
    EXPECT_EQ(numbers([](BookQuery &q) {
                  q.byDate = true;
                  q.from = q.to = QDate(2026, 6, 14);
              }),
              QStringList({"A6"}));
    // The range matches exactly, never partly.
    EXPECT_EQ(numbers([](BookQuery &q) {
                  q.byRange = true;
                  q.rangeStart = QStringLiteral("0051");
                  q.rangeEnd = QStringLiteral("0100");
              }),
              QStringList({"A6"}));
    EXPECT_EQ(numbers([](BookQuery &q) {
                  q.byRange = true;
                  q.rangeStart = QStringLiteral("0051");
                  q.rangeEnd = QStringLiteral("0099");
              }),
              QStringList());
    // The machine is given in its item text form, and only A6 has machine "1".
    EXPECT_EQ(numbers([](BookQuery &q) {
                  q.byMachine = true;
                  q.machineText = QStringLiteral("1 翠湖花园管理处");
              }),
              QStringList({"A6"}));
    // No machine chosen: the query stops silently.
    EXPECT_EQ(list([](BookQuery &q) { q.byMachine = true; }), QStringList({"stopped"}));
    EXPECT_TRUE(prompter.entries().empty());
    // A receipt number finds the group's books of every type with a 票据类型 row.
    EXPECT_EQ(numbers([](BookQuery &q) {
                  q.byReceipt = true;
                  q.receiptNumber = QStringLiteral("0001");
                  q.byState = true; // ignored
              }),
              QStringList({"9", "10", "A2", "A3", "A3", "A4", "A5", "A6", "B1"}));
    // An empty receipt number and a missing type each stop the query with one prompt.
    EXPECT_EQ(list([](BookQuery &q) { q.byReceipt = true; }), QStringList({"stopped"}));
    EXPECT_EQ(prompter.texts(), QStringList({"请输入查询的票据编号"}));
    EXPECT_EQ(list([](BookQuery &q) { q.typeCode.clear(); }), QStringList({"stopped"}));
    EXPECT_EQ(prompter.texts(), QStringList({"请选择票据类型！"}));
    // Other groups' books never show.
    BookQuery q;
    q.typeCode = QStringLiteral("04");
    // The other group has none of these books.
    EXPECT_TRUE(logic().listBooks(otherGroup, q)->empty());
}

TEST_P(StockInTest, AQuoteInEveryTypedBoxStaysInert)
{
    // The text mixes quotes with SQL. Each box must store it, and filter on it, as a literal
    // value: the book takes it as its number and remark, keeps all 50 receipts, and the filters
    // built from it match nothing.
    const QString quote = QStringLiteral("O'Neil'); DELETE FROM 票据; --");
    BookEntry e = typed(quote);
    e.remark = quote;
    const QString book = save(e);
    EXPECT_EQ(book, quote);
    EXPECT_EQ(bookValue(quote, QStringLiteral("备注")).toString(), quote);
    EXPECT_EQ(receiptsOf(quote), 50);

    BookQuery q;
    q.typeCode = QStringLiteral("04' OR '1'='1");
    EXPECT_TRUE(logic().listBooks(group, q)->empty());
    q.typeCode = QStringLiteral("04");
    q.byRange = q.byState = q.byMachine = true;
    q.rangeStart = q.rangeEnd = q.stateText = q.machineText = quote;
    EXPECT_TRUE(logic().listBooks(group, q)->empty());
    q.byReceipt = true;
    q.receiptNumber = QStringLiteral("0001' OR '1'='1");
    EXPECT_TRUE(logic().listBooks(group, q)->empty());

    e.number = quote;
    e.remark = QStringLiteral("'");
    // The edit and the delete also find the book by this number.
    ASSERT_TRUE(logic().saveEdit(e, kPost).saved);
    EXPECT_EQ(bookValue(quote, QStringLiteral("备注")).toString(), QStringLiteral("'"));
    ASSERT_TRUE(logic().deleteBook(quote, kPost));
    EXPECT_EQ(count(QStringLiteral("票据入库单")), 0);
}

TEST_P(StockInTest, TwoDesksStockingInAtOnceGetDistinctNumbers)
{
    // Each of the two desks saves one automatic book and one typed "T<i>" per step, on its own
    // connection. The automatic saves must all succeed with distinct serials. Both desks type the
    // same number, so exactly one of each pair is refused.
    constexpr int perDesk = 15;
    std::atomic<int> saved{0}, refused{0}, failures{0};
    const BookEntry base = entry();
    const std::vector<std::exception_ptr> thrown =
        test::raceDesks(scratch(), 2, [&](Database &conn, int) -> test::DeskPosting {
            return [&] {
                ScriptedPrompter p;
                StockIn s(conn, p, clock);
                for (int i = 0; i < perDesk; ++i) {
                    BookEntry e = base;
                    s.saveNew(e, kPost).saved ? ++saved : ++failures;
                    // Both desks type the same number: one gets it.
                    e.autoNumber = false;
                    e.number = QStringLiteral("T%1").arg(i);
                    s.saveNew(e, kPost).saved ? ++saved : ++refused;
                }
            };
        });
    for (const std::exception_ptr &e : thrown) {
        EXPECT_EQ(test::thrownText(e).toStdString(), "");
    }
    // 2 × 15 automatic books plus 15 typed winners give 45 saved and 15 refused.
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(refused.load(), perDesk);
    EXPECT_EQ(saved.load(), 3 * perDesk);
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT COUNT(DISTINCT 入库单编号) FROM 票据入库单")).toInt(),
        3 * perDesk);
    // Typed books store NULL serials, which COUNT(DISTINCT) ignores. 30 distinct serials with a
    // maximum of 30 means serials 1 to 30 without gaps or repeats.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(DISTINCT 流水号) FROM 票据入库单")).toInt(),
              2 * perDesk);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT MAX(流水号) FROM 票据入库单")).toInt(),
              2 * perDesk);
    // Each of the 45 books holds its full 50 receipts.
    EXPECT_EQ(count(QStringLiteral("票据")), 3 * perDesk * 50);
}

// Runs every TEST_P of the fixture once for each database kind; GetParam() tells which.
FIN_DB_TEST_SUITE(StockInTest);

} // namespace
} // namespace fin
