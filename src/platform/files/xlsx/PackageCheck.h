// platform/files/xlsx: reading and patching .xlsx packages, and the sheet model they hold.
#pragma once

#include <QString>

#include <optional>

namespace fin::xlsx {

// What reading a written package back found wrong with it.
struct PackageFault
{
    QString what;      // in Chinese: the part and how it is not whole, or why it would not open
    qint64 cutAt = -1; // the bytes a part that was cut short holds, where it was
};

// Reads the zip package at file back whole: it opens as a zip, every part
// inflates to the size its header gives and matches its checksum, and every
// worksheet part ends with the worksheet's closing tag. Nothing when it is
// whole. The parts are read in pieces, never held whole.
std::optional<PackageFault> packageFault(const QString &file);

} // namespace fin::xlsx
