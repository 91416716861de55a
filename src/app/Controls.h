#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

namespace fin {

// Gives a control its name: the window's legacy control name, by which tests
// and anyone holding a report of the window find it (findChild).
template<typename T> T *named(T *control, const QString &name)
{
    control->setObjectName(name);
    return control;
}

// A new control of the window, named, with its caption when it has one: the
// text of a button, label or box, the title of a frame (QGroupBox). A caption
// for a control that shows none is a mistake (asserted in debug builds).
template<typename T> T *newControl(QWidget *parent, const QString &name, const QString &text = {})
{
    T *control = named(new T(parent), name);
    if constexpr (requires { control->setText(text); }) {
        if (!text.isEmpty()) {
            control->setText(text);
        }
    } else if constexpr (requires { control->setTitle(text); }) {
        if (!text.isEmpty()) {
            control->setTitle(text);
        }
    } else {
        Q_ASSERT(text.isEmpty());
    }
    return control;
}

// A new control at a fixed place of the window.
template<typename T>
T *newControl(QWidget *parent, const QString &name, const QRect &geometry, const QString &text = {})
{
    T *control = newControl<T>(parent, name, text);
    control->setGeometry(geometry);
    return control;
}

} // namespace fin
