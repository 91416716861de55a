#pragma once

#include "UploadProtocol.h"

#include <QDateTime>

#include <vector>

namespace fin {

class Database;

namespace upload {

// Marks the source records of an upload: 上传日期 and 上传人 of 报销单表 for a
// reimbursement form, of 收入凭证 for an income voucher.
class UploadMarker
{
public:
    explicit UploadMarker(Database &db)
        : m_db(db)
    {}

    // Those of records that are marked uploaded already. Throws DbError.
    std::vector<SourceRecord> alreadyUploaded(const std::vector<SourceRecord> &records);

    // Marks every record not marked yet, in one transaction, and returns those
    // that were marked already (by another desk). Throws DbError; then nothing
    // is marked.
    std::vector<SourceRecord> mark(const std::vector<SourceRecord> &records, const QDateTime &at,
                                   const QString &userCode);

private:
    Database &m_db;
};

// The distinct source records of the lines, in the order they first appear;
// lines without a source are left out.
std::vector<SourceRecord> sourceRecords(const QList<UploadLine> &lines);

} // namespace upload
} // namespace fin
