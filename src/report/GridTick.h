#pragma once

#include <QString>

namespace fin {

// The mark a grid shows in the tick column of a chosen row.
inline const QString TickMark = QStringLiteral("√");

} // namespace fin
