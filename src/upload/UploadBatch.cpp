/*
 * Turns a list of upload lines into their outgoing messages and debit and credit totals, storing
 * them only when every line passes; records and recordNames then read the stored lines back.
 */
#include "UploadBatch.h"

#include <set>

namespace fin::upload {

QString UploadBatch::build(const QList<UploadLine> &lines)
{
    QList<QByteArray> messages;
    Money debit;
    Money credit;
    for (int i = 0; i < lines.size(); ++i) {
        try {
            const QStringList fields = dataFields(i + 1, lines[i].cells);
            const QString refusal = refusalOf(i + 1, fields);
            if (!refusal.isEmpty()) {
                return refusal;
            }
            messages << dataMessage(fields);
            debit = debit + cellNumber(lines[i].cells.value(7));
            credit = credit + cellNumber(lines[i].cells.value(8));
        } catch (const AmountError &e) {
            return QStringLiteral("第 %1 条数据的金额无法上传：%2。上传没有开始。")
                .arg(i + 1)
                .arg(e.text());
        }
    }
    // Members are assigned only after the loop finishes, so a refusal or amount error leaves the
    // batch as it was before the call.
    m_lines = lines;
    m_messages = messages;
    m_debitTotal = debit;
    m_creditTotal = credit;
    return {};
}

QString UploadBatch::recordNames(const std::vector<SourceRecord> &records) const
{
    const std::set<SourceRecord> wanted(records.begin(), records.end());
    std::set<SourceRecord> named;
    QStringList names;
    for (const UploadLine &l : m_lines) {
        // named keeps only the first sighting, so a record spread over several lines is named
        // once, at its first line.
        if (wanted.count(l.source) && named.insert(l.source).second) {
            names << l.name();
        }
    }
    return names.join(QLatin1Char('\n'));
}

} // namespace fin::upload
