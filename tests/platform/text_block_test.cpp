#include "platform/TextBlock.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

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
};

TEST(TextBlock, TextsReadAsFromUtf8ReadsThemWhereverTheyStandInTheBlock)
{
    // Each case first, in the middle and last, so that no text's reading
    // depends on the one before it.
    for (size_t first = 0; first < std::size(kCases); ++first) {
        std::vector<QByteArray> bytes;
        for (size_t i = 0; i < std::size(kCases); ++i) {
            bytes.push_back(kCases[(first + i) % std::size(kCases)]);
        }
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
            EXPECT_EQ(texts[i].size(), expected.size());
            EXPECT_EQ(texts[i].utf16()[texts[i].size()], 0);
        }
    }
}

TEST(TextBlock, EachTextLivesAndChangesOnItsOwn)
{
    QString kept;
    QString changed;
    {
        QString number, voucher, summary;
        const Utf8Text texts[] = {
            {&number, "BX-1"}, {&voucher, "o202406000001"}, {&summary, "差旅费"}};
        assignInOneBlock(texts);
        // A change while the block is shared copies the text out: the texts
        // after it keep theirs.
        number += QStringLiteral("-改");
        number[0] = u'C';
        EXPECT_EQ(number, "CX-1-改");
        EXPECT_EQ(voucher, "o202406000001");
        EXPECT_EQ(summary, "差旅费");
        kept = summary;
        changed = voucher;
    }
    // The others are gone; the block lives on in the two kept.
    EXPECT_EQ(kept, "差旅费");
    changed.append(QStringLiteral("（补）"));
    EXPECT_EQ(changed, "o202406000001（补）");
    EXPECT_EQ(kept, "差旅费");
    kept.clear();
    changed.chop(3);
    EXPECT_EQ(changed, "o202406000001");
    EXPECT_EQ(changed.utf16()[changed.size()], 0);
}

} // namespace
} // namespace fin
