#pragma once

namespace fin {

class WindowRegistry;

// Registers the three menu entries' windows and the attachment review.
void registerReimbursementWindows(WindowRegistry &registry);

} // namespace fin
