#include "PackageCheck.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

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

} // namespace

std::optional<PackageFault> packageFault(const QString &file)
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
    }
    return std::nullopt;
}

} // namespace fin::xlsx
