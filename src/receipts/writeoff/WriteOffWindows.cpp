/*
 * Registers two window titles with the registry, each with a factory that builds its window from
 * the session and parent.
 */
#include "WriteOffWindows.h"

#include "TaxDeregistrationWindow.h"
#include "WriteOffWindow.h"

namespace fin {

void registerWriteOffWindows(WindowRegistry &registry)
{
    registry.add(QStringLiteral("票据核销"),
                 {[](Session &s, QWidget *parent) { return new WriteOffWindow(s, parent); }, true});
    registry.add(
        QStringLiteral("税务注销"),
        {[](Session &s, QWidget *parent) { return new TaxDeregistrationWindow(s, parent); }, true});
}

} // namespace fin
