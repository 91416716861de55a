/*
 * Reads a statement's rows for a cursor: next() moves on through fetch() and, once rows end, hands
 * the driver's error to the connection's cursorStopped, or throws it itself when none is set and
 * the error is valid. On SQL Server, values are read in column order through readUpTo, each
 * checked with odbcCallFault, so one the driver failed to fetch throws. m_read counts the current
 * row's checked values, and fetch resets it.
 */
#include "platform/db/CheckedRows.h"

#include "platform/db/DbFailure.h"
#include "platform/db/OdbcLink.h"

#include <optional>

namespace fin::detail {

CheckedRows::CheckedRows(QSqlQuery q, std::shared_ptr<LinkCheck> check)
    : m_q(std::move(q))
    , m_check(std::move(check))
{
    // Read before any row, so asking for columns does not make the driver read a row's values.
    if (m_check->backend == Backend::SqlServer) {
        m_columns = m_q.record();
    }
}

bool CheckedRows::fetch()
{
    m_read = 0;
    if (!m_q.next()) {
        return false;
    }
    ++m_row;
    return true;
}

bool CheckedRows::next()
{
    if (fetch()) {
        return true;
    }
    const QSqlError e = m_q.lastError();
    if (m_check->cursorStopped) {
        m_check->cursorStopped(e);
    } else if (e.isValid()) {
        throw statementError(e, m_check->backend);
    }
    return false;
}

QVariant CheckedRows::value(int column) const
{
    readUpTo(column);
    return m_q.value(column);
}

QVariant CheckedRows::value(const QString &column) const
{
    if (m_check->backend != Backend::SqlServer) {
        return m_q.value(column);
    }
    const int index = m_columns.indexOf(column);
    // A name the record lacks goes to Qt's own lookup, with no check.
    return index < 0 ? m_q.value(column) : value(index);
}

void CheckedRows::readUpTo(int column) const
{
    if (m_check->backend != Backend::SqlServer) {
        return;
    }
    // Asking for column 2 first checks 0, 1 and 2, leaving m_read at 3, so a later ask for column
    // 1 skips the loop.
    for (; m_read <= column && m_read < m_columns.count(); ++m_read) {
        m_q.value(m_read);
        if (const std::optional<QString> fault = odbcCallFault(m_q)) {
            const QString name = m_columns.fieldName(m_read);
            const QString column = name.isEmpty() ? QStringLiteral("第 %1 列").arg(m_read + 1)
                                                  : QStringLiteral("“%1”列").arg(name);
            throw DbError(QStringLiteral("数据库驱动程序读不出第 %1 行%2的值，这次读取没有完成。"
                                         "请管理员检查这一列的数据类型是否是本程序能读取的类型。"
                                         "\n%3")
                              .arg(m_row)
                              .arg(column, *fault));
        }
    }
}

} // namespace fin::detail
