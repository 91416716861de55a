#include "SettingsStore.h"

#include "platform/files/OwnFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <iterator>
#include <optional>

namespace fin {

namespace {

// The connection settings are read as they are written: a backslash is a
// backslash (a named instance "SQL01\SQLEXPRESS", a password).
const QString kAsWritten = QStringLiteral("DBConfig");

// Section and key names are compared as the Windows profile functions that
// write these files compare them: upper and lower case alike.
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// ---------------------------------------------------------------------------
// The file's encoding. Windows saves such a file in the ANSI code page (GBK on
// the offices' PCs), as UTF-8 with or without a byte order mark, or as
// "Unicode" (UTF-16 with its mark, either byte order). The file is written back
// in the encoding it was read in, mark included.

struct Encoding
{
    const char *codec = "UTF-8";
    QByteArray mark; // the byte order mark the file starts with, if any
    // Read as GBK, though its bytes are valid UTF-8 too and only the letters
    // they read as in UTF-8 say otherwise: which one it is cannot be told.
    bool guessed = false;
    bool isUtf8() const { return qstrcmp(codec, "UTF-8") == 0; }
};

struct FileText
{
    QString text;
    Encoding encoding;
};

std::optional<QString> decodeStrictly(const QByteArray &bytes, const char *codec)
{
    QStringDecoder decoder(codec, QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) {
        return std::nullopt;
    }
    QString text = decoder(bytes);
    // The code page's converter reads a byte the code page leaves unassigned
    // (0xFF) as a private-use character rather than as an error.
    const bool unassigned =
        qstrcmp(codec, "GBK") == 0 && std::any_of(text.begin(), text.end(), [](QChar c) {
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
// Extended-B, IPA, spacing modifiers, combining marks, Armenian, Hebrew, Arabic
// and the scripts after them, the private-use area). "钱禄" in GBK reads "Ǯ»".
// The pinyin letters and tone marks the Chinese code page holds itself (ǎ, ǚ,
// ɑ, ˇ) and the Vietnamese ơ and ư are written on purpose.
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
    if (writtenOnPurpose(c)) {
        return false;
    }
    return (c >= 0x80 && c <= 0x9F) || (c >= 0x180 && c <= 0x36F) || (c >= 0x500 && c <= 0x7FF) ||
           (c >= 0xE000 && c <= 0xF8FF);
}

// Chinese, Japanese and Korean text: ideographs, their punctuation and the
// full-width forms. A GBK text almost never reads as valid UTF-8 that holds
// one: such a letter takes three bytes, across two GBK characters.
bool isCjk(char32_t c)
{
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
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
    Likely, // letters no word is written with: still a guess
    Plain,  // characters no office writes
};

// A run of characters beyond ASCII standing together, as a GBK text reads
// in UTF-8 (one letter or sign for each Chinese character), and the text
// around it. Whole words of one alphabet, with their quotes and units, read as
// written ("ООО «Восток»", "Epson μ-200", "Café", "50 м²"); a GBK text reads
// as letters of two alphabets ("伟业" reads "ΰҵ"), archaic letters or a capital
// after a small one ("学校": "ѧУ"), no plain letter of its alphabet ("营业":
// "Ӫҵ"), a sign beside a letter ("一路": "һ·"), a sign standing alone ("路":
// "·"), or a Latin letter in no Latin word ("茅台": "ę́").
bool runLooksLikeGbk(const QList<uint> &chars, qsizetype from, qsizetype to)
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
    Script script = Script::None;
    bool basic = false;
    for (qsizetype i = from; i < to; ++i) {
        const char32_t c = at(i);
        const Script s = scriptOf(c);
        if (s != Script::None) {
            if (!isLivingLetter(c) || (script != Script::None && s != script)) {
                return true;
            }
            script = s;
            basic = basic || isBasicLetter(c);
        }
        if (i + 1 < to) {
            const char32_t next = at(i + 1);
            const bool letter = s != Script::None;
            const bool nextLetter = scriptOf(next) != Script::None;
            if (QChar::isLower(c) && QChar::isUpper(next)) {
                return true;
            }
            // A sign beside a letter or sign: only quotes that close, units
            // and degrees stand so.
            if (isLatin1Sign(c) || isLatin1Sign(next)) {
                const bool quoted = (c == 0xAB && nextLetter && hasAfter(0xBB, i + 1)) ||
                                    (next == 0xBB && letter && hasBefore(0xAB, i + 1));
                const bool unit = letter && (next == 0xB2 || next == 0xB3 || next == 0xB9);
                const bool degrees = c == 0xB0 && nextLetter;
                if (!quoted && !unit && !degrees) {
                    return true;
                }
            }
        }
    }
    const char32_t before = at(from - 1);
    const char32_t after = at(to);
    if (to - from == 1 && isLatin1Sign(at(from)) && !isAsciiLetterOrDigit(before) &&
        !isAsciiLetterOrDigit(after) && before != U' ' && after != U' ') {
        return true;
    }
    if (script == Script::Latin) {
        return !isAsciiLetter(before) && !isAsciiLetter(after);
    }
    // A Chinese name or word of two characters reads as two such letters
    // standing alone ("魏伟": "κΰ", "小谢": "Сл", "肖英": "ФӢ"), and only as
    // the ones a common character's bytes make; no Greek or Cyrillic word
    // of a setting is that short and made of those alone.
    if (to - from == 2 && !isAsciiLetterOrDigit(before) && !isAsciiLetterOrDigit(after) &&
        readsAsCommonChinese(at(from)) && readsAsCommonChinese(at(from + 1))) {
        return true;
    }
    return script != Script::None && !basic;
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
    for (qsizetype i = 0; i < chars.size();) {
        if (!standsInRun(chars[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < chars.size() && standsInRun(chars[end])) {
            ++end;
        }
        if (runLooksLikeGbk(chars, i, end)) {
            return GbkEvidence::Likely;
        }
        i = end;
    }
    return GbkEvidence::None;
}

// The text of a settings file, or nothing when no encoding reads it. A file
// without a mark is UTF-8 when it is valid UTF-8, unless that reading is GBK
// read in the wrong encoding ("钱禄" in GBK reads "Ǯ»" as UTF-8, see
// gbkEvidence); then, and when the bytes are no UTF-8, it is GBK. The
// encoding holds for the whole file: one Vietnamese or Uyghur word beside
// Chinese text does not turn a UTF-8 file into GBK.
std::optional<FileText> decodeFile(const QByteArray &bytes)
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
            return FileText{*text, {m.codec, mark}};
        }
    }
    const auto utf8 = decodeStrictly(bytes, "UTF-8");
    const GbkEvidence evidence = utf8 ? gbkEvidence(*utf8) : GbkEvidence::Plain;
    if (utf8 && evidence == GbkEvidence::None) {
        return FileText{*utf8, {"UTF-8", {}}};
    }
    if (const auto gbk = decodeStrictly(bytes, "GBK")) {
        return FileText{*gbk, {"GBK", {}, utf8 && evidence == GbkEvidence::Likely}};
    }
    if (utf8) {
        return FileText{*utf8, {"UTF-8", {}}};
    }
    // GB18030 reads every GBK text alike and more besides.
    if (const auto gb18030 = decodeStrictly(bytes, "GB18030")) {
        return FileText{*gb18030, {"GB18030", {}}};
    }
    return std::nullopt;
}

// The file's text; empty text when there is no file or it cannot be opened,
// nothing when it is there but no encoding reads it.
std::optional<FileText> readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return FileText{};
    }
    return decodeFile(file.readAll());
}

std::optional<QByteArray> encodeFile(const QString &text, const Encoding &encoding)
{
    QStringEncoder encoder(encoding.codec, QStringEncoder::Flag::Stateless);
    QByteArray bytes = encoding.mark + QByteArray(encoder(text));
    if (encoder.hasError()) {
        return std::nullopt;
    }
    return bytes;
}

// ---------------------------------------------------------------------------
// Lines and values.

bool isSectionLine(const QString &line)
{
    return line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'));
}

bool isComment(const QString &line)
{
    return line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'));
}

struct Line
{
    QString section;
    QString key;
    QString value; // trimmed, as it stands in the file
};

QList<Line> keyLines(const QString &text)
{
    QList<Line> out;
    QString section;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (isSectionLine(line)) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (isComment(line) || eq <= 0) {
            continue;
        }
        out.append({section, line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return out;
}

bool isQuoted(const QString &value)
{
    return value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
           value.endsWith(QLatin1Char('"'));
}

// A value as written: in double quotes it means the text between them (blanks
// at its ends included), else the text shown.
QString meant(const QString &written)
{
    return isQuoted(written) ? written.mid(1, written.size() - 2) : written;
}

// A value as it is written so that it reads the same. A line break cannot
// stand in a line of the file (it would start a key of its own): it becomes a
// blank.
QString writtenForm(QString value)
{
    value.replace(QLatin1String("\r\n"), QLatin1String(" "));
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (value != value.trimmed() || value.startsWith(QLatin1Char('"'))) {
        return QLatin1Char('"') + value + QLatin1Char('"');
    }
    return value;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    return -1;
}

// Outside [DBConfig] a UTF-8 file is the one earlier versions of the desk wrote
// through QSettings: a value there reads as QSettings reads a text, its
// escapes (\\, \", \n, \x5370 …) and quotes taken out, and a leading "@@"
// standing for "@".
QString qsettingsText(const QString &v)
{
    QString out;
    qsizetype i = 0;
    qsizetype keep = 0; // trailing blanks up to here came from escapes or quotes
    bool inQuotes = false;
    bool quoted = false;
    const auto skipBlanks = [&] {
        while (i < v.size() && (v[i] == QLatin1Char(' ') || v[i] == QLatin1Char('\t'))) {
            ++i;
        }
    };
    skipBlanks();
    while (i < v.size()) {
        const QChar c = v[i++];
        if (c == QLatin1Char('"')) {
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
            }
            keep = out.size();
            continue;
        }
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (i >= v.size()) {
            break;
        }
        const QChar e = v[i++];
        static const char codes[] = "a\ab\bf\fn\nr\rt\tv\v\"\"?\?''\\\\";
        const char *code = nullptr;
        for (const char *p = codes; *p; p += 2) {
            if (e == QLatin1Char(*p)) {
                code = p + 1;
            }
        }
        if (code) {
            out += QLatin1Char(*code);
        } else if (e == QLatin1Char('x')) {
            char16_t value = 0;
            bool any = false;
            while (i < v.size() && hexDigit(v[i]) >= 0) {
                value = static_cast<char16_t>(value * 16 + hexDigit(v[i++]));
                any = true;
            }
            if (any) {
                out += QChar(value);
            }
        } else if (e >= QLatin1Char('0') && e <= QLatin1Char('7')) {
            char16_t value = static_cast<char16_t>(e.unicode() - '0');
            while (i < v.size() && v[i] >= QLatin1Char('0') && v[i] <= QLatin1Char('7')) {
                value = static_cast<char16_t>(value * 8 + (v[i++].unicode() - '0'));
            }
            out += QChar(value);
        }
        keep = out.size();
    }
    if (!quoted) {
        while (out.size() > keep &&
               (out.endsWith(QLatin1Char(' ')) || out.endsWith(QLatin1Char('\t')))) {
            out.chop(1);
        }
    }
    if (out.startsWith(QLatin1String("@@"))) {
        out.remove(0, 1);
    }
    return out;
}

// A text as QSettings writes it, so that it and earlier versions of the desk
// read it back.
QString qsettingsForm(const QString &value)
{
    const QString text = value.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + value : value;
    QString out;
    bool needsQuotes = false;
    bool escapeIfHexDigit = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == ';' || u == ',' || u == '=') {
            needsQuotes = true;
        }
        if (escapeIfHexDigit && hexDigit(c) >= 0) {
            out += QStringLiteral("\\x") + QString::number(u, 16);
            continue;
        }
        escapeIfHexDigit = false;
        switch (u) {
        case 0:
            out += QLatin1String("\\0");
            escapeIfHexDigit = true;
            break;
        case '\a':
            out += QLatin1String("\\a");
            break;
        case '\b':
            out += QLatin1String("\\b");
            break;
        case '\f':
            out += QLatin1String("\\f");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\v':
            out += QLatin1String("\\v");
            break;
        case '"':
        case '\\':
            out += QLatin1Char('\\');
            out += c;
            break;
        default:
            if (u <= 0x1F) {
                out += QStringLiteral("\\x") + QString::number(u, 16);
                escapeIfHexDigit = true;
            } else {
                out += c;
            }
        }
    }
    if (needsQuotes || out.startsWith(QLatin1Char(' ')) || out.endsWith(QLatin1Char(' '))) {
        return QLatin1Char('"') + out + QLatin1Char('"');
    }
    return out;
}

// QSettings reads an unquoted ';' as the start of a comment and an unquoted ','
// as a list separator, and never writes either unquoted. A line holding one is
// written by hand (a password) and means the text it shows.
bool isHandWritten(const QString &written)
{
    return !written.startsWith(QLatin1Char('"')) &&
           (written.contains(QLatin1Char(';')) || written.contains(QLatin1Char(',')));
}

// The two ways a value stands in a file: as written throughout a file Windows
// wrote (GBK, UTF-16) and in [DBConfig]; as QSettings writes it elsewhere.
bool keptAsWritten(const QString &section, const Encoding &encoding)
{
    return sameName(section, kAsWritten) || !encoding.isUtf8();
}

QString valueOf(const Line &line, const Encoding &encoding)
{
    if (keptAsWritten(line.section, encoding)) {
        return meant(line.value);
    }
    return isHandWritten(line.value) ? line.value : qsettingsText(line.value);
}

QString formOf(const QString &section, const QString &value, const Encoding &encoding)
{
    return keptAsWritten(section, encoding) ? writtenForm(value) : qsettingsForm(value);
}

// Sets one line of the text: the key's line is replaced where it stands, or
// added after the last key of its section, or the section added at the end;
// every other line stays as it was, line ends included.
QString withLine(const QString &text, const QString &section, const QString &key,
                 const QString &form)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    const bool endsWithBreak = lines.size() > 1 && lines.last().isEmpty();
    if (lines.last().isEmpty()) {
        lines.removeLast();
    }
    const bool crlf = !lines.isEmpty() && lines.first().endsWith(QLatin1Char('\r'));
    const QString end = crlf ? QStringLiteral("\r") : QString();
    qsizetype insertAt = -1; // after the last key line of the section
    qsizetype found = -1;
    QString spelled = key;
    bool inside = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (isSectionLine(line)) {
            inside = sameName(line.mid(1, line.size() - 2).trimmed(), section);
            if (inside) {
                insertAt = i + 1;
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inside || eq <= 0 || isComment(line)) {
            continue;
        }
        insertAt = i + 1;
        if (found < 0 && sameName(line.left(eq).trimmed(), key)) {
            found = i;
            spelled = line.left(eq).trimmed();
        }
    }
    QStringList added;
    if (found >= 0) {
        const bool ownCr = lines[found].endsWith(QLatin1Char('\r'));
        lines[found] =
            spelled + QLatin1Char('=') + form + (ownCr ? QStringLiteral("\r") : QString());
    } else {
        if (insertAt < 0) {
            added.append(QLatin1Char('[') + section + QLatin1Char(']') + end);
            insertAt = lines.size();
        }
        added.append(key + QLatin1Char('=') + form + end);
        if (insertAt == lines.size() && !lines.isEmpty() && !endsWithBreak &&
            !lines.last().endsWith(QLatin1Char('\r'))) {
            lines.last() += end; // the last line now ends with a line break
        }
        for (qsizetype i = 0; i < added.size(); ++i) {
            lines.insert(insertAt + i, added[i]);
        }
    }
    const bool addedAtEnd = !added.isEmpty() && insertAt + added.size() == lines.size();
    return lines.join(QLatin1Char('\n')) +
           (endsWithBreak || addedAtEnd || text.isEmpty() ? QStringLiteral("\n") : QString());
}

std::optional<QString> lookUp(const QString &path, const QString &section, const QString &key)
{
    const auto file = readText(path);
    if (!file) {
        return std::nullopt;
    }
    for (const Line &line : keyLines(file->text)) {
        if (sameName(line.section, section) && sameName(line.key, key)) {
            return valueOf(line, file->encoding); // the first of two lines counts
        }
    }
    return std::nullopt;
}

QString defaultPath()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Rodeduri2011"))
        .fileName();
}

} // namespace

QtSettingsStore::QtSettingsStore()
    : QtSettingsStore(defaultPath())
{}

QtSettingsStore::QtSettingsStore(const QString &filePath)
    : m_path(filePath)
{}

QtSettingsStore::~QtSettingsStore() = default;

QString QtSettingsStore::value(const QString &section, const QString &key) const
{
    return lookUp(m_path, section, key).value_or(QString());
}

bool QtSettingsStore::contains(const QString &section, const QString &key) const
{
    return lookUp(m_path, section, key).has_value();
}

bool QtSettingsStore::readable() const
{
    return readText(m_path).has_value();
}

QString QtSettingsStore::setValues(const QList<SettingsValue> &values)
{
    const QString path = QDir::toNativeSeparators(m_path);
    const QString notStored = QStringLiteral("设置没有保存：");
    const QFileInfo info(m_path);
    const bool exists = info.exists();
    const auto file = readText(m_path);
    if (!file) {
        // A file the desk cannot read is left as it is: written over, it would
        // lose what it holds.
        return notStored + QStringLiteral("设置文件 %1 的文字既不是 UTF-8、UTF-16，也不是 GBK "
                                          "编码，无法读取，写入会丢掉其中原有的设置。"
                                          "请用记事本打开它，另存为“UTF-8”或“ANSI”编码后再试。")
                               .arg(path);
    }
    if (exists && !info.isReadable()) {
        return notStored +
               QStringLiteral("没有读取设置文件 %1 的权限，写入会丢掉其中原有的设置。").arg(path);
    }
    // Read-only for everyone, as Windows marks a file read-only: the
    // administrator keeps it as it is.
    constexpr auto anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (exists && (info.isDir() || !(info.permissions() & anyWrite))) {
        return notStored + QStringLiteral("设置文件 %1 是只读的。").arg(path);
    }
    // A file whose encoding was guessed takes new letters beyond ASCII only
    // once the administrator has said which it is: in the other encoding they
    // would be a second one in the same file.
    if (file->encoding.guessed) {
        for (const SettingsValue &v : values) {
            if (std::any_of(v.value.begin(), v.value.end(),
                            [](QChar c) { return c.unicode() >= 0x80; })) {
                return notStored +
                       QStringLiteral("设置文件 %1 的文字既能读作 GBK（ANSI）编码，也能读作 "
                                      "UTF-8 编码，本程序无法确定它是哪一种，写入 [%2] 一节 %3 "
                                      "的值可能让文件中出现两种编码。请用记事本把它另存为"
                                      "带标记的“UTF-8”编码后再试。")
                           .arg(path, v.section, v.key);
            }
        }
    }
    QString text = file->text;
    for (const SettingsValue &v : values) {
        const QString form = formOf(v.section, v.value, file->encoding);
        if (!encodeFile(form, {file->encoding.codec, {}})) {
            return notStored +
                   QStringLiteral("设置文件 %1 是 %2 编码，写不下 [%3] 一节 %4 的值"
                                  "中的字符。请用记事本把它另存为“UTF-8”编码后再试。")
                       .arg(path, QString::fromLatin1(file->encoding.codec), v.section, v.key);
        }
        text = withLine(text, v.section, v.key, form);
    }
    const auto bytes = encodeFile(text, file->encoding);
    const auto again = bytes ? decodeFile(*bytes) : std::nullopt;
    if (!again || again->text != text ||
        qstrcmp(again->encoding.codec, file->encoding.codec) != 0) {
        // The file would read as another encoding.
        return notStored + QStringLiteral("写入后设置文件 %1 的文字会被当作另一种编码读错。"
                                          "请用记事本把它另存为带标记的“UTF-8”编码后再试。")
                               .arg(path);
    }
    if (!QDir().mkpath(info.absolutePath())) {
        return notStored + QStringLiteral("无法建立设置文件 %1 所在的文件夹。").arg(path);
    }
    // A file the desk creates may come to hold a database password: it is
    // made owner-only before anything is written. An existing file keeps its
    // permissions, owner and group, and a link stays a link to it. A folder
    // the clerk may not write leaves the file to be written in place.
    WholeFileOptions options;
    options.throughLinks = true;
    options.inPlaceWhenFolderIsLocked = true;
    if (const auto failed = writeWholeFile(m_path, *bytes, options)) {
        return notStored + (failed->refusal.isEmpty() && failed->existed && failed->untouched
                                ? QStringLiteral("写入设置文件 %1 失败（%2），文件保持原样。")
                                      .arg(path, failed->reason)
                                : writeFailureText(m_path, *failed));
    }
    return {};
}

QString QtSettingsStore::filePath() const
{
    return m_path;
}

} // namespace fin
