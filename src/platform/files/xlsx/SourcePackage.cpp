/*
 * Opens a workbook's zip package and builds a case-insensitive index from part names to entry
 * numbers, which read then uses to inflate one part at a time. The file is first checked for the
 * compound-document signature and is only then opened by libzip. Both the stored name bytes and
 * their UTF-8 decoding are kept at the same position for each entry. The inflation budget is kept
 * in a mutable counter, so every part read from one package counts against the total for the parts
 * read after it.
 */
#include "SourcePackage.h"

#include "WorkbookError.h"

#include <QFile>

#include <algorithm>

namespace fin::xlsx {

QString partKey(const QString &part)
{
    // Lower-casing makes "xl/Workbook.xml" and "xl/workbook.xml" the same key.
    return part.toLower();
}

SourcePackage::SourcePackage(const QString &path, const InflateLimits &limits)
    : m_path(path)
    , m_limits(limits)
{
    // The file is opened here only to look at its first 8 bytes, and is closed again before libzip
    // opens it by path.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw WorkbookError(QStringLiteral("无法读取工作簿文件：%1").arg(path));
    }
    // An encrypted workbook is a compound document, as old .xls files are.
    if (file.read(8) == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
        throw WorkbookError(
            QStringLiteral("工作簿已加密或不是 .xlsx 格式，无法写入：%1").arg(path));
    }
    file.close();
    int error = 0;
    // Not ZIP_CHECKCONS: it refuses the ZIP64 headers new workbooks get
    // from libxlsxwriter, which spreadsheets read without complaint.
    m_zip.reset(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error));
    if (!m_zip) {
        throw notAWorkbook(path);
    }
    const zip_int64_t n = zip_get_num_entries(zip(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        // ZIP_FL_ENC_RAW gives the name bytes as stored, kept next to their UTF-8 decoding so that
        // name(i) and rawName(i) describe the same entry.
        const char *raw = zip_get_name(zip(), i, ZIP_FL_ENC_RAW);
        if (!raw) {
            throw damaged(path, QString::fromUtf8(zip_strerror(zip())));
        }
        m_rawNames.push_back(raw);
        m_names.push_back(QString::fromUtf8(raw));
        // When two names differ only in case, the later entry's number replaces the earlier one in
        // the index.
        m_index.insert(partKey(m_names.back()), static_cast<int>(i));
    }
}

QByteArray SourcePackage::read(const QString &part, qint64 limit) const
{
    const int i = m_index.value(partKey(part), -1);
    if (i < 0) {
        throw damaged(m_path, QStringLiteral("缺少 %1").arg(part));
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip(), i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        throw damaged(m_path, part);
    }
    // The checks below use the capped size: a limit of 4096 on a 1 MB part checks and reads 4096
    // bytes, and -1 uses the header's whole size.
    const zip_uint64_t size = limit >= 0 ? std::min(zip_uint64_t(limit), st.size) : st.size;
    if (size > zip_uint64_t(m_limits.part)) {
        throw WorkbookError(QStringLiteral("工作簿文件中的 %1 解压后超过 %2 MB，无法写入：%3")
                                .arg(part)
                                .arg(m_limits.part / (1024 * 1024))
                                .arg(m_path));
    }
    // This is the budget left: with total at 1024 MB and 900 MB inflated already, a 200 MB part is
    // refused.
    if (size > zip_uint64_t(m_limits.total - m_inflated)) {
        throw WorkbookError(QStringLiteral("工作簿文件解压后超过 %1 MB，无法写入：%2")
                                .arg(m_limits.total / (1024 * 1024))
                                .arg(m_path));
    }
    const qint64 want = qint64(size);
    m_inflated += want;
    zip_file_t *f = zip_fopen_index(zip(), i, 0);
    if (!f) {
        throw damaged(m_path, part);
    }
    QByteArray data(want, Qt::Uninitialized);
    qint64 done = 0;
    while (done < want) {
        // zip_fread may return fewer bytes than asked, so it is called until the buffer is full or
        // it returns 0 or an error.
        const zip_int64_t n = zip_fread(f, data.data() + done, want - done);
        if (n <= 0) {
            break;
        }
        done += n;
    }
    // Reading a whole part to its end checks its checksum.
    char probe;
    // A capped read stops early and skips the probe. A whole read must yield nothing past the
    // header's size, so one more byte, or an error, marks the part damaged.
    const bool bad = done != want || (limit < 0 && zip_fread(f, &probe, 1) != 0);
    zip_fclose(f);
    if (bad) {
        throw damaged(m_path, part);
    }
    return data;
}

} // namespace fin::xlsx
