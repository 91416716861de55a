#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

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

// A settings window of fixed size (setFixedSize first) fills its MDI frame
// while the frame is maximised, so its controls stay at the frame's top left
// rather than in the middle of its height.
void keepAtTopWhenMaximised(QWidget &window);

} // namespace fin::settingsui
