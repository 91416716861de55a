#include "support/ConnectionLossChecks.h"
#include "support/ConnectionLossTexts.h"
#include "support/FailingDatabase.h"
#include "support/ListCutOnSqlServer.h"
#include "support/TestDb.h"
#include "upload/UploadMarker.h"

#include <set>

namespace fin::test {
namespace {

using upload::SourceRecord;
using upload::SourceTable;

class UploadMarkerTest : public DbTest
{
protected:
    // Forms and vouchers 1..n each, none marked.
    void addRecords(int n)
    {
        std::vector<QVariantList> forms, vouchers;
        for (int i = 1; i <= n; ++i) {
            forms.push_back({i, QStringLiteral("BX%1").arg(i)});
            vouchers.push_back({i, QStringLiteral("SK%1").arg(i)});
        }
        Transaction tx(db());
        db().insertRows(QStringLiteral("报销单表"),
                        {QStringLiteral("报销单ID"), QStringLiteral("报销单编号")}, forms);
        db().insertRows(QStringLiteral("收入凭证"),
                        {QStringLiteral("ID"), QStringLiteral("凭证编号")}, vouchers);
        tx.commit();
    }
    QString markOf(const SourceRecord &r)
    {
        const bool form = r.table == SourceTable::ReimbursementForm;
        RowCursor q =
            db().query(QStringLiteral("SELECT 上传日期, 上传人 FROM %1 WHERE %2 = ?")
                           .arg(form ? QStringLiteral("报销单表") : QStringLiteral("收入凭证"),
                                form ? QStringLiteral("报销单ID") : QStringLiteral("ID")),
                       {r.id});
        if (!q.next() || q.value(0).isNull()) {
            return {};
        }
        return variantToDateTime(q.value(0)).toString(Qt::ISODate) + QLatin1Char(' ') +
               variantToText(q.value(1));
    }
};

// More records than one statement takes, of both tables, some of them marked by
// another desk before this one marks them all: exactly those are named, in the
// order given, and keep the other desk's mark; every other record carries ours.
TEST_P(UploadMarkerTest, ABatchNamesExactlyTheRecordsAnotherDeskMarkedMeanwhile)
{
    const int n = 1203;
    addRecords(n);
    std::vector<SourceRecord> records;
    for (int i = n; i >= 1; --i) {
        records.push_back({SourceTable::IncomeVoucher, i});
        if (i % 2) {
            records.push_back({SourceTable::ReimbursementForm, i});
        }
    }
    const std::vector<SourceRecord> theirs = {{SourceTable::IncomeVoucher, 1203},
                                              {SourceTable::ReimbursementForm, 777},
                                              {SourceTable::IncomeVoucher, 501},
                                              {SourceTable::IncomeVoucher, 500},
                                              {SourceTable::ReimbursementForm, 1}};
    const QDateTime before(QDate(2024, 2, 3), QTime(9, 0));
    auto other = scratch().connect();
    for (const SourceRecord &r : theirs) {
        EXPECT_TRUE(upload::UploadMarker(*other).mark({r}, before, QStringLiteral("1001")).empty());
    }

    const QDateTime now(QDate(2024, 2, 3), QTime(10, 20, 30));
    const std::vector<SourceRecord> named =
        upload::UploadMarker(db()).mark(records, now, QStringLiteral("1003"));

    std::vector<SourceRecord> expected;
    const std::set<SourceRecord> theirSet(theirs.begin(), theirs.end());
    for (const SourceRecord &r : records) {
        if (theirSet.count(r)) {
            expected.push_back(r);
        }
    }
    EXPECT_EQ(named, expected);
    for (const SourceRecord &r : {SourceRecord{SourceTable::IncomeVoucher, 1203},
                                  SourceRecord{SourceTable::ReimbursementForm, 1}}) {
        EXPECT_EQ(markOf(r), QStringLiteral("2024-02-03T09:00:00 1001"));
    }
    for (const SourceRecord &r : {SourceRecord{SourceTable::IncomeVoucher, 1},
                                  SourceRecord{SourceTable::IncomeVoucher, 502},
                                  SourceRecord{SourceTable::ReimbursementForm, 1201}}) {
        EXPECT_EQ(markOf(r), QStringLiteral("2024-02-03T10:20:30 1003"));
    }
    // Even forms were not asked for and stay unmarked.
    EXPECT_EQ(markOf({SourceTable::ReimbursementForm, 2}), QString());
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT COUNT(*) FROM 收入凭证 WHERE 上传人 = '1003'")).toInt(),
        n - 3);
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT COUNT(*) FROM 报销单表 WHERE 上传人 = '1003'")).toInt(),
        (n + 1) / 2 - 2);
}

// COMMIT's answer lost on the way back: the desk looks for a mark it set on a
// new session and tells saved from not saved; only when it cannot look is the
// clerk told that it cannot be known.
TEST_P(UploadMarkerTest, ALostCommitAnswerIsLookedFor)
{
    addRecords(3);
    const std::vector<SourceRecord> records = {{SourceTable::ReimbursementForm, 2},
                                               {SourceTable::IncomeVoucher, 3}};
    const QDateTime now(QDate(2024, 2, 3), QTime(10, 20, 30));
    postWithCommitAnswerLost(
        db(),
        [&](Database &desk) {
            EXPECT_TRUE(
                upload::UploadMarker(desk).mark(records, now, QStringLiteral("1003")).empty());
        },
        [&](bool saved) {
            const QString mark = saved ? QStringLiteral("2024-02-03T10:20:30 1003") : QString();
            for (const SourceRecord &r : records) {
                EXPECT_EQ(markOf(r), mark);
            }
        });
}

FIN_DB_TEST_SUITE(UploadMarkerTest);

// The link breaks while the marked records come, after each number of them:
// the question fails saying the link broke, never answers that a record
// already uploaded was not (it would go out again); read to its end, it
// names every marked record.
TEST_P(UploadMarkerTest, AReadTheLinkBrokeUnderNeverLetsAnUploadedRecordGoAgain)
{
    addRecords(6);
    const std::vector<SourceRecord> uploaded = {{SourceTable::IncomeVoucher, 2},
                                                {SourceTable::IncomeVoucher, 5},
                                                {SourceTable::ReimbursementForm, 3}};
    EXPECT_TRUE(
        upload::UploadMarker(db())
            .mark(uploaded, QDateTime(QDate(2024, 2, 3), QTime(9, 0)), QStringLiteral("1001"))
            .empty());
    std::vector<SourceRecord> asked;
    for (int i = 1; i <= 6; ++i) {
        asked.push_back({SourceTable::ReimbursementForm, i});
        asked.push_back({SourceTable::IncomeVoucher, i});
    }
    const std::vector<SourceRecord> expected = {{SourceTable::IncomeVoucher, 2},
                                                {SourceTable::ReimbursementForm, 3},
                                                {SourceTable::IncomeVoucher, 5}};
    for (int cut = 0; cut < 2; ++cut) {
        SCOPED_TRACE(cut);
        FailingDatabase failing(db(), 0);
        failing.breakListsAfter(QStringLiteral("上传日期 IS NOT NULL"), cut);
        try {
            const auto named = upload::UploadMarker(failing).alreadyUploaded(asked);
            ADD_FAILURE() << named.size() << " of 3 uploaded records were named";
        } catch (const DbError &e) {
            EXPECT_EQ(e.text(), kLostInPosting);
        }
    }
    FailingDatabase failing(db(), 0);
    failing.breakListsAfter(QStringLiteral("上传日期 IS NOT NULL"), 2);
    EXPECT_EQ(upload::UploadMarker(failing).alreadyUploaded(asked), expected);
}

// On SQL Server, through its ODBC driver: the link breaks while the marked
// records come. The question fails saying so rather than answer that a
// record already uploaded was not.
TEST(UploadMarkerOnSqlServer, AReadTheLinkBrokeUnderFails)
{
    ListCutOnSqlServer server(QStringLiteral("上传日期 IS NOT NULL"));
    ASSERT_TRUE(server.db) << "the loopback listener did not start";
    try {
        const auto named = upload::UploadMarker(*server.db)
                               .alreadyUploaded({{SourceTable::ReimbursementForm, 1},
                                                 {SourceTable::IncomeVoucher, 1}});
        ADD_FAILURE() << "a list cut short was taken for whole: " << named.size() << " records";
    } catch (const DbError &e) {
        EXPECT_EQ(e.text(), kLostInPosting);
    }
    const QStringList seen = server.afterTheCut();
    EXPECT_FALSE(ListCutOnSqlServer::anyWrite(seen)) << seen.join(u'|').toStdString();
}

} // namespace
} // namespace fin::test
