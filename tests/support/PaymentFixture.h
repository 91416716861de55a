#pragma once

#include "platform/db/Database.h"

namespace fin::test {

// The reimbursement tables the payment voucher reads, for databases made
// before those tables are part of the schema; kept when they already exist.
inline void ensureReimbursementTables(Database &db)
{
    const QString money = db.dialect().schemaScript(QStringLiteral("MONEY"));
    const QString date = db.dialect().schemaScript(QStringLiteral("DATETIME"));
    db.execute(QStringLiteral(
                   "CREATE TABLE IF NOT EXISTS 报销单表 (报销单ID INTEGER PRIMARY KEY, "
                   "报销单编号 TEXT, 部门代号 TEXT, 报销日期 %1, 付款方式 TEXT, 报销人 TEXT, "
                   "银行卡号 TEXT, 对方单位名称 TEXT, 对方帐号 TEXT, 对方银行 TEXT, 制单人 TEXT, "
                   "凭证编号 TEXT)")
                   .arg(date));
    db.execute(
        QStringLiteral("CREATE TABLE IF NOT EXISTS 报销单明细 (ID INTEGER PRIMARY KEY, 报销单ID "
                       "INTEGER, 科目代号 TEXT, 摘要 TEXT, 金额 %1, 税额 %1)")
            .arg(money));
    db.execute(
        QStringLiteral("CREATE TABLE IF NOT EXISTS 报销附件 (ID INTEGER PRIMARY KEY, 报销单明细ID "
                       "INTEGER, 附件数量 INTEGER)"));
    db.execute(
        QStringLiteral("CREATE TABLE IF NOT EXISTS 财务科目 (科目代号 TEXT, 科目名称 TEXT)"));
}

} // namespace fin::test
