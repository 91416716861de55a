#pragma once

#include "ReceiptAttachments.h"

#include <QGroupBox>

class QLabel;

namespace fin {

class FlexGrid;
class Session;

// 附件信息（开票信息）: the receipts collected on the shown income voucher and,
// for the receipt clicked, who paid, issued and collected it and what it billed.
class AttachmentsPanel : public QGroupBox
{
    Q_OBJECT
public:
    AttachmentsPanel(Session &session, QWidget *parent);

    // Lists the receipts of a voucher; a failure is thrown to the caller.
    void showVoucher(qint64 voucherId);
    // Empties both lists and the receipt's details.
    void clear();
    // The receipt count as the voucher shows it: empty when none is listed.
    QString countText() const { return m_list.countText(); }
    bool listsReceipts() const;
    FlexGrid &receiptGrid() const { return *m_receiptGrid; }

private:
    // Shows the receipt of grid row row (1 = the first) with its billing lines.
    void showReceipt(int row);

    Session &m_session;
    AttachmentList m_list;
    FlexGrid *m_receiptGrid = nullptr;
    FlexGrid *m_billingGrid = nullptr;
    QLabel *m_details[6] = {}; // payer, issued, collector, collected, issuer, number
};

} // namespace fin
