/*
 * Tests assignInOneBlock, which fills several QStrings from UTF-8 bytes described by Utf8Text
 * entries (a target string and a byte view), one block for all of them. Each text must read
 * exactly as QString::fromUtf8 reads the same bytes, invalid input included, and it must end in a
 * 0 unit wherever it stands in the block. The tests also change one text in many ways while the
 * others still exist and after they are destroyed, and check that no other text sees the change.
 * Empty input must leave the targets empty.
 */
#include "platform/paint/TextBlock.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <string>
#include <vector>

namespace fin {
namespace {

// Bytes as another program may have stored them, valid or not.
const QByteArray kCases[] = {
    QByteArray("BX-2024-000123"),
    QByteArray("办公用品 第一行"),
    QByteArray("\xF0\x9F\x98\x80 four bytes"),
    QByteArray("\xEF\xBB\xBF"
               "after a byte order mark"),
    QByteArray("an invalid \xFF byte"),
    QByteArray("cut short \xE4\xB8"),
    QByteArray("overlong \xC0\xAF"),
    QByteArray("surrogate \xED\xA0\x80 half"),
    QByteArray("zero\0inside", 11),
    QByteArray("\xEF\xBB\xBF"),
    QByteArray("\x80"),
    QByteArray("caf\xC3\xA9 \xC2\x80\xDF\xBF"),
    QByteArray("\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD"),
    QByteArray("\xEF\xB7\x8F\xEF\xB7\x90 noncharacters \xEF\xBF\xBE\xEF\xBF\xBF"),
    QByteArray("a mark \xEF\xBB\xBF inside"),
    QByteArray("overlong \xE0\x80\xAF three"),
    QByteArray("\xE4\xB8 cut short inside \xE4"),
    QByteArray("\xC2"),
};

// The cases' order in the block is rotated so that each case stands first, in the middle and last.
TEST(TextBlock, TextsReadAsFromUtf8ReadsThemWhereverTheyStandInTheBlock)
{
    // Each case first, in the middle and last, so that no text's reading
    // depends on the one before it.
    for (size_t first = 0; first < std::size(kCases); ++first) {
        std::vector<QByteArray> bytes;
        for (size_t i = 0; i < std::size(kCases); ++i) {
            // With 18 cases and first = 17, the block starts with "\xC2" and then wraps back to
            // case 0.
            bytes.push_back(kCases[(first + i) % std::size(kCases)]);
        }
        // The views point into bytes, so bytes must outlive the call; the targets start empty.
        std::vector<QString> texts(bytes.size());
        std::vector<Utf8Text> wanted;
        for (size_t i = 0; i < bytes.size(); ++i) {
            wanted.push_back({&texts[i], QByteArrayView(bytes[i])});
        }
        assignInOneBlock(wanted);
        for (size_t i = 0; i < bytes.size(); ++i) {
            SCOPED_TRACE(bytes[i].toHex().toStdString());
            const QString expected = QString::fromUtf8(bytes[i]);
            EXPECT_EQ(texts[i], expected);
            // The length in UTF-16 units is checked on its own, so a mismatch in length is
            // reported separately.
            EXPECT_EQ(texts[i].size(), expected.size());
            // The unit just past the end must be 0, as it is for a QString that owns its text,
            // even though the text shares one block.
            EXPECT_EQ(texts[i].utf16()[texts[i].size()], 0);
        }
    }
}

TEST(TextBlock, EveryCharacterOfTheBasicPlaneReadsAsFromUtf8ReadsIt)
{
    // Each code point below U+10000 as UTF-8 (surrogates as the invalid
    // bytes their form would be), first, between others and alone.
    for (char32_t c = 1; c < 0x10000; ++c) {
        // Encodes c by hand, for example 0xE9 as C3 A9 and 0x20AC as E2 82 AC; 0xD800 gives ED A0
        // 80, which is invalid UTF-8.
        QByteArray one;
        if (c < 0x80) {
            one.append(char(c));
        } else if (c < 0x800) {
            one.append(char(0xC0 | (c >> 6))).append(char(0x80 | (c & 0x3F)));
        } else {
            one.append(char(0xE0 | (c >> 12)))
                .append(char(0x80 | ((c >> 6) & 0x3F)))
                .append(char(0x80 | (c & 0x3F)));
        }
        // Three placements: before a three-byte character, between that character and "x", and
        // alone.
        const QByteArray bytes[] = {one + "\xE4\xB8\x80", "\xE4\xB8\x80" + one + "x", one};
        QString texts[3];
        const Utf8Text wanted[] = {{&texts[0], QByteArrayView(bytes[0])},
                                   {&texts[1], QByteArrayView(bytes[1])},
                                   {&texts[2], QByteArrayView(bytes[2])}};
        assignInOneBlock(wanted);
        for (size_t i = 0; i < 3; ++i) {
            // ASSERT stops at the first mismatch instead of reporting up to 65535 of them.
            ASSERT_EQ(texts[i], QString::fromUtf8(bytes[i])) << bytes[i].toHex().toStdString();
        }
    }
}

TEST(TextBlock, EachTextLivesAndChangesOnItsOwn)
{
    QString kept;
    QString changed;
    {
        // These three live only in the inner scope, so they are gone by the checks after it.
        QString number, voucher, summary;
        const Utf8Text texts[] = {
            {&number, "BX-1"}, {&voucher, "o202406000001"}, {&summary, "差旅费"}};
        assignInOneBlock(texts);
        // A change while the block is shared copies the text out: the texts
        // after it keep theirs.
        number += QStringLiteral("-改");
        // Writing through the index after the append shows that number now has its own storage.
        number[0] = u'C';
        EXPECT_EQ(number, "CX-1-改");
        EXPECT_EQ(voucher, "o202406000001");
        EXPECT_EQ(summary, "差旅费");
        // Copies share the block with the texts they come from, so the block must outlive the
        // texts it was made for.
        kept = summary;
        changed = voucher;
    }
    // The others are gone; the block lives on in the two kept.
    EXPECT_EQ(kept, "差旅费");
    // The append comes after number and the inner scope's texts are destroyed; kept must not
    // change.
    changed.append(QStringLiteral("（补）"));
    EXPECT_EQ(changed, "o202406000001（补）");
    EXPECT_EQ(kept, "差旅费");
    kept.clear();
    // "（补）" is three UTF-16 units, so chop(3) gives back the first text.
    changed.chop(3);
    EXPECT_EQ(changed, "o202406000001");
    EXPECT_EQ(changed.utf16()[changed.size()], 0);
}

// Every way to change a QString, on a text first, in the middle and last in
// its block, while the others live and after they are gone: the text changes
// as a text of its own would, and no other text of the block changes.
TEST(TextBlock, NoChangeToOneTextReachesAnother)
{
    using Change = std::function<void(QString &)>;
    // Each entry names a change; it is applied to the text from the block and to a string built by
    // fromUtf8, and the two must then be equal.
    const std::vector<std::pair<const char *, Change>> changes = {
        {"append", [](QString &s) { s.append(QStringLiteral("追加的一段较长的文字")); }},
        {"append one", [](QString &s) { s += u'x'; }},
        {"prepend", [](QString &s) { s.prepend(QStringLiteral("前")); }},
        {"insert", [](QString &s) { s.insert(1, QStringLiteral("插入")); }},
        {"resize up", [](QString &s) { s.resize(s.size() + 5, u'#'); }},
        {"resize down", [](QString &s) { s.resize(1); }},
        {"replace", [](QString &s) { s.replace(0, 1, QStringLiteral("替换了")); }},
        {"replace all", [](QString &s) { s.replace(u'-', QStringLiteral("--")); }},
        {"squeeze", [](QString &s) { s.squeeze(); }},
        {"reserve",
         [](QString &s) {
             // The reserve happens first, so the append goes into the reserved room.
             s.reserve(100);
             s.append(u'!');
         }},
        {"chop", [](QString &s) { s.chop(1); }},
        {"truncate",
         [](QString &s) {
             // Truncating to empty and appending writes where the old text began.
             s.truncate(0);
             s.append(u'z');
         }},
        {"fill", [](QString &s) { s.fill(u'f'); }},
        {"fill longer", [](QString &s) { s.fill(u'f', 40); }},
        {"index", [](QString &s) { s[0] = u'W'; }},
        {"data", [](QString &s) { s.data()[s.size() - 1] = u'D'; }},
        {"remove",
         [](QString &s) {
             s.remove(0, 1);
             s.append(QStringLiteral("尾"));
         }},
        {"setNum", [](QString &s) { s.setNum(123456789); }},
        {"arg", [](QString &s) { s = (s + QStringLiteral(" %1")).arg(7); }},
        {"swap",
         [](QString &s) {
             // After the swap, t holds the text from the block, so appending to t must reach
             // neither s nor the block's other texts.
             QString t(QStringLiteral("other"));
             s.swap(t);
             t.append(u'x');
         }},
        {"upper", [](QString &s) { s = std::move(s).toUpper(); }},
        {"trimmed",
         [](QString &s) {
             s = std::move(s).trimmed();
             s.append(u'.');
         }},
        {"utf16",
         [](QString &s) {
             (void)s.utf16();
             s.append(u'u');
         }},
        {"variant",
         [](QString &s) {
             // The move hands the text itself to the variant, and s gets it back through toString.
             QVariant v(std::move(s));
             s = v.toString();
             s.append(u'v');
         }},
        {"list",
         [](QString &s) {
             QStringList l{s};
             l[0].append(u'l');
             s = l[0];
         }},
        {"hash",
         [](QString &s) {
             QHash<QString, int> h{{s, 1}};
             // The text comes back as a hash key, then changes.
             s = h.keys()[0];
             s += u'h';
         }},
        {"std", [](QString &s) { s = QString::fromStdString(s.toStdString() + "s"); }},
    };
    // Three texts, so the changed one stands first, in the middle and last in turn.
    const QByteArray pieces[] = {"BX-2024-000123", "o202406000001", "差旅费 第一行"};
    for (const auto &[name, change] : changes) {
        for (size_t changed = 0; changed < std::size(pieces); ++changed) {
            // The change is made once while the other texts still exist and once after they are
            // destroyed.
            for (const bool othersAlive : {true, false}) {
                SCOPED_TRACE(std::string(name) + " at " + std::to_string(changed) +
                             (othersAlive ? " others alive" : " others gone"));
                std::vector<QString> texts(std::size(pieces));
                std::vector<Utf8Text> wanted;
                for (size_t i = 0; i < texts.size(); ++i) {
                    wanted.push_back({&texts[i], QByteArrayView(pieces[i])});
                }
                assignInOneBlock(wanted);
                // The reference string owns its storage, so it shows how the change reads on a
                // string of its own.
                QString own = QString::fromUtf8(pieces[changed]);
                // The text is moved out, so clearing the vector destroys only the others.
                QString text = std::move(texts[changed]);
                if (!othersAlive) {
                    texts.clear();
                }
                change(own);
                change(text);
                EXPECT_EQ(text, own);
                EXPECT_EQ(text.utf16()[text.size()], 0);
                // When the others are gone the vector is empty and this loop does nothing.
                for (size_t i = 0; i < texts.size(); ++i) {
                    if (i != changed) {
                        EXPECT_EQ(texts[i], QString::fromUtf8(pieces[i]));
                        EXPECT_EQ(texts[i].utf16()[texts[i].size()], 0);
                    }
                }
                // Changed again after the others went.
                texts.clear();
                // A second change, now with every other text destroyed, must still match the
                // reference.
                change(own);
                change(text);
                EXPECT_EQ(text, own);
            }
        }
    }
}

// No texts, and only empty ones, make no block.
TEST(TextBlock, EmptyTextsAreEmpty)
{
    // An empty list must be accepted and does nothing.
    assignInOneBlock({});
    QString a = QStringLiteral("old");
    QString b = QStringLiteral("old");
    // A null view and an empty view both give empty text, replacing "old".
    const Utf8Text texts[] = {{&a, QByteArrayView()}, {&b, QByteArrayView("")}};
    assignInOneBlock(texts);
    EXPECT_TRUE(a.isEmpty());
    EXPECT_TRUE(b.isEmpty());
    // Appending to a must leave b empty, so the two empty texts share no storage.
    a.append(u'a');
    EXPECT_EQ(a, "a");
    EXPECT_TRUE(b.isEmpty());
}

} // namespace
} // namespace fin
