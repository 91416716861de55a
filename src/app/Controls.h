#pragma once

#include <QDate>
#include <QRect>
#include <QString>
#include <QWidget>

#include <concepts>

class QDateEdit;
class QDateTimeEdit;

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

// The format a date box shows unless its window asks for another.
inline const QString DateBoxFormat = QStringLiteral("yyyy-MM-dd");

// Sets a date (or date-and-time) box up as the desk's date boxes are: a
// calendar drops down from it, it shows format, and it holds day when day is
// valid (else the box's own date).
void setUpDateBox(QDateTimeEdit &box, const QDate &day, const QString &format);

// A new date box of the window, named, set up by setUpDateBox.
template<std::derived_from<QDateTimeEdit> T = QDateEdit>
T *newDateBox(QWidget *parent, const QString &name, const QDate &day = {},
              const QString &format = DateBoxFormat)
{
    T *box = newControl<T>(parent, name);
    setUpDateBox(*box, day, format);
    return box;
}

// A new date box at a fixed place of the window.
template<std::derived_from<QDateTimeEdit> T = QDateEdit>
T *newDateBox(QWidget *parent, const QString &name, const QRect &geometry, const QDate &day = {},
              const QString &format = DateBoxFormat)
{
    T *box = newDateBox<T>(parent, name, day, format);
    box->setGeometry(geometry);
    return box;
}

} // namespace fin
