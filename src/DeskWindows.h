#pragma once

#include "app/WindowRegistry.h"
#include "payroll/PayrollMenuEntries.h"
#include "receipts/queries/ReceiptQueryMenuEntries.h"
#include "receipts/requisition/RequisitionMenuEntries.h"
#include "receipts/settings/ReceiptSettingsMenuEntries.h"
#include "receipts/stockin/StockInMenuEntries.h"
#include "receipts/writeoff/WriteOffMenuEntries.h"
#include "reimbursement/ReimbursementMenuEntries.h"
#include "upload/UploadMenuEntries.h"
#include "vouchers/audit/VoucherAuditMenuEntries.h"
#include "vouchers/payment/PaymentVoucherWindow.h"

namespace fin {

// Every business window of the desk: each subsystem puts its windows under
// their menu entries, and the windows that one subsystem opens for another
// behind their hand-offs (app/VoucherHandOff.h). Called once at start-up.
inline void registerDeskWindows(WindowRegistry &registry)
{
    registerReceiptSettingsWindows(registry);
    registerStockInWindows(registry);
    registerRequisitionWindows(registry);
    registerWriteOffWindows(registry);
    registerReimbursementWindows(registry);
    registerPayrollWindows(registry);
    registerPaymentVoucherWindow();
    registerVoucherAuditWindows(registry);
    registerReceiptQueryWindows(registry);
    registerUploadWindows(registry);
}

} // namespace fin
