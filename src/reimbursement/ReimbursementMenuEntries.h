// Plugs the reimbursement windows into the menu.
#pragma once

namespace fin {

class WindowRegistry;

// Puts the payment windows under their menu entries 报销支付确认, 支付确认清单查询和打印
// and 报销支付清单, and makes the attachment window the one the voucher windows
// open for a line's attachments (VoucherHandOff).
void registerReimbursementWindows(WindowRegistry &registry);

} // namespace fin
