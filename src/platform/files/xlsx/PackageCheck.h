// platform/files/xlsx: reading and patching .xlsx packages, and the sheet model they hold.
#pragma once

#include <QSet>
#include <QString>

#include <map>
#include <optional>

namespace fin::xlsx {

// What reading a written package back found wrong with it.
struct PackageFault
{
    QString what;      // in Chinese: the part and how it is not whole, or why it would not open
    qint64 cutAt = -1; // the bytes a part that was cut short holds, where it was
};

// The rows the desk wrote into a worksheet: how many <row> elements, and the
// number (0-based) of the last; -1 when none.
struct SheetRows
{
    qint64 count = 0;
    qint64 lastRow = -1;
};

// What the desk wrote into a package, for reading it back against it.
struct WrittenPackage
{
    // The parts written anew (partKey), each read whole as XML; the others
    // were copied as they were stored and are held to their checksums. None:
    // every XML part (.xml, .rels) was written anew.
    std::optional<QSet<QString>> parts;
    // Each worksheet part written (partKey) and the rows it is to hold, in
    // rising order.
    std::map<QString, SheetRows> sheets;
};

// Reads the zip package at file back whole: it opens as a zip, every part
// inflates to the size its header gives and matches its checksum, every
// worksheet part ends with the worksheet's closing tag, and every XML part
// written anew (all .xml and .rels parts without written) is well-formed
// XML. With written, each of its worksheets holds exactly its rows: as many,
// each numbered above the one before, the last the one written. Nothing when
// it is whole. The parts are read in pieces, never held whole.
std::optional<PackageFault> packageFault(const QString &file,
                                         const WrittenPackage *written = nullptr);

} // namespace fin::xlsx
