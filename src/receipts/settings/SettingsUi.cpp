#include "SettingsUi.h"

#include <QMdiSubWindow>

namespace fin::settingsui {

void closeWindow(QWidget *window)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget())) {
        sub->close();
    } else {
        window->close();
    }
}

} // namespace fin::settingsui
