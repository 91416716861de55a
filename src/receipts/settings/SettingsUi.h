#pragma once

#include "platform/Database.h"
#include "platform/Prompter.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

namespace fin::settingsui {

// Creates a control of the window at a fixed place, named for the code that
// finds it (setObjectName), with its caption when it has one.
template<typename T>
T *place(QWidget *parent, const QString &name, const QRect &geometry, const QString &text = {})
{
    auto *w = new T(parent);
    w->setObjectName(name);
    w->setGeometry(geometry);
    if constexpr (requires { w->setText(text); }) {
        if (!text.isEmpty()) {
            w->setText(text);
        }
    }
    return w;
}

// Runs a handler's work; a database error is shown and the window stays usable
// (an open transaction has already been rolled back by its guard).
inline bool guarded(Prompter &prompter, const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const DbError &e) {
        prompter.message(e.text(), {}, MsgIcon::Critical);
        return false;
    }
}

// Closes a business window: its MDI sub-window when it has one.
void closeWindow(QWidget *window);

} // namespace fin::settingsui
