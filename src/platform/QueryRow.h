#pragma once

#include "platform/Database.h"

#include <QSqlQuery>

namespace fin::detail {

// A row of a query read through Qt's driver: the row q stands on.
class QueryRow final : public ResultRow
{
public:
    explicit QueryRow(const QSqlQuery &q)
        : m_q(q)
    {}
    QVariant value(int column) const override { return m_q.value(column); }

private:
    const QSqlQuery &m_q;
};

} // namespace fin::detail
