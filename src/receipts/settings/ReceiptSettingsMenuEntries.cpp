/*
 * Registers the three receipt settings windows with the window registry, each under its menu
 * title, through the registry's typed add.
 */
#include "ReceiptSettingsMenuEntries.h"

#include "BookSharingWindow.h"
#include "ReceiptManagerWindow.h"
#include "TaxMachineWindow.h"

namespace fin {

void registerReceiptSettingsWindows(WindowRegistry &registry)
{
    registry.add<ReceiptManagerWindow>(QStringLiteral("票据管理人员设置"));
    registry.add<TaxMachineWindow>(QStringLiteral("税控机设置"));
    registry.add<BookSharingWindow>(QStringLiteral("票据簿共用设置"));
}

} // namespace fin
