#pragma once

#include "platform/db/Database.h"
#include "receipts/writeoff/WriteOff.h"
#include "support/DesksAtOnce.h"
#include "support/TestDb.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <array>

#include <vector>

namespace fin::test {

// One receipt of a fixture book, by its state.
struct FixtureReceipt
{
    enum Kind {
        Blank,       // neither issued nor voided
        Paid,        // issued and collected
        Unpaid,      // pre-issued, not collected
        VoidedBlank, // voided without being issued
        VoidedPaid,  // issued, collected, voided later
        VoidedUnpaid // pre-issued, voided while unpaid
    } kind = Blank;
    int amount = 10;
    QString voucher; // 收款凭证编号
};

inline std::vector<FixtureReceipt> receipts(int count, FixtureReceipt::Kind kind, int amount = 10,
                                            const QString &voucher = {});
inline std::vector<FixtureReceipt> operator+(std::vector<FixtureReceipt> a,
                                             const std::vector<FixtureReceipt> &b);

// A small receipt world on either back end: departments 11 and 12 (and 16,
// whose name holds a '%'), staff 1002 and 1006, receipt types 04 and 03 and the
// custom format ZS01; group 财务部票据组 where post CW04 has the write-off
// right, 旧票据组 where its membership ended and 管理处票据组 without the
// right; vouchers V1 approved, V2 rejected, V3 waiting.
class WriteOffDbTest : public DbTest
{
protected:
    void SetUp() override;

    // A book of a group in state '在库' with its receipts numbered from 1000.
    void addBook(const QString &book, const std::vector<FixtureReceipt> &receipts,
                 const QString &type = QStringLiteral("04"), int group = 0);
    // Issues the book to a department on that day under a new requisition and
    // returns the line's ID; the book becomes '领用'.
    qint64 issue(const QString &book, const QString &department, const QDateTime &when,
                 const QString &recipient = QStringLiteral("1006"));
    // A book of 50 receipts in every state a write-off meets, numbered from
    // 1000: 30 paid of 10 (4 on V1, 2 on V2, 1 on V3, 1 on a voucher that does
    // not exist), 5 unpaid pre-issued of 20, voided earlier: one blank, one
    // paid, one unpaid pre-issued; 12 blank. It counts 35 issued, 3 voided,
    // 12 unused and 5 unpaid.
    void addExampleBook(const QString &book);

    QVariant value(const QString &sql, const QVariantList &params = {})
    {
        return db().scalar(sql, params);
    }
    int count(const QString &sql, const QVariantList &params = {})
    {
        return value(sql, params).toInt();
    }
    // Every row of the tables a posting touches, as text, to compare before
    // and after.
    QStringList snapshot();

    // Runs post(desk, connection) for desks 0 and 1 at the same moment, each on
    // a connection of its own, and returns what each got.
    template<typename Result, typename Post> std::array<Result, 2> atTwoDesks(Post post)
    {
        std::array<Result, 2> results{};
        const std::vector<std::exception_ptr> thrown =
            raceDesks(scratch(), 2, [&](Database &connection, int i) -> DeskPosting {
                return [&, i] { results[i] = post(i, connection); };
            });
        for (const std::exception_ptr &e : thrown) {
            const QString error = thrownText(e);
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        }
        return results;
    }

    WriteOffRequest request(const QString &department, const std::vector<WriteOffBook> &books,
                            WriteOffOptions options = {});

    int groupId = 0;      // 财务部票据组
    int endedGroupId = 0; // 旧票据组
    int otherGroupId = 0; // 管理处票据组
    int requisitions = 0;
    const QDate earlier{2026, 5, 1};
    const QDate day{2026, 6, 15};
};

inline std::vector<FixtureReceipt> receipts(int count, FixtureReceipt::Kind kind, int amount,
                                            const QString &voucher)
{
    return std::vector<FixtureReceipt>(count, FixtureReceipt{kind, amount, voucher});
}

inline std::vector<FixtureReceipt> operator+(std::vector<FixtureReceipt> a,
                                             const std::vector<FixtureReceipt> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline void WriteOffDbTest::SetUp()
{
    DbTest::SetUp();
    if (IsSkipped()) {
        return;
    }
    Database &d = db();
    for (const auto &[code, name] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("11"), QStringLiteral("翠湖花园管理处")},
             {QStringLiteral("12"), QStringLiteral("金桥大厦管理处")},
             {QStringLiteral("16"), QStringLiteral("100%满意管理处")}}) {
        d.execute(
            QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES (?, ?)"),
            {code, name});
    }
    d.execute(QStringLiteral("INSERT INTO 员工档案 (工号, 姓名) VALUES ('1002', '李丽')"));
    d.execute(QStringLiteral("INSERT INTO 员工档案 (工号, 姓名) VALUES ('1006', '赵磊')"));
    d.execute(QStringLiteral(
        "INSERT INTO 票据类型 (票据类型代号, 票据类型, 份数) VALUES ('04', '收款收据', 50)"));
    d.execute(QStringLiteral("INSERT INTO 票据类型 (票据类型代号, 票据类型, 定额, 面值, 份数)"
                             " VALUES ('03', '定额发票', 1, 10, 100)"));
    d.execute(QStringLiteral("INSERT INTO 票据自定义格式 (编号字, 格式名称, 份数, 票据管理)"
                             " VALUES ('ZS01', '停车费收据', 50, 1)"));
    auto group = [&](const QString &name) {
        return static_cast<int>(
            d.insert(QStringLiteral("INSERT INTO 票据管理人组 (名称) VALUES (?)"), {name},
                     QStringLiteral("管理人ID")));
    };
    groupId = group(QStringLiteral("财务部票据组"));
    endedGroupId = group(QStringLiteral("旧票据组"));
    otherGroupId = group(QStringLiteral("管理处票据组"));
    const QString member = QStringLiteral(
        "INSERT INTO 票据管理人员 (管理人ID, 岗位, 核销, 结束日期) VALUES (?, 'CW04', ?, ?)");
    d.execute(member, {groupId, 1, QDate()});
    d.execute(member, {endedGroupId, 1, QDate(2025, 12, 31)});
    d.execute(member, {otherGroupId, 0, QDate()});
    for (const QString &dept : {QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("16")}) {
        d.execute(QStringLiteral("INSERT INTO 票据管理人管理部门 (管理人ID, 部门) VALUES (?, ?)"),
                  {groupId, dept});
    }
    for (const QString &type :
         {QStringLiteral("04"), QStringLiteral("ZS01"), QStringLiteral("03")}) {
        d.execute(
            QStringLiteral("INSERT INTO 票据管理人票据类型 (管理人ID, 票据类型代号) VALUES (?, ?)"),
            {groupId, type});
    }
    const QString voucher = QStringLiteral(
        "INSERT INTO 收入凭证 (凭证编号, 交审日期, 审批日期, 审批同意) VALUES (?, ?, ?, ?)");
    d.execute(voucher, {QStringLiteral("V1"), earlier, earlier, 1});
    d.execute(voucher, {QStringLiteral("V2"), earlier, earlier, 0});
    d.execute(voucher,
              {QStringLiteral("V3"), earlier, QDate(), QVariant(QMetaType::fromType<int>())});
}

inline void WriteOffDbTest::addBook(const QString &book, const std::vector<FixtureReceipt> &list,
                                    const QString &type, int group)
{
    db().execute(
        QStringLiteral("INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号, 份数,"
                       " 起始编号, 终止编号, 入库时间, 状态) VALUES (?, ?, ?, ?, ?, ?, ?, '在库')"),
        {group ? group : groupId, book, type, static_cast<int>(list.size()), QStringLiteral("1000"),
         QString::number(999 + list.size()), earlier});
    const QVariant none;
    const QVariant noDate = QVariant(QMetaType::fromType<QDate>());
    std::vector<QVariantList> rows;
    int number = 1000;
    for (const FixtureReceipt &r : list) {
        using K = FixtureReceipt;
        const bool issued = r.kind != K::Blank && r.kind != K::VoidedBlank;
        const bool preIssued = r.kind == K::Unpaid || r.kind == K::VoidedUnpaid;
        const bool paid = r.kind == K::Paid || r.kind == K::VoidedPaid;
        const bool voided =
            r.kind == K::VoidedBlank || r.kind == K::VoidedPaid || r.kind == K::VoidedUnpaid;
        rows.push_back(
            {book, QString::number(number++),
             issued ? Money::fromCents(r.amount * 100).toVariant() : none,
             issued ? QVariant(earlier) : noDate, paid ? QVariant(earlier) : noDate,
             preIssued ? 1 : 0, voided ? QVariant(earlier) : noDate,
             voided ? QVariant(QStringLiteral("填写错误"))
                    : QVariant(QMetaType::fromType<QString>()),
             r.voucher.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(r.voucher)});
    }
    db().insertRows(QStringLiteral("票据"),
                    {QStringLiteral("入库单编号"), QStringLiteral("票据编号"),
                     QStringLiteral("金额"), QStringLiteral("开票日期"), QStringLiteral("收款日期"),
                     QStringLiteral("预开"), QStringLiteral("作废日期"), QStringLiteral("作废原因"),
                     QStringLiteral("收款凭证编号")},
                    rows);
}

inline qint64 WriteOffDbTest::issue(const QString &book, const QString &department,
                                    const QDateTime &when, const QString &recipient)
{
    const QString number = QStringLiteral("R%1").arg(++requisitions);
    db().execute(
        QStringLiteral("INSERT INTO 票据领用记录 (票据领用记录编号, 流水号, 管理人ID, 领用日期,"
                       " 领用部门代号, 领用人代号, 领用数量) VALUES (?, 0, ?, ?, ?, ?, 1)"),
        {number, groupId, when, department, recipient});
    db().execute(QStringLiteral("UPDATE 票据入库单 SET 状态 = '领用' WHERE 入库单编号 = ?"),
                 {book});
    return db().insert(
        QStringLiteral("INSERT INTO 票据领用清单 (领用记录编号, 入库单编号, 领用份数)"
                       " VALUES (?, ?, 50)"),
        {number, book}, QStringLiteral("ID"));
}

inline void WriteOffDbTest::addExampleBook(const QString &book)
{
    using K = FixtureReceipt;
    addBook(book, receipts(4, K::Paid, 10, QStringLiteral("V1")) +
                      receipts(2, K::Paid, 10, QStringLiteral("V2")) +
                      receipts(1, K::Paid, 10, QStringLiteral("V3")) +
                      receipts(1, K::Paid, 10, QStringLiteral("NOPE")) + receipts(22, K::Paid) +
                      receipts(5, K::Unpaid, 20) + receipts(1, K::VoidedBlank) +
                      receipts(1, K::VoidedPaid) + receipts(1, K::VoidedUnpaid, 20) +
                      receipts(12, K::Blank));
}

inline QStringList WriteOffDbTest::snapshot()
{
    QStringList out;
    for (const QString &sql :
         {QStringLiteral(
              "SELECT 入库单编号, 票据编号, 作废日期, 作废原因, 核销日期, 核销人 FROM 票据"
              " ORDER BY 入库单编号, 票据编号"),
          QStringLiteral(
              "SELECT 入库单编号, 状态, 税务注销日期 FROM 票据入库单 ORDER BY 入库单编号"),
          QStringLiteral("SELECT ID, 核销日期, 归还日期 FROM 票据领用清单 ORDER BY ID"),
          QStringLiteral("SELECT 核销记录编号 FROM 票据核销记录"),
          QStringLiteral("SELECT 核销记录编号, 入库单编号 FROM 票据核销"),
          QStringLiteral("SELECT 注销记录编号 FROM 票据税务注销记录"),
          QStringLiteral("SELECT 注销记录编号, 入库单编号 FROM 票据税务注销清单")}) {
        // The columns named between SELECT and FROM.
        const qsizetype columns = sql.section(QStringLiteral(" FROM "), 0, 0).count(u',') + 1;
        RowCursor q = db().query(sql);
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < columns; ++i) {
                cells << variantToText(q.value(i));
            }
            out << cells.join(QLatin1Char('|'));
        }
        out << QStringLiteral("--");
    }
    return out;
}

inline WriteOffRequest WriteOffDbTest::request(const QString &department,
                                               const std::vector<WriteOffBook> &books,
                                               WriteOffOptions options)
{
    WriteOffRequest r;
    r.groupId = groupId;
    r.postCode = QStringLiteral("CW04");
    r.operatorCode = QStringLiteral("1002");
    r.departmentCode = department;
    r.date = day;
    r.options = options;
    r.reason = QStringLiteral("已用完");
    r.number = {QString(), 1};
    r.books = books;
    return r;
}

} // namespace fin::test
