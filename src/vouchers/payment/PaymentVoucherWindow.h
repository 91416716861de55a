#pragma once

#include "PaymentVoucher.h"

#include "app/VoucherHandOff.h"
#include "vouchers/layout/VoucherFrame.h"

namespace fin {

// 财务凭证打印: one payment voucher page per reimbursement form.
class PaymentVoucherWindow : public VoucherFrame
{
    Q_OBJECT
public:
    PaymentVoucherWindow(Session &session, PaymentVoucherRequest request,
                         QWidget *parent = nullptr);

    int currentPage() const { return m_current; }
    const QList<qint64> &forms() const { return m_forms; }
    const VoucherPage *page() const { return m_page.get(); }
    // Opens the attachments of the line the page's icon stands for, read-only.
    void openAttachments();

protected:
    void activate() override;
    void pageButtonClicked(int index) override;
    void printPage() override;

private:
    void fillShownPage();

    PaymentVoucherRequest m_request;
    std::unique_ptr<VoucherPage> m_page;
    QList<qint64> m_forms;
    int m_current = 0;
    int m_linesNotShown = 0;
    // The last fill stopped half-way: the page mixes two forms.
    bool m_fillFailed = false;
};

// Makes the payment voucher window the one the reimbursement windows open for a
// voucher (VoucherHandOff). It has no menu entry of its own.
void registerPaymentVoucherWindow();

} // namespace fin
