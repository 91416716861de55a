/*
 * Registers UploadWindow under the menu title 财务凭证上传.
 */
#include "upload/UploadMenuEntries.h"

#include "upload/UploadWindow.h"

namespace fin {

void registerUploadWindows(WindowRegistry &registry)
{
    registry.add<UploadWindow>(QStringLiteral("财务凭证上传"));
}

} // namespace fin
