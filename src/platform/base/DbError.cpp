/*
 * Builds a DbError: the text goes to runtime_error's what() and is also kept as a QString beside
 * the code and flags.
 */
#include "DbError.h"

namespace fin {

DbError::DbError(const QString &text, const QString &nativeCode, bool uniqueViolation,
                 bool deadlockVictim)
    : std::runtime_error(text.toStdString())
    , m_text(text)
    , m_nativeCode(nativeCode)
    , m_uniqueViolation(uniqueViolation)
    , m_deadlockVictim(deadlockVictim)
{}

} // namespace fin
