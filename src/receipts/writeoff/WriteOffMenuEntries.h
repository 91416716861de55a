#pragma once

#include "app/WindowRegistry.h"

namespace fin {

// Puts the write-off windows under their menu entries: 票据核销 and 税务注销.
void registerWriteOffWindows(WindowRegistry &registry);

} // namespace fin
