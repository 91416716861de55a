#include "ReimbursementFixture.h"
#include "db/Schema.h"
#include "reimbursement/BankFiles.h"
#include "reimbursement/CashierReturn.h"
#include "reimbursement/PaymentList.h"
#include "reimbursement/PendingRows.h"
#include "support/ConnectionLossChecks.h"
#include "support/ConnectionLossTexts.h"
#include "support/DesksAtOnce.h"
#include "support/FailingDatabase.h"

#include <QRegularExpression>
#include <QSqlRecord>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <map>
#include <optional>
#include <utility>

namespace fin {
namespace {

const QDate kToday(2024, 1, 15);
const QDateTime kPayTime(QDate(2024, 1, 15), QTime(14, 22, 33));

class PaymentDeskTest : public test::ReimbursementTest
{
protected:
    QStringList pendingNumbers(PayMethod m, const QString &dept = {}, const QDate &cutOff = kToday)
    {
        QStringList out;
        for (const PendingForm &f : loadPendingForms(db(), m, dept, cutOff)) {
            out << f.number;
        }
        return out;
    }

    // Every table the posting, numbering and return write, as text.
    QString snapshot()
    {
        QString out;
        for (const char *sql :
             {"SELECT 报销单ID, 凭证编号, 凭证流水号, 报销支付单编号, 财务支付确认日期, 出纳退回, "
              "出纳退回原因 "
              "FROM 报销单表 ORDER BY 报销单ID",
              "SELECT 报销支付单编号, 流水号, 金额 FROM 报销支付确认单 ORDER BY ID",
              "SELECT 报销支付单编号, 凭证编号, 金额 FROM 报销支付确认清单 ORDER BY ID",
              "SELECT 支付确认单编号 FROM 合同付款记录 ORDER BY ID"}) {
            const QString text = QString::fromUtf8(sql);
            // The columns named between SELECT and FROM.
            const qsizetype columns = text.section(QStringLiteral(" FROM "), 0, 0).count(u',') + 1;
            RowCursor q = db().query(text);
            while (q.next()) {
                for (int i = 0; i < columns; ++i) {
                    out += variantToText(q.value(i)) + QLatin1Char('|');
                }
                out += QLatin1Char('\n');
            }
        }
        return out;
    }
};

TEST_P(PaymentDeskTest, PendingListsFollowTheStatesOfAForm)
{
    auto lined = [&](const Form &f) {
        const qint64 id = addForm(f);
        addLine(id, QStringLiteral("100"), QStringLiteral("6"));
        return id;
    };
    lined({QStringLiteral("C1")});
    addForm({QStringLiteral("C2-nolines"), QStringLiteral("现金"), QStringLiteral("12")});
    lined({QStringLiteral("C3-late"), QStringLiteral("现金"), QStringLiteral("11"),
           QDate(2024, 1, 16)});
    lined({QStringLiteral("C4-cutoffday"), QStringLiteral("现金"), QStringLiteral("11"), kToday});
    Form unapproved{QStringLiteral("C5-unapproved")};
    unapproved.approved = false;
    lined(unapproved);
    Form returned{QStringLiteral("C6-returned")};
    returned.returned = 1;
    lined(returned);
    Form generated{QStringLiteral("N2-generated"), QStringLiteral("银行-网上银行")};
    generated.type = QStringLiteral("分摊自动生成");
    lined(generated);
    lined({QStringLiteral("N1"), QStringLiteral("银行-网上银行")});
    addForm({QStringLiteral("N3-nolines"), QStringLiteral("银行-网上银行")});
    lined({QStringLiteral("N4-late"), QStringLiteral("银行-网上银行"), QStringLiteral("11"),
           QDate(2024, 2, 1)});
    lined({QStringLiteral("K1-late-cheque"), QStringLiteral("银行--支票"), QStringLiteral("11"),
           QDate(2024, 3, 1)});
    lined({QStringLiteral("K2-onehyphen"), QStringLiteral("银行-支票")});
    lined({QStringLiteral("C7-nodept"), QStringLiteral("现金"), QStringLiteral("99")});
    const qint64 paid =
        lined({QStringLiteral("C8-paid"), QStringLiteral("现金"), QStringLiteral("12")});
    db().execute(QStringLiteral("UPDATE 报销单表 SET 财务支付确认日期 = ? WHERE 报销单ID = ?"),
                 {QDateTime(kToday, QTime(0, 0)), paid});

    EXPECT_EQ(pendingNumbers(PayMethod::Cash).join(','), "C1,C2-nolines,C4-cutoffday");
    EXPECT_EQ(pendingNumbers(PayMethod::Cash, QStringLiteral("12")).join(','), "C2-nolines");
    EXPECT_EQ(pendingNumbers(PayMethod::Online).join(','), "N1");
    EXPECT_EQ(pendingNumbers(PayMethod::Cheque).join(','), "K1-late-cheque");

    const PendingForm nolines =
        loadPendingForms(db(), PayMethod::Cash, QStringLiteral("12"), kToday)[0];
    EXPECT_EQ(nolines.total().toText(), "0.00");
    EXPECT_EQ(nolines.summary, "");
}

// Cheque forms are listed whatever their 报销日期; one without it comes first,
// then the oldest, on every back end.
TEST_P(PaymentDeskTest, AChequeFormWithoutAClaimDateIsListedFirst)
{
    const QString cheque = QStringLiteral("银行--支票");
    for (const auto &[number, day] : {std::pair{"K-b", QDate(2024, 1, 5)},
                                      {"K-none", QDate(2024, 1, 9)},
                                      {"K-a", QDate(2024, 1, 2)}}) {
        addLine(addForm({QString::fromLatin1(number), cheque, QStringLiteral("11"), day}),
                QStringLiteral("100"), QString());
    }
    db().execute(QStringLiteral("UPDATE 报销单表 SET 报销日期 = NULL WHERE 报销单编号 = 'K-none'"));
    EXPECT_EQ(pendingNumbers(PayMethod::Cheque).join(','), "K-none,K-a,K-b");
}

// A sibling program may store anything in 报销日期: the cheque list (every form)
// and the cash list (up to its cut-off) are in the order the engine's ORDER BY
// gives, equal days by key. On SQLite also in a table whose 报销日期 another
// program declared DATETIME (numeric: integers and reals are kept as numbers,
// a text that reads as one becomes one), with values of every storage class,
// and with the pending index of an earlier version.
TEST_P(PaymentDeskTest, ListsAreInTheEnginesOrderOfWhateverIsStoredAsTheClaimDay)
{
    const bool sqlite = db().backend() == Backend::SQLite;
    const QVariant none(QMetaType::fromType<QDateTime>());
    const QDateTime jan10(QDate(2024, 1, 10), QTime(10, 0));
    const QDateTime jan5(QDate(2024, 1, 5), QTime(9, 30));
    std::vector<QVariant> days{jan10,
                               none,
                               jan5,
                               jan10,
                               QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)),
                               none,
                               jan5,
                               QDateTime(QDate(2024, 2, 1), QTime(0, 0)),
                               jan10};
    // Written as literals (of this test), so that each keeps its class:
    // numbers (integers and reals by value, also where a double cannot hold
    // the integer), texts in other formats, blobs.
    if (sqlite) {
        for (const char *literal : {"'2024/01/05'",
                                    "20240110",
                                    "20240110.5",
                                    "'10/01/2024'",
                                    "'2024-01-10'",
                                    "1.5",
                                    "1",
                                    "'2024-01-10T10:00:00'",
                                    "''",
                                    "2",
                                    "X'0102'",
                                    "'2024年1月5日'",
                                    "'20240110x'",
                                    "CAST('2024-01-05' AS BLOB)",
                                    "-3",
                                    "-0.5",
                                    "9223372036854775807",
                                    "9223372036854775807.0",
                                    "9007199254740993",
                                    "9007199254740992.0",
                                    "'2024-01-1'",
                                    "'２０２４'",
                                    "'2024-01-05 09:30:00'",
                                    "CAST('2024-01-05x' AS BLOB)",
                                    "X''",
                                    "2.0",
                                    "'20240110'",
                                    "'2024-01-05T09:30:00'",
                                    "'  7'",
                                    "'2024-01-05 09:30:01'",
                                    "'2024-01-05 09:30:00.5'",
                                    "'2024-01-05 09:30:0'",
                                    "-9223372036854775808",
                                    "-9223372036854775809.0"}) {
            days.emplace_back(QString::fromUtf8(literal));
        }
    }
    const QString order = QStringLiteral(" ORDER BY %1, 报销单ID")
                              .arg(db().dialect().orderKey(QStringLiteral("报销日期")));
    auto engine = [&](const QString &where, const QVariantList &params) {
        QStringList out;
        RowCursor q =
            db().query(QStringLiteral("SELECT 报销单编号 FROM 报销单表") + where + order, params);
        while (q.next()) {
            out << q.value(0).toString();
        }
        return out.join(',');
    };

    for (const bool numeric : {false, true}) {
        if (numeric) {
            if (!sqlite) {
                break;
            }
            // The same table with 报销日期 declared as another program would.
            QStringList definitions;
            RowCursor q = db().query(QStringLiteral(
                "SELECT sql FROM sqlite_master WHERE tbl_name = '报销单表' AND sql IS NOT NULL"
                " ORDER BY type DESC"));
            while (q.next()) {
                definitions << q.value(0).toString();
            }
            ASSERT_TRUE(definitions[0].contains(QStringLiteral("报销日期 DATETIME_TEXT")));
            definitions[0].replace(QStringLiteral("报销日期 DATETIME_TEXT"),
                                   QStringLiteral("报销日期 DATETIME"));
            // and the pending index as databases made before it held the key.
            for (QString &sql : definitions) {
                if (sql.contains(QStringLiteral("ix_报销单_待付"))) {
                    sql = QStringLiteral(
                        "CREATE INDEX ix_报销单_待付 ON 报销单表 (付款方式, 财务支付确认日期,"
                        " 报销日期, 审批日期, 审批通过, 出纳退回, 报销单类型, 部门代号)");
                }
            }
            db().execute(QStringLiteral("DELETE FROM 报销单明细"));
            db().execute(QStringLiteral("DROP TABLE 报销单表"));
            for (const QString &sql : definitions) {
                db().execute(sql);
            }
        }
        SCOPED_TRACE(numeric ? "declared DATETIME, the earlier index" : "as made by the desk");
        // Stored in a scrambled order, so that key order is not day order.
        for (size_t i = 0; i < days.size(); ++i) {
            const size_t at = i % 2 == 0 ? i / 2 : days.size() - 1 - i / 2;
            const qint64 id = addForm({QStringLiteral("K%1").arg(at, 2, 10, QLatin1Char('0')),
                                       QStringLiteral("银行--支票")});
            addLine(id, QStringLiteral("100"), QString());
            const QVariant &day = days[at];
            if (day.typeId() == QMetaType::QString) {
                db().execute(QStringLiteral("UPDATE 报销单表 SET 报销日期 = %1 WHERE 报销单ID = ?")
                                 .arg(day.toString()),
                             {id});
            } else {
                db().execute(QStringLiteral("UPDATE 报销单表 SET 报销日期 = ? WHERE 报销单ID = ?"),
                             {day, id});
            }
        }
        if (sqlite) {
            EXPECT_EQ(
                db().scalar(QStringLiteral("SELECT COUNT(DISTINCT typeof(报销日期)) FROM 报销单表"))
                    .toInt(),
                numeric ? 5 : 3);
        }
        EXPECT_EQ(pendingNumbers(PayMethod::Cheque).join(','), engine({}, {}));
        db().execute(QStringLiteral("UPDATE 报销单表 SET 付款方式 = '现金'"));
        for (const QDate &cutOff : {QDate(2024, 1, 10), QDate(2024, 1, 4)}) {
            SCOPED_TRACE(cutOff.toString(Qt::ISODate).toStdString());
            EXPECT_EQ(pendingNumbers(PayMethod::Cash, {}, cutOff).join(','),
                      engine(QStringLiteral(" WHERE 报销日期 < ?"),
                             {QDateTime(cutOff.addDays(1), QTime(0, 0))}));
        }
    }
}

// PostgreSQL orders 报销日期 by its type: the desk orders the forms read by key
// where it can tell the engine's order from the values, and leaves the list to
// the engine where it cannot.
TEST_P(PaymentDeskTest, APostgresListIsInTheEnginesOrderOfItsClaimDays)
{
    if (db().backend() != Backend::PostgreSQL) {
        GTEST_SKIP() << "the order of SQLite's stored values is checked above";
    }
    // Literals of the engine: equal values, times a microsecond apart,
    // fractions of different lengths, NULLs, both infinities, the first and
    // the last day of four-digit years.
    const std::vector<const char *> plain = {"'2024-01-05 09:30:00'",
                                             "'2024-01-05 09:30:00.5'",
                                             "NULL",
                                             "'2024-01-05 09:30:00.25'",
                                             "'infinity'",
                                             "'2024-01-05 09:30:00.000001'",
                                             "'2024-01-05'",
                                             "'-infinity'",
                                             "'0001-01-01'",
                                             "'9999-12-31 23:59:59.999999'",
                                             "'2024-01-05 09:30:00'",
                                             "'1999-12-31 23:59:59'",
                                             "NULL",
                                             "'2024-01-04 23:59:59.999999'"};
    // Years whose texts do not order by their bytes.
    const std::vector<const char *> farYears = {"'0044-03-15 BC'", "'10000-01-01'",
                                                "'0001-12-31 23:59:59 BC'", "'2024-01-05'"};
    // The hour New York's clocks go back: written there, the later instant
    // comes first by its bytes ("01:00:00-05" after "01:30:00-04").
    const std::vector<const char *> clocksBack = {"'2024-11-03 06:00:00+00'",
                                                  "'2024-11-03 05:30:00+00'"};
    const QString schema = db().scalar(QStringLiteral("SELECT current_schema()")).toString();
    const struct
    {
        const char *what;
        // Of the table or the session, before the forms are added.
        std::vector<const char *> changes;
        std::vector<const char *> more; // days beside the plain ones
        bool desksOrder;                // else the engine's ORDER BY
        // Another program's, once the desk has looked at the column.
        const char *beforeLines = nullptr;
    } passes[] = {
        {"timestamps", {}, {}, true},
        {"timestamps of years before 1 and after 9999", {}, farYears, false},
        {"dates", {"ALTER TABLE 报销单表 ALTER COLUMN 报销日期 TYPE DATE"}, {}, true},
        {"timestamps with time zone",
         {"ALTER TABLE 报销单表 ALTER COLUMN 报销日期 TYPE TIMESTAMP WITH TIME ZONE"},
         {},
         false},
        {"days written in another style", {"SET DateStyle TO 'SQL, DMY'"}, {}, false},
        // Another program's type named date, in a schema the session looks in
        // before the system's.
        {"timestamps with time zone of a type named date",
         {"CREATE DOMAIN %1.date AS TIMESTAMP WITH TIME ZONE", "SET search_path TO %1, pg_catalog",
          "SET TimeZone TO 'America/New_York'",
          "ALTER TABLE 报销单表 ALTER COLUMN 报销日期 TYPE date"},
         clocksBack,
         false},
        // The days of the hour the clocks go back are UTC's, the others New
        // York's.
        {"timestamps made timestamps with time zone while the list is read",
         {"SET TimeZone TO 'America/New_York'"},
         clocksBack,
         false,
         "ALTER TABLE 报销单表 ALTER COLUMN 报销日期 TYPE TIMESTAMP WITH TIME ZONE"
         " USING 报销日期 AT TIME ZONE CASE WHEN 报销日期 >= '2024-11-03'"
         " AND 报销日期 < '2024-11-04' THEN 'UTC' ELSE 'America/New_York' END"},
    };
    const auto engine = [&](const QString &where, const QVariantList &params) {
        QStringList out;
        RowCursor q = db().query(QStringLiteral("SELECT 报销单编号 FROM 报销单表") + where +
                                     QStringLiteral(" ORDER BY 报销日期 NULLS FIRST, 报销单ID"),
                                 params);
        while (q.next()) {
            out << q.value(0).toString();
        }
        return out.join(',');
    };
    for (const auto &pass : passes) {
        SCOPED_TRACE(pass.what);
        db().execute(QStringLiteral("DELETE FROM 报销单明细"));
        db().execute(QStringLiteral("DELETE FROM 报销单表"));
        db().execute(QStringLiteral("SET search_path TO ") + schema);
        db().execute(QStringLiteral("RESET TimeZone"));
        db().execute(QStringLiteral("RESET DateStyle"));
        db().execute(QStringLiteral("ALTER TABLE 报销单表 ALTER COLUMN 报销日期 TYPE TIMESTAMP"));
        for (const char *change : pass.changes) {
            db().execute(QString::fromUtf8(change).replace(QStringLiteral("%1"), schema));
        }
        std::vector<const char *> days = plain;
        days.insert(days.end(), pass.more.begin(), pass.more.end());
        // Added in a scrambled order, so that key order is not day order.
        for (size_t i = 0; i < days.size(); ++i) {
            const size_t at = i % 2 == 0 ? i / 2 : days.size() - 1 - i / 2;
            const qint64 id = addForm({QStringLiteral("P%1").arg(at, 2, 10, QLatin1Char('0')),
                                       QStringLiteral("银行--支票")});
            addLine(id, QStringLiteral("100"), QString());
            db().execute(QStringLiteral("UPDATE 报销单表 SET 报销日期 = %1 WHERE 报销单ID = ?")
                             .arg(QString::fromUtf8(days[at])),
                         {id});
        }
        test::FailingDatabase watched(db(), 0);
        bool engineOrdered = false;
        const char *beforeLines = pass.beforeLines;
        watched.beforeStatement = [&](const QString &sql) {
            engineOrdered = engineOrdered || sql.contains(QStringLiteral("ORDER BY f.报销日期"));
            if (beforeLines && sql.contains(QStringLiteral("LEFT JOIN 报销单明细"))) {
                db().execute(QString::fromUtf8(std::exchange(beforeLines, nullptr)));
            }
        };
        QStringList numbers;
        std::map<QString, QDate> shown;
        for (const PendingForm &f : loadPendingForms(watched, PayMethod::Cheque, {}, kToday)) {
            numbers << f.number;
            shown[f.number] = f.formDate;
        }
        EXPECT_EQ(numbers.join(','), engine({}, {}));
        EXPECT_EQ(engineOrdered, !pass.desksOrder);
        if (pass.desksOrder) {
            // The days shown are those the engine's own statement shows.
            RowCursor q =
                db().query(QStringLiteral("SELECT 报销单编号, %1 FROM 报销单表")
                               .arg(db().dialect().dateTextIso(QStringLiteral("报销日期"))));
            while (q.next()) {
                SCOPED_TRACE(q.value(0).toString().toStdString());
                EXPECT_EQ(shown[q.value(0).toString()],
                          QDate::fromString(q.value(1).toString(), Qt::ISODate));
            }
        }
        // The cash list, up to a cut-off day.
        db().execute(QStringLiteral("UPDATE 报销单表 SET 付款方式 = '现金'"));
        const QDate cutOff(2024, 1, 5);
        EXPECT_EQ(pendingNumbers(PayMethod::Cash, {}, cutOff).join(','),
                  engine(QStringLiteral(" WHERE 报销日期 < ?"),
                         {QDateTime(cutOff.addDays(1), QTime(0, 0))}));
    }
}

TEST_P(PaymentDeskTest, AListReadWhileAnotherDeskChangesFormsIsTheFormsAsTheyNowStand)
{
    // Forms on three days, in keys out of day order; C has no lines; L waits
    // for approval.
    const struct
    {
        const char *number;
        QDate day;
        bool lines;
    } forms[] = {{"A", QDate(2024, 1, 9), true},  {"B", QDate(2024, 1, 5), true},
                 {"C", QDate(2024, 1, 7), false}, {"D", QDate(2024, 1, 5), true},
                 {"E", QDate(2024, 1, 9), true},  {"L", QDate(2024, 1, 6), true}};
    for (const auto &f : forms) {
        const qint64 id = addForm(
            {QString::fromUtf8(f.number), QStringLiteral("现金"), QStringLiteral("11"), f.day});
        if (f.lines) {
            addLine(id, QStringLiteral("10"), QStringLiteral("1"));
        }
    }
    db().execute(QStringLiteral("UPDATE 报销单表 SET 审批通过 = 0 WHERE 报销单编号 = 'L'"));
    const auto listed = [&](Database &from) {
        QStringList out;
        for (const PendingForm &f : loadPendingForms(from, PayMethod::Cash, {}, kToday)) {
            out << QStringList{f.number, f.formDate.toString(Qt::ISODate), f.amount.toText(),
                               f.hasLines ? QStringLiteral("lines") : QStringLiteral("none")}
                       .join(':');
        }
        return out.join(' ');
    };
    ASSERT_EQ(listed(db()), "B:2024-01-05:10.00:lines D:2024-01-05:10.00:lines "
                            "C:2024-01-07:0.00:none A:2024-01-09:10.00:lines "
                            "E:2024-01-09:10.00:lines");

    // What another desk saves between the list's statements.
    const struct
    {
        const char *what;
        const char *change;
        QDateTime to = {}; // the change's value
    } cases[] = {
        {"a form approved", "UPDATE 报销单表 SET 审批通过 = 1 WHERE 报销单编号 = 'L'"},
        // B is then later than D on their day.
        {"a form's time moved within its day",
         "UPDATE 报销单表 SET 报销日期 = ? WHERE 报销单编号 = 'B'",
         QDateTime(QDate(2024, 1, 5), QTime(11, 0))},
        {"a form paid", "UPDATE 报销单表 SET 财务支付确认日期 = 报销日期 WHERE 报销单编号 = 'D'"},
        {"a form's day moved", "UPDATE 报销单表 SET 报销日期 = ? WHERE 报销单编号 = 'A'",
         QDateTime(QDate(2024, 1, 4), QTime(8, 0))},
        // Its line has no 摘要: the first line's 摘要 the forms statement
        // reads cannot tell it either.
        {"a form given its first line",
         "INSERT INTO 报销单明细 (报销单ID, 金额, 税额) SELECT 报销单ID, 7, 1 FROM 报销单表"
         " WHERE 报销单编号 = 'C'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test::FailingDatabase between(db(), 0);
        int statements = 0;
        between.beforeStatement = [&](const QString &sql) {
            // The first statement that reads 报销单编号 is the forms'.
            if (sql.contains(QStringLiteral("f.报销单编号")) && statements++ == 0) {
                db().execute(QString::fromUtf8(c.change),
                             c.to.isValid() ? QVariantList{c.to} : QVariantList{});
            }
        };
        const QString whileChanged = listed(between);
        ASSERT_GE(statements, 1);
        EXPECT_EQ(whileChanged, listed(db()));
    }
    EXPECT_EQ(listed(db()), "A:2024-01-04:10.00:lines B:2024-01-05:10.00:lines "
                            "L:2024-01-06:10.00:lines C:2024-01-07:7.00:lines "
                            "E:2024-01-09:10.00:lines");
}

TEST_P(PaymentDeskTest, StoredDayTextsShowTheirDayOrAsAnyOtherStoredValue)
{
    if (db().backend() != Backend::SQLite) {
        GTEST_SKIP() << "the day columns hold only days and times here";
    }
    // Days read straight from the stored text, and texts that only look like
    // one: those show as any other stored value does. The cheque list has no
    // cut-off day, so every form is listed.
    const struct
    {
        const char *stored;
        QDate day; // invalid: as variantToDateTime reads the text
    } cases[] = {
        {"2024-02-29 10:00:00", QDate(2024, 2, 29)},
        {"2000-02-29", QDate(2000, 2, 29)},
        {"0001-01-01 00:00:00", QDate(1, 1, 1)},
        {"9999-12-31T23:59:59.999", QDate(9999, 12, 31)},
        {"1970-01-01", QDate(1970, 1, 1)},
        {"1582-10-10", QDate(1582, 10, 10)},
        {"2024-03-01 00:00:00", QDate(2024, 3, 1)},
        {"2024-12-31 23:59:59", QDate(2024, 12, 31)},
        {"2023-02-29", {}},
        {"1900-02-29 10:00:00", {}},
        {"2024-04-31", {}},
        {"2024-13-01", {}},
        {"2024-00-10", {}},
        {"2024-01-00", {}},
        {"0000-03-01", {}},
        {"2024-06-15 24:00:00", {}},
        {"2024-06-15 10:60:00", {}},
        {"2024-06-15 10:00:60", {}},
        {"2024-06-15x10:00:00", {}},
        {"2024-6-15", {}},
        {"2024/06/15", {}},
        {"２０２４-06-15", {}},
        {"２０２４-06-15 10:00:00", {}},
        {"20x4-06-15", {}},
        {"-024-06-15 10:00:00", {}},
    };
    std::map<QString, QString> expected;
    for (const auto &c : cases) {
        const QString stored = QString::fromUtf8(c.stored);
        const qint64 id = addForm({stored, QStringLiteral("银行--支票"), QStringLiteral("11")});
        addLine(id, QStringLiteral("10"), QStringLiteral("1"));
        db().execute(
            QStringLiteral("UPDATE 报销单表 SET 报销日期 = ?, 审批日期 = ? WHERE 报销单ID = ?"),
            {stored, stored, id});
        const QDate day = c.day.isValid() ? c.day : variantToDateTime(QVariant(stored)).date();
        expected[stored] = day.toString(QStringLiteral("yyyy-MM-dd"));
    }
    for (const PendingForm &f : loadPendingForms(db(), PayMethod::Cheque, {}, kToday)) {
        SCOPED_TRACE(f.number.toStdString());
        ASSERT_TRUE(expected.count(f.number));
        // Compared as the list shows them (an ISO text has no year before 1).
        EXPECT_EQ(f.formDate.toString(QStringLiteral("yyyy-MM-dd")), expected[f.number]);
        EXPECT_EQ(f.approvalDate.toString(QStringLiteral("yyyy-MM-dd")), expected[f.number]);
        expected.erase(f.number);
    }
    EXPECT_TRUE(expected.empty());
}

TEST_P(PaymentDeskTest, AFormOfADepartmentCodeTwoDepartmentsShareIsListedUnderBoth)
{
    // 职能部门new as another program may have made it: codes not kept apart.
    db().execute(QStringLiteral("CREATE TABLE 部门副本 AS SELECT * FROM 职能部门new"));
    db().execute(QStringLiteral("DROP TABLE 职能部门new"));
    db().execute(QStringLiteral("ALTER TABLE 部门副本 RENAME TO 职能部门new"));
    db().execute(QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称)"
                                " VALUES ('11', '同号部门')"));
    for (const char *number : {"B", "A", "C"}) {
        const qint64 id = addForm({QString::fromUtf8(number), QStringLiteral("现金"),
                                   QStringLiteral("11"), QDate(2024, 1, number[0] == 'A' ? 3 : 9)});
        addLine(id, QStringLiteral("10"), {});
    }
    QStringList numbers;
    QStringList departments;
    for (const PendingForm &f : loadPendingForms(db(), PayMethod::Cash, {}, kToday)) {
        numbers << f.number;
        departments << f.department();
    }
    EXPECT_EQ(numbers.join(','), "A,A,B,B,C,C");
    EXPECT_EQ(departments.count(QStringLiteral("同号部门")), 3);
}

TEST_P(PaymentDeskTest, EachRowOfAFormListedUnderTwoDepartmentsShowsThatForm)
{
    // Both rows of a form of a shared code show its own voucher, first 摘要,
    // days and amounts (a mark too), one under each department; a form of a
    // code of its own once, in its place by day.
    db().execute(QStringLiteral("CREATE TABLE 部门副本 AS SELECT * FROM 职能部门new"));
    db().execute(QStringLiteral("DROP TABLE 职能部门new"));
    db().execute(QStringLiteral("ALTER TABLE 部门副本 RENAME TO 职能部门new"));
    db().execute(QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称)"
                                " VALUES ('11', '同号部门')"));
    Form a{QStringLiteral("A"), QStringLiteral("现金"), QStringLiteral("11"), QDate(2024, 1, 3)};
    a.voucher = QStringLiteral("oA");
    addLine(addForm(a), QStringLiteral("10"), QStringLiteral("1"), QStringLiteral("甲"));
    const qint64 b = addForm(
        {QStringLiteral("B"), QStringLiteral("现金"), QStringLiteral("11"), QDate(2024, 1, 9)});
    addLine(b, QStringLiteral("-5"), {}, QStringLiteral("乙"));
    addLine(b, QStringLiteral("1"), {}, QStringLiteral("乙二"));
    Form c{QStringLiteral("C"), QStringLiteral("现金"), QStringLiteral("11"), QDate(2024, 1, 9)};
    c.voucher = QStringLiteral("oC");
    addForm(c);
    addLine(addForm({QStringLiteral("D"), QStringLiteral("现金"), QStringLiteral("12"),
                     QDate(2024, 1, 5)}),
            QStringLiteral("2"), {}, QStringLiteral("丁"));

    // 凭证编号|摘要|报销日期|批准日期|报销金额|税额|合计金额 and 报销单编号.
    const QString rowA = QStringLiteral("oA|甲|2024-01-03|2024-01-03|10.00|1.00|11.00|A");
    const QString rowB = QStringLiteral("|乙|2024-01-09|2024-01-09|-4.00|0.00|有误：-4.00|B");
    const QString rowC = QStringLiteral("oC||2024-01-09|2024-01-09|0.00|0.00|0.00|C");
    const QStringList expected{
        rowA, rowA, QStringLiteral("|丁|2024-01-05|2024-01-05|2.00|0.00|2.00|D"), rowB, rowB,
        rowC, rowC};
    const PendingList forms = loadPendingForms(db(), PayMethod::Cash, {}, kToday);
    QStringList shown;
    std::map<QString, QStringList> departments;
    for (size_t r = 0; r < forms.size(); ++r) {
        const QStringList cells = pendingRowCells(PayMethod::Cash, int(r) + 1, forms[r]);
        shown << (cells.mid(3, 7) << cells[16]).join(QLatin1Char('|'));
        departments[cells[16]] << cells[10];
        EXPECT_EQ(forms.id(r), forms[r].id);
        EXPECT_EQ(forms.total(r), forms[r].total());
    }
    EXPECT_EQ(shown, expected);
    // Each form counts once in a total, whichever of its rows are taken.
    EXPECT_EQ(forms.totalOfForms([](size_t) { return true; }),
              Money::fromText(QStringLiteral("13")));
    EXPECT_EQ(forms.totalOfForms([](size_t r) { return r != 0; }),
              Money::fromText(QStringLiteral("13")));
    EXPECT_EQ(forms.totalOfForms([](size_t r) { return r < 2; }),
              Money::fromText(QStringLiteral("11")));
    EXPECT_EQ(forms.totalOfForms([](size_t r) { return r == 2; }),
              Money::fromText(QStringLiteral("2")));
    EXPECT_TRUE(forms.listedTwice(0) && forms.listedTwice(1) && forms.listedTwice(6));
    EXPECT_FALSE(forms.listedTwice(2));
    for (const char *number : {"A", "B", "C"}) {
        QStringList both = departments[QString::fromUtf8(number)];
        both.sort();
        EXPECT_EQ(both, (QStringList{QStringLiteral("同号部门"), QStringLiteral("翠湖花园管理处")}))
            << number;
    }
}

// The list as the engine's own statement gives it: the forms statement that
// orders by 报销日期 and key, each form's lines added up as stored. Every
// column a user reads, so that a form in a wrong place, with another form's
// amount or texts, or left out shows.
TEST_P(PaymentDeskTest, TheListIsTheEnginesOnHostileStoredData)
{
    const bool sqlite = db().backend() == Backend::SQLite;
    struct Case
    {
        const char *number;
        const char *method;
        const char *dept;
        const char *day;                      // a literal, on SQLite; else the default day
        std::vector<const char *> amounts;    // literals, one a line
        std::optional<qint64> id;             // 报销单ID given on SQLite
        std::vector<const char *> taxes = {}; // literals of the first lines' 税额
    };
    const char *cash = "现金";
    const char *cheque = "银行--支票";
    const char *online = "银行-网上银行";
    const std::vector<Case> cases = {
        {"H01", cash, "11", "'2024-01-05 10:00:00'", {"'10'", "2.5"}, {}},
        {"H02", cash, "11", "'2024-01-05 10:00:00'", {}, {}},
        {"H03", cash, "12", "NULL", {"7"}, {}},
        {"H04", cash, "99", "'2024-01-03 10:00:00'", {"'1'"}, {}},
        {"H05", cash, "11", "20240105", {"X'31'"}, {}},
        {"H06", cash, "11", "'2024-01-05 10:00:00'", {"'99999999999999'", "'900000000000000'"}, {}},
        {"H07", cash, "12", "1.5", {"1e300"}, {}},
        {"H08", cash, "11", "X'0102'", {"NULL", "NULL"}, {}},
        {"H09", cash, "11", "'2024-01-04'", {"'abc'", "'3'"}, {}},
        {"H10", cash, "11", "'2024-01-05 10:00:00'", {"'0.015'"}, -7},
        {"H11", cash, "11", "'2024-01-05 10:00:00'", {"'4'"}, {}},
        {"H12", cash, "12", "'2024-01-09 10:00:00'", {}, 4000000000000},
        {"H13", cash, "11", "''", {"'5'"}, 0},
        {"H14", cash, "11", "'2024-01-20 10:00:00'", {"'6'"}, {}},
        {"H15", cheque, "11", "NULL", {}, {}},
        {"H16", cheque, "11", "'2024-03-01 10:00:00'", {"'8'"}, {}},
        {"H17", cheque, "12", "-3", {"'9'"}, {}},
        {"H18", online, "11", "'2024-01-02 10:00:00'", {"'1.5'"}, {}},
        {"H19", online, "11", "'2024-01-02 10:00:00'", {}, {}},
        {"H20", online, "99", "'2024-01-01 10:00:00'", {"'2'"}, {}},
        {"H21", cash, "11", "'2024-01-05 10:00:00'", {"'1'", "'abc'", "'2'"}, {}},
        {"H22", cash, "12", "'2024-01-05 10:00:00'", {"500000000000000", "500000000000000"}, {}},
        {"H23", cash, "11", "'2024-01-04'", {"2.5", "'7.25'", "1e300"}, {}},
        {"H24", cash, "11", "'2024-01-04'", {"-922337203685477", "-0.5807", "'-0.0001'"}, {}},
        // Taxes of every kind, beside amounts that read.
        {"H25",
         cash,
         "11",
         "'2024-01-05 10:00:00'",
         {"'1,860'", "' 7 '", "'１２'"},
         {},
         {"''", "NULL", "X'31'"}},
        {"H26", cash, "12", "'2024-01-04'", {"'3'", "'4'"}, {}, {"'abc'", "1e300"}},
        {"H27",
         cash,
         "11",
         "'2024-01-04'",
         {"123456789012.34", "-1e11", "99999999999.99995"},
         {},
         {"1e-300", "-1e-300", "-0.0"}},
        {"H28", cash, "11", "'2024-01-06'", {"1", "2"}, {}, {"500000000000000", "500000000000000"}},
        {"H29",
         cash,
         "12",
         "'2024-01-06'",
         {"CAST(X'EFBBBF35' AS TEXT)", "'0.00005'"},
         {},
         {"'-0.00005'", "9223372036854775807"}},
        {"H30",
         cash,
         "11",
         "'2024-01-06'",
         {"-922337203685477", "-0.5807"},
         {},
         {"922337203685477", "0.5807"}},
        {"H31", cash, "11", "'２０２４-01-05'", {"0.0001"}, {}, {"'-0'"}},
        {"H32", cash, "11", "CAST(X'EFBBBF' AS TEXT) || '2024-01-05'", {"1"}, {}},
        // Days that stay numbers where the column keeps what it is given:
        // equal values of both classes, both zeros, beyond 2^53 and 2^63.
        {"H33", cash, "11", "5", {"1"}, {}},
        {"H34", cash, "12", "5.0", {"1"}, {}},
        {"H35", cash, "11", "-0.0", {"1"}, {}},
        {"H36", cash, "11", "0", {"1"}, {}},
        {"H37", cash, "12", "5", {}, {}},
        {"H38", cash, "11", "0.0", {"1"}, {}},
        {"H39", cash, "11", "9007199254740993", {"1"}, {}},
        {"H40", cash, "12", "9007199254740992.0", {"1"}, {}},
        {"H41", cash, "11", "9007199254740992", {"1"}, {}},
        {"H42", cash, "11", "-9223372036854775808", {"1"}, {}},
        {"H43", cash, "11", "-9223372036854775808.0", {"1"}, {}},
        {"H44", cash, "12", "1e19", {"1"}, {}},
        {"H45", cheque, "11", "5.0", {"1"}, {}},
        {"H46", cheque, "12", "5", {"1"}, {}},
    };
    // On SQLite a second time with the claim day's column declared without
    // affinity, as another program may have made it: it keeps numbers as
    // numbers.
    for (const bool dayKeepsNumbers : {false, true}) {
        if (dayKeepsNumbers) {
            if (!sqlite) {
                break;
            }
            db().execute(QStringLiteral("DELETE FROM 报销单明细"));
            db().execute(QStringLiteral("DELETE FROM 报销单表"));
            db().execute(QStringLiteral("PRAGMA writable_schema = ON"));
            ASSERT_EQ(db().execute(QStringLiteral(
                          "UPDATE sqlite_schema SET sql = replace(sql, '报销日期 DATETIME_TEXT',"
                          " '报销日期 BLOB') WHERE name = '报销单表'")),
                      1);
            db().execute(QStringLiteral("PRAGMA writable_schema = RESET"));
        }
        SCOPED_TRACE(dayKeepsNumbers ? "day column without affinity" : "day column as made");
        std::vector<qint64> ids;
        for (const Case &c : cases) {
            Form form{QString::fromUtf8(c.number), QString::fromUtf8(c.method),
                      QString::fromUtf8(c.dept)};
            form.payee = QStringLiteral("收款%1").arg(QString::fromUtf8(c.number));
            qint64 id = addForm(form);
            if (sqlite && c.id) {
                db().execute(QStringLiteral("UPDATE 报销单表 SET 报销单ID = ? WHERE 报销单ID = ?"),
                             {*c.id, id});
                id = *c.id;
            }
            if (sqlite) {
                db().execute(QStringLiteral("UPDATE 报销单表 SET 报销日期 = %1 WHERE 报销单ID = ?")
                                 .arg(QString::fromUtf8(c.day)),
                             {id});
            }
            ids.push_back(id);
        }
        // The lines written a round at a time, each form's next line after
        // every other form's: where the engine reads them as written
        // (PostgreSQL), a form's lines come in runs that the desk merges. A
        // plain decimal below 10^15 is stored on every engine.
        static const QRegularExpression plain(QStringLiteral("^'?-?[0-9]{1,15}(\\.[0-9]+)?'?$"));
        const auto stored = [&](const char *literal) {
            const QString text = QString::fromUtf8(literal);
            return sqlite || plain.match(text).hasMatch() ? text : QStringLiteral("1");
        };
        for (size_t i = 0;; ++i) {
            bool more = false;
            for (size_t at = 0; at < cases.size(); ++at) {
                const Case &c = cases[at];
                if (i >= c.amounts.size()) {
                    continue;
                }
                more = true;
                const qint64 line =
                    addLine(ids[at], QStringLiteral("1"), QStringLiteral("1"),
                            QStringLiteral("摘要%1").arg(QString::fromUtf8(c.number)));
                db().execute(
                    QStringLiteral("UPDATE 报销单明细 SET 金额 = %1, 税额 = %2 WHERE ID = ?")
                        .arg(stored(c.amounts[i]), stored(i < c.taxes.size() ? c.taxes[i] : "1")),
                    {line});
            }
            if (!more) {
                break;
            }
        }
        if (dayKeepsNumbers) {
            ASSERT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 报销单表"
                                                 " WHERE typeof(报销日期) IN ('integer', 'real')"))
                          .toInt(),
                      17);
        }
        const auto row = [](const QString &number, const QString &amount, const QString &tax,
                            const QString &department, const QString &payee, const QString &summary,
                            bool hasLines) {
            return QStringList{number,
                               amount,
                               tax,
                               department,
                               payee,
                               summary,
                               hasLines ? QStringLiteral("lines") : QStringLiteral("none")}
                .join(QLatin1Char('|'));
        };
        // PostgreSQL kept from its indexes reads the lines as written: out of
        // key order, each form's in runs.
        const QStringList scans{QStringLiteral("indexscan"), QStringLiteral("indexonlyscan"),
                                QStringLiteral("bitmapscan")};
        for (const QString &scan : scans) {
            if (!sqlite) {
                db().execute(QStringLiteral("SET enable_%1 = off").arg(scan));
            }
        }
        const auto engine = [&](PayMethod m, const QString &dept, const QDate &cutOff) {
            const PendingStatements s =
                pendingStatements(db(), m, dept, cutOff, PendingOrder::Engine);
            EXPECT_EQ(s.linesDay, -1);
            // Read whole before the lines are (a PostgreSQL connection runs one
            // statement at a time).
            std::vector<QVariantList> forms;
            RowCursor all = db().query(s.forms, s.params);
            while (all.next()) {
                QVariantList &form = forms.emplace_back();
                for (int i = 0; i < 9; ++i) {
                    form << all.value(i);
                }
            }
            QStringList out;
            for (const QVariantList &q : forms) {
                MoneySum amount;
                MoneySum tax;
                RowCursor lines = db().query(
                    QStringLiteral("SELECT 金额, 税额 FROM 报销单明细 WHERE 报销单ID = ?"), {q[0]});
                // Each line in whole cents, as the form's detail shows it.
                while (lines.next()) {
                    amount.addInCents(lines.value(0));
                    tax.addInCents(lines.value(1));
                }
                if (amount.count() == 0 && m != PayMethod::Cash) {
                    continue;
                }
                bool readable = amount.isReadable() && tax.isReadable();
                if (readable) {
                    try {
                        (void)(amount.value().roundedToCents() + tax.value().roundedToCents());
                    } catch (const AmountError &) {
                        readable = false;
                    }
                }
                out << row(q[1].toString(), readable ? amount.value().toText() : amount.text(),
                           readable ? tax.value().toText() : tax.text(), q[6].toString(),
                           q[8].toString(), amount.count() ? q[7].toString() : QString(),
                           amount.count() != 0);
            }
            return out.join(QLatin1Char('\n')).toStdString();
        };
        const auto desk = [&](PayMethod m, const QString &dept, const QDate &cutOff) {
            // On SQLite the desk puts the forms in their places itself.
            test::FailingDatabase watched(db(), 0);
            watched.beforeStatement = [&](const QString &sql) {
                EXPECT_FALSE(sqlite && sql.contains(QStringLiteral("ORDER BY f.报销日期")))
                    << "re-read";
            };
            QStringList out;
            for (const PendingForm &f : loadPendingForms(watched, m, dept, cutOff)) {
                out << row(f.number, f.marked ? f.marked->amount : f.amount.toText(),
                           f.marked ? f.marked->tax : f.tax.toText(), f.department(), f.payee(),
                           f.summary, f.hasLines);
            }
            return out.join(QLatin1Char('\n')).toStdString();
        };
        for (const PayMethod m : {PayMethod::Cash, PayMethod::Cheque, PayMethod::Online}) {
            for (const char *dept : {"", "11", "12", "99", "77"}) {
                for (const QDate &cutOff : {kToday, QDate(2024, 1, 4), QDate(2023, 1, 1)}) {
                    SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                                     .arg(int(m))
                                     .arg(QString::fromUtf8(dept), cutOff.toString(Qt::ISODate))
                                     .toStdString());
                    EXPECT_EQ(desk(m, QString::fromUtf8(dept), cutOff),
                              engine(m, QString::fromUtf8(dept), cutOff));
                }
            }
        }
        // The list of one form, and of none.
        db().execute(QStringLiteral("UPDATE 报销单表 SET 出纳退回 = 1 WHERE 报销单编号 <> 'H16'"));
        EXPECT_EQ(desk(PayMethod::Cheque, {}, kToday), engine(PayMethod::Cheque, {}, kToday));
        EXPECT_EQ(desk(PayMethod::Cash, {}, kToday), "");
        for (const QString &scan : scans) {
            if (!sqlite) {
                db().execute(QStringLiteral("RESET enable_%1").arg(scan));
            }
        }
    }
}

// Another desk approves a form, or gives a form without lines its first line,
// between the list's statements, on every back end: the list shows the form
// with its lines and amount, or not at all; never with no lines and 0.00.
TEST_P(PaymentDeskTest, AFormThatBecomesPendingWhileTheListIsReadIsNeverListedWithoutItsLines)
{
    const qint64 waiting = addForm({QStringLiteral("L")});
    addLine(waiting, QStringLiteral("10"), QStringLiteral("1"));
    db().execute(QStringLiteral("UPDATE 报销单表 SET 审批通过 = 0 WHERE 报销单ID = ?"), {waiting});
    addLine(addForm({QStringLiteral("A")}), QStringLiteral("5"), QStringLiteral("0"));
    const auto listed = [&](Database &from, PayMethod m) {
        QStringList out;
        for (const PendingForm &f : loadPendingForms(from, m, {}, kToday)) {
            out << QStringList{f.number, f.amount.toText(),
                               f.hasLines ? QStringLiteral("lines") : QStringLiteral("none")}
                       .join(':');
        }
        return out.join(' ');
    };
    for (const PayMethod m : {PayMethod::Cash, PayMethod::Online}) {
        SCOPED_TRACE(int(m));
        const QString method = payMethodInfo(m).formMethod;
        db().execute(
            QStringLiteral("UPDATE 报销单表 SET 付款方式 = ?, 审批通过 = 0 WHERE 报销单ID = ?"),
            {method, waiting});
        db().execute(QStringLiteral("UPDATE 报销单表 SET 付款方式 = ?"), {method});
        const QString before = listed(db(), m);
        ASSERT_EQ(before, "A:5.00:lines");
        test::FailingDatabase between(db(), 0);
        int forms = 0;
        between.beforeStatement = [&](const QString &sql) {
            // The statement that reads 报销单编号 is the forms'.
            if (sql.contains(QStringLiteral("f.报销单编号")) && forms++ == 0) {
                db().execute(QStringLiteral("UPDATE 报销单表 SET 审批通过 = 1 WHERE 报销单ID = ?"),
                             {waiting});
            }
        };
        const QString whileApproved = listed(between, m);
        const QString after = listed(db(), m);
        EXPECT_EQ(after, "L:10.00:lines A:5.00:lines");
        EXPECT_TRUE(whileApproved == before || whileApproved == after)
            << whileApproved.toStdString();
    }
}

TEST_P(PaymentDeskTest, ListSumsAmountAndTaxAndShowsTheFirstLinesSummary)
{
    const qint64 id = addForm({QStringLiteral("C1")});
    addLine(id, QStringLiteral("100"), QStringLiteral("6"), QStringLiteral("第一行"));
    addLine(id, QStringLiteral("50.5"), {}, QStringLiteral("第二行"));
    const auto forms = loadPendingForms(db(), PayMethod::Cash, {}, kToday);
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].amount.toText(), "150.50");
    EXPECT_EQ(forms[0].tax.toText(), "6.00");
    EXPECT_EQ(forms[0].total().toText(), "156.50");
    EXPECT_EQ(forms[0].summary, "第一行");
}

TEST_P(PaymentDeskTest, EachFormOfAListGetsItsOwnLinesSumsAndFirstSummary)
{
    // Lines written interleaved, so a form's first line is not the list's first;
    // B's first line has no 摘要; C has no lines; D's department is filtered out.
    const qint64 a = addForm(
        {QStringLiteral("A"), QStringLiteral("现金"), QStringLiteral("11"), QDate(2024, 1, 12)});
    const qint64 b = addForm(
        {QStringLiteral("B"), QStringLiteral("现金"), QStringLiteral("11"), QDate(2024, 1, 11)});
    addForm(
        {QStringLiteral("C"), QStringLiteral("现金"), QStringLiteral("11"), QDate(2024, 1, 13)});
    const qint64 d = addForm(
        {QStringLiteral("D"), QStringLiteral("现金"), QStringLiteral("12"), QDate(2024, 1, 9)});
    addLine(b, QStringLiteral("1.25"), QStringLiteral("0.10"), QString());
    addLine(a, QStringLiteral("100"), QStringLiteral("6"), QStringLiteral("甲一"));
    addLine(d, QStringLiteral("9"), QStringLiteral("1"), QStringLiteral("丁一"));
    addLine(b, QStringLiteral("2"), {}, QStringLiteral("乙二"));
    addLine(a, QStringLiteral("0.5"), QStringLiteral("0.05"), QStringLiteral("甲二"));

    const struct
    {
        QString department;
        QString expected; // number:amount:tax:summary per form, in list order
    } cases[] = {
        {{}, "D:9.00:1.00:丁一 B:3.25:0.10: A:100.50:6.05:甲一 C:0.00:0.00:"},
        {QStringLiteral("11"), "B:3.25:0.10: A:100.50:6.05:甲一 C:0.00:0.00:"},
    };
    // Keys in one close run, then far apart (found by search, not by place).
    for (const bool apart : {false, true}) {
        if (apart) {
            for (const QString &table :
                 {QStringLiteral("报销单明细"), QStringLiteral("报销单表")}) {
                db().execute(
                    QStringLiteral("UPDATE %1 SET 报销单ID = 报销单ID * 100003").arg(table));
            }
        }
        for (const auto &c : cases) {
            SCOPED_TRACE(c.department.toStdString() + (apart ? " apart" : " close"));
            QStringList got;
            for (const PendingForm &f :
                 loadPendingForms(db(), PayMethod::Cash, c.department, kToday)) {
                got << QStringList{f.number, f.amount.toText(), f.tax.toText(), f.summary}.join(
                    ':');
            }
            EXPECT_EQ(got.join(' '), c.expected);
        }
    }
}

TEST_P(PaymentDeskTest, EachFormsOwnTextsAreListedAsStored)
{
    // The list holds a form's number, voucher number and first 摘要 as the
    // engine gives them and makes them when a row is shown: long texts, texts
    // beyond the basic plane, none, and on SQLite values of another class and
    // bytes that are no UTF-8 all read back as a form read alone would.
    const QString longSummary = QString(300, QChar(u'摘')) + QStringLiteral("😀");
    struct Case
    {
        const char *number; // literals
        const char *voucher;
        const char *summary;
        QString shown; // number|voucher|summary|waits for its voucher
        bool sqliteOnly = false;
    };
    const std::vector<Case> cases = {
        {"'T1'", "'o1'", "'第一行'", QStringLiteral("T1|o1|第一行|0")},
        {"'T2'", "NULL", "'%1'", QStringLiteral("T2||%1|1").arg(longSummary)},
        {"'T3'", "''", "''", QStringLiteral("T3|||1")},
        // A byte order mark opens a text and is not shown: a voucher number
        // of only that is none.
        {"'T4'", "'\xEF\xBB\xBF'", "'\xEF\xBB\xBF摘'", QStringLiteral("T4||摘|1")},
        {"'T5'", "'\xEF\xBB\xBFo5'", "'x'", QStringLiteral("T5|o5|x|0")},
        {"12345", "67", "8.5", QStringLiteral("12345|67|8.5|0"), true},
        {"CAST(X'54C3' AS TEXT)", "CAST(X'6FFF31' AS TEXT)", "CAST(X'E4B8' AS TEXT)",
         QStringList{QString::fromUtf8("T\xC3"), QString::fromUtf8("o\xFF") + QLatin1Char('1'),
                     QString::fromUtf8("\xE4\xB8"), QStringLiteral("0")}
             .join(QLatin1Char('|')),
         true},
    };
    const bool sqlite = db().backend() == Backend::SQLite;
    QStringList expected;
    int day = 1;
    for (const Case &c : cases) {
        if (c.sqliteOnly && !sqlite) {
            continue;
        }
        const qint64 id = addForm({QStringLiteral("X"), QStringLiteral("现金"),
                                   QStringLiteral("11"), QDate(2024, 1, day++)});
        addLine(id, QStringLiteral("1"), {});
        db().execute(QStringLiteral("UPDATE 报销单表 SET 报销单编号 = %1, 凭证编号 = %2"
                                    " WHERE 报销单ID = ?")
                         .arg(QString::fromUtf8(c.number), QString::fromUtf8(c.voucher)),
                     {id});
        db().execute(
            QStringLiteral("UPDATE 报销单明细 SET 摘要 = %1 WHERE 报销单ID = ?")
                .arg(QString::fromUtf8(c.summary).replace(QStringLiteral("%1"), longSummary)),
            {id});
        expected << c.shown;
    }
    const PendingList forms = loadPendingForms(db(), PayMethod::Cash, {}, kToday);
    QStringList shown;
    for (size_t r = 0; r < forms.size(); ++r) {
        const PendingForm f = forms[r];
        EXPECT_EQ(forms.needsVoucherBeforePayment(r, PayMethod::Cash),
                  f.needsVoucherBeforePayment(PayMethod::Cash));
        shown << QStringList{f.number, f.voucherNo, f.summary,
                             QString::number(forms.needsVoucherBeforePayment(r, PayMethod::Cash))}
                     .join(QLatin1Char('|'));
    }
    EXPECT_EQ(shown, expected);
}

TEST_P(PaymentDeskTest, SlipAndVoucherNumbersKeepEveryDigit)
{
    EXPECT_EQ(slipNumber(PayMethod::Cash, 2009, 12), "现金-2009-00012");
    EXPECT_EQ(slipNumber(PayMethod::Online, 2010, 1), "网上银行-2010-00001");
    EXPECT_EQ(slipNumber(PayMethod::Cheque, 2011, 100000), "支票-2011-100000");
    EXPECT_EQ(voucherNumber(QDate(2024, 1, 9), 42), "o202401000042");
    EXPECT_EQ(voucherNumber(QDate(2024, 2, 1), 1000000), "o2024021000000");
}

TEST_P(PaymentDeskTest, PostingPaysPlainContractAndAllocationFormsRowByRow)
{
    Form plain{QStringLiteral("BX-1")};
    plain.voucher = QStringLiteral("o202401000001");
    plain.bank = QStringLiteral("工商银行");
    plain.card = QStringLiteral("6222");
    const qint64 a = addForm(plain);
    addLine(a, QStringLiteral("100"), QStringLiteral("6"));
    addLine(a, QStringLiteral("0.5"), {});

    Form contract{QStringLiteral("BX-2")};
    contract.type = QStringLiteral("合同付款");
    contract.voucher = QStringLiteral("o202401000002");
    contract.claimant.clear();
    const qint64 b = addForm(contract);
    addLine(b, QStringLiteral("2000"), QStringLiteral("120"));
    db().execute(
        QStringLiteral("INSERT INTO 合同付款记录 (合同编号, 凭证编号) VALUES ('HT-1', 'BX-2')"));
    db().execute(
        QStringLiteral("INSERT INTO 合同付款记录 (合同编号, 凭证编号) VALUES ('HT-2', 'BX-9')"));

    Form sheet{QStringLiteral("BX-3")};
    sheet.voucher = QStringLiteral("o202401000003");
    const qint64 c = addForm(sheet);
    addLine(c, QStringLiteral("300"), {});
    Form gen{QStringLiteral("BX-3a")};
    gen.type = QStringLiteral("分摊自动生成");
    const qint64 g1 = addForm(gen);
    gen.number = QStringLiteral("BX-3b");
    const qint64 g2 = addForm(gen);
    db().execute(QStringLiteral("INSERT INTO 分摊单表 (分摊单编号, 报销单ID) VALUES ('FT-1', ?)"),
                 {c});
    db().execute(QStringLiteral(
        "INSERT INTO 分摊单明细表 (分摊单编号, 报销单编号) VALUES ('FT-1', 'BX-3a')"));
    db().execute(QStringLiteral(
        "INSERT INTO 分摊单明细表 (分摊单编号, 报销单编号) VALUES ('FT-1', 'BX-3b')"));
    // A generated form paid earlier keeps its own slip.
    db().execute(QStringLiteral("UPDATE 报销单表 SET 报销支付单编号 = '现金-2023-00009',"
                                " 财务支付确认日期 = ? WHERE 报销单ID = ?"),
                 {QDateTime(QDate(2023, 5, 1), QTime(0, 0)), g2});

    const PostedSlip slip = postPayment(db(), cashier(), PayMethod::Cash, listedNow({a, b, c}),
                                        QDateTime(QDate(2023, 12, 30), QTime(9, 0)), kToday);
    EXPECT_EQ(slip.number, "现金-2023-00001");
    EXPECT_EQ(slip.total.toText(), "2526.50");

    RowCursor s =
        db().query(QStringLiteral("SELECT 报销支付单编号, 流水号, 支付日期, 确认人, 支付方式, 金额"
                                  " FROM 报销支付确认单"));
    ASSERT_TRUE(s.next());
    EXPECT_EQ(s.value(1).toInt(), 1);
    EXPECT_EQ(variantToDateTime(s.value(2)), QDateTime(QDate(2023, 12, 30), QTime(9, 0)));
    EXPECT_EQ(s.value(3).toString(), "李丽");
    EXPECT_EQ(s.value(4).toString(), "现金");
    EXPECT_EQ(Money::fromVariant(s.value(5)).toText(), "2526.50");
    EXPECT_FALSE(s.next());

    RowCursor l = db().query(QStringLiteral("SELECT 凭证编号, 银行, 卡号, 姓名, 单位, 金额"
                                            " FROM 报销支付确认清单 ORDER BY ID"));
    QStringList lines;
    while (l.next()) {
        QStringList cells;
        for (int i = 0; i < 5; ++i) {
            cells << (l.value(i).isNull() ? QStringLiteral("<null>") : l.value(i).toString());
        }
        cells << Money::fromVariant(l.value(5)).toText();
        lines << cells.join('|');
    }
    EXPECT_EQ(lines, (QStringList{"o202401000001|工商银行|6222|赵磊|<null>|106.50",
                                  "o202401000002|<null>|<null>||<null>|2120.00",
                                  "o202401000003|<null>|<null>|赵磊|<null>|300.00"}));

    for (qint64 id : {a, b, c, g1}) {
        EXPECT_EQ(formValue(id, QStringLiteral("报销支付单编号")).toString(), slip.number);
        EXPECT_EQ(variantToDate(formValue(id, QStringLiteral("财务支付确认日期"))), kToday);
    }
    EXPECT_EQ(formValue(g2, QStringLiteral("报销支付单编号")).toString(), "现金-2023-00009");
    EXPECT_EQ(db().scalar(QStringLiteral(
                              "SELECT 支付确认单编号 FROM 合同付款记录 WHERE 合同编号 = 'HT-1'"))
                  .toString(),
              slip.number);
    EXPECT_TRUE(db().scalar(QStringLiteral(
                                "SELECT 支付确认单编号 FROM 合同付款记录 WHERE 合同编号 = 'HT-2'"))
                    .isNull());

    // Paying the same form again is refused and leaves nothing.
    const QString before = snapshot();
    try {
        postPayment(db(), cashier(), PayMethod::Cash, listedNow({a}), kPayTime, kToday);
        FAIL() << "paid twice";
    } catch (const FormNoLongerPending &e) {
        EXPECT_EQ(e.formNumber(), "BX-1");
    }
    EXPECT_EQ(snapshot(), before);
}

// A form is paid at the amount and tax its row showed, in whole cents: one
// another program changed after the list was read is refused by name and
// nothing is stored (no slip, no line, no bank file, the forms as they were);
// a change that leaves both figures as shown in cents is paid as before.
TEST_P(PaymentDeskTest, AFormChangedSinceItWasListedIsRefusedByName)
{
    const struct
    {
        const char *what;
        const char *sql; // run against the second form's lines (? is its key)
        const char *now; // "金额 a、税额 b" as stored now; empty: paid
    } cases[] = {
        {"amount corrected", "UPDATE 报销单明细 SET 金额 = 150 WHERE 报销单ID = ?",
         "现存金额 150.00、税额 6.00"},
        {"tax corrected", "UPDATE 报销单明细 SET 税额 = 7 WHERE 报销单ID = ?",
         "现存金额 100.00、税额 7.00"},
        {"total kept, amount moved to tax",
         "UPDATE 报销单明细 SET 金额 = 99, 税额 = 7 WHERE 报销单ID = ?",
         "现存金额 99.00、税额 7.00"},
        {"a line added",
         "INSERT INTO 报销单明细 (报销单ID, 科目代号, 摘要, 金额, 税额)"
         " VALUES (?, '6602.01', '加', 0.01, 0)",
         "现存金额 100.01、税额 6.00"},
        {"its lines removed", "DELETE FROM 报销单明细 WHERE 报销单ID = ?",
         "现存金额 0.00、税额 0.00"},
        {"within the cent", "UPDATE 报销单明细 SET 金额 = 100.004 WHERE 报销单ID = ?", ""},
        {"unchanged", nullptr, ""},
    };
    int serial = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db().execute(QStringLiteral("DELETE FROM 报销单明细"));
        db().execute(QStringLiteral("DELETE FROM 报销单表"));
        Form f{QStringLiteral("BX-A")};
        f.voucher = QStringLiteral("oA%1").arg(serial);
        const qint64 a = addForm(f);
        addLine(a, QStringLiteral("20"), {});
        f.number = QStringLiteral("BX-B");
        f.voucher = QStringLiteral("oB%1").arg(serial);
        const qint64 b = addForm(f);
        addLine(b, QStringLiteral("100"), QStringLiteral("6"));
        // As the window pays them: each form with the figures its row shows.
        const PendingList list = loadPendingForms(db(), PayMethod::Cash, {}, kToday);
        std::vector<ListedForm> shown;
        for (size_t r = 0; r < list.size(); ++r) {
            const PendingList::Amounts figures = list.amounts(r);
            shown.push_back({list.id(r), figures.amount, figures.tax, {}});
        }
        ASSERT_EQ(shown.size(), 2u);
        if (c.sql) {
            db().execute(QString::fromUtf8(c.sql), {b});
        }
        const QString before = snapshot();
        const QString next =
            QStringLiteral("现金-2024-%1").arg(serial + 1, 5, 10, QLatin1Char('0'));
        if (*c.now) {
            try {
                postPayment(db(), cashier(), PayMethod::Cash, shown, kPayTime, kToday);
                ADD_FAILURE() << "paid at figures the cashier was not shown";
            } catch (const FormChangedSinceListed &e) {
                EXPECT_EQ(e.formNumber(), "BX-B");
                EXPECT_EQ(e.text(), QStringLiteral("本次支付没有保存：报销单 BX-B 在列表中是金额 "
                                                   "100.00、税额 6.00，") +
                                        QString::fromUtf8(c.now) +
                                        QStringLiteral("，列出后已被改动，请刷新后再支付。"));
            }
            EXPECT_EQ(snapshot(), before);
            EXPECT_TRUE(bankFile(db(), PayMethod::Cash, next).isEmpty());
            EXPECT_EQ(pendingNumbers(PayMethod::Cash), (QStringList{"BX-A", "BX-B"}));
            continue;
        }
        const PostedSlip slip =
            postPayment(db(), cashier(), PayMethod::Cash, shown, kPayTime, kToday);
        ++serial;
        EXPECT_EQ(slip.number, next);
        EXPECT_EQ(slip.total.toText(), "126.00");
        EXPECT_EQ(slip.lines, 2);
        EXPECT_TRUE(pendingNumbers(PayMethod::Cash).isEmpty());
        EXPECT_EQ(Money::fromVariant(db().scalar(QStringLiteral("SELECT 金额 FROM 报销支付确认单"
                                                                " WHERE 报销支付单编号 = ?"),
                                                 {slip.number}))
                      .toText(),
                  "126.00");
    }
    EXPECT_EQ(serial, 2);
}

// A form is paid only to the payee its row showed: one whose payee, bank or
// account another program changed after the list was read (a trailing blank
// included) is refused naming the field and both texts, and nothing is stored.
// A text the method neither lists nor copies may change.
TEST_P(PaymentDeskTest, AFormWhosePayeeChangedSinceItWasListedIsRefusedByName)
{
    const struct
    {
        const char *what;
        PayMethod method;
        const char *sql;     // run against the form (? is its key)
        const char *refused; // "field是…，现存field…"; empty: paid
    } cases[] = {
        {"cash card replaced", PayMethod::Cash,
         "UPDATE 报销单表 SET 银行卡号 = '6222 9999' WHERE 报销单ID = ?",
         "银行卡号是“6222 0001”，现存银行卡号“6222 9999”"},
        {"cash card with a trailing blank", PayMethod::Cash,
         "UPDATE 报销单表 SET 银行卡号 = '6222 0001 ' WHERE 报销单ID = ?",
         "银行卡号是“6222 0001”，现存银行卡号“6222 0001 ”"},
        {"cash card removed", PayMethod::Cash,
         "UPDATE 报销单表 SET 银行卡号 = NULL WHERE 报销单ID = ?",
         "银行卡号是“6222 0001”，现存银行卡号（空）"},
        {"cash bank changed", PayMethod::Cash,
         "UPDATE 报销单表 SET 发卡银行 = '建设银行' WHERE 报销单ID = ?",
         "发卡银行是“工商银行”，现存发卡银行“建设银行”"},
        {"cash claimant changed", PayMethod::Cash,
         "UPDATE 报销单表 SET 报销人 = '钱七' WHERE 报销单ID = ?",
         "报销人是“赵磊”，现存报销人“钱七”"},
        {"online account replaced", PayMethod::Online,
         "UPDATE 报销单表 SET 对方帐号 = '6222 9999' WHERE 报销单ID = ?",
         "对方帐号是“6222 0001”，现存对方帐号“6222 9999”"},
        {"online payee changed", PayMethod::Online,
         "UPDATE 报销单表 SET 对方单位名称 = '乙公司' WHERE 报销单ID = ?",
         "对方单位名称是“甲公司”，现存对方单位名称“乙公司”"},
        {"cheque payee changed", PayMethod::Cheque,
         "UPDATE 报销单表 SET 对方单位名称 = '乙公司' WHERE 报销单ID = ?",
         "对方单位名称是“甲公司”，现存对方单位名称“乙公司”"},
        {"cheque: a card it does not pay to", PayMethod::Cheque,
         "UPDATE 报销单表 SET 银行卡号 = '6222 9999', 对方帐号 = '6222 9999' WHERE 报销单ID = ?",
         ""},
        {"cash unchanged", PayMethod::Cash, nullptr, ""},
        {"online unchanged", PayMethod::Online, nullptr, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db().execute(QStringLiteral("DELETE FROM 报销单明细"));
        db().execute(QStringLiteral("DELETE FROM 报销单表"));
        Form f{QStringLiteral("BX-P")};
        f.method = payMethodInfo(c.method).formMethod;
        f.voucher = QStringLiteral("oP");
        f.payee = QStringLiteral("甲公司");
        f.bank = QStringLiteral("工商银行");
        f.card = QStringLiteral("6222 0001");
        const qint64 id = addForm(f);
        addLine(id, QStringLiteral("100"), QStringLiteral("6"));
        // As the window pays it: with the figures and payee its row shows.
        const PendingList list = loadPendingForms(db(), c.method, {}, kToday);
        ASSERT_EQ(list.size(), 1u);
        const PendingForm row = list[0];
        const std::vector<ListedForm> shown{
            {id, row.amount, row.tax, ListedForm::Payee{row.payee(), row.bank(), row.account()}}};
        if (c.sql) {
            db().execute(QString::fromUtf8(c.sql), {id});
        }
        const QString before = snapshot();
        if (*c.refused) {
            try {
                postPayment(db(), cashier(), c.method, shown, kPayTime, kToday);
                ADD_FAILURE() << "paid to a payee the cashier was not shown";
            } catch (const FormChangedSinceListed &e) {
                EXPECT_EQ(e.formNumber(), "BX-P");
                EXPECT_EQ(e.text(), QStringLiteral("本次支付没有保存：报销单 BX-P 在列表中") +
                                        QString::fromUtf8(c.refused) +
                                        QStringLiteral("，列出后已被改动，请刷新后再支付。"));
            }
            EXPECT_EQ(snapshot(), before);
            EXPECT_EQ(pendingNumbers(c.method), QStringList{"BX-P"});
            continue;
        }
        EXPECT_EQ(postPayment(db(), cashier(), c.method, shown, kPayTime, kToday).total.toText(),
                  "106.00");
        EXPECT_TRUE(pendingNumbers(c.method).isEmpty());
    }
}

// A form of a department code two departments share: the texts of each of
// them that the bank file may write are checked before anything is written.
TEST_P(PaymentDeskTest, EveryDepartmentOfASharedCodeIsCheckedForTheBankFile)
{
    db().execute(QStringLiteral("CREATE TABLE 部门副本 AS SELECT * FROM 职能部门new"));
    db().execute(QStringLiteral("DROP TABLE 职能部门new"));
    db().execute(QStringLiteral("ALTER TABLE 部门副本 RENAME TO 职能部门new"));
    // The department holding the text stored first, the clean one after it:
    // whichever one a read keeps, both are checked.
    db().execute(QStringLiteral("DELETE FROM 职能部门new WHERE 职能部门编号 = '11'"));
    const QString insert =
        QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 帐号)"
                       " VALUES ('11', '翠湖花园管理处', ?)");
    db().execute(insert, {QStringLiteral("6222|1101")});
    db().execute(insert, {QStringLiteral("6222 0210 0100 1101")});
    Form f{QStringLiteral("BX-1")};
    f.voucher = QStringLiteral("o1");
    const qint64 id = addForm(f);
    addLine(id, QStringLiteral("10"), {});
    const QString before = snapshot();
    try {
        postPayment(db(), cashier(), PayMethod::Cash, listedNow({id}), kPayTime, kToday);
        ADD_FAILURE() << "paid";
    } catch (const UnsafeBankText &e) {
        EXPECT_EQ(e.form(), "BX-1");
        EXPECT_EQ(e.field(), "部门帐号");
        EXPECT_EQ(e.line(), 0);
    }
    EXPECT_EQ(snapshot(), before);
    db().execute(QStringLiteral("UPDATE 职能部门new SET 帐号 = '6222 0210 0100 1101'"
                                " WHERE 职能部门编号 = '11'"));
    EXPECT_EQ(
        postPayment(db(), cashier(), PayMethod::Cash, listedNow({id}), kPayTime, kToday).lines, 1);
}

// Every text a payment copies into its slip (and the department's that the bank
// file adds) is checked with the bank file's own rule before anything is
// written: a form whose file could never be made stays unpaid, named with its
// field and character. A text the method's file does not write, or writes by
// column, is paid.
TEST_P(PaymentDeskTest, APaymentWhoseBankFileCouldNotBeMadeIsRefusedWritingNothing)
{
    const QString texts[] = {QStringLiteral("\r\n"),       QStringLiteral("\t"),
                             QString(QChar(0x85)),         QStringLiteral("|"),
                             QString(QChar(0x2028)),       QString(QChar(0x202E)),
                             QStringLiteral("\U0001F600"), QStringLiteral("妡")};
    const struct
    {
        PayMethod method;
        const char *field; // as the refusal names it
        const char *column;
    } fields[] = {
        {PayMethod::Cash, "姓名", "报销人"},
        {PayMethod::Cash, "卡号", "银行卡号"},
        {PayMethod::Cash, "部门帐号", "帐号"},
        {PayMethod::Online, "单位", "对方单位名称"},
        {PayMethod::Online, "银行", "对方银行"},
        {PayMethod::Online, "卡号", "对方帐号"},
        {PayMethod::Online, "部门名称", "职能部门名称"},
        {PayMethod::Cheque, "单位", "对方单位名称"},
        // The cash file writes neither the bank nor the payee's company.
        {PayMethod::Cash, nullptr, "发卡银行"},
        {PayMethod::Cash, nullptr, "对方单位名称"},
    };
    const QString methodWords[] = {QStringLiteral("现金"), QStringLiteral("银行--支票"),
                                   QStringLiteral("银行-网上银行")};
    int serial = 0;
    for (const auto &f : fields) {
        for (const QString &text : texts) {
            const QString column = QString::fromUtf8(f.column);
            const bool department =
                column == QStringLiteral("帐号") || column == QStringLiteral("职能部门名称");
            const bool separated = f.method != PayMethod::Cheque;
            const bool refused =
                f.field != nullptr &&
                (separated || (text != QStringLiteral("|") && text != QStringLiteral("妡")));
            SCOPED_TRACE(column.toStdString() + " " + text.toStdString());
            db().execute(QStringLiteral("DELETE FROM 报销支付确认清单"));
            db().execute(QStringLiteral("DELETE FROM 报销支付确认单"));
            db().execute(QStringLiteral("DELETE FROM 报销单明细"));
            db().execute(QStringLiteral("DELETE FROM 报销单表"));
            db().execute(
                QStringLiteral("UPDATE 职能部门new SET 帐号 = '6222 0210 0100 1101',"
                               " 职能部门名称 = '翠湖花园管理处' WHERE 职能部门编号 = '11'"));
            Form clean{QStringLiteral("BX-1")};
            clean.method = methodWords[static_cast<int>(f.method)];
            clean.voucher = QStringLiteral("o%1").arg(++serial);
            clean.payee = QStringLiteral("上海清洁服务有限公司");
            clean.bank = QStringLiteral("工商银行");
            clean.card = QStringLiteral("6222001");
            const qint64 first = addForm(clean);
            addLine(first, QStringLiteral("10"), {});
            Form bad = clean;
            bad.number = QStringLiteral("BX-2");
            bad.voucher = QStringLiteral("o%1").arg(++serial);
            const qint64 second = addForm(bad);
            addLine(second, QStringLiteral("20"), {});
            const QString value = QStringLiteral("赵磊") + text + QStringLiteral("99");
            if (department) {
                db().execute(
                    QStringLiteral("UPDATE 职能部门new SET %1 = ? WHERE 职能部门编号 = '11'")
                        .arg(column),
                    {value});
                db().execute(
                    QStringLiteral("UPDATE 报销单表 SET 部门代号 = '03' WHERE 报销单ID = ?"),
                    {first});
            } else {
                db().execute(
                    QStringLiteral("UPDATE 报销单表 SET %1 = ? WHERE 报销单ID = ?").arg(column),
                    {value, second});
            }
            const QString before = snapshot();
            try {
                postPayment(db(), cashier(), f.method, listedNow({first, second}), kPayTime,
                            kToday);
                EXPECT_FALSE(refused) << "paid";
            } catch (const UnsafeBankText &e) {
                EXPECT_TRUE(refused) << e.text().toStdString();
                EXPECT_EQ(e.form(), QStringLiteral("BX-2"));
                EXPECT_EQ(e.line(), 0);
                EXPECT_EQ(e.field(), QString::fromUtf8(f.field));
                EXPECT_EQ(e.character(), text.left(text.startsWith(QChar(0xD83D)) ? 2 : 1));
                EXPECT_TRUE(
                    e.text().startsWith(QStringLiteral("本次支付没有保存：报销单 BX-2 的“") +
                                        QString::fromUtf8(f.field)))
                    << e.text().toStdString();
                EXPECT_EQ(snapshot(), before);
                EXPECT_EQ(count(QStringLiteral("报销支付确认单")), 0);
            }
        }
    }
    db().execute(QStringLiteral("UPDATE 职能部门new SET 帐号 = '6222 0210 0100 1101',"
                                " 职能部门名称 = '翠湖花园管理处' WHERE 职能部门编号 = '11'"));
}

// A form is paid what its list row shows in 合计金额: amount and tax each in
// cents, so no slip line and no bank file carries a fraction of a cent.
TEST_P(PaymentDeskTest, FormsArePaidTheirListedTotalInCents)
{
    const struct
    {
        const char *amount, *tax, *listed, *cents;
    } cases[] = {{"10", "0.125", "10.13", "1013"},
                 {"100.004", "6.006", "106.01", "10601"},
                 {"0.005", "", "0.01", "1"}};
    QList<qint64> ids;
    for (const auto &c : cases) {
        Form f{QString::fromLatin1(c.listed)};
        f.method = QStringLiteral("银行-网上银行");
        f.voucher = QStringLiteral("o") + f.number;
        f.payee = f.number;
        ids << addForm(f);
        addLine(ids.back(), QString::fromLatin1(c.amount), QString::fromLatin1(c.tax));
    }
    const auto pending = loadPendingForms(db(), PayMethod::Online, {}, kToday);
    const PostedSlip slip =
        postPayment(db(), cashier(), PayMethod::Online, listedNow(ids), kPayTime, kToday);
    EXPECT_EQ(slip.total.toText(), "116.15");
    QStringDecoder gbk("GBK");
    const QString file = gbk.decode(onlineFile(db(), slip.number));
    const QStringList records = file.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(pending.size(), std::size(cases));
    ASSERT_EQ(records.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].listed);
        EXPECT_EQ(pending[i].total().toPlainText(), cases[i].listed);
        EXPECT_EQ(
            Money::fromVariant(
                db().scalar(QStringLiteral("SELECT 金额 FROM 报销支付确认清单 WHERE 单位 = ?"),
                            {QString::fromLatin1(cases[i].listed)}))
                .toPlainText(),
            cases[i].listed);
        EXPECT_EQ(records[static_cast<int>(i)].split(QLatin1Char('|')).value(11), cases[i].cents);
    }
}

// COMMIT's answer lost on the way back: the desk looks for the slip's forms
// marked by its number on a new session and tells saved from not saved; only
// when it cannot look does the cashier read that it cannot be told.
TEST_P(PaymentDeskTest, ALostCommitAnswerIsLookedFor)
{
    Form f{QStringLiteral("L1")};
    f.voucher = QStringLiteral("oL1");
    const qint64 id = addForm(f);
    addLine(id, QStringLiteral("12.5"), {});
    const QString before = snapshot();
    const std::vector<ListedForm> shown = listedNow({id});
    test::postWithCommitAnswerLost(
        db(),
        [&](Database &desk) {
            EXPECT_EQ(postPayment(desk, cashier(), PayMethod::Cash, shown, kPayTime, kToday).number,
                      "现金-2024-00001");
        },
        [&](bool saved) {
            if (!saved) {
                EXPECT_EQ(snapshot(), before);
            }
        });
    EXPECT_EQ(variantToText(db().scalar(
                  QStringLiteral("SELECT 报销支付单编号 FROM 报销单表 WHERE 报销单ID = ?"), {id})),
              "现金-2024-00001");
}

// Line amounts as other programs store them, through the pending list, the
// payment and its bank file of every method: a form whose total to pay is below
// zero is shown marked, left out of the list's total and refused by name with
// nothing written, so no bank file holds it; a line below zero in a total
// above zero, and a total of zero, are paid as listed. A real of twelve whole
// digits on SQLite is paid as PostgreSQL's decimal is.
TEST_P(PaymentDeskTest, ATotalBelowZeroIsMarkedRefusedAndNeverInABankFile)
{
    const struct
    {
        const char *what;
        std::vector<std::pair<const char *, const char *>> lines; // amount, tax as bound
        const char *amount, *tax, *total; // the cash list's 金额, 税额, 合计金额
        const char *cents;                // the online file's amount in cents; nullptr: refused
    } cases[] = {
        {"a line below zero with its tax",
         {{"-1200", "72"}},
         "-1200.00",
         "72.00",
         "有误：-1128.00",
         nullptr},
        {"a tax below zero", {{"100", "-100.01"}}, "100.00", "-100.01", "有误：-0.01", nullptr},
        {"below zero by half a cent", {{"-0.005", ""}}, "-0.01", "0.00", "有误：-0.01", nullptr},
        {"a line below zero in a total above it",
         {{"1200", "72"}, {"-200", ""}},
         "1000.00",
         "72.00",
         "1072.00",
         "107200"},
        {"a total of zero", {{"100", ""}, {"-100", ""}}, "0.00", "0.00", "0.00", "0"},
        {"below zero by less than half a cent", {{"-0.004", ""}}, "0.00", "0.00", "0.00", "0"},
        {"twelve whole digits and four decimals",
         {{"123456789012.3449", "72"}},
         "123456789012.34",
         "72.00",
         "123456789084.34",
         "12345678908434"},
    };
    QStringDecoder gbk("GBK");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (PayMethod m : {PayMethod::Cash, PayMethod::Cheque, PayMethod::Online}) {
            SCOPED_TRACE(payMethodInfo(m).slipWord.toStdString());
            db().execute(QStringLiteral("DELETE FROM 报销支付确认清单"));
            db().execute(QStringLiteral("DELETE FROM 报销支付确认单"));
            db().execute(QStringLiteral("DELETE FROM 报销单明细"));
            db().execute(QStringLiteral("DELETE FROM 报销单表"));
            Form f{QStringLiteral("BX-0105")};
            f.method = payMethodInfo(m).formMethod;
            f.voucher = QStringLiteral("o202401000105");
            f.payee = QStringLiteral("上海清洁服务有限公司");
            f.bank = QStringLiteral("招商银行");
            f.card = QStringLiteral("6225880212345678");
            const qint64 id = addForm(f);
            for (const auto &[amount, tax] : c.lines) {
                addLine(id, QString::fromLatin1(amount), QString::fromLatin1(tax));
            }
            if (GetParam() == test::Kind::SQLite && c.lines.size() == 1 &&
                QByteArrayView(c.lines[0].first).size() > 15) {
                // What the issue is about: SQLite holds it as a real.
                EXPECT_EQ(
                    db().scalar(QStringLiteral("SELECT typeof(金额) FROM 报销单明细")).toString(),
                    "real");
            }
            const PendingList listed = loadPendingForms(db(), m, {}, kToday);
            ASSERT_EQ(listed.size(), 1u);
            const QStringList cells = pendingRowCells(m, 1, listed[0]);
            const QString total = QString::fromUtf8(c.total);
            EXPECT_EQ(cells.mid(7, 3), (QStringList{c.amount, c.tax,
                                                    m == PayMethod::Cash || !c.cents
                                                        ? total
                                                        : Money::fromText(total).toPlainText()}));
            // A marked form adds nothing to the list's total.
            EXPECT_EQ(listed[0].total().toText(), c.cents ? total : QStringLiteral("0.00"));

            const QString before = snapshot();
            if (!c.cents) {
                try {
                    postPayment(db(), cashier(), m, listedNow({id}), kPayTime, kToday);
                    ADD_FAILURE() << "paid";
                } catch (const AmountError &e) {
                    EXPECT_EQ(e.text(), QStringLiteral("报销单 BX-0105：合计金额 %1 小于零，"
                                                       "不能支付，本次支付没有保存。")
                                            .arg(total.mid(3)));
                }
                EXPECT_EQ(snapshot(), before);
                EXPECT_EQ(count(QStringLiteral("报销支付确认单")), 0);
                continue;
            }
            const PostedSlip slip =
                postPayment(db(), cashier(), m, listedNow({id}), kPayTime, kToday);
            EXPECT_EQ(slip.total.toText(), total);
            const QString file = gbk.decode(bankFile(db(), m, slip.number));
            switch (m) {
            case PayMethod::Cash:
                EXPECT_EQ(file, total + QStringLiteral("|6222 0210 0100 1101|6225880212345678|"
                                                       "赵磊|上海分行|GRHH00310\r\n"));
                break;
            case PayMethod::Online:
                EXPECT_EQ(file,
                          QStringLiteral("001|翠湖花园管理处|6222 0210 0100 1101|310000000|"
                                         "6225880212345678|上海清洁服务有限公司||招商银行|||0|"
                                         "%1|01|********\r\n")
                              .arg(QString::fromLatin1(c.cents)));
                break;
            case PayMethod::Cheque:
                // 单位 at column 1, 用途 at 50, 金额 right-aligned in the 20
                // columns from 100 (a Chinese character takes two).
                EXPECT_TRUE(
                    file.contains(QStringLiteral("\r\n上海清洁服务有限公司") + QString(29, u' ') +
                                  QStringLiteral("Null") + QString(46, u' ') +
                                  (QString(20, u' ') + total).right(20) + QStringLiteral("\r\n")))
                    << file.toStdString();
                break;
            }
        }
    }
}

TEST_P(PaymentDeskTest, SlipSerialsRunPerMethodAndYearAndSkipTakenNumbers)
{
    auto pay = [&](PayMethod m, const QString &method, const QDateTime &when) {
        Form f{QStringLiteral("F%1").arg(count(QStringLiteral("报销单表")))};
        f.method = method;
        f.voucher = QStringLiteral("o2024010000%1").arg(count(QStringLiteral("报销单表")) + 10);
        const qint64 id = addForm(f);
        addLine(id, QStringLiteral("1"), {});
        return postPayment(db(), cashier(), m, listedNow({id}), when, kToday).number;
    };
    EXPECT_EQ(pay(PayMethod::Cheque, "银行--支票", kPayTime), "支票-2024-00001");
    EXPECT_EQ(pay(PayMethod::Cheque, "银行--支票", kPayTime), "支票-2024-00002");
    EXPECT_EQ(pay(PayMethod::Cash, "现金", kPayTime), "现金-2024-00001");
    EXPECT_EQ(pay(PayMethod::Cheque, "银行--支票", kPayTime.addYears(1)), "支票-2025-00001");
    // A slip stored under a number its serial does not give: the probe steps over it.
    db().execute(
        QStringLiteral("INSERT INTO 报销支付确认单 (报销支付单编号, 流水号, 支付日期, 支付方式)"
                       " VALUES ('网上银行-2024-00001', 0, ?, '网上银行')"),
        {kPayTime});
    EXPECT_EQ(pay(PayMethod::Online, "银行-网上银行", kPayTime), "网上银行-2024-00002");
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 流水号 FROM 报销支付确认单 WHERE 报销支付单编号 = "
                                         "'网上银行-2024-00002'"))
                  .toInt(),
              2);
}

TEST_P(PaymentDeskTest, CashAndOnlinePaymentNeedAVoucherNumberChequeDoesNot)
{
    const qint64 cash = addForm({QStringLiteral("C1")});
    addLine(cash, QStringLiteral("5"), {});
    EXPECT_THROW(postPayment(db(), cashier(), PayMethod::Cash, listedNow({cash}), kPayTime, kToday),
                 FormNoLongerPending);
    EXPECT_EQ(count(QStringLiteral("报销支付确认单")), 0);

    Form cheque{QStringLiteral("K1"), QStringLiteral("银行--支票")};
    const qint64 k = addForm(cheque);
    addLine(k, QStringLiteral("5"), {});
    const PostedSlip slip =
        postPayment(db(), cashier(), PayMethod::Cheque, listedNow({k}), kPayTime, kToday);
    EXPECT_TRUE(db().scalar(QStringLiteral("SELECT 凭证编号 FROM 报销支付确认清单")).isNull());
    EXPECT_TRUE(db().scalar(QStringLiteral("SELECT 单位 FROM 报销支付确认清单")).isNull());
    EXPECT_EQ(slip.lines, 1);
}

// A voucher number stored as an empty text (another program's) is none: the
// list shows it empty, so the form waits for its number, is numbered when the
// clerk asks, and is paid only then.
TEST_P(PaymentDeskTest, AnEmptyVoucherNumberIsNumberedBeforeTheFormIsPaid)
{
    for (const QString &method : {QStringLiteral("现金"), QStringLiteral("银行-网上银行")}) {
        SCOPED_TRACE(method.toStdString());
        Form f{QStringLiteral("E-") + method, method};
        f.payee = QStringLiteral("上海清洁服务有限公司");
        f.bank = QStringLiteral("工商银行");
        f.card = QStringLiteral("6222021001112233445");
        const qint64 id = addForm(f);
        addLine(id, QStringLiteral("5"), {});
        db().execute(QStringLiteral("UPDATE 报销单表 SET 凭证编号 = '' WHERE 报销单ID = ?"), {id});
        const PayMethod pay =
            method == QStringLiteral("现金") ? PayMethod::Cash : PayMethod::Online;
        ASSERT_TRUE(loadPendingForms(db(), pay, {}, kToday)[0].needsVoucherBeforePayment(pay));

        const int slips = count(QStringLiteral("报销支付确认单"));
        EXPECT_THROW(postPayment(db(), cashier(), pay, listedNow({id}), kPayTime, kToday),
                     FormNoLongerPending);
        EXPECT_EQ(count(QStringLiteral("报销支付确认单")), slips);
        EXPECT_TRUE(formValue(id, QStringLiteral("财务支付确认日期")).isNull());

        const auto numbered = numberVouchers(db(), cashier(), {id}, kToday);
        ASSERT_EQ(numbered.size(), 1u);
        EXPECT_TRUE(numbered[0].numberedHere);
        EXPECT_FALSE(numbered[0].voucherNo.isEmpty());
        EXPECT_EQ(formValue(id, QStringLiteral("凭证编号")).toString(), numbered[0].voucherNo);
        EXPECT_EQ(postPayment(db(), cashier(), pay, listedNow({id}), kPayTime, kToday).lines, 1);
    }
}

// The list tells the desk which forms cannot be ticked for payment yet: cash
// and online forms without a voucher number; a cheque needs none.
TEST_P(PaymentDeskTest, ListedFormsSayWhetherTheyWaitForTheirVoucher)
{
    const struct
    {
        PayMethod method;
        const char *formMethod;
        bool waitsWithoutVoucher;
    } cases[] = {{PayMethod::Cash, "现金", true},
                 {PayMethod::Cheque, "银行--支票", false},
                 {PayMethod::Online, "银行-网上银行", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.formMethod);
        Form f{QStringLiteral("N-") + QString::fromUtf8(c.formMethod)};
        f.method = QString::fromUtf8(c.formMethod);
        f.payee = QStringLiteral("上海清洁服务有限公司");
        const qint64 id = addForm(f);
        addLine(id, QStringLiteral("5"), {});
        auto listed = [&] {
            const auto forms = loadPendingForms(db(), c.method, {}, kToday);
            EXPECT_EQ(forms.size(), 1u);
            return forms.empty() ? PendingForm() : forms[0];
        };
        EXPECT_EQ(listed().needsVoucherBeforePayment(c.method), c.waitsWithoutVoucher);
        numberVouchers(db(), cashier(), {id}, kToday);
        EXPECT_FALSE(listed().needsVoucherBeforePayment(c.method));
        db().execute(QStringLiteral("UPDATE 报销单表 SET 出纳退回 = 1 WHERE 报销单ID = ?"), {id});
    }
}

// The detail pop-up shows each line with the form's department, payee and day
// (as the list has them), the line's own amounts and their sum, and a total
// row; a line without an amount or tax shows it blank and counts it as 0.
TEST_P(PaymentDeskTest, DetailRowsShowTheLinesOfAListedFormWithTheirTotal)
{
    Form f{QStringLiteral("D1")};
    f.date = QDate(2024, 1, 9);
    const qint64 id = addForm(f);
    const qint64 first =
        addLine(id, QStringLiteral("100.5"), QStringLiteral("6"), QStringLiteral("办公用品"));
    const qint64 second = addLine(id, {}, QStringLiteral("1.25"), QStringLiteral("快递费"));
    const qint64 third = addLine(id, QStringLiteral("20"), {}, QStringLiteral("停车费"));
    // Half cents written by another program: each sum shows in cents, and each
    // 合计金额 adds the 金额 and 税额 shown beside it, as the list and the
    // payment add them.
    const qint64 fourth =
        addLine(id, QStringLiteral("0.005"), QStringLiteral("0.005"), QStringLiteral("复印费"));
    const auto forms = loadPendingForms(db(), PayMethod::Cash, {}, kToday);
    ASSERT_EQ(forms.size(), 1u);
    const auto rows = formDetailRows(forms[0], loadFormLines(db(), id));
    const std::vector<QStringList> expected = {
        {"1", "翠湖花园管理处", "赵磊", "2024-01-09", "办公用品", "100.50", "6.00", "106.50",
         "附件", QString::number(first)},
        {"2", "翠湖花园管理处", "赵磊", "2024-01-09", "快递费", "", "1.25", "1.25", "附件",
         QString::number(second)},
        {"3", "翠湖花园管理处", "赵磊", "2024-01-09", "停车费", "20.00", "", "20.00", "附件",
         QString::number(third)},
        {"4", "翠湖花园管理处", "赵磊", "2024-01-09", "复印费", "0.01", "0.01", "0.02", "附件",
         QString::number(fourth)},
        {"", "合计", "", "", "", "120.51", "7.26", "127.77", "", ""},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(pendingRowCells(PayMethod::Cash, 1, forms[0])[9], "127.77");
    // A form without lines: the total row alone.
    EXPECT_EQ(formDetailRows(forms[0], {}),
              (std::vector<QStringList>{{"", "合计", "", "", "", "0.00", "0.00", "0.00", "", ""}}));
}

TEST_P(PaymentDeskTest, APostWithoutTheRightIsRefused)
{
    Form f{QStringLiteral("C1")};
    f.voucher = QStringLiteral("o202401000001");
    const qint64 id = addForm(f);
    CashierContext other{QStringLiteral("赵磊"), QStringLiteral("SF11"), false};
    EXPECT_THROW(postPayment(db(), other, PayMethod::Cash, listedNow({id}), kPayTime, kToday),
                 NoPaymentRight);
    EXPECT_THROW(numberVouchers(db(), other, {id}, kToday), NoPaymentRight);
    EXPECT_THROW(returnForm(db(), other, id, QStringLiteral("x"), kToday), NoPaymentRight);
    EXPECT_EQ(count(QStringLiteral("报销支付确认单")), 0);
}

TEST_P(PaymentDeskTest, APaymentOfNoFormIsRefusedAndWritesNothing)
{
    Form f{QStringLiteral("C1")};
    f.voucher = QStringLiteral("o202401000001");
    addLine(addForm(f), QStringLiteral("5"), {});
    const QString before = snapshot();
    for (PayMethod m : {PayMethod::Cash, PayMethod::Cheque, PayMethod::Online}) {
        try {
            postPayment(db(), cashier(), m, listedNow({}), kPayTime, kToday);
            ADD_FAILURE() << "a slip without lines was posted";
        } catch (const NoFormToPay &e) {
            EXPECT_STREQ(e.what(), "请先选择要支付的报销单");
        }
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(count(QStringLiteral("报销支付确认单")), 0);
}

// The money columns hold more than the desk's amounts: a form beyond the range,
// alone or with its tax or its slip, is named and refused, and nothing of the
// posting is stored (not a slip of 0.00 or of a wrapped negative total). The
// pending list shows such a form marked, its other forms as ever, for every
// cashier.
TEST_P(PaymentDeskTest, AmountsBeyondTheRangeAreRefusedAndNothingIsPaid)
{
    using Lines = std::vector<std::pair<const char *, const char *>>; // amount, tax
    const struct
    {
        const char *what;
        std::vector<Lines> forms; // C1, C2, ...
        const char *listed;       // how C1's 金额 cell starts when the list marks it
        const char *refusal;      // how the refusal starts
    } cases[] = {
        {"a line as large as the column holds",
         {{{"999999999999999.00", ""}}},
         "有误：999999999999999",
         "报销单 C1：金额“999999999999999"},
        {"amount and tax",
         {{{"600000000000000", "400000000000000"}}},
         "600000000000000.00",
         "报销单 C1：金额 600000000000000 与 400000000000000 相加超出了本程序能处理的范围"},
        {"two lines of one form",
         {{{"500000000000000", ""}, {"500000000000000", ""}}},
         "有误：合计超出范围",
         "报销单 C1：金额 500000000000000 与 500000000000000 相加超出了本程序能处理的范围"},
        {"two forms of one slip",
         {{{"500000000000000", ""}}, {{"500000000000000", ""}}},
         nullptr,
         "金额 500000000000000 与 500000000000000 相加超出了本程序能处理的范围"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db().execute(QStringLiteral("DELETE FROM 报销单明细"));
        db().execute(QStringLiteral("DELETE FROM 报销单表"));
        QList<qint64> ids;
        for (const Lines &lines : c.forms) {
            Form f{QStringLiteral("C%1").arg(ids.size() + 1)};
            f.voucher = QStringLiteral("o") + f.number;
            ids << addForm(f);
            for (const auto &[amount, tax] : lines) {
                addLine(ids.back(), QString::fromLatin1(amount), QString::fromLatin1(tax));
            }
        }
        // A readable form beside it is listed as ever.
        Form other{QStringLiteral("C9")};
        other.voucher = QStringLiteral("oC9");
        addLine(addForm(other), QStringLiteral("12.5"), {});
        const QString refusal = QString::fromUtf8(c.refusal);
        const PendingList listed = loadPendingForms(db(), PayMethod::Cash, {}, kToday);
        ASSERT_EQ(listed.size(), c.forms.size() + 1);
        EXPECT_EQ(listed[0].marked != nullptr, c.listed != nullptr);
        const QStringList cells = pendingRowCells(PayMethod::Cash, 1, listed[0]);
        if (c.listed) {
            EXPECT_TRUE(cells[7].startsWith(QString::fromUtf8(c.listed))) << cells[7].toStdString();
            EXPECT_EQ(cells[9], QStringLiteral("有误"));
        }
        EXPECT_EQ(pendingRowCells(PayMethod::Cash, 1, listed[listed.size() - 1])[9],
                  QStringLiteral("12.50"));
        const QString before = snapshot();
        try {
            postPayment(db(), cashier(), PayMethod::Cash, listedNow(ids), kPayTime, kToday);
            ADD_FAILURE() << "paid";
        } catch (const AmountError &e) {
            EXPECT_TRUE(e.text().startsWith(refusal)) << e.text().toStdString();
        }
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(count(QStringLiteral("报销支付确认单")), 0);
        EXPECT_EQ(count(QStringLiteral("报销支付确认清单")), 0);
    }
}

// Sibling programs write the lines: on SQLite a column keeps whatever was bound
// ('1,860' as text), and amounts beyond a double's digits are kept as doubles.
// Every list and posting adds the stored values exactly through Money, each
// line in whole cents as the form's detail shows it; a value
// that is no number, or beyond the range, marks its form by name and is never
// taken as another number, and every other form is listed and paid as ever.
TEST_P(PaymentDeskTest, StoredLineAmountsAreAddedExactlyOrMarkTheirFormAlone)
{
    const struct
    {
        const char *what;
        // Where the value can be stored: PostgreSQL's NUMERIC refuses a text that
        // is no number, SQLite keeps 999999999999999.9999 as the double 10^15.
        std::optional<test::Kind> only;
        std::vector<std::pair<QString, QString>> lines; // amount, tax as bound
        QString amount, tax, total; // the pending list's 金额, 税额, 合计金额
        QString paid;               // the slip's amount, or how the refusal starts
        QString listed;             // the paid cash list's 金额
    } cases[] = {
        {"text with grouping commas",
         test::Kind::SQLite,
         {{"1,860", "12.93"}, {"215.50", ""}},
         "2075.50",
         "12.93",
         "2088.43",
         "2088.4300",
         "2075.50"},
        {"text with commas that group nothing",
         test::Kind::SQLite,
         {{"1,2,3", ""}, {"215.50", ""}},
         "有误：1,2,3",
         "0.00",
         "有误",
         "报销单 F1：金额“1,2,3”不是有效的数字",
         "有误：1,2,3"},
        {"text that is no number",
         test::Kind::SQLite,
         {{"215.50", "abc"}},
         "215.50",
         "有误：abc",
         "有误",
         "报销单 F1：金额“abc”不是有效的数字",
         "215.50"},
        {"doubles whose double sum is off",
         std::nullopt,
         {{"0.1", ""}, {"0.2", ""}, {"0.3", ""}, {"1000000000.01", ""}},
         "1000000000.61",
         "0.00",
         "1000000000.61",
         "1000000000.6100",
         "1000000000.61"},
        {"beyond a double's digits",
         std::nullopt,
         {{"9999999999999.99", ""}, {"9999999999999.99", ""}},
         "19999999999999.98",
         "0.00",
         "19999999999999.98",
         "报销单 F1：金额“19999999999999.98”超过了数据库能准确保存的 15 位有效数字",
         "19999999999999.98"},
        {"half cents in both the amount and the tax",
         std::nullopt,
         {{"10.005", "0.005"}},
         "10.01",
         "0.01",
         "10.02",
         "10.0200",
         "10.01"},
        // Each line in whole cents, as the detail shows it: 0.0049 and 0.0001
        // are 0.00 each, and so is their sum.
        {"four decimals",
         std::nullopt,
         {{"12345678901.2345", "0.0049"}, {"0.0001", "0.0001"}},
         "12345678901.23",
         "0.00",
         "12345678901.23",
         "12345678901.2300",
         "12345678901.23"},
        {"a third of a hundred three times",
         std::nullopt,
         {{"33.3333", "10.004"}, {"33.3333", "10.004"}, {"33.3334", "10.004"}},
         "99.99",
         "30.00",
         "129.99",
         "129.9900",
         "99.99"},
        {"parts of a cent in every line",
         std::nullopt,
         {{"100.005", "0.005"}, {"0.004", "0.004"}, {"8480.0049", ""}},
         "8580.01",
         "0.01",
         "8580.02",
         "8580.0200",
         "8580.01"},
        {"the detail's own columns",
         std::nullopt,
         {{"10.125", "0.333"}, {"10.125", "0.333"}},
         "20.26",
         "0.66",
         "20.92",
         "20.9200",
         "20.26"},
        {"beyond the range on SQLite",
         test::Kind::SQLite,
         {{"1e20", ""}, {"5", ""}},
         "有误：100000000000000000000",
         "0.00",
         "有误",
         "报销单 F1：金额“1e+20”超出了本程序能处理的范围",
         "有误：100000000000000000000"},
        {"beyond the range on PostgreSQL",
         test::Kind::Postgres,
         {{"999999999999999.9999", ""}},
         "有误：999999999999999.9999",
         "0.00",
         "有误",
         "报销单 F1：金额“999999999999999.9999”超出了本程序能处理的范围",
         "有误：999999999999999.9999"},
    };
    for (const auto &c : cases) {
        if (c.only && c.only != GetParam()) {
            continue;
        }
        SCOPED_TRACE(c.what);
        db().execute(QStringLiteral("DELETE FROM 报销支付确认清单"));
        db().execute(QStringLiteral("DELETE FROM 报销支付确认单"));
        db().execute(QStringLiteral("DELETE FROM 报销单明细"));
        db().execute(QStringLiteral("DELETE FROM 报销单表"));
        Form odd{QStringLiteral("F1")};
        odd.voucher = QStringLiteral("oF1");
        const qint64 f1 = addForm(odd);
        for (const auto &[amount, tax] : c.lines) {
            addLine(f1, amount, tax);
        }
        Form plain{QStringLiteral("F2")};
        plain.voucher = QStringLiteral("oF2");
        plain.date = QDate(2024, 1, 11);
        const qint64 f2 = addForm(plain);
        addLine(f2, QStringLiteral("100"), QStringLiteral("6"));

        const PendingList listed = loadPendingForms(db(), PayMethod::Cash, {}, kToday);
        ASSERT_EQ(listed.size(), 2u);
        const QStringList cells = pendingRowCells(PayMethod::Cash, 1, listed[0]);
        EXPECT_EQ(cells.mid(7, 3), (QStringList{c.amount, c.tax, c.total}));
        EXPECT_EQ(pendingRowCells(PayMethod::Cash, 2, listed[1]).mid(7, 3),
                  (QStringList{"100.00", "6.00", "106.00"}));
        // The detail pop-up shows the same lines, and the 合计金额 that is paid;
        // its total row adds the cents its rows show.
        const auto detail = formDetailRows(listed[0], loadFormLines(db(), f1));
        EXPECT_EQ(detail.back()[5], c.amount);
        if (c.total != QStringLiteral("有误")) {
            EXPECT_EQ(detail.back()[6], c.tax);
            EXPECT_EQ(detail.back()[7], c.total);
            Money amounts, taxes, totals;
            for (std::size_t i = 0; i + 1 < detail.size(); ++i) {
                amounts += Money::fromText(detail[i][5]);
                taxes += Money::fromText(detail[i][6]);
                totals += Money::fromText(detail[i][7]);
            }
            EXPECT_EQ(amounts.toText(), detail.back()[5]);
            EXPECT_EQ(taxes.toText(), detail.back()[6]);
            EXPECT_EQ(totals.toText(), detail.back()[7]);
        }

        const QString before = snapshot();
        QString paid;
        try {
            postPayment(db(), cashier(), PayMethod::Cash, listedNow({f1}), kPayTime, kToday);
            paid = variantToText(db().scalar(QStringLiteral("SELECT 金额 FROM 报销支付确认清单")));
            const QString slip =
                variantToText(db().scalar(QStringLiteral("SELECT 金额 FROM 报销支付确认单")));
            EXPECT_EQ(Money::fromText(slip), Money::fromText(paid));
        } catch (const AmountError &e) {
            paid = e.text();
            EXPECT_EQ(snapshot(), before);
        }
        if (c.paid.startsWith(QStringLiteral("报销单"))) {
            EXPECT_TRUE(paid.startsWith(c.paid)) << paid.toStdString();
        } else {
            EXPECT_EQ(Money::fromText(paid), Money::fromText(c.paid)) << paid.toStdString();
        }
        // The other form is paid whatever became of this one.
        const PostedSlip other =
            postPayment(db(), cashier(), PayMethod::Cash, listedNow({f2}), kPayTime, kToday);
        EXPECT_EQ(other.total.toText(), "106.00");

        // 报销支付清单 shows a paid form's lines' 金额 (a refused one was not paid:
        // it is marked as paid here to list it).
        db().execute(QStringLiteral("UPDATE 报销单表 SET 财务支付确认日期 = ? WHERE 报销单ID = ?"),
                     {QDateTime(kToday, QTime(0, 0)), f1});
        const auto cash = paidCashForms(db(), QStringLiteral("11"), QStringLiteral("赵磊"),
                                        QDate(2024, 1, 1), kToday);
        ASSERT_EQ(cash.size(), 2u);
        EXPECT_EQ(cash[0].amount.text(), c.listed);
        EXPECT_EQ(cash[1].amount.text(), "100.00");
    }
}

TEST_P(PaymentDeskTest, AFailureAtAnyStatementLeavesNothing)
{
    Form plain{QStringLiteral("BX-1")};
    plain.voucher = QStringLiteral("o202401000001");
    const qint64 a = addForm(plain);
    addLine(a, QStringLiteral("100"), {});
    Form contract{QStringLiteral("BX-2")};
    contract.type = QStringLiteral("合同付款");
    contract.voucher = QStringLiteral("o202401000002");
    const qint64 b = addForm(contract);
    addLine(b, QStringLiteral("10"), {});
    db().execute(QStringLiteral("INSERT INTO 合同付款记录 (凭证编号) VALUES ('BX-2')"));
    const qint64 c = addForm({QStringLiteral("BX-3")});
    addLine(c, QStringLiteral("1"), {});
    const QString before = snapshot();

    const std::vector<ListedForm> shown = listedNow({a, b});
    using Step = std::function<void(Database &)>;
    const std::vector<std::pair<const char *, Step>> steps{
        {"posting",
         [&](Database &d) { postPayment(d, cashier(), PayMethod::Cash, shown, kPayTime, kToday); }},
        {"numbering",
         [&](Database &d) {
             numberVouchers(d, cashier(), {c, a}, kToday);
         }},
        {"return", [&](Database &d) { returnForm(d, cashier(), c, QStringLiteral("x"), kToday); }}};
    for (const auto &[name, step] : steps) {
        int k = 1;
        for (;; ++k) {
            test::FailingDatabase failing(db(), k);
            try {
                step(failing);
            } catch (const DbError &) {
                EXPECT_EQ(snapshot(), before) << name << " failing at statement " << k;
                continue;
            }
            break;
        }
        EXPECT_GT(k, 2) << name; // the right check and at least one write
        EXPECT_NE(snapshot(), before) << name;
        // Undo the step so the next one starts from the same rows.
        db().execute(QStringLiteral("DELETE FROM 报销支付确认单"));
        db().execute(QStringLiteral("DELETE FROM 报销支付确认清单"));
        db().execute(QStringLiteral("UPDATE 合同付款记录 SET 支付确认单编号 = NULL"));
        db().execute(
            QStringLiteral("UPDATE 报销单表 SET 报销支付单编号 = NULL, 财务支付确认日期 = NULL,"
                           " 出纳退回 = 0, 出纳退回原因 = NULL, 出纳 = NULL, 出纳退回日期 = NULL"));
        db().execute(
            QStringLiteral(
                "UPDATE 报销单表 SET 凭证编号 = NULL, 凭证流水号 = NULL WHERE 报销单ID = ?"),
            {c});
        ASSERT_EQ(snapshot(), before);
    }
}

TEST_P(PaymentDeskTest, VoucherNumbersFollowTheGreatestSerialAndSkipTakenNumbers)
{
    Form f{QStringLiteral("A")};
    const qint64 a = addForm(f);
    f.number = QStringLiteral("B");
    f.voucher = QStringLiteral("o202312000041");
    const qint64 b = addForm(f);
    db().execute(QStringLiteral("UPDATE 报销单表 SET 凭证流水号 = 41 WHERE 报销单ID = ?"), {b});
    f.number = QStringLiteral("C");
    f.voucher = QStringLiteral("o202401000042"); // taken, without a serial
    addForm(f);
    f.number = QStringLiteral("D");
    f.voucher.clear();
    const qint64 d = addForm(f);

    const auto numbered = numberVouchers(db(), cashier(), {a, b, d}, kToday);
    ASSERT_EQ(numbered.size(), 3u);
    EXPECT_EQ(numbered[0].voucherNo, "o202401000043");
    EXPECT_TRUE(numbered[0].numberedHere);
    EXPECT_EQ(numbered[1].voucherNo, "o202312000041");
    EXPECT_FALSE(numbered[1].numberedHere);
    EXPECT_EQ(numbered[2].voucherNo, "o202401000044");
    EXPECT_EQ(formValue(d, QStringLiteral("凭证流水号")).toInt(), 44);

    // First ever number, and a month change continuing the serial.
    db().execute(QStringLiteral("UPDATE 报销单表 SET 凭证编号 = NULL, 凭证流水号 = NULL"));
    EXPECT_EQ(numberVouchers(db(), cashier(), {a}, kToday)[0].voucherNo, "o202401000001");
    EXPECT_EQ(numberVouchers(db(), cashier(), {d}, QDate(2024, 2, 1))[0].voucherNo,
              "o202402000002");
}

TEST_P(PaymentDeskTest, ReturnStoresTheReasonAsTypedOnce)
{
    const qint64 id = addForm({QStringLiteral("A")});
    const QString reason = QStringLiteral("发票'抬头\"有误'); DROP TABLE 报销单表; --");
    EXPECT_TRUE(returnForm(db(), cashier(), id, reason, kToday));
    EXPECT_EQ(formValue(id, QStringLiteral("出纳退回原因")).toString(), reason);
    EXPECT_EQ(formValue(id, QStringLiteral("出纳")).toString(), "李丽");
    EXPECT_EQ(formValue(id, QStringLiteral("出纳退回")).toInt(), 1);
    EXPECT_EQ(variantToDate(formValue(id, QStringLiteral("出纳退回日期"))), kToday);
    EXPECT_FALSE(returnForm(db(), cashier(), id, QStringLiteral("again"), kToday));
    EXPECT_EQ(formValue(id, QStringLiteral("出纳退回原因")).toString(), reason);
}

TEST_P(PaymentDeskTest, TwoDesksPayingOneFormOneWinsOneRollsBack)
{
    if (GetParam() != test::Kind::Postgres) {
        GTEST_SKIP() << "two connections at once on the server";
    }
    Form f{QStringLiteral("A")};
    f.voucher = QStringLiteral("o202401000001");
    const qint64 id = addForm(f);
    addLine(id, QStringLiteral("10"), {});
    Form g{QStringLiteral("B")};
    const qint64 other = addForm(g);

    std::vector<QString> numbers(2);
    const std::vector<ListedForm> shown = listedNow({id});
    const test::DeskOutcome o = test::desksAtOnce<FormNoLongerPending>(
        scratch(), 2, [&](Database &conn, int i) -> test::DeskPosting {
            return [&, i] {
                numbers[i] = numberVouchers(conn, cashier(), {other}, kToday)[0].voucherNo;
                postPayment(conn, cashier(), PayMethod::Cash, shown, kPayTime, kToday);
            };
        });
    EXPECT_EQ(o.wins, 1);
    EXPECT_EQ(o.refused, 1);
    EXPECT_EQ(count(QStringLiteral("报销支付确认单")), 1);
    EXPECT_EQ(count(QStringLiteral("报销支付确认清单")), 1);
    EXPECT_EQ(numbers[0], numbers[1]); // numbered once, kept by the other desk
}

FIN_DB_TEST_SUITE(PaymentDeskTest);

// An SQLite file made by another program may keep its texts as UTF-16, and
// SQLite orders them by those bytes (U+4E00 before U+3042, before digits even):
// the cheque list is still in the engine's order of the stored 报销日期.
TEST(PaymentDeskUtf16Test, ListIsInTheEnginesOrderInAUtf16File)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString conn =
        QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("u16.db"));
    std::unique_ptr<Database> db = Database::create(conn);
    db->execute(QStringLiteral("PRAGMA encoding = 'UTF-16le'"));
    createSchema(*db);
    ASSERT_EQ(db->scalar(QStringLiteral("PRAGMA encoding")).toString(), QStringLiteral("UTF-16le"));
    db->execute(
        QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('11', '甲')"));
    int n = 0;
    for (const char *day : {"'あ'", "'2024-01-05'", "'一'", "'2024年1月5日'", "NULL", "'Ａ'",
                            "'一'", "45000", "'2024-01-05 09:30:00'", "'ｱ'"}) {
        const qint64 id = db->insert(
            QStringLiteral(
                "INSERT INTO 报销单表 (报销单编号, 部门代号, 付款方式, 报销日期, 审批日期,"
                " 审批通过, 出纳退回, 对方单位名称) VALUES (?, '11', '银行--支票', %1,"
                " '2024-01-01', 1, 0, '乙')")
                .arg(QString::fromUtf8(day)),
            {QStringLiteral("K%1").arg(++n)}, QStringLiteral("报销单ID"));
        db->insert(QStringLiteral("INSERT INTO 报销单明细 (报销单ID, 科目代号, 摘要, 金额, 税额)"
                                  " VALUES (?, '6602.01', '办公用品', '1', '0')"),
                   {id}, QStringLiteral("ID"));
    }
    QStringList engine;
    RowCursor q =
        db->query(QStringLiteral("SELECT 报销单编号 FROM 报销单表 ORDER BY 报销日期, 报销单ID"));
    while (q.next()) {
        engine << q.value(0).toString();
    }
    QStringList listed;
    for (const PendingForm &f : loadPendingForms(*db, PayMethod::Cheque, {}, kToday)) {
        listed << f.number;
    }
    EXPECT_EQ(listed.join(','), engine.join(','));
}

} // namespace
} // namespace fin
