// The three ways the desk pays a reimbursement form, and what each is called where.
#pragma once

#include <QString>

#include <optional>

namespace fin {

// The three ways the desk pays a reimbursement form.
enum class PayMethod { Cash, Cheque, Online };

struct PayMethodInfo
{
    QString formMethod; // 报销单表.付款方式: "现金", "银行--支票", "银行-网上银行"
    QString slipWord;    // 报销支付确认单.支付方式 and the slip number's prefix
    QString filePrefix;  // bank file name prefix: "现金", "支票", "转账"
    QString voucherMode; // what the voucher window is told: "现金", "支票支付", "网上银行"
};
const PayMethodInfo &payMethodInfo(PayMethod method);
// The method whose slip word is word ("现金", "支票", "网上银行").
std::optional<PayMethod> payMethodOfSlipWord(const QString &word);

} // namespace fin
