// platform/base: services every floor may use: messages, clock, shell, links, memory, DbError.
#pragma once

#include <QString>

#include <stdexcept>

namespace fin {

// A failed database operation. The text never holds a password.
class DbError : public std::runtime_error
{
public:
    DbError(const QString &text, const QString &nativeCode = {}, bool uniqueViolation = false,
            bool deadlockVictim = false);

    QString text() const { return m_text; }
    QString nativeCode() const { return m_nativeCode; }
    // True when the statement broke a unique index (a record number taken twice).
    bool isUniqueViolation() const { return m_uniqueViolation; }
    // True when the server chose this transaction as a deadlock's victim and
    // undid it: the posting may simply be run again.
    bool isDeadlockVictim() const { return m_deadlockVictim; }

private:
    QString m_text;
    QString m_nativeCode;
    bool m_uniqueViolation;
    bool m_deadlockVictim;
};

} // namespace fin
