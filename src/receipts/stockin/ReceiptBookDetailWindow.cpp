#include "receipts/stockin/ReceiptBookDetailWindow.h"

#include "app/WindowUtils.h"
#include "platform/FlexGrid.h"
#include "receipts/settings/SettingsUi.h"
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

using settingsui::place;

namespace {

// A column of a grid as its design describes it: alignment, heading and the
// blanks that give its width.
struct ColumnDesign
{
    int alignment;
    QString heading;
    int blanks;
};

// Sets up a grid from its design: per column the alignment, the heading and
// the blanks after it that give the width; headings aligned as their columns.
void applyDesign(FlexGrid &grid, const std::vector<ColumnDesign> &columns, const QWidget &window)
{
    const QFontMetrics metrics(window.font());
    grid.setCols(static_cast<int>(columns.size()));
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        const ColumnDesign &d = columns[c];
        grid.setTextMatrix(0, c, d.heading);
        grid.setColAlignment(c, d.alignment);
        grid.setFixedAlignment(c, d.alignment);
        const QString sized = d.heading + QString(d.blanks, QLatin1Char(' '));
        grid.setColWidth(c, metrics.horizontalAdvance(sized) * FlexGrid::TwipsPerPixel + 120);
    }
}

// The billing-line columns a type may show, with their design.
const std::vector<ColumnDesign> &billingDesigns()
{
    static const std::vector<ColumnDesign> designs = {
        {FlexGrid::CenterCenter, QStringLiteral("品名"), 23},
        {FlexGrid::LeftCenter, QStringLiteral("规格"), 5},
        {FlexGrid::LeftCenter, QStringLiteral("项目"), 5},
        {FlexGrid::LeftCenter, QStringLiteral("摘要"), 5},
        {FlexGrid::CenterCenter, QStringLiteral("单位"), 0},
        {FlexGrid::RightCenter, QStringLiteral("数量"), 2},
        {FlexGrid::RightCenter, QStringLiteral("单价"), 2},
        {FlexGrid::RightCenter, QStringLiteral("金额"), 6}};
    return designs;
}

// A date typed into a box, in the forms a clerk writes.
QDate dateOfText(const QString &text)
{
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
    return label->palette().color(QPalette::Window);
}

// The width a cell needs for text, in twips: the text, the margin of 90 twips
// the lists leave, and the padding the grid draws around a cell's text.
int cellWidthFor(const FlexGrid &grid, const QString &text)
{
    const int padding = grid.cellTextPadding();
    return (QFontMetrics(grid.font()).horizontalAdvance(text) + padding) * FlexGrid::TwipsPerPixel +
           90;
}

// Widens every column whose cells need more room; never narrows one.
void widenToFit(FlexGrid &grid)
{
    for (int c = 0; c < grid.cols(); ++c) {
        int width = grid.colWidth(c);
        for (int r = grid.fixedRows(); r < grid.rows(); ++r) {
            width = std::max(width, cellWidthFor(grid, grid.textMatrix(r, c)));
        }
        if (width > grid.colWidth(c)) {
            grid.setColWidth(c, width);
        }
    }
}

} // namespace

frm票据详细::frm票据详细(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_detail(session.db())
{
    setObjectName(QStringLiteral("frm票据详细"));
    setWindowTitle(QStringLiteral("票据详细"));
    setFixedSize(980, 624);
    buildControls();
}

void frm票据详细::buildControls()
{
    place<QLabel>(this, QStringLiteral("Label2"), {10, 10, 80, 24}, QStringLiteral("票据本编号"));
    Text1 = place<QLineEdit>(this, QStringLiteral("Text1"), {92, 8, 168, 26});
    place<QLabel>(this, QStringLiteral("Label3"), {10, 40, 120, 22}, QStringLiteral("票据列表"));
    MSFlexGrid3 = place<FlexGrid>(this, QStringLiteral("MSFlexGrid3"), {10, 64, 290, 444});
    applyDesign(*MSFlexGrid3,
                {{FlexGrid::General, QStringLiteral("序"), 2},
                 {FlexGrid::LeftCenter, QStringLiteral("票据编号"), 36}},
                *this);
    MSFlexGrid3->setFixedCols(1);
    MSFlexGrid3->setAlternatingRowColors(false);

    Shape1 = place<QFrame>(this, QStringLiteral("Shape1"), {10, 514, 290, 66});
    Shape1->setFrameShape(QFrame::Box);
    place<QLabel>(Shape1, QStringLiteral("Label1(14)"), {8, 4, 60, 22}, QStringLiteral("图例："));
    const struct
    {
        int index;
        const char *caption;
        QColor colour;
        QRect place;
    } legend[] = {{15, "已核销", QColor(255, 224, 192), {8, 32, 76, 24}},
                  {16, "凭证已获取", QColor(192, 255, 192), {92, 32, 96, 24}},
                  {17, "票据已作废", QColor(255, 255, 0), {196, 32, 86, 24}}};
    for (const auto &l : legend) {
        QLabel *label = place<QLabel>(Shape1, QStringLiteral("Label1(%1)").arg(l.index), l.place,
                                      QString::fromUtf8(l.caption));
        label->setAlignment(Qt::AlignCenter);
        label->setAutoFillBackground(true);
        QPalette p = label->palette();
        p.setColor(QPalette::Window, l.colour);
        label->setPalette(p);
        Label1[l.index] = label;
    }

    // The issue detail of a clicked receipt.
    Picture1 = place<QFrame>(this, QStringLiteral("Picture1"), {310, 8, 660, 404});
    Picture1->setFrameShape(QFrame::StyledPanel);
    Picture1->setAutoFillBackground(true);
    place<QLabel>(Picture1, QStringLiteral("Label4"), {8, 12, 100, 24},
                  QStringLiteral("付款人（单位）"));
    Text3[0] = place<QLineEdit>(Picture1, QStringLiteral("Text3(0)"), {110, 10, 300, 26});
    place<QLabel>(Picture1, QStringLiteral("Label5"), {424, 12, 70, 24},
                  QStringLiteral("开票日期"));
    Text3[1] = place<QLineEdit>(Picture1, QStringLiteral("Text3(1)"), {496, 10, 154, 26});
    MSFlexGrid1 = place<FlexGrid>(Picture1, QStringLiteral("MSFlexGrid1"), {8, 44, 644, 312});
    MSFlexGrid1->setWordWrap(true);
    place<QLabel>(Picture1, QStringLiteral("Label6"), {8, 368, 70, 24}, QStringLiteral("开票部门"));
    Text3[3] = place<QLineEdit>(Picture1, QStringLiteral("Text3(3)"), {76, 366, 190, 26});
    place<QLabel>(Picture1, QStringLiteral("Label7"), {280, 368, 56, 24}, QStringLiteral("开票人"));
    Text3[4] = place<QLineEdit>(Picture1, QStringLiteral("Text3(4)"), {334, 366, 110, 26});
    place<QLabel>(Picture1, QStringLiteral("Label8"), {458, 368, 70, 24},
                  QStringLiteral("合计金额"));
    Text3[2] = place<QLineEdit>(Picture1, QStringLiteral("Text3(2)"), {528, 366, 122, 26});
    for (QLineEdit *box : Text3) {
        box->setReadOnly(true);
    }

    // The face-value card of a fixed-value book.
    Picture2 = place<QFrame>(this, QStringLiteral("Picture2"), {310, 8, 660, 404});
    Picture2->setFrameShape(QFrame::StyledPanel);
    Picture2->setAutoFillBackground(true);
    Label1[10] = place<QLabel>(Picture2, QStringLiteral("Label1(10)"), {16, 12, 400, 28});
    QFont kindFont = Label1[10]->font();
    kindFont.setPointSizeF(kindFont.pointSizeF() * 1.4);
    Label1[10]->setFont(kindFont);
    Card = place<QFrame>(Picture2, QStringLiteral("Card"), {90, 70, 480, 260});
    Card->setFrameShape(QFrame::Box);
    Card->setLineWidth(2);
    Label1[13] = place<QLabel>(Card, QStringLiteral("Label1(13)"), {14, 10, 300, 28});
    Label1[12] = place<QLabel>(Card, QStringLiteral("Label1(12)"), {0, 70, 480, 120});
    Label1[12]->setAlignment(Qt::AlignCenter);
    QFont big = Label1[12]->font();
    big.setPointSizeF(big.pointSizeF() * 4);
    big.setBold(true);
    Label1[12]->setFont(big);
    Picture2->hide();

    // The query frame, under the panels.
    Frame1 = place<QGroupBox>(this, QStringLiteral("Frame1"), {310, 418, 660, 112},
                              QStringLiteral("查询范围设置"));
    const char *const options[] = {"全部",     "全部已开", "全部未开",
                                   "全部作废", "全部预开", "按开票日期"};
    for (int i = 0; i < 6; ++i) {
        const QRect r = i < 5 ? QRect(12 + i * 100, 24, 96, 24) : QRect(12, 58, 100, 24);
        Option1[i] = place<QRadioButton>(Frame1, QStringLiteral("Option1(%1)").arg(i), r,
                                         QString::fromUtf8(options[i]));
    }
    Option1[0]->setChecked(true);
    place<QLabel>(Frame1, QStringLiteral("Label9"), {118, 60, 20, 22}, QStringLiteral("从"));
    Text2[0] = place<QLineEdit>(Frame1, QStringLiteral("Text2(0)"), {140, 58, 110, 26});
    place<QLabel>(Frame1, QStringLiteral("Label10"), {258, 60, 20, 22}, QStringLiteral("至"));
    Text2[1] = place<QLineEdit>(Frame1, QStringLiteral("Text2(1)"), {280, 58, 110, 26});
    const QString today = m_session.clock().today().toString(QStringLiteral("yyyy-MM-dd"));
    Text2[0]->setText(today);
    Text2[1]->setText(today);
    Command2 = place<QPushButton>(Frame1, QStringLiteral("Command2"), {420, 56, 100, 30},
                                  QStringLiteral("刷新"));
    Command3 = place<QPushButton>(Frame1, QStringLiteral("Command3"), {530, 56, 118, 30},
                                  QStringLiteral("显示票据明细"));

    // The detailed list; taller than the other panels, it covers the query frame.
    Picture3 = place<QFrame>(this, QStringLiteral("Picture3"), {310, 8, 660, 522});
    Picture3->setFrameShape(QFrame::StyledPanel);
    Picture3->setAutoFillBackground(true);
    MSFlexGrid2 = place<FlexGrid>(Picture3, QStringLiteral("MSFlexGrid2"), {8, 8, 644, 464});
    applyDesign(*MSFlexGrid2,
                {{FlexGrid::LeftCenter, QStringLiteral("序"), 1},
                 {FlexGrid::LeftCenter, QStringLiteral("票据号码"), 2},
                 {FlexGrid::LeftCenter, QStringLiteral("付款人"), 15},
                 {FlexGrid::RightCenter, QStringLiteral("付款金额"), 0},
                 {FlexGrid::LeftCenter, QStringLiteral("开票日期"), 2},
                 {FlexGrid::LeftCenter, QStringLiteral("收款日期"), 2},
                 {FlexGrid::LeftCenter, QStringLiteral("收款部门"), 5},
                 {FlexGrid::LeftCenter, QStringLiteral("收款人"), 1},
                 {FlexGrid::LeftCenter, QStringLiteral("退票日期"), 2},
                 {FlexGrid::LeftCenter, QStringLiteral("作废日期"), 2},
                 {FlexGrid::LeftCenter, QStringLiteral("票据状态"), 12}},
                *this);
    MSFlexGrid2->setFixedCols(2);
    Command6 = place<QPushButton>(Picture3, QStringLiteral("Command6"), {436, 482, 100, 30},
                                  QStringLiteral("输出EXCEL"));
    Command4 = place<QPushButton>(Picture3, QStringLiteral("Command4"), {546, 482, 100, 30},
                                  QStringLiteral("关闭"));
    Picture3->hide();

    Command1 = place<QPushButton>(this, QStringLiteral("Command1"), {870, 540, 100, 30},
                                  QStringLiteral("退出"));
    for (QPushButton *b : {Command1, Command2, Command3, Command4, Command6}) {
        b->setAutoDefault(false);
    }

    StatusBar1 = place<QStatusBar>(this, QStringLiteral("StatusBar1"), {0, 596, 980, 28});
    StatusBar1->setSizeGripEnabled(false);
    for (const QString &text : {QStringLiteral("部门"), QStringLiteral("岗位"),
                                QStringLiteral("yyyy-MM-dd"), QStringLiteral("HH:mm")}) {
        auto *panel = new QLabel(text, StatusBar1);
        panel->setMinimumWidth(120);
        StatusBar1->addWidget(panel);
        if (text.startsWith(QLatin1Char('y')) || text.startsWith(QLatin1Char('H'))) {
            keepOnClock(panel, m_session.clock(), text); // the date and the time
        }
    }

    connect(Command1, &QPushButton::clicked, this, &frm票据详细::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frm票据详细::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frm票据详细::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &frm票据详细::Command4_Click);
    connect(Command6, &QPushButton::clicked, this, &frm票据详细::Command6_Click);
    connect(MSFlexGrid3, &FlexGrid::cellClicked, this, [this] { MSFlexGrid3_Click(); });
}

void frm票据详细::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        Form_Activate();
    }
}

void frm票据详细::Form_Activate()
{
    Command2_Click();
    if (MSFlexGrid1->cols() > 0) {
        MSFlexGrid1->setColWidth(MSFlexGrid1->cols() - 1, 0);
    }
}

std::optional<ReceiptSelection> frm票据详细::selection()
{
    ReceiptSelection s;
    s.bookNumber = Text1->text();
    const ReceiptFilter filters[] = {ReceiptFilter::All,       ReceiptFilter::Issued,
                                     ReceiptFilter::NotIssued, ReceiptFilter::Voided,
                                     ReceiptFilter::PreIssued, ReceiptFilter::ByIssueDate};
    for (int i = 0; i < 6; ++i) {
        if (Option1[i]->isChecked()) {
            s.filter = filters[i];
        }
    }
    if (s.filter == ReceiptFilter::ByIssueDate) {
        s.from = dateOfText(Text2[0]->text());
        s.to = dateOfText(Text2[1]->text());
        if (!s.from.isValid() || !s.to.isValid()) {
            m_session.prompter().message(QStringLiteral("你输入了非法日期"), {}, MsgIcon::None);
            return std::nullopt;
        }
    }
    return s;
}

void frm票据详细::showPanel(int panel)
{
    m_front = panel;
    QFrame *frame = panel == 1 ? Picture1 : panel == 2 ? Picture2 : Picture3;
    if (panel != 3) {
        (panel == 1 ? Picture2 : Picture1)->hide();
    }
    frame->show();
    frame->raise();
}

void frm票据详细::setUpBillingGrid(const QStringList &columns)
{
    std::vector<ColumnDesign> designs;
    for (const ColumnDesign &d : billingDesigns()) {
        if (columns.contains(d.heading)) {
            designs.push_back(d);
        }
    }
    // The last column is empty and hidden, as the design leaves it.
    designs.push_back({FlexGrid::LeftCenter, QString(), 0});
    MSFlexGrid1->clearData();
    MSFlexGrid1->setFixedRows(1);
    MSFlexGrid1->setFixedCols(0);
    applyDesign(*MSFlexGrid1, designs, *this);
    const int cols = MSFlexGrid1->cols();
    for (int c = 0; c < cols; ++c) {
        MSFlexGrid1->setFixedAlignment(c, FlexGrid::CenterCenter);
    }
    MSFlexGrid1->setColWidth(cols - 1, 0);
    m_billingColumns.clear();
    for (int c = 0; c + 1 < cols; ++c) {
        m_billingColumns << MSFlexGrid1->textMatrix(0, c);
    }
    m_summaryColumn = static_cast<int>(m_billingColumns.indexOf(QStringLiteral("摘要")));
    if (m_summaryColumn >= 0) {
        int others = 0;
        for (int c = 0; c < cols; ++c) {
            others += c == m_summaryColumn ? 0 : MSFlexGrid1->colWidth(c);
        }
        MSFlexGrid1->setColWidth(m_summaryColumn,
                                 MSFlexGrid1->width() * FlexGrid::TwipsPerPixel - others - 300);
    }
}

void frm票据详细::Command2_Click()
{
    guarded(m_session.prompter(), [&] {
        const auto s = selection();
        if (!s) {
            return;
        }
        const auto type = m_detail.bookType(s->bookNumber);
        if (!type) {
            MSFlexGrid3->clearData();
            m_receiptIds.clear();
            m_session.prompter().message(QStringLiteral("未找到对应票据入库单"), {}, MsgIcon::None);
            return;
        }
        if (!type->fixedValue) {
            setUpBillingGrid(type->billingColumns);
            for (QLineEdit *box : Text3) {
                box->clear();
            }
            showPanel(1);
        } else {
            Label1[10]->setText(QStringLiteral("定额") + type->kind);
            Label1[12]->setText(type->faceValue.toPlainText() + QStringLiteral("元"));
            Label1[13]->clear();
            showPanel(2);
        }

        const std::vector<ListedReceipt> receipts = m_detail.receipts(*s);
        const QColor writtenOff = backgroundOf(Label1[15]);
        const QColor voucherTaken = backgroundOf(Label1[16]);
        const QColor voided = backgroundOf(Label1[17]);
        MSFlexGrid3->hide();
        std::vector<QStringList> rows;
        rows.reserve(receipts.size());
        m_receiptIds.clear();
        for (size_t i = 0; i < receipts.size(); ++i) {
            const ListedReceipt &r = receipts[i];
            QString text = r.number;
            if (r.state == QStringLiteral("已使用") && !r.voucherState.isEmpty()) {
                text += QStringLiteral("  已使用") + r.voucherState;
            }
            rows.push_back({QString::number(i + 1), text});
            m_receiptIds.push_back(r.id);
        }
        MSFlexGrid3->setDataRows(std::move(rows));
        // A number with its voucher state is never cut short.
        widenToFit(*MSFlexGrid3);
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
                MSFlexGrid3->setCellBackColor(static_cast<int>(i) + 1, 1, colour);
            }
        }
        MSFlexGrid3->show();
    });
    MSFlexGrid3->show();
}

void frm票据详细::Command3_Click()
{
    guarded(m_session.prompter(), [&] {
        const auto s = selection();
        if (!s) {
            return;
        }
        MSFlexGrid2->clearData();
        std::vector<QStringList> rows = m_detail.detailedRows(*s);
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i].prepend(QString::number(i + 1));
        }
        MSFlexGrid2->setDataRows(std::move(rows));
        widenToFit(*MSFlexGrid2);
        showPanel(3);
    });
}

void frm票据详细::Command4_Click()
{
    Picture3->hide();
    if (m_front == 3) {
        m_front = Picture2->isHidden() ? 1 : 2;
    }
}

void frm票据详细::Command6_Click()
{
    guarded(m_session.prompter(), [&] {
        ExportWindow *w = ExportWindow::instance(m_session.report(), this);
        const QString title = QStringLiteral("票据开票明细");
        w->titleBox()->setText(title);
        w->sheetNameBox()->setText(title);
        w->configure(MSFlexGrid2, title, title);
        w->setSubtitle(QStringLiteral("票据本编号") + Text1->text());
        w->raise();
        w->showFor(this, true);
    });
    // Coming back from the export window activates this window again.
    Form_Activate();
}

void frm票据详细::MSFlexGrid3_Click()
{
    if (MSFlexGrid3->rows() <= MSFlexGrid3->fixedRows()) {
        return;
    }
    const int row = MSFlexGrid3->row();
    const QString cell = MSFlexGrid3->textMatrix(row, 1);
    const QString number = cell.left(cell.indexOf(QLatin1Char(' ')));
    if (m_front == 2 || (m_front == 3 && !Picture2->isHidden())) {
        Label1[13]->setText(number);
        return;
    }
    const int index = row - MSFlexGrid3->fixedRows();
    if (index < 0 || index >= static_cast<int>(m_receiptIds.size())) {
        return;
    }
    guarded(m_session.prompter(), [&] {
        for (QLineEdit *box : Text3) {
            box->clear();
        }
        MSFlexGrid1->clearData();
        MSFlexGrid1->hide();
        const auto issue = m_detail.issue(m_receiptIds[index], m_billingColumns);
        if (issue) {
            Text3[0]->setText(issue->payer);
            Text3[1]->setText(issue->issueDate);
            Text3[2]->setText(issue->total);
            Text3[3]->setText(issue->department);
            Text3[4]->setText(issue->issuer);
            fillBillingGrid(*issue);
        }
    });
    if (MSFlexGrid1->rows() <= MSFlexGrid1->fixedRows()) {
        MSFlexGrid1->addRow({});
    }
    MSFlexGrid1->show();
}

void frm票据详细::fillBillingGrid(const ReceiptIssue &issue)
{
    const QFontMetrics metrics(MSFlexGrid1->font());
    auto widthOf = [&](const QString &text) {
        return metrics.horizontalAdvance(text) * FlexGrid::TwipsPerPixel;
    };
    const int cols = MSFlexGrid1->cols();
    for (const QStringList &line : issue.lines) {
        MSFlexGrid1->addRow(line);
        for (int c = 0; c < static_cast<int>(line.size()) && c + 1 < cols; ++c) {
            const int wanted = cellWidthFor(*MSFlexGrid1, line[c]);
            if (c != m_summaryColumn && wanted > MSFlexGrid1->colWidth(c)) {
                MSFlexGrid1->setColWidth(c, wanted);
            }
        }
    }
    if (m_summaryColumn < 0 || m_summaryColumn + 1 >= cols) {
        return;
    }
    int others = 0;
    for (int c = 0; c < cols; ++c) {
        others += c == m_summaryColumn ? 0 : MSFlexGrid1->colWidth(c);
    }
    const int width = MSFlexGrid1->width() * FlexGrid::TwipsPerPixel - others - 300;
    MSFlexGrid1->setColWidth(m_summaryColumn, width);
    if (width <= 0) {
        return;
    }
    // A long description wraps: its row grows to the lines it needs and half a line.
    const int lineHeight =
        metrics.boundingRect(QStringLiteral("涛")).height() * FlexGrid::TwipsPerPixel;
    for (int r = MSFlexGrid1->fixedRows(); r < MSFlexGrid1->rows(); ++r) {
        QString text = MSFlexGrid1->textMatrix(r, m_summaryColumn);
        if (widthOf(text) <= width - 90) {
            continue;
        }
        text.replace(QLatin1Char(','), QStringLiteral("，"));
        MSFlexGrid1->setTextMatrix(r, m_summaryColumn, text);
        const int textWidth = widthOf(text);
        const int lines = textWidth / width + (textWidth % width ? 1 : 0);
        if (lines > 1) {
            MSFlexGrid1->setRowHeight(r, lines * lineHeight + lineHeight / 2);
        }
    }
}

void frm票据详细::Command1_Click()
{
    UnloadWindow(this);
}

} // namespace fin
