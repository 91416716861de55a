#include "receipts/stockin/StockInControls.h"

#include "app/Controls.h"

#include <QDateEdit>
#include <QLabel>

namespace fin {

QLabel *captionFor(const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

QDateEdit *datePicker(const QString &name, const QDate &day)
{
    auto *box = named(new QDateEdit, name);
    box->setCalendarPopup(true);
    box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    box->setDate(day);
    box->setMinimumWidth(120);
    return box;
}

} // namespace fin
