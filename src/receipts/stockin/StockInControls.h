#pragma once

#include <QDate>
#include <QString>

class QDateEdit;
class QLabel;
class QWidget;

namespace fin {

// Controls the stock-in window and its query panel build alike.

// A caption whose mnemonic and click go to buddy.
QLabel *captionFor(const QString &text, QWidget *buddy);

// A date box with a calendar, showing yyyy-MM-dd, set to day, named name.
QDateEdit *datePicker(const QString &name, const QDate &day);

} // namespace fin
