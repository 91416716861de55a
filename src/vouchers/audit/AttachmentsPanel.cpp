/*
 * Shows the receipts collected on one voucher in a 14-column grid with a totals row and, beside
 * it, the details and billing lines of the receipt row clicked. showVoucher loads the attachment
 * list into m_list and fills the receipt grid from it. A click reaches showReceipt through the
 * cellClicked connection, and showReceipt indexes m_list.rows by the grid row, so the grid and
 * m_list must be filled together. clear empties m_list, both grids and the six detail labels at
 * once. A failure in showReceipt is reported through the session's prompter; showVoucher leaves
 * its failures to the caller.
 */
#include "AttachmentsPanel.h"

#include "app/Controls.h"
#include "app/Session.h"
#include "app/WindowUtils.h"
#include "platform/paint/FlexGrid.h"
#include "platform/rules/TextRules.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

namespace fin {

namespace {

// Kept out of sight by a width of 0, which showVoucher sets again after fitting the columns to
// their texts.
constexpr int IdColumn = 13; // the attachment's ID, hidden

} // namespace

AttachmentsPanel::AttachmentsPanel(Session &session, QWidget *parent)
    : QGroupBox(QStringLiteral("附件信息（开票信息）"), parent)
    , m_session(session)
{
    named(this, QStringLiteral("Frame1"));
    auto *frameLayout = new QHBoxLayout(this);
    auto *splitter = named(new QSplitter(Qt::Horizontal, this), QStringLiteral("Splitter1"));
    m_receiptGrid = newControl<FlexGrid>(splitter, QStringLiteral("MSFlexGrid1"));
    m_receiptGrid->setCols(14);
    m_receiptGrid->setRows(1);
    m_receiptGrid->setFixedRows(1);
    m_receiptGrid->setFixedCols(1);
    m_receiptGrid->setHeadings(
        {QStringLiteral("序"), QStringLiteral("票据簿"), QStringLiteral("票据"),
         QStringLiteral("付款人"), QStringLiteral("收费项目"), QStringLiteral("摘要"),
         QStringLiteral("开票日期"), QStringLiteral("金额"), QStringLiteral("税额"),
         QStringLiteral("收入"), QStringLiteral("开票人"), QStringLiteral("收款人"),
         QStringLiteral("收款日期"), QString()});
    // Amounts right, the rest left; headings centred, so the columns fit their texts.
    for (int c = 0; c < m_receiptGrid->cols(); ++c) {
        // Columns 7 to 9 are 金额, 税额 and 收入, the three amount columns that the amounts lambda in
        // showVoucher fills.
        m_receiptGrid->setColAlignment(c, c >= 7 && c <= 9 ? FlexGrid::RightCenter
                                                           : FlexGrid::LeftCenter);
        m_receiptGrid->setFixedAlignment(c, FlexGrid::CenterCenter);
    }
    auto *details = newControl<QWidget>(splitter, QStringLiteral("Frame3"));
    auto *detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    auto *labels = new QGridLayout;
    const char *detailCaptions[6] = {"付款人：",   "开票日期：", "收款人：",
                                     "收款日期：", "开票人：",   "票据编号 :"};
    for (int i = 0; i < 6; ++i) {
        // Three rows of two caption/value pairs: caption i goes to row i / 2, column (i % 2) * 2,
        // and its value one column to the right. For example, i = 3 (收款日期) puts its caption at row
        // 1, column 2 and its value at column 3.
        labels->addWidget(new QLabel(QString::fromUtf8(detailCaptions[i]), details), i / 2,
                          (i % 2) * 2);
        m_details[i] = newControl<QLabel>(details, QStringLiteral("Label8_%1").arg(i));
        labels->addWidget(m_details[i], i / 2, (i % 2) * 2 + 1);
    }
    labels->setVerticalSpacing(0);
    detailsLayout->addLayout(labels);
    m_billingGrid = newControl<FlexGrid>(details, QStringLiteral("MSFlexGrid3"));
    m_billingGrid->setCols(9);
    m_billingGrid->setRows(1);
    m_billingGrid->setFixedRows(1);
    m_billingGrid->setFixedCols(1);
    m_billingGrid->setHeadings({QStringLiteral("项目"), QStringLiteral("摘要"),
                                QStringLiteral("单位"), QStringLiteral("数量"),
                                QStringLiteral("单价"), QStringLiteral("金额"),
                                QStringLiteral("税额"), QString(), QStringLiteral("对应科目")});
    for (int c = 0; c < m_billingGrid->cols(); ++c) {
        m_billingGrid->setFixedAlignment(c, FlexGrid::CenterCenter);
    }
    // Item, summary and account are text and go left; column 7 has no heading and is always filled
    // empty by showReceipt.
    for (int c : {0, 1, 8}) {
        m_billingGrid->setColAlignment(c, FlexGrid::LeftCenter);
    }
    m_billingGrid->setColAlignment(2, FlexGrid::CenterCenter);
    detailsLayout->addWidget(m_billingGrid, 1);
    splitter->addWidget(m_receiptGrid);
    splitter->addWidget(details);
    // The receipts take three parts of the width and the details two.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    frameLayout->addWidget(splitter);

    m_receiptGrid->clearData();
    m_receiptGrid->setColWidth(IdColumn, 0);
    // Only the book and receipt number columns are marked for merging.
    m_receiptGrid->setMergeCol(1, true);
    m_receiptGrid->setMergeCol(2, true);
    m_billingGrid->clearData();

    // Only the clicked row is passed on; the column is ignored.
    connect(m_receiptGrid, &FlexGrid::cellClicked, this,
            [this](int row, int) { showReceipt(row); });
}

bool AttachmentsPanel::listsReceipts() const
{
    // Row 0 is the fixed heading, so two or more rows means at least one receipt row with its
    // totals row below it.
    return m_receiptGrid->rows() >= 2;
}

void AttachmentsPanel::clear()
{
    // An empty list makes showReceipt's bounds check reject every row until the next showVoucher.
    m_list = {};
    m_receiptGrid->clearData();
    m_billingGrid->clearData();
    for (QLabel *l : m_details) {
        l->clear();
    }
}

void AttachmentsPanel::showVoucher(qint64 voucherId)
{
    m_list = loadVoucherAttachments(m_session.db(), voucherId);
    std::vector<QStringList> cells;
    // A row whose amounts cannot be read shows the value as stored in place of
    // them, and so do the totals, which cannot be told then.
    const auto amounts = [](bool shown, const QString &unreadable, const Money &amount,
                            const Money &tax, const Money &income) {
        if (!shown) {
            return QStringList(3);
        }
        if (!unreadable.isEmpty()) {
            return QStringList{unreadable, QString(), QString()};
        }
        return QStringList{amount.toText(), tax.toText(), income.toText()};
    };
    for (const AttachmentRow &r : m_list.rows) {
        // 7 leading cells, 3 amount cells and 4 trailing cells make the 14 columns. The number is
        // one more than the rows already built, so receipts count 1, 2, 3 and so on.
        cells.push_back(QStringList{QString::number(int(cells.size()) + 1), r.book, r.number,
                                    r.payer, r.item, r.summary, dateTextIso(r.issued)} +
                        amounts(r.amountsShown, r.unreadable, r.amount, r.tax, r.income) +
                        QStringList{r.issuer, r.collector, dateTextIso(r.collected),
                                    QString::number(r.attachmentId)});
    }
    if (!cells.empty()) {
        // The totals row follows the same layout: 合计 in the 票据簿 column, empty cells elsewhere, the
        // three totals in 7 to 9, and 4 empty cells at the end.
        QStringList totals(7);
        totals[1] = QStringLiteral("合计");
        totals += amounts(true, m_list.unreadable, m_list.amountTotal, m_list.taxTotal,
                          m_list.incomeTotal);
        totals += QStringList(4);
        cells.push_back(totals);
    }
    m_receiptGrid->setDataRows(std::move(cells));
    // Measured in the audit window's font, as the window shows the texts.
    fitGridColumns(*m_receiptGrid, *parentWidget());
    m_receiptGrid->setColWidth(IdColumn, 0);
}

void AttachmentsPanel::showReceipt(int row)
{
    // The heading and the totals row below the receipts are no receipt.
    if (row < 1 || row > int(m_list.rows.size()) || row >= m_receiptGrid->rows()) {
        return;
    }
    m_receiptGrid->setRow(row);
    const AttachmentRow &receipt = m_list.rows[std::size_t(row - 1)];
    // A receipt without a number is only selected; its details and billing lines are not loaded.
    if (receipt.number.isEmpty()) {
        return;
    }
    const QString details[6] = {receipt.payer,     dateTextIso(receipt.issued),
                                receipt.collector, dateTextIso(receipt.collected),
                                receipt.issuer,    receipt.number};
    for (int i = 0; i < 6; ++i) {
        m_details[i]->setText(details[i]);
    }
    guarded(m_session.prompter(), [&] {
        const BillingLines billed = loadBillingLines(m_session.db(), receipt.book, receipt.number);
        std::vector<QStringList> cells;
        for (const BillingLine &l : billed.lines) {
            const bool read = l.unreadable.isEmpty();
            // An unreadable line shows its stored text under 单价, with amount and tax left empty.
            cells.push_back({l.item, l.summary, l.unit, l.quantity,
                             read ? l.price.toText() : l.unreadable,
                             read ? l.amount.toText() : QString(),
                             read ? l.tax.toText() : QString(), QString(), l.account});
        }
        // Added even when there are no billing lines: 合计 goes under 项目, with the totals in 金额 (5)
        // and 税额 (6).
        QStringList totals(9);
        totals[0] = QStringLiteral("合计");
        totals[5] = billed.unreadable.isEmpty() ? billed.amountTotal.toText() : billed.unreadable;
        totals[6] = billed.unreadable.isEmpty() ? billed.taxTotal.toText() : QString();
        cells.push_back(totals);
        m_billingGrid->setDataRows(std::move(cells));
        fitGridColumns(*m_billingGrid, *parentWidget());
        // Reported after the grid is filled, so the lines that could be read stay on screen under
        // the message.
        if (!billed.error.isEmpty()) {
            m_session.prompter().message(billed.error);
        }
    });
}

} // namespace fin
