/*
 * The 票据注销处理 window, which picks written-off books and posts their tax deregistration through
 * TaxDeregistration. Choosing a type reloads the candidates into m_candidates and the grid, clears
 * the count and proposes a record number whose serial is kept in m_serial. Clicks tick or untick
 * rows, or tick a range from m_anchorRow, and the count box follows the ticks. Posting sends the
 * ticked books: on success they leave the list and the serial goes up by one; on a refusal the
 * refused book's row is selected and the message shown. Grid rows map to m_candidates by
 * subtracting the grid's fixed rows.
 */
#include "TaxDeregistrationWindow.h"

#include "TaxDeregistrationRecordsWindow.h"
#include "WriteOffUi.h"
#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "platform/paint/FlexGrid.h"
#include "platform/rules/TextRules.h"
#include "receipts/common/PostedText.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace fin {

using namespace writeoffui;

namespace {

const QString Remind = QStringLiteral("提醒");
// The trailing "|" leaves an untitled last column for the book ID that gridRow puts last, matching
// gridRow's 15 cells.
const QString GridFormat = QStringLiteral(
    "序|^选择|<票据本（箱）编号|<票据类型|<票据起始号码|<票据终止号码|>份数|<入库日期|"
    "<领用日期|领用部门|<领用人|<归还日期|<核销日期|<核销说明|");

// The cells of a book's grid row, numbered n.
QStringList gridRow(int n, const DeregistrationCandidate &c)
{
    // The 选择 cell starts blank; ticks are drawn into the tick column by showTickedRows and
    // showTick.
    return {QString::number(n),
            QString(),
            c.bookNumber,
            c.typeName,
            c.firstNumber,
            c.lastNumber,
            c.copies,
            dateTextIso(c.stockInDate),
            dateTextIso(c.requisitionDate),
            c.departmentName,
            c.recipientName,
            dateTextIso(c.returnDate),
            dateTextIso(c.writeOffDate),
            c.remark,
            QString::number(c.bookId)};
}

} // namespace

TaxDeregistrationWindow::TaxDeregistrationWindow(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_deregistration(session.db())
{
    setObjectName(QStringLiteral("frm票据税务注销处理"));
    setWindowTitle(QStringLiteral("票据注销处理"));
    resize(1000, 600);
    buildControls();
    // Maximised before load, so the first fit and width sharing see the maximised grid.
    maximiseInMdi(this);
    load();
}

// Returns fin::guarded's result; postDeregistration takes false to mean the posting call did not
// complete and stops.
bool TaxDeregistrationWindow::guarded(const std::function<void()> &work)
{
    return fin::guarded(m_session.prompter(), work);
}

void TaxDeregistrationWindow::buildControls()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 0);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("票据类型"), this));
    m_typeBox = newControl<QComboBox>(this, QStringLiteral("Combo1"));
    m_typeBox->setMinimumWidth(200);
    top->addWidget(m_typeBox);
    top->addStretch(1);
    outer->addLayout(top);
    outer->addWidget(new QLabel(QStringLiteral("已核销的票据（本）"), this));
    m_bookGrid = newControl<FlexGrid>(this, QStringLiteral("MSFlexGrid1"));
    applyFormat(*m_bookGrid, GridFormat);
    // The first four columns stay fixed while the rest scroll sideways; the book-ID column is
    // hidden at zero width.
    m_bookGrid->setFixedCols(4);
    m_bookGrid->setColWidth(ColBookId, 0);
    m_bookGrid->setItemDelegate(new CellColours(m_bookGrid, ColTick, {}));
    // Watches the grid's resizes so shareFreeWidth can re-share its width.
    m_bookGrid->installEventFilter(this);
    HookWheel(*m_bookGrid);
    outer->addWidget(m_bookGrid, 1);

    m_entryFrame = newControl<QGroupBox>(this, QStringLiteral("Frame1"));
    auto *form = new QGridLayout(m_entryFrame);
    m_numberBox = newControl<QLineEdit>(m_entryFrame, QStringLiteral("Text8"));
    m_datePicker = newDateBox(m_entryFrame, QStringLiteral("DTPicker1"));
    m_countBox = newControl<QLineEdit>(m_entryFrame, QStringLiteral("Text1"));
    // The count follows the ticked books.
    m_countBox->setReadOnly(true);
    m_remarkBox = newControl<QLineEdit>(m_entryFrame, QStringLiteral("Text2"));
    form->addWidget(new QLabel(QStringLiteral("注销记录编号"), m_entryFrame), 0, 0);
    form->addWidget(m_numberBox, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("税务注销日期"), m_entryFrame), 0, 2);
    form->addWidget(m_datePicker, 0, 3);
    form->addWidget(new QLabel(QStringLiteral("注销数量"), m_entryFrame), 0, 4);
    form->addWidget(m_countBox, 0, 5);
    form->addWidget(new QLabel(QStringLiteral("注销说明"), m_entryFrame), 1, 0);
    form->addWidget(m_remarkBox, 1, 1, 1, 5);
    outer->addWidget(m_entryFrame);

    m_post =
        newControl<QPushButton>(this, QStringLiteral("Command2"), QStringLiteral("注销处理确认"));
    m_records =
        newControl<QPushButton>(this, QStringLiteral("Command3"), QStringLiteral("注销记录查询"));
    m_exit = newControl<QPushButton>(this, QStringLiteral("Command4"), QStringLiteral("退出"));
    outer->addWidget(buttonStrip(this, {m_post, m_records}, m_exit));
    m_statusBar = newControl<QStatusBar>(this, QStringLiteral("StatusBar2"));
    m_statusBar->setSizeGripEnabled(false);
    const LoginContext &login = m_session.login();
    m_statusBar->addWidget(new QLabel(QStringLiteral("操作员 ") + login.UserName, m_statusBar));
    outer->addWidget(m_statusBar);

    connect(m_typeBox, &QComboBox::activated, this, [this] { chooseType(); });
    connect(m_bookGrid, &FlexGrid::cellClicked, this,
            [this](int row, int) { clickBook(row, QApplication::keyboardModifiers()); });
    trackTickAnchor(*m_bookGrid, m_anchorRow);
    connect(m_post, &QPushButton::clicked, this, [this] { postDeregistration(); });
    connect(m_records, &QPushButton::clicked, this, [this] { showRecords(); });
    connect(m_exit, &QPushButton::clicked, this, [this] { exitWindow(); });
}

void TaxDeregistrationWindow::load()
{
    m_datePicker->setDate(m_session.clock().today());
    guarded([&] {
        m_typeBox->clear();
        // 全部 at index 0 stands for every type; refreshBookList passes an empty code for it.
        m_typeBox->addItem(QStringLiteral("全部"));
        m_typeBox->addItems(m_deregistration.typeEntries());
        m_typeBox->setCurrentIndex(0);
        chooseType();
    });
}

bool TaxDeregistrationWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Re-shares on every grid resize, then lets the base class handle the event as usual.
    if (watched == m_bookGrid && event->type() == QEvent::Resize) {
        shareFreeWidth();
    }
    return QWidget::eventFilter(watched, event);
}

void TaxDeregistrationWindow::chooseType()
{
    if (m_typeBox->currentIndex() >= 0) {
        guarded([&] { refreshBookList(); });
    }
}

void TaxDeregistrationWindow::refreshBookList()
{
    BusyPointer busy;
    // For any other index the code is taken from the chosen "code name" entry.
    const QString type =
        m_typeBox->currentIndex() > 0 ? codeOfEntry(m_typeBox->currentText()) : QString();
    m_candidates.assign(m_deregistration.candidates(type));
    showCandidates();
    fitColumns();
    // The anchor restarts at the grid's current row, so a range tick after a reload starts from
    // there.
    m_anchorRow = m_bookGrid->row();
    m_countBox->clear();
    // Each reload proposes a fresh number, replacing any number typed before.
    const PrefixedNumber n = m_deregistration.proposeNumber();
    m_serial = n.serial;
    m_numberBox->setText(n.text());
}

void TaxDeregistrationWindow::fitColumns()
{
    const int first = 2;
    // Columns 2 to Cols - 2 leave out 序, 选择 and the last, book-ID column; with 15 columns that is
    // 2 to 13.
    const int last = m_bookGrid->cols() - 2;
    m_bookGrid->fitColumnsToTexts(
        {.firstCol = first, .lastCol = last, .marginTwips = 90, .setExactly = true});
    m_fitted.clear();
    for (int c = first; c <= last; ++c) {
        m_fitted.push_back(m_bookGrid->colWidth(c));
    }
    shareFreeWidth();
}

// Columns 2 to Cols - 2 share the grid's free width, each on top of the width
// its texts need, so that none ends in an ellipsis; a grid narrower than the
// texts scrolls sideways.
void TaxDeregistrationWindow::shareFreeWidth()
{
    const int first = 2;
    const int last = m_bookGrid->cols() - 2;
    // Skips sharing when no fit matches the current columns, as for a resize before the first fit.
    if (m_fitted.size() != static_cast<std::size_t>(last - first + 1)) {
        return;
    }
    int used = 0;
    for (int c = 0; c < m_bookGrid->cols(); ++c) {
        // used adds the fitted widths of the shared columns to the current widths of the others,
        // the zero-width ID column included.
        used += c >= first && c <= last ? m_fitted[c - first] : m_bookGrid->colWidth(c);
    }
    const int width = m_bookGrid->width() * FlexGrid::TwipsPerPixel;
    // The free width is split evenly less 40 twips, never below 0: a width of 15000 with 12000
    // used across 12 columns gives 3000 / 12 - 40 = 210 added to each.
    const int extra = std::max(0, (width - used) / (last - first + 1) - 40);
    for (int c = first; c <= last; ++c) {
        m_bookGrid->setColWidth(c, m_fitted[c - first] + extra);
    }
}

void TaxDeregistrationWindow::showCandidates()
{
    showTickedRows(*m_bookGrid, m_candidates, ColTick, gridRow);
}

const DeregistrationCandidate &TaxDeregistrationWindow::candidateAt(int row) const
{
    return m_candidates.at(row - m_bookGrid->fixedRows());
}

void TaxDeregistrationWindow::setTicked(int row, bool ticked)
{
    // Keeps the model and the grid's tick cell in step; both use the same row-to-index mapping.
    m_candidates.setTicked(row - m_bookGrid->fixedRows(), ticked);
    showTick(*m_bookGrid, row, ColTick, ticked);
}

void TaxDeregistrationWindow::countTicks()
{
    m_countBox->setText(QString::number(m_candidates.tickedIndexes().size()));
}

void TaxDeregistrationWindow::clickBook(int row, Qt::KeyboardModifiers modifiers)
{
    const int index = row - m_bookGrid->fixedRows();
    // Clicks on fixed rows or below the data map to no candidate and are ignored.
    if (!m_candidates.contains(index)) {
        return;
    }
    // A range click only ticks, never unticks, the rows between the anchor and the clicked row.
    if (ticksRange(modifiers)) {
        const auto [first, last] = rangeToTick(m_anchorRow, row, m_bookGrid->fixedRows());
        for (int r = first; r <= last; ++r) {
            setTicked(r, true);
        }
    } else {
        setTicked(row, !m_candidates.isTicked(index));
    }
    // Both kinds of click move the anchor to the clicked row.
    m_anchorRow = row;
    countTicks();
}

void TaxDeregistrationWindow::postDeregistration()
{
    Prompter &p = m_session.prompter();
    DeregistrationRequest request;
    std::vector<int> rows;
    for (int i : m_candidates.tickedIndexes()) {
        rows.push_back(i + m_bookGrid->fixedRows());
        request.books << m_candidates.at(i).bookNumber;
    }
    // Nothing ticked stops the posting before the confirmation is asked.
    if (rows.empty()) {
        p.message(QStringLiteral("您没有选择任何的票据本！"), {}, MsgIcon::None);
        return;
    }
    if (!p.ask(QStringLiteral("您确定当前选择的票据本要做税务注销处理吗？"), Remind,
               MsgIcon::Information)) {
        return;
    }
    // The number is checked only after confirmation, and surrounding spaces are trimmed before
    // use.
    request.number = m_numberBox->text().trimmed();
    if (request.number.isEmpty()) {
        p.info(QStringLiteral("请输入注销记录编号！"));
        m_numberBox->setFocus();
        return;
    }
    // The proposed serial goes along as 流水号 even when the number was typed over.
    request.serial = m_serial;
    request.date = m_datePicker->date();
    request.remark = m_remarkBox->text();
    request.operatorCode = m_session.login().UserCode;
    request.today = m_session.clock().today();
    DeregistrationResult result;
    // When the post call does not complete, the ticks, number and remark stay for another try.
    if (!guarded([&] { result = m_deregistration.post(request); })) {
        return;
    }
    if (result.status != DeregistrationResult::Posted) {
        // Selects the refused book's row; a NumberTaken result carries no book number, so then
        // only the message shows.
        for (int r : rows) {
            if (candidateAt(r).bookNumber == result.bookNumber) {
                m_bookGrid->setRow(r);
            }
        }
        p.message(result.message, {}, MsgIcon::None);
        return;
    }
    // The books deregistered leave the list; the others keep their order.
    m_candidates.removeTicked();
    showCandidates();
    m_anchorRow = m_bookGrid->row();
    m_countBox->clear();
    m_remarkBox->clear();
    // The next number is built locally from the serial plus one with an empty prefix, without
    // asking the database again.
    ++m_serial;
    m_numberBox->setText(PrefixedNumber{QString(), m_serial}.text());
    p.info(postedText(QStringLiteral("票据注销处理成功！"), QStringLiteral("注销记录编号"),
                      request.number, request.books),
           Remind);
}

void TaxDeregistrationWindow::showRecords()
{
    // Opens the one records window, or brings back the open one, beside this window.
    showDeregistrationRecords(m_session, this);
}

void TaxDeregistrationWindow::exitWindow()
{
    UnloadWindow(this);
}

} // namespace fin
