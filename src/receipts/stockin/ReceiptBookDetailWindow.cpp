/*
 * Dialog that shows one receipt book: a numbered list of its receipts on the left, coloured by
 * state, and on the right either an issue panel with a billing-line grid, a face-value card for
 * fixed-value books, or a detailed list that covers the query frame. The constructor builds the
 * controls in a fixed order and then connects them; a non-spontaneous show runs refresh, which
 * reads the selection from the book box, the radio buttons and the date boxes, asks
 * ReceiptBookDetail for the book type and its receipts, and brings the matching panel forward.
 * Clicking a receipt loads its issue into the panel, or puts its number on the card. m_front
 * records which panel is in front, and m_receipts keeps the listed receipts in grid order so that
 * a clicked row can index them. Database work runs inside guarded with the session's prompter.
 */
#include "receipts/stockin/ReceiptBookDetailWindow.h"

#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "platform/paint/FlexGrid.h"
#include "platform/paint/GridDesign.h"
#include "report/ExportWindow.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>

namespace fin {

namespace {

// A column of the window's designs: its heading is aligned as its cells.
GridColumn design(int alignment, const QString &heading, int blanks)
{
    // The heading takes the same alignment as the cells; blanks is passed through unchanged.
    return {.heading = heading,
            .alignment = alignment,
            .headingAlignment = alignment,
            .blanks = blanks};
}

// Sets up a grid from its design, the headings measured in the window's font.
void applyDesign(FlexGrid &grid, const std::vector<GridColumn> &columns, const QWidget &window)
{
    // The font is a local copy, and fit.font points at it only for the duration of
    // applyGridDesign.
    const QFont font = window.font();
    FlexGrid::ColumnFit fit = FlexGrid::headingFit(120);
    fit.font = &font;
    applyGridDesign(grid, columns, fit);
}

// The billing-line columns a type may show, with their design.
const std::vector<GridColumn> &billingDesigns()
{
    // Headings here must be spelled as in billingColumnNames, because setUpBillingGrid matches a
    // type's columns by heading and silently drops any that do not match.
    static const std::vector<GridColumn> designs = {
        design(FlexGrid::CenterCenter, QStringLiteral("品名"), 23),
        design(FlexGrid::LeftCenter, QStringLiteral("规格"), 5),
        design(FlexGrid::LeftCenter, QStringLiteral("项目"), 5),
        design(FlexGrid::LeftCenter, QStringLiteral("摘要"), 5),
        design(FlexGrid::CenterCenter, QStringLiteral("单位"), 0),
        design(FlexGrid::RightCenter, QStringLiteral("数量"), 2),
        design(FlexGrid::RightCenter, QStringLiteral("单价"), 2),
        design(FlexGrid::RightCenter, QStringLiteral("金额"), 6)};
    return designs;
}

// A date typed into a box, in the forms a clerk writes.
QDate dateOfText(const QString &text)
{
    // The formats are tried in turn and the first one that gives a valid date wins; an empty or
    // unmatched text returns an invalid QDate, which selection() reports to the user.
    static const char *const formats[] = {"yyyy-M-d", "yyyy/M/d", "yyyy.M.d", "yyyyMMdd",
                                          "yyyy年M月d日"};
    const QString t = text.trimmed();
    for (const char *f : formats) {
        const QDate d = QDate::fromString(t, QString::fromUtf8(f));
        if (d.isValid()) {
            return d;
        }
    }
    return {};
}

QColor backgroundOf(const QLabel *label)
{
    // Reading the colour back from the legend label keeps the list colours and the legend the
    // same.
    return label->palette().color(QPalette::Window);
}

// How this window's grids grow to their data: a column that needs more room
// than it has gets the text, the padding the grid draws around it and the
// margin of 90 twips the lists leave; none narrows.
FlexGrid::ColumnFit dataRowsFit(const FlexGrid &grid)
{
    // Fitting starts at the first data row, so the headings, already fitted by applyDesign, are
    // not measured again.
    FlexGrid::ColumnFit fit;
    fit.firstRow = grid.fixedRows();
    fit.marginTwips = 90;
    return fit;
}

} // namespace

// The five issue boxes in one array, so they can be made read-only and cleared together.
std::array<QLineEdit *, 5> ReceiptBookDetailWindow::issueBoxes() const
{
    return {m_payer, m_issueDate, m_total, m_issuingDepartment, m_issuer};
}

ReceiptBookDetailWindow::ReceiptBookDetailWindow(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_detail(session.db())
{
    setObjectName(QStringLiteral("frm票据详细"));
    setWindowTitle(QStringLiteral("票据详细"));
    // The size is fixed because every control is placed at absolute coordinates.
    setFixedSize(980, 624);
    buildControls();
}

void ReceiptBookDetailWindow::buildControls()
{
    // Siblings built later sit above earlier ones, so the detailed panel, built after the query
    // frame, covers it when shown; connectControls comes last because it needs every control
    // pointer.
    buildReceiptList();
    buildIssuePanel();
    buildFaceValuePanel();
    buildFilterFrame();
    buildDetailedPanel();
    buildExitAndStatusBar();
    connectControls();
}

void ReceiptBookDetailWindow::buildReceiptList()
{
    newControl<QLabel>(this, QStringLiteral("Label2"), {10, 10, 80, 24},
                       QStringLiteral("票据本编号"));
    m_bookNumber = newControl<QLineEdit>(this, QStringLiteral("Text1"), {92, 8, 168, 26});
    newControl<QLabel>(this, QStringLiteral("Label3"), {10, 40, 120, 22},
                       QStringLiteral("票据列表"));
    m_receiptGrid = newControl<FlexGrid>(this, QStringLiteral("MSFlexGrid3"), {10, 64, 290, 444});
    applyDesign(*m_receiptGrid,
                {design(FlexGrid::General, QStringLiteral("序"), 2),
                 design(FlexGrid::LeftCenter, QStringLiteral("票据编号"), 36)},
                *this);
    // The 序 column stays fixed while the list scrolls sideways.
    m_receiptGrid->setFixedCols(1);
    m_receiptGrid->setAlternatingRowColors(false);

    m_legend = newControl<QFrame>(this, QStringLiteral("Shape1"), {10, 514, 290, 66});
    m_legend->setFrameShape(QFrame::Box);
    newControl<QLabel>(m_legend, QStringLiteral("Label1(14)"), {8, 4, 60, 22},
                       QStringLiteral("图例："));
    // Each entry stores its label through key so refresh can read the colours back; index only
    // forms the object name.
    const struct
    {
        QLabel **key;
        int index;
        const char *caption;
        QColor colour;
        QRect place;
    } legend[] = {{&m_writtenOffKey, 15, "已核销", QColor(255, 224, 192), {8, 32, 76, 24}},
                  {&m_voucherTakenKey, 16, "凭证已获取", QColor(192, 255, 192), {92, 32, 96, 24}},
                  {&m_voidedKey, 17, "票据已作废", QColor(255, 255, 0), {196, 32, 86, 24}}};
    for (const auto &l : legend) {
        QLabel *label = newControl<QLabel>(m_legend, QStringLiteral("Label1(%1)").arg(l.index),
                                           l.place, QString::fromUtf8(l.caption));
        label->setAlignment(Qt::AlignCenter);
        label->setAutoFillBackground(true);
        QPalette p = label->palette();
        p.setColor(QPalette::Window, l.colour);
        label->setPalette(p);
        *l.key = label;
    }
}

// The issue detail of a clicked receipt.
void ReceiptBookDetailWindow::buildIssuePanel()
{
    m_issuePanel = newControl<QFrame>(this, QStringLiteral("Picture1"), {310, 8, 660, 404});
    m_issuePanel->setFrameShape(QFrame::StyledPanel);
    m_issuePanel->setAutoFillBackground(true);
    newControl<QLabel>(m_issuePanel, QStringLiteral("Label4"), {8, 12, 100, 24},
                       QStringLiteral("付款人（单位）"));
    m_payer = newControl<QLineEdit>(m_issuePanel, QStringLiteral("Text3(0)"), {110, 10, 300, 26});
    newControl<QLabel>(m_issuePanel, QStringLiteral("Label5"), {424, 12, 70, 24},
                       QStringLiteral("开票日期"));
    m_issueDate =
        newControl<QLineEdit>(m_issuePanel, QStringLiteral("Text3(1)"), {496, 10, 154, 26});
    m_billingGrid =
        newControl<FlexGrid>(m_issuePanel, QStringLiteral("MSFlexGrid1"), {8, 44, 644, 312});
    m_billingGrid->setWordWrap(true);
    newControl<QLabel>(m_issuePanel, QStringLiteral("Label6"), {8, 368, 70, 24},
                       QStringLiteral("开票部门"));
    m_issuingDepartment =
        newControl<QLineEdit>(m_issuePanel, QStringLiteral("Text3(3)"), {76, 366, 190, 26});
    newControl<QLabel>(m_issuePanel, QStringLiteral("Label7"), {280, 368, 56, 24},
                       QStringLiteral("开票人"));
    m_issuer = newControl<QLineEdit>(m_issuePanel, QStringLiteral("Text3(4)"), {334, 366, 110, 26});
    newControl<QLabel>(m_issuePanel, QStringLiteral("Label8"), {458, 368, 70, 24},
                       QStringLiteral("合计金额"));
    m_total = newControl<QLineEdit>(m_issuePanel, QStringLiteral("Text3(2)"), {528, 366, 122, 26});
    // The issue boxes only display data; refresh and showClickedReceipt fill and clear them.
    for (QLineEdit *box : issueBoxes()) {
        box->setReadOnly(true);
    }
}

// The face-value card of a fixed-value book.
void ReceiptBookDetailWindow::buildFaceValuePanel()
{
    m_faceValuePanel = newControl<QFrame>(this, QStringLiteral("Picture2"), {310, 8, 660, 404});
    m_faceValuePanel->setFrameShape(QFrame::StyledPanel);
    m_faceValuePanel->setAutoFillBackground(true);
    m_cardKind =
        newControl<QLabel>(m_faceValuePanel, QStringLiteral("Label1(10)"), {16, 12, 400, 28});
    QFont kindFont = m_cardKind->font();
    kindFont.setPointSizeF(kindFont.pointSizeF() * 1.4);
    m_cardKind->setFont(kindFont);
    m_card = newControl<QFrame>(m_faceValuePanel, QStringLiteral("Card"), {90, 70, 480, 260});
    m_card->setFrameShape(QFrame::Box);
    m_card->setLineWidth(2);
    m_cardReceipt = newControl<QLabel>(m_card, QStringLiteral("Label1(13)"), {14, 10, 300, 28});
    m_cardFaceValue = newControl<QLabel>(m_card, QStringLiteral("Label1(12)"), {0, 70, 480, 120});
    m_cardFaceValue->setAlignment(Qt::AlignCenter);
    QFont big = m_cardFaceValue->font();
    big.setPointSizeF(big.pointSizeF() * 4);
    big.setBold(true);
    m_cardFaceValue->setFont(big);
    // Starts hidden, leaving the issue panel in front until refresh picks the panel for the book.
    m_faceValuePanel->hide();
}

// The query frame, under the panels.
void ReceiptBookDetailWindow::buildFilterFrame()
{
    m_filterFrame = newControl<QGroupBox>(this, QStringLiteral("Frame1"), {310, 418, 660, 112},
                                          QStringLiteral("查询范围设置"));
    const char *const options[] = {"全部",     "全部已开", "全部未开",
                                   "全部作废", "全部预开", "按开票日期"};
    // The first five options share one row, 100 pixels apart; the sixth, 按开票日期, sits on the second
    // row beside the date boxes. Index i must match the filters array in selection().
    for (int i = 0; i < 6; ++i) {
        const QRect r = i < 5 ? QRect(12 + i * 100, 24, 96, 24) : QRect(12, 58, 100, 24);
        m_filters[i] = newControl<QRadioButton>(m_filterFrame, QStringLiteral("Option1(%1)").arg(i),
                                                r, QString::fromUtf8(options[i]));
    }
    // 全部 is the default, so the first refresh lists every receipt.
    m_filters[0]->setChecked(true);
    newControl<QLabel>(m_filterFrame, QStringLiteral("Label9"), {118, 60, 20, 22},
                       QStringLiteral("从"));
    m_fromDate =
        newControl<QLineEdit>(m_filterFrame, QStringLiteral("Text2(0)"), {140, 58, 110, 26});
    newControl<QLabel>(m_filterFrame, QStringLiteral("Label10"), {258, 60, 20, 22},
                       QStringLiteral("至"));
    m_toDate = newControl<QLineEdit>(m_filterFrame, QStringLiteral("Text2(1)"), {280, 58, 110, 26});
    // Both date boxes start at the session clock's today, which gives a one-day range.
    const QString today = m_session.clock().today().toString(QStringLiteral("yyyy-MM-dd"));
    m_fromDate->setText(today);
    m_toDate->setText(today);
    m_refresh = newControl<QPushButton>(m_filterFrame, QStringLiteral("Command2"),
                                        {420, 56, 100, 30}, QStringLiteral("刷新"));
    m_showDetailed = newControl<QPushButton>(m_filterFrame, QStringLiteral("Command3"),
                                             {530, 56, 118, 30}, QStringLiteral("显示票据明细"));
}

// The detailed list; taller than the other panels, it covers the query frame.
void ReceiptBookDetailWindow::buildDetailedPanel()
{
    m_detailedPanel = newControl<QFrame>(this, QStringLiteral("Picture3"), {310, 8, 660, 522});
    m_detailedPanel->setFrameShape(QFrame::StyledPanel);
    m_detailedPanel->setAutoFillBackground(true);
    m_detailedGrid =
        newControl<FlexGrid>(m_detailedPanel, QStringLiteral("MSFlexGrid2"), {8, 8, 644, 464});
    applyDesign(*m_detailedGrid,
                {design(FlexGrid::LeftCenter, QStringLiteral("序"), 1),
                 design(FlexGrid::LeftCenter, QStringLiteral("票据号码"), 2),
                 design(FlexGrid::LeftCenter, QStringLiteral("付款人"), 15),
                 design(FlexGrid::RightCenter, QStringLiteral("付款金额"), 0),
                 design(FlexGrid::LeftCenter, QStringLiteral("开票日期"), 2),
                 design(FlexGrid::LeftCenter, QStringLiteral("收款日期"), 2),
                 design(FlexGrid::LeftCenter, QStringLiteral("收款部门"), 5),
                 design(FlexGrid::LeftCenter, QStringLiteral("收款人"), 1),
                 design(FlexGrid::LeftCenter, QStringLiteral("退票日期"), 2),
                 design(FlexGrid::LeftCenter, QStringLiteral("作废日期"), 2),
                 design(FlexGrid::LeftCenter, QStringLiteral("票据状态"), 12)},
                *this);
    m_detailedGrid->setFixedCols(2);
    m_exportDetailed = newControl<QPushButton>(m_detailedPanel, QStringLiteral("Command6"),
                                               {436, 482, 100, 30}, QStringLiteral("输出EXCEL"));
    m_closeDetailed = newControl<QPushButton>(m_detailedPanel, QStringLiteral("Command4"),
                                              {546, 482, 100, 30}, QStringLiteral("关闭"));
    m_detailedPanel->hide();
}

// 退出 and the status bar with the clock.
void ReceiptBookDetailWindow::buildExitAndStatusBar()
{
    m_exit = newControl<QPushButton>(this, QStringLiteral("Command1"), {870, 540, 100, 30},
                                     QStringLiteral("退出"));
    // With autoDefault off, pressing Enter in a text box clicks no button in the dialog.
    for (QPushButton *b : {m_exit, m_refresh, m_showDetailed, m_closeDetailed, m_exportDetailed}) {
        b->setAutoDefault(false);
    }

    m_statusBar = newControl<QStatusBar>(this, QStringLiteral("StatusBar1"), {0, 596, 980, 28});
    m_statusBar->setSizeGripEnabled(false);
    // Four status panels; the two whose text is a date or time format are kept on the clock, while
    // 部门 and 岗位 stay as plain text.
    for (const QString &text : {QStringLiteral("部门"), QStringLiteral("岗位"),
                                QStringLiteral("yyyy-MM-dd"), QStringLiteral("HH:mm")}) {
        auto *panel = new QLabel(text, m_statusBar);
        panel->setMinimumWidth(120);
        m_statusBar->addWidget(panel);
        if (text.startsWith(QLatin1Char('y')) || text.startsWith(QLatin1Char('H'))) {
            keepOnClock(panel, m_session.clock(), text); // the date and the time
        }
    }
}

void ReceiptBookDetailWindow::connectControls()
{
    connect(m_exit, &QPushButton::clicked, this, &ReceiptBookDetailWindow::exitWindow);
    connect(m_refresh, &QPushButton::clicked, this, &ReceiptBookDetailWindow::refresh);
    connect(m_showDetailed, &QPushButton::clicked, this,
            &ReceiptBookDetailWindow::showDetailedList);
    connect(m_closeDetailed, &QPushButton::clicked, this,
            &ReceiptBookDetailWindow::closeDetailedList);
    connect(m_exportDetailed, &QPushButton::clicked, this,
            &ReceiptBookDetailWindow::exportDetailedList);
    // The lambda drops the signal's arguments, because showClickedReceipt reads the current row
    // from the grid itself.
    connect(m_receiptGrid, &FlexGrid::cellClicked, this, [this] { showClickedReceipt(); });
}

void ReceiptBookDetailWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show from the program refreshes; spontaneous shows from the window system do not
    // query again.
    if (!event->spontaneous()) {
        activate();
    }
}

void ReceiptBookDetailWindow::activate()
{
    refresh();
    // Keeps the trailing empty billing column hidden each time the window is activated.
    if (m_billingGrid->cols() > 0) {
        m_billingGrid->setColWidth(m_billingGrid->cols() - 1, 0);
    }
}

std::optional<ReceiptSelection> ReceiptBookDetailWindow::selection()
{
    ReceiptSelection s;
    s.bookNumber = m_bookNumber->text();
    const ReceiptFilter filters[] = {ReceiptFilter::All,       ReceiptFilter::Issued,
                                     ReceiptFilter::NotIssued, ReceiptFilter::Voided,
                                     ReceiptFilter::PreIssued, ReceiptFilter::ByIssueDate};
    // The last checked option wins; the radio buttons share one frame, so only one is checked.
    for (int i = 0; i < 6; ++i) {
        if (m_filters[i]->isChecked()) {
            s.filter = filters[i];
        }
    }
    if (s.filter == ReceiptFilter::ByIssueDate) {
        s.from = dateOfText(m_fromDate->text());
        s.to = dateOfText(m_toDate->text());
        // Either date being invalid stops the action, and the caller then changes nothing.
        if (!s.from.isValid() || !s.to.isValid()) {
            m_session.prompter().message(QStringLiteral("你输入了非法日期"), {}, MsgIcon::None);
            return std::nullopt;
        }
    }
    return s;
}

// Panel 1 is the issue panel, 2 the face-value card and 3 the detailed list. Showing 1 or 2 hides
// the other of the pair; showing 3 leaves the panel under it, so closing the list reveals it
// again.
void ReceiptBookDetailWindow::showPanel(int panel)
{
    m_front = panel;
    QFrame *frame = panel == 1 ? m_issuePanel : panel == 2 ? m_faceValuePanel : m_detailedPanel;
    if (panel != 3) {
        (panel == 1 ? m_faceValuePanel : m_issuePanel)->hide();
    }
    frame->show();
    frame->raise();
}

void ReceiptBookDetailWindow::setUpBillingGrid(const QStringList &columns)
{
    // Designs keep the order of billingDesigns, not of columns, so the grid's order does not
    // depend on the order the type lists its columns.
    std::vector<GridColumn> designs;
    for (const GridColumn &d : billingDesigns()) {
        if (columns.contains(d.heading)) {
            designs.push_back(d);
        }
    }
    // The last column is empty and hidden, as the design leaves it.
    designs.push_back(design(FlexGrid::LeftCenter, QString(), 0));
    m_billingGrid->clearData();
    m_billingGrid->setFixedRows(1);
    m_billingGrid->setFixedCols(0);
    applyDesign(*m_billingGrid, designs, *this);
    const int cols = m_billingGrid->cols();
    for (int c = 0; c < cols; ++c) {
        m_billingGrid->setFixedAlignment(c, FlexGrid::CenterCenter);
    }
    // The trailing column is zero-width, which hides it.
    m_billingGrid->setColWidth(cols - 1, 0);
    m_billingColumns.clear();
    // m_billingColumns holds the visible headings in grid order; issue returns values in this
    // order, so each value lands under its own heading.
    for (int c = 0; c + 1 < cols; ++c) {
        m_billingColumns << m_billingGrid->textMatrix(0, c);
    }
    // indexOf gives -1 when the type has no 摘要, and fillBillingGrid then widens every visible
    // column instead.
    m_summaryColumn = static_cast<int>(m_billingColumns.indexOf(QStringLiteral("摘要")));
    if (m_summaryColumn >= 0) {
        stretchSummaryColumn();
    }
}

// The summary column gets the grid's width in twips less every other column and 300. For example,
// a grid 9000 twips wide with 5000 taken by the others leaves 3700. The result can be zero or
// negative, which fillBillingGrid checks.
int ReceiptBookDetailWindow::stretchSummaryColumn()
{
    int others = 0;
    for (int c = 0; c < m_billingGrid->cols(); ++c) {
        others += c == m_summaryColumn ? 0 : m_billingGrid->colWidth(c);
    }
    const int width = m_billingGrid->width() * FlexGrid::TwipsPerPixel - others - 300;
    m_billingGrid->setColWidth(m_summaryColumn, width);
    return width;
}

void ReceiptBookDetailWindow::refresh()
{
    guarded(m_session.prompter(), [&] {
        const auto s = selection();
        if (!s) {
            return;
        }
        const auto type = m_detail.bookType(s->bookNumber);
        // An unknown book empties both the list and m_receipts, so a later click has no receipt to
        // index.
        if (!type) {
            m_receiptGrid->clearData();
            m_receipts.clear();
            m_session.prompter().message(QStringLiteral("未找到对应票据入库单"), {}, MsgIcon::None);
            return;
        }
        // Only non-fixed books have billing lines; the grid is rebuilt for this type's columns and
        // the old issue texts are cleared.
        if (!type->fixedValue) {
            setUpBillingGrid(type->billingColumns);
            for (QLineEdit *box : issueBoxes()) {
                box->clear();
            }
            showPanel(1);
        } else {
            m_cardKind->setText(QStringLiteral("定额") + type->kind);
            m_cardFaceValue->setText(type->faceValue.toPlainText() + QStringLiteral("元"));
            m_cardReceipt->clear();
            showPanel(2);
        }

        std::vector<ListedReceipt> receipts = m_detail.receipts(*s);
        const QColor writtenOff = backgroundOf(m_writtenOffKey);
        const QColor voucherTaken = backgroundOf(m_voucherTakenKey);
        const QColor voided = backgroundOf(m_voidedKey);
        // The list stays hidden while it is filled; the show inside and the one after guarded make
        // it visible again even after an early return or an error.
        m_receiptGrid->hide();
        std::vector<QStringList> rows;
        rows.reserve(receipts.size());
        for (size_t i = 0; i < receipts.size(); ++i) {
            const ListedReceipt &r = receipts[i];
            QString text = r.number;
            if (r.state == QStringLiteral("已使用") && !r.voucherState.isEmpty()) {
                text += QStringLiteral("  已使用") + r.voucherState;
            }
            rows.push_back({QString::number(i + 1), text});
        }
        m_receiptGrid->setDataRows(std::move(rows));
        // A number with its voucher state is never cut short.
        m_receiptGrid->fitColumnsToTexts(dataRowsFit(*m_receiptGrid));
        // Row i+1 skips the heading row and column 1 is the number column. Written-off and voided
        // receipts take their own colours; a receipt in use with no voucher state takes the
        // voucher-taken colour; any other state keeps the default background.
        for (size_t i = 0; i < receipts.size(); ++i) {
            const ListedReceipt &r = receipts[i];
            QColor colour;
            if (r.state == QStringLiteral("已核销")) {
                colour = writtenOff;
            } else if (r.state == QStringLiteral("已作废")) {
                colour = voided;
            } else if (r.state == QStringLiteral("已使用") && r.voucherState.isEmpty()) {
                colour = voucherTaken;
            }
            if (colour.isValid()) {
                m_receiptGrid->setCellBackColor(static_cast<int>(i) + 1, 1, colour);
            }
        }
        // Replaced only after the grid is filled, so m_receipts[i] always matches grid row i+1.
        m_receipts = std::move(receipts);
        m_receiptGrid->show();
    });
    m_receiptGrid->show();
}

void ReceiptBookDetailWindow::showDetailedList()
{
    guarded(m_session.prompter(), [&] {
        const auto s = selection();
        if (!s) {
            return;
        }
        m_detailedGrid->clearData();
        std::vector<QStringList> rows = m_detail.detailedRows(*s);
        // The sequence number goes in front to fill the 序 column.
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i].prepend(QString::number(i + 1));
        }
        m_detailedGrid->setDataRows(std::move(rows));
        m_detailedGrid->fitColumnsToTexts(dataRowsFit(*m_detailedGrid));
        showPanel(3);
    });
}

void ReceiptBookDetailWindow::closeDetailedList()
{
    m_detailedPanel->hide();
    if (m_front == 3) {
        // When the list was in front, whichever panel is left under it becomes the front: the card
        // if it is showing, otherwise the issue panel.
        m_front = m_faceValuePanel->isHidden() ? 1 : 2;
    }
}

void ReceiptBookDetailWindow::exportDetailedList()
{
    guarded(m_session.prompter(), [&] {
        ExportWindow *w = ExportWindow::instance(m_session.report(), this);
        const QString title = QStringLiteral("票据开票明细");
        w->titleBox()->setText(title);
        w->sheetNameBox()->setText(title);
        w->configure(m_detailedGrid, title, title);
        w->setSubtitle(QStringLiteral("票据本编号") + m_bookNumber->text());
        w->raise();
        w->showFor(this, true);
    });
    // Coming back from the export window activates this window again.
    activate();
}

void ReceiptBookDetailWindow::showClickedReceipt()
{
    // No record means the click selected no receipt row, so nothing changes.
    const auto record = m_receiptGrid->currentRecord(m_receipts.size());
    if (!record) {
        return;
    }
    const std::size_t index = *record;
    // While the card is in front, or under the detailed list, a click only puts the receipt number
    // on the card.
    if (m_front == 2 || (m_front == 3 && !m_faceValuePanel->isHidden())) {
        m_cardReceipt->setText(m_receipts[index].number);
        return;
    }
    guarded(m_session.prompter(), [&] {
        for (QLineEdit *box : issueBoxes()) {
            box->clear();
        }
        m_billingGrid->clearData();
        // The grid stays hidden while it is refilled and is shown again after guarded, even if the
        // read fails.
        m_billingGrid->hide();
        const auto issue = m_detail.issue(m_receipts[index].id, m_billingColumns);
        // A receipt with no billing lines leaves the boxes and the grid empty.
        if (issue) {
            m_payer->setText(issue->payer);
            m_issueDate->setText(issue->issueDate);
            m_total->setText(issue->total);
            m_issuingDepartment->setText(issue->department);
            m_issuer->setText(issue->issuer);
            fillBillingGrid(*issue);
        }
    });
    // An empty grid gets one blank row, so it never shows its headings alone.
    if (m_billingGrid->rows() <= m_billingGrid->fixedRows()) {
        m_billingGrid->addRow({});
    }
    m_billingGrid->show();
}

void ReceiptBookDetailWindow::fillBillingGrid(const ReceiptIssue &issue)
{
    const QFontMetrics metrics(m_billingGrid->font());
    // Widths are taken in twips, the unit of the grid's column widths.
    auto widthOf = [&](const QString &text) {
        return metrics.horizontalAdvance(text) * FlexGrid::TwipsPerPixel;
    };
    const int cols = m_billingGrid->cols();
    for (const QStringList &line : issue.lines) {
        m_billingGrid->addRow(line);
    }
    // Every column but the description, which takes the rest, and the hidden last.
    const auto widen = [&](int first, int last) {
        if (first <= last) {
            FlexGrid::ColumnFit fit = dataRowsFit(*m_billingGrid);
            fit.firstCol = first;
            fit.lastCol = last;
            m_billingGrid->fitColumnsToTexts(fit);
        }
    };
    if (m_summaryColumn < 0) {
        widen(0, cols - 2);
        return;
    }
    widen(0, m_summaryColumn - 1);
    widen(m_summaryColumn + 1, cols - 2);
    // The appended hidden column means the summary is never the last column, so this only guards
    // the indexing.
    if (m_summaryColumn + 1 >= cols) {
        return;
    }
    const int width = stretchSummaryColumn();
    // No positive width is left, so there is nothing to wrap against.
    if (width <= 0) {
        return;
    }
    // A long description wraps: its row grows to the lines it needs and half a line.
    const int lineHeight =
        metrics.boundingRect(QStringLiteral("涛")).height() * FlexGrid::TwipsPerPixel;
    for (int r = m_billingGrid->fixedRows(); r < m_billingGrid->rows(); ++r) {
        QString text = m_billingGrid->textMatrix(r, m_summaryColumn);
        // Text that fits the column less the 90-twip margin keeps its row height.
        if (widthOf(text) <= width - 90) {
            continue;
        }
        text.replace(QLatin1Char(','), QStringLiteral("，"));
        m_billingGrid->setTextMatrix(r, m_summaryColumn, text);
        const int textWidth = widthOf(text);
        // The line count rounds up: a text 2500 twips wide in a 1000-twip column needs 3 lines, so
        // its row becomes three and a half lines tall.
        const int lines = textWidth / width + (textWidth % width ? 1 : 0);
        if (lines > 1) {
            m_billingGrid->setRowHeight(r, lines * lineHeight + lineHeight / 2);
        }
    }
}

void ReceiptBookDetailWindow::exitWindow()
{
    // Leaving the window goes through UnloadWindow.
    UnloadWindow(this);
}

} // namespace fin
