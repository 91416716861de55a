#include "ReimbursementFixture.h"
#include "reimbursement/BankFiles.h"
#include "support/ConnectionLossTexts.h"
#include "support/FailingDatabase.h"
#include "support/ListCutOnSqlServer.h"
#include "support/SmallDisk.h"
#include "support/TestSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <tuple>

namespace fin {
namespace {

// A fixture written from the layouts, in UTF-8 with plain line ends, as the bank
// file's bytes: GBK with CR LF.
QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(QT_TESTCASE_SOURCEDIR "/reimbursement/fixtures/") +
            QString::fromUtf8(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    QStringEncoder gbk("GBK");
    return gbk.encode(text);
}

QString gbkText(const QByteArray &bytes)
{
    QStringDecoder gbk("GBK");
    return gbk.decode(bytes);
}

class BankFilesTest : public test::ReimbursementTest
{
protected:
    void line(const QString &slip, const QVariant &voucher, const QVariant &bank,
              const QVariant &card, const QVariant &name, const QVariant &unit,
              const QVariant &amount, const QVariant &purpose = {})
    {
        auto v = [](const QVariant &x) {
            return x.isValid() ? x : QVariant(QMetaType::fromType<QString>());
        };
        db().execute(QStringLiteral(
                         "INSERT INTO 报销支付确认清单 (报销支付单编号, 凭证编号, 银行, 卡号, 姓名,"
                         " 单位, 金额, 用途) VALUES (?,?,?,?,?,?,?,?)"),
                     {slip, v(voucher), v(bank), v(card), v(name), v(unit), v(amount), v(purpose)});
    }
    void forms()
    {
        Form f{QStringLiteral("F1")};
        f.voucher = QStringLiteral("o1");
        addForm(f);
        f.number = QStringLiteral("F2");
        f.voucher = QStringLiteral("o2");
        f.dept = QStringLiteral("03"); // a department without a bank account
        addForm(f);
    }
};

TEST_P(BankFilesTest, CashFileGroupsPayeesAndKeepsLinesWithoutAForm)
{
    forms();
    const QString slip = QStringLiteral("现金-2024-00001");
    line(slip, "o1", "工商银行", "6222001", "赵磊", {}, "100");
    line(slip, "o2", "建设银行", {}, "孙晓燕", {}, "50.5");
    line(slip, "o1", "工商银行", "6222001", "赵磊", {}, "2.25");
    line(slip, {}, "农业银行", "6228", "吴思远", {}, "7");
    line(QStringLiteral("现金-2024-00002"), "o1", "工商银行", "6222001", "赵磊", {}, "999");
    const QByteArray bytes = cashFile(db(), slip);
    EXPECT_EQ(gbkText(bytes), gbkText(fixture("cash.txt")));
    EXPECT_EQ(bytes, fixture("cash.txt"));
    EXPECT_TRUE(cashFile(db(), QStringLiteral("现金-2024-00009")).isEmpty());
}

TEST_P(BankFilesTest, OnlineFileWritesCentsAndEmptyFieldsForNulls)
{
    forms();
    const QString slip = QStringLiteral("网上银行-2024-00001");
    line(slip, "o1", "交通银行上海分行", "3100001", {}, "上海清洁服务有限公司", "2.5");
    line(slip, "o1", "交通银行上海分行", "3100001", {}, "上海清洁服务有限公司", "10");
    line(slip, "o2", {}, {}, {}, {}, {});
    const QByteArray bytes = onlineFile(db(), slip);
    EXPECT_EQ(gbkText(bytes), gbkText(fixture("online.txt")));
    EXPECT_EQ(bytes, fixture("online.txt"));
}

TEST_P(BankFilesTest, ChequeListPlacesFieldsByGbkColumns)
{
    const QString slip = QStringLiteral("支票-2024-00001");
    line(slip, {}, {}, {}, {}, "上海建材有限公司", "1234.5");
    line(slip, {}, {}, {}, {}, QStringLiteral("ABCDEFGHIJ").repeated(5), "0.05",
         QStringLiteral("水泵\"维修\"材料"));
    line(slip, {}, {}, {}, {}, {}, "100000", "材料款");
    const QByteArray bytes = chequeList(db(), slip);
    EXPECT_EQ(gbkText(bytes), gbkText(fixture("cheque_list.txt")));
    EXPECT_EQ(bytes, fixture("cheque_list.txt"));
    EXPECT_EQ(chequeList(db(), QStringLiteral("支票-2024-00002")), fixture("cheque_empty.txt"));

    EXPECT_EQ(gbkColumns(QStringLiteral("金额A")), 5);
}

// A payee text holding a line break would give the bank a record of its own
// ("99999.00|…|钱多多|…"), a "|" a field of its own: every value a record or a
// list line writes is checked, on each file, before a byte is built.
TEST_P(BankFilesTest, AValueThatWouldAddARecordOrFieldIsRefusedNamingFormLineAndField)
{
    forms();
    const struct
    {
        PayMethod method;
        const char *field;
    } fields[] = {{PayMethod::Cash, "部门帐号"},   {PayMethod::Cash, "卡号"},
                  {PayMethod::Cash, "姓名"},       {PayMethod::Online, "部门名称"},
                  {PayMethod::Online, "部门帐号"}, {PayMethod::Online, "卡号"},
                  {PayMethod::Online, "单位"},     {PayMethod::Online, "银行"},
                  {PayMethod::Cheque, "单位"},     {PayMethod::Cheque, "用途"}};
    // Characters outside GBK (a line or paragraph separator, a bidirectional
    // override, an emoji) cannot be written either; 妡's second GBK byte is that
    // of "|" (8A 7C), a field of its own to a program that reads bytes.
    const QString breakers[] = {
        QStringLiteral("|"),    QStringLiteral("\r\n"), QStringLiteral("\r"),
        QStringLiteral("\n"),   QStringLiteral("\t"),   QString(QChar(0x01)),
        QString(QChar(0x7f)),   QString(QChar(0x85)),   QString(QChar(0x2028)),
        QString(QChar(0x2029)), QString(QChar(0x202E)), QStringLiteral("\U0001F600"),
        QStringLiteral("妡")};
    int serial = 0;
    for (const auto &f : fields) {
        const QString field = QString::fromUtf8(f.field);
        for (const QString &breaker : breakers) {
            const bool separated = f.method != PayMethod::Cheque;
            const QString bad = QStringLiteral("钱多多") + breaker + QStringLiteral("99999.00");
            auto value = [&](const char *name, const QString &clean) {
                return field == QString::fromUtf8(name) ? bad : clean;
            };
            const QString slip =
                payMethodInfo(f.method).slipWord + QStringLiteral("-2024-%1").arg(++serial);
            // The first line is clean and of another form; the second holds the value.
            line(slip, "o2", "建设银行", "6222002", "孙晓燕", "上海建材有限公司", "50.5", "材料款");
            line(slip, "o1", value("银行", QStringLiteral("工商银行")),
                 value("卡号", QStringLiteral("6222001")), value("姓名", QStringLiteral("赵磊")),
                 value("单位", QStringLiteral("上海清洁服务有限公司")), "1088.43",
                 value("用途", QStringLiteral("保洁费")));
            db().execute(QStringLiteral("UPDATE 职能部门new SET 帐号 = ?, 职能部门名称 = ?"
                                        " WHERE 职能部门编号 = '11'"),
                         {value("部门帐号", QStringLiteral("6222 0210 0100 1101")),
                          value("部门名称", QStringLiteral("翠湖花园管理处"))});
            const std::string where = f.field + std::string(" with U+") +
                                      QString::number(breaker[0].unicode(), 16).toStdString();
            const bool separatorOnly =
                breaker == QStringLiteral("|") || breaker == QStringLiteral("妡");
            if (!separated && separatorOnly) {
                EXPECT_TRUE(gbkText(bankFile(db(), f.method, slip)).contains(bad)) << where;
                continue;
            }
            try {
                bankFile(db(), f.method, slip);
                ADD_FAILURE() << "written: " << where;
            } catch (const UnsafeBankText &e) {
                EXPECT_EQ(e.form(), QStringLiteral("F1")) << where;
                EXPECT_EQ(e.line(), 2) << where;
                EXPECT_EQ(e.field(), field) << where;
                EXPECT_EQ(e.character(), breaker.left(breaker[0].isHighSurrogate() ? 2 : 1))
                    << where;
                EXPECT_EQ(e.flaw(), separatorOnly && breaker != QStringLiteral("|")
                                        ? BankTextFlaw::SeparatorByte
                                    : breaker == QStringLiteral("|") ? BankTextFlaw::Separator
                                    : breaker[0].unicode() < 0x2000  ? BankTextFlaw::Control
                                                                     : BankTextFlaw::NotInGbk)
                    << where;
            }
        }
    }
    db().execute(QStringLiteral("UPDATE 职能部门new SET 帐号 = '6222 0210 0100 1101',"
                                " 职能部门名称 = '翠湖花园管理处' WHERE 职能部门编号 = '11'"));

    // A line without a form is named by its voucher number.
    const QString lone = QStringLiteral("现金-2024-09999");
    line(lone, "o9", "工商银行", "6222001", QStringLiteral("赵磊\n"), {}, "1");
    try {
        cashFile(db(), lone);
        ADD_FAILURE() << "written";
    } catch (const UnsafeBankText &e) {
        EXPECT_EQ(e.form(), QStringLiteral("o9"));
        EXPECT_EQ(e.line(), 1);
    }
}

TEST_P(BankFilesTest, ARefusedFileIsNamedToTheCashierAndNotWritten)
{
    QStandardPaths::setTestModeEnabled(true);
    forms();
    const QString slip = QStringLiteral("现金-2024-00001");
    line(slip, "o1", "工商银行", "6222001", QStringLiteral("赵磊\r\n99999.00|6222|6222|钱多多"), {},
         "1088.43");
    test::TestSession t(QDateTime(QDate(2024, 1, 15), QTime(9, 30)));
    t.session.setDatabase(scratch().connect(), scratch().connectionString());
    const QString stamp = QStringLiteral("20240115093000");
    // A file left by an earlier run must not stand for one written now.
    const QString file =
        QDir(appDataFolder()).filePath(QStringLiteral("现金_%1_%2.TXT").arg(stamp, slip));
    QFile::remove(file);
    EXPECT_EQ(saveBankFile(t.session, PayMethod::Cash, stamp, slip), QString());
    EXPECT_EQ(t.prompter.lastText(),
              QStringLiteral("银行文件没有写入：报销单 F1（支付确认单第 1 行）的“姓名”中有回车符，"
                             "银行会读出多余的记录或字段。请更正后再生成银行文件。"));
    EXPECT_TRUE(t.shell.opened.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file));
    t.session.setDatabase(nullptr, {});
}

// The link breaks while a slip's lines come: no bank file of any kind is
// written or opened from the lines that came, the cashier is told the link
// broke; a list read to its end is written whole.
TEST_P(BankFilesTest, ASlipReadShortWritesNoFile)
{
    QStandardPaths::setTestModeEnabled(true);
    forms();
    const struct
    {
        PayMethod method;
        const char *slip;
        const char *prefix;
    } cases[] = {
        {PayMethod::Cash, "现金-2024-00001", "现金"},
        {PayMethod::Online, "网上银行-2024-00001", "转账"},
        {PayMethod::Cheque, "支票-2024-00001", "支票"},
    };
    const int lines = 3;
    for (const auto &c : cases) {
        const QString slip = QString::fromUtf8(c.slip);
        for (int i = 0; i < lines; ++i) {
            line(slip, "o1", "工商银行", QStringLiteral("622200%1").arg(i),
                 QStringLiteral("赵磊%1").arg(i), QStringLiteral("物业公司"), "100",
                 QStringLiteral("维修"));
        }
    }
    for (const auto &c : cases) {
        const QString slip = QString::fromUtf8(c.slip);
        for (int cut = 0; cut <= lines; ++cut) {
            SCOPED_TRACE(std::string(c.slip) + " cut after " + std::to_string(cut));
            std::unique_ptr<Database> link = scratch().connect();
            auto failing = std::make_unique<test::FailingDatabase>(*link, 0);
            failing->breakListsAfter(QStringLiteral("FROM 报销支付确认清单 c"), cut);
            test::TestSession t(QDateTime(QDate(2024, 1, 15), QTime(9, 30)));
            t.session.setDatabase(std::move(failing), scratch().connectionString());
            const QString file = QDir(appDataFolder())
                                     .filePath(QStringLiteral("%1_20240115093000_%2.TXT")
                                                   .arg(QString::fromUtf8(c.prefix), slip));
            QFile::remove(file);
            QString written;
            std::optional<QString> error;
            try {
                written = saveBankFile(t.session, c.method, QStringLiteral("20240115093000"), slip);
            } catch (const DbError &e) {
                error = e.text();
            }
            if (cut < lines) {
                EXPECT_EQ(error, test::kLostInPosting);
                EXPECT_TRUE(written.isEmpty());
                EXPECT_TRUE(t.shell.opened.isEmpty());
                EXPECT_FALSE(QFileInfo::exists(file));
            } else {
                EXPECT_EQ(error, std::nullopt);
                EXPECT_EQ(written, file);
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                EXPECT_EQ(f.readAll(), bankFile(db(), c.method, slip));
            }
            t.session.setDatabase(nullptr, {});
        }
    }
}

// On SQL Server, through its ODBC driver: the link breaks while a slip's
// lines come. No bank file of any kind is made from the lines that came.
TEST(BankFileOnSqlServer, ASlipReadShortMakesNoFile)
{
    for (const PayMethod method : {PayMethod::Cash, PayMethod::Online, PayMethod::Cheque}) {
        SCOPED_TRACE(static_cast<int>(method));
        test::ListCutOnSqlServer server(QStringLiteral("FROM 报销支付确认清单 c"));
        ASSERT_TRUE(server.db) << "the loopback listener did not start";
        try {
            const QByteArray bytes =
                bankFile(*server.db, method, QStringLiteral("网上银行-2024-00001"));
            ADD_FAILURE() << "a file of " << bytes.size() << " bytes was made from a short list";
        } catch (const DbError &e) {
            EXPECT_EQ(e.text(), test::kLostInPosting);
        }
    }
}

// On SQL Server, a slip a sibling program keeps with FLOAT amounts: the ODBC
// driver cannot fetch the third line's 金额 (1234.56 as a double's digits
// overflows the room Qt's driver gives a FLOAT's text), nor the slip's stored
// total. Every other figure agrees: three lines stored, three read. No file of
// any kind is made, and the cashier is told why in Chinese.
TEST(BankFileOnSqlServer, AnAmountTheDriverCannotFetchMakesNoFile)
{
    const QString lines = QStringLiteral(
        R"({"columns": [["ID", "INT"], ["银行", "NVARCHAR"], ["卡号", "NVARCHAR"],)"
        R"( ["姓名", "NVARCHAR"], ["单位", "NVARCHAR"], ["支票号码", "NVARCHAR"],)"
        R"( ["帐号", "NVARCHAR"], ["职能部门名称", "NVARCHAR"], ["用途", "NVARCHAR"],)"
        R"( ["金额", "FLOAT"], ["凭证编号", "NVARCHAR"], ["报销单编号", "NVARCHAR"]], "rows": [)"
        R"([1, "工商银行", "6222001", "张三", "物业一处", null, "31001", "财务部", "差旅", 100.0,)"
        R"( "o1", "F1"],)"
        R"([2, "工商银行", "6222002", "李四", "物业一处", null, "31001", "财务部", "差旅", 2.5,)"
        R"( "o2", "F2"],)"
        R"([3, "工商银行", "6222003", "王五", "物业二处", null, "31001", "财务部", "差旅",)"
        R"( 1234.56, "o3", "F3"]]})");
    for (const PayMethod method : {PayMethod::Cash, PayMethod::Online, PayMethod::Cheque}) {
        SCOPED_TRACE(static_cast<int>(method));
        LoginListener listener(
            {QStringLiteral("--serve"), QStringLiteral("--table-for"),
             QStringLiteral("FROM 报销支付确认清单 c"), lines, QStringLiteral("--table-for"),
             QStringLiteral("SELECT COUNT(*) FROM 报销支付确认清单"),
             QStringLiteral(R"({"columns": [["", "INT"]], "rows": [[3]]})"),
             QStringLiteral("--table-for"), QStringLiteral("SELECT 金额 FROM 报销支付确认单"),
             QStringLiteral(R"({"columns": [["金额", "FLOAT"]], "rows": [[1337.06]]})")});
        ASSERT_GT(listener.port(), 0) << "the loopback listener did not start";
        const auto db = Database::open(servedSpec(listener));
        try {
            const QByteArray bytes = bankFile(*db, method, QStringLiteral("网上银行-2024-00001"));
            ADD_FAILURE() << "a file was made: " << gbkText(bytes).toStdString();
        } catch (const DbError &e) {
            EXPECT_TRUE(e.text().startsWith(
                QStringLiteral("数据库驱动程序读不出第 3 行“金额”列的值，这次读取没有完成。")))
                << e.text().toStdString();
        }
    }
}

// An amount in cents is written from the amount itself: the largest amounts a
// money column keeps (15 significant digits) keep
// every digit, and a group whose sum does not fit is refused, never wrapped.
TEST_P(BankFilesTest, OnlineCentsKeepEveryDigitOfTheLargestAmounts)
{
    forms();
    const QString slip = QStringLiteral("网上银行-2024-00001");
    line(slip, "o1", "交通银行", "3100001", {}, "上海清洁服务有限公司", "9223372036854.75");
    line(slip, "o2", "交通银行", "3100002", {}, "上海建材有限公司", "0.25");
    EXPECT_EQ(gbkText(onlineFile(db(), slip)),
              QStringLiteral("001|翠湖花园管理处|6222 0210 0100 1101|310000000|3100001|"
                             "上海清洁服务有限公司||交通银行|||0|922337203685475|01|********\r\n"
                             "001|工程部|********************|310000000|3100002|上海建材有限公司||"
                             "交通银行|||0|25|01|********\r\n"));
    line(slip, "o1", "交通银行", "3100001", {}, "上海清洁服务有限公司", "922337203685477");
    EXPECT_THROW(onlineFile(db(), slip), AmountError);
}

// Slip lines another program stored with parts of a cent: each line is written
// rounded once to whole cents, a payee's group adds those cents, and the
// online file's cents field is an integer (a bank that drops a dot would read
// "848000.49" as 84,800,049 cents).
TEST_P(BankFilesTest, LinesWithPartsOfACentAreWrittenInWholeCents)
{
    forms();
    const struct
    {
        std::vector<const char *> stored; // the lines of one payee
        const char *cash;                 // the cash file's amount of the group
        const char *cents;                // the online file's cents of the group
        const char *cheque;               // each line in the cheque list
    } cases[] = {
        {{"0.004"}, "0.00", "0", "0.00"},
        {{"0.005"}, "0.01", "1", "0.01"},
        {{"100.005"}, "100.01", "10001", "100.01"},
        {{"33.3333", "33.3333", "33.3333"}, "99.99", "9999", "33.33"},
        {{"10.004", "10.004", "10.004"}, "30.00", "3000", "10.00"},
        {{"8480.0049"}, "8480.00", "848000", "8480.00"},
    };
    const QString cash = QStringLiteral("现金-2024-00001");
    const QString online = QStringLiteral("网上银行-2024-00001");
    const QString cheque = QStringLiteral("支票-2024-00001");
    QStringList cashAmounts, onlineCents, chequeAmounts;
    int payee = 0;
    for (const auto &c : cases) {
        const QString card = QStringLiteral("62220%1").arg(++payee);
        const QString unit = QStringLiteral("单位%1").arg(payee);
        for (const char *stored : c.stored) {
            line(cash, "o1", "工商银行", card, "赵磊", {}, stored);
            line(online, "o1", "交通银行", card, {}, unit, stored);
            line(cheque, {}, {}, {}, {}, unit, stored);
            chequeAmounts << QString::fromLatin1(c.cheque);
        }
        cashAmounts << QString::fromLatin1(c.cash);
        onlineCents << QString::fromLatin1(c.cents);
    }
    QStringList cashWritten, centsWritten, chequeWritten;
    for (const QString &record : gbkText(cashFile(db(), cash)).split(QStringLiteral("\r\n"))) {
        if (!record.isEmpty()) {
            cashWritten << record.section(QLatin1Char('|'), 0, 0);
        }
    }
    for (const QString &record : gbkText(onlineFile(db(), online)).split(QStringLiteral("\r\n"))) {
        if (!record.isEmpty()) {
            centsWritten << record.section(QLatin1Char('|'), 11, 11);
        }
    }
    for (const QString &row : gbkText(chequeList(db(), cheque)).split(QStringLiteral("\r\n"))) {
        if (row.startsWith(QStringLiteral("单位")) && row.size() > 2 && row[2].isDigit()) {
            chequeWritten << row.mid(row.lastIndexOf(QLatin1Char(' ')) + 1);
        }
    }
    EXPECT_EQ(cashWritten, cashAmounts);
    EXPECT_EQ(centsWritten, onlineCents);
    EXPECT_EQ(chequeWritten, chequeAmounts);
}

// A slip line below zero (stored by another program, or by a desk before
// payments refused such totals) would have the bank pay the wrong way: no file
// of any method is written with it, even where its group adds up above zero,
// and the cashier is told which form and line hold it.
TEST_P(BankFilesTest, ALineBelowZeroIsNeverWrittenIntoABankFile)
{
    QStandardPaths::setTestModeEnabled(true);
    forms();
    const struct
    {
        PayMethod method;
        const char *slip;
    } cases[] = {{PayMethod::Cash, "现金-2024-00001"},
                 {PayMethod::Online, "网上银行-2024-00001"},
                 {PayMethod::Cheque, "支票-2024-00001"}};
    test::TestSession t(QDateTime(QDate(2024, 1, 15), QTime(9, 30)));
    t.session.setDatabase(scratch().connect(), scratch().connectionString());
    // The amount as stored, and as the refusal names it: in cents, or with its
    // decimals where cents would not show it below zero.
    const std::pair<const char *, const char *> amounts[] = {
        {"-0.25", "-0.25"}, {"-1128", "-1128.00"}, {"-0.004", "-0.004"}, {"-0.005", "-0.005"}};
    for (const auto &c : cases) {
        for (const auto &[stored, named] : amounts) {
            const QString slip = QString::fromUtf8(c.slip);
            SCOPED_TRACE(c.slip);
            SCOPED_TRACE(stored);
            db().execute(QStringLiteral("DELETE FROM 报销支付确认清单"));
            // The same payee twice: the group adds up to above zero.
            line(slip, "o1", "工商银行", "6222001", "赵磊", "上海清洁服务有限公司", "10000");
            line(slip, "o1", "工商银行", "6222001", "赵磊", "上海清洁服务有限公司", stored);
            const QString refusal =
                QStringLiteral("银行文件没有写入：报销单 F1（支付确认单第 2 行）的金额 %1 小于零，"
                               "银行文件不能写入负数金额。")
                    .arg(QString::fromUtf8(named));
            try {
                bankFile(db(), c.method, slip);
                ADD_FAILURE() << "written";
            } catch (const AmountError &e) {
                EXPECT_EQ(e.text(), refusal);
            }
            const QString stamp = QStringLiteral("20240115093000");
            const QString file =
                QDir(appDataFolder())
                    .filePath(QStringLiteral("%1_%2_%3.TXT")
                                  .arg(payMethodInfo(c.method).filePrefix, stamp, slip));
            QFile::remove(file);
            EXPECT_EQ(saveBankFile(t.session, c.method, stamp, slip), QString());
            EXPECT_EQ(t.prompter.lastText(), refusal);
            EXPECT_FALSE(QFileInfo::exists(file));
            EXPECT_TRUE(t.shell.opened.isEmpty());
        }
    }
    t.session.setDatabase(nullptr, {});
}

TEST_P(BankFilesTest, FileIsWholeOwnerOnlyAndNamedBySlip)
{
    QTemporaryDir dir;
    const QString path =
        writeBankFile(dir.path(), PayMethod::Online, QStringLiteral("20100305142233"),
                      QStringLiteral("网上银行-2010-00012"), QByteArray("a\r\n"));
    EXPECT_EQ(QFileInfo(path).fileName(), "转账_20100305142233_网上银行-2010-00012.TXT");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("a\r\n"));
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // A folder that cannot be written: an error, and no file.
    EXPECT_THROW(writeBankFile(dir.filePath(QStringLiteral("missing/deeper")), PayMethod::Cash,
                               QStringLiteral("1"), QStringLiteral("现金-2010-00001"), "x"),
                 std::runtime_error);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// A bank file written again (the slip browser's 重写) on a full disk, with no
// byte or no file left: the old file stays byte for byte, and the reason is
// said in Chinese with the file's name.
TEST(BankFileOnAFullDisk, TheOldFileStaysAsItWas)
{
    for (const bool noFileLeft : {false, true}) {
        SCOPED_TRACE(noFileLeft ? "no file left" : "no room");
        test::SmallDisk disk;
        if (!disk.mounted()) {
            GTEST_SKIP() << disk.whyNot().toStdString();
        }
        const QString path =
            writeBankFile(disk.path(), PayMethod::Online, QStringLiteral("20100305142233"),
                          QStringLiteral("网上银行-2010-00012"), "old\r\n");
        if (noFileLeft) {
            disk.fillFiles();
        } else {
            disk.fillSpace();
        }
        try {
            writeBankFile(disk.path(), PayMethod::Online, QStringLiteral("20100305142233"),
                          QStringLiteral("网上银行-2010-00012"), QByteArray(9000, 'n'));
            ADD_FAILURE() << "written on a full disk";
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("无法写入文件 %1（磁盘已满：没有剩余空间，或已不能再建立"
                                     "文件），文件保持原样。")
                          .arg(QDir::toNativeSeparators(path)));
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old\r\n"));
    }
}

// A link planted at the bank file's name is refused, not followed.
TEST_P(BankFilesTest, ABankFileIsNotWrittenThroughALink)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("notes.txt"));
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("the clerk's own file");
    v.close();
    const QString name =
        dir.filePath(QStringLiteral("转账_20100305142233_网上银行-2010-00012.TXT"));
    ASSERT_TRUE(QFile::link(victim, name));
    EXPECT_THROW(writeBankFile(dir.path(), PayMethod::Online, QStringLiteral("20100305142233"),
                               QStringLiteral("网上银行-2010-00012"), QByteArray("a\r\n")),
                 std::runtime_error);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("the clerk's own file"));
    EXPECT_TRUE(QFileInfo(name).isSymLink());
}

// A file is written only from every line of the slip: lines read short (the
// link broke while they came), a line added meanwhile, or lines that do not
// add up to the total the slip stores refuse it, and no file is written or
// replaced.
TEST_P(BankFilesTest, AFileIsWrittenOnlyFromEveryLineOfTheSlip)
{
    forms();
    const auto slipOf = [&](const QString &slip, const char *method, const char *total) {
        line(slip, "o1", "工商银行", "6222001", "赵磊", "上海清洁服务有限公司", "100");
        line(slip, "o2", "建设银行", "6217002", "孙晓燕", "上海清洁服务有限公司", "50.5");
        line(slip, {}, "农业银行", "6228", "吴思远", "上海五金机电有限公司", "2.25");
        db().execute(
            QStringLiteral("INSERT INTO 报销支付确认单 (报销支付单编号, 流水号, 支付日期, 支付方式,"
                           " 金额) VALUES (?, 1, ?, ?, ?)"),
            {slip, QDateTime(QDate(2024, 1, 15), QTime(9, 30)), QString::fromUtf8(method),
             Money::fromText(QString::fromLatin1(total)).toVariant()});
    };
    const QString cash = QStringLiteral("现金-2024-00001");
    slipOf(cash, "现金", "152.75");

    // Lines read short, and the stored total not met.
    std::vector<SlipLine> lines = slipLines(db(), cash);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NO_THROW(requireWholeSlip(db(), cash, lines));
    lines.pop_back();
    try {
        requireWholeSlip(db(), cash, lines);
        ADD_FAILURE() << "two lines of three taken for the slip";
    } catch (const SlipNotWhole &e) {
        EXPECT_EQ(e.text(), QStringLiteral("银行文件没有写入：支付确认单 现金-2024-00001 存有 3 "
                                           "行，金额合计 152.75 元；读到的是 2 行，金额合计 "
                                           "150.50 元，与支付确认单不符（读取时与数据库的连接可能"
                                           "断开了，或支付确认单已被改动）。请稍后重新生成银行文"
                                           "件。"));
    }
    db().execute(QStringLiteral("UPDATE 报销支付确认单 SET 金额 = 152.76"));
    EXPECT_THROW(requireWholeSlip(db(), cash, slipLines(db(), cash)), SlipNotWhole);
    db().execute(QStringLiteral("UPDATE 报销支付确认单 SET 金额 = 152.75"));

    // A line another desk adds while the file is made, for each kind of file.
    for (const auto &[method, word, number] :
         {std::tuple{PayMethod::Cash, "现金", "现金-2024-00001"},
          std::tuple{PayMethod::Online, "网上银行", "网上银行-2024-00001"},
          std::tuple{PayMethod::Cheque, "支票", "支票-2024-00001"}}) {
        const QString slip = QString::fromUtf8(number);
        SCOPED_TRACE(slip.toStdString());
        if (method != PayMethod::Cash) {
            slipOf(slip, word, "152.75");
        }
        EXPECT_FALSE(bankFile(db(), method, slip).isEmpty());
        test::FailingDatabase sibling(db(), 0);
        bool added = false;
        sibling.beforeStatement = [&](const QString &sql) {
            if (!added && sql.contains(QStringLiteral("COUNT(*)"))) {
                added = true;
                line(slip, "o1", "工商银行", "6222001", "赵磊", "上海清洁服务有限公司", "1");
            }
        };
        EXPECT_THROW(bankFile(sibling, method, slip), SlipNotWhole);
        EXPECT_TRUE(added);
        db().execute(
            QStringLiteral("DELETE FROM 报销支付确认清单 WHERE 报销支付单编号 = ? AND 金额 = 1"),
            {slip});
    }

    // Refused to the cashier: a file of the same name left by an earlier run
    // stays as it was, and nothing is opened.
    QStandardPaths::setTestModeEnabled(true);
    test::TestSession t(QDateTime(QDate(2024, 1, 15), QTime(9, 30)));
    t.session.setDatabase(scratch().connect(), scratch().connectionString());
    const QString stamp = QStringLiteral("20240115093000");
    const QString file =
        QDir(appDataFolder()).filePath(QStringLiteral("现金_%1_%2.TXT").arg(stamp, cash));
    QDir().mkpath(QFileInfo(file).path());
    {
        QFile earlier(file);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate));
        earlier.write("earlier");
    }
    db().execute(QStringLiteral("UPDATE 报销支付确认单 SET 金额 = 152.74 WHERE 报销支付单编号 = ?"),
                 {cash});
    EXPECT_EQ(saveBankFile(t.session, PayMethod::Cash, stamp, cash), QString());
    EXPECT_EQ(t.prompter.lastText(),
              QStringLiteral("银行文件没有写入：支付确认单 现金-2024-00001 存有金额合计 152.74 "
                             "元，它的 3 行金额合计却是 152.75 元，两者不符（支付确认单或它的行存"
                             "有的金额有误，或刚被改动）。请核对这张支付确认单后再生成银行文件。"));
    EXPECT_TRUE(t.shell.opened.isEmpty());
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("earlier"));
    kept.close();
    QFile::remove(file);

    // The whole slip is written.
    db().execute(QStringLiteral("UPDATE 报销支付确认单 SET 金额 = 152.75 WHERE 报销支付单编号 = ?"),
                 {cash});
    EXPECT_EQ(saveBankFile(t.session, PayMethod::Cash, stamp, cash), file);
    EXPECT_TRUE(QFileInfo::exists(file));
    QFile::remove(file);
    t.session.setDatabase(nullptr, {});
}

// A slip stored before amounts were held to whole cents: its lines, as stored,
// add up to its stored total, so each file is written, each line in cents; a
// slip whose lines do not meet its total is refused naming both as stored.
TEST_P(BankFilesTest, ASlipStoredWithPartsOfACentGetsItsFilesInCents)
{
    forms();
    const struct
    {
        const char *line;
        const char *total;
        const char *cents;
        const char *centsText;
        const char *note; // the slip's total in cents, the file's, and the difference
    } sets[] = {{"100.005", "200.01", "100.01", "10001",
                 "200.01 元，文件中各行按分写入，合计 200.02 元，比支付确认单多 0.01"},
                {"0.005", "0.01", "0.01", "1",
                 "0.01 元，文件中各行按分写入，合计 0.02 元，比支付确认单多 0.01"},
                {"10.004", "20.008", "10.00", "1000",
                 "20.01 元，文件中各行按分写入，合计 20.00 元，比支付确认单少 0.01"}};
    int serial = 0;
    for (const auto &set : sets) {
        for (const auto &[method, word] :
             {std::pair{PayMethod::Cash, "现金"}, std::pair{PayMethod::Online, "网上银行"},
              std::pair{PayMethod::Cheque, "支票"}}) {
            const QString slip = QStringLiteral("%1-2024-%2")
                                     .arg(QString::fromUtf8(word))
                                     .arg(++serial, 5, 10, QLatin1Char('0'));
            SCOPED_TRACE(slip.toStdString() + " " + set.line);
            const QString amount = QString::fromLatin1(set.line);
            line(slip, "o1", "工商银行", "6222001", "赵磊", "上海清洁服务有限公司", amount);
            line(slip, "o2", "建设银行", "6217002", "孙晓燕", "上海五金机电有限公司", amount);
            db().execute(QStringLiteral("INSERT INTO 报销支付确认单 (报销支付单编号, 流水号, "
                                        "支付日期, 支付方式, 金额) VALUES (?, ?, ?, ?, ?)"),
                         {slip, serial, QDateTime(QDate(2024, 1, 15), QTime(9, 30)),
                          QString::fromUtf8(word), QString::fromLatin1(set.total)});
            const QStringList records =
                gbkText(bankFile(db(), method, slip)).split(QStringLiteral("\r\n"));
            // The file pays what its lines in cents add up to: the cashier is
            // told where that is not the slip's total.
            EXPECT_EQ(bankFileTotalNote(db(), slip),
                      QStringLiteral("银行文件已写入，但请先核对再交银行：支付确认单 ") + slip +
                          QStringLiteral(" 的金额合计 ") + QString::fromUtf8(set.note) +
                          QStringLiteral(" 元（该单的行存有不足一分的金额）。请与审核人员确认支付"
                                         "金额后再提交银行。"));
            const QString cents = QString::fromLatin1(set.cents);
            switch (method) {
            case PayMethod::Cash:
                ASSERT_EQ(records.size(), 3);
                EXPECT_EQ(records[0].section(QLatin1Char('|'), 0, 0), cents);
                EXPECT_EQ(records[1].section(QLatin1Char('|'), 0, 0), cents);
                break;
            case PayMethod::Online:
                ASSERT_EQ(records.size(), 3);
                EXPECT_EQ(records[0].section(QLatin1Char('|'), 11, 11),
                          QString::fromLatin1(set.centsText));
                EXPECT_EQ(records[1].section(QLatin1Char('|'), 11, 11),
                          QString::fromLatin1(set.centsText));
                break;
            case PayMethod::Cheque:
                EXPECT_EQ(
                    records.filter(QRegularExpression(QStringLiteral(" ") + cents + "$")).size(), 2)
                    << records.join(QLatin1Char('\n')).toStdString();
                break;
            }
        }
    }

    // Written, and the cashier told before the file opens.
    {
        QStandardPaths::setTestModeEnabled(true);
        test::TestSession t(QDateTime(QDate(2024, 1, 15), QTime(9, 30)));
        t.session.setDatabase(scratch().connect(), scratch().connectionString());
        const QString slip = QStringLiteral("现金-2024-00001");
        const QString file =
            saveBankFile(t.session, PayMethod::Cash, QStringLiteral("20240115093000"), slip);
        ASSERT_FALSE(file.isEmpty());
        EXPECT_TRUE(
            t.prompter.lastText().contains(QStringLiteral("合计 200.02 元，比支付确认单多 0.01")))
            << t.prompter.lastText().toStdString();
        EXPECT_EQ(t.shell.opened, QStringList{file});
        QFile::remove(file);
        t.session.setDatabase(nullptr, {});
    }
    // A slip whose lines are whole cents writes no such note.
    const QString whole = QStringLiteral("现金-2024-00098");
    line(whole, "o1", "工商银行", "6222001", "赵磊", {}, "10.01");
    line(whole, "o2", "建设银行", "6217002", "孙晓燕", {}, "10");
    db().execute(QStringLiteral("INSERT INTO 报销支付确认单 (报销支付单编号, 流水号, 支付日期,"
                                " 支付方式, 金额) VALUES (?, 98, ?, '现金', '20.01')"),
                 {whole, QDateTime(QDate(2024, 1, 15), QTime(9, 30))});
    EXPECT_EQ(bankFileTotalNote(db(), whole), QString());

    // Lines of 10.004 and 10.00 do not meet a total of 20.008, as stored or in
    // cents: both named, and the link is not blamed.
    const QString slip = QStringLiteral("现金-2024-00099");
    line(slip, "o1", "工商银行", "6222001", "赵磊", {}, "10.004");
    line(slip, "o2", "建设银行", "6217002", "孙晓燕", {}, "10");
    db().execute(QStringLiteral("INSERT INTO 报销支付确认单 (报销支付单编号, 流水号, 支付日期,"
                                " 支付方式, 金额) VALUES (?, 99, ?, '现金', '20.008')"),
                 {slip, QDateTime(QDate(2024, 1, 15), QTime(9, 30))});
    try {
        cashFile(db(), slip);
        ADD_FAILURE() << "lines short of the stored total written";
    } catch (const SlipNotWhole &e) {
        EXPECT_EQ(e.text(), QStringLiteral("银行文件没有写入：支付确认单 现金-2024-00099 存有金额"
                                           "合计 20.008 元，它的 2 行金额合计却是 20.004 元（按分"
                                           "计 20.00 元），两者不符（支付确认单或它的行存有的金额"
                                           "有误，或刚被改动）。请核对这张支付确认单后再生成银行"
                                           "文件。"));
    }
}

// A slip's stored total is met by its lines as stored or by their sum in whole
// cents (what the files write); a total neither meets is refused as the slip's
// own mismatch, never blamed on the link: every line was read.
TEST_P(BankFilesTest, AStoredTotalIsMetExactlyOrInCents)
{
    forms();
    const struct
    {
        std::vector<const char *> lines;
        const char *total;
        bool written;
        const char *sums; // the refusal's "存有金额合计 …（按分计 …）" part
    } cases[] = {
        {{"0.005"}, "0.01", true, ""},
        {{"0.005"}, "0.005", true, ""},
        {{"100.005", "100.005"}, "200.02", true, ""},
        {{"100.005", "100.005"}, "200.01", true, ""},
        {{"10.004", "10"}, "20.00", true, ""},
        {{"10.004", "10"}, "20.004", true, ""},
        {{"100", "50.5", "2.25"}, "152.75", true, ""},
        {{"100.005", "100.005"},
         "200.03",
         false,
         "存有金额合计 200.03 元，它的 2 行金额合计却是 200.01 元（按分计 200.02 元）"},
        {{"0.005"},
         "0",
         false,
         "存有金额合计 0.00 元，它的 1 行金额合计却是 0.005 元（按分计 0.01 元）"},
        {{"10.004", "10"},
         "20.008",
         false,
         "存有金额合计 20.008 元，它的 2 行金额合计却是 20.004 元（按分计 20.00 元）"},
        {{"100", "50.5", "2.25"},
         "152.74",
         false,
         "存有金额合计 152.74 元，它的 3 行金额合计却是 152.75 元"},
    };
    int serial = 0;
    for (const auto &c : cases) {
        for (const auto &[method, word] :
             {std::pair{PayMethod::Cash, "现金"}, std::pair{PayMethod::Online, "网上银行"},
              std::pair{PayMethod::Cheque, "支票"}}) {
            const QString slip = QStringLiteral("%1-2024-%2")
                                     .arg(QString::fromUtf8(word))
                                     .arg(++serial, 5, 10, QLatin1Char('0'));
            SCOPED_TRACE(slip.toStdString() + " total " + c.total);
            for (const char *amount : c.lines) {
                line(slip, "o1", "工商银行", "6222001", "赵磊", "上海清洁服务有限公司",
                     QString::fromLatin1(amount));
            }
            db().execute(QStringLiteral("INSERT INTO 报销支付确认单 (报销支付单编号, 流水号, "
                                        "支付日期, 支付方式, 金额) VALUES (?, ?, ?, ?, ?)"),
                         {slip, serial, QDateTime(QDate(2024, 1, 15), QTime(9, 30)),
                          QString::fromUtf8(word), QString::fromLatin1(c.total)});
            try {
                EXPECT_FALSE(bankFile(db(), method, slip).isEmpty());
                EXPECT_TRUE(c.written) << "written";
            } catch (const SlipNotWhole &e) {
                EXPECT_FALSE(c.written) << e.text().toStdString();
                EXPECT_EQ(e.text(), QStringLiteral("银行文件没有写入：支付确认单 ") + slip +
                                        QLatin1Char(' ') + QString::fromUtf8(c.sums) +
                                        QStringLiteral("，两者不符（支付确认单或它的行存有的金额"
                                                       "有误，或刚被改动）。请核对这张支付确认单"
                                                       "后再生成银行文件。"));
                EXPECT_FALSE(e.text().contains(QStringLiteral("连接")));
            }
        }
    }
}

// Departments sharing a code (职能部门new has no key): every line of the slip
// once; the cash and online files write the department's account where the
// departments agree on it (the online file its name too), and are refused
// naming each department and account where they differ. The cheque list
// writes neither and is written.
TEST_P(BankFilesTest, DepartmentsSharingACodeGiveOneRowPerLine)
{
    forms();
    db().execute(QStringLiteral("CREATE TABLE 部门副本 AS SELECT * FROM 职能部门new"));
    db().execute(QStringLiteral("DROP TABLE 职能部门new"));
    db().execute(QStringLiteral("ALTER TABLE 部门副本 RENAME TO 职能部门new"));
    const QString account = QStringLiteral("6222 0210 0100 1101");
    const struct
    {
        const char *name;    // the second department of code 11
        const char *account; // its account, null when none
        const char *cash;    // the cash file's refusal, empty: written
        const char *online;  // the online file's refusal, empty: written
    } cases[] = {
        {"翠湖花园管理处", "6222 0210 0100 1101", "", ""},
        {"翠湖花园二期管理处", "6222 0210 0100 1101", "",
         "名称不同：翠湖花园二期管理处（帐号 6222 0210 0100 1101）、翠湖花园管理处（帐号 6222 "
         "0210 0100 1101）。无法确定银行文件中写哪个部门名称"},
        {"翠湖花园管理处", "6222 0210 0100 9999",
         "帐号不同：翠湖花园管理处（帐号 6222 0210 0100 1101）、翠湖花园管理处（帐号 6222 0210 "
         "0100 9999）。无法确定从哪个帐号支付",
         "帐号不同：翠湖花园管理处（帐号 6222 0210 0100 1101）、翠湖花园管理处（帐号 6222 0210 "
         "0100 9999）。无法确定从哪个帐号支付"},
        {"翠湖花园二期管理处", nullptr,
         "帐号不同：翠湖花园二期管理处（帐号 无）、翠湖花园管理处（帐号 6222 0210 0100 1101）。"
         "无法确定从哪个帐号支付",
         "帐号不同：翠湖花园二期管理处（帐号 无）、翠湖花园管理处（帐号 6222 0210 0100 1101）。"
         "无法确定从哪个帐号支付"},
    };
    int serial = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.account ? c.account : "null"));
        db().execute(QStringLiteral("DELETE FROM 职能部门new WHERE 职能部门编号 = '11'"));
        const QString insert = QStringLiteral(
            "INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 帐号) VALUES ('11', ?, ?)");
        db().execute(insert, {QStringLiteral("翠湖花园管理处"), account});
        db().execute(insert, {QString::fromUtf8(c.name),
                              c.account ? QVariant(QString::fromUtf8(c.account))
                                        : QVariant(QMetaType::fromType<QString>())});
        ASSERT_EQ(db().scalar(QStringLiteral(
                                  "SELECT COUNT(*) FROM 职能部门new WHERE 职能部门编号 = '11'"))
                      .toInt(),
                  2);
        for (const auto &[method, word, refusal] :
             {std::tuple{PayMethod::Cash, "现金", c.cash},
              std::tuple{PayMethod::Online, "网上银行", c.online},
              std::tuple{PayMethod::Cheque, "支票", ""}}) {
            const QString slip = QStringLiteral("%1-2024-%2")
                                     .arg(QString::fromUtf8(word))
                                     .arg(++serial, 5, 10, QLatin1Char('0'));
            SCOPED_TRACE(slip.toStdString());
            line(slip, "o1", "工商银行", "6222001", "赵磊", "上海清洁服务有限公司", "100");
            line(slip, "o2", "建设银行", "6217002", "孙晓燕", "上海五金机电有限公司", "50.5");
            line(slip, "o1", "农业银行", "6228", "吴思远", "上海清洁服务有限公司", "2.25");
            db().execute(QStringLiteral("INSERT INTO 报销支付确认单 (报销支付单编号, 流水号, "
                                        "支付日期, 支付方式, 金额) VALUES (?, ?, ?, ?, 152.75)"),
                         {slip, serial, QDateTime(QDate(2024, 1, 15), QTime(9, 30)),
                          QString::fromUtf8(word)});
            const std::vector<SlipLine> lines = slipLines(db(), slip);
            ASSERT_EQ(lines.size(), 3u);
            EXPECT_EQ(lines[0].position, 1);
            EXPECT_EQ(lines[2].position, 3);
            EXPECT_EQ(lines[0].formNumber, "F1");
            EXPECT_NO_THROW(requireWholeSlip(db(), slip, lines));
            EXPECT_TRUE(lines[1].departmentsOfCode.empty());
            try {
                const QString file = gbkText(bankFile(db(), method, slip));
                EXPECT_EQ(*refusal, '\0') << "written";
                if (method != PayMethod::Cheque) {
                    // The account the departments agree on, on each of F1's records.
                    EXPECT_EQ(file.count(account), 2) << file.toStdString();
                }
                if (method == PayMethod::Online) {
                    EXPECT_EQ(file.count(QStringLiteral("|翠湖花园管理处|")), 2);
                }
            } catch (const DepartmentOfLineUnclear &e) {
                EXPECT_NE(*refusal, '\0') << e.text().toStdString();
                EXPECT_EQ(
                    e.text(),
                    QStringLiteral("银行文件没有写入：报销单 F1（支付确认单第 1 行）的部门代号 "
                                   "11 下有 2 个部门，") +
                        QString::fromUtf8(refusal) +
                        QStringLiteral("。请在职能部门资料中更正后再生成银行文件。"));
            }
        }
    }

    // Told to the cashier, and no file written.
    QStandardPaths::setTestModeEnabled(true);
    test::TestSession t(QDateTime(QDate(2024, 1, 15), QTime(9, 30)));
    t.session.setDatabase(scratch().connect(), scratch().connectionString());
    const QString slip = QStringLiteral("现金-2024-%1").arg(serial - 2, 5, 10, QLatin1Char('0'));
    EXPECT_EQ(saveBankFile(t.session, PayMethod::Cash, QStringLiteral("20240115093000"), slip),
              QString());
    EXPECT_TRUE(t.prompter.lastText().contains(QStringLiteral("帐号不同：翠湖花园二期管理处")))
        << t.prompter.lastText().toStdString();
    EXPECT_TRUE(t.shell.opened.isEmpty());
    t.session.setDatabase(nullptr, {});
}

// Where no program opens the file, the cashier is told where it was written.
TEST_P(BankFilesTest, AFileNoProgramOpensIsNamedToTheCashier)
{
    forms();
    const QString slip = QStringLiteral("现金-2024-00001");
    line(slip, "o1", "工商银行", "6222001", "赵磊", {}, "100");
    QStandardPaths::setTestModeEnabled(true);
    test::TestSession t(QDateTime(QDate(2024, 1, 15), QTime(9, 30)));
    t.session.setDatabase(scratch().connect(), scratch().connectionString());
    t.shell.result = false;
    const QString file =
        saveBankFile(t.session, PayMethod::Cash, QStringLiteral("20240115093000"), slip);
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(t.shell.opened, QStringList{file});
    EXPECT_EQ(t.prompter.lastText(),
              QStringLiteral("银行文件已写入：%1\r\n本机没有能打开这个文件的程序，请到该文件夹中"
                             "取用。")
                  .arg(QDir::toNativeSeparators(file)));
    // Opened, it is not told.
    t.shell.result = true;
    const size_t told = t.prompter.entries().size();
    EXPECT_EQ(saveBankFile(t.session, PayMethod::Cash, QStringLiteral("20240115093000"), slip),
              file);
    EXPECT_EQ(t.prompter.entries().size(), told);
    QFile::remove(file);
    t.session.setDatabase(nullptr, {});
}

FIN_DB_TEST_SUITE(BankFilesTest);

} // namespace
} // namespace fin
