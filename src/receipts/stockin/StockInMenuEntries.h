#pragma once

#include "app/WindowRegistry.h"

namespace fin {

// Puts the stock-in window under its menu entry 票据入库.
void registerStockInWindows(WindowRegistry &registry);

} // namespace fin
