/*
 * Reads and sets the upload marks (上传日期, 上传人) of source records, table by table, binding their
 * keys as placeholders in chunks of at most Chunk. alreadyUploaded selects the keys that already
 * carry a date. mark updates only unmarked rows inside one transaction, collects the keys the
 * update returns, and reports every other record as marked elsewhere. sourceRecords turns lines
 * into the distinct records both calls take.
 */
#include "UploadMarker.h"

#include "platform/db/Database.h"
#include "platform/db/SavedProbeRead.h"

#include <set>

namespace fin::upload {

namespace {

struct TableKey
{
    const char *table;
    const char *key;
};

// Only called with the two real tables here; any value other than ReimbursementForm maps to 收入凭证.
TableKey tableOf(SourceTable t)
{
    return t == SourceTable::ReimbursementForm ? TableKey{"报销单表", "报销单ID"}
                                               : TableKey{"收入凭证", "ID"};
}

// Bounds the placeholders per statement: 1200 keys go out as 500, 500 and 200.
constexpr qsizetype Chunk = 500;

// The keys of the records of one table, in their order.
QVariantList idsOf(const std::vector<SourceRecord> &records, SourceTable t)
{
    QVariantList ids;
    for (const SourceRecord &r : records) {
        if (r.table == t) {
            ids << r.id;
        }
    }
    return ids;
}

} // namespace

std::vector<SourceRecord> sourceRecords(const QList<UploadLine> &lines)
{
    std::vector<SourceRecord> out;
    std::set<SourceRecord> seen;
    for (const UploadLine &l : lines) {
        // insert().second is false for a repeat, so a record shared by several lines appears once,
        // at its first line.
        if (l.source.table != SourceTable::None && seen.insert(l.source).second) {
            out.push_back(l.source);
        }
    }
    return out;
}

std::vector<SourceRecord> UploadMarker::alreadyUploaded(const std::vector<SourceRecord> &records)
{
    std::set<SourceRecord> marked;
    // Each table is queried on its own; the result keeps the input order, not the order of the
    // query.
    for (const SourceTable t : {SourceTable::ReimbursementForm, SourceTable::IncomeVoucher}) {
        const QVariantList ids = idsOf(records, t);
        const TableKey tk = tableOf(t);
        for (qsizetype at = 0; at < ids.size(); at += Chunk) {
            const QVariantList part = ids.mid(at, Chunk);
            RowCursor q =
                m_db.query(QStringLiteral("SELECT %1 FROM %2 WHERE 上传日期 IS NOT NULL "
                                          "AND %1 IN (%3)")
                               .arg(QString::fromUtf8(tk.key), QString::fromUtf8(tk.table),
                                    placeholderList(part.size())),
                           part);
            while (q.next()) {
                // The key is read back as a 64-bit integer so it compares equal to the
                // SourceRecord ids.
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
    // A few hundred records to a statement, each row guarded by "not marked
    // yet"; the statement names the rows it changed, so a record another desk
    // marked meanwhile is told apart in the same transaction.
    std::set<SourceRecord> changed;
    Transaction tx(m_db);
    for (const SourceTable t : {SourceTable::ReimbursementForm, SourceTable::IncomeVoucher}) {
        const QVariantList ids = idsOf(records, t);
        const TableKey tk = tableOf(t);
        const QString key = QString::fromUtf8(tk.key);
        for (qsizetype from = 0; from < ids.size(); from += Chunk) {
            const QVariantList part = ids.mid(from, Chunk);
            // updateReturning adapts the statement to the database dialect so it yields the key of
            // each row it changed.
            RowCursor q = m_db.query(
                m_db.dialect().updateReturning(
                    QStringLiteral("UPDATE %1 SET 上传日期 = ?, 上传人 = ? WHERE %2 IN (%3) AND "
                                   "上传日期 IS NULL")
                        .arg(QString::fromUtf8(tk.table), key, placeholderList(part.size())),
                    key),
                QVariantList{at, userCode} + part);
            while (q.next()) {
                changed.insert({t, q.value(0).toLongLong()});
            }
        }
    }
    tx.commit([&](Database &db) {
        // The marks stand or fall together: one this desk set tells.
        if (changed.empty()) {
            // Nothing changed means every record was marked elsewhere, so there is no row of this
            // desk's to check.
            return true;
        }
        const SourceRecord &first = *changed.begin();
        const TableKey tk = tableOf(first.table);
        // Reads back one changed row under a locking read; the check holds only if that row still
        // carries exactly this desk's date and user.
        return db.exists(
            QStringLiteral("SELECT 1 FROM %1%2 WHERE %3 = ? AND 上传日期 = ?"
                           " AND 上传人 = ?")
                .arg(QString::fromUtf8(tk.table), lockingRead(db), QString::fromUtf8(tk.key)),
            {first.id, at, userCode});
    });
    std::vector<SourceRecord> elsewhere;
    for (const SourceRecord &r : records) {
        // Records without a table are skipped; for 3 records with 2 keys returned, the third is
        // reported here.
        if (r.table != SourceTable::None && !changed.count(r)) {
            elsewhere.push_back(r);
        }
    }
    return elsewhere;
}

} // namespace fin::upload
