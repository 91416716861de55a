/*
 * Checks the text, date and money rules, plain file names and the settings store with gtest. Most
 * tests keep their inputs in a table of cases and stream each input after a failed expectation, so
 * the message names the case. The settings tests write an ini file into a temporary directory with
 * QFile, open a QtSettingsStore on it and write through the store. They then open a fresh store on
 * the same path to show that values, case of names, encoding and file mode all survive the
 * rewrite.
 */
#include "platform/base/Shell.h"
#include "platform/db/RecordNumbers.h"
#include "platform/files/SettingsStore.h"
#include "platform/rules/Money.h"
#include "platform/rules/TextRules.h"

#include "support/QtPrinters.h"
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fin {
namespace {

// Only the leading number counts: "12-345" stops at the minus and gives 12, and "1.2.3" stops at
// the second point. A text with no number, even a lone "-", gives 0. "2147483648" lies past the
// 32-bit int range yet comes back whole.
TEST(TextRules, ValueOfATextIsItsLeadingNumber)
{
    const struct
    {
        const char *text;
        double value;
    } cases[] = {
        {"12-345", 12}, {"  -3.5kg", -3.5}, {"abc", 0}, {"", 0},     {"00000123", 123},
        {"1.2.3", 1.2}, {"+7", 7},          {"-", 0},   {".5", 0.5}, {"2147483648", 2147483648.0}};
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(valueOfText(QString::fromUtf8(c.text)), c.value) << c.text;
    }
}

// The pattern's zeros set a minimum width only: 7 in "00000000" gives eight digits, but 123456789
// in "0000" keeps all nine. formatRecordNumber joins its two texts and pads the number to the
// given width by the same rule. codeOfEntry keeps what stands before the first space, or the whole
// text when there is none.
TEST(TextRules, PatternsZeroFillAndNeverTruncate)
{
    EXPECT_EQ(formatWithPattern(7, QStringLiteral("00000000")), QStringLiteral("00000007"));
    EXPECT_EQ(formatWithPattern(123456789, QStringLiteral("0000")), QStringLiteral("123456789"));
    EXPECT_EQ(formatWithPattern(0, QStringLiteral("000")), QStringLiteral("000"));
    EXPECT_EQ(formatRecordNumber(QStringLiteral("PL-"), QString(), 42, 8),
              QStringLiteral("PL-00000042"));
    EXPECT_EQ(formatRecordNumber(QString(), QStringLiteral("2026-"), 123456789, 8),
              QStringLiteral("2026-123456789"));
    EXPECT_EQ(codeOfEntry(QStringLiteral("11 翠湖花园管理处")), QStringLiteral("11"));
    EXPECT_EQ(codeOfEntry(QStringLiteral("11")), QStringLiteral("11"));
}

// Month and day are padded to two digits in every form, and an invalid QDate gives an empty
// Chinese text.
TEST(TextRules, DateTextsInThePrintedForms)
{
    const QDate day(2011, 3, 5);
    EXPECT_EQ(dateTextIso(day), QStringLiteral("2011-03-05"));
    EXPECT_EQ(dateTextSlash(day), QStringLiteral("2011/03/05"));
    EXPECT_EQ(dateTextChinese(day), QStringLiteral("2011年03月05日"));
    EXPECT_EQ(dateTextChinese(QDate()), QString());
}

// 1.005 and 2.675 round up here, although their nearest doubles lie just below the half, so
// fromText reads the decimal digits itself. "-0.004" shows no minus sign, a thousands comma is
// accepted, and 99999999999.995 carries into a twelfth whole digit.
TEST(MoneyTest, TextsRoundHalfAwayFromZero)
{
    const struct
    {
        const char *in;
        const char *two;
    } cases[] = {{"1.005", "1.01"},       {"-1.005", "-1.01"},
                 {"2.675", "2.68"},       {"0.00494", "0.00"},
                 {"1,234.5", "1234.50"},  {"-0.004", "0.00"},
                 {"0.12345", "0.12"},     {"99999999999.995", "100000000000.00"},
                 {"-1234.5", "-1234.50"}, {"0.07", "0.07"}};
    for (const auto &c : cases) {
        EXPECT_EQ(Money::fromText(QString::fromUtf8(c.in)).toText(), QString::fromUtf8(c.two))
            << c.in;
    }
    // units() counts ten-thousandths: 0.12345 keeps four decimals as 0.1235, which is 1235 units,
    // while toText shows two decimals.
    EXPECT_EQ(Money::fromText(QStringLiteral("0.12345")).units(), 1235); // fifth decimal rounds
    // parse gives an empty optional for trailing letters, an empty text or a second decimal point.
    EXPECT_FALSE(Money::parse(QStringLiteral("12a")).has_value());
    EXPECT_FALSE(Money::parse(QStringLiteral("")).has_value());
    EXPECT_FALSE(Money::parse(QStringLiteral("1.2.3")).has_value());
    // The double 0.1 + 0.2 lies just above 0.3, yet it still shows as "0.30".
    EXPECT_EQ(Money::fromDouble(0.1 + 0.2).toText(), QStringLiteral("0.30"));
    Money sum;
    for (int i = 0; i < 10; ++i) {
        sum += Money::fromText(QStringLiteral("0.1"));
    }
    // Ten additions of 0.1 land exactly on 1, since the sum is kept in whole units rather than in
    // binary fractions.
    EXPECT_EQ(sum, Money::fromText(QStringLiteral("1")));
}

// Only the part after the last slash, backslash or drive colon is kept. A name that is or ends in
// ".." becomes "file".
TEST(Files, NamesFromOutsideBecomePlainNames)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {{"发票.jpg", "发票.jpg"},
                 {"../../etc/passwd", "passwd"},
                 {"C:\\Windows\\x.exe", "x.exe"},
                 {"..", "file"},
                 {"a/..", "file"},
                 {"D:evil.doc", "evil.doc"}};
    for (const auto &c : cases) {
        EXPECT_EQ(plainFileName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

// Setting the umask here makes the result depend on the store alone and not on the caller's
// environment. The old umask goes back at the end.
TEST(Settings, FileIsReadableByItsOwnerOnly)
{
    // The usual umask, which would leave a new file readable by everyone.
    const mode_t previous = ::umask(022);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rodeduri2011.ini"));
    {
        QtSettingsStore store(path);
        store.setValue(QStringLiteral("DBConfig"), QStringLiteral("PWD"), QStringLiteral("x"));
        EXPECT_EQ(store.value(QStringLiteral("DBConfig"), QStringLiteral("PWD")),
                  QStringLiteral("x"));
        // A key that is absent reads as an empty QString.
        EXPECT_EQ(store.value(QStringLiteral("DBConfig"), QStringLiteral("Svr")), QString());
    }
    const auto perms = QFileInfo(path).permissions();
    EXPECT_TRUE(perms & QFileDevice::ReadOwner);
    // Neither the group nor others may read or write the file.
    EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                          QFileDevice::WriteGroup | QFileDevice::WriteOther));
    ::umask(previous);
}

// Each line is written raw, ending in CRLF, after a byte-order mark. Values with semicolons,
// commas and Chinese text read back as they stand, and a value wrapped in double quotes reads
// without the quotes.
TEST(Settings, HandWrittenLinesReadAsTheTextTheyShowAndSurviveAWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rodeduri2011.ini"));
    const struct
    {
        const char *key;
        const char *line;
        const char *value;
    } cases[] = {
        {"Connection",
         "Provider=PostgreSQL;Host=10.0.0.5;Port=5432;Database=suite;User ID=finance;Password=x",
         "Provider=PostgreSQL;Host=10.0.0.5;Port=5432;Database=suite;User ID=finance;Password=x"},
        {"PWD", "a,b;c", "a,b;c"},
        {"DBname", "物业管理", "物业管理"},
        {"UID", "\"quoted; text\"", "quoted; text"},
    };
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xEF\xBB\xBF[DBConfig]\r\n"); // as a Windows editor saves it
        for (const auto &c : cases) {
            file.write(QByteArray(c.key) + '=' + c.line + "\r\n");
        }
    }
    // The same check runs on the first store, on it again after its own write, and on a fresh
    // store that reads the rewritten file.
    const auto check = [&](const QtSettingsStore &store) {
        for (const auto &c : cases) {
            EXPECT_EQ(store.value(QStringLiteral("DBConfig"), QString::fromUtf8(c.key)),
                      QString::fromUtf8(c.value))
                << c.key;
        }
    };
    QtSettingsStore store(path);
    check(store);
    // The desk writes a value: the whole file is rewritten, the hand-written ones kept.
    store.setValue(QStringLiteral("CompanyName"), QStringLiteral("Name"),
                   QStringLiteral("宏远物业"));
    check(store);
    check(QtSettingsStore(path));
    EXPECT_EQ(QtSettingsStore(path).value(QStringLiteral("CompanyName"), QStringLiteral("Name")),
              QStringLiteral("宏远物业"));
}

// Hand-written backslashes are read as plain characters, not escapes, so "d\tb" keeps its
// backslash and t. The quoted UID loses only its quotes and keeps its inner blanks. The PWD, with
// an unbalanced quote, reads exactly as written.
TEST(Settings, ConnectionValuesKeepTheirBackslashesAndReadBackAsTheDeskWroteThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rodeduri2011.ini"));
    const QString section = QStringLiteral("DBConfig");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[CompanyName]\r\nName=宏远物业\r\n"
                   "[DBConfig]\r\n"
                   "Svr=SQL01\\SQLEXPRESS\r\n"
                   "DBname=d\\tb\r\n"
                   "UID=\"  sa \\ \"\r\n"
                   "PWD=a\\\\b\"c\\x41\r\n"
                   "Connection=Provider=SQLite;Data Source=C:\\data\\new.db\r\n");
    }
    const struct
    {
        const char *key;
        const char *value;
    } handWritten[] = {
        {"Svr", "SQL01\\SQLEXPRESS"},
        {"DBname", "d\\tb"},
        {"UID", "  sa \\ "},
        {"PWD", "a\\\\b\"c\\x41"},
        {"Connection", "Provider=SQLite;Data Source=C:\\data\\new.db"},
    };
    const auto check = [&](const QtSettingsStore &store) {
        for (const auto &c : handWritten) {
            EXPECT_EQ(store.value(section, QString::fromUtf8(c.key)), QString::fromUtf8(c.value))
                << c.key;
        }
        EXPECT_EQ(store.value(QStringLiteral("CompanyName"), QStringLiteral("Name")),
                  QStringLiteral("宏远物业"));
    };
    // The mode is taken before any write, to be compared once all the rewrites below are done.
    const QFileDevice::Permissions handWrittenMode = QFileInfo(path).permissions();
    QtSettingsStore store(path);
    check(store);
    // contains tells a present key from an absent one in the same section.
    EXPECT_TRUE(store.contains(section, QStringLiteral("Svr")));
    EXPECT_FALSE(store.contains(section, QStringLiteral("Port")));

    // Another section written by the desk: the file is rewritten, the connection
    // values stay as they were, and a backslash there survives QSettings' own way.
    store.setValue(QStringLiteral("Export"), QStringLiteral("Folder"),
                   QStringLiteral("C:\\导出\\tmp"));
    check(store);
    check(QtSettingsStore(path));
    EXPECT_EQ(QtSettingsStore(path).value(QStringLiteral("Export"), QStringLiteral("Folder")),
              QStringLiteral("C:\\导出\\tmp"));

    // Connection values the desk writes read back exactly, in this store and the next.
    const char *written[] = {"SQL02\\INST",
                             " blanks at both ends ",
                             "\"quoted\"",
                             "a;b,c=d",
                             "x\\ty\\\\",
                             "物业管理",
                             "",
                             "#not a comment"};
    // Each value is written, then read back from this store and from a fresh one. The values cover
    // blanks at both ends, quotes, an empty text and a leading '#'. The hand-written Svr must come
    // through every rewrite unchanged.
    for (const char *value : written) {
        store.setValue(section, QStringLiteral("PWD"), QString::fromUtf8(value));
        EXPECT_EQ(store.value(section, QStringLiteral("PWD")), QString::fromUtf8(value));
        EXPECT_EQ(QtSettingsStore(path).value(section, QStringLiteral("PWD")),
                  QString::fromUtf8(value));
        EXPECT_EQ(QtSettingsStore(path).value(section, QStringLiteral("Svr")),
                  QStringLiteral("SQL01\\SQLEXPRESS"));
    }
    // A key new to an existing section is written and read back from a fresh store. The Export
    // value from before must still be there.
    store.setValue(section, QStringLiteral("Port"), QStringLiteral("1433"));
    EXPECT_EQ(QtSettingsStore(path).value(section, QStringLiteral("Port")), QStringLiteral("1433"));
    EXPECT_EQ(QtSettingsStore(path).value(QStringLiteral("Export"), QStringLiteral("Folder")),
              QStringLiteral("C:\\导出\\tmp"));
    // The file was the administrator's: it keeps the mode it was written with.
    EXPECT_EQ(QFileInfo(path).permissions(), handWrittenMode);
}

// As the Windows profile functions read a file: names in any case, and a file
// saved in the Chinese code page.
TEST(Settings, NamesMatchInAnyCaseAndAGbkFileReadsAndStaysGbk)
{
    // The file spells its sections and keys in lower or upper case, while the lookups below use
    // other casing.
    const QString text = QStringLiteral("[dbconfig]\r\nsvr=SQL01\\SQLEXPRESS\r\nuid=finance\r\n"
                                        "pwd=a;b\r\nDBNAME=物业管理\r\n"
                                        "[companyname]\r\nname=宏远物业\r\n"
                                        "[About]\r\nurl=https://example.org\r\n");
    // One loop pass writes the file as UTF-8 without a mark, the other as GB18030 bytes.
    QStringEncoder gbk("GB18030");
    for (const bool inGbk : {false, true}) {
        SCOPED_TRACE(inGbk ? "GBK" : "UTF-8");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Rodeduri2011.ini"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(inGbk ? QByteArray(gbk(text)) : text.toUtf8());
        }
        const auto check = [&](const QtSettingsStore &store) {
            const QString db = QStringLiteral("DBConfig");
            EXPECT_EQ(store.value(db, QStringLiteral("Svr")), QStringLiteral("SQL01\\SQLEXPRESS"));
            EXPECT_EQ(store.value(db, QStringLiteral("UID")), QStringLiteral("finance"));
            EXPECT_EQ(store.value(db, QStringLiteral("PWD")), QStringLiteral("a;b"));
            EXPECT_EQ(store.value(db, QStringLiteral("DBname")), QStringLiteral("物业管理"));
            EXPECT_TRUE(store.contains(db, QStringLiteral("dbname")));
            EXPECT_EQ(store.value(QStringLiteral("CompanyName"), QStringLiteral("Name")),
                      QStringLiteral("宏远物业"));
            EXPECT_EQ(store.value(QStringLiteral("ABOUT"), QStringLiteral("Url")),
                      QStringLiteral("https://example.org"));
        };
        QtSettingsStore store(path);
        check(store);
        // Values the desk writes go into the sections and keys as the file
        // spells them, in the file's own encoding.
        store.setValue(QStringLiteral("DBConfig"), QStringLiteral("PWD"), QStringLiteral("新密码"));
        store.setValue(QStringLiteral("CompanyName"), QStringLiteral("Name"),
                       QStringLiteral("宏远物业管理"));
        store.setValue(QStringLiteral("Printer"), QStringLiteral("Voucher"),
                       QStringLiteral("财务室打印机"));
        // A fresh store shows what the three writes left on disk.
        QtSettingsStore again(path);
        EXPECT_EQ(again.value(QStringLiteral("DBConfig"), QStringLiteral("PWD")),
                  QStringLiteral("新密码"));
        EXPECT_EQ(again.value(QStringLiteral("CompanyName"), QStringLiteral("Name")),
                  QStringLiteral("宏远物业管理"));
        EXPECT_EQ(again.value(QStringLiteral("Printer"), QStringLiteral("Voucher")),
                  QStringLiteral("财务室打印机"));
        EXPECT_EQ(again.value(QStringLiteral("DBConfig"), QStringLiteral("DBname")),
                  QStringLiteral("物业管理"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString asUtf8 = utf8(bytes);
        // The UTF-8 decode fails exactly when the file began in GB18030, so the rewrite kept the
        // file's own encoding.
        EXPECT_EQ(utf8.hasError(), inGbk) << bytes.toStdString();
        if (inGbk) {
            // The untouched key keeps the file's spelling, DBNAME.
            EXPECT_TRUE(bytes.contains(QByteArray(gbk(QStringLiteral("DBNAME=物业管理")))));
        }
        // One section and one key each: nothing written twice in another case.
        QStringDecoder fromGbk("GB18030");
        const QString written = inGbk ? QString(fromGbk(bytes)) : asUtf8;
        // A count of one, in any case, shows that the writes went into the existing section and
        // key and did not add copies spelled another way.
        EXPECT_EQ(written.count(QStringLiteral("[dbconfig]"), Qt::CaseInsensitive), 1)
            << bytes.toStdString();
        EXPECT_EQ(written.count(QStringLiteral("pwd="), Qt::CaseInsensitive), 1)
            << bytes.toStdString();
        EXPECT_EQ(written.count(QStringLiteral("[companyname]"), Qt::CaseInsensitive), 1)
            << bytes.toStdString();
    }
}

} // namespace
} // namespace fin
