/*
 * Places shared report windows. showBesideCaller reuses the MDI subwindow the window already sits
 * in; otherwise it adds the window to the caller's nearest MDI area, and otherwise it shows it as
 * a top-level window. showModalToCaller makes the window an application-modal dialog of the
 * caller's top-level window. It then waits in a local event loop until the window is destroyed.
 */
#include "ReportWindows.h"

#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

namespace fin {

namespace {

// Walks up the parents and returns the first QMdiArea, or null when there is none or w is null.
QMdiArea *mdiAreaOf(QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QMdiArea *>(w)) {
            return area;
        }
    }
    return nullptr;
}

} // namespace

void showBesideCaller(QWidget *window, QWidget *caller)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget())) {
        sub->show();
        window->show();
        // Already open: it becomes the main window's active child, in front
        // (and maximized like the others when they are).
        if (QMdiArea *area = sub->mdiArea()) {
            if (sub->isMinimized()) {
                sub->showNormal();
            }
            area->setActiveSubWindow(sub);
        }
        sub->raise();
        sub->activateWindow();
        return;
    }
    if (QMdiArea *area = mdiAreaOf(caller)) {
        QMdiSubWindow *sub = area->addSubWindow(window);
        // Closing the subwindow deletes it together with the window it holds.
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->show();
        window->show();
        return;
    }
    if (!window->isWindow()) {
        window->setParent(caller ? caller->window() : nullptr, Qt::Window);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void showModalToCaller(QWidget *window, QWidget *caller)
{
    if (qobject_cast<QMdiSubWindow *>(window->parentWidget())) {
        showBesideCaller(window, caller); // already open beside its first caller
        return;
    }
    // If the window is destroyed while it is being shown, the loop is never entered and nothing
    // waits.
    QPointer<QWidget> guard(window);
    if (!window->isWindow() || window->parentWidget() != (caller ? caller->window() : nullptr)) {
        window->setParent(caller ? caller->window() : nullptr, Qt::Dialog);
    }
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    QEventLoop loop;
    // The loop ends only on destroyed, so a window that is only hidden keeps the caller waiting.
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (guard) {
        loop.exec();
    }
}

} // namespace fin
