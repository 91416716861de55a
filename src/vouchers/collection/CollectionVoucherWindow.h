/*
 * Declares the collection voucher dialog. It keeps the handed-in entry, one VoucherPage refilled
 * for each page, the cut pages, and the 1-based number of the page currently shown.
 */
#pragma once

#include "CollectionVoucher.h"

#include "vouchers/layout/VoucherFrame.h"

namespace fin {

// 收款凭证打印: an income voucher as collection vouchers of seven lines a page.
class CollectionVoucherWindow : public VoucherFrame
{
    Q_OBJECT
public:
    CollectionVoucherWindow(Session &session, CollectionVoucherEntry entry,
                            QWidget *parent = nullptr);

    int currentPage() const { return m_current; }
    int pageCount() const { return static_cast<int>(m_pages.size()); }
    const VoucherPage *page() const { return m_page.get(); }

protected:
    void activate() override;
    void pageButtonClicked(int index) override;
    void printPage() override;

private:
    void showPage(int p);

    CollectionVoucherEntry m_entry;
    std::unique_ptr<VoucherPage> m_page;
    std::vector<CollectionPage> m_pages;
    // Stays 0 until activate shows page 1; afterwards it is always between 1 and the page count.
    int m_current = 0;
};

} // namespace fin
