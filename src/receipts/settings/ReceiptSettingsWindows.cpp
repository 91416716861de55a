#include "ReceiptSettingsWindows.h"

namespace fin {

void registerReceiptSettingsWindows(WindowRegistry &registry)
{
    Q_UNUSED(registry);
}

} // namespace fin
