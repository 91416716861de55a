/*
 * Runs the receipt write-off window. The operator picks a manager group, then a department from a
 * filtered drop-down and optionally a type, ticks books in the grid, and posts them as one
 * write-off record. The book rows live in m_books, which holds the ticks that the totals, printout
 * and request are built from; the grid only shows them, and grid rows map to entries by
 * subtracting the fixed rows. Choosing a group resets the department, the books and the totals. A
 * reload of the books proposes a new record number from the 字 prefix, and a successful post drops
 * the posted books and moves the serial on.
 */
#include "WriteOffWindow.h"

#include "DepartmentDropDown.h"
#include "WriteOffForm.h"
#include "WriteOffRecordsWindow.h"
#include "WriteOffUi.h"
#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "platform/base/Prompter.h"
#include "platform/paint/FlexGrid.h"
#include "platform/paint/PageSurface.h"
#include "platform/rules/TextRules.h"
#include "receipts/common/PostedText.h"
#include "receipts/stockin/StockInDialogs.h"
#include "report/PrintJob.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace fin {

using namespace writeoffui;

namespace {

// The headings stop at 查看; gridRow also returns the book's line id as a last cell, which
// buildBookList hides with a zero width.
const QString GridFormat = QStringLiteral(
    "序  |^选择|<票据本（箱）编号|<票据类型|<领用日期|<票据起始号码|<票据终止号码|>份数|>已开票数|"
    ">作废数|>未用数|>开票金额合计|>未收款数|>未收款金额合计|>核销数|>通过数|^查看|");

// A read-only, unfocusable coloured box used as a legend; the colours given to it in buildBookList
// are the same ones the CellColours rules use for the unused and approved columns.
QLineEdit *legend(QWidget *parent, const QString &name, const QString &text, const QColor &colour)
{
    auto *box = newControl<QLineEdit>(parent, name, text);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    box->setAlignment(Qt::AlignCenter);
    box->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: white; }").arg(colour.name()));
    box->setFixedWidth(110);
    return box;
}

// The cells of a book's grid row, numbered n.
QStringList gridRow(int n, const WriteOffBookRow &b)
{
    // The tick cell is left empty here because showTickedRows fills it from the entry. listSheet
    // also calls this function, passing a grid row as n, but it copies only the columns from
    // ColBook on, so the 序 cell it gets does not matter.
    const BookCounts &c = b.counts;
    return {QString::number(n),
            QString(),
            b.bookNumber,
            b.typeName,
            dateTextIso(b.requisitionDate),
            b.firstNumber,
            b.lastNumber,
            b.copies,
            QString::number(c.issued),
            QString::number(c.voided),
            QString::number(c.unused),
            c.issuedAmount.text(),
            QString::number(c.unpaid),
            c.unpaidAmount.text(),
            QString::number(c.writtenOff),
            QString::number(b.approved),
            QStringLiteral("…"),
            QString::number(b.lineId)};
}

} // namespace

WriteOffWindow::WriteOffWindow(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_writeOff(session.db())
{
    setObjectName(QStringLiteral("frm票据核销"));
    setWindowTitle(QStringLiteral("票据核销"));
    resize(1100, 640);
    buildControls();
    // The one-shot filter is installed before the window is first shown, so that first Show
    // maximises it.
    maximiseInMdi(this);
    // load needs the status bar, form and grid made by buildControls.
    load();
}

bool WriteOffWindow::guarded(const std::function<void()> &work)
{
    return fin::guarded(m_session.prompter(), work);
}

void WriteOffWindow::buildControls()
{
    auto *outer = new QVBoxLayout(this);
    // The list runs to 45 twips of the window's inner edges.
    outer->setContentsMargins(3, 6, 3, 0);
    outer->addLayout(buildChoiceRow());
    buildBookList(outer);

    m_form = new WriteOffForm(this);
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(m_form);
    centred->addStretch(1);
    outer->addLayout(centred);

    m_printList =
        newControl<QPushButton>(this, QStringLiteral("Command1"), QStringLiteral("打印核销处理单"));
    m_post =
        newControl<QPushButton>(this, QStringLiteral("Command2"), QStringLiteral("核销处理确认"));
    m_records =
        newControl<QPushButton>(this, QStringLiteral("Command3"), QStringLiteral("核销记录查询"));
    m_exit = newControl<QPushButton>(this, QStringLiteral("Command4"), QStringLiteral("退出"));
    outer->addWidget(buttonStrip(this, {m_printList, m_post, m_records}, m_exit));

    m_statusBar = newControl<QStatusBar>(this, QStringLiteral("StatusBar1"));
    m_statusBar->setSizeGripEnabled(false);
    outer->addWidget(m_statusBar);

    // The department list drops down under the department box.
    m_departmentList = new DepartmentDropDown(this);

    // connectControls runs last because it connects every control created above, including the
    // drop-down and the prefix panel's button.
    buildPrefixPanel();
    connectControls();
}

// The group, department and type chosen, with the ticks and 编辑字 beside them.
QLayout *WriteOffWindow::buildChoiceRow()
{
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("票据管理组"), this));
    m_groupBox = newControl<QComboBox>(this, QStringLiteral("Combo3"));
    m_groupBox->setMinimumWidth(150);
    top->addWidget(m_groupBox);
    top->addWidget(new QLabel(QStringLiteral("部门"), this));
    m_departmentBox = newControl<QLineEdit>(this, QStringLiteral("Text10"));
    m_departmentBox->setMinimumWidth(180);
    top->addWidget(m_departmentBox);
    m_dropDepartments = newControl<QToolButton>(this, QStringLiteral("Command6"));
    m_dropDepartments->setArrowType(Qt::DownArrow);
    top->addWidget(m_dropDepartments);
    top->addSpacing(8);
    top->addWidget(new QLabel(QStringLiteral("票据类型"), this));
    m_typeBox = newControl<QComboBox>(this, QStringLiteral("Combo1"));
    m_typeBox->setMinimumWidth(150);
    top->addWidget(m_typeBox);
    m_usedUpOnly =
        newControl<QCheckBox>(this, QStringLiteral("Check4"), QStringLiteral("已使用完"));
    m_tickAll = newControl<QCheckBox>(this, QStringLiteral("Check5"), QStringLiteral("全选"));
    m_editPrefix =
        newControl<QPushButton>(this, QStringLiteral("Command5"), QStringLiteral("编辑字"));
    top->addWidget(m_usedUpOnly);
    top->addWidget(m_tickAll);
    top->addWidget(m_editPrefix);
    top->addStretch(1);
    return top;
}

// The books taken out, under their caption with the colour legends.
void WriteOffWindow::buildBookList(QVBoxLayout *outer)
{
    // The colour legends stand on the list's caption line, at its right end, so
    // that the window fits the desk's opening width.
    auto *caption = new QHBoxLayout;
    caption->addWidget(new QLabel(QStringLiteral("领用的票据（本）"), this));
    caption->addStretch(1);
    caption->addWidget(legend(this, QStringLiteral("Text11"), QStringLiteral("票据未使用数"),
                              QColor(43, 141, 201)));
    caption->addWidget(legend(this, QStringLiteral("Text12"), QStringLiteral("凭证审核通过数"),
                              QColor(0, 128, 0)));
    outer->addLayout(caption);
    m_bookGrid = newControl<FlexGrid>(this, QStringLiteral("MSFlexGrid1"));
    applyFormat(*m_bookGrid, GridFormat);
    m_bookGrid->setFixedCols(4);
    m_bookGrid->setColWidth(ColLineId, 0);
    // A ticked tick cell gets TickColour. Unused and approved counts other than 0 get the legend
    // colours with white text.
    m_bookGrid->setItemDelegate(
        new CellColours(m_bookGrid, ColTick,
                        {{ColUnused, QColor(43, 141, 201)}, {ColApproved, QColor(0, 128, 0)}}));
    outer->addWidget(m_bookGrid, 1);
}

// The panel that edits the record number's 字.
void WriteOffWindow::buildPrefixPanel()
{
    // A child of the window outside any layout, so that editPrefix can place it freely under the
    // 编辑字 button; it starts hidden.
    m_prefixPanel = newControl<QFrame>(this, QStringLiteral("Picture1"));
    m_prefixPanel->setFrameShape(QFrame::Box);
    m_prefixPanel->setAutoFillBackground(true);
    auto *prefix = new QHBoxLayout(m_prefixPanel);
    prefix->addWidget(new QLabel(QStringLiteral("字"), m_prefixPanel));
    m_prefixBox = newControl<QLineEdit>(m_prefixPanel, QStringLiteral("Text9"));
    prefix->addWidget(m_prefixBox);
    m_applyPrefix =
        newControl<QPushButton>(m_prefixPanel, QStringLiteral("Command7"), QStringLiteral("确定"));
    prefix->addWidget(m_applyPrefix);
    m_prefixPanel->resize(240, 44);
    m_prefixPanel->hide();
}

void WriteOffWindow::connectControls()
{
    // activated is emitted only for the user's choice, so the combos filled in code (loadGroups,
    // chooseGroup) do not run these handlers.
    connect(m_groupBox, &QComboBox::activated, this, &WriteOffWindow::chooseGroup);
    connect(m_typeBox, &QComboBox::activated, this, &WriteOffWindow::chooseType);
    // Ticking 已使用完 reloads the list through the same handler as a type change.
    connect(m_usedUpOnly, &QCheckBox::clicked, this, &WriteOffWindow::chooseType);
    connect(m_tickAll, &QCheckBox::clicked, this, &WriteOffWindow::tickAll);
    connect(m_dropDepartments, &QToolButton::clicked, this, &WriteOffWindow::toggleDepartmentList);
    connect(m_departmentBox, &QLineEdit::textChanged, this, &WriteOffWindow::filterDepartments);
    connect(m_departmentList, &DepartmentDropDown::taken, this, &WriteOffWindow::takeDepartment);
    connect(m_editPrefix, &QPushButton::clicked, this, &WriteOffWindow::editPrefix);
    connect(m_applyPrefix, &QPushButton::clicked, this, &WriteOffWindow::applyPrefix);
    connect(m_printList, &QPushButton::clicked, this, &WriteOffWindow::printList);
    connect(m_post, &QPushButton::clicked, this, &WriteOffWindow::postWriteOff);
    connect(m_records, &QPushButton::clicked, this, &WriteOffWindow::showRecords);
    connect(m_exit, &QPushButton::clicked, this, &WriteOffWindow::exitWindow);
    connect(m_bookGrid, &FlexGrid::cellClicked, this,
            [this](int row, int col) { clickBook(row, col, QApplication::keyboardModifiers()); });
    trackTickAnchor(*m_bookGrid, m_anchorRow);
    HookWheel(*m_bookGrid);
}

void WriteOffWindow::load()
{
    const LoginContext &login = m_session.login();
    const QStringList panels = {QStringLiteral("操作员"), login.UserName,
                                QStringLiteral("部门"),   login.DeptName,
                                QStringLiteral("岗位"),   login.PostName};
    for (int i = 0; i < panels.size(); ++i) {
        // Labels and values alternate; the values, at odd indexes, get a leading space.
        auto *panel = new QLabel(i % 2 ? QLatin1Char(' ') + panels[i] : panels[i], m_statusBar);
        panel->setObjectName(QStringLiteral("StatusBar1(%1)").arg(i + 1));
        m_statusBar->addWidget(panel);
    }
    // The current date and the current time, each a panel of its own.
    const QString formats[] = {QStringLiteral("yyyy-MM-dd"), QStringLiteral("HH:mm")};
    for (int i = 0; i < 2; ++i) {
        auto *clock = new QLabel(m_statusBar);
        // The clock panels are numbered on after the six text panels, as StatusBar1(7) and
        // StatusBar1(8); keepOnClock keeps them showing the session clock's date and time.
        clock->setObjectName(QStringLiteral("StatusBar1(%1)").arg(panels.size() + i + 1));
        m_statusBar->addPermanentWidget(clock);
        keepOnClock(clock, m_session.clock(), formats[i]);
    }

    m_form->setDate(m_session.clock().today());
    m_form->setReason(QStringLiteral("已用完"));
    m_bookGrid->clearData();
    m_books.clear();
    guarded([&] { loadGroups(); });
    // When chooseOnlyEntry selects an entry, chooseGroup loads it as if the operator had picked
    // it.
    if (chooseOnlyEntry(*m_groupBox)) {
        chooseGroup();
    }
}

void WriteOffWindow::loadGroups()
{
    m_groupBox->clear();
    // Each item's data is the group id, which chooseGroup reads back.
    for (const WriteOffGroup &g : m_writeOff.groups(m_session.login().PostCode)) {
        m_groupBox->addItem(g.name, g.id);
    }
    // No group is current until the operator chooses one; chooseGroup and toggleDepartmentList
    // both check for the resulting index -1.
    m_groupBox->setCurrentIndex(-1);
}

void WriteOffWindow::chooseGroup()
{
    if (m_groupBox->currentIndex() < 0) {
        return;
    }
    guarded([&] {
        m_groupId = m_groupBox->currentData().toInt();
        m_typeBox->clear();
        // Index 0 (全部) stands for no type filter; refreshBookList passes an empty type for it.
        m_typeBox->addItem(QStringLiteral("全部"));
        m_typeBox->addItems(m_writeOff.typeNames(m_groupId));
        m_typeBox->setCurrentIndex(0);
        // The list shows the group's books only: another group starts with no
        // department taken.
        m_departmentCode.clear();
        m_departmentEntry.clear();
        m_departmentBox->clear();
        m_bookGrid->clearData();
        m_books.clear();
        m_tickAll->setChecked(false);
        m_form->clearTotals();
        loadDepartments({});
    });
}

void WriteOffWindow::loadDepartments(const QString &filter)
{
    m_departmentList->clear();
    // m_groupId 0 means no group has been chosen yet, and the list stays empty.
    if (m_groupId == 0) {
        return;
    }
    m_departmentList->fill(m_writeOff.departments(m_groupId, filter));
}

void WriteOffWindow::chooseType()
{
    // Without a department there is no book list to reload, so the change waits until a department
    // is taken.
    if (!m_departmentCode.isEmpty()) {
        guarded([&] { refreshBookList(); });
    }
}

void WriteOffWindow::toggleDepartmentList()
{
    if (m_groupBox->currentIndex() < 0) {
        m_session.prompter().info(QStringLiteral("请先选择票据管理组！"), SystemTitle);
        m_groupBox->setFocus();
        return;
    }
    // Clearing the box also runs filterDepartments through textChanged, which resets
    // m_departmentEntry and reloads the full list. Toggling the visibility lets a second click
    // close the list.
    m_departmentBox->clear();
    guarded([&] { loadDepartments({}); });
    m_departmentList->dropUnder(m_departmentBox);
    m_departmentList->setVisible(!m_departmentList->isVisible());
}

void WriteOffWindow::filterDepartments()
{
    const QString text = m_departmentBox->text();
    if (text.isEmpty()) {
        m_departmentEntry.clear();
        guarded([&] { loadDepartments({}); });
        return;
    }
    // Once a department is taken, m_departmentEntry holds its text. The setText in takeDepartment
    // fires textChanged, and this return keeps that text from being used as a filter. The box has
    // to be emptied before typing filters again.
    if (!m_departmentEntry.isEmpty()) {
        return;
    }
    guarded([&] { loadDepartments(text); });
    if (!m_departmentList->isEmpty()) {
        m_departmentList->dropUnder(m_departmentBox);
        m_departmentList->show();
    } else {
        m_departmentList->hide();
    }
}

void WriteOffWindow::takeDepartment()
{
    const std::optional<ManagedDepartment> department = m_departmentList->currentDepartment();
    if (!department) {
        return;
    }
    // The box shows the entry text, while m_departmentCode keeps the bare code that the queries
    // use.
    m_departmentEntry = entryText(department->code, department->name);
    m_departmentBox->setText(m_departmentEntry);
    m_departmentCode = department->code;
    // The code is set on the line above first, because refreshBookList reads it.
    guarded([&] { refreshBookList(); });
    m_departmentList->hide();
}

void WriteOffWindow::editPrefix()
{
    // The panel sits one pixel under the button, with the point mapped into window coordinates
    // because the panel is a child of the window.
    m_prefixPanel->move(m_editPrefix->mapTo(this, QPoint(0, m_editPrefix->height() + 1)));
    m_prefixPanel->show();
    m_prefixPanel->raise();
    m_prefixBox->setFocus();
    m_prefixBox->selectAll();
}

void WriteOffWindow::applyPrefix()
{
    // Redraws the number with the prefix as typed; the serial stays as it was.
    showNumber();
    m_prefixPanel->hide();
}

void WriteOffWindow::showNumber()
{
    // With a serial above 0 the number is the prefix and serial in the form PrefixedNumber::text
    // gives them; otherwise only the prefix text is shown.
    m_form->setNumber(m_serial > 0 ? PrefixedNumber{m_prefixBox->text(), m_serial}.text()
                                   : m_prefixBox->text());
}

void WriteOffWindow::proposeNumber()
{
    // The logic proposes the number for the typed prefix, and the prefix it returns replaces the
    // box's text.
    const PrefixedNumber n = m_writeOff.proposeNumber(m_prefixBox->text());
    m_prefixBox->setText(n.prefix);
    m_serial = n.serial;
    showNumber();
}

void WriteOffWindow::refreshBookList()
{
    BusyPointer busy;
    const QString type = m_typeBox->currentIndex() > 0 ? m_typeBox->currentText() : QString();
    // assign lists every book unticked, so the 全选 box is unticked to match.
    m_books.assign(m_writeOff.books(m_groupId, m_departmentCode, type, m_usedUpOnly->isChecked()));
    m_tickAll->setChecked(false);
    // Updates stay off while the rows are filled and the columns fitted, and are turned back on
    // afterwards.
    m_bookGrid->setUpdatesEnabled(false);
    showBooks();
    // Each column as wide as its heading and texts need and no wider, so that
    // the counts at the right end stay in view on a 1024-pixel desk. The
    // printed list places its columns from these widths.
    m_bookGrid->fitColumnsToTexts({.firstCol = 0,
                                   .lastCol = ColView,
                                   .marginTwips = FlexGrid::TwipsPerPixel,
                                   .headingsInHeaderFont = true,
                                   .setExactly = true});
    m_bookGrid->setUpdatesEnabled(true);
    // After a refill the anchor is the grid's current row, so a range tick never starts from a row
    // of the old list.
    m_anchorRow = m_bookGrid->row();
    m_form->clearTotals();
    // Every reload proposes a fresh number for the current prefix.
    proposeNumber();
}

void WriteOffWindow::showBooks()
{
    showTickedRows(*m_bookGrid, m_books, ColTick, gridRow);
}

const WriteOffBookRow &WriteOffWindow::bookAt(int row) const
{
    // Grid rows include the fixed heading rows, so subtracting fixedRows gives the m_books index.
    // For example, with one fixed row, grid row 3 is entry 2. An index outside the list throws
    // std::out_of_range from vector::at.
    return m_books.at(row - m_bookGrid->fixedRows());
}

bool WriteOffWindow::isTicked(int row) const
{
    return m_books.isTicked(row - m_bookGrid->fixedRows());
}

std::vector<int> WriteOffWindow::tickedRows() const
{
    std::vector<int> out;
    for (int i : m_books.tickedIndexes()) {
        out.push_back(i + m_bookGrid->fixedRows());
    }
    return out;
}

std::vector<WriteOffBookRow> WriteOffWindow::tickedBooks() const
{
    std::vector<WriteOffBookRow> out;
    for (int r : tickedRows()) {
        out.push_back(bookAt(r));
    }
    return out;
}

void WriteOffWindow::setTicked(int row, bool ticked)
{
    m_books.setTicked(row - m_bookGrid->fixedRows(), ticked);
    // The entry and the grid cell are set together, so the ticks that the totals and the request
    // use match what is shown.
    showTick(*m_bookGrid, row, ColTick, ticked);
}

// The totals always follow the ticked books.
void WriteOffWindow::showTotals()
{
    const std::vector<WriteOffBookRow> books = tickedBooks();
    m_form->showTotals(static_cast<int>(books.size()), totalOf(books));
}

void WriteOffWindow::clickBook(int row, int col, Qt::KeyboardModifiers modifiers)
{
    // Clicks on heading rows or below the last book do nothing.
    if (!m_books.contains(row - m_bookGrid->fixedRows())) {
        return;
    }
    if (ticksRange(modifiers)) {
        // A range click only ticks and never unticks. The anchor moves to the clicked row so the
        // next range runs on from it.
        const auto [first, last] = rangeToTick(m_anchorRow, row, m_bookGrid->fixedRows());
        for (int r = first; r <= last; ++r) {
            setTicked(r, true);
        }
        m_anchorRow = row;
        showTotals();
        return;
    }
    m_anchorRow = row;
    // Clicks in the columns after 通过数 never change a tick; only 查看 opens the book's detail.
    if (col > ColApproved) {
        if (col == ColView) {
            showBookDetail();
        }
        return;
    }
    setTicked(row, !isTicked(row));
    showTotals();
}

void WriteOffWindow::tickAll()
{
    const bool all = m_tickAll->isChecked();
    // Unticking 全选 unticks every book, so the box works both ways.
    for (int r = m_bookGrid->fixedRows(); r < m_bookGrid->rows(); ++r) {
        setTicked(r, all);
    }
    showTotals();
}

void WriteOffWindow::showBookDetail()
{
    // The click that reached here has already made this row current.
    const int row = m_bookGrid->row();
    if (row < m_bookGrid->fixedRows() || row >= m_bookGrid->rows()) {
        return;
    }
    const QString book = bookAt(row).bookNumber;
    if (!book.isEmpty()) {
        showReceiptBookDetail(m_session, book, this);
    }
}

WriteOffListSheet WriteOffWindow::listSheet() const
{
    WriteOffListSheet s;
    s.department = m_departmentEntry;
    s.date = m_form->date();
    s.number = m_form->number();
    double left = 0;
    // Columns from ColBook to ColUnpaidAmount are printed, twelve in all. Each column's left edge
    // is the sum of the widths of every grid column before it, including 序 and 选择, so the printout
    // follows the grid's layout. For example, if columns 0 and 1 are 40 and 30 wide, the book
    // column starts at 70.
    for (int c = 0; c <= ColUnpaidAmount; ++c) {
        if (c >= ColBook) {
            s.columnLeft[c - ColBook] = left;
            s.headings[c - ColBook] = m_bookGrid->textMatrix(0, c);
        }
        left += m_bookGrid->colWidth(c);
    }
    for (int r : tickedRows()) {
        // The cells are rebuilt from the book entry rather than read from the grid.
        const QStringList cells = gridRow(r, bookAt(r));
        std::array<QString, 12> row;
        for (int c = ColBook; c <= ColUnpaidAmount; ++c) {
            row[c - ColBook] = cells[c];
        }
        s.rows.push_back(row);
    }
    s.totals = m_form->printedTotals();
    s.printDate = m_session.clock().today();
    return s;
}

void WriteOffWindow::printList()
{
    const WriteOffListSheet sheet = listSheet();
    try {
        // The list is printed in landscape. An exception from printing is shown as a message
        // instead of leaving the handler.
        runPrintJob(
            this, m_session.prompter(), [&](PageSurface &page) { drawWriteOffList(page, sheet); },
            QPageLayout::Landscape);
    } catch (const std::exception &e) {
        m_session.prompter().info(QStringLiteral("打印失败：") + QString::fromUtf8(e.what()));
    }
}

void WriteOffWindow::postWriteOff()
{
    const std::vector<int> rows = tickedRows();
    // With nothing ticked, posting does nothing and shows no message.
    if (rows.empty()) {
        return;
    }
    Prompter &p = m_session.prompter();
    const WriteOffOptions options = m_form->options();
    // Each void option needs its own confirmation. If unpaid books are not to be voided, any
    // ticked book still holding unpaid receipts stops the post, and that book is made the current
    // row.
    if (options.voidBlanks &&
        !p.ask(QStringLiteral("是否确认剩余票据做作废处理？"), SystemTitle, MsgIcon::Warning)) {
        return;
    }
    if (options.voidUnpaid) {
        if (!p.ask(QStringLiteral("是否确认未收款票据做作废处理？"), SystemTitle,
                   MsgIcon::Warning)) {
            return;
        }
    } else {
        for (int r : rows) {
            if (bookAt(r).holdsUnpaid()) {
                m_bookGrid->setRow(r);
                m_bookGrid->setCol(0);
                p.info(QStringLiteral("存在未收款的预开票据，不能核销，请核对!"), SystemTitle);
                return;
            }
        }
    }
    WriteOffRequest request;
    request.groupId = m_groupId;
    request.postCode = m_session.login().PostCode;
    request.operatorCode = m_session.login().UserCode;
    request.departmentCode = m_departmentCode;
    request.date = m_form->date();
    request.options = options;
    request.reason = m_form->reason();
    request.number = {m_prefixBox->text(), m_serial};
    for (int r : rows) {
        request.books.push_back({bookAt(r).lineId, bookAt(r).bookNumber});
    }
    WriteOffResult result;
    BusyPointer busy;
    // The pointer is restored before any message so that prompts show a normal cursor. When
    // guarded returns false, the post did not run to its end and the list is left as it was.
    const bool ran = guarded([&] { result = m_writeOff.post(request); });
    busy.restore();
    if (!ran) {
        return;
    }
    // On a refusal the book named in the result becomes the current row and the message is shown.
    // The ticks stay as they were so that the post can be run again.
    if (result.status != WriteOffResult::Posted) {
        for (int r : rows) {
            if (bookAt(r).bookNumber == result.bookNumber) {
                m_bookGrid->setRow(r);
            }
        }
        p.info(result.message, SystemTitle);
        return;
    }
    // The books written off leave the list; the others keep their order.
    m_books.removeTicked();
    showBooks();
    m_anchorRow = m_bookGrid->row();
    m_tickAll->setChecked(false);
    m_form->clearTotals();
    // The next number is one past the posted record's serial; for example, a record posted as
    // serial 17 leaves 18 showing.
    m_serial = result.number.serial + 1;
    showNumber();
    QStringList books;
    for (const WriteOffBook &book : request.books) {
        books << book.bookNumber;
    }
    p.info(postedText(QStringLiteral("票据核销处理完成！"), QStringLiteral("核销记录编号"),
                      result.number.text(), books),
           QStringLiteral("提醒"));
}

void WriteOffWindow::showRecords()
{
    // Opens the records window for the current group and department, even if none has been chosen
    // yet (0 and an empty code).
    showWriteOffRecords(m_session, m_groupId, m_departmentCode, this);
}

void WriteOffWindow::exitWindow()
{
    UnloadWindow(this);
}

} // namespace fin
