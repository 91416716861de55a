#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace fin {

// Controls the stock-in window and its query panel build alike.

// A caption whose mnemonic and click go to buddy.
QLabel *captionFor(const QString &text, QWidget *buddy);

} // namespace fin
