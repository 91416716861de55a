#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace fin {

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
    return m_settings->value(section + QLatin1Char('/') + key).toString();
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
