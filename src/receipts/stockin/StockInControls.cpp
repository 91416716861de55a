/*
 * Makes caption labels that pass their mnemonic and clicks on to a buddy widget.
 */
#include "receipts/stockin/StockInControls.h"

#include "app/Controls.h"

#include <QLabel>

namespace fin {

QLabel *captionFor(const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

} // namespace fin
