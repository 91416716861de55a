/*
 * Owns the cursor's row source; moving and destroying are left to the owned pointer.
 */
#include "platform/db/RowCursor.h"

namespace fin {

RowCursor::RowCursor(std::unique_ptr<Source> source)
    : m_source(std::move(source))
{}

RowCursor::RowCursor(RowCursor &&) noexcept = default;
RowCursor &RowCursor::operator=(RowCursor &&) noexcept = default;
RowCursor::~RowCursor() = default;

} // namespace fin
