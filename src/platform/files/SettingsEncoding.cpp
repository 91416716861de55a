#include "platform/files/SettingsEncoding.h"

#include "platform/rules/TextRules.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <iterator>

namespace fin {

namespace {

std::optional<QString> decodeStrictly(const QByteArray &bytes, const char *codec)
{
    QStringDecoder decoder(codec, QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) {
        return std::nullopt;
    }
    QString text = decoder(bytes);
    // The Chinese code pages' converters read a byte they leave unassigned
    // (0xFF) and the user-defined areas as private-use characters rather than
    // as an error: no office's text is written in them, while a Traditional
    // Chinese Windows' ANSI text (Big5) falls on them ("臺北物業" reads as
    // "籓" and such characters).
    const bool chineseCodePage = qstrcmp(codec, "GBK") == 0 || qstrcmp(codec, "GB18030") == 0;
    const bool unassigned = chineseCodePage && std::any_of(text.begin(), text.end(), [](QChar c) {
                                return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF;
                            });
    if (decoder.hasError() || unassigned || text.contains(QChar(0))) {
        return std::nullopt;
    }
    return text;
}

// A character that marks a UTF-8 reading as GBK bytes read in the wrong
// encoding: two GBK bytes are often one valid UTF-8 letter, and most of those
// letters are ones no office writes in a setting (C1 controls, Latin
// Extended-B, IPA, spacing modifiers, combining marks, Armenian, the scripts
// after Arabic, the private-use areas, the planes after the ideographs). Hebrew and Arabic words
// are written (see hebrewOrArabicRun). "钱禄" in GBK reads "Ǯ»". The pinyin letters and tone marks
// the Chinese code page holds itself (ǎ, ǚ, ɑ, ˇ) and the Vietnamese ơ and ư are written on
// purpose.
constexpr char32_t kWrittenOnPurpose[] = {0x01A0, 0x01A1, 0x01AF, 0x01B0, 0x01CE, 0x01D0, 0x01D2,
                                          0x01D4, 0x01D6, 0x01D8, 0x01DA, 0x01DC, 0x01F9, 0x0251,
                                          0x0261, 0x02C7, 0x02C9, 0x02CA, 0x02CB, 0x02D9};

bool writtenOnPurpose(char32_t c)
{
    return std::find(std::begin(kWrittenOnPurpose), std::end(kWrittenOnPurpose), c) !=
           std::end(kWrittenOnPurpose);
}

bool isGbkMisreadSign(char32_t c)
{
    // A character that shows nothing (a combining grapheme joiner) is no
    // letter at all: it says nothing of the encoding.
    if (writtenOnPurpose(c) || isInvisible(c)) {
        return false;
    }
    return (c >= 0x80 && c <= 0x9F) || (c >= 0x180 && c <= 0x36F) || (c >= 0x500 && c <= 0x58F) ||
           (c >= 0x700 && c <= 0x7FF) || (c >= 0xE000 && c <= 0xF8FF) || c >= 0x40000;
}

// Chinese, Japanese and Korean text: ideographs, their punctuation and the
// full-width forms. A GBK text almost never reads as valid UTF-8 that holds
// one: such a letter takes three bytes, across two GBK characters. (The rare
// ideographs beyond them, four bytes each, are what two GBK characters of the
// set's second level read as; they are written beside common ones.)
bool isCjk(char32_t c)
{
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}

bool isRareIdeograph(char32_t c)
{
    return c >= 0x20000 && c <= 0x3FFFF;
}

enum class Script { None, Latin, Greek, Cyrillic };

Script scriptOf(char32_t c)
{
    if ((c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || writtenOnPurpose(c)) {
        return Script::Latin;
    }
    if (c >= 0x370 && c <= 0x3FF) {
        return Script::Greek;
    }
    if (c >= 0x400 && c <= 0x4FF) {
        return Script::Cyrillic;
    }
    return Script::None;
}

// The Greek and Cyrillic letters living languages write: not the archaic and
// Coptic ones, numeral signs and gaps of those blocks.
bool isLivingLetter(char32_t c)
{
    if (c >= 0x370 && c <= 0x3FF) {
        return c >= 0x386 && c <= 0x3CE && c != 0x387 && c != 0x38B && c != 0x38D && c != 0x3A2;
    }
    return !(c >= 0x460 && c <= 0x489);
}

// The letters every Greek or Cyrillic word holds some of: the plain Greek
// alphabet, Russian and its neighbours' letters.
bool isBasicLetter(char32_t c)
{
    return (c >= 0x391 && c <= 0x3A9) || (c >= 0x3B1 && c <= 0x3C9) || (c >= 0x400 && c <= 0x45F);
}

// The Greek and Cyrillic letters the two bytes of a common Chinese character
// (the national standard's, trail byte 0xA1 on) read as in UTF-8.
bool readsAsCommonChinese(char32_t c)
{
    return (c >= 0x3A1 && c <= 0x3BF) || (c >= 0x421 && c <= 0x43F) || (c >= 0x4A1 && c <= 0x4BF) ||
           (c >= 0x4E1 && c <= 0x4FF);
}

// Latin-1 signs: « » · ° ± ½ £ © and the like.
bool isLatin1Sign(char32_t c)
{
    return (c >= 0xA1 && c <= 0xBF) || c == 0xD7 || c == 0xF7;
}

bool isAsciiLetter(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiLetterOrDigit(char32_t c)
{
    return isAsciiLetter(c) || (c >= '0' && c <= '9');
}

// How much a UTF-8 reading says that the bytes are GBK.
enum class GbkEvidence {
    None,
    // Letters no word is written with, or words of an alphabet whose letters
    // a Chinese text's bytes make too: still a guess, which the GBK reading
    // may settle.
    Likely,
    Plain, // characters no office writes
};

bool isHebrewOrArabic(char32_t c)
{
    return c >= 0x590 && c <= 0x6FF;
}

// A run in Hebrew or Arabic letters (Uyghur, Persian, Urdu write theirs):
// a word when its letters are of one of the two alphabets, with their points,
// digits and signs, and no ASCII letter run into it; a word of one letter
// ("בע\"מ", "ח.פ.", "ذ.م.م", the Persian "و") and the marks that show nothing
// (the Arabic letter mark) included. A GBK text reads so only where its
// characters' bytes fall on those letters; whether it does is for the GBK
// reading to say (see decodeSettingsFile). Any other run is no text an office
// writes: a point before any letter ("政" reads as a Hebrew accent), letters of
// two alphabets, a gap of the blocks.
GbkEvidence hebrewOrArabicRun(const QList<uint> &chars, qsizetype from, qsizetype to,
                              char32_t before, char32_t after)
{
    while (from < to && isInvisible(chars[from])) {
        ++from;
    }
    if (from == to) {
        return GbkEvidence::Likely;
    }
    const bool hebrew = chars[from] < 0x600;
    int letters = 0;
    for (qsizetype i = from; i < to; ++i) {
        const char32_t c = chars[i];
        if (isInvisible(c)) {
            continue;
        }
        if (!isHebrewOrArabic(c) || (c < 0x600) != hebrew ||
            QChar::category(c) == QChar::Other_NotAssigned) {
            return GbkEvidence::Plain;
        }
        if (QChar::isMark(c) &&
            (i == from || (!QChar::isLetter(chars[i - 1]) && !QChar::isMark(chars[i - 1])))) {
            return GbkEvidence::Plain;
        }
        letters += QChar::isLetter(c) ? 1 : 0;
    }
    if (letters == 0 || !QChar::isLetter(chars[from]) || isAsciiLetter(before) ||
        isAsciiLetter(after)) {
        return GbkEvidence::Plain;
    }
    return GbkEvidence::Likely;
}

// The vowels of the Greek and Cyrillic alphabets: a word of two letters or
// more holds one ("小谢谢" reads "Слл").
bool isVowel(char32_t c)
{
    static const QString vowels = QStringLiteral("АЕЁИОУЫЭЮЯІЇЄӘӨҮҰаеёиоуыэюяіїєәөүұ"
                                                 "ΑΕΗΙΟΥΩΆΈΉΊΌΎΏΪΫαεηιουωάέήίόύώϊϋΐΰ");
    return c <= 0xFFFF && vowels.contains(QChar(char16_t(c)));
}

// A sign that follows a number as its unit: degrees, powers, fractions, the
// ordinal signs, cents, plus or minus.
bool followsNumber(char32_t c)
{
    return c == 0xB0 || c == 0xB2 || c == 0xB3 || c == 0xB9 || c == 0xBC || c == 0xBD ||
           c == 0xBE || c == 0xBA || c == 0xAA || c == 0xA2 || c == 0xB1;
}

// A run of characters beyond ASCII standing together, as a GBK text reads
// in UTF-8 (one letter or sign for each Chinese character), and the text
// around it. Whole words of one alphabet, with their quotes and units, read as
// written ("ООО «Восток»", "Epson μ-200", "Café", "50 м²", "Questo è"); a GBK
// text reads as letters of two alphabets ("伟业" reads "ΰҵ"), archaic letters
// or a capital after a small one ("学校": "ѧУ"), no plain letter of its
// alphabet ("营业": "Ӫҵ"), no vowel ("小谢谢": "Слл"), a sign beside a letter
// ("一路": "һ·"), a sign standing alone ("路": "·") or after a number that
// takes no such sign ("3楼": "3¥"), or a Latin letter in no Latin word
// ("茅台": "ę́").
GbkEvidence runEvidence(const QList<uint> &chars, qsizetype from, qsizetype to)
{
    const auto at = [&](qsizetype i) -> char32_t {
        return i >= 0 && i < chars.size() ? char32_t(chars[i]) : U'\n';
    };
    const auto hasAfter = [&](char32_t c, qsizetype i) {
        return std::find(chars.begin() + i, chars.end(), uint(c)) != chars.end();
    };
    const auto hasBefore = [&](char32_t c, qsizetype i) {
        return std::find(chars.begin(), chars.begin() + i, uint(c)) != chars.begin() + i;
    };
    const char32_t before = at(from - 1);
    const char32_t after = at(to);
    if (std::any_of(chars.begin() + from, chars.begin() + to,
                    [](uint c) { return isRareIdeograph(c); })) {
        return GbkEvidence::Likely;
    }
    if (std::any_of(chars.begin() + from, chars.begin() + to,
                    [](uint c) { return isHebrewOrArabic(c); })) {
        return hebrewOrArabicRun(chars, from, to, before, after);
    }
    Script script = Script::None;
    bool basic = false;
    int letters = 0;
    bool vowel = false;
    for (qsizetype i = from; i < to; ++i) {
        const char32_t c = at(i);
        const Script s = scriptOf(c);
        if (s != Script::None) {
            if (!isLivingLetter(c) || (script != Script::None && s != script)) {
                return GbkEvidence::Likely;
            }
            script = s;
            basic = basic || isBasicLetter(c);
            ++letters;
            vowel = vowel || isVowel(c);
        }
        if (i + 1 < to) {
            const char32_t next = at(i + 1);
            const bool letter = s != Script::None;
            const bool nextLetter = scriptOf(next) != Script::None;
            if (QChar::isLower(c) && QChar::isUpper(next)) {
                return GbkEvidence::Likely;
            }
            // A sign beside a letter or sign: only quotes that close, units
            // and degrees stand so.
            if (isLatin1Sign(c) || isLatin1Sign(next)) {
                const bool quoted = (c == 0xAB && nextLetter && hasAfter(0xBB, i + 1)) ||
                                    (next == 0xBB && letter && hasBefore(0xAB, i + 1));
                // "50 м²", "20°С": after a number.
                const bool number =
                    (before >= U'0' && before <= U'9') ||
                    (before == U' ' && at(from - 2) >= U'0' && at(from - 2) <= U'9');
                const bool unit =
                    letter && number && (next == 0xB2 || next == 0xB3 || next == 0xB9);
                const bool degrees = c == 0xB0 && next == 0x421 && i == from && number;
                if (!quoted && !unit && !degrees) {
                    return GbkEvidence::Likely;
                }
            }
        }
    }
    if (isLatin1Sign(at(from)) && before >= U'0' && before <= U'9' && !followsNumber(at(from))) {
        return GbkEvidence::Likely;
    }
    if (to - from == 1 && isLatin1Sign(at(from)) && !isAsciiLetterOrDigit(before) &&
        !isAsciiLetterOrDigit(after) && before != U' ' && after != U' ') {
        return GbkEvidence::Likely;
    }
    if (script == Script::Latin) {
        // A word of one accented letter between two words ("Imprimante à
        // Lyon", "Questo è bello").
        const bool word = to - from == 1 && at(from) >= 0xE0 && at(from) <= 0xFF &&
                          before == U' ' && after == U' ' && isAsciiLetter(at(from - 2)) &&
                          isAsciiLetter(at(to + 1));
        return !word && !isAsciiLetter(before) && !isAsciiLetter(after) ? GbkEvidence::Likely
                                                                        : GbkEvidence::None;
    }
    // A Chinese name or word of two or three characters reads as as many
    // such letters standing alone ("魏伟": "κΰ", "小谢": "Сл", "肖英": "ФӢ",
    // "叶小校": "ҶСУ"), and only as the ones a common character's bytes make;
    // a Greek or Cyrillic word that short and made of those alone is read so
    // only as a guess.
    if (to - from >= 2 && to - from <= 3 && !isAsciiLetterOrDigit(before) &&
        !isAsciiLetterOrDigit(after) &&
        std::all_of(chars.begin() + from, chars.begin() + to,
                    [](uint c) { return readsAsCommonChinese(c); })) {
        return GbkEvidence::Likely;
    }
    const bool unspoken = letters >= 2 && !vowel && !isAsciiLetter(before) && !isAsciiLetter(after);
    return script != Script::None && (!basic || unspoken) ? GbkEvidence::Likely : GbkEvidence::None;
}

GbkEvidence gbkEvidence(const QString &text)
{
    const QList<uint> chars = text.toUcs4();
    const bool plain = std::any_of(chars.begin(), chars.end(), [](uint c) {
        return isGbkMisreadSign(static_cast<char32_t>(c));
    });
    const bool cjk = std::any_of(chars.begin(), chars.end(),
                                 [](uint c) { return isCjk(static_cast<char32_t>(c)); });
    if (cjk) {
        // Beside Chinese text a Vietnamese, Uyghur or Mongolian word is one.
        const bool unwritten = std::any_of(chars.begin(), chars.end(), [](uint c) {
            return (c >= 0x80 && c <= 0x9F) || (c >= 0xE000 && c <= 0xF8FF);
        });
        return unwritten ? GbkEvidence::Plain : GbkEvidence::None;
    }
    if (plain) {
        return GbkEvidence::Plain;
    }
    const auto standsInRun = [](uint c) { return c >= 0x80 && c != 0xA0; };
    GbkEvidence evidence = GbkEvidence::None;
    for (qsizetype i = 0; i < chars.size();) {
        if (!standsInRun(chars[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < chars.size() && standsInRun(chars[end])) {
            ++end;
        }
        evidence = std::max(evidence, runEvidence(chars, i, end));
        if (evidence == GbkEvidence::Plain) {
            break;
        }
        i = end;
    }
    return evidence;
}

// A character of the GBK reading outside the national standard's set (both
// its bytes from 0xA1 on): a traditional or rare character of GBK's
// extension, or the euro sign. Simplified Chinese is written in the set; a
// text in another alphabet read as GBK is not ("پارول" reads "倬丕乇賵賱",
// "МойПринтер" "袦芯泄袩褉懈薪褌械褉", "à" "脿").
bool holdsCharacterOutsideTheSet(const QString &gbkText)
{
    QStringEncoder encoder("GBK", QStringEncoder::Flag::Stateless);
    for (const QChar c : gbkText) {
        if (c.unicode() < 0x80) {
            continue;
        }
        const QByteArray bytes = encoder(QStringView(&c, 1));
        if (bytes.size() != 2 || quint8(bytes[0]) < 0xA1 || quint8(bytes[1]) < 0xA1) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<SettingsFileText> decodeSettingsFile(const QByteArray &bytes)
{
    const struct
    {
        const char *mark;
        const char *codec;
    } marked[] = {{"\xEF\xBB\xBF", "UTF-8"}, {"\xFF\xFE", "UTF-16LE"}, {"\xFE\xFF", "UTF-16BE"}};
    for (const auto &m : marked) {
        if (bytes.startsWith(m.mark)) {
            const QByteArray mark(m.mark);
            const QByteArray body = bytes.mid(mark.size());
            if (qstrcmp(m.codec, "UTF-8") != 0 && body.size() % 2 != 0) {
                return std::nullopt;
            }
            const auto text = decodeStrictly(body, m.codec);
            if (!text) {
                return std::nullopt;
            }
            return SettingsFileText{*text, {m.codec, mark}};
        }
    }
    const auto utf8 = decodeStrictly(bytes, "UTF-8");
    const GbkEvidence evidence = utf8 ? gbkEvidence(*utf8) : GbkEvidence::Plain;
    if (utf8 && evidence == GbkEvidence::None) {
        return SettingsFileText{*utf8, {"UTF-8", {}}};
    }
    if (const auto gbk = decodeStrictly(bytes, "GBK")) {
        const bool likely = utf8 && evidence == GbkEvidence::Likely;
        if (likely && holdsCharacterOutsideTheSet(*gbk)) {
            return SettingsFileText{*utf8, {"UTF-8", {}}};
        }
        // Bytes that are UTF-8 too stay a guess even where the UTF-8 reading is
        // plainly wrong: new text beyond ASCII in GBK would leave a file that
        // is no longer UTF-8, which it may have been.
        return SettingsFileText{*gbk, {"GBK", {}, utf8.has_value()}};
    }
    if (utf8) {
        return SettingsFileText{*utf8, {"UTF-8", {}}};
    }
    // GB18030 reads every GBK text alike and more besides (its four-byte
    // characters); not a Big5 text, which falls on the user-defined areas.
    if (const auto gb18030 = decodeStrictly(bytes, "GB18030")) {
        return SettingsFileText{*gb18030, {"GB18030", {}}};
    }
    return std::nullopt;
}

bool keepsItsEncoding(const QByteArray &before, const QByteArray &after,
                      const SettingsEncoding &encoding)
{
    const QByteArray body = after.mid(encoding.mark.size());
    const bool wide = qstrncmp(encoding.codec, "UTF-16", 6) == 0;
    if (!after.startsWith(encoding.mark) || (wide && body.size() % 2 != 0) ||
        !decodeStrictly(body, encoding.codec)) {
        return false;
    }
    const bool unmarked = encoding.mark.isEmpty();
    return !unmarked || encoding.isUtf8() || !decodeStrictly(before, "UTF-8") ||
           decodeStrictly(after, "UTF-8").has_value();
}

std::optional<QByteArray> encodeSettingsFile(const QString &text, const SettingsEncoding &encoding)
{
    QStringEncoder encoder(encoding.codec, QStringEncoder::Flag::Stateless);
    QByteArray bytes = encoding.mark + QByteArray(encoder(text));
    if (encoder.hasError()) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace fin
