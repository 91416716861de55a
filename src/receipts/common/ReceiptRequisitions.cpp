/*
 * Numbers and writes requisition records. takeRequisitionNumber starts from the next serial and
 * steps past numbers already taken. insertRequisition then writes the header row and one 票据领用清单
 * row per line, each keyed by the header's number. Both rely on the caller's transaction.
 */
#include "ReceiptRequisitions.h"

#include "platform/db/RecordNumbers.h"

namespace fin {

RequisitionNumber takeRequisitionNumber(Database &db)
{
    RequisitionNumber out;
    out.serial = nextSerial(db, QStringLiteral("票据领用记录"), QStringLiteral("流水号"));
    // The loop ends at the first free number. For example, if the number for serial 12 was already
    // typed in by hand, 13 is tried next, and so on.
    for (;;) {
        out.number = formatRecordNumber(QStringLiteral("PL-"), {}, out.serial, 8);
        if (!db.exists(QStringLiteral("SELECT 1 FROM 票据领用记录 WHERE 票据领用记录编号 = ?"),
                       {out.number})) {
            return out;
        }
        ++out.serial;
    }
}

void insertRequisition(Database &db, const RequisitionHeader &header,
                       const std::vector<RequisitionLine> &lines)
{
    // A missing group is written as a null of type qint64, so the driver binds a typed NULL to
    // 管理人ID.
    const QVariant group =
        header.groupId ? QVariant(*header.groupId) : QVariant(QMetaType::fromType<qint64>());
    db.execute(
        QStringLiteral("INSERT INTO 票据领用记录 (票据领用记录编号, 流水号, 管理人ID, 领用日期, "
                       "领用部门代号, 领用人代号, 领用数量, 领用票面金额合计, 领用时核销) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {header.number.number, header.number.serial, group, header.date, header.departmentCode,
         header.recipientCode, header.bookCount, header.faceTotal.toVariant(),
         header.writtenOffAtIssue});
    // The number is wrapped once and reused for every line.
    const QVariant number = header.number.number;
    db.insertRows(QStringLiteral("票据领用清单"),
                  {QStringLiteral("领用记录编号"), QStringLiteral("入库单编号"),
                   QStringLiteral("领用份数"), QStringLiteral("起始编号"), QStringLiteral("金额")},
                  qsizetype(lines.size()), [&](qsizetype r, QVariant *v) {
                      const RequisitionLine &line = lines[std::size_t(r)];
                      v[0] = number;
                      v[1] = line.bookNumber;
                      v[2] = line.copies;
                      v[3] = line.startNumber;
                      v[4] = line.amount.toVariant();
                  });
}

} // namespace fin
