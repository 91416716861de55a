#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <concepts>

namespace fin {

// Gives a control its name: the window's legacy control name, by which tests
// and anyone holding a report of the window find it (findChild).
template<typename T> T *named(T *control, const QString &name)
{
    control->setObjectName(name);
    return control;
}

// A control that shows a caption: the text of a button, label or box, the title
// of a frame (QGroupBox).
template<typename T>
concept Captioned = requires(T *control, const QString &text)
{
    control->setText(text);
}
|| requires(T *control, const QString &text)
{
    control->setTitle(text);
};

// A new control of the window, named.
template<typename T> T *newControl(QWidget *parent, const QString &name)
{
    return named(new T(parent), name);
}

// A new control of the window, named, with its caption (none when text is
// empty). Only a control that shows a caption takes one, so a caption can never
// be dropped unseen.
template<Captioned T> T *newControl(QWidget *parent, const QString &name, const QString &text)
{
    T *control = newControl<T>(parent, name);
    if (!text.isEmpty()) {
        if constexpr (requires { control->setText(text); }) {
            control->setText(text);
        } else {
            control->setTitle(text);
        }
    }
    return control;
}

// A new control at a fixed place of the window.
template<typename T> T *newControl(QWidget *parent, const QString &name, const QRect &geometry)
{
    T *control = newControl<T>(parent, name);
    control->setGeometry(geometry);
    return control;
}

// A new control at a fixed place of the window, with its caption.
template<Captioned T>
T *newControl(QWidget *parent, const QString &name, const QRect &geometry, const QString &text)
{
    T *control = newControl<T>(parent, name, text);
    control->setGeometry(geometry);
    return control;
}

} // namespace fin
