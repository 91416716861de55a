#pragma once

#include "platform/files/SettingsStore.h"

namespace fin {

// The user's settings with some values replaced in memory only: the demo start
// points the desk at its own database without writing that into the user's file.
class OverlaySettingsStore final : public SettingsStore
{
public:
    explicit OverlaySettingsStore(SettingsStore &base)
        : m_base(base)
    {}

    QString value(const QString &section, const QString &key) const override;
    // A key held in memory stays in memory; any other goes to the user's
    // settings (the memory ones only when those were stored).
    QString setValues(const QList<SettingsValue> &values) override;
    bool contains(const QString &section, const QString &key) const override;
    // The user's settings' keys: the ones in memory are the desk's own.
    QStringList keys(const QString &section) const override { return m_base.keys(section); }
    QString filePath() const override { return m_base.filePath(); }
    bool readable() const override { return m_base.readable(); }
    // Holds a value in memory, in front of the user's settings.
    void setOverlay(const QString &section, const QString &key, const QString &value);

private:
    SettingsStore &m_base;
    MemorySettingsStore m_overlay;
};

// The demo organisation's name, used when the settings name none.
QString demoCompanyName();

// Points the settings at the demo database (connectionString) for this run and
// fills in, in memory, the organisation name and the maintenance log-in when the
// user's settings have none.
void prepareDemoSettings(OverlaySettingsStore &settings, const QString &connectionString);

} // namespace fin
