// platform/files: files written whole: the desk's own files, settings, support log, workbooks.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace fin {

// One value to store: its section, key and text.
struct SettingsValue
{
    QString section;
    QString key;
    QString value;
};

// The per-user settings of the application "Rodeduri2011": sections and keys as
// the windows name them. A missing key reads as empty text.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;
    virtual QString value(const QString &section, const QString &key) const = 0;
    // Stores every value at once, or none of them: empty when they were
    // stored, else why not, for the user (in Chinese, naming the file).
    virtual QString setValues(const QList<SettingsValue> &values) = 0;
    QString setValue(const QString &section, const QString &key, const QString &value)
    {
        return setValues({{section, key, value}});
    }
    virtual bool contains(const QString &section, const QString &key) const = 0;
    // The names of the keys a section holds, each as it is written.
    virtual QStringList keys(const QString &section) const = 0;
    // The file the settings live in, for messages that tell the user where to
    // look; empty when they live in no file.
    virtual QString filePath() const { return {}; }
    // False when the settings file is there but no encoding reads its text.
    virtual bool readable() const { return true; }
};

// INI file in the user's configuration folder (or at a given path). A file the
// desk creates is readable by its owner only since it may hold a database
// password; an existing file keeps its permissions (and its owner and group,
// as far as the user may give them), and one that is read-only is never
// written. As the Windows profile functions read such files, section
// and key names match in any case, the first of a key given twice counts, and
// the file may be UTF-8 (with or without a byte order mark), UTF-16 with its
// mark, or in the Chinese code page (GBK). A write changes the lines it sets
// in one rewrite and keeps the file's encoding; a file no encoding reads is
// never written.
class QtSettingsStore final : public SettingsStore
{
public:
    QtSettingsStore();
    explicit QtSettingsStore(const QString &filePath);
    ~QtSettingsStore() override;

    QString value(const QString &section, const QString &key) const override;
    QString setValues(const QList<SettingsValue> &values) override;
    bool contains(const QString &section, const QString &key) const override;
    QStringList keys(const QString &section) const override;
    QString filePath() const override;
    bool readable() const override;

private:
    QString m_path;
};

class MemorySettingsStore final : public SettingsStore
{
public:
    QString value(const QString &section, const QString &key) const override
    {
        return m_values.value(section + QLatin1Char('/') + key);
    }
    QString setValues(const QList<SettingsValue> &values) override
    {
        for (const SettingsValue &v : values) {
            m_values.insert(v.section + QLatin1Char('/') + v.key, v.value);
        }
        return {};
    }
    bool contains(const QString &section, const QString &key) const override
    {
        return m_values.contains(section + QLatin1Char('/') + key);
    }
    QStringList keys(const QString &section) const override
    {
        QStringList out;
        const QString prefix = section + QLatin1Char('/');
        for (auto it = m_values.begin(); it != m_values.end(); ++it) {
            if (it.key().startsWith(prefix)) {
                out.append(it.key().mid(prefix.size()));
            }
        }
        return out;
    }

private:
    QMap<QString, QString> m_values;
};

} // namespace fin
