// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include "platform/db/Database.h"

namespace fin::detail {

// A row of a query's cursor: the row the cursor stands on.
class QueryRow final : public ResultRow
{
public:
    explicit QueryRow(const RowCursor &q)
        : m_q(q)
    {}
    QVariant value(int column) const override { return m_q.value(column); }

private:
    const RowCursor &m_q;
};

} // namespace fin::detail
