#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <optional>

namespace fin {

namespace {

// The connection settings are read as they are written: a backslash is a
// backslash (a named instance "SQL01\SQLEXPRESS", a password). QSettings would
// take it as the start of an escape, so this section never goes through it.
const QString kAsWritten = QStringLiteral("DBConfig");

// Section and key names are compared as the Windows profile functions that
// write these files compare them: upper and lower case alike.
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A file saved in the Windows code page (GBK) is not valid UTF-8: such a file
// is read, and written back, in GB18030, which reads every GBK text alike.
enum class FileEncoding { Utf8, Gbk };

struct FileText
{
    QString text;
    FileEncoding encoding = FileEncoding::Utf8;
};

FileText readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    // The decoder drops the mark some editors put before UTF-8 text.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError()) {
        return {text, FileEncoding::Utf8};
    }
    QStringDecoder gbk("GB18030");
    return {gbk(bytes), FileEncoding::Gbk};
}

void writeText(const QString &path, const QString &text, FileEncoding encoding)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return;
    }
    if (encoding == FileEncoding::Gbk) {
        QStringEncoder gbk("GB18030");
        file.write(gbk(text));
    } else {
        file.write(text.toUtf8());
    }
}

bool isSectionLine(const QString &line)
{
    return line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'));
}

struct Line
{
    QString section;
    QString key;
    QString value; // trimmed, as it stands in the file
};

QList<Line> fileLines(const QString &path)
{
    QList<Line> out;
    QString section;
    const QStringList lines = readText(path).text.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (isSectionLine(line)) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        if (line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const int eq = static_cast<int>(line.indexOf(QLatin1Char('=')));
        if (eq <= 0) {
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

QString meant(const QString &written)
{
    return isQuoted(written) ? written.mid(1, written.size() - 2) : written;
}

// A section read as written, in file order: a value in double quotes means the
// text between them (blanks at its ends included), any other the text shown.
QList<std::pair<QString, QString>> asWrittenValues(const QString &path,
                                                   const QString &section = kAsWritten)
{
    QList<std::pair<QString, QString>> out;
    for (const Line &line : fileLines(path)) {
        if (sameName(line.section, section)) {
            out.append({line.key, meant(line.value)});
        }
    }
    return out;
}

std::optional<QString> asWrittenValue(const QString &path, const QString &section,
                                      const QString &key)
{
    std::optional<QString> found;
    for (const auto &[k, v] : asWrittenValues(path, section)) {
        if (sameName(k, key)) {
            found = v; // the last of two lines counts, as QSettings reads them
        }
    }
    return found;
}

// A value as it is written back so that it reads the same. A line break cannot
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

// Replaces the section kept as written, wherever QSettings put it, by these
// values at the end of the file.
void writeAsWritten(const QString &path, const QList<std::pair<QString, QString>> &values)
{
    if (!QFileInfo::exists(path)) {
        return;
    }
    const FileText read = readText(path);
    const QStringList lines = read.text.split(QLatin1Char('\n'));
    QStringList kept;
    bool inside = false;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (isSectionLine(line)) {
            inside = sameName(line.mid(1, line.size() - 2).trimmed(), kAsWritten);
        }
        if (!inside) {
            kept.append(raw);
        }
    }
    while (!kept.isEmpty() && kept.last().trimmed().isEmpty()) {
        kept.removeLast();
    }
    if (!values.isEmpty()) {
        if (!kept.isEmpty()) {
            kept.append(QString());
        }
        kept.append(QLatin1Char('[') + kAsWritten + QLatin1Char(']'));
        for (const auto &[key, value] : values) {
            kept.append(key + QLatin1Char('=') + writtenForm(value));
        }
    }
    writeText(path, kept.join(QLatin1Char('\n')) + QLatin1Char('\n'), read.encoding);
}

// Sets one line of a file that is kept as written throughout (one in GBK,
// which QSettings would read and write as UTF-8): the key's line is replaced
// where it stands, or added at the end of its section, or the section added at
// the end; every other line stays as it was.
void setLine(const QString &path, const QString &section, const QString &key, const QString &value)
{
    const FileText read = readText(path);
    QStringList lines = read.text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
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
        if (!inside || eq <= 0 || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        insertAt = i + 1;
        if (sameName(line.left(eq).trimmed(), key)) {
            found = i;
            spelled = line.left(eq).trimmed();
        }
    }
    const QString written = spelled + QLatin1Char('=') + writtenForm(value) + end;
    if (found >= 0) {
        lines[found] = written;
    } else if (insertAt >= 0) {
        lines.insert(insertAt, written);
    } else {
        lines.append(QLatin1Char('[') + section + QLatin1Char(']') + end);
        lines.append(written);
    }
    writeText(path, lines.join(QLatin1Char('\n')) + QLatin1Char('\n'), read.encoding);
}

// QSettings reads an unquoted ';' as the start of a comment and an unquoted ','
// as a list separator, and never writes either unquoted. A line holding one is
// written by hand (a password) and means the text it shows; these are such
// lines.
QList<Line> handWrittenValues(const QString &path)
{
    QList<Line> out;
    for (const Line &line : fileLines(path)) {
        if (sameName(line.section, kAsWritten) || line.value.startsWith(QLatin1Char('"')) ||
            (!line.value.contains(QLatin1Char(';')) && !line.value.contains(QLatin1Char(',')))) {
            continue;
        }
        out.append(line);
    }
    return out;
}

const Line *handWritten(const QList<Line> &lines, const QString &section, const QString &key)
{
    const Line *found = nullptr;
    for (const Line &line : lines) {
        if (sameName(line.section, section) && sameName(line.key, key)) {
            found = &line;
        }
    }
    return found;
}

bool isGbk(const QString &path)
{
    return readText(path).encoding == FileEncoding::Gbk;
}

} // namespace

QtSettingsStore::QtSettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QStringLiteral("Rodeduri2011")))
{
    restrict();
}

QtSettingsStore::QtSettingsStore(const QString &filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
    restrict();
}

QtSettingsStore::~QtSettingsStore() = default;

QString QtSettingsStore::value(const QString &section, const QString &key) const
{
    const QString path = m_settings->fileName();
    if (sameName(section, kAsWritten) || isGbk(path)) {
        return asWrittenValue(path, section, key).value_or(QString());
    }
    const QList<Line> lines = handWrittenValues(path);
    if (const Line *line = handWritten(lines, section, key)) {
        return line->value;
    }
    return m_settings->value(storedName(section, key)).toString();
}

QString QtSettingsStore::storedName(const QString &section, const QString &key) const
{
    QString group = section;
    for (const QString &g : m_settings->childGroups()) {
        if (sameName(g, section)) {
            group = g;
        }
    }
    QString name = key;
    m_settings->beginGroup(group);
    for (const QString &k : m_settings->childKeys()) {
        if (sameName(k, key)) {
            name = k;
        }
    }
    m_settings->endGroup();
    return group + QLatin1Char('/') + name;
}

void QtSettingsStore::setValue(const QString &section, const QString &key, const QString &value)
{
    // The file may hold a database password: it is created owner-only before
    // anything is written, and later writes keep its permissions.
    const QString path = m_settings->fileName();
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    if (isGbk(path)) {
        // QSettings would write it back as UTF-8 with every Chinese text lost.
        setLine(path, section, key, value);
        restrict();
        return;
    }
    // Writing rewrites the whole file: hand-written lines go back quoted, with
    // the text they meant, and the section kept as written goes back as it was.
    auto asWritten = asWrittenValues(path);
    for (const Line &line : handWrittenValues(path)) {
        m_settings->setValue(storedName(line.section, line.key), line.value);
    }
    if (sameName(section, kAsWritten)) {
        const auto same = std::find_if(asWritten.begin(), asWritten.end(), [&](const auto &entry) {
            return sameName(entry.first, key);
        });
        if (same != asWritten.end()) {
            same->second = value;
        } else {
            asWritten.append({key, value});
        }
    } else {
        m_settings->setValue(storedName(section, key), value);
    }
    m_settings->sync();
    writeAsWritten(path, asWritten);
    restrict();
}

bool QtSettingsStore::contains(const QString &section, const QString &key) const
{
    const QString path = m_settings->fileName();
    if (sameName(section, kAsWritten) || isGbk(path)) {
        return asWrittenValue(path, section, key).has_value();
    }
    return m_settings->contains(storedName(section, key));
}

QString QtSettingsStore::filePath() const
{
    return m_settings->fileName();
}

void QtSettingsStore::restrict()
{
    const QString path = m_settings->fileName();
    if (QFileInfo::exists(path)) {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

} // namespace fin
