#include "platform/files/SettingsStore.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fin {
namespace {

using test::fileBytes;
using test::putBytes;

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

// A file without a mark is UTF-8 when its bytes are valid UTF-8, as the desk
// and Linux editors write it, whatever its letters; GBK when they are not, or
// when the UTF-8 reading is plainly GBK read in the wrong encoding ("钱禄",
// "顺泰", "卓越" in GBK are valid UTF-8: "Ǯ»", "˳̩", "׿Խ"). Each value stands in
// a file in both encodings, is read as written, survives the desk's write of
// another key byte for byte, and is stored by the desk and read back.
TEST(SettingsFile, EachValueReadsAsWrittenInUtf8AndInGbk)
{
    const char *words[] = {
        "Passé",        "顺泰Ⅱ期",           "Zürich",      "±5°",         "Ωmega",    "Café",
        "Drucker_Büro", "Imprimante_réseau", "Lǚ Xiǎomíng", "钱禄",        "顺泰",     "卓越",
        "€100",         "宏远物业",          "物业管理",    "财务部·出纳", "（总部）", "张三",
        "收款单据",     "报销支付",          "茅台"};
    for (const char *word : words) {
        for (const char *codec : {"GBK", "UTF-8"}) {
            SCOPED_TRACE(std::string(word) + " in " + codec);
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("Rodeduri2011.ini"));
            const QString value = QString::fromUtf8(word);
            const QString db = QStringLiteral("DBConfig");
            const QByteArray bytes =
                encoded(codec, {}, QStringLiteral("[DBConfig]\r\nPWD=%1\r\n").arg(value));
            putBytes(path, bytes);
            EXPECT_EQ(QtSettingsStore(path).value(db, QStringLiteral("PWD")), value);
            QStringDecoder utf8(QStringDecoder::Utf8);
            const QString asUtf8 = utf8(bytes);
            if (qstrcmp(codec, "GBK") == 0 && !utf8.hasError()) {
                // GBK bytes that are UTF-8 too ("钱禄" reads "Ǯ»"): new Chinese
                // text would leave a file no longer UTF-8, which it may have
                // been. Refused, the file kept (the message: see below).
                EXPECT_FALSE(QtSettingsStore(path)
                                 .setValue(db, QStringLiteral("UID"), QStringLiteral("出纳"))
                                 .isEmpty());
                EXPECT_EQ(fileBytes(path), bytes);
                continue;
            }
            // Written back in the encoding it was read in, the line kept.
            QtSettingsStore(path).setValue(db, QStringLiteral("UID"), QStringLiteral("出纳"));
            EXPECT_EQ(fileBytes(path),
                      encoded(codec, {},
                              QStringLiteral("[DBConfig]\r\nPWD=%1\r\nUID=出纳\r\n").arg(value)));
            // The desk's own write of the value reads back as it.
            QtSettingsStore(path).setValue(db, QStringLiteral("DBname"), value);
            EXPECT_EQ(fileBytes(path),
                      encoded(codec, {},
                              QStringLiteral("[DBConfig]\r\nPWD=%1\r\nUID=出纳\r\nDBname=%1\r\n")
                                  .arg(value)));
            EXPECT_EQ(QtSettingsStore(path).value(db, QStringLiteral("DBname")), value);
            EXPECT_EQ(QtSettingsStore(path).value(db, QStringLiteral("PWD")), value);
        }
    }
    // A file the desk creates is UTF-8, and a value with any letters reads back.
    for (const char *word : words) {
        SCOPED_TRACE(std::string(word) + " in a new file");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Rodeduri2011.ini"));
        const QString value = QString::fromUtf8(word);
        QtSettingsStore(path).setValue(QStringLiteral("Printer"), QStringLiteral("Voucher"), value);
        EXPECT_EQ(fileBytes(path), QByteArray("[Printer]\nVoucher=") + word + "\n");
        EXPECT_EQ(QtSettingsStore(path).value(QStringLiteral("Printer"), QStringLiteral("Voucher")),
                  value);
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

// A GBK file whose only Chinese characters also read as valid UTF-8 (one
// Cyrillic or Greek letter each) reads as GBK; since that is a guess, new
// Chinese text is not written into it, and the message says why, while a
// plain ASCII value still is, in bytes both encodings share.
TEST(SettingsFile, AFileReadableAsGbkAndAsUtf8TakesNoNewChineseText)
{
    QTemporaryDir dir;
    // "小谢谢" reads "Слл" in UTF-8, a word without a vowel; "3楼" reads
    // "3¥", a number with a sign that never follows one.
    // "钱禄" reads "Ǯ»", letters no office writes: GBK, yet the bytes are
    // UTF-8 too, and were it UTF-8 a GBK line would make it no longer so.
    for (const QString &company :
         {QStringLiteral("一路"), QStringLiteral("学校"), QStringLiteral("伟业"),
          QStringLiteral("小谢谢"), QStringLiteral("3楼"), QStringLiteral("12路"),
          QStringLiteral("钱禄")}) {
        SCOPED_TRACE(company.toStdString());
        const QString path = dir.filePath(QStringLiteral("ansi.ini"));
        const QByteArray before =
            encoded("GBK", {}, QStringLiteral("[CompanyName]\r\nName=%1\r\n").arg(company));
        ASSERT_NE(QString(QStringDecoder(QStringDecoder::Utf8)(before)), company);
        ASSERT_TRUE(putBytes(path, before));
        QtSettingsStore store(path);
        EXPECT_EQ(store.value(QStringLiteral("CompanyName"), QStringLiteral("Name")), company);
        EXPECT_EQ(
            store.setValue(QStringLiteral("Printer"), QStringLiteral("Voucher"),
                           QStringLiteral("凭证打印机")),
            QStringLiteral("设置没有保存：设置文件 %1 的文字既能读作 GBK（ANSI）编码，也能读作 "
                           "UTF-8 编码，本程序无法确定它是哪一种，写入 [Printer] 一节 "
                           "Voucher 的值可能让文件中出现两种编码。请用记事本把它另存为"
                           "带标记的“UTF-8”编码后再试。")
                .arg(QDir::toNativeSeparators(path)));
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_EQ(store.setValue(QStringLiteral("Printer"), QStringLiteral("Voucher"),
                                 QStringLiteral("HP LaserJet")),
                  QString());
        EXPECT_EQ(fileBytes(path), before + "[Printer]\r\nVoucher=HP LaserJet\r\n");
    }
}

// The 328 common Chinese characters whose two GBK bytes are also one valid
// UTF-8 letter or sign a European text could hold (Latin-1, Latin
// Extended-A, Greek, Cyrillic), in the order of the code page.
const char kGbkAlsoUtf8[] = "隆垄拢陇楼娄搂篓漏陋芦卢颅庐炉掳卤虏鲁麓碌露路赂鹿潞禄录陆戮"
                            "驴谩芒茫盲氓忙莽猫茅锚毛矛铆卯茂冒帽貌贸么玫枚梅酶霉煤没眉媒"
                            "镁每摹蘑模膜磨摩魔抹末莫墨默沫漠寞陌谋牟某拇牡亩姆母墓暮幕募"
                            "慕木目拧泞牛扭钮纽脓浓农弄奴努怒女暖虐疟挪懦糯诺哦欧鸥殴藕呕"
                            "偶沤啪趴枪伞桶捅筒统痛偷投头透凸秃突图徒途涂巍微危韦违桅围唯"
                            "惟为潍维苇萎委伟伪尾纬未蔚味畏胃喂魏位渭谓尉慰稀息希悉膝夕惜"
                            "熄烯溪汐犀檄袭席习媳喜铣洗系隙戏细瞎虾匣霞辖暇峡小孝校肖啸笑"
                            "效楔些歇蝎鞋协挟携邪斜胁谐写械卸蟹懈泄泻谢屑薪芯锌选癣眩绚靴"
                            "薛学穴雪血勋熏循旬询寻驯巡殉汛训讯逊迅压押鸦鸭呀丫芽摇尧遥窑"
                            "谣姚咬舀药要耀椰噎耶爷野冶也页掖业叶曳腋夜液一壹医揖铱印英樱"
                            "婴鹰应缨莹萤营荧蝇迎赢盈影颖硬映哟拥佣臃痈庸雍踊蛹咏泳涌";

// A file in GBK is read as GBK, and written back in GBK byte for byte, when
// its only Chinese text is among the characters above, whose bytes read as
// valid UTF-8 too: as a clerk's name after the surname 叶 or 魏 (each of the
// 328), and as the words offices write ("学校" reads "ѧУ" in UTF-8, "伟业"
// "ΰҵ", "一路" "һ·", "营业" "Ӫҵ", "目录" "Ŀ¼", "系统" "ϵͳ").
TEST(SettingsFile, GbkTextWhoseBytesAreAlsoUtf8ReadsAndStaysGbk)
{
    const QString chars = QString::fromUtf8(kGbkAlsoUtf8);
    ASSERT_EQ(chars.size(), 328);
    QStringList texts;
    // From 小 on the characters read as Cyrillic letters: they follow a
    // surname read as a Greek one, the others one read as a Cyrillic one.
    const qsizetype cyrillic = chars.indexOf(QStringLiteral("小"));
    for (qsizetype i = 0; i < chars.size(); ++i) {
        texts.append((i >= cyrillic ? QStringLiteral("魏") : QStringLiteral("叶")) + chars[i]);
    }
    texts << QStringLiteral("学校") << QStringLiteral("伟业") << QStringLiteral("一路")
          << QStringLiteral("营业") << QStringLiteral("小学") << QStringLiteral("医药")
          << QStringLiteral("唯一") << QStringLiteral("一些") << QStringLiteral("一页")
          << QStringLiteral("夜校") << QStringLiteral("学位") << QStringLiteral("学习")
          << QStringLiteral("系统") << QStringLiteral("影印") << QStringLiteral("目录")
          << QStringLiteral("陆路") << QStringLiteral("芦苇") << QStringLiteral("末尾")
          << QStringLiteral("叶小雪") << QStringLiteral("姚英") << QStringLiteral("路")
          << QStringLiteral("Room 一")
          << QStringLiteral("一路 A")
          // Two-character names read as two Greek or Cyrillic letters.
          << QStringLiteral("魏伟") << QStringLiteral("小谢") << QStringLiteral("韦伟")
          << QStringLiteral("肖英") << QStringLiteral("小小") << QStringLiteral("笑笑")
          << QStringLiteral("魏维") << QStringLiteral("小写") << QStringLiteral("HP 小谢");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ansi.ini"));
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QByteArray before =
            encoded("GBK", {}, QStringLiteral("[DBConfig]\r\nUID=%1\r\n").arg(text));
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString asUtf8 = utf8(before);
        ASSERT_FALSE(utf8.hasError()) << asUtf8.toStdString();
        ASSERT_TRUE(putBytes(path, before));
        QtSettingsStore store(path);
        EXPECT_EQ(store.value(QStringLiteral("DBConfig"), QStringLiteral("UID")), text);
        EXPECT_EQ(store.setValue(QStringLiteral("DBConfig"), QStringLiteral("Svr"),
                                 QStringLiteral("SQL01")),
                  QString());
        EXPECT_EQ(fileBytes(path), before + "Svr=SQL01\r\n");
    }
}

struct SettingsCase
{
    const char *section;
    const char *key;
    const char *value;
};

// Values in Cyrillic and Greek as offices in those countries write them: whole
// words, quotes, units, single letters standing for a symbol.
const SettingsCase kCyrillicAndGreek[] = {
    {"CompanyName", "Name", "ООО «Восток»"},
    {"CompanyName", "Name", "ЗАО «Северный дом»"},
    {"CompanyName", "Name", "ТОО «Алматы Сервис»"},
    {"CompanyName", "Name", "ИП Иванов"},
    {"CompanyName", "Name", "Διαχείριση Ακινήτων ΑΕ"},
    {"CompanyName", "Name", "ЖК Київ"},
    {"Printer", "Voucher", "Принтер-1"},
    {"Printer", "Voucher", "Epson μ-200"},
    {"Printer", "Voucher", "Бухгалтерия"},
    {"Printer", "Voucher", "Касса 2"},
    {"Printer", "Voucher", "Γραφείο-3"},
    {"Printer", "Voucher", "HP Δ-5"},
    {"Printer", "List", "Склад №2"},
    {"DBConfig", "PWD", "пароль"},
    {"DBConfig", "PWD", "π#2024"},
    {"DBConfig", "PWD", "Пароль123"},
    {"DBConfig", "PWD", "σοφία!"},
    {"DBConfig", "PWD", "Ω-Ω"},
    {"DBConfig", "PWD", "qwerty-ЙЦУКЕН"},
    {"DBConfig", "PWD", "ж"},
    {"DBConfig", "UID", "бухгалтер"},
    {"DBConfig", "UID", "Ярослав"},
    {"DBConfig", "UID", "Αλέξανδρος"},
    {"Archive", "DBname", "склад_1"},
    {"Archive", "DBname", "ПМК-7"},
    {"Export", "Folder", "D:/Отчёты/2024"},
    {"Export", "Folder", "/home/γιάννης/pdf"},
    {"House", "Area", "Площадь 50 м²"},
    {"House", "Heating", "20°С"},
    {"Printer", "Voucher", "Phương"}, // Vietnamese, without Chinese beside it
};

// Values in Arabic script (Uyghur, Arabic, Persian), Hebrew, and Latin and
// Cyrillic words a GBK text never makes: their bytes read as GBK too, but as
// characters outside the national standard's set ("پارول2024" as
// "倬丕乇賵賱2024"), or as one lone accented letter between words.
const SettingsCase kWordsGbkNeverMakes[] = {
    {"CompanyName", "Name", "ئۈرۈمچى مۈلۈك"},       // Uyghur
    {"CompanyName", "Name", "قەشقەر"},              // Uyghur
    {"CompanyName", "Name", "شركة إدارة العقارات"}, // Arabic
    {"CompanyName", "Name", "شرکت مدیریت املاک"},   // Persian
    {"CompanyName", "Name", "ניהול נכסים בע״מ"},    // Hebrew
    {"DBConfig", "PWD", "پارول2024"},
    {"DBConfig", "PWD", "كلمة_السر"},
    {"DBConfig", "PWD", "סיסמה1"},
    {"DBConfig", "UID", "مۇھاسىبىچى"},
    {"Printer", "Voucher", "Imprimante à Lyon"},
    {"Printer", "Voucher", "Questo è il mio"},
    {"Printer", "Voucher", "Maria é boa"},
    {"Printer", "Voucher", "МойПринтер"},
    {"Printer", "Voucher", "ПМК"},
    // Words of one letter, beside longer ones or alone, the Arabic letter
    // mark among them.
    {"DBConfig", "UID", "ניהול נכסים בע\"מ"},        // Hebrew, the company's suffix
    {"CompanyName", "Name", "ח.פ. 512345678"},       // Hebrew, the company number
    {"CompanyName", "Name", "شركة الأمل ذ.م.م"},     // Arabic, the company's suffix
    {"CompanyName", "Name", "شرکت ساختمان و املاک"}, // Persian "and"
    {"CompanyName", "Name", "و"},
    {"CompanyName", "Name", "شركة\u061C ذ.م.م"},
    {"DBConfig", "PWD", "סיסמה2024"},
    {"DBConfig", "PWD", "ב-2024"},
};

// A value of one letter beside a longer one in the same file: the company's
// suffix and the password, as an office in Israel or the Gulf writes them.
const char *const kOneLetterBesideAWord[][2] = {
    {"ניהול נכסים בע\"מ", "סיסמה2024"},
    {"ח.פ. 512345678", "סיסמה2024"},
    {"شركة الأمل ذ.م.م", "كلمة_السر"},
    {"شرکت و املاک", "پارول2024"},
};

// Beside Chinese text a word of another script is that word: the file is
// UTF-8 as a whole.
const SettingsCase kBesideChinese[] = {
    {"Printer", "Voucher", "Phương"},            // Vietnamese
    {"Printer", "Voucher", "Nguyễn Văn Trường"}, // Vietnamese
    {"CompanyName", "Name", "ئۈرۈمچى"},          // Uyghur
    {"CompanyName", "Name", "قەشقەر مۈلۈك"},     // Uyghur
    {"CompanyName", "Name", "Өскемен"},          // Kazakh
    {"CompanyName", "Name", "Қазақстан"},        // Kazakh
    {"DBConfig", "UID", "Улаанбаатар"},          // Mongolian in Cyrillic
    {"DBConfig", "UID", "ᠮᠣᠩᠭᠣᠯ"},               // Mongolian in its own script
    {"DBConfig", "PWD", "пароль"},
    {"DBConfig", "PWD", "Ǯ»"}, // GBK's "钱禄" misread, here the text written
};

// A file in UTF-8 without a mark, each value in its key beside the connection
// (and, in the second table, a database named in Chinese), reads every value
// as written, and the desk's store of another key, Chinese text included,
// writes the file back in UTF-8 byte for byte.
TEST(SettingsFile, Utf8FilesInOtherScriptsReadAsWrittenAndStayUtf8)
{
    const auto check = [](const SettingsCase &c, const QString &db) {
        const QString section = QString::fromUtf8(c.section);
        const QString key = QString::fromUtf8(c.key);
        const QString value = QString::fromUtf8(c.value);
        SCOPED_TRACE(
            (section + QLatin1Char('/') + key + QLatin1Char('=') + value + QLatin1Char(' ') + db)
                .toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Rodeduri2011.ini"));
        const QString text =
            QStringLiteral("[DBConfig]\r\nSvr=SQL01\r\nDBname=%1\r\n[%2]\r\n%3=%4\r\n")
                .arg(db, section, key, value);
        ASSERT_TRUE(putBytes(path, text.toUtf8()));
        QtSettingsStore store(path);
        EXPECT_EQ(store.value(section, key), value);
        EXPECT_EQ(store.value(QStringLiteral("DBConfig"), QStringLiteral("DBname")), db);
        EXPECT_EQ(store.setValue(QStringLiteral("Output"), QStringLiteral("Pdf"),
                                 QStringLiteral("D:\\凭证\\2024.pdf")),
                  QString());
        EXPECT_EQ(fileBytes(path),
                  (text + QStringLiteral("[Output]\r\nPdf=D:\\\\凭证\\\\2024.pdf\r\n")).toUtf8());
        EXPECT_EQ(QtSettingsStore(path).value(section, key), value);
    };
    for (const SettingsCase &c : kCyrillicAndGreek) {
        check(c, QStringLiteral("finance"));
    }
    for (const SettingsCase &c : kWordsGbkNeverMakes) {
        check(c, QStringLiteral("finance"));
    }
    for (const SettingsCase &c : kBesideChinese) {
        check(c, QStringLiteral("物业管理"));
    }
    for (const auto &[name, password] : kOneLetterBesideAWord) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Rodeduri2011.ini"));
        const QString text = QStringLiteral("[DBConfig]\r\nSvr=SQL01\r\nUID=%1\r\nPWD=%2\r\n")
                                 .arg(QString::fromUtf8(name), QString::fromUtf8(password));
        ASSERT_TRUE(putBytes(path, text.toUtf8()));
        QtSettingsStore store(path);
        EXPECT_EQ(store.value(QStringLiteral("DBConfig"), QStringLiteral("UID")),
                  QString::fromUtf8(name));
        EXPECT_EQ(store.value(QStringLiteral("DBConfig"), QStringLiteral("PWD")),
                  QString::fromUtf8(password));
        EXPECT_EQ(store.setValue(QStringLiteral("DBConfig"), QStringLiteral("DBname"),
                                 QStringLiteral("物业管理")),
                  QString());
        EXPECT_EQ(fileBytes(path), (text + QStringLiteral("DBname=物业管理\r\n")).toUtf8());
    }
}

// A settings file in Big5, the ANSI code page of Traditional Chinese Windows
// (Taiwan, Hong Kong): its characters fall on the Chinese code pages'
// user-defined areas. It is read as nothing, never as other characters (a
// password sent wrong), and never written.
TEST(SettingsFile, ABig5FileIsNeitherReadNorWritten)
{
    // "臺北物業管理股份有限公司" and the password "密碼2024" in Big5.
    const QByteArray name = QByteArray::fromHex("bb4fa55faaabb77ebadeb27aaad1a5f7a6b3adada4bda571");
    const QByteArray password = QByteArray::fromHex("b14bbd5832303234");
    const QByteArray files[] = {
        "[CompanyName]\r\nName=" + name + "\r\n",
        "[DBConfig]\r\nSvr=SQL01\r\nUID=sa\r\nPWD=" + password +
            "\r\n[CompanyName]\r\nName=" + name + "\r\n",
        "[CompanyName]\r\nName=" + name + "\r\n[DBConfig]\r\nPWD=" + password + "\r\n",
        // "物業" alone.
        "[CompanyName]\r\nName=" + QByteArray::fromHex("aaabb77e") + "\r\n",
    };
    for (const QByteArray &bytes : files) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Rodeduri2011.ini"));
        ASSERT_TRUE(putBytes(path, bytes));
        QtSettingsStore store(path);
        EXPECT_FALSE(store.readable());
        EXPECT_EQ(store.value(QStringLiteral("DBConfig"), QStringLiteral("PWD")), QString());
        EXPECT_EQ(store.value(QStringLiteral("CompanyName"), QStringLiteral("Name")), QString());
        EXPECT_EQ(store.setValue(QStringLiteral("Printer"), QStringLiteral("Voucher"),
                                 QStringLiteral("HP")),
                  QStringLiteral("设置没有保存：设置文件 %1 的文字既不是 UTF-8、UTF-16，也不是 GBK "
                                 "编码，无法读取，写入会丢掉其中原有的设置。"
                                 "请用记事本打开它，另存为“UTF-8”或“ANSI”编码后再试。")
                      .arg(QDir::toNativeSeparators(path)));
        EXPECT_EQ(fileBytes(path), bytes);
    }
}

// A key given twice: the first counts, as the Windows profile functions take
// it, and a write changes that line and leaves the second as it was.
TEST(SettingsFile, TheFirstOfAKeyGivenTwiceCounts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rodeduri2011.ini"));
    putBytes(path,
             "[DBConfig]\r\nSvr=first\r\nUID=sa\r\nsvr=second\r\n[dbconfig]\r\nSVR=third\r\n");
    QtSettingsStore store(path);
    EXPECT_EQ(store.value(QStringLiteral("DBConfig"), QStringLiteral("Svr")),
              QStringLiteral("first"));
    EXPECT_EQ(store.setValue(QStringLiteral("DBConfig"), QStringLiteral("Svr"),
                             QStringLiteral("changed")),
              QString());
    EXPECT_EQ(fileBytes(path), QByteArray("[DBConfig]\r\nSvr=changed\r\nUID=sa\r\nsvr=second\r\n"
                                          "[dbconfig]\r\nSVR=third\r\n"));
    EXPECT_EQ(store.value(QStringLiteral("DBConfig"), QStringLiteral("Svr")),
              QStringLiteral("changed"));
}

// The desk restricts only a file it creates (it may come to hold a password):
// an existing file keeps its mode, a link stays a link to a target that keeps
// its mode, a read-only file is never written, and reading changes nothing.
TEST(SettingsFile, OnlyAFileTheDeskCreatesIsMadeOwnerOnly)
{
    QTemporaryDir dir;
    const QString created = dir.filePath(QStringLiteral("created.ini"));
    EXPECT_EQ(QtSettingsStore(created).setValue(QStringLiteral("Printer"),
                                                QStringLiteral("Voucher"), QStringLiteral("p")),
              QString());
    // The owner's, the group's and the others' bits, as ls shows them.
    const auto mode = [](const QString &path) {
        return QFile::permissions(path) & QFileDevice::Permissions(0x7077);
    };
    EXPECT_EQ(mode(created), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    const QFileDevice::Permissions shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther;
    const QString existing = dir.filePath(QStringLiteral("existing.ini"));
    putBytes(existing, "[Printer]\nVoucher=old\n");
    ASSERT_TRUE(QFile::setPermissions(existing, shared));
    const QString target = dir.filePath(QStringLiteral("shared.ini"));
    putBytes(target, "[Printer]\nVoucher=old\n");
    ASSERT_TRUE(QFile::setPermissions(target, shared));
    const QString link = dir.filePath(QStringLiteral("link.ini"));
    ASSERT_TRUE(QFile::link(target, link));
    for (const QString &path : {existing, link}) {
        SCOPED_TRACE(path.toStdString());
        QtSettingsStore store(path);
        EXPECT_EQ(store.value(QStringLiteral("Printer"), QStringLiteral("Voucher")),
                  QStringLiteral("old"));
        EXPECT_EQ(store.setValue(QStringLiteral("Printer"), QStringLiteral("Voucher"),
                                 QStringLiteral("new")),
                  QString());
        EXPECT_EQ(fileBytes(path), QByteArray("[Printer]\nVoucher=new\n"));
    }
    EXPECT_EQ(mode(existing), shared);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(mode(target), shared);

    const QString readOnly = dir.filePath(QStringLiteral("read-only.ini"));
    putBytes(readOnly, "[Printer]\nVoucher=old\n");
    const QFileDevice::Permissions everyoneReads =
        QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(readOnly, everyoneReads));
    QtSettingsStore store(readOnly);
    EXPECT_EQ(store.value(QStringLiteral("Printer"), QStringLiteral("Voucher")),
              QStringLiteral("old"));
    EXPECT_EQ(store.setValues(
                  {{QStringLiteral("Printer"), QStringLiteral("Voucher"), QStringLiteral("new")},
                   {QStringLiteral("Printer"), QStringLiteral("Paper"), QStringLiteral("A5")}}),
              QStringLiteral("设置没有保存：设置文件 %1 是只读的。")
                  .arg(QDir::toNativeSeparators(readOnly)));
    EXPECT_EQ(fileBytes(readOnly), QByteArray("[Printer]\nVoucher=old\n"));
    EXPECT_EQ(mode(readOnly), everyoneReads);
}

#ifdef Q_OS_UNIX
// A settings file another user keeps (shared through a link, or the clerk's
// own when the administrator's desk writes it) stays that user's and in its
// group: the file that replaces it must not lock its owner out.
TEST(SettingsFile, AnotherUsersFileKeepsItsOwnerAndGroup)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the superuser can give a file to another user";
    }
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("shared.ini"));
    const QString link = dir.filePath(QStringLiteral("link.ini"));
    ASSERT_TRUE(QFile::link(target, link));
    for (const QString &path : {target, link}) {
        SCOPED_TRACE(path.toStdString());
        putBytes(target, "[Printer]\nVoucher=old\n");
        const QByteArray name = QFile::encodeName(target);
        ASSERT_EQ(::chown(name.constData(), 4242, 4343), 0);
        ASSERT_EQ(::chmod(name.constData(), 0600), 0);
        EXPECT_EQ(QtSettingsStore(path).setValue(QStringLiteral("Printer"),
                                                 QStringLiteral("Voucher"), QStringLiteral("new")),
                  QString());
        struct stat st;
        ASSERT_EQ(::stat(name.constData(), &st), 0);
        EXPECT_EQ(st.st_uid, uid_t(4242));
        EXPECT_EQ(st.st_gid, gid_t(4343));
        EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
        EXPECT_EQ(fileBytes(target), QByteArray("[Printer]\nVoucher=new\n"));
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}
#endif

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
    // Nothing of the values is written when one of them cannot be.
    EXPECT_EQ(
        store.setValues(
            {{QStringLiteral("Printer"), QStringLiteral("Paper"), QStringLiteral("A5")},
             {QStringLiteral("Printer"), QStringLiteral("Voucher"), QStringLiteral("프린터")}}),
        QStringLiteral("设置没有保存：设置文件 %1 是 GBK 编码，写不下 [Printer] 一节 Voucher "
                       "的值中的字符。请用记事本把它另存为“UTF-8”编码后再试。")
            .arg(QDir::toNativeSeparators(path)));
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
