/*
 * Registers the three receipt settings windows under their menu titles, each with a lambda that
 * builds the window on the session and parent it is given, paired with a flag that is false only
 * for 票据管理人员设置.
 */
#include "ReceiptSettingsWindows.h"

#include "BookSharingWindow.h"
#include "ReceiptManagerWindow.h"
#include "TaxMachineWindow.h"

namespace fin {

void registerReceiptSettingsWindows(WindowRegistry &registry)
{
    registry.add(
        QStringLiteral("票据管理人员设置"),
        {[](Session &s, QWidget *parent) { return new ReceiptManagerWindow(s, parent); }, false});
    registry.add(
        QStringLiteral("税控机设置"),
        {[](Session &s, QWidget *parent) { return new TaxMachineWindow(s, parent); }, true});
    registry.add(
        QStringLiteral("票据簿共用设置"),
        {[](Session &s, QWidget *parent) { return new BookSharingWindow(s, parent); }, true});
}

} // namespace fin
