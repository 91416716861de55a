#pragma once

#include "app/WindowRegistry.h"

namespace fin {

// Puts the requisition window under its menu entry 票据领用.
void registerRequisitionWindows(WindowRegistry &registry);

} // namespace fin
