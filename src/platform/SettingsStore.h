#pragma once

#include <QMap>
#include <QString>

namespace fin {

// The per-user settings of the application "Rodeduri2011": sections and keys as
// the windows name them. A missing key reads as empty text.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;
    virtual QString value(const QString &section, const QString &key) const = 0;
    virtual void setValue(const QString &section, const QString &key, const QString &value) = 0;
    virtual bool contains(const QString &section, const QString &key) const = 0;
    // The file the settings live in, for messages that tell the user where to
    // look; empty when they live in no file.
    virtual QString filePath() const { return {}; }
    // False when the settings file is there but no encoding reads its text.
    virtual bool readable() const { return true; }
};

// INI file in the user's configuration folder (or at a given path), readable by
// its owner only since it may hold a database password. As the Windows profile
// functions read such files, section and key names match in any case, and the
// file may be UTF-8 (with or without a byte order mark), UTF-16 with its mark,
// or in the Chinese code page (GBK). A write changes the one line it sets and
// keeps the file's encoding; a file no encoding reads is never written.
class QtSettingsStore final : public SettingsStore
{
public:
    QtSettingsStore();
    explicit QtSettingsStore(const QString &filePath);
    ~QtSettingsStore() override;

    QString value(const QString &section, const QString &key) const override;
    void setValue(const QString &section, const QString &key, const QString &value) override;
    bool contains(const QString &section, const QString &key) const override;
    QString filePath() const override;
    bool readable() const override;

private:
    void restrict();
    QString m_path;
};

class MemorySettingsStore final : public SettingsStore
{
public:
    QString value(const QString &section, const QString &key) const override
    {
        return m_values.value(section + QLatin1Char('/') + key);
    }
    void setValue(const QString &section, const QString &key, const QString &value) override
    {
        m_values.insert(section + QLatin1Char('/') + key, value);
    }
    bool contains(const QString &section, const QString &key) const override
    {
        return m_values.contains(section + QLatin1Char('/') + key);
    }

private:
    QMap<QString, QString> m_values;
};

} // namespace fin
