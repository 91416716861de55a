#include "SettingsStore.h"

#include "platform/files/OwnFiles.h"
#include "platform/files/SettingsEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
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

// The file's bytes; none when there is no file or it cannot be opened.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's text; empty text when there is no file or it cannot be opened,
// nothing when it is there but no encoding reads it.
std::optional<SettingsFileText> readText(const QString &path)
{
    return decodeSettingsFile(readBytes(path));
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

// A line as it reads: its blanks at both ends, and a byte order mark at its
// start (a file joined to the end of another keeps its own), taken off.
QString lineText(const QString &raw)
{
    QString line = raw.trimmed();
    while (line.startsWith(QChar(0xFEFF))) {
        line = line.mid(1).trimmed();
    }
    return line;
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
        const QString line = lineText(raw);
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
bool keptAsWritten(const QString &section, const SettingsEncoding &encoding)
{
    return sameName(section, kAsWritten) || !encoding.isUtf8();
}

QString valueOf(const Line &line, const SettingsEncoding &encoding)
{
    if (keptAsWritten(line.section, encoding)) {
        return meant(line.value);
    }
    return isHandWritten(line.value) ? line.value : qsettingsText(line.value);
}

QString formOf(const QString &section, const QString &value, const SettingsEncoding &encoding)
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
        const QString line = lineText(lines[i]);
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

QStringList QtSettingsStore::keys(const QString &section) const
{
    QStringList out;
    if (const auto file = readText(m_path)) {
        for (const Line &line : keyLines(file->text)) {
            if (sameName(line.section, section)) {
                out.append(line.key);
            }
        }
    }
    return out;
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
    const QByteArray before = readBytes(m_path);
    const auto file = decodeSettingsFile(before);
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
        if (!encodeSettingsFile(form, {file->encoding.codec, {}})) {
            return notStored +
                   QStringLiteral("设置文件 %1 是 %2 编码，写不下 [%3] 一节 %4 的值"
                                  "中的字符。请用记事本把它另存为“UTF-8”编码后再试。")
                       .arg(path, QString::fromLatin1(file->encoding.codec), v.section, v.key);
        }
        text = withLine(text, v.section, v.key, form);
    }
    const auto bytes = encodeSettingsFile(text, file->encoding);
    const auto again = bytes ? decodeSettingsFile(*bytes) : std::nullopt;
    if (!again || again->text != text ||
        qstrcmp(again->encoding.codec, file->encoding.codec) != 0) {
        // The file would read as another encoding.
        return notStored + QStringLiteral("写入后设置文件 %1 的文字会被当作另一种编码读错。"
                                          "请用记事本把它另存为带标记的“UTF-8”编码后再试。")
                               .arg(path);
    }
    if (!keepsItsEncoding(before, *bytes, file->encoding)) {
        // The bytes written would put a second encoding beside the file's own.
        return notStored + QStringLiteral("写入后设置文件 %1 中会有两种编码的文字。"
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
        if (failed->placed) {
            return writeFailureText(m_path, *failed); // stored, but perhaps not for good
        }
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
