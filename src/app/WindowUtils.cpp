#include "WindowUtils.h"

#include "platform/FlexGrid.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

namespace fin {

void CenterFormInMdi(QWidget *window)
{
    if (!window) {
        return;
    }
    QWidget *frame = window;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget())) {
        frame = sub;
    }
    QWidget *area = frame->parentWidget();
    if (!area) {
        return;
    }
    const QSize inner = area->size();
    const QSize outer = frame->frameGeometry().size();
    frame->move((inner.width() - outer.width()) / 2, (inner.height() - outer.height()) / 2);
}

void AutoFitGridColumns(FlexGrid &, const QWidget &)
{
    // Filled in with the main window's utilities.
}

void HookWheel(FlexGrid &)
{
}

void UnhookWheel(FlexGrid &)
{
}

} // namespace fin
