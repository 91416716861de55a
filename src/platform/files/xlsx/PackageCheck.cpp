#include "PackageCheck.h"

#include "SourcePackage.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <memory>

namespace fin::xlsx {

namespace {

// A worksheet's part, wherever the workbook keeps its worksheets.
bool isWorksheet(const QString &name)
{
    static const QRegularExpression sheet(QStringLiteral("(^|/)worksheets/[^/]+\\.xml$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return sheet.match(name).hasMatch();
}

// Whether the last bytes of a worksheet part close its root element
// ("</worksheet>", or with the namespace prefix the part uses), in whichever
// encoding the part declares by its byte-order mark.
bool closesWorksheet(const QByteArray &head, const QByteArray &tail)
{
    QString end;
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        // UTF-16: an odd cut would leave half a character; the tail was
        // taken at an even offset of the part.
        QStringDecoder decode(head.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                          : QStringConverter::Utf16BE);
        end = decode(tail);
    } else {
        end = QString::fromUtf8(tail);
    }
    static const QRegularExpression closing(
        QStringLiteral("</([A-Za-z_][\\w.-]*:)?worksheet\\s*>\\s*$"));
    return closing.match(end).hasMatch();
}

// A part the desk wrote as XML, or any XML part of the package.
bool isXmlPart(const QString &name)
{
    return name.endsWith(u".xml", Qt::CaseInsensitive) ||
           name.endsWith(u".rels", Qt::CaseInsensitive);
}

// Reads a part as well-formed XML a piece at a time, as it inflates, and
// notes the rows of a worksheet's sheetData: how many, whether each is
// numbered above the one before, and the last.
class PartXmlCheck
{
public:
    // Tags, nesting, characters and references as XML has them; prefixes are
    // taken as written, which spares resolving a namespace for every cell.
    PartXmlCheck() { m_xml.setNamespaceProcessing(false); }

    // False once the part is not well-formed.
    bool add(QByteArrayView piece)
    {
        m_xml.addData(QByteArray(piece.data(), piece.size()));
        return pump();
    }

    // Whether the whole part was well-formed XML, ended where its root ends.
    bool finish() { return pump() && m_ended; }

    qint64 rows() const { return m_rows; }
    qint64 lastRow() const { return m_lastRow; }
    // A row numbered at or below the one before: the number before it, else -1.
    qint64 disorderAfter() const { return m_disorderAfter; }

private:
    bool pump()
    {
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                ++m_depth;
                if (m_depth == m_sheetDataDepth + 1 && isNamed(u"row")) {
                    row();
                } else if (m_depth == 2 && isNamed(u"sheetData")) {
                    m_sheetDataDepth = m_depth;
                }
                break;
            case QXmlStreamReader::EndElement:
                if (m_depth == m_sheetDataDepth) {
                    m_sheetDataDepth = -2;
                }
                --m_depth;
                break;
            case QXmlStreamReader::EndDocument:
                m_ended = true;
                break;
            default:
                break;
            }
        }
        return m_xml.error() == QXmlStreamReader::NoError ||
               m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError;
    }

    // The element's name without its prefix (x:row) is local.
    bool isNamed(QStringView local) const
    {
        const QStringView name = m_xml.name();
        return name.endsWith(local) &&
               (name.size() == local.size() || name[name.size() - local.size() - 1] == u':');
    }

    void row()
    {
        // A row without its number follows the one before it.
        const QStringView r = m_xml.attributes().value(QLatin1String("r"));
        bool ok = true;
        const qint64 number = r.isEmpty() ? m_lastRow + 1 : r.toLongLong(&ok) - 1;
        if ((!ok || number <= m_lastRow) && m_disorderAfter < 0) {
            m_disorderAfter = m_lastRow;
        }
        m_lastRow = ok ? number : m_lastRow + 1;
        ++m_rows;
    }

    QXmlStreamReader m_xml;
    int m_depth = 0;
    int m_sheetDataDepth = -2; // none open
    bool m_ended = false;
    qint64 m_rows = 0;
    qint64 m_lastRow = -1;
    qint64 m_disorderAfter = -1;
};

// What is wrong with the rows read back from a worksheet the desk wrote;
// empty when they are the rows written.
QString rowsFault(const QString &name, const PartXmlCheck &read, const SheetRows &written)
{
    if (read.disorderAfter() >= 0) {
        return QStringLiteral("读回时工作簿中的 %1 不完整：第 %2 行之后的行号不连贯")
            .arg(name)
            .arg(read.disorderAfter() + 1);
    }
    if (read.rows() != written.count || read.lastRow() != written.lastRow) {
        return QStringLiteral("读回时工作簿中的 %1 不完整：写入了 %2 行（到第 %3 行），"
                              "读回 %4 行（到第 %5 行）")
            .arg(name)
            .arg(written.count)
            .arg(written.lastRow + 1)
            .arg(read.rows())
            .arg(read.lastRow() + 1);
    }
    return {};
}

} // namespace

std::optional<PackageFault> packageFault(const QString &file, const WrittenPackage *written)
{
    int error = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip(
        zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error), &zip_discard);
    if (!zip) {
        return PackageFault{QStringLiteral("读回时不是完整的工作簿压缩包")};
    }
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    if (count <= 0) {
        return PackageFault{QStringLiteral("读回时不是完整的工作簿压缩包")};
    }
    constexpr qint64 TailSize = 256;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    qsizetype sheetsFound = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(zip.get(), zip_uint64_t(i), 0);
        const QString name = raw ? QString::fromUtf8(raw) : QStringLiteral("#%1").arg(i);
        const auto broken = [&](qint64 cutAt) {
            return PackageFault{QStringLiteral("读回时工作簿中的 %1 不完整").arg(name), cutAt};
        };
        zip_stat_t st;
        zip_stat_init(&st);
        if (!raw || zip_stat_index(zip.get(), zip_uint64_t(i), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_SIZE)) {
            return broken(-1);
        }
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> part(
            zip_fopen_index(zip.get(), zip_uint64_t(i), 0), &zip_fclose);
        if (!part) {
            return broken(-1);
        }
        const bool sheet = isWorksheet(name);
        const QString key = partKey(name);
        const bool xml =
            written && written->parts ? written->parts->contains(key) : isXmlPart(name);
        const auto rows =
            written ? written->sheets.find(key) : std::map<QString, SheetRows>::const_iterator();
        const bool countRows = written && rows != written->sheets.end();
        std::optional<PartXmlCheck> check;
        if (xml || countRows) {
            check.emplace();
        }
        QByteArray head;
        QByteArray tail;
        qint64 done = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(part.get(), buffer.data(), zip_uint64_t(buffer.size()));
            if (n < 0) {
                // A wrong checksum or a stream that ends early.
                return broken(done);
            }
            if (n == 0) {
                break;
            }
            if (check && !check->add(QByteArrayView(buffer.constData(), qsizetype(n)))) {
                return broken(-1);
            }
            if (sheet) {
                if (head.size() < 2) {
                    head += buffer.left(2 - head.size());
                }
                tail += QByteArrayView(buffer.constData(), qsizetype(n));
                // The last bytes, from an even offset of the part (see
                // closesWorksheet).
                qint64 drop = std::max<qint64>(0, tail.size() - TailSize);
                if ((done + n - tail.size() + drop) % 2 != 0) {
                    ++drop;
                }
                tail.remove(0, qsizetype(std::min<qint64>(drop, tail.size())));
            }
            done += n;
        }
        if (zip_uint64_t(done) != st.size) {
            return broken(done);
        }
        if (sheet && !closesWorksheet(head, tail)) {
            return broken(done);
        }
        if (check && !check->finish()) {
            return broken(-1);
        }
        if (countRows) {
            if (const QString fault = rowsFault(name, *check, rows->second); !fault.isEmpty()) {
                return PackageFault{fault};
            }
            ++sheetsFound;
        }
    }
    if (written && sheetsFound != qsizetype(written->sheets.size())) {
        for (const auto &[key, rows] : written->sheets) {
            if (zip_name_locate(zip.get(), key.toUtf8().constData(), ZIP_FL_NOCASE) < 0) {
                return PackageFault{QStringLiteral("读回时工作簿中缺少 %1").arg(key)};
            }
        }
    }
    return std::nullopt;
}

} // namespace fin::xlsx
