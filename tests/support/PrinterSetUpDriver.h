#pragma once

#include "report/PrinterSetUpDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

// Drives the desk's printer dialog from a window test.
namespace fin::test {

// Runs act on the next modal window of type T once it is up (a dialog's exec
// or a file chooser started after this call).
template<typename T> void onNextModal(std::function<void(T *)> act)
{
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, tries, weak = std::weak_ptr(poll)] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget())) {
            act(w);
            return;
        }
        if (++*tries < 1000) {
            if (auto next = weak.lock()) {
                QTimer::singleShot(10, [next] { (*next)(); });
            }
        }
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

// Clicks 浏览... and names path in the file chooser.
inline void browseTo(PrinterSetUpDialog &dialog, const QString &path)
{
    onNextModal<QFileDialog>([path](QFileDialog *chooser) {
        chooser->selectFile(path);
        static_cast<QDialog *>(chooser)->accept(); // QFileDialog::accept, as its button does
    });
    dialog.findChild<QPushButton *>(QStringLiteral("browse"))->click();
}

// Clicks 确定 (set up) or 打印 (before a list print).
inline void confirm(PrinterSetUpDialog &dialog)
{
    dialog.findChild<QPushButton *>(QStringLiteral("accept"))->click();
}

} // namespace fin::test
