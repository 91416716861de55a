/*
 * A window for stocking in single receipt books: the user picks a receipt-manager group, then a
 * receipt type in the tree. The grid, edit panel and query panel then work on that group's books
 * through the StockIn logic object. Choosing a group enables the buttons and fills the type tree
 * and both machine lists; the query panel's request fills the grid; clicking a row shows that book
 * in the edit panel and makes its type current. The add button's caption doubles as the new-book
 * mode flag, so every path that ends new mode resets it to 新增. Database calls run inside
 * fin::guarded with the session's prompter; when a call fails, its result variable keeps its
 * starting value.
 */
#include "receipts/stockin/StockInWindow.h"

#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "receipts/stockin/BookEditPanel.h"
#include "receipts/stockin/BookListGrid.h"
#include "receipts/stockin/BookQueryPanel.h"
#include "receipts/stockin/StockInControls.h"
#include "receipts/stockin/StockInDialogs.h"
#include "report/ExportWindow.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fin {

namespace {

// newMode compares the button text with kCancelNew, so changing either caption changes the mode
// test.
const QString kNew = QStringLiteral("新增");
const QString kCancelNew = QStringLiteral("取消新增");
const QColor kTaxColour(0, 0, 255);
// Holds each tree node's index into m_types.
constexpr int kTypeIndexRole = Qt::UserRole + 1;

// The type name the list shows: the node text after its first blank, up to the
// next blank.
QString listTypeName(const QString &nodeText)
{
    // For example, node text "A01 Fee Receipt" gives "Fee", whereas entryFromPanel keeps "Fee
    // Receipt".
    return nodeText.section(QLatin1Char(' '), 1, 1);
}

} // namespace

StockInWindow::StockInWindow(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_logic(session.db(), session.prompter(), session.clock())
{
    setObjectName(QStringLiteral("frm票据入库"));
    setWindowTitle(QStringLiteral("票据入库"));
    resize(1100, 640);
    // buildControls must run before load, which writes the status panels and fills the group list.
    buildControls();
    // The window fills the main window whenever it becomes the active child.
    onBecomingActiveChild(this, [this] { maximiseInFrame(this); });
    load();
}

QString StockInWindow::statusPanel(int index) const
{
    // Only panels 1 to 4 are created; any other index gives an empty string.
    return index >= 1 && index <= 4 ? m_panels[index]->text() : QString();
}

void StockInWindow::buildControls()
{
    // Left: the group and its receipt types.
    m_groupList = named(new QComboBox, QStringLiteral("Combo4"));
    m_typeTree = named(new QTreeWidget, QStringLiteral("TreeView1"));
    m_typeTree->setHeaderHidden(true);
    auto *left = new QVBoxLayout;
    left->addWidget(captionFor(QStringLiteral("票据管理组"), m_groupList));
    left->addWidget(m_groupList);
    left->addWidget(captionFor(QStringLiteral("票据类型"), m_typeTree));
    left->addWidget(m_typeTree, 1);

    m_bookGrid = new BookListGrid;

    // The edit panel.
    m_bookPanel = new BookEditPanel(m_session.prompter(), m_session.clock().today());

    // Each button is created without a parent; the buttons layout gives it one.
    const auto button = [&](const char *name, const char *text) {
        auto *b =
            newControl<QPushButton>(nullptr, QString::fromUtf8(name), QString::fromUtf8(text));
        b->setMinimumWidth(84);
        return b;
    };
    m_addBook = button("Command1", "新增");
    m_saveBook = button("Command2", "确定");
    m_deleteBook = button("Command3", "删除");
    m_batchStockIn = button("Command5", "批量生成");
    m_openQuery = button("Command7", "票据查询");
    m_exportList = button("Command9", "输出EXCEL");
    m_exit = button("Command4", "退出");
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_addBook, m_saveBook, m_deleteBook}) {
        buttons->addWidget(b);
    }
    buttons->addSpacing(24);
    for (QPushButton *b : {m_batchStockIn, m_openQuery, m_exportList}) {
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    buttons->addWidget(m_exit);
    // The edit panel places the button row, while the window keeps its own pointers so it can
    // enable and disable the buttons.
    m_bookPanel->addButtons(buttons);

    auto *right = new QVBoxLayout;
    right->addWidget(m_bookGrid, 1);
    right->addWidget(m_bookPanel);

    auto *body = new QHBoxLayout;
    body->addLayout(left);
    body->addLayout(right, 1);
    m_typeTree->setMinimumWidth(200);
    m_groupList->setMinimumWidth(200);

    m_statusBar = named(new QStatusBar, QStringLiteral("StatusBar2"));
    m_statusBar->setSizeGripEnabled(false);
    // Panel 1 carries status text and stretches, 2 shows the department and 4 the post; 3 is
    // created but hidden.
    for (int i = 1; i <= 4; ++i) {
        m_panels[i] = named(new QLabel, QStringLiteral("Panel%1").arg(i));
        m_panels[i]->setMinimumWidth(i == 1 ? 300 : 140);
        m_statusBar->addWidget(m_panels[i], i == 1 ? 1 : 0);
    }
    m_panels[3]->hide();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 0);
    outer->addLayout(body, 1);
    outer->addWidget(m_statusBar);

    // The query panel is a child of the window but sits in no layout, so showQueryPanel positions
    // it by hand.
    m_queryPanel = new BookQueryPanel(m_session.clock().today(), this);

    connect(m_groupList, &QComboBox::activated, this, &StockInWindow::chooseGroup);
    connect(m_typeTree, &QTreeWidget::itemClicked, this, &StockInWindow::chooseType);
    connect(m_bookGrid, &FlexGrid::cellClicked, this, &StockInWindow::showClickedBook);
    connect(m_addBook, &QPushButton::clicked, this, &StockInWindow::toggleNewBook);
    connect(m_saveBook, &QPushButton::clicked, this, &StockInWindow::saveBook);
    connect(m_deleteBook, &QPushButton::clicked, this, &StockInWindow::deleteBook);
    connect(m_exit, &QPushButton::clicked, this, &StockInWindow::exitWindow);
    connect(m_batchStockIn, &QPushButton::clicked, this, &StockInWindow::openBatchStockIn);
    connect(m_openQuery, &QPushButton::clicked, this, &StockInWindow::showQueryPanel);
    connect(m_exportList, &QPushButton::clicked, this, &StockInWindow::exportList);
    connect(m_queryPanel, &BookQueryPanel::queryRequested, this, &StockInWindow::listBooks);
    // The filter lets the window drop the wheel hook when the grid loses focus.
    m_bookGrid->installEventFilter(this);
}

void StockInWindow::load()
{
    const LoginContext &login = m_session.login();
    m_panels[2]->setText(QStringLiteral(" ") + login.DeptName);
    m_panels[4]->setText(QStringLiteral(" ") + login.PostName);
    // All action buttons start disabled; chooseGroup enables them once a group is picked.
    for (QPushButton *b :
         {m_addBook, m_saveBook, m_deleteBook, m_batchStockIn, m_openQuery, m_exportList}) {
        b->setEnabled(false);
    }
    fin::guarded(m_session.prompter(), [&] { loadGroups(); });
    // When chooseOnlyEntry reports that it chose an entry, chooseGroup runs as if the user had
    // picked it.
    if (chooseOnlyEntry(*m_groupList)) {
        chooseGroup();
    }
}

bool StockInWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && watched == m_bookGrid) {
        releaseWheel();
    }
    // The base filter's answer is returned, so the focus-out still reaches the grid.
    return QWidget::eventFilter(watched, event);
}

void StockInWindow::loadGroups()
{
    m_groupList->clear();
    for (const RightGroup &g : m_logic.groups(m_session.login().PostCode)) {
        m_groupList->addItem(g.name, g.id);
    }
    // No group starts chosen, so nothing loads until an entry is activated or chosen by load.
    m_groupList->setCurrentIndex(-1);
}

void StockInWindow::chooseGroup()
{
    // Ignores an activation with nothing selected.
    if (m_groupList->currentIndex() < 0) {
        return;
    }
    m_groupId = m_groupList->currentData().toLongLong();
    for (QPushButton *b : {m_addBook, m_batchStockIn, m_openQuery, m_exportList}) {
        b->setEnabled(true);
    }
    fin::guarded(m_session.prompter(), [&] {
        const std::vector<StockInType> types = m_logic.receiptTypes(m_groupId);
        // m_types gets a blank entry at index 0, so real types start at 1; a node without index
        // data reads as 0, which typeOfNode rejects.
        m_types.assign(1, StockInType{});
        m_typeTree->clear();
        const QIcon plain = cachedStandardIcon(QStyle::SP_FileIcon);
        const QIcon taxed = cachedStandardIcon(QStyle::SP_ComputerIcon);
        for (const StockInType &t : types) {
            auto *node = new QTreeWidgetItem(m_typeTree, {t.nodeText()});
            node->setData(0, Qt::UserRole, t.code + QLatin1Char('P'));
            node->setData(0, kTypeIndexRole, static_cast<int>(m_types.size()));
            node->setIcon(0, t.taxControlled ? taxed : plain);
            m_types.push_back(t);
            // Each tax-controlled type becomes current in turn, so the last one in list order ends
            // up current.
            if (t.taxControlled) {
                node->setForeground(0, kTaxColour);
                m_typeTree->setCurrentItem(node);
            }
        }
        // The machine lists load inside the same guard, so a failure reading the types also skips
        // them.
        fillMachineLists(m_logic.machines(m_groupId));
    });
}

void StockInWindow::fillMachineLists(const std::vector<StockInMachine> &machines)
{
    m_bookPanel->setMachines(machines);
    m_queryPanel->setMachines(machines);
}

const StockInType *StockInWindow::typeOfNode(const QTreeWidgetItem *node) const
{
    if (!node) {
        return nullptr;
    }
    const int index = node->data(0, kTypeIndexRole).toInt();
    return index >= 1 && index < static_cast<int>(m_types.size()) ? &m_types[index] : nullptr;
}

QTreeWidgetItem *StockInWindow::selectedTypeNode() const
{
    QTreeWidgetItem *node = m_typeTree->currentItem();
    // A node that is current but not selected counts as no chosen type.
    return node && node->isSelected() ? node : nullptr;
}

void StockInWindow::chooseType(QTreeWidgetItem *node)
{
    const StockInType *type = typeOfNode(node);
    if (!type) {
        return;
    }
    // The add button is disabled before a group's first type click and after a listing; in those
    // cases the grid's books are cleared.
    if (!m_addBook->isEnabled()) {
        m_bookGrid->clearBooks();
    }
    m_bookPanel->showType(*type, m_session.clock().today());
    m_addBook->setText(kNew);
    m_addBook->setEnabled(true);
    m_saveBook->setEnabled(false);
    m_deleteBook->setEnabled(false);
    m_batchStockIn->setEnabled(true);
    // The query panel receives the full node text, code included.
    m_queryPanel->showType(node->text(0));
}

bool StockInWindow::newMode() const
{
    return m_addBook->text() == kCancelNew;
}

void StockInWindow::toggleNewBook()
{
    // A second press only leaves new mode; the panel's fields stay as they are.
    if (newMode()) {
        m_addBook->setText(kNew);
        m_saveBook->setEnabled(false);
        m_deleteBook->setEnabled(false);
        return;
    }
    // The mode is entered before the type check, so without a chosen type the button still reads
    // 取消新增 and save stays enabled, and a save then sends an entry with typeChosen false.
    m_addBook->setText(kCancelNew);
    m_bookPanel->setEnabled(true);
    m_saveBook->setEnabled(true);
    m_deleteBook->setEnabled(false);
    const StockInType *type = typeOfNode(selectedTypeNode());
    if (!type) {
        m_session.prompter().info(QStringLiteral("请选择票据类型！"));
        return;
    }
    QString typedNumber;
    // A number is proposed only for typed numbering; with auto numbering typedNumber stays empty
    // and the number is made at saving.
    if (!m_bookPanel->autoNumbering()) {
        fin::guarded(m_session.prompter(), [&] { typedNumber = m_logic.proposedTypedNumber(); });
    }
    m_bookPanel->startNewBook(*type, typedNumber, m_session.clock().today());
}

BookEntry StockInWindow::entryFromPanel() const
{
    BookEntry e = m_bookPanel->entry();
    e.groupId = m_groupId;
    const QTreeWidgetItem *node = selectedTypeNode();
    if (const StockInType *type = typeOfNode(node)) {
        e.typeChosen = true;
        e.typeCode = type->code;
        // Everything after the first blank is kept, unlike listTypeName.
        e.typeName = node->text(0).section(QLatin1Char(' '), 1);
        e.taxControlled = type->taxControlled;
        e.faceValue = type->faceValue;
    }
    // Auto numbering applies only to a new book; an edit keeps the panel's number.
    e.autoNumber = newMode() && m_bookPanel->autoNumbering();
    return e;
}

void StockInWindow::focusField(BookField field)
{
    // Only Type focus goes to the tree; every other field, None included, is handed to the panel.
    if (field == BookField::Type) {
        m_typeTree->setFocus();
    } else {
        m_bookPanel->focusField(field);
    }
}

void StockInWindow::setStatus(const QString &text)
{
    m_panels[1]->setText(text);
}

void StockInWindow::saveBook()
{
    // The mode is read before saving, because a successful add resets the caption and with it the
    // mode.
    const bool adding = newMode();
    const BookEntry entry = entryFromPanel();
    BusyPointer busy;
    SaveOutcome out;
    const QString post = m_session.login().PostCode;
    // When guarded returns false the grid, panel and buttons are left unchanged.
    if (!fin::guarded(m_session.prompter(), [&] {
            out = adding ? m_logic.saveNew(entry, post) : m_logic.saveEdit(entry, post);
        })) {
        return;
    }
    if (!out.saved) {
        // The busy pointer is restored before a field takes focus or a question is asked.
        busy.restore();
        focusField(out.focus);
        return;
    }
    // An edit replaces the shown book's grid row and leaves the buttons as they are.
    if (!adding) {
        m_bookGrid->replaceBook(rowOfShownBook(), out.row);
        return;
    }
    // Writing the saved number back matters with auto numbering, where the number is first known
    // here.
    m_bookPanel->setBookNumber(out.row.bookNumber);
    m_bookGrid->appendBook(out.row);
    setStatus(QStringLiteral("正在生成票据..."));
    m_addBook->setText(kNew);
    m_addBook->setEnabled(true);
    m_saveBook->setEnabled(false);
    // Delete stays enabled so the new book can be removed at once; save stays off until a row is
    // clicked.
    m_deleteBook->setEnabled(true);
    busy.restore();
    // Only tax-controlled books are offered immediate issue, and the panel already holds the saved
    // number when the requisition reads it.
    if (entry.taxControlled &&
        m_session.prompter().ask(QStringLiteral("税控发票是否要立即做领用处理"), {},
                                 MsgIcon::Question)) {
        issueToMachineDepartment();
    }
}

void StockInWindow::issueToMachineDepartment()
{
    const BookEditPanel &panel = *m_bookPanel;
    bool issued = false;
    // A database error leaves issued false, so the grid row is not marked.
    fin::guarded(m_session.prompter(), [&] {
        issued = m_logic.requisitionDirect(panel.bookNumber(), panel.machineCode(), panel.date(),
                                           panel.copies(), panel.startNumber(),
                                           m_session.login().PostCode);
    });
    if (issued) {
        m_bookGrid->markRequisitioned(m_bookGrid->row());
    }
}

int StockInWindow::rowOfShownBook() const
{
    // The row of the book the panel shows (the current row when none holds it).
    const int row = m_bookGrid->rowOfBook(m_bookPanel->bookNumber());
    return row >= 0 ? row : m_bookGrid->row();
}

void StockInWindow::deleteBook()
{
    BookListGrid *grid = m_bookGrid;
    // A grid holding only its fixed rows has no book to delete.
    if (grid->rows() <= grid->fixedRows()) {
        return;
    }
    const QString number = m_bookPanel->bookNumber();
    const int row = rowOfShownBook();
    const BookListRow *book = grid->bookAt(row);
    // A missing row gives the refusal an empty requisition date.
    if (!book || !book->isUntouched()) {
        m_session.prompter().warning(
            StockIn::cannotDeleteText(book ? book->requisitionDate : QString()));
        return;
    }
    if (!m_session.prompter().ask(QStringLiteral("确认是否要删除") + number +
                                      QStringLiteral("票据本?"),
                                  {}, MsgIcon::Information)) {
        return;
    }
    // The grid's isUntouched check uses the listed state, and deleteBook may still refuse when the
    // database state differs.
    bool deleted = false;
    fin::guarded(m_session.prompter(),
                 [&] { deleted = m_logic.deleteBook(number, m_session.login().PostCode); });
    if (!deleted) {
        return;
    }
    // When the deleted book was the only data row, the grid is cleared and adding is disabled
    // until a type click (chooseType) enables it again with the caption 新增.
    if (grid->rows() == grid->fixedRows() + 1) {
        grid->clearBooks();
        m_addBook->setText(kCancelNew);
        m_addBook->setEnabled(false);
        m_deleteBook->setEnabled(false);
        return;
    }
    grid->removeBook(row);
    // For example, with one fixed row and data rows 1 to 3, deleting row 3 leaves rows() at 3, so
    // row 2 becomes current and is shown.
    grid->setRow(std::min(row, grid->rows() - 1));
    showClickedBook();
}

void StockInWindow::exitWindow()
{
    UnloadWindow(this);
}

void StockInWindow::openBatchStockIn()
{
    // What the last save said is over: the batch has not started yet.
    setStatus(QString());
    const StockInType *type = typeOfNode(selectedTypeNode());
    // m_groupId is narrowed to int for the dialog. The list is refreshed only when a batch was
    // saved and a type node is still selected.
    if (openBatchStockInDialog(m_session, static_cast<int>(m_groupId),
                               type ? type->code : QString(), this) &&
        selectedTypeNode()) {
        listBooks();
    }
}

void StockInWindow::showQueryPanel()
{
    // Centres the panel horizontally over the grid and vertically in the window.
    const QRect g = m_bookGrid->geometry();
    m_queryPanel->move(g.left() + (g.width() - m_queryPanel->width()) / 2,
                       (height() - m_queryPanel->height()) / 2);
    m_queryPanel->show();
    m_queryPanel->raise();
}

void StockInWindow::exportList()
{
    // The export window's subtitle is cleared before the grid is exported as 票据清单.
    ExportWindow::instance(m_session.report(), this)->setSubtitle(QString());
    showExportWindow(m_session.report(), *m_bookGrid, QStringLiteral("票据清单"),
                     QStringLiteral("票据清单"), this);
}

void StockInWindow::listBooks()
{
    BookQuery q = m_queryPanel->conditions();
    // With no type selected, the conditions keep the query panel's own typeCode and typeName.
    if (const QTreeWidgetItem *node = selectedTypeNode();
        const StockInType *type = typeOfNode(node)) {
        q.typeCode = type->code;
        q.typeName = listTypeName(node->text(0));
    }
    BusyPointer busy;
    std::optional<std::vector<BookListRow>> books;
    fin::guarded(m_session.prompter(), [&] { books = m_logic.listBooks(m_groupId, q); });
    // No result means the query stopped or failed, and the grid, buttons and panel stay as they
    // were.
    if (!books) {
        return;
    }
    m_bookGrid->showBooks(std::move(*books));
    // After a listing, adding and batch stock-in wait for a type click, and delete waits for a row
    // click.
    m_addBook->setEnabled(false);
    m_deleteBook->setEnabled(false);
    m_batchStockIn->setEnabled(false);
    m_bookPanel->clearFields();
}

void StockInWindow::showClickedBook()
{
    BookListGrid *grid = m_bookGrid;
    // Each click first leaves new mode and disables save and delete; they come back only for an
    // untouched book.
    m_deleteBook->setEnabled(false);
    m_saveBook->setEnabled(false);
    m_addBook->setText(kNew);
    const int row = grid->row();
    const BookListRow *shown = grid->bookAt(row);
    if (!shown) {
        return;
    }
    // The book is copied before the modal detail window can open, so the later steps don't read
    // through the grid's pointer.
    const BookListRow book = *shown;
    // A click in the … column opens the detail window, and the panel still shows the book once it
    // closes.
    if (grid->col() == bookcol::Detail) {
        showBookDetail();
    }
    // Finds the book's type node by code and makes it current; for a tax-controlled type the
    // book's machine is chosen too.
    for (int i = 0; i < m_typeTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *node = m_typeTree->topLevelItem(i);
        const StockInType *type = typeOfNode(node);
        if (type && type->code == book.typeCode) {
            m_typeTree->setCurrentItem(node);
            m_bookPanel->openMachineListFor(*type);
            if (type->taxControlled) {
                m_bookPanel->chooseMachine(book.machine);
            }
            break;
        }
    }
    m_bookPanel->showBook(book, m_session.clock().today());
    setStatus(book.state);
    const bool untouched = book.isUntouched();
    m_saveBook->setEnabled(untouched);
    m_deleteBook->setEnabled(untouched);
    // selectRow takes a data-row index, so the fixed rows are subtracted.
    grid->selectRow(row - grid->fixedRows());
    // The wheel is hooked once while the grid holds a shown book; eventFilter releases it when the
    // grid loses focus.
    if (!isWheelHooked(*grid)) {
        HookWheel(*grid);
    }
}

void StockInWindow::releaseWheel()
{
    UnhookWheel(*m_bookGrid);
}

void StockInWindow::showBookDetail()
{
    if (const BookListRow *book = m_bookGrid->bookAt(m_bookGrid->row())) {
        showReceiptBookDetail(m_session, book->bookNumber, this);
    }
}

} // namespace fin
