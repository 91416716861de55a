#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace fin {

namespace {

// QSettings reads an unquoted ';' as the start of a comment and an unquoted ','
// as a list separator, and never writes either unquoted. A line holding one is
// written by hand (a connection string, a password) and means the text it
// shows; these are such lines, by "section/key".
QMap<QString, QString> handWrittenValues(const QString &path)
{
    QMap<QString, QString> out;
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
        const QString value = line.mid(eq + 1).trimmed();
        if (value.startsWith(QLatin1Char('"')) ||
            (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char(',')))) {
            continue;
        }
        out.insert(section + QLatin1Char('/') + line.left(eq).trimmed(), value);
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
    // the text they meant.
    const auto handWritten = handWrittenValues(path);
    for (auto it = handWritten.begin(); it != handWritten.end(); ++it) {
        m_settings->setValue(it.key(), it.value());
    }
    m_settings->setValue(section + QLatin1Char('/') + key, value);
    m_settings->sync();
    restrict();
}

bool QtSettingsStore::contains(const QString &section, const QString &key) const
{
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
