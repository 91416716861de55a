#include "TextBlock.h"

#include <QArrayDataPointer>
#include <QStringDecoder>

namespace fin {

void assignInOneBlock(std::span<const Utf8Text> texts)
{
    // A UTF-8 byte never makes more than one UTF-16 unit, whatever it holds
    // (an invalid byte makes one U+FFFD): the bytes and a zero after each
    // text bound the block.
    qsizetype units = 0;
    for (const Utf8Text &text : texts) {
        units += text.utf8.size() + 1;
    }
    QArrayDataPointer<char16_t> block(QTypedArrayData<char16_t>::allocate(units));
    // As QString::fromUtf8, each text apart: a byte order mark at its start
    // is dropped.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    char16_t *at = block.data();
    for (const Utf8Text &text : texts) {
        char16_t *const start = at;
        // Numbers and codes are mostly ASCII: each byte is its own unit.
        const auto *bytes = reinterpret_cast<const uchar *>(text.utf8.data());
        const qsizetype size = text.utf8.size();
        uchar any = 0;
        for (qsizetype i = 0; i < size; ++i) {
            any |= bytes[i];
        }
        if (any < 0x80) {
            for (qsizetype i = 0; i < size; ++i) {
                start[i] = char16_t(bytes[i]);
            }
            at = start + size;
        } else {
            at = reinterpret_cast<char16_t *>(
                decoder.appendToBuffer(reinterpret_cast<QChar *>(start), text.utf8));
        }
        *at = u'\0';
        // A copy of the block's pointer holds the block once more; it is
        // narrowed to the text.
        QArrayDataPointer<char16_t> piece(block);
        piece.ptr = start;
        piece.size = at - start;
        *text.target = QString(std::move(piece));
        ++at;
    }
}

} // namespace fin
