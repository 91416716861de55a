#pragma once

#include "Session.h"

#include <QHash>
#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <functional>

namespace fin {

// Which window each menu entry opens: each subsystem registers its window
// classes under the menu entries' control names (e.g. "票据管理人员设置"). The
// main window creates the window on first use as a child of its MDI area, shows
// it again on a later choice, and leaves an entry with no window disabled.
// Everything else about an entry (caption, busy pointer) stands in the main
// window's menu table; its right stands in the database.
struct WindowEntry
{
    // Builds the window; parent is the MDI area's viewport owner, may be null.
    std::function<QWidget *(Session &session, QWidget *parent)> create;
    // The class create builds; null for a hand-made factory.
    const QMetaObject *windowClass = nullptr;
};

class WindowRegistry
{
public:
    // The entry opens a Window, built as Window(session, parent).
    template<typename Window> void add(const QString &entryName)
    {
        add(entryName, {[](Session &session, QWidget *parent) -> QWidget * {
                            return new Window(session, parent);
                        },
                        &Window::staticMetaObject});
    }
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
