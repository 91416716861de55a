#pragma once

#include "app/MainWindow.h"

#include <QStringList>

namespace fin::test {

// The names of the main window's menu controls: each menu and its entries,
// separators left out.
inline QStringList allMenuNames()
{
    QStringList names;
    for (const MenuGroupDef &g : mainMenuDefinition()) {
        names << g.name;
        for (const MenuEntryDef &e : g.entries) {
            if (e.name != QLatin1String("-")) {
                names << e.name;
            }
        }
    }
    return names;
}

// Whether the main window opens the entry's window under the busy pointer: its
// row of the menu table says so (false for a name the menu does not have).
inline bool opensUnderBusyPointer(const QString &entry)
{
    const MenuEntryDef *def = findMenuEntry(entry);
    return def && def->busyPointer;
}

} // namespace fin::test
