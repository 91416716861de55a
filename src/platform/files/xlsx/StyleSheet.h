// platform/files/xlsx: reading and patching .xlsx packages, and the sheet model they hold.
#pragma once

#include "Sheet.h"
#include "XmlText.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace fin::xlsx {

class XmlScan;

// A stylesheet for a workbook that has none: the spreadsheet's defaults.
extern const char *const DefaultStyles;

// The workbook's stylesheet, to which the formats a sheet needs are appended:
// existing fonts, fills, borders and cell formats keep their numbers, and an
// entry equal to one already there (however it is written: prefixes,
// attribute order, quotes) is used again. A number format is the
// spreadsheet's built-in one where it has it ("@", "0", "0.00"), else the
// workbook's own of that code, else one appended to its numFmts (which are
// added when missing). A stylesheet without fonts, borders or cell formats, or
// without fills when a fill is asked for, throws WorkbookError (damaged).
class StyleSheet
{
public:
    StyleSheet(XmlText xml, const QString &path);

    // The number of the cell format (cellXfs) of style, appended when missing.
    int format(const CellStyle &style);

    // The stylesheet with what was appended, and the sections' counts to match.
    const XmlText &finish();

private:
    struct Section
    {
        bool found = false;
        qsizetype start = -1; // the section's start tag
        qsizetype tagEnd = -1;
        qsizetype endAt = -1; // its end tag, where new entries go
        QStringList keys;     // the entries, in canonical form
        QHash<QString, int> index;
        QString added;
    };

    // The workbook's number formats: where they stand, and their ids by code.
    struct NumberFormats
    {
        bool found = false;
        bool selfClosing = false;
        qsizetype start = -1;
        qsizetype tagEnd = -1;
        qsizetype endAt = -1;
        int count = 0;
        int nextId = 164; // the first id of a workbook's own formats
        QHash<QString, int> ids;
        QString added;
    };

    Section *section(const QString &name);
    void readNumberFormats(XmlScan &scan);
    int numberFormatId(const QString &code);
    void readSection(XmlScan &scan, Section &s);
    void readDefaultFont(const QString &font);
    QString fontElement(const CellStyle &style) const;
    QString fillElement(int rgb) const;
    QString borderElement() const;
    static QString argb(int rgb);
    int add(Section &s, const QString &element);

    XmlText m_xml;
    QString m_path;
    QString m_prefix;
    std::vector<std::pair<QString, QString>> m_defaultFont; // local name, element
    QString m_defaultSize;
    bool m_hasCellStyles = false;
    Section m_fonts;
    Section m_fills;
    Section m_borders;
    Section m_xfs;
    NumberFormats m_numFmts;
};

} // namespace fin::xlsx
