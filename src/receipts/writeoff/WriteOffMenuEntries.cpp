/*
 * Registers the two write-off windows with the window registry, each under its menu title.
 */
#include "WriteOffMenuEntries.h"

#include "TaxDeregistrationWindow.h"
#include "WriteOffWindow.h"

namespace fin {

void registerWriteOffWindows(WindowRegistry &registry)
{
    registry.add<WriteOffWindow>(QStringLiteral("票据核销"));
    registry.add<TaxDeregistrationWindow>(QStringLiteral("税务注销"));
}

} // namespace fin
