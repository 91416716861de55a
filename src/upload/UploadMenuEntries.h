#pragma once

#include "app/WindowRegistry.h"

namespace fin {

// Puts the upload window under its menu entry 财务凭证上传.
void registerUploadWindows(WindowRegistry &registry);

} // namespace fin
