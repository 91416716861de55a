#include "TextBlock.h"

#include <QArrayDataPointer>
#include <QStringDecoder>

namespace fin {

namespace {

// Decodes UTF-8 made only of one-, two- and three-byte sequences of ordinary
// characters into out, as Qt's decoder would, and gives the end of what it
// wrote; null at anything else (a byte order mark first, four-byte sequences,
// surrogates, noncharacters, invalid, overlong or cut-short bytes), which Qt's
// decoder then reads as it does.
char16_t *decodeOrdinary(const uchar *p, const uchar *const end, char16_t *out)
{
    const uchar *const first = p;
    while (p < end) {
        const uchar c = *p;
        if (c < 0x80) {
            *out++ = c;
            ++p;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (end - p < 2 || (p[1] & 0xC0) != 0x80) {
                return nullptr;
            }
            *out++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) {
                return nullptr;
            }
            const auto u = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF) || (u >= 0xFDD0 && u <= 0xFDEF) ||
                u >= 0xFFFE || (u == 0xFEFF && p == first)) {
                return nullptr;
            }
            *out++ = u;
            p += 3;
        } else {
            return nullptr;
        }
    }
    return out;
}

} // namespace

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
        } else if (char16_t *const end = decodeOrdinary(bytes, bytes + size, start)) {
            at = end;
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
