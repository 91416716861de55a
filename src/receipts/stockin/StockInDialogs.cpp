#include "receipts/stockin/StockInDialogs.h"

#include "receipts/stockin/BatchStockInDialog.h"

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

// Placeholder until the detail window lands.
void showReceiptBookDetail(Session &session, const QString &, QWidget *)
{
    session.prompter().message(QStringLiteral("票据详细尚未提供"));
}

} // namespace fin
