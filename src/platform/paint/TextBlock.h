// platform/paint: grids and printed pages: the grid, page surfaces, fonts, text blocks.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <span>
#include <utility>

namespace fin {

// A text to make from UTF-8 bytes, and where to put it.
struct Utf8Text
{
    QString *target = nullptr;
    QByteArrayView utf8;
};

// Sets each target to the text its UTF-8 bytes hold, as QString::fromUtf8
// reads them, all the texts in one allocation: a long list keeps a few texts
// of every row, and one block for a row's texts costs a third of three.
// Each is a QString like any other, copied, compared and changed as usual (a
// change to a text whose block is still shared copies it out first), and
// each ends in a zero as QString::utf16 promises; the block is freed with
// the last text made in it.
void assignInOneBlock(std::span<const Utf8Text> texts);

} // namespace fin
