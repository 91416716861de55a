/*
 * Opens the batch stock-in dialog and the receipt book detail window modally. Each one is held by
 * a QPointer, so after exec returns it is deleted here only if it still exists.
 * openBatchStockInDialog reports whether the dialog's onSaved callback fired.
 */
#include "receipts/stockin/StockInDialogs.h"

#include "receipts/stockin/BatchStockInDialog.h"
#include "receipts/stockin/ReceiptBookDetailWindow.h"

#include <QLineEdit>
#include <QPointer>

namespace fin {

bool openBatchStockInDialog(Session &session, int groupId, const QString &typeCode, QWidget *parent)
{
    QPointer<BatchStockInDialog> dialog = new BatchStockInDialog(session, parent);
    bool saved = false;
    // The callback captures the local saved by reference, so it is cleared before the dialog is
    // deleted and cannot write to a finished frame.
    dialog->onSaved = [&saved] { saved = true; };
    dialog->setGroupTag(QString::number(groupId));
    dialog->setChosenType(typeCode);
    dialog->exec();
    // Closed by 取消 the dialog is already on its way out; closed otherwise it
    // goes here.
    if (dialog) {
        dialog->onSaved = nullptr;
        delete dialog.data();
    }
    return saved;
}

void showReceiptBookDetail(Session &session, const QString &bookNumber, QWidget *parent)
{
    QPointer<ReceiptBookDetailWindow> window = new ReceiptBookDetailWindow(session, parent);
    window->bookNumberBox()->setText(bookNumber);
    window->exec();
    if (window) {
        delete window.data();
    }
}

} // namespace fin
