#pragma once

#include "CollectionVoucher.h"

#include "vouchers/layout/VoucherFrame.h"

namespace fin {

// 收款凭证打印: an income voucher as collection vouchers of seven lines a page.
// No Q_OBJECT: moc cannot read the Chinese class name.
class frm收款凭证打印 : public VoucherFrame
{
public:
    frm收款凭证打印(Session &session, CollectionVoucherEntry entry, QWidget *parent = nullptr);

    int currentPage() const { return m_current; }
    int pageCount() const { return static_cast<int>(m_pages.size()); }
    const VoucherPage *page() const { return m_page.get(); }
    void Command1_Click() { printPage(); }

protected:
    void activate() override;
    void pageButtonClicked(int index) override;
    void printPage() override;

private:
    void FillLayoutPage(int p);

    CollectionVoucherEntry m_entry;
    std::unique_ptr<VoucherPage> m_page;
    std::vector<CollectionPage> m_pages;
    int m_current = 0;
};

} // namespace fin
