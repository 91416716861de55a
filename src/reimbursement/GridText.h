#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

namespace fin {

class FlexGrid;

// Widens the columns first..last whose text in row (measured in the grid's font)
// plus margin twips no longer fits; columns never narrow, and columns outside
// the range (the hidden keys) keep their width.
void growColumnsToRow(FlexGrid &grid, int row, int first, int last, int marginTwips);

// A control of a window, named for the code that reads it, at a fixed place.
template<typename T> T *control(QWidget *parent, const QString &name, const QString &text = {})
{
    T *w = new T(parent);
    w->setObjectName(name);
    if constexpr (requires(T * t) { t->setText(text); }) {
        if (!text.isEmpty()) {
            w->setText(text);
        }
    }
    return w;
}

} // namespace fin
