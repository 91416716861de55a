// platform/files/xlsx: reading and patching .xlsx packages, and the sheet model they hold.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <zip.h>

#include <memory>
#include <vector>

namespace fin {

// How far the parts of a workbook read for a patch may inflate, in bytes:
// each alone, and all of them together. A workbook beyond them is refused, so
// that a small file packed to inflate to gigabytes cannot exhaust the memory.
struct InflateLimits
{
    qint64 part = qint64(256) * 1024 * 1024;
    qint64 total = qint64(1024) * 1024 * 1024;
};

namespace xlsx {

// Parts are named without regard to letter case: the key a part is found by.
QString partKey(const QString &part);

// A workbook's zip package as it is on disk, opened for reading its parts.
// Opening refuses (WorkbookError naming the path) a file that cannot be read,
// an encrypted workbook and a file that is no zip.
class SourcePackage
{
public:
    SourcePackage(const QString &path, const InflateLimits &limits);

    const QString &path() const { return m_path; }
    zip_t *zip() const { return m_zip.get(); }
    int count() const { return static_cast<int>(m_names.size()); }
    const QString &name(int i) const { return m_names[i]; }
    const QByteArray &rawName(int i) const { return m_rawNames[i]; }
    bool has(const QString &part) const { return m_index.contains(partKey(part)); }

    // The part's bytes; with limit, at most its first limit bytes (then not
    // checked against the part's checksum). A part that would inflate beyond
    // the limits is refused before anything of it is inflated; a part holding
    // more than its header says is refused as damaged once one byte more comes
    // out, so a header that lies gets no further.
    QByteArray read(const QString &part, qint64 limit = -1) const;

private:
    QString m_path;
    InflateLimits m_limits;
    mutable qint64 m_inflated = 0; // bytes inflated so far
    std::unique_ptr<zip_t, decltype(&zip_discard)> m_zip{nullptr, &zip_discard};
    std::vector<QByteArray> m_rawNames;
    std::vector<QString> m_names;
    QHash<QString, int> m_index;
};

} // namespace xlsx

} // namespace fin
