/*
 * Issues receipt books from a receipt-manager group's stock to a department's recipient. Loading
 * fills the group box from the login's post; a group loads its types, machines and department
 * tree, a type (or, for a tax-controlled type, a machine) loads the stock books, and mouse clicks
 * mark stock rows. The ">" and "<" buttons move books between the stock and chosen lists, and
 * posting sends the chosen books as one RequisitionRequest. All list state (stock, chosen, marks,
 * count and total boxes) lives in m_choice and is shown through showStock, showChosen and
 * showBoxes. New-entry mode, kept by the entry frame, decides whether books can be moved into the
 * chosen list and whether a type change keeps that list.
 */
#include "RequisitionWindow.h"

#include "BookLists.h"
#include "DepartmentNodes.h"
#include "HolderLookupPanel.h"
#include "RequisitionEntryFrame.h"
#include "RequisitionList.h"
#include "RequisitionRecordsWindow.h"
#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "platform/paint/FlexGrid.h"
#include "platform/paint/PageSurface.h"
#include "platform/rules/TextRules.h"
#include "receipts/common/PostedText.h"
#include "report/PrintJob.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTreeWidget>

namespace fin {

RequisitionWindow::RequisitionWindow(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_desk(session.db())
{
    setObjectName(QStringLiteral("frm票据领用"));
    setWindowTitle(QStringLiteral("票据领用"));
    resize(980, 640);
    buildControls();
    load();
}

RequisitionWindow::~RequisitionWindow() = default;

bool RequisitionWindow::guarded(const std::function<void()> &work)
{
    return fin::guarded(m_session.prompter(), work);
}

void RequisitionWindow::buildControls()
{
    newControl<QLabel>(this, QStringLiteral("Label1"), {10, 12, 70, 22},
                       QStringLiteral("票据管理组"));
    m_groupBox = newControl<QComboBox>(this, QStringLiteral("Combo4"), {82, 10, 180, 26});
    newControl<QLabel>(this, QStringLiteral("Label2"), {276, 12, 60, 22},
                       QStringLiteral("票据类型"));
    m_typeBox = newControl<QComboBox>(this, QStringLiteral("Combo1"), {338, 10, 180, 26});
    newControl<QLabel>(this, QStringLiteral("Label3"), {532, 12, 120, 22},
                       QStringLiteral("请选择税控机编号"));
    m_machineBox = newControl<QComboBox>(this, QStringLiteral("Combo2"), {654, 10, 200, 26});
    // The machine box is enabled only by chooseType, when the chosen type is tax-controlled.
    m_machineBox->setEnabled(false);

    m_stockLabel = newControl<QLabel>(this, QStringLiteral("Label4"), {10, 44, 200, 20},
                                      QStringLiteral("在库票据清单（本）"));
    m_markHint =
        newControl<QLabel>(this, QStringLiteral("Label5"), {210, 44, 600, 20},
                           QStringLiteral("按住[Shift]按钮，然后在列表中单击鼠标左键，可以选定多条"
                                          "数据。如果鼠标右键，则会清除所有选择。"));
    m_stockGrid = newControl<FlexGrid>(this, QStringLiteral("MSFlexGrid1"), {10, 66, 520, 360});
    // The grid's view rows start at 0 while m_choice numbers stock rows from 1, so each paint asks
    // about viewRow + 1; eventFilter passes clicked rows the same way.
    formatStockList(*m_stockGrid, [this](int viewRow) { return m_choice.isMarked(viewRow + 1); });
    // Mouse releases arrive on the viewport, so marking is filtered there; focus changes arrive on
    // the grid itself and hook or unhook the wheel.
    m_stockGrid->viewport()->installEventFilter(this);
    m_stockGrid->installEventFilter(this);

    m_moveToChosen = newControl<QPushButton>(this, QStringLiteral("Command6"), {538, 180, 34, 30},
                                             QStringLiteral(">"));
    m_moveBack = newControl<QPushButton>(this, QStringLiteral("Command7"), {538, 220, 34, 30},
                                         QStringLiteral("<"));
    // Both arrows wait for new-entry mode: ">" is enabled by enterNewEntryMode, "<" once the
    // chosen list has books.
    m_moveToChosen->setEnabled(false);
    m_moveBack->setEnabled(false);

    m_chosenLabel = newControl<QLabel>(this, QStringLiteral("Label10"), {580, 44, 200, 20},
                                       QStringLiteral("领用票据清单（本）"));
    m_chosenGrid = newControl<FlexGrid>(this, QStringLiteral("MSFlexGrid2"), {580, 66, 390, 360});
    formatChosenList(*m_chosenGrid);

    m_entryFrame = named(new RequisitionEntryFrame(this), QStringLiteral("Frame1"));
    m_entryFrame->setGeometry(10, 434, 960, 150);

    // Hidden until the department button toggles it; resizeEvent keeps it just above the entry
    // frame's department box.
    m_departmentTree = newControl<QTreeWidget>(this, QStringLiteral("TreeView1"), {0, 0, 230, 220});
    m_departmentTree->setHeaderHidden(true);
    m_departmentTree->hide();

    // The group is read through a lambda, so the panel always sees the group chosen last rather
    // than the 0 held at construction.
    m_holderPanel = new HolderLookupPanel(
        m_desk, m_session.prompter(), [this] { return m_groupId; }, this);
    m_holderPanel->setGeometry(10, 434, 960, 150);

    m_statusBar = newControl<QStatusBar>(this, QStringLiteral("StatusBar2"), {0, 610, 980, 24});
    m_statusBar->setSizeGripEnabled(false);

    connect(m_groupBox, &QComboBox::activated, this, [this] { chooseGroup(); });
    connect(m_typeBox, &QComboBox::activated, this, [this] { chooseType(); });
    connect(m_machineBox, &QComboBox::activated, this, [this] { chooseMachine(); });
    connect(m_entryFrame->newEntryButton(), &QPushButton::clicked, this,
            &RequisitionWindow::toggleNewEntry);
    connect(m_entryFrame->pickDepartmentButton(), &QPushButton::clicked, this,
            &RequisitionWindow::toggleDepartmentTree);
    connect(m_departmentTree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *node) { pickDepartment(node); });
    connect(m_moveToChosen, &QPushButton::clicked, this, &RequisitionWindow::moveMarkedToChosen);
    connect(m_moveBack, &QPushButton::clicked, this, &RequisitionWindow::moveChosenBack);
    connect(m_chosenGrid, &FlexGrid::cellClicked, this, [this] { selectChosenRow(); });
    connect(m_entryFrame->printButton(), &QPushButton::clicked, this,
            &RequisitionWindow::printChosenList);
    connect(m_entryFrame->postButton(), &QPushButton::clicked, this,
            &RequisitionWindow::postRequisition);
    connect(m_entryFrame->recordsButton(), &QPushButton::clicked, this,
            &RequisitionWindow::showRecords);
    connect(m_entryFrame->exitButton(), &QPushButton::clicked, this,
            &RequisitionWindow::exitWindow);
    connect(m_entryFrame->lookUpHolderButton(), &QPushButton::clicked, this,
            &RequisitionWindow::showHolderLookup);
}

void RequisitionWindow::load()
{
    // The date is set outside the guard, so it is shown even when loading the groups fails.
    m_entryFrame->setDate(m_session.clock().now());
    guarded([&] {
        loadGroups();
        // When chooseOnlyEntry reports it chose an entry, the group is loaded as though the user
        // had picked it.
        if (chooseOnlyEntry(*m_groupBox)) {
            chooseGroup();
        }
    });
}

void RequisitionWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window works maximised in the main window.
    if (!m_maximised) {
        // Keeps whatever maximiseInFrame returns, so a failed attempt is tried again on the next
        // show and a successful one never repeats.
        m_maximised = maximiseInFrame(this);
    }
}

void RequisitionWindow::loadGroups()
{
    m_groupBox->clear();
    for (const auto &[id, name] : m_desk.groupsForPost(m_session.login().PostCode)) {
        m_groupBox->addItem(name, id);
    }
    // No group starts chosen; chooseGroup returns early until the user picks one.
    m_groupBox->setCurrentIndex(-1);
}

void RequisitionWindow::chooseGroup()
{
    if (m_groupBox->currentIndex() < 0) {
        return;
    }
    m_groupId = m_groupBox->currentData().toInt();
    guarded([&] {
        m_types = m_desk.receiptTypes(m_groupId);
        m_typeBox->clear();
        for (const RequisitionType &t : m_types) {
            m_typeBox->addItem(t.name);
        }
        // "全部" is appended after the types, so its index equals m_types.size(); chooseType and
        // loadStockList treat any index at or past that size as all types.
        m_typeBox->addItem(QStringLiteral("全部"));
        // Type and machine selections are cleared so the user must choose them again for the new
        // group.
        m_typeBox->setCurrentIndex(-1);
        m_machineBox->clear();
        m_machineBox->addItems(m_desk.machines(m_groupId, m_session.clock().now()));
        m_machineBox->setCurrentIndex(-1);
        m_entryFrame->zeroBoxes();
        // The group change empties both lists, so the count and total restart at zero.
        m_choice.setBoxes(0, Money());
        m_entryFrame->setDate(m_session.clock().now());
        loadDepartmentTree();
        m_choice.clearStock();
        m_choice.clearChosen();
        showStock();
        showChosen();
    });
}

void RequisitionWindow::loadDepartmentTree()
{
    fillDepartmentNodes(*m_departmentTree, m_desk.departments(m_groupId));
}

bool RequisitionWindow::newEntryMode() const
{
    return m_entryFrame->newEntryMode();
}

void RequisitionWindow::enterNewEntryMode()
{
    // Entering new-entry mode drops any marks on the stock list.
    m_entryFrame->startNumber();
    m_choice.clearMarks();
    m_entryFrame->setNewEntryMode(true);
    m_moveToChosen->setEnabled(true);
    m_entryFrame->setPrintable(true);
    if (m_entryFrame->departmentPickable()) {
        m_entryFrame->clearDepartment();
    }
    // The boxes and "<" follow the chosen list, which a type change keeps.
    m_choice.setBoxes(static_cast<int>(m_choice.chosen().size()), m_choice.chosenTotal());
    m_moveBack->setEnabled(!m_choice.chosen().empty());
    showBoxes();
    // Repaints the stock grid so the cleared marks disappear.
    m_stockGrid->viewport()->update();
}

// Out of new-entry mode the chosen list cannot be posted, so nothing more is
// moved into it.
void RequisitionWindow::leaveNewEntryMode()
{
    m_entryFrame->setNewEntryMode(false);
    m_moveToChosen->setEnabled(false);
}

void RequisitionWindow::chooseType()
{
    const int index = m_typeBox->currentIndex();
    if (index < 0) {
        return;
    }
    // The stock list always empties; in new-entry mode the chosen list survives, so books of
    // several types can go into one requisition.
    m_choice.clearStock();
    if (!newEntryMode()) {
        m_choice.clearChosen();
        showChosen();
    }
    showStock();
    const bool all = index >= static_cast<int>(m_types.size());
    // A tax-controlled type loads no stock yet: the stock waits for a machine, and the department
    // comes from that machine, so it cannot be picked by hand.
    if (!all && m_types[index].taxControlled) {
        m_machineBox->setEnabled(true);
        m_machineBox->setCurrentIndex(-1);
        m_entryFrame->setDepartmentPickable(false);
        m_entryFrame->clearDepartment();
        m_session.prompter().message(QStringLiteral("请选择税控机"), {}, MsgIcon::None);
        return;
    }
    // For ordinary types and "全部" the machine is unused and the department is picked from the
    // tree.
    m_machineBox->setCurrentIndex(-1);
    m_machineBox->setEnabled(false);
    m_entryFrame->setDepartmentPickable(true);
    guarded([&] {
        loadStockList();
        // New-entry mode starts only when the type has books in stock.
        if (!m_choice.stock().empty()) {
            enterNewEntryMode();
        }
    });
}

void RequisitionWindow::chooseMachine()
{
    if (m_machineBox->currentIndex() < 0) {
        return;
    }
    m_entryFrame->clearDepartment();
    guarded([&] {
        const QString machine = codeOfEntry(m_machineBox->currentText());
        // The machine's department at the current time; with none set, the clerk is told and no
        // stock is loaded.
        const auto department = m_desk.machineDepartment(machine, m_session.clock().now());
        if (!department) {
            m_session.prompter().message(QStringLiteral("没有设置使用单位，不能作领用处理？"), {},
                                         MsgIcon::None);
            return;
        }
        // Selecting the node matters: departmentCode reads the tree's current item, while
        // pickDepartment fills the box text and recipients. When no node matches, the department
        // stays cleared but the stock still loads.
        if (QTreeWidgetItem *node = departmentNode(*m_departmentTree, *department)) {
            m_departmentTree->setCurrentItem(node);
            pickDepartment(node);
        }
        loadStockList();
    });
}

void RequisitionWindow::loadStockList()
{
    BusyPointer busy;
    m_session.db().ensureOpen();
    const int index = m_typeBox->currentIndex();
    // Unlike chooseType, no chosen type (index -1) also counts as all types here.
    const bool all = index < 0 || index >= static_cast<int>(m_types.size());
    QString machine;
    if (!all && m_types[index].taxControlled) {
        machine = codeOfEntry(m_machineBox->currentText());
    }
    // All types pass an empty type code; the machine code is passed only for a tax-controlled
    // type.
    m_choice.loadStock(
        m_desk.stockBooks(m_groupId, all ? QString() : m_types[index].code, machine));
    showStock();
}

QString RequisitionWindow::typeNameOf(const StockBook &book) const
{
    // Uses the type name the group's type list gives for the book's type code, and falls back to
    // the name stored on the book.
    for (const RequisitionType &t : m_types) {
        if (t.code == book.typeCode) {
            return t.name;
        }
    }
    return book.typeName;
}

void RequisitionWindow::showStock()
{
    std::vector<QStringList> rows;
    int n = 0;
    for (const StockBook &b : m_choice.stock()) {
        QString typeName = typeNameOf(b);
        if (typeName.isEmpty()) {
            typeName = b.typeName;
        }
        const auto cells = bookListRow(++n, b, typeName);
        // The stock grid has one column more than the chosen grid: an empty cell follows the first
        // cell of each row.
        rows.push_back({cells[0], QString(), cells[1], cells[2], cells[3], cells[4], cells[5],
                        cells[6], cells[7]});
    }
    m_stockGrid->setDataRows(std::move(rows));
    m_stockGrid->fitColumnsToTexts({.marginTwips = 90});
}

// Shared by showChosen and drawChosenList, so the printout lists the same rows, numbered from 1,
// that the grid shows.
std::vector<std::array<QString, 8>> RequisitionWindow::chosenRows() const
{
    std::vector<std::array<QString, 8>> rows;
    int n = 0;
    for (const StockBook &b : m_choice.chosen()) {
        rows.push_back(bookListRow(++n, b, typeNameOf(b)));
    }
    return rows;
}

void RequisitionWindow::showChosen()
{
    std::vector<QStringList> rows;
    for (const auto &cells : chosenRows()) {
        rows.push_back(QStringList(cells.begin(), cells.end()));
    }
    m_chosenGrid->setDataRows(std::move(rows));
    m_chosenGrid->fitColumnsToTexts({.marginTwips = 90});
    // The chosen grid's width depends on its fitted columns (see layOutGrids), so the layout runs
    // again after each refill.
    layOutGrids();
}

void RequisitionWindow::showBoxes()
{
    m_entryFrame->showBoxes(m_choice.countBox(), m_choice.totalBox());
}

void RequisitionWindow::toggleNewEntry()
{
    if (!newEntryMode()) {
        // Entering new-entry mode starts an empty chosen list; leaving keeps the list but stops
        // printing and further moves.
        m_choice.clearChosen();
        showChosen();
        enterNewEntryMode();
    } else {
        m_entryFrame->setPrintable(false);
        leaveNewEntryMode();
    }
}

void RequisitionWindow::toggleDepartmentTree()
{
    m_departmentTree->setVisible(!m_departmentTree->isVisible());
    // Raised so the tree lies over the grids and entry frame it overlaps.
    m_departmentTree->raise();
}

void RequisitionWindow::pickDepartment(QTreeWidgetItem *node)
{
    if (!node) {
        return;
    }
    m_entryFrame->setDepartmentText(node->text(0));
    m_departmentTree->hide();
    guarded([&] {
        // A failed look-up leaves none of the last department's recipients.
        m_entryFrame->setRecipients({});
        m_withoutStaff.clear();
        m_entryFrame->setRecipients(m_desk.recipients(departmentOfNode(node)));
        if (!m_entryFrame->hasRecipients()) {
            // Remembered so postRequisition can repeat the same no-recipient message instead of a
            // general one.
            m_withoutStaff = departmentName();
            m_session.prompter().message(noRecipientText(m_withoutStaff), {}, MsgIcon::None);
        }
    });
}

QString RequisitionWindow::departmentName() const
{
    // The box shows "code name".
    const QString text = m_entryFrame->departmentText();
    // For "D01 Finance" the name is "Finance"; text without a blank is returned whole.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? text : text.mid(blank + 1);
}

QString RequisitionWindow::departmentCode() const
{
    // The code comes from the tree's current item, not from the box text.
    return departmentOfNode(m_departmentTree->currentItem());
}

void RequisitionWindow::clickStockRow(Qt::MouseButton button, bool modifier, int row)
{
    if (m_choice.stock().empty()) {
        return;
    }
    // A right click clears every mark; any other button marks by row, with any held modifier key
    // passed as the extend flag.
    if (button == Qt::RightButton) {
        m_choice.clearMarks();
    } else {
        m_choice.click(row, modifier);
        showBoxes();
    }
    m_stockGrid->viewport()->update();
    // Focusing the grid triggers its FocusIn, which hooks the mouse wheel in eventFilter.
    m_stockGrid->setFocus();
}

void RequisitionWindow::moveMarkedToChosen()
{
    if (m_choice.moveMarked()) {
        // "<" is enabled only when moveMarked reports true.
        m_moveBack->setEnabled(true);
    }
    showStock();
    showChosen();
    showBoxes();
}

void RequisitionWindow::moveChosenBack()
{
    if (m_choice.chosen().empty()) {
        return;
    }
    const int current = m_chosenGrid->row();
    // The grid's current row is compared with 1 to the number of chosen books; outside that range
    // the last book goes back. With 3 books and no row in range, book 3 moves.
    const int row = current >= 1 && current <= static_cast<int>(m_choice.chosen().size())
                        ? current
                        : static_cast<int>(m_choice.chosen().size());
    m_choice.moveBack(row);
    if (m_choice.chosen().empty()) {
        m_moveBack->setEnabled(false);
    }
    showStock();
    showChosen();
    showBoxes();
}

void RequisitionWindow::selectChosenRow()
{
    if (!m_choice.chosen().empty()) {
        // The grid's row counts its fixed rows, which selectRow does not.
        m_chosenGrid->selectRow(m_chosenGrid->row() - m_chosenGrid->fixedRows());
    }
}

void RequisitionWindow::drawChosenList(PageSurface &surface)
{
    RequisitionListValues v;
    const QString department = m_entryFrame->departmentText();
    const int blank = department.indexOf(QLatin1Char(' '));
    // The printed department is the text from the first blank on, blank included; text without a
    // blank prints no department.
    v.department = blank < 0 ? QString() : department.mid(blank);
    v.recipient = m_entryFrame->recipientName();
    v.date = dateTextIso(m_entryFrame->date().date());
    v.number = m_entryFrame->printedNumber();
    v.rows = chosenRows();
    // The total of the books listed: marks made after the last move change the
    // total box, not the list.
    v.total = printedAmountTotal(v.rows);
    // The list carries the requisition date from the entry frame and, separately, the day it was
    // printed.
    v.printDate = dateTextIso(m_session.clock().today());
    DrawRequisitionList(surface, RequisitionListLayout::window(), v);
}

void RequisitionWindow::printChosenList()
{
    // An empty chosen list prints nothing and shows no message.
    if (m_choice.chosen().empty()) {
        return;
    }
    BusyPointer busy;
    try {
        runPrintJob(this, m_session.prompter(),
                    [this](PageSurface &surface) { drawChosenList(surface); });
    } catch (const std::exception &e) {
        // The normal pointer comes back before the message, since the message waits for the clerk.
        busy.restore();
        m_session.prompter().message(QStringLiteral("打印失败：") + QString::fromUtf8(e.what()), {},
                                     MsgIcon::Information);
    }
}

void RequisitionWindow::postRequisition()
{
    Prompter &p = m_session.prompter();
    // Checks run in this order: department, recipient, the clerk's confirmation, then a non-empty
    // list; so confirmation comes before the clerk learns the list is empty.
    if (m_entryFrame->departmentText().isEmpty()) {
        p.message(QStringLiteral("请确定领用部门"), {}, MsgIcon::None);
        return;
    }
    // An empty recipient code stops the post here, so value() below always has a code.
    if (!m_entryFrame->recipientCode()) {
        p.message(m_withoutStaff.isEmpty() ? QStringLiteral("请确定领用人")
                                           : noRecipientText(m_withoutStaff),
                  {}, MsgIcon::None);
        return;
    }
    const bool writeOff = m_entryFrame->writeOffAtIssue();
    const QString question =
        writeOff ? QStringLiteral("您已选择【领用票据时核销】，是否确定进行此操作？ ")
                 : QStringLiteral("您已选择【领用票据时不核销】，是否确定进行此操作？ ");
    if (!p.ask(question, QStringLiteral("提示！"), MsgIcon::Information)) {
        return;
    }
    if (m_choice.chosen().empty()) {
        p.message(QStringLiteral("您没有选择任何的票据本！"), {}, MsgIcon::None);
        return;
    }
    RequisitionRequest request;
    request.groupId = m_groupId;
    request.postCode = m_session.login().PostCode;
    // Both the auto-number choice and the typed number are passed; m_desk.post decides which is
    // used.
    request.autoNumber = m_entryFrame->autoNumber();
    request.typedNumber = m_entryFrame->numberText();
    request.date = m_entryFrame->date();
    request.departmentCode = departmentCode();
    request.recipientCode = m_entryFrame->recipientCode().value();
    request.writeOffAtIssue = writeOff;
    // The books are copied into the request, and the success message lists them from there because
    // the chosen list is cleared afterwards.
    request.books = m_choice.chosen();
    guarded([&] {
        const RequisitionResult result = m_desk.post(request, m_session.clock().now());
        // On failure the chosen list and mode stay as they were, so the clerk can correct the
        // number and post again.
        if (!result.posted) {
            p.message(result.message, {}, MsgIcon::None);
            if (result.numberTaken) {
                m_entryFrame->focusNumber();
            }
            return;
        }
        // The entry frame shows the number the post assigned.
        m_entryFrame->setNumber(result.number);
        QStringList books;
        for (const StockBook &book : request.books) {
            books << book.bookNumber;
        }
        p.message(postedText(QStringLiteral("票据领用处理完成！"), QStringLiteral("领用编号"),
                             result.number, books),
                  QStringLiteral("提醒"), MsgIcon::Information);
        // After a post the chosen list is empty and moves are off until new-entry mode starts
        // again.
        m_moveBack->setEnabled(false);
        leaveNewEntryMode();
        m_choice.clearChosen();
        showChosen();
    });
}

void RequisitionWindow::showRecords()
{
    // The department is passed only when the box has text; an empty code means the records window
    // sets no preset department.
    openRequisitionRecords(m_session, this, m_groupId,
                           m_entryFrame->departmentText().isEmpty() ? QString() : departmentCode());
}

void RequisitionWindow::exitWindow()
{
    UnloadWindow(this);
}

void RequisitionWindow::showHolderLookup()
{
    // The panel opens over the entry frame's area.
    m_holderPanel->open(m_entryFrame->geometry());
}

bool RequisitionWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_stockGrid->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_stockGrid->indexAt(mouse->position().toPoint());
        // A right click counts anywhere in the viewport; any other button counts only on a cell.
        // The view row plus 1 gives m_choice's row.
        if (mouse->button() == Qt::RightButton || index.isValid()) {
            clickStockRow(mouse->button(), mouse->modifiers() != Qt::NoModifier, index.row() + 1);
        }
    } else if (watched == m_stockGrid && event->type() == QEvent::FocusIn) {
        // The wheel is hooked only while the stock grid has focus.
        HookWheel(*m_stockGrid);
    } else if (watched == m_stockGrid && event->type() == QEvent::FocusOut) {
        UnhookWheel(*m_stockGrid);
    }
    // The base result is returned, so the grid still gets every event it filters.
    return QWidget::eventFilter(watched, event);
}

void RequisitionWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    // The status bar is 24 pixels high at the bottom; the entry frame sits 4 pixels above it,
    // keeping its x and height and stretching to the right edge.
    m_statusBar->setGeometry(0, h - 24, w, 24);
    m_entryFrame->setGeometry(m_entryFrame->x(), h - 24 - m_entryFrame->height() - 4,
                              w - m_entryFrame->x() - 1, m_entryFrame->height());
    // The panel follows the frame only while shown; showHolderLookup places it when it opens.
    if (m_holderPanel->isVisible()) {
        m_holderPanel->setGeometry(m_entryFrame->geometry());
    }
    // The hint on marking lies under the stock list.
    m_markHint->setGeometry(m_stockGrid->x(), m_entryFrame->y() - 24, w - m_stockGrid->x() - 4, 20);
    // layOutGrids takes the grid height from the hint's y, so the hint must move first.
    layOutGrids();
    const QRect departmentBox = m_entryFrame->departmentBoxGeometry();
    // The tree's bottom edge meets the department box's top edge.
    m_departmentTree->move(departmentBox.x(), departmentBox.y() - m_departmentTree->height());
}

namespace {

// The width a grid takes to show all its columns whole, a vertical scroll bar
// included.
int wholeColumnsWidth(const FlexGrid &grid)
{
    // The header's length plus the frame on both sides, the scroll bar's width and 2 pixels to
    // spare.
    return grid.horizontalHeader()->length() + 2 * grid.frameWidth() +
           grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &grid) + 2;
}

} // namespace

// The two lists side by side: the books to issue on the right, two fifths of
// the window, or as wide as their columns up to eleven twentieths (whole from
// a screen 1366 pixels wide: what is posted is what the clerk sees); the stock
// list takes the rest and scrolls when it must.
void RequisitionWindow::layOutGrids()
{
    const int w = width();
    const int gridTop = m_stockGrid->y();
    // The grids run down to 4 pixels above the hint, never under 60 pixels high.
    const int gridHeight = std::max(60, m_markHint->y() - gridTop - 4);
    // For w = 1366: two fifths is 546 and eleven twentieths 751; columns needing 700 give min(700,
    // 751) = 700, then max(546, 700) = 700. For w = 600 the same columns give min(700, 330) = 330,
    // then max(240, 330) = 330, and the result is never below 300.
    const int chosenWidth =
        std::max(300, std::max(w * 2 / 5, std::min(wholeColumnsWidth(*m_chosenGrid), w * 11 / 20)));
    // The chosen grid ends 3 pixels from the right edge.
    m_chosenGrid->setGeometry(w - chosenWidth - 3, gridTop, chosenWidth, gridHeight);
    m_chosenLabel->move(m_chosenGrid->x(), m_chosenLabel->y());
    // ">" sits 40 pixels above the grids' middle and "<" at the middle, just left of the chosen
    // grid.
    m_moveToChosen->move(m_chosenGrid->x() - m_moveToChosen->width() - 2,
                         gridTop + gridHeight / 2 - 40);
    m_moveBack->move(m_moveToChosen->x(), m_moveToChosen->y() + 40);
    // The stock grid keeps its x and reaches 2 pixels short of the arrows, never narrower than
    // 100.
    m_stockGrid->setGeometry(m_stockGrid->x(), gridTop,
                             std::max(100, m_moveToChosen->x() - m_stockGrid->x() - 2), gridHeight);
}

} // namespace fin
