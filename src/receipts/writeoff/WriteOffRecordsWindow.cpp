/*
 * A single shared window that lists the posted write-off records of one group, within a date range
 * and optionally for one department, and shows the books of the record clicked. refreshList fills
 * the left grid from WriteOffRecords::list and keeps those rows in m_recordRows. A click maps the
 * grid row back to that vector, loads the record's lines into m_lineGrid and m_lines, and keeps
 * its number in m_shownRecord, which turns on the preview. The preview draws one sheet read at
 * that moment, while printing goes through printoutOf, which reads the record again by its number.
 * showWriteOffRecords builds the window once and afterwards reuses it, updating its group and
 * preset department.
 */
#include "WriteOffRecordsWindow.h"

#include "WriteOff.h"
#include "WriteOffUi.h"
#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "platform/paint/FlexGrid.h"
#include "platform/rules/TextRules.h"
#include "receipts/stockin/StockInDialogs.h"
#include "report/PrintPreviewWindow.h"
#include "report/ReportWindows.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace fin {

using namespace writeoffui;

namespace {

// One text serves both as the preview's title tag and as the owner key set on it, so the two calls
// must match.
const QString PreviewTag = QStringLiteral("票据核销记录");
const QString RecordFormat =
    QStringLiteral("序  |<编号      |<核销日期|<核销部门|<核销人|>核销数量|>核销票面金额");
// Thirteen |-separated columns; 查看 is the last, at index 12, which ViewColumn names.
const QString LineFormat = QStringLiteral(
    "^序  |<票据类型   |<票据本编号      |<入库时间   |^票据号码范围          |>核销份数  "
    "|>开票份数  |>作废份数  |>未用份数  |>预开份数  |>预开金额合计  |>开票金额合计|查看");
constexpr int ViewColumn = 12;

// Holds the one open window. The QPointer turns null once the window is deleted, and
// showWriteOffRecords then builds a fresh one.
QPointer<WriteOffRecordsWindow> &theWindow()
{
    static QPointer<WriteOffRecordsWindow> window;
    return window;
}

// The record and its books, read again by its number.
WriteOffRecordSheet loadSheet(Session &session, const QString &number)
{
    WriteOffRecords records(session.db());
    WriteOffRecordSheet sheet;
    // A number with no record row still yields a sheet: it holds just the number and whatever
    // lines exist, and nothing fails.
    if (const auto header = records.find(number)) {
        sheet.header = *header;
    } else {
        sheet.header.number = number;
    }
    sheet.lines = records.lines(number);
    // The footer's print date comes from the session clock, not the system clock.
    sheet.printDate = session.clock().today();
    return sheet;
}

} // namespace

WriteOffRecordsWindow::WriteOffRecordsWindow(Session &session, int groupId, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_records(session.db())
    , m_groupId(groupId)
{
    setObjectName(QStringLiteral("frm票据核销记录"));
    setWindowTitle(QStringLiteral("票据核销记录"));
    resize(1000, 600);
    buildControls();
    // Fills the departments and the default dates. The grid stays empty until activate runs
    // refreshList.
    load();
    // Each time the window becomes the active child, activate applies the preset department and
    // refreshes the list.
    onBecomingActiveChild(this, [this] { activate(); });
}

bool WriteOffRecordsWindow::guarded(const std::function<void()> &work)
{
    return fin::guarded(m_session.prompter(), work);
}

void WriteOffRecordsWindow::buildControls()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 0);
    auto *panes = new QHBoxLayout;
    outer->addLayout(panes, 1);
    QWidget *left = buildRecordPane();
    panes->addWidget(left);
    panes->addLayout(buildLinePane(), 1);
    outer->addWidget(buildButtonBar());

    // One calendar, a child of the left pane, serves both date boxes. It starts hidden, and
    // toggleCalendar maps box positions into that pane.
    m_calendar = newControl<QCalendarWidget>(left, QStringLiteral("MonthView1"));
    m_calendar->resize(m_calendar->sizeHint());
    m_calendar->hide();

    connect(m_departmentFilter, &QCheckBox::clicked, this, [this] { toggleDepartmentFilter(); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { refreshList(); });
    connect(m_preview, &QPushButton::clicked, this, [this] { previewRecord(); });
    connect(m_exit, &QPushButton::clicked, this, [this] { exitWindow(); });
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate d) { takeCalendarDate(d); });
    // The click's row and column are ignored; showClickedRecord reads the grid's current row
    // instead.
    connect(m_recordGrid, &FlexGrid::cellClicked, this, [this] { showClickedRecord(); });
    connect(m_lineGrid, &FlexGrid::cellClicked, this,
            [this](int row, int col) { clickLine(row, col); });
}

// The records on the left, with the filter under them.
QWidget *WriteOffRecordsWindow::buildRecordPane()
{
    auto *left = newControl<QWidget>(this, QStringLiteral("Picture1(0)"));
    // Twips are converted to pixels by FlexGrid's ratio. If that ratio were 15, this would give
    // 303 px by integer division.
    left->setFixedWidth(4545 / FlexGrid::TwipsPerPixel);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(
        newControl<QLabel>(left, QStringLiteral("Label1(0)"), QStringLiteral("核销记录")));
    m_recordGrid = newControl<FlexGrid>(left, QStringLiteral("MSFlexGrid1"));
    applyFormat(*m_recordGrid, RecordFormat);
    m_recordGrid->setFixedCols(1);
    HookWheel(*m_recordGrid);
    leftLayout->addWidget(m_recordGrid, 1);

    leftLayout->addWidget(buildFilterPanel(left));
    return left;
}

// The date range and the department the records are chosen by.
QWidget *WriteOffRecordsWindow::buildFilterPanel(QWidget *left)
{
    m_filterPanel = newControl<QWidget>(left, QStringLiteral("Picture2"));
    auto *filter = new QVBoxLayout(m_filterPanel);
    filter->setContentsMargins(0, 4, 0, 4);
    auto *dates = new QHBoxLayout;
    dates->addWidget(newControl<QLabel>(m_filterPanel, QStringLiteral("Label1(1)"),
                                        QStringLiteral("日期范围 从")));
    // Two date boxes, each with its calendar button, and 到 placed between them. Each button
    // captures its index, so toggleCalendar knows which box to fill.
    for (int i = 0; i < 2; ++i) {
        if (i == 1) {
            dates->addWidget(newControl<QLabel>(m_filterPanel, QStringLiteral("Label1(2)"),
                                                QStringLiteral("到")));
        }
        m_dateBoxes[i] = newControl<QLineEdit>(m_filterPanel, QStringLiteral("Text1(%1)").arg(i));
        m_calendarButtons[i] =
            newControl<QToolButton>(m_filterPanel, QStringLiteral("Command5(%1)").arg(i));
        m_calendarButtons[i]->setArrowType(Qt::DownArrow);
        dates->addWidget(m_dateBoxes[i], 1);
        dates->addWidget(m_calendarButtons[i]);
        connect(m_calendarButtons[i], &QToolButton::clicked, this,
                [this, i] { toggleCalendar(i); });
    }
    filter->addLayout(dates);
    auto *department = new QHBoxLayout;
    m_departmentFilter =
        newControl<QCheckBox>(m_filterPanel, QStringLiteral("Check1"), QStringLiteral("选择部门"));
    m_departmentBox = newControl<QComboBox>(m_filterPanel, QStringLiteral("Combo1"));
    // Stays disabled until the department switch is ticked; see toggleDepartmentFilter.
    m_departmentBox->setEnabled(false);
    department->addWidget(m_departmentFilter);
    department->addWidget(m_departmentBox, 1);
    filter->addLayout(department);
    return m_filterPanel;
}

// The chosen record's books.
QLayout *WriteOffRecordsWindow::buildLinePane()
{
    auto *right = new QVBoxLayout;
    right->addWidget(
        newControl<QLabel>(this, QStringLiteral("Label1(3)"), QStringLiteral("核销记录明细")));
    m_lineGrid = newControl<FlexGrid>(this, QStringLiteral("MSFlexGrid2"));
    applyFormat(*m_lineGrid, LineFormat);
    m_lineGrid->setFixedCols(1);
    for (int c = 0; c < m_lineGrid->cols(); ++c) {
        m_lineGrid->setColAlignment(c, c == 5 || c == 7 ? FlexGrid::RightCenter
                                                        : FlexGrid::CenterCenter);
    }
    HookWheel(*m_lineGrid);
    right->addWidget(m_lineGrid, 1);
    return right;
}

QWidget *WriteOffRecordsWindow::buildButtonBar()
{
    auto *bottom = newControl<QWidget>(this, QStringLiteral("Picture1(1)"));
    bottom->setFixedHeight(495 / FlexGrid::TwipsPerPixel);
    auto *buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_refresh =
        newControl<QPushButton>(bottom, QStringLiteral("Command1"), QStringLiteral("刷新列表"));
    m_preview =
        newControl<QPushButton>(bottom, QStringLiteral("Command2"), QStringLiteral("核销清单预览"));
    m_print =
        newControl<QPushButton>(bottom, QStringLiteral("Command4"), QStringLiteral("打印核销清单"));
    m_exit = newControl<QPushButton>(bottom, QStringLiteral("Command3"), QStringLiteral("退出"));
    // Stays off until a record is clicked, because previewing needs m_shownRecord.
    m_preview->setEnabled(false);
    // The list prints from the preview window.
    m_print->setEnabled(false);
    buttons->addStretch(1);
    for (QPushButton *b : {m_refresh, m_preview, m_print, m_exit}) {
        buttons->addWidget(b);
    }
    return bottom;
}

void WriteOffRecordsWindow::load()
{
    guarded([&] { loadDepartments(); });
    // The range defaults to the whole current year by the session clock, written as
    // year/month/day.
    const int year = m_session.clock().today().year();
    m_dateBoxes[0]->setText(QStringLiteral("%1/01/01").arg(year));
    m_dateBoxes[1]->setText(QStringLiteral("%1/12/31").arg(year));
}

void WriteOffRecordsWindow::loadDepartments()
{
    m_departmentBox->clear();
    m_departmentCodes.clear();
    // Remembers which group the departments belong to, so setGroupId reloads them only when the
    // group changes.
    m_departmentsOf = m_groupId;
    // Names and codes are appended in step, so a combo index is also an index into
    // m_departmentCodes.
    for (const ManagedDepartment &d : ReceiptWriteOff(m_session.db()).departments(m_groupId)) {
        m_departmentBox->addItem(d.name);
        m_departmentCodes << d.code;
    }
    // No department is left selected, so a ticked filter makes refreshList ask for one.
    m_departmentBox->setCurrentIndex(-1);
}

void WriteOffRecordsWindow::setGroupId(int groupId)
{
    m_groupId = groupId;
    if (m_departmentsOf != groupId) {
        guarded([&] { loadDepartments(); });
    }
}

void WriteOffRecordsWindow::tickDepartmentSwitch()
{
    // setChecked does not emit clicked, so the combo's enable step is called directly here.
    m_departmentFilter->setChecked(true);
    toggleDepartmentFilter();
}

void WriteOffRecordsWindow::activate()
{
    // The preset code is selected only if the current group lists it. The switch is ticked either
    // way, so an unknown code leaves the filter on with the earlier selection, or with none, in
    // which case refreshList asks for a department.
    if (!m_presetDepartment.isEmpty()) {
        const int index = static_cast<int>(m_departmentCodes.indexOf(m_presetDepartment));
        if (index >= 0) {
            m_departmentBox->setCurrentIndex(index);
        }
        tickDepartmentSwitch();
    }
    refreshList();
}

void WriteOffRecordsWindow::toggleDepartmentFilter()
{
    m_departmentBox->setEnabled(m_departmentFilter->isChecked());
}

void WriteOffRecordsWindow::refreshList()
{
    Prompter &p = m_session.prompter();
    // A ticked filter with nothing chosen stops here with a message, before any query runs.
    if (m_departmentFilter->isChecked() && m_departmentBox->currentIndex() < 0) {
        p.message(QStringLiteral("请选择部门"), {}, MsgIcon::None);
        return;
    }
    QDate from;
    QDate to;
    // readDateRange fills from and to; a false result ends the refresh with nothing changed.
    if (!readDateRange(p, m_dateBoxes[0], m_dateBoxes[1], from, to)) {
        return;
    }
    // An unticked switch passes an empty code, which list reads as every department.
    const QString department = m_departmentFilter->isChecked()
                                   ? m_departmentCodes.value(m_departmentBox->currentIndex())
                                   : QString();
    guarded([&] {
        m_recordRows = m_records.list(m_groupId, department, from, to);
        std::vector<QStringList> rows;
        for (const WriteOffRecordRow &r : m_recordRows) {
            // Row numbers start at 1 and follow the list's order by record number.
            rows.push_back({QString::number(rows.size() + 1), r.number, dateTextSlash(r.date),
                            r.departmentName, r.operatorName, r.books, r.issuedAmount.toText()});
        }
        m_recordGrid->setDataRows(std::move(rows));
        // Grown to the data rows' texts in the window's font; never narrowed.
        const QFont windowFont = font();
        // Column fitting stops at column 4, and row 0 is skipped.
        m_recordGrid->fitColumnsToTexts(
            {.lastCol = 4, .firstRow = 1, .marginTwips = 150, .font = &windowFont});
        // The detail and its preview belong to the record clicked next.
        m_lineGrid->clearData();
        m_shownRecord.clear();
        m_preview->setEnabled(false);
    });
}

void WriteOffRecordsWindow::toggleCalendar(int index)
{
    // Remembers which box the calendar serves; takeCalendarDate writes the chosen date back to it.
    m_calendarFor = index;
    QLineEdit *box = m_dateBoxes[index];
    const QPoint boxTop = box->mapTo(m_calendar->parentWidget(), QPoint(0, 0));
    // For the first box the calendar's left edge lines up with the box; for the second its right
    // edge does. The calendar opens above the box, clamped at 0: a box top at y 120 with a
    // calendar 190 px high gives y 0, not -70.
    const int x = index == 0 ? boxTop.x() : boxTop.x() + box->width() - m_calendar->width();
    m_calendar->move(std::max(0, x), std::max(0, boxTop.y() - m_calendar->height()));
    // Unreadable text leaves the calendar's current selection as it was.
    const QDate d = parseTypedDate(box->text());
    if (d.isValid()) {
        m_calendar->setSelectedDate(d);
    }
    // Toggles, so a second press on either button hides the calendar, though it has already been
    // moved.
    m_calendar->setVisible(!m_calendar->isVisible());
    m_calendar->raise();
}

void WriteOffRecordsWindow::takeCalendarDate(const QDate &date)
{
    // Any value below 0 means no box has been chosen yet, so only hiding happens.
    if (m_calendarFor >= 0) {
        m_dateBoxes[m_calendarFor]->setText(dateTextSlash(date));
    }
    m_calendar->hide();
}

void WriteOffRecordsWindow::showClickedRecord()
{
    // With only fixed rows shown there is no record to open.
    if (m_recordGrid->rows() <= m_recordGrid->fixedRows()) {
        return;
    }
    // Grid rows follow m_recordRows in order, after the fixed rows. For example, row 3 with 1
    // fixed row gives index 2, the third record.
    const auto index = static_cast<size_t>(m_recordGrid->row() - m_recordGrid->fixedRows());
    if (index >= m_recordRows.size()) {
        return;
    }
    // The number is copied before the load, so the lambda does not depend on m_recordRows staying
    // unchanged.
    const QString number = m_recordRows[index].number;
    guarded([&] {
        m_lines = m_records.lines(number);
        std::vector<QStringList> rows;
        for (const WriteOffRecordLine &l : m_lines) {
            rows.push_back({QString::number(rows.size() + 1), l.typeName, l.bookNumber,
                            dateTextIso(l.stockInDate),
                            l.firstNumber + QLatin1Char('-') + l.lastNumber, l.copies, l.issued,
                            l.voided, l.unused, l.unpaid, lineAmountText(l.unpaidAmount),
                            lineAmountText(l.issuedAmount), QStringLiteral("…")});
        }
        m_lineGrid->setDataRows(std::move(rows));
        // Grown to the data rows' texts in the window's font; never narrowed.
        const QFont windowFont = font();
        m_lineGrid->fitColumnsToTexts(
            {.lastCol = -1, .firstRow = 1, .marginTwips = 120, .font = &windowFont});
        // Set only after the lines load, so a throw earlier leaves m_shownRecord and the preview
        // button as they were.
        m_shownRecord = number;
        m_preview->setEnabled(true);
    });
}

void WriteOffRecordsWindow::clickLine(int row, int col)
{
    // Clicks on the heading row or in an empty grid are ignored.
    if (m_lineGrid->rows() <= m_lineGrid->fixedRows() || row < m_lineGrid->fixedRows()) {
        return;
    }
    if (col == ViewColumn) {
        // Lines were placed in m_lines order, so the row less the fixed rows indexes that vector.
        const auto index = static_cast<size_t>(row - m_lineGrid->fixedRows());
        if (index >= m_lines.size()) {
            return;
        }
        const QString book = m_lines[index].bookNumber;
        showReceiptBookDetail(m_session, book, this);
    }
}

// The drawing holds a reference to the session and a copy of the number, and it reloads the sheet
// each time it draws. The session must therefore outlive it.
PageDrawing WriteOffRecordsWindow::printoutOf(Session &session, const QString &number)
{
    return [&session, number](PageSurface &page) {
        drawWriteOffRecordPrintout(page, loadSheet(session, number));
    };
}

void WriteOffRecordsWindow::previewRecord()
{
    if (m_shownRecord.isEmpty()) {
        return;
    }
    guarded([&] {
        // The preview draws this sheet, captured by value and loaded once. The printout handed
        // over below loads the record again by its number.
        const WriteOffRecordSheet sheet = loadSheet(m_session, m_shownRecord);
        PrintPreviewWindow *preview =
            showPrintPreview(m_session.report(), this, PreviewTag, [sheet](PageSurface &page) {
                drawWriteOffRecordPreview(page, sheet);
            });
        // Gives the preview this window and the printout drawing, under the same tag the preview
        // was opened with.
        preview->setOwner(PreviewTag, this, printoutOf(m_session, m_shownRecord));
    });
}

void WriteOffRecordsWindow::printRecord()
{
    if (m_shownRecord.isEmpty()) {
        return;
    }
    // Print failures are caught here as std::exception and shown with their text, outside guarded.
    try {
        runPrintJob(this, m_session.prompter(), printoutOf(m_session, m_shownRecord));
    } catch (const std::exception &e) {
        m_session.prompter().info(QStringLiteral("打印失败：") + QString::fromUtf8(e.what()));
    }
}

void WriteOffRecordsWindow::exitWindow()
{
    UnloadWindow(this);
}

WriteOffRecordsWindow *showWriteOffRecords(Session &session, int groupId,
                                           const QString &departmentCode, QWidget *caller)
{
    QPointer<WriteOffRecordsWindow> &w = theWindow();
    if (!w) {
        // The first call builds the window with no parent; later calls reuse it.
        w = new WriteOffRecordsWindow(session, groupId);
    } else {
        // A reused window keeps its filters and dates; only the group changes, and departments
        // reload when it differs.
        w->setGroupId(groupId);
    }
    // An empty code leaves any earlier preset and the switch state as they were.
    if (!departmentCode.isEmpty()) {
        w->setPresetDepartment(departmentCode);
        w->tickDepartmentSwitch();
    }
    showBesideCaller(w, caller);
    return w;
}

} // namespace fin
