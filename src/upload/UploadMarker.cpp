#include "UploadMarker.h"

#include "platform/Database.h"

#include <set>

namespace fin::upload {

namespace {

struct TableKey
{
    const char *table;
    const char *key;
};

TableKey tableOf(SourceTable t)
{
    return t == SourceTable::ReimbursementForm ? TableKey{"报销单表", "报销单ID"}
                                               : TableKey{"收入凭证", "ID"};
}

constexpr qsizetype Chunk = 500;

} // namespace

std::vector<SourceRecord> sourceRecords(const QList<UploadLine> &lines)
{
    std::vector<SourceRecord> out;
    std::set<SourceRecord> seen;
    for (const UploadLine &l : lines) {
        if (l.source.table != SourceTable::None && seen.insert(l.source).second) {
            out.push_back(l.source);
        }
    }
    return out;
}

std::vector<SourceRecord> UploadMarker::alreadyUploaded(const std::vector<SourceRecord> &records)
{
    std::set<SourceRecord> marked;
    for (const SourceTable t : {SourceTable::ReimbursementForm, SourceTable::IncomeVoucher}) {
        QVariantList ids;
        for (const SourceRecord &r : records) {
            if (r.table == t) {
                ids << r.id;
            }
        }
        const TableKey tk = tableOf(t);
        for (qsizetype at = 0; at < ids.size(); at += Chunk) {
            const QVariantList part = ids.mid(at, Chunk);
            QSqlQuery q =
                m_db.query(QStringLiteral("SELECT %1 FROM %2 WHERE 上传日期 IS NOT NULL "
                                          "AND %1 IN (%3)")
                               .arg(QString::fromUtf8(tk.key), QString::fromUtf8(tk.table),
                                    placeholderList(part.size())),
                           part);
            while (q.next()) {
                marked.insert({t, q.value(0).toLongLong()});
            }
        }
    }
    std::vector<SourceRecord> out;
    for (const SourceRecord &r : records) {
        if (marked.count(r)) {
            out.push_back(r);
        }
    }
    return out;
}

std::vector<SourceRecord> UploadMarker::mark(const std::vector<SourceRecord> &records,
                                             const QDateTime &at, const QString &userCode)
{
    std::vector<SourceRecord> elsewhere;
    Transaction tx(m_db);
    for (const SourceRecord &r : records) {
        if (r.table == SourceTable::None) {
            continue;
        }
        const TableKey tk = tableOf(r.table);
        const int changed = m_db.execute(
            QStringLiteral(
                "UPDATE %1 SET 上传日期 = ?, 上传人 = ? WHERE %2 = ? AND 上传日期 IS NULL")
                .arg(QString::fromUtf8(tk.table), QString::fromUtf8(tk.key)),
            {at, userCode, r.id});
        if (changed == 0) {
            elsewhere.push_back(r);
        }
    }
    tx.commit();
    return elsewhere;
}

} // namespace fin::upload
