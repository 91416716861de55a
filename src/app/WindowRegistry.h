#pragma once

#include "Session.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>

namespace fin {

// How the main window opens the business windows of its menu: each subsystem
// registers a factory under the menu entry's control name (e.g. "票据管理人员设置").
// The main window creates the window on first use as a child of its MDI area,
// shows it again on a later choice, and leaves an entry with no factory disabled.
struct WindowEntry
{
    // Builds the window; parent is the MDI area's viewport owner, may be null.
    std::function<QWidget *(Session &session, QWidget *parent)> create;
    // Show the hourglass pointer while the window loads.
    bool hourglass = true;
};

class WindowRegistry
{
public:
    void add(const QString &entryName, WindowEntry entry) { m_entries.insert(entryName, entry); }
    const WindowEntry *find(const QString &entryName) const
    {
        auto it = m_entries.constFind(entryName);
        return it == m_entries.constEnd() ? nullptr : &it.value();
    }
    QStringList names() const { return m_entries.keys(); }

private:
    QHash<QString, WindowEntry> m_entries;
};

} // namespace fin
