// Which encoding the desk reads a settings file in, checked over whole
// families of texts: every Chinese name whose GBK bytes are valid UTF-8 too.

#include "platform/files/SettingsEncoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <initializer_list>
#include <iostream>

namespace fin {
namespace {

// The characters of the national standard's set (both levels) whose two GBK
// bytes are one valid UTF-8 letter or sign: lead 0xC2 to 0xDF, trail 0xA1 to
// 0xBF. Only texts of these (or of the four-byte kind below) are valid UTF-8.
QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values) {
        out.append(char(v));
    }
    return out;
}

QList<QByteArray> charactersThatAreAlsoUtf8()
{
    QList<QByteArray> out;
    for (int lead = 0xC2; lead <= 0xDF; ++lead) {
        for (int trail = 0xA1; trail <= 0xBF; ++trail) {
            out.append(bytesOf({lead, trail}));
        }
    }
    return out;
}

QString fromGbk(const QByteArray &bytes)
{
    return QStringDecoder("GBK")(bytes);
}

// Counts the names read in another encoding than GBK (or not at all), and
// keeps the first few for the failure's message.
struct Tally
{
    int names = 0;
    int wrong = 0;
    int guessed = 0;
    QStringList firstWrong;

    void add(const QByteArray &name)
    {
        ++names;
        const auto file = decodeSettingsFile("[DBConfig]\r\nUID=" + name + "\r\n");
        const QString expected = QStringLiteral("[DBConfig]\r\nUID=%1\r\n").arg(fromGbk(name));
        if (!file || qstrcmp(file->encoding.codec, "GBK") != 0 || file->text != expected) {
            ++wrong;
            if (firstWrong.size() < 20) {
                firstWrong.append(fromGbk(name));
            }
        } else if (file->encoding.guessed) {
            ++guessed;
        }
    }
    std::string report() const
    {
        return QStringLiteral("%1 of %2 names read wrong (%3 read right but as a guess): %4")
            .arg(wrong)
            .arg(names)
            .arg(guessed)
            .arg(firstWrong.join(QLatin1Char(' ')))
            .toStdString();
    }
};

// Every two-character Chinese text of the standard set whose GBK bytes are
// valid UTF-8: two characters of two bytes each, or one four-byte sequence
// (lead 0xF0 to 0xF3, the second character's lead 0xB0 to 0xBF).
TEST(SettingsEncoding, EveryTwoCharacterChineseNameThatIsAlsoUtf8ReadsAsGbk)
{
    const QList<QByteArray> chars = charactersThatAreAlsoUtf8();
    Tally tally;
    for (const QByteArray &first : chars) {
        for (const QByteArray &second : chars) {
            tally.add(first + second);
        }
    }
    for (int lead = 0xF0; lead <= 0xF3; ++lead) {
        for (int trail = 0xA1; trail <= 0xBF; ++trail) {
            for (int lead2 = 0xB0; lead2 <= 0xBF; ++lead2) {
                for (int trail2 = 0xA1; trail2 <= 0xBF; ++trail2) {
                    tally.add(bytesOf({lead, trail, lead2, trail2}));
                }
            }
        }
    }
    std::cout << tally.report() << '\n';
    EXPECT_EQ(tally.wrong, 0) << tally.report();
}

// Three-character names: each surname among the characters above, and each
// given name of two of the commonest of them (the first level of the set).
TEST(SettingsEncoding, EveryThreeCharacterNameOfACommonSurnameReadsAsGbk)
{
    const QString surnames = QStringLiteral("叶魏姚韦肖谢薛欧");
    QStringEncoder gbk("GBK");
    QList<QByteArray> given;
    for (const QByteArray &c : charactersThatAreAlsoUtf8()) {
        if (quint8(c[0]) <= 0xD7) {
            given.append(c);
        }
    }
    Tally tally;
    for (const QChar surname : surnames) {
        const QByteArray first = gbk(QString(surname));
        ASSERT_EQ(first.size(), 2);
        ASSERT_TRUE(quint8(first[0]) >= 0xC2 && quint8(first[1]) <= 0xBF) << int(surname.unicode());
        for (const QByteArray &second : given) {
            for (const QByteArray &third : given) {
                tally.add(first + second + third);
            }
        }
    }
    std::cout << tally.report() << '\n';
    EXPECT_EQ(tally.wrong, 0) << tally.report();
}

// The bytes a store is about to write are checked, not only read back: they
// hold the file's mark and are valid in its encoding, and a file read as GBK
// whose bytes were UTF-8 too stays UTF-8.
TEST(SettingsEncoding, BytesAboutToBeWrittenKeepTheFilesEncoding)
{
    QStringEncoder gbk("GBK");
    const QByteArray before = gbk(QStringLiteral("[DBConfig]\r\nPWD=钱禄\r\n"));
    const auto read = decodeSettingsFile(before);
    ASSERT_TRUE(read);
    EXPECT_STREQ(read->encoding.codec, "GBK");
    EXPECT_TRUE(read->encoding.guessed);
    const SettingsEncoding marked{"UTF-16LE", "\xFF\xFE"};
    const struct
    {
        const char *name;
        QByteArray before;
        QByteArray after;
        SettingsEncoding encoding;
        bool kept;
    } cases[] = {
        {"GBK and UTF-8, ASCII added", before, before + "Svr=SQL01\r\n", read->encoding, true},
        {"GBK and UTF-8, GBK added", before, before + gbk(QStringLiteral("Svr=服务器\r\n")),
         read->encoding, false},
        {"GBK only, GBK added",
         gbk(QStringLiteral("PWD=物业\r\n")),
         gbk(QStringLiteral("PWD=物业\r\nSvr=服务器\r\n")),
         {"GBK", {}},
         true},
        {"GBK, a byte GBK leaves unassigned", "PWD=a\r\n", "PWD=\xFF\r\n", {"GBK", {}}, false},
        {"UTF-8, UTF-8 added", "PWD=a\r\n", QStringLiteral("PWD=物业\r\n").toUtf8(), {}, true},
        {"UTF-16, the mark lost", QByteArray("\xFF\xFEP\0", 4), QByteArray("P\0", 2), marked,
         false},
        {"UTF-16, cut in a character", QByteArray("\xFF\xFEP\0", 4), QByteArray("\xFF\xFEP\0W", 5),
         marked, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keepsItsEncoding(c.before, c.after, c.encoding), c.kept);
    }
}

} // namespace
} // namespace fin
