/*
 * The 票据注销记录 window, of which showDeregistrationRecords keeps at most one open, reusing it and
 * placing it beside the caller. The two date boxes start at the first and last day of the current
 * year. refreshList runs from the 刷新列表 button and from each activation; it reads that range's
 * records into m_recordRows and the left grid. A click on a record reads its books into the right
 * grid, and m_recordRows follows the grid's order, so the clicked row indexes it.
 */
#include "TaxDeregistrationRecordsWindow.h"

#include "WriteOffUi.h"
#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "platform/paint/FlexGrid.h"
#include "platform/rules/TextRules.h"
#include "report/ReportWindows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace fin {

using namespace writeoffui;

namespace {

// A function-local static QPointer, which turns null once the window is destroyed, so the next
// call creates a fresh one.
QPointer<TaxDeregistrationRecordsWindow> &theWindow()
{
    static QPointer<TaxDeregistrationRecordsWindow> window;
    return window;
}

} // namespace

TaxDeregistrationRecordsWindow::TaxDeregistrationRecordsWindow(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_deregistration(session.db())
{
    setObjectName(QStringLiteral("frm票据税务注销记录"));
    setWindowTitle(QStringLiteral("票据注销记录"));
    resize(900, 520);
    buildControls();
    load();
    // The constructor never fills the list; the first fill comes from this activation handler or
    // the refresh button.
    onBecomingActiveChild(this, [this] { refreshOnActivation(); });
}

void TaxDeregistrationRecordsWindow::buildControls()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 0);
    auto *dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("日期范围 从"), this));
    for (int i = 0; i < 2; ++i) {
        if (i == 1) {
            dates->addWidget(new QLabel(QStringLiteral("到"), this));
        }
        // The boxes are named Text1(0) and Text1(1), the first holding the start and the second
        // the end of the range.
        m_dateBoxes[i] = newControl<QLineEdit>(this, QStringLiteral("Text1(%1)").arg(i));
        m_dateBoxes[i]->setMaximumWidth(120);
        dates->addWidget(m_dateBoxes[i]);
    }
    dates->addStretch(1);
    outer->addLayout(dates);

    auto *panes = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("注销记录"), this));
    m_recordGrid = newControl<FlexGrid>(this, QStringLiteral("MSFlexGrid1"));
    // Every column is centred right after this, replacing any alignment the format string sets.
    applyFormat(*m_recordGrid, QStringLiteral("^序|<编号|<注销日期|<注销人|>注销数量"));
    m_recordGrid->setFixedCols(1);
    for (int c = 0; c < m_recordGrid->cols(); ++c) {
        m_recordGrid->setColAlignment(c, FlexGrid::CenterCenter);
    }
    HookWheel(*m_recordGrid);
    left->addWidget(m_recordGrid, 1);
    panes->addLayout(left, 2);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("注销记录明细"), this));
    m_lineGrid = newControl<FlexGrid>(this, QStringLiteral("MSFlexGrid2"));
    applyFormat(*m_lineGrid, QStringLiteral("^序  |<票据类型   |<票据本编号      |<入库时间   "
                                            "|^票据号码范围          |>注销份数  "));
    m_lineGrid->setFixedCols(1);
    for (int c = 0; c < m_lineGrid->cols(); ++c) {
        // Only column 5, 注销份数, is right-aligned; the rest are centred.
        m_lineGrid->setColAlignment(c, c == 5 ? FlexGrid::RightCenter : FlexGrid::CenterCenter);
    }
    HookWheel(*m_lineGrid);
    right->addWidget(m_lineGrid, 1);
    panes->addLayout(right, 3);
    outer->addLayout(panes, 1);

    auto *buttons = new QHBoxLayout;
    m_refresh =
        newControl<QPushButton>(this, QStringLiteral("Command1"), QStringLiteral("刷新列表"));
    m_exit = newControl<QPushButton>(this, QStringLiteral("Command3"), QStringLiteral("退出"));
    buttons->addStretch(1);
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_exit);
    outer->addLayout(buttons);
    m_statusBar = newControl<QStatusBar>(this, QStringLiteral("StatusBar2"));
    m_statusBar->setSizeGripEnabled(false);
    outer->addWidget(m_statusBar);

    connect(m_refresh, &QPushButton::clicked, this, [this] { refreshList(); });
    connect(m_exit, &QPushButton::clicked, this, [this] { exitWindow(); });
    connect(m_recordGrid, &FlexGrid::cellClicked, this, [this] { showClickedRecord(); });
}

void TaxDeregistrationRecordsWindow::load()
{
    CenterFormInMdi(this);
    // The default range is the whole current year by the session clock, written as year/01/01 to
    // year/12/31.
    const int year = m_session.clock().today().year();
    m_dateBoxes[0]->setText(QStringLiteral("%1/01/01").arg(year));
    m_dateBoxes[1]->setText(QStringLiteral("%1/12/31").arg(year));
}

void TaxDeregistrationRecordsWindow::refreshOnActivation()
{
    refreshList();
}

void TaxDeregistrationRecordsWindow::refreshList()
{
    QDate from;
    QDate to;
    // When the boxes don't give a valid range, the grids and m_recordRows stay as they were.
    if (!readDateRange(m_session.prompter(), m_dateBoxes[0], m_dateBoxes[1], from, to)) {
        return;
    }
    guarded(m_session.prompter(), [&] {
        std::vector<QStringList> rows;
        // m_recordRows is replaced only after records returns, so a failed read leaves the old
        // rows matching the grid.
        m_recordRows = m_deregistration.records(from, to);
        for (const DeregistrationRecordRow &r : m_recordRows) {
            // The row number is taken before the push, so rows count 1, 2, 3, and so on.
            rows.push_back({QString::number(rows.size() + 1), r.number, dateTextSlash(r.date),
                            r.operatorName, r.books});
        }
        m_recordGrid->setDataRows(std::move(rows));
        // Grown to the data rows' texts in the window's font; never narrowed.
        const QFont windowFont = font();
        // Fits columns 0 to 4 to the texts from row 1, with a margin of 150 twips.
        m_recordGrid->fitColumnsToTexts(
            {.lastCol = 4, .firstRow = 1, .marginTwips = 150, .font = &windowFont});
    });
}

void TaxDeregistrationRecordsWindow::showClickedRecord()
{
    // Without a valid index into m_recordRows the click changes nothing.
    const auto index = m_recordGrid->currentRecord(m_recordRows.size());
    if (!index) {
        return;
    }
    // The number is copied out first, so the read below doesn't depend on m_recordRows.
    const QString number = m_recordRows[*index].number;
    guarded(m_session.prompter(), [&] {
        std::vector<QStringList> rows;
        for (const DeregistrationRecordLine &l : m_deregistration.recordLines(number)) {
            // The number range shows as first-last, for example "0001-0050"; the stock-in date
            // uses ISO form.
            rows.push_back({QString::number(rows.size() + 1), l.typeName, l.bookNumber,
                            dateTextIso(l.stockInDate),
                            l.firstNumber + QLatin1Char('-') + l.lastNumber, l.copies});
        }
        m_lineGrid->setDataRows(std::move(rows));
        // Grown to the data rows' texts in the window's font; never narrowed.
        const QFont windowFont = font();
        // Fits columns 0 to 5 with a margin of 120 twips.
        m_lineGrid->fitColumnsToTexts(
            {.lastCol = 5, .firstRow = 1, .marginTwips = 120, .font = &windowFont});
    });
}

void TaxDeregistrationRecordsWindow::exitWindow()
{
    UnloadWindow(this);
}

TaxDeregistrationRecordsWindow *showDeregistrationRecords(Session &session, QWidget *caller)
{
    QPointer<TaxDeregistrationRecordsWindow> &w = theWindow();
    if (!w) {
        // Created without a parent; showBesideCaller places it beside the caller.
        w = new TaxDeregistrationRecordsWindow(session);
    }
    showBesideCaller(w, caller);
    return w;
}

} // namespace fin
