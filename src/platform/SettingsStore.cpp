#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <optional>

namespace fin {

namespace {

// The connection settings are read as they are written: a backslash is a
// backslash (a named instance "SQL01\SQLEXPRESS", a password). QSettings would
// take it as the start of an escape, so this section never goes through it.
const QString kAsWritten = QStringLiteral("DBConfig");

struct Line
{
    QString section;
    QString key;
    QString value; // trimmed, as it stands in the file
};

QList<Line> fileLines(const QString &path)
{
    QList<Line> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return out;
    }
    QString section;
    // fromUtf8 drops the mark some editors put before UTF-8 text.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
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

// The section kept as written, in file order: a value in double quotes means
// the text between them (blanks at its ends included), any other the text shown.
QList<std::pair<QString, QString>> asWrittenValues(const QString &path)
{
    QList<std::pair<QString, QString>> out;
    for (const Line &line : fileLines(path)) {
        if (line.section == kAsWritten) {
            out.append({line.key, isQuoted(line.value) ? line.value.mid(1, line.value.size() - 2)
                                                       : line.value});
        }
    }
    return out;
}

std::optional<QString> asWrittenValue(const QString &path, const QString &key)
{
    for (const auto &[k, v] : asWrittenValues(path)) {
        if (k == key) {
            return v;
        }
    }
    return std::nullopt;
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    file.close();
    QStringList kept;
    bool inside = false;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            inside = line.mid(1, line.size() - 2).trimmed() == kAsWritten;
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
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        file.write((kept.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }
}

// QSettings reads an unquoted ';' as the start of a comment and an unquoted ','
// as a list separator, and never writes either unquoted. A line holding one is
// written by hand (a password) and means the text it shows; these are such
// lines, by "section/key".
QMap<QString, QString> handWrittenValues(const QString &path)
{
    QMap<QString, QString> out;
    for (const Line &line : fileLines(path)) {
        if (line.section == kAsWritten || line.value.startsWith(QLatin1Char('"')) ||
            (!line.value.contains(QLatin1Char(';')) && !line.value.contains(QLatin1Char(',')))) {
            continue;
        }
        out.insert(line.section + QLatin1Char('/') + line.key, line.value);
    }
    return out;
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
    if (section == kAsWritten) {
        return asWrittenValue(m_settings->fileName(), key).value_or(QString());
    }
    const QString name = section + QLatin1Char('/') + key;
    const auto handWritten = handWrittenValues(m_settings->fileName());
    const auto it = handWritten.find(name);
    return it != handWritten.end() ? it.value() : m_settings->value(name).toString();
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
    // Writing rewrites the whole file: hand-written lines go back quoted, with
    // the text they meant, and the section kept as written goes back as it was.
    auto asWritten = asWrittenValues(path);
    const auto handWritten = handWrittenValues(path);
    for (auto it = handWritten.begin(); it != handWritten.end(); ++it) {
        m_settings->setValue(it.key(), it.value());
    }
    if (section == kAsWritten) {
        const auto same = std::find_if(asWritten.begin(), asWritten.end(),
                                       [&](const auto &entry) { return entry.first == key; });
        if (same != asWritten.end()) {
            same->second = value;
        } else {
            asWritten.append({key, value});
        }
    } else {
        m_settings->setValue(section + QLatin1Char('/') + key, value);
    }
    m_settings->sync();
    writeAsWritten(path, asWritten);
    restrict();
}

bool QtSettingsStore::contains(const QString &section, const QString &key) const
{
    if (section == kAsWritten) {
        return asWrittenValue(m_settings->fileName(), key).has_value();
    }
    return m_settings->contains(section + QLatin1Char('/') + key);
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
