/*
 * Runs the collection voucher dialog. The base frame loads the layout, then activate reads and
 * pages the voucher once. The page buttons and the print button all act on a single VoucherPage,
 * which is refilled for whichever page is current.
 */
#include "CollectionVoucherWindow.h"

#include "app/Session.h"
#include "vouchers/layout/VoucherPrinting.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

namespace fin {

CollectionVoucherWindow::CollectionVoucherWindow(Session &session, CollectionVoucherEntry entry,
                                                 QWidget *parent)
    : VoucherFrame(session, QStringLiteral("收款凭证打印"), parent)
    , m_entry(std::move(entry))
{
    setObjectName(QStringLiteral("frm收款凭证打印"));
}

void CollectionVoucherWindow::activate()
{
    // showEvent schedules activation only once, and this flag keeps the read from repeating if
    // activate is called again.
    if (m_activated) {
        return;
    }
    m_activated = true;
    m_page = loadPage(VoucherKind::Collection);
    // loadPage has already rejected the dialog and told the user, so nothing more is done.
    if (!m_page) {
        return;
    }
    voucherGuarded(m_session.prompter(), [this] {
        m_pages = cutCollectionPages(m_entry.number,
                                     readCollectionLines(m_session.db(), m_entry.voucherId));
        const int n = pageCount();
        pageLabel()->setText(QStringLiteral("第 1 张 共 %1张").arg(n));
        // The current page is set before display. cutCollectionPages always returns at least one
        // page, so page 1 exists.
        m_current = 1;
        enablePaging(n);
        showPage(1);
    });
}

void CollectionVoucherWindow::showPage(int p)
{
    // p is 1-based; at throws on a page outside the cut pages.
    fillCollectionPage(*m_page, m_pages.at(p - 1), m_entry);
    paper()->show(m_page.get());
}

void CollectionVoucherWindow::pageButtonClicked(int index)
{
    const int n = pageCount();
    // A result of 0 means the button does not move, for example "<" on page 1.
    const int c = steppedPage(index, m_current, n);
    if (c == 0) {
        return;
    }
    m_current = c;
    pageLabel()->setText(QStringLiteral("第 %1 张 共 %2 张").arg(c).arg(n));
    showPage(c);
}

void CollectionVoucherWindow::printPage()
{
    if (m_page) {
        printVoucher(*m_page);
    }
}

void showCollectionVoucher(Session &session, const CollectionVoucherEntry &entry, QWidget *parent)
{
    // exec blocks until the dialog closes, so the window lives on the stack for the whole call.
    CollectionVoucherWindow w(session, entry, parent);
    w.exec();
}

} // namespace fin
