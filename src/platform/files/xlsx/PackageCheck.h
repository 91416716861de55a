// platform/files/xlsx: reading and patching .xlsx packages, and the sheet model they hold.
#pragma once

#include <QByteArrayView>
#include <QSet>
#include <QString>

#include <map>
#include <optional>

namespace fin::xlsx {

// What reading a written package back found wrong with it.
struct PackageFault
{
    QString what;        // in Chinese: the part and how it is not whole, or why it would not open
    qint64 cutAt = -1;   // the bytes a part that was cut short holds, where it was
    QString part = {};   // the part at fault; empty when the package itself would not open
    bool copied = false; // the part was copied as the workbook stored it, not written anew
};

// The cells of a worksheet as one running digest: each cell's place and the
// text it reads as, in the order the part holds them. The writer adds what it
// gives each cell; reading the part back adds what each <c> holds (the text
// of its <v>, or of the <t> of its inline string); equal digests hold the same
// cells with the same texts. A text is taken as UTF-8 with the spreadsheet's
// _xHHHH_ escapes read as the characters they stand for, so that a writer
// that escapes a character and one that gives it as it is count alike.
class CellDigest
{
public:
    // A cell at row and col (0-based) whose text is the UTF-8 text.
    void add(int row, int col, QByteArrayView text) { addHashed(row, col, textHash(text)); }
    // A number cell as libxlsxwriter writes its value (16 significant digits).
    void addNumber(int row, int col, double value) { addHashed(row, col, numberHash(value)); }
    // A cell whose text was written as the XML escaped: &amp; &lt; &gt; &quot;
    // &apos; and character references count as the characters they stand for.
    void addXml(int row, int col, QByteArrayView xml) { addHashed(row, col, xmlTextHash(xml)); }
    // A cell whose text's hash (textHash or xmlTextHash) is known.
    void addHashed(int row, int col, size_t hash);

    static size_t textHash(QByteArrayView text);
    static size_t xmlTextHash(QByteArrayView xml);
    static size_t numberHash(double value);

    // The cells of after added after these: two stretches of a sheet read
    // apart digest as the whole sheet read in one.
    void append(const CellDigest &after);

    qint64 count() const { return m_count; }
    friend bool operator==(const CellDigest &, const CellDigest &) = default;

private:
    qint64 m_count = 0;
    size_t m_value = 0;
};

// The rows the desk wrote into a worksheet: how many <row> elements, and the
// number (0-based) of the last; -1 when none. And, where the writer kept
// them, the cells it gave.
struct SheetRows
{
    qint64 count = 0;
    qint64 lastRow = -1;
    std::optional<CellDigest> cells = std::nullopt;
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
    // The workbook the parts not written anew were copied from; empty when
    // none was.
    QString source;
};

// Reads the zip package at file back whole: it opens as a zip, every part
// inflates to the size its header gives and matches its checksum, every
// worksheet part ends with the worksheet's closing tag, and every XML part
// written anew (all .xml and .rels parts without written) is well-formed
// XML. With written, each of its worksheets holds exactly its rows: as many,
// each numbered above the one before, the last the one written, and, where
// the writer kept them, exactly its cells (CellDigest). Nothing when it is
// whole. The parts are read in pieces, never held whole, by libxml2's push
// parser, which reads no DTD, expands no entity and opens nothing on the
// network. A long worksheet is read in stretches at once, one a processor
// (packageFaultInStretches).
std::optional<PackageFault> packageFault(const QString &file,
                                         const WrittenPackage *written = nullptr);

// packageFault with each worksheet written of at least minBytes read in up to
// stretches stretches at once, each on a thread of its own: cut before a row
// of its sheetData, each stretch is parsed after the part's head up to
// sheetData's start tag, and all but the last closed as the part closes
// sheetData, so that the stretches are well-formed exactly when the part is;
// their rows and cells are put together in order. Only a part found whole so
// is taken as whole: any other verdict comes from reading it in one.
std::optional<PackageFault> packageFaultInStretches(const QString &file,
                                                    const WrittenPackage *written, int stretches,
                                                    qint64 minBytes);

// Whether the part named part of the zip package at file inflates whole to its
// size and checksum: its fault, or nothing.
std::optional<PackageFault> storedPartFault(const QString &file, const QString &part);

// Why a workbook whose own part does not read whole (storedPartFault) cannot
// be written into, in Chinese: the workbook at file is damaged, not the disk.
QString damagedWorkbookReason(const QString &file, const QString &part);

} // namespace fin::xlsx
