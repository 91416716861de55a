#include "SettingsUi.h"

#include <QEvent>
#include <QMdiSubWindow>
#include <QPointer>

namespace fin::settingsui {

namespace {

// Watches the window and the MDI frame it lands in. A window of fixed size
// sits in the middle of the spare height of a maximised frame; while the frame
// is maximised the window may grow to fill it instead, so its controls, placed
// from its top left, stay there. Restored, it takes its own size again.
class FillWhenMaximised final : public QObject
{
public:
    explicit FillWhenMaximised(QWidget &window)
        : QObject(&window)
        , m_window(window)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_window &&
            (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
            auto *frame = qobject_cast<QMdiSubWindow *>(m_window.parentWidget());
            if (frame && frame != m_frame) {
                m_frame = frame;
                frame->installEventFilter(this);
            }
            place();
        } else if (event->type() == QEvent::WindowStateChange && watched == m_frame) {
            place();
        }
        return false;
    }

private:
    void place()
    {
        if (!m_frame || m_window.parentWidget() != m_frame) {
            return;
        }
        m_window.setMaximumSize(m_frame->isMaximized() ? QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)
                                                       : m_window.minimumSize());
    }

    QWidget &m_window;
    // Held as a plain widget: the frame's events while it is destroyed come
    // when it is no longer a QMdiSubWindow.
    QPointer<QWidget> m_frame;
};

} // namespace

void keepAtTopWhenMaximised(QWidget &window)
{
    new FillWhenMaximised(window);
}

} // namespace fin::settingsui
