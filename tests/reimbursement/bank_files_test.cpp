#include "ReimbursementFixture.h"
#include "reimbursement/BankFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>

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

    line(QStringLiteral("支票-2024-00003"), {}, {}, {}, {}, QStringLiteral("单位\U0001F600"), "1");
    try {
        chequeList(db(), QStringLiteral("支票-2024-00003"));
        FAIL() << "a character outside GBK was written";
    } catch (const NotInCodePage &e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("单位"))) << e.text().toStdString();
    }
    EXPECT_EQ(gbkColumns(QStringLiteral("金额A")), 5);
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

FIN_DB_TEST_SUITE(BankFilesTest);

} // namespace
} // namespace fin
