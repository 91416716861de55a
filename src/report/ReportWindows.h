#pragma once

class QWidget;

namespace fin {

// Shows a shared report window beside the window that opened it: as a child
// of the caller's MDI area when it has one, otherwise as a window of its own.
void showBesideCaller(QWidget *window, QWidget *caller);
// Shows the window modal to the caller and returns once it is closed (it is
// deleted on close).
void showModalToCaller(QWidget *window, QWidget *caller);

} // namespace fin
