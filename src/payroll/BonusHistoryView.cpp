/*
 * Shows the bonus payouts already paid, in four grids. The date strip gives a range, and
 * findPayouts lists the payouts in it. Clicking a payout loads its sheets, and the view column or
 * a double click on a sheet opens its lines in a floating names panel. Show-roster loads the lines
 * of every listed sheet into a panel covering the frame, and export writes those lines out. The
 * rows behind each grid are kept in m_payouts, m_sheets and m_roster in grid order, so grid row n
 * maps to index n-1. One calendar serves both range boxes through m_calendarFor.
 */
#include "payroll/BonusHistoryView.h"

#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "payroll/BonusPrint.h"
#include "payroll/PayrollGrid.h"
#include "platform/paint/FlexGrid.h"
#include "platform/rules/TextRules.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace fin {

namespace {

// The last of the sheet grid's fifteen columns: BlueText draws it, and a click on it opens the
// sheet's lines.
const int ViewCol = 14;
// The names panel keeps its designed size (10665 by 7785 twips).
const QSize NamesPanelSize(711, 519);

// Short aliases so each alignment list in makeGrids reads one letter per column.
const int L = FlexGrid::LeftCenter;
const int R = FlexGrid::RightCenter;
const int C = FlexGrid::CenterCenter;
const int G = FlexGrid::General;

// Draws the cells of its column in blue.
class BlueText final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The highlighted text is set to blue as well, so the view column stays blue in a selected
    // row.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->palette.setColor(QPalette::Text, QColor(0, 0, 255));
        option->palette.setColor(QPalette::HighlightedText, QColor(0, 0, 255));
    }
};

// An invalid date, such as a Null approval date, shows as an empty cell.
QString dateText(const QDate &d)
{
    return d.isValid() ? dateTextIso(d) : QString();
}

QPushButton *closeImage(QWidget *parent, const QString &name)
{
    auto *b = newControl<QPushButton>(parent, name, QStringLiteral("×"));
    b->setFlat(true);
    b->setFixedSize(20, 20);
    return b;
}

// Heading label, grid and a row of buttons at the bottom right, with an
// optional close picture at the top right.
void layOutListPanel(QWidget *p, const QString &title, FlexGrid *grid, QPushButton *close,
                     std::initializer_list<QPushButton *> buttons)
{
    // The layout is installed on p itself, and the grid's stretch of 1 takes all spare height. The
    // button row is added only when buttons are given, so the payout panel gets just a heading and
    // its grid.
    auto *v = new QVBoxLayout(p);
    auto *head = new QHBoxLayout;
    head->addWidget(new QLabel(title, p));
    head->addStretch();
    if (close) {
        head->addWidget(close);
    }
    v->addLayout(head);
    v->addWidget(grid, 1);
    if (buttons.size() > 0) {
        auto *h = new QHBoxLayout;
        h->addStretch();
        for (QPushButton *b : buttons) {
            h->addWidget(b);
        }
        v->addLayout(h);
    }
}

} // namespace

BonusHistoryView::BonusHistoryView(Session &session, QWidget *window,
                                   std::function<QString(const QString &filter)> chooseWorkbook)
    : QFrame(window)
    , m_session(session)
    , m_window(window)
    , m_chooseWorkbook(std::move(chooseWorkbook))
{
    setObjectName(QStringLiteral("Picture4"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);

    // These two buttons must exist before buildDateStrip, which moves them into the strip.
    m_find = newControl<QPushButton>(this, QStringLiteral("Command8"), QStringLiteral("确定"));
    m_back = newControl<QPushButton>(this, QStringLiteral("Command9"), QStringLiteral("返回"));
    // The names panel exports nothing.
    auto *exportNames =
        newControl<QPushButton>(this, QStringLiteral("Command10"), QStringLiteral("导出"));
    exportNames->setEnabled(false);
    auto *closeNames =
        newControl<QPushButton>(this, QStringLiteral("Command11"), QStringLiteral("关闭"));
    auto *showRoster =
        newControl<QPushButton>(this, QStringLiteral("Command12"), QStringLiteral("查看详细"));
    auto *closeRoster =
        newControl<QPushButton>(this, QStringLiteral("Command13"), QStringLiteral("关闭"));
    auto *exportRosterButton =
        newControl<QPushButton>(this, QStringLiteral("Command14"), QStringLiteral("导出"));
    auto *rangeLabel =
        newControl<QLabel>(this, QStringLiteral("Label1(6)"), QStringLiteral("支付日期 从"));
    // The grids must exist before the panels below lay them out.
    makeGrids();

    // The payout list, for the window's left panel.
    m_payoutPanel = newPayrollPanel(this, QStringLiteral("Picture2"));
    layOutListPanel(m_payoutPanel, QStringLiteral("已支付列表"), m_payoutGrid, nullptr, {});

    // The sheet list, with the names and roster panels over it.
    layOutListPanel(this, QStringLiteral("奖金单列表"), m_sheetGrid, nullptr, {showRoster});
    m_namesPanel = newPayrollPanel(this, QStringLiteral("Picture5"));
    auto *closeNamesImage = closeImage(m_namesPanel, QStringLiteral("Image1"));
    layOutListPanel(m_namesPanel, QStringLiteral("奖金名单列表"), m_namesGrid, closeNamesImage,
                    {exportNames, closeNames});
    // The names panel keeps a fixed size and is only moved by placeNamesPanels. The roster panel
    // is resized to cover the whole frame.
    m_namesPanel->resize(NamesPanelSize);
    m_namesPanel->hide();
    m_rosterPanel = newPayrollPanel(this, QStringLiteral("Picture6"));
    auto *closeRosterImage = closeImage(m_rosterPanel, QStringLiteral("Image2"));
    layOutListPanel(m_rosterPanel, QStringLiteral("奖金名单列表"), m_rosterGrid, closeRosterImage,
                    {exportRosterButton, closeRoster});
    m_rosterPanel->hide();
    buildDateStrip(rangeLabel);

    // Each button passes its own index, so the shared calendar knows which range box to fill.
    for (int i = 0; i < 2; ++i) {
        connect(m_calendarButton[i], &QPushButton::clicked, this, [this, i] { toggleCalendar(i); });
    }
    connect(m_calendar, &QCalendarWidget::clicked, this, &BonusHistoryView::datePicked);
    connect(m_find, &QPushButton::clicked, this, &BonusHistoryView::findPayouts);
    connect(m_back, &QPushButton::clicked, this, &BonusHistoryView::backRequested);
    connect(closeNames, &QPushButton::clicked, m_namesPanel, &QWidget::hide);
    connect(closeNamesImage, &QPushButton::clicked, m_namesPanel, &QWidget::hide);
    connect(showRoster, &QPushButton::clicked, this, &BonusHistoryView::showRoster);
    connect(closeRoster, &QPushButton::clicked, m_rosterPanel, &QWidget::hide);
    connect(closeRosterImage, &QPushButton::clicked, m_rosterPanel, &QWidget::hide);
    connect(exportRosterButton, &QPushButton::clicked, this, &BonusHistoryView::exportRoster);
    // A single click on a payout loads its sheets. On a sheet, a double click in any column opens
    // its lines, but a single click does so only in the view column.
    connect(m_payoutGrid, &FlexGrid::cellClicked, this, &BonusHistoryView::showPayoutSheets);
    connect(m_sheetGrid, &FlexGrid::cellClicked, this, &BonusHistoryView::sheetClicked);
    connect(m_sheetGrid, &FlexGrid::cellDoubleClicked, this, &BonusHistoryView::showSheetNames);
}

// The payout, sheet, names and roster grids, each with one empty row.
void BonusHistoryView::makeGrids()
{
    m_payoutGrid = makePayrollGrid(this, "MSFlexGrid2",
                                   {QStringLiteral("序  "), QStringLiteral("发放编号            "),
                                    QStringLiteral("发放日期    "), QStringLiteral("经办人  "),
                                    QStringLiteral("支付方式")},
                                   {G, L, L, L, L});
    m_sheetGrid = makePayrollGrid(
        this, "MSFlexGrid3",
        {QStringLiteral("序  "), QStringLiteral("编号        "),
         QStringLiteral("标题                "), QStringLiteral("制单部门        "),
         QStringLiteral("日期        "), QStringLiteral("总金额      "), QStringLiteral("总人数"),
         QStringLiteral("奖金项目    "), QStringLiteral("经费渠道          "),
         QStringLiteral("额度        "), QStringLiteral("基数        "),
         QStringLiteral("计税方式    "), QStringLiteral("审批日期    "),
         QStringLiteral("科目名称            "), QStringLiteral("查看")},
        {G, L, L, L, L, R, R, G, L, R, R, L, L, L, C});
    // The delegate is parented to the grid, so it lives as long as the grid does.
    m_sheetGrid->setItemDelegateForColumn(ViewCol, new BlueText(m_sheetGrid));
    m_namesGrid =
        makePayrollGrid(this, "MSFlexGrid4",
                        {QStringLiteral("序  "), QStringLiteral("所在部门                "),
                         QStringLiteral("岗位                "), QStringLiteral("工号      "),
                         QStringLiteral("姓名      "), QStringLiteral("金额        ")},
                        {L, L, L, L, L, R});
    m_rosterGrid = makePayrollGrid(
        this, "MSFlexGrid5",
        {QStringLiteral("序  "), QStringLiteral("所在部门                "),
         QStringLiteral("岗位                "), QStringLiteral("员工类别  "),
         QStringLiteral("工号      "), QStringLiteral("姓名      "), QStringLiteral("金额        "),
         QStringLiteral("身份证                  ")},
        {L, L, L, L, L, L, R, L});
    for (FlexGrid *grid : {m_payoutGrid, m_sheetGrid, m_namesGrid, m_rosterGrid}) {
        grid->setRows(2); // the heading and one empty row until filled
    }
}

// The date strip, for the window's bottom bar, led by rangeLabel, and its calendar.
void BonusHistoryView::buildDateStrip(QLabel *rangeLabel)
{
    m_dateStrip = newPayrollPanel(this, QStringLiteral("Picture3"));
    auto *strip = new QHBoxLayout(m_dateStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    auto *to = new QLabel(QStringLiteral("至"), m_dateStrip);
    strip->addWidget(rangeLabel);
    for (int i = 0; i < 2; ++i) {
        m_rangeBox[i] = newControl<QLineEdit>(m_dateStrip, QStringLiteral("Text3(%1)").arg(i));
        // Each range box is just wide enough for a date written as 0000-00-00.
        m_rangeBox[i]->setFixedWidth(textBoxWidth(*m_rangeBox[i], QStringLiteral("0000-00-00")));
        m_calendarButton[i] = newControl<QPushButton>(
            m_dateStrip, QStringLiteral("Command7(%1)").arg(i), QStringLiteral("▾"));
        m_calendarButton[i]->setFixedWidth(22);
        // The 至 label sits between the first box's calendar button and the second box.
        if (i == 1) {
            strip->addWidget(to);
        }
        strip->addWidget(m_rangeBox[i]);
        strip->addWidget(m_calendarButton[i]);
    }
    strip->addWidget(m_find);
    strip->addWidget(m_back);
    // The bottom bar fits a 1024-pixel desk: these buttons may shrink to their
    // captions rather than keep the style's smallest button width.
    for (QPushButton *b : {m_find, m_back}) {
        // The 24 pixels leave room for the button frame around the caption.
        b->setMinimumWidth(QFontMetrics(b->font()).horizontalAdvance(b->text()) + 24);
    }

    // Over the whole window, by the range boxes.
    m_calendar = newControl<QCalendarWidget>(m_window, QStringLiteral("MonthView1"));
    m_calendar->hide();
}

void BonusHistoryView::setRange(const QDate &day)
{
    // Both boxes get the same day, so the range covers exactly that day.
    for (QLineEdit *box : m_rangeBox) {
        box->setText(dateTextIso(day));
    }
}

void BonusHistoryView::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Repositions the overlay panels on every resize, because they are placed by hand and not by a
    // layout.
    placeNamesPanels();
}

void BonusHistoryView::placeNamesPanels()
{
    const QSize inner = size();
    // The names panel sits left of centre and in the upper third. For example, a frame 1000 by 700
    // and a panel 711 by 519 give x = 289 / 2.5 = 115 and y = 181 / 3 = 60. A frame smaller than
    // the panel gives negative offsets.
    m_namesPanel->move(int((inner.width() - m_namesPanel->width()) / 2.5),
                       (inner.height() - m_namesPanel->height()) / 3);
    m_rosterPanel->setGeometry(0, 0, inner.width(), inner.height());
}

void BonusHistoryView::fillGrid(FlexGrid &grid, std::vector<QStringList> rows)
{
    // Replaces all data rows, then fits the columns in two passes. The first sets each aligned
    // column exactly to its texts with a 90-twip margin. The second applies dataTextFit's settings
    // on top.
    grid.setDataRows(std::move(rows));
    FlexGrid::ColumnFit fit;
    fit.paddingPixels = 0;
    fit.marginTwips = 90;
    fit.alignedOnly = true;
    fit.setExactly = true;
    grid.fitColumnsToTexts(fit);
    // That fit leaves a little less room than the view draws a data text in.
    FlexGrid::ColumnFit whole = dataTextFit(grid, 0, -1);
    whole.alignedOnly = true;
    grid.fitColumnsToTexts(whole);
}

void BonusHistoryView::toggleCalendar(int box)
{
    m_calendarFor = box;
    // A box that does not parse as a date leaves the calendar on its previous selection.
    const QDate typed = parseTypedDate(m_rangeBox[box]->text());
    if (typed.isValid()) {
        m_calendar->setSelectedDate(typed);
    }
    // Sizing comes first, because the placement below uses the calendar's width and height.
    m_calendar->adjustSize();
    QPushButton *button = m_calendarButton[box];
    const QPoint corner = button->mapTo(m_window, QPoint(button->width(), 0));
    // Puts the calendar's bottom-right corner at the button's top-right corner, so it opens above
    // the button. For example, a button of width 22 at (500, 700) and a calendar of 250 by 180
    // give a position of (272, 520).
    m_calendar->move(corner.x() - m_calendar->width(), corner.y() - m_calendar->height());
    // Toggles the calendar, so clicking either button while it is shown hides it, even though
    // m_calendarFor has already moved to that box.
    m_calendar->setVisible(m_calendar->isHidden());
    m_calendar->raise();
}

void BonusHistoryView::datePicked(const QDate &date)
{
    m_rangeBox[m_calendarFor]->setText(dateTextIso(date));
    m_calendar->hide();
}

void BonusHistoryView::findPayouts()
{
    guarded(m_session.prompter(), [&] {
        // A range box that does not parse gives an invalid date, so no payouts are listed and the
        // grid is emptied.
        std::vector<BonusPayoutRow> payouts = BonusHistory(m_session.db())
                                                  .payouts(parseTypedDate(m_rangeBox[0]->text()),
                                                           parseTypedDate(m_rangeBox[1]->text()));
        std::vector<QStringList> cells;
        for (const BonusPayoutRow &p : payouts) {
            // cells.size() + 1 is taken before the push, so numbering starts at 1.
            cells.push_back({QString::number(cells.size() + 1), p.number, dateText(p.date),
                             p.handler, p.method});
        }
        // Stored in grid order, so showPayoutSheets can map the clicked row back to a payout
        // number.
        m_payouts = std::move(payouts);
        fillGrid(*m_payoutGrid, std::move(cells));
    });
}

void BonusHistoryView::showPayoutSheets()
{
    // A grid holding only its heading row has nothing to pick.
    if (m_payoutGrid->rows() <= 1) {
        return;
    }
    // The empty row before the first search stands for no payout.
    const size_t row = size_t(m_payoutGrid->row()) - 1;
    const QString payout = row < m_payouts.size() ? m_payouts[row].number : QString();
    m_payoutGrid->setCol(0);
    guarded(m_session.prompter(), [&] {
        std::vector<BonusPaidSheetRow> sheets = BonusHistory(m_session.db()).sheets(payout);
        std::vector<QStringList> cells;
        for (const BonusPaidSheetRow &s : sheets) {
            cells.push_back({QString::number(cells.size() + 1), s.number, s.title, s.department,
                             dateText(s.date), s.total.text(), s.headCount, s.item, s.funding,
                             s.quota.text(), s.base.text(), s.taxation, dateText(s.approved),
                             s.account, QStringLiteral("查看")});
        }
        m_sheets = std::move(sheets);
        fillGrid(*m_sheetGrid, std::move(cells));
    });
}

void BonusHistoryView::sheetClicked()
{
    if (m_sheetGrid->rows() <= 1) {
        return;
    }
    if (m_sheetGrid->col() == ViewCol) {
        showSheetNames();
    }
    m_sheetGrid->setCol(0);
}

void BonusHistoryView::showSheetNames()
{
    if (m_sheetGrid->rows() <= 1) {
        return;
    }
    // Same mapping as the payout grid: a row without a stored sheet asks for an empty sheet
    // number.
    const size_t row = size_t(m_sheetGrid->row()) - 1;
    const QString sheet = row < m_sheets.size() ? m_sheets[row].number : QString();
    guarded(m_session.prompter(), [&] {
        std::vector<QStringList> cells;
        for (const BonusSheetLineRow &l : BonusHistory(m_session.db()).names(sheet)) {
            cells.push_back({QString::number(cells.size() + 1), l.department, l.post, l.employee,
                             l.name, l.amount.text()});
        }
        fillGrid(*m_namesGrid, std::move(cells));
        // Placed before it is shown, so its position matches the frame's current size.
        placeNamesPanels();
        m_namesPanel->show();
        m_namesPanel->raise();
    });
}

void BonusHistoryView::showRoster()
{
    if (m_sheetGrid->rows() <= 1) {
        return;
    }
    QStringList numbers;
    // Takes every sheet of the current payout, not only the selected one. Empty numbers are
    // skipped, and if none remain, roster runs no query.
    for (const BonusPaidSheetRow &s : m_sheets) {
        if (!s.number.isEmpty()) {
            numbers << s.number;
        }
    }
    guarded(m_session.prompter(), [&] {
        // Kept so that exportRoster writes exactly the lines shown.
        m_roster = BonusHistory(m_session.db()).roster(numbers);
        std::vector<QStringList> cells;
        for (const BonusSheetLineRow &l : m_roster) {
            cells.push_back({QString::number(cells.size() + 1), l.department, l.post, l.category,
                             l.employee, l.name, l.amount.text(), l.idCard});
        }
        fillGrid(*m_rosterGrid, std::move(cells));
        placeNamesPanels();
        m_rosterPanel->show();
        m_rosterPanel->raise();
    });
}

void BonusHistoryView::exportRoster()
{
    // Writes the lines last loaded by showRoster without querying again, to the path the chooser
    // returns for the xlsx filter.
    exportBonusRoster(m_session.report(), m_chooseWorkbook(QStringLiteral("Excel文件 (*.xlsx)")),
                      m_roster);
}

} // namespace fin
