#include "receipts/stockin/StockInDialogs.h"

#include "receipts/stockin/BatchStockInDialog.h"
#include "receipts/stockin/ReceiptBookDetailWindow.h"

#include <QLineEdit>
#include <QPointer>

namespace fin {

bool openBatchStockInDialog(Session &session, int groupId, QWidget *parent)
{
    QPointer<frm批量生成票据> dialog = new frm批量生成票据(session, parent);
    bool saved = false;
    dialog->onSaved = [&saved] { saved = true; };
    dialog->setFrame1Tag(QString::number(groupId));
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
    QPointer<frm票据详细> window = new frm票据详细(session, parent);
    window->text1()->setText(bookNumber);
    window->exec();
    if (window) {
        delete window.data();
    }
}

} // namespace fin
