/*
 * Registers the requisition window under 票据领用, with a factory that builds it for a session and
 * parent.
 */
#include "RequisitionWindows.h"

#include "RequisitionWindow.h"

namespace fin {

void registerRequisitionWindows(WindowRegistry &registry)
{
    registry.add(
        QStringLiteral("票据领用"),
        {[](Session &s, QWidget *parent) { return new RequisitionWindow(s, parent); }, true});
}

} // namespace fin
