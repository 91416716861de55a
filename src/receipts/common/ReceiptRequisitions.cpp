#include "ReceiptRequisitions.h"

#include "platform/RecordNumbers.h"

namespace fin {

RequisitionNumber takeRequisitionNumber(Database &db)
{
    RequisitionNumber out;
    out.serial = nextSerial(db, QStringLiteral("票据领用记录"), QStringLiteral("流水号"));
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
    const QVariant group =
        header.groupId ? QVariant(*header.groupId) : QVariant(QMetaType::fromType<qint64>());
    db.execute(
        QStringLiteral("INSERT INTO 票据领用记录 (票据领用记录编号, 流水号, 管理人ID, 领用日期, "
                       "领用部门代号, 领用人代号, 领用数量, 领用票面金额合计, 领用时核销) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {header.number.number, header.number.serial, group, header.date, header.departmentCode,
         header.recipientCode, header.bookCount, header.faceTotal.toVariant(),
         header.writtenOffAtIssue});
    std::vector<QVariantList> rows;
    rows.reserve(lines.size());
    for (const RequisitionLine &line : lines) {
        rows.push_back({header.number.number, line.bookNumber, line.copies, line.startNumber,
                        line.amount.toVariant()});
    }
    db.insertRows(QStringLiteral("票据领用清单"),
                  {QStringLiteral("领用记录编号"), QStringLiteral("入库单编号"),
                   QStringLiteral("领用份数"), QStringLiteral("起始编号"), QStringLiteral("金额")},
                  rows);
}

} // namespace fin
