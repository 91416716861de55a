#pragma once

#include <QString>

namespace fin {

// The receipt types as the write-off windows read them: every 票据类型 and
// every custom receipt format kept as a type (票据管理 = 1), as a derived
// table with the columns 票据类型代号 and 票据类型.
inline QString receiptTypeUnion()
{
    return QStringLiteral("SELECT 票据类型代号, 票据类型 FROM 票据类型 UNION ALL"
                          " SELECT 编号字, 格式名称 FROM 票据自定义格式 WHERE 票据管理 = 1");
}

} // namespace fin
