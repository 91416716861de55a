#include "platform/SettingsStore.h"

#include <QFile>
#include <QSettings>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fin {
namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

void putBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray encoded(const char *codec, const QByteArray &mark, const QString &text)
{
    QStringEncoder encoder(codec);
    return mark + QByteArray(encoder(text));
}

struct FileEncoding
{
    const char *name;
    const char *codec;
    QByteArray mark;
};

const FileEncoding kEncodings[] = {
    {"UTF-8", "UTF-8", {}},
    {"UTF-8 with mark", "UTF-8", "\xEF\xBB\xBF"},
    {"UTF-16LE (Notepad's Unicode)", "UTF-16LE", "\xFF\xFE"},
    {"UTF-16BE", "UTF-16BE", "\xFE\xFF"},
    {"GBK (the ANSI code page)", "GBK", {}},
};

// A file as an administrator writes it in Notepad: comments, a list, sections
// in their own order, CRLF line ends.
const QString kHandWritten = QStringLiteral("; 物业财务设置\r\n"
                                            "[DBConfig]\r\n"
                                            "Svr=SQL01\\SQLEXPRESS\r\n"
                                            "UID=finance\r\n"
                                            "PWD=钱禄;顺泰\r\n"
                                            "DBname=物业管理\r\n"
                                            "\r\n"
                                            "[Printer]\r\n"
                                            "Voucher=财务室打印机\r\n"
                                            "List=a,b\r\n"
                                            "[CompanyName]\r\n"
                                            "Name=卓越物业\r\n");

TEST(SettingsFile, EachEncodingIsReadAndAWriteChangesOnlyItsLineInThatEncoding)
{
    for (const auto &enc : kEncodings) {
        SCOPED_TRACE(enc.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Rodeduri2011.ini"));
        putBytes(path, encoded(enc.codec, enc.mark, kHandWritten));
        QtSettingsStore store(path);
        EXPECT_TRUE(store.readable());
        const QString db = QStringLiteral("DBConfig");
        EXPECT_EQ(store.value(db, QStringLiteral("Svr")), QStringLiteral("SQL01\\SQLEXPRESS"));
        EXPECT_EQ(store.value(db, QStringLiteral("PWD")), QStringLiteral("钱禄;顺泰"));
        EXPECT_EQ(store.value(db, QStringLiteral("DBname")), QStringLiteral("物业管理"));
        EXPECT_EQ(store.value(QStringLiteral("Printer"), QStringLiteral("List")),
                  QStringLiteral("a,b"));
        EXPECT_EQ(store.value(QStringLiteral("CompanyName"), QStringLiteral("Name")),
                  QStringLiteral("卓越物业"));

        // A key that is there changes in place; a new key goes after the last
        // of its section; a new section goes at the end.
        store.setValue(QStringLiteral("Printer"), QStringLiteral("Voucher"),
                       QStringLiteral("凭证打印机"));
        store.setValue(QStringLiteral("Printer"), QStringLiteral("Paper"), QStringLiteral("A4"));
        store.setValue(QStringLiteral("Maintenance"), QStringLiteral("User"),
                       QStringLiteral("admin"));
        QString expected = kHandWritten;
        expected.replace(QStringLiteral("Voucher=财务室打印机\r\nList=a,b\r\n"),
                         QStringLiteral("Voucher=凭证打印机\r\nList=a,b\r\nPaper=A4\r\n"));
        expected += QStringLiteral("[Maintenance]\r\nUser=admin\r\n");
        EXPECT_EQ(fileBytes(path), encoded(enc.codec, enc.mark, expected))
            << fileBytes(path).toHex().toStdString();
        QtSettingsStore again(path);
        EXPECT_EQ(again.value(QStringLiteral("Printer"), QStringLiteral("Voucher")),
                  QStringLiteral("凭证打印机"));
        EXPECT_EQ(again.value(db, QStringLiteral("PWD")), QStringLiteral("钱禄;顺泰"));
    }
}

// Settings files from the offices' Windows PCs are in the ANSI code page; some
// GBK texts are valid UTF-8 as well ("钱禄" would read "Ǯ»"). Of the two
// readings the one that is Chinese text counts, UTF-8 when both are.
TEST(SettingsFile, GbkWordsThatAreValidUtf8ReadAsGbkAndUtf8StaysUtf8)
{
    const char *words[] = {"钱禄", "顺泰",     "卓越", "宏远物业", "物业管理", "财务部·出纳",
                           "€100", "（总部）", "张三", "收款单据", "报销支付"};
    for (const char *word : words) {
        for (const char *codec : {"GBK", "UTF-8"}) {
            SCOPED_TRACE(std::string(word) + " in " + codec);
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("Rodeduri2011.ini"));
            const QString value = QString::fromUtf8(word);
            putBytes(path,
                     encoded(codec, {}, QStringLiteral("[DBConfig]\r\nPWD=%1\r\n").arg(value)));
            EXPECT_EQ(
                QtSettingsStore(path).value(QStringLiteral("DBConfig"), QStringLiteral("PWD")),
                value);
            // Written back in the encoding it was read in.
            QtSettingsStore(path).setValue(QStringLiteral("DBConfig"), QStringLiteral("UID"),
                                           QStringLiteral("出纳"));
            EXPECT_EQ(fileBytes(path),
                      encoded(codec, {},
                              QStringLiteral("[DBConfig]\r\nPWD=%1\r\nUID=出纳\r\n").arg(value)));
        }
    }
    // The bytes of the issue: GBK "钱禄" is the valid UTF-8 "Ǯ»".
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rodeduri2011.ini"));
    putBytes(path, "[DBConfig]\nPWD=\xC7\xAE\xC2\xBB\nUID=\x80\n");
    EXPECT_EQ(QtSettingsStore(path).value(QStringLiteral("DBConfig"), QStringLiteral("PWD")),
              QStringLiteral("钱禄"));
    EXPECT_EQ(QtSettingsStore(path).value(QStringLiteral("DBConfig"), QStringLiteral("UID")),
              QStringLiteral("€"));
}

TEST(SettingsFile, AFileNoEncodingReadsIsNeverWritten)
{
    const QByteArray unreadable[] = {
        QByteArray("\xFF\xFE[\0D\0B\0", 7),               // UTF-16 cut in a character
        QByteArray("\xEF\xBB\xBF[DBConfig]\nPWD=\xC7\n"), // marked UTF-8 that is not
        QByteArray("[DBConfig]\nPWD=\xFF\xFF\xFF\n"),     // neither UTF-8 nor GBK
        QByteArray("[\0D\0B\0C\0o\0n\0f\0i\0g\0]\0", 20), // UTF-16 without its mark
    };
    for (const QByteArray &bytes : unreadable) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Rodeduri2011.ini"));
        putBytes(path, bytes);
        QtSettingsStore store(path);
        EXPECT_FALSE(store.readable());
        EXPECT_FALSE(store.contains(QStringLiteral("DBConfig"), QStringLiteral("PWD")));
        store.setValue(QStringLiteral("Printer"), QStringLiteral("Voucher"), QStringLiteral("p"));
        EXPECT_EQ(fileBytes(path), bytes);
    }
}

TEST(SettingsFile, AValueTheFilesEncodingCannotHoldLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rodeduri2011.ini"));
    const QByteArray bytes = encoded("GBK", {}, QStringLiteral("[Printer]\r\nVoucher=财务室\r\n"));
    putBytes(path, bytes);
    QtSettingsStore store(path);
    store.setValue(QStringLiteral("Printer"), QStringLiteral("Voucher"), QStringLiteral("프린터"));
    EXPECT_EQ(fileBytes(path), bytes);
    EXPECT_EQ(store.value(QStringLiteral("Printer"), QStringLiteral("Voucher")),
              QStringLiteral("财务室"));
}

// Outside [DBConfig] a UTF-8 file holds what earlier versions of the desk
// wrote through QSettings: both read each other's values alike.
TEST(SettingsFile, ValuesOutsideTheConnectionReadAsQSettingsWritesThem)
{
    const QString values[] = {QStringLiteral("\\\\server\\财务打印机"),
                              QStringLiteral(" blanks at both ends "),
                              QStringLiteral("\"quoted\""),
                              QStringLiteral("a;b,c=d"),
                              QStringLiteral("@at"),
                              QStringLiteral("tab\there"),
                              QStringLiteral("line\nbreak"),
                              QStringLiteral("C:\\导出\\tmp"),
                              QString(),
                              QStringLiteral("\x01"
                                             "1f")};
    for (const QString &value : values) {
        SCOPED_TRACE(value.toStdString());
        QTemporaryDir dir;
        const QString ours = dir.filePath(QStringLiteral("ours.ini"));
        QtSettingsStore(ours).setValue(QStringLiteral("Printer"), QStringLiteral("Voucher"), value);
        EXPECT_EQ(QSettings(ours, QSettings::IniFormat).value(QStringLiteral("Printer/Voucher")),
                  value);
        const QString theirs = dir.filePath(QStringLiteral("theirs.ini"));
        {
            QSettings settings(theirs, QSettings::IniFormat);
            settings.setValue(QStringLiteral("Printer/Voucher"), value);
        }
        EXPECT_EQ(
            QtSettingsStore(theirs).value(QStringLiteral("Printer"), QStringLiteral("Voucher")),
            value)
            << fileBytes(theirs).toStdString();
    }
}

} // namespace
} // namespace fin
