/*
 * Lets the user tick approved, unpaid bonus sheets, turn them into a payment list of one row per
 * employee, type the bank and card where needed, and post the payout; a history view can take the
 * window's place. The constructor builds the controls, then load() fills the date, the handler and
 * the sheet tree. A change to the ticks drops the list (setNoList), so m_rows, the grid's data
 * rows, m_listTotal and m_builtFrom describe one listing together. Cell edits keep m_rows in step
 * with the grid, and pay() posts m_rows against m_builtFrom, then reloads the tree.
 */
#include "payroll/BonusPaymentWindow.h"

#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "payroll/BonusHistoryView.h"
#include "payroll/BonusPrint.h"
#include "payroll/PayrollAmount.h"
#include "payroll/PayrollGrid.h"
#include "platform/paint/FlexGrid.h"
#include "platform/rules/TextRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fin {

namespace {

// Grid column indices in the order of the headings made in buildListPanel: 0 serial, 1 employee, 2
// name, then these three; column 6 holds the stored cards at zero width.
const int AmountCol = 3;
const int BankCol = 4;
const int CardCol = 5;

// Captions are named Label1(index), so each label's object name carries its index.
QLabel *newLabel(QWidget *parent, int index, const char *text)
{
    return newControl<QLabel>(parent, QStringLiteral("Label1(%1)").arg(index),
                              QString::fromUtf8(text));
}

} // namespace

BonusPaymentWindow::BonusPaymentWindow(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("frm奖金财务处理"));
    setWindowTitle(QStringLiteral("奖金财务处理"));
    setFont(QFont(QStringLiteral("宋体"), 9));
    // The controls must exist before load(), which writes into the date box, the handler box and
    // the tree.
    buildControls();
    // Maximised when it becomes the main window's active child; the main window
    // getting the focus back must not bring it to the front.
    onBecomingActiveChild(this, [this] { maximise(); });
    load();
}

// The buttons and captions, made first: the bars place them.
void BonusPaymentWindow::createButtonsAndCaptions()
{
    auto button = [this](int index, const char *caption) {
        return newControl<QPushButton>(this, QStringLiteral("Command%1").arg(index),
                                       QString::fromUtf8(caption));
    };
    m_listPayments = button(1, "支付清单列表");
    m_showHistory = button(2, "已支付情况");
    m_pay = button(3, "支付确认");
    m_exit = button(4, "退出");
    m_printList = button(5, "打印清单");
    m_exportList = button(6, "导出清单");
    m_sheetsHeading = newLabel(this, 0, "未支付奖金单");
    m_title = newLabel(this, 1, "奖金支付处理");
    m_handlerLabel = newLabel(this, 2, "经办人");
    m_methodLabel = newLabel(this, 3, "支付方式");
    m_payDateLabel = newLabel(this, 4, "支付日期");
}

// The title, the list's print and export buttons and the total.
QFrame *BonusPaymentWindow::buildTopBar()
{
    auto *top = newPayrollPanel(this, QStringLiteral("Picture1(0)"));
    auto *topRow = new QHBoxLayout(top);
    QFont titleFont = m_title->font();
    titleFont.setPointSize(14);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_total = newControl<QLabel>(this, QStringLiteral("Label2"));
    topRow->addWidget(m_title);
    topRow->addWidget(m_printList);
    topRow->addWidget(m_exportList);
    topRow->addStretch();
    topRow->addWidget(m_total);
    return top;
}

// The left panel: the unpaid sheets' tree (the history's payout list goes over
// it, added with the history).
QFrame *BonusPaymentWindow::buildSheetPanel()
{
    auto *left = newPayrollPanel(this, QStringLiteral("Picture1(1)"));
    // The tree page is this stack's first page; buildListPanel adds the history's payout panel as
    // the other page, so this panel has to be built first.
    m_leftStack = new QStackedLayout(left);
    m_treePage = new QWidget(left);
    auto *treeColumn = new QVBoxLayout(m_treePage);
    treeColumn->setContentsMargins(0, 0, 0, 0);
    treeColumn->addWidget(m_sheetsHeading);
    m_sheetTree = newControl<QTreeWidget>(m_treePage, QStringLiteral("TreeView1"));
    m_sheetTree->setHeaderHidden(true);
    m_sheetTree->setRootIsDecorated(false);
    showWholeNodeTexts(*m_sheetTree);
    treeColumn->addWidget(m_sheetTree, 1);
    m_selectAll =
        newControl<QCheckBox>(m_treePage, QStringLiteral("Check1"), QStringLiteral("全选"));
    treeColumn->addWidget(m_selectAll);
    m_leftStack->addWidget(m_treePage);
    return left;
}

// The payment list with its cell editor, or the history's sheet list over it;
// the history's payout list goes over the sheets' tree.
QWidget *BonusPaymentWindow::buildListPanel()
{
    // Seven columns: the six shown and a last one for the stored cards, which setColWidth(6, 0)
    // hides while keeping it in the data rows.
    m_paymentGrid = makePayrollGrid(
        this, "MSFlexGrid1",
        {QStringLiteral("序   "), QStringLiteral("员工编号      "), QStringLiteral("姓名        "),
         QStringLiteral("金额          "), QStringLiteral("银行                "),
         QStringLiteral("卡号                            "), QString()},
        {FlexGrid::CenterCenter, FlexGrid::LeftCenter, FlexGrid::LeftCenter, FlexGrid::RightCenter,
         FlexGrid::LeftCenter, FlexGrid::LeftCenter, FlexGrid::LeftCenter});
    m_paymentGrid->setColWidth(BankCol, 1800);
    m_paymentGrid->setColWidth(CardCol, 3200);
    m_paymentGrid->setColWidth(6, 0);

    // The history gets chooseWorkbook, so its exports and the list's export offer the same last
    // file name.
    m_history = new BonusHistoryView(
        m_session, this, [this](const QString &filter) { return chooseWorkbook(filter); });
    // The history is made here because the left stack needs its payout panel, and the bottom bar,
    // built after this panel, needs its date strip.
    m_leftStack->addWidget(m_history->payoutPanel());

    auto *right = new QWidget(this);
    m_rightStack = new QStackedLayout(right);
    m_rightStack->addWidget(m_paymentGrid);
    m_rightStack->addWidget(m_history);

    // A child of the grid's viewport, so the rect visualRect gives for a cell places the editor
    // right over that cell; the event filter catches Return in it.
    m_cellEditor = newControl<QLineEdit>(m_paymentGrid->viewport(), QStringLiteral("Text2"));
    m_cellEditor->setFrame(false);
    m_cellEditor->hide();
    m_cellEditor->installEventFilter(this);
    return right;
}

// The bottom bar: the list buttons, or the history's date strip over them; then
// the payment fields and buttons.
QFrame *BonusPaymentWindow::buildBottomBar()
{
    auto *bottom = newPayrollPanel(this, QStringLiteral("Picture1(2)"));
    auto *bar = new QHBoxLayout(bottom);
    auto *barLeft = new QWidget(bottom);
    m_barStack = new QStackedLayout(barLeft);
    m_listButtons = new QWidget(barLeft);
    auto *listButtons = new QHBoxLayout(m_listButtons);
    listButtons->setContentsMargins(0, 0, 0, 0);
    listButtons->addWidget(m_showHistory);
    listButtons->addWidget(m_listPayments);
    m_barStack->addWidget(m_listButtons);
    m_barStack->addWidget(m_history->dateStrip());
    bar->addWidget(barLeft);
    bar->addStretch();
    m_payDate = newDateBox(bottom, QStringLiteral("DTPicker1"));
    m_method = newControl<QComboBox>(bottom, QStringLiteral("Combo1"));
    m_method->addItems({BonusPaidByCard, QStringLiteral("现金")});
    m_handler = newControl<QLineEdit>(bottom, QStringLiteral("Text1"));
    m_handler->setEnabled(false);
    m_handler->setFixedWidth(textBoxWidth(*m_handler, QStringLiteral("欧阳建国")));
    bar->addWidget(m_payDateLabel);
    bar->addWidget(m_payDate);
    bar->addWidget(m_methodLabel);
    bar->addWidget(m_method);
    bar->addWidget(m_handlerLabel);
    bar->addWidget(m_handler);
    bar->addWidget(m_pay);
    bar->addWidget(m_exit);
    // The bottom bar fits a 1024-pixel desk: these buttons may shrink to their
    // captions rather than keep the style's smallest button width.
    for (QPushButton *b : {m_pay, m_exit}) {
        b->setMinimumWidth(QFontMetrics(b->font()).horizontalAdvance(b->text()) + 24);
    }
    return bottom;
}

void BonusPaymentWindow::buildControls()
{
    createButtonsAndCaptions();
    // Built in this order: the bars place the captions made just before, the list panel adds to
    // the sheet panel's stack, and the bottom bar takes the history's date strip.
    QFrame *top = buildTopBar();
    QFrame *left = buildSheetPanel();
    QWidget *right = buildListPanel();
    QFrame *bottom = buildBottomBar();

    auto *middle = new QHBoxLayout;
    middle->addWidget(left, 1);
    middle->addWidget(right, 3);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(top);
    outer->addLayout(middle, 1);
    outer->addWidget(bottom);

    connect(m_selectAll, &QCheckBox::clicked, this, &BonusPaymentWindow::tickAllSheets);
    // itemChanged fires for a tick as for any item change; loadUnpaidSheets and tickAllSheets fill
    // or tick the tree under a QSignalBlocker, so sheetTicked does not run once per item then.
    connect(m_sheetTree, &QTreeWidget::itemChanged, this, &BonusPaymentWindow::sheetTicked);
    connect(m_listPayments, &QPushButton::clicked, this, &BonusPaymentWindow::listPayments);
    connect(m_showHistory, &QPushButton::clicked, this, &BonusPaymentWindow::showHistory);
    connect(m_pay, &QPushButton::clicked, this, &BonusPaymentWindow::pay);
    connect(m_exit, &QPushButton::clicked, this, &BonusPaymentWindow::closeWindow);
    connect(m_printList, &QPushButton::clicked, this, &BonusPaymentWindow::printList);
    connect(m_exportList, &QPushButton::clicked, this, &BonusPaymentWindow::exportList);
    connect(m_history, &BonusHistoryView::backRequested, this, &BonusPaymentWindow::hideHistory);
    connect(m_paymentGrid, &FlexGrid::cellClicked, this, &BonusPaymentWindow::editCell);
    // Each change of the editor's text goes straight into the grid and m_rows through cellEdited.
    connect(m_cellEditor, &QLineEdit::textChanged, this, &BonusPaymentWindow::cellEdited);
}

void BonusPaymentWindow::load()
{
    // The session clock gives the default payment date and the date handed to the history.
    const QDate today = m_session.clock().today();
    m_payDate->setDate(today);
    m_handler->setText(m_session.login().UserName);
    // Index 0 is BonusPaidByCard, the first item added in buildBottomBar, so a freshly loaded
    // window pays by card.
    m_method->setCurrentIndex(0);
    loadUnpaidSheets();
    m_history->setRange(today);
}

bool BonusPaymentWindow::event(QEvent *e)
{
    // The base class deletes the window on a deferred delete: read the type
    // before it, and touch the window after it only for an activation.
    const bool activated = e->type() == QEvent::WindowActivate;
    const bool handled = QWidget::event(e);
    // Only a top-level window is maximised here; inside the main window, onBecomingActiveChild
    // calls maximise.
    if (activated && isWindow()) {
        maximise();
    }
    return handled;
}

bool BonusPaymentWindow::eventFilter(QObject *watched, QEvent *e)
{
    // Return and Enter in the cell editor are taken here and never reach the line edit: they move
    // from the bank cell to the card cell, or close the editor.
    if (watched == m_cellEditor && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            nextCell();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void BonusPaymentWindow::maximise()
{
    // maximiseInFrame is tried first; only when it returns false and the window stands alone is
    // the window state set, and an already maximised window is left as it is.
    if (!maximiseInFrame(this) && isWindow() && !isMaximized()) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

// ---- the payment list ----

void BonusPaymentWindow::setListControls(bool enabled)
{
    // The payment controls go on and off together; the handler box stays disabled throughout, only
    // its caption follows.
    m_pay->setEnabled(enabled);
    m_method->setEnabled(enabled);
    m_payDate->setEnabled(enabled);
    for (QLabel *label : {m_handlerLabel, m_methodLabel, m_payDateLabel}) {
        label->setEnabled(enabled);
    }
}

void BonusPaymentWindow::setNoList(bool withOutputButtons)
{
    // The grid keeps only its first row; data rows start at 1, as cellEdited maps grid row r to
    // m_rows[r - 1].
    m_paymentGrid->setRows(1);
    m_rows.clear();
    m_listTotal = Money();
    // With m_builtFrom empty and pay turned off below, nothing can be posted until the list is
    // built again.
    m_builtFrom.clear();
    setListControls(false);
    // A tick of one sheet leaves print and export as they were; a reload or a tick of all turns
    // them off.
    if (withOutputButtons) {
        m_printList->setEnabled(false);
        m_exportList->setEnabled(false);
    }
    m_total->clear();
}

void BonusPaymentWindow::loadUnpaidSheets()
{
    {
        // Cleared before the query under its own blocker, so a failing query leaves an empty tree
        // rather than the old sheets.
        const QSignalBlocker block(m_sheetTree);
        m_sheetTree->clear();
    }
    guarded(m_session.prompter(), [&] {
        const QSignalBlocker block(m_sheetTree);
        for (const BonusSheetNode &node : BonusPayments(m_session.db()).unpaidSheets()) {
            auto *item = new QTreeWidgetItem(m_sheetTree, {node.text});
            // The tree shows node.text; the sheet number, which tickedSheets reads back, is kept
            // in UserRole.
            item->setData(0, Qt::UserRole, node.number);
            item->setCheckState(0, Qt::Unchecked);
        }
    });
    setNoList(true);
}

void BonusPaymentWindow::tickAllSheets()
{
    {
        const QSignalBlocker block(m_sheetTree);
        // Every sheet takes the select-all box's new state, with signals blocked so that
        // sheetTicked does not run for each item.
        for (int i = 0; i < m_sheetTree->topLevelItemCount(); ++i) {
            m_sheetTree->topLevelItem(i)->setCheckState(
                0, m_selectAll->isChecked() ? Qt::Checked : Qt::Unchecked);
        }
    }
    setNoList(true);
}

void BonusPaymentWindow::sheetTicked()
{
    // Any single tick drops the list, so a list on show was built from the ticks as they stand.
    setNoList(false);
}

QStringList BonusPaymentWindow::tickedSheets() const
{
    // Sheet numbers of the ticked items in tree order; an empty result means nothing is ticked.
    QStringList sheets;
    for (int i = 0; i < m_sheetTree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_sheetTree->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked) {
            sheets << item->data(0, Qt::UserRole).toString();
        }
    }
    return sheets;
}

void BonusPaymentWindow::listPayments()
{
    // Listing returns from the history to the tree and the list, even when nothing is ticked.
    setHistoryPanels(false);
    const QStringList sheets = tickedSheets();
    if (sheets.isEmpty()) {
        m_session.prompter().message(QStringLiteral("没有选择任何奖金单，请选择奖金单"));
        return;
    }
    guarded(m_session.prompter(), [&] {
        m_session.db().ensureOpen();
        std::vector<BonusRow> rows = BonusPayments(m_session.db()).paymentList(sheets);
        std::vector<QStringList> cells;
        // The total adds the rows as shown and paid, each in cents; a row that
        // cannot be paid (its amount unreadable or below zero) shows marked and
        // stays out of it.
        MoneySum total;
        for (const BonusRow &r : rows) {
            // The serial is 1-based (cells.size() + 1 before the push); the seventh, hidden cell
            // carries the stored cards.
            cells.push_back({QString::number(cells.size() + 1), r.employee, r.name,
                             listedPayAmount(r.amount), r.bank, r.card, r.storedCards});
            // Example: rows of 100.00, an unreadable amount and 50.50 list all three rows but
            // total 150.50.
            if (const std::optional<Money> paid = payableAmount(r.amount)) {
                MoneySum row;
                row.addRead(*paid);
                total.add(row);
            }
        }
        m_paymentGrid->setDataRows(std::move(cells));
        // A long or marked amount widens its column too.
        m_paymentGrid->fitColumnsToTexts(dataTextFit(*m_paymentGrid, AmountCol, CardCol));
        // Rows, total and sheets are kept only once the grid is filled; if paymentList throws,
        // these lines are not reached.
        m_rows = std::move(rows);
        m_listTotal = total.valueOrZero();
        // post() is handed these sheets, not the tree's ticks at the time of paying.
        m_builtFrom = sheets;
        // Pay and the other list controls come on only when the list has rows; an empty list
        // leaves pay off.
        m_pay->setEnabled(false);
        if (!m_rows.empty()) {
            setListControls(true);
            m_printList->setEnabled(true);
            m_exportList->setEnabled(true);
            m_total->setText(QStringLiteral("支付合计：") + total.text());
        }
    });
}

void BonusPaymentWindow::editCell()
{
    m_cellEditor->hide();
    // Only the bank and card columns (and the hidden one after them) open the editor; a click
    // elsewhere, or on an empty list, just closes it.
    if (m_rows.empty() || m_paymentGrid->col() < BankCol) {
        return;
    }
    openEditor();
}

void BonusPaymentWindow::openEditor()
{
    FlexGrid *list = m_paymentGrid;
    m_cellEditor->setText(list->text());
    // Grid rows count the heading row and the model's do not: grid row 1 is model row 0.
    const QModelIndex cell = list->model()->index(list->row() - 1, list->col());
    m_cellEditor->setGeometry(list->visualRect(cell));
    m_cellEditor->show();
    m_cellEditor->raise();
    // With all selected, typing replaces the old value at once.
    m_cellEditor->selectAll();
    m_cellEditor->setFocus();
}

void BonusPaymentWindow::cellEdited()
{
    FlexGrid *list = m_paymentGrid;
    const int row = list->row();
    const int col = list->col();
    // Edits outside the data rows or outside the bank and card columns are dropped: with 3 rows,
    // grid row 4 or column 3 changes nothing.
    if (row < 1 || size_t(row) > m_rows.size() || (col != BankCol && col != CardCol)) {
        return;
    }
    list->setTextMatrix(row, col, m_cellEditor->text());
    const int width = list->colWidth(col);
    // The column widens to the new text; when its width changed, the editor is moved to the cell's
    // new rect so it still covers the cell.
    list->fitColumnsToTexts(dataTextFit(*list, col, col));
    if (list->colWidth(col) != width) {
        m_cellEditor->setGeometry(list->visualRect(list->model()->index(row - 1, col)));
    }
    BonusRow &r = m_rows[size_t(row) - 1];
    (col == BankCol ? r.bank : r.card) = m_cellEditor->text();
    r.saved = false;
}

void BonusPaymentWindow::nextCell()
{
    // From the bank cell Return moves on to the card of the same row; from the card it closes the
    // editor without moving.
    if (m_paymentGrid->col() == BankCol) {
        m_paymentGrid->setCol(CardCol);
        openEditor();
    } else {
        m_cellEditor->hide();
    }
}

bool BonusPaymentWindow::reportMissingCard()
{
    if (!anyCardMissing(m_rows)) {
        return false;
    }
    m_session.prompter().message(QStringLiteral("存在未设置银行卡的员工，请输入银行卡信息"));
    return true;
}

bool BonusPaymentWindow::hasUnsavedCards() const
{
    return anyCardUnsaved(m_rows);
}

void BonusPaymentWindow::pay()
{
    // The editor is closed first; its text has already reached m_rows through cellEdited.
    m_cellEditor->hide();
    if (m_rows.empty()) {
        return;
    }
    StoreCards storeCards = StoreCards::No;
    // Index 0 is paying by card; cash skips the card checks and never stores cards.
    // withCheckedCards' result is dropped: it runs only so that guarded reports a
    // BonusCardInvalid, and post() takes the cards through it again.
    if (m_method->currentIndex() == 0) {
        if (reportMissingCard()) {
            return;
        }
        // A card that is no card number is refused before the question.
        if (!guarded(m_session.prompter(), [&] { withCheckedCards(m_rows); })) {
            return;
        }
        // Storing is offered only when some row's bank and card are not a stored card unchanged;
        // declining still pays.
        if (hasUnsavedCards() &&
            m_session.prompter().ask(QStringLiteral("有员工的银行卡信息未保存，是否要保存这些银行"
                                                    "卡信息，以便今后不必再输入？"),
                                     {}, MsgIcon::None)) {
            storeCards = StoreCards::Yes;
        }
    }
    QString number;
    const bool posted = guarded(m_session.prompter(), [&] {
        // The payout takes the rows as typed and the sheets the list was built from, with the
        // session clock's today for the paid stamp.
        number = BonusPayments(m_session.db())
                     .post(m_rows, m_builtFrom, storeCards, m_payDate->date(), m_handler->text(),
                           m_method->currentText(), m_session.clock().today());
    });
    // A failed post leaves the list on show; post() has written nothing then.
    if (posted) {
        // The list goes with the reload: what was paid is said from it first.
        const int employees = static_cast<int>(m_rows.size());
        const Money total = m_listTotal;
        loadUnpaidSheets();
        m_session.prompter().message(
            QStringLiteral("已支付 %1 名员工的奖金，奖金支付编号：%2，金额：%3")
                .arg(employees)
                .arg(number, total.toText()),
            {}, MsgIcon::Information);
    }
}

void BonusPaymentWindow::closeWindow()
{
    UnloadWindow(this);
}

// Printing and exporting the list.

void BonusPaymentWindow::printList()
{
    // The print takes m_rows as they stand, typed banks and cards included.
    printBonusRoll(m_session.report(), m_rows, this);
}

// An existing workbook is written into, not replaced, so the dialog asks no
// question about overwriting.
QString BonusPaymentWindow::chooseWorkbook(const QString &filter)
{
    const QString chosen = QFileDialog::getSaveFileName(this, QString(), m_lastWorkbook, filter,
                                                        nullptr, QFileDialog::DontConfirmOverwrite);
    if (!chosen.isEmpty()) {
        // A cancel returns an empty name and keeps the last one for the next dialog.
        m_lastWorkbook = chosen;
    }
    return chosen;
}

void BonusPaymentWindow::exportList()
{
    // Rows that a payout would refuse are named first; declining leaves without opening the
    // dialog.
    if (!confirmListOfUnpayableRows(m_session.report().prompter, m_rows)) {
        return;
    }
    // A cancelled dialog gives an empty name, on which the export writes nothing.
    exportBonusList(m_session.report(), chooseWorkbook(QStringLiteral("Excel文件 (*.xlsx)")),
                    m_rows);
}

// ---- the payout history ----

void BonusPaymentWindow::setHistoryPanels(bool shown)
{
    // The left and right panels switch together; the bottom bar and the pay button follow in
    // showHistory and hideHistory.
    m_leftStack->setCurrentWidget(shown ? m_history->payoutPanel() : m_treePage);
    m_rightStack->setCurrentWidget(shown ? static_cast<QWidget *>(m_history)
                                         : static_cast<QWidget *>(m_paymentGrid));
}

void BonusPaymentWindow::showHistory()
{
    setHistoryPanels(true);
    // Pay is hidden, not disabled, so going back shows it with the enabled state the list gave it.
    m_pay->hide();
    m_barStack->setCurrentWidget(m_history->dateStrip());
}

// Runs on the history's backRequested; the list underneath is kept as it was.
void BonusPaymentWindow::hideHistory()
{
    setHistoryPanels(false);
    m_pay->show();
    m_barStack->setCurrentWidget(m_listButtons);
}

} // namespace fin
