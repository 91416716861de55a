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

} // namespace fin::test
