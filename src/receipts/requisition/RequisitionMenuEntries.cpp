/*
 * Registers the requisition window with the window registry under its menu title 票据领用.
 */
#include "RequisitionMenuEntries.h"

#include "RequisitionWindow.h"

namespace fin {

void registerRequisitionWindows(WindowRegistry &registry)
{
    registry.add<RequisitionWindow>(QStringLiteral("票据领用"));
}

} // namespace fin
