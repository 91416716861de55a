/*
 * Shows the tax-control machines in a list, edits one machine at a time in labelled boxes, and
 * sets its start or stop date in a floating frame, reading and writing through TaxMachineRegister.
 * Clicking a list node loads the stored machine into the boxes and records its number in
 * m_shownNumber; 确定 sends the boxes back either as a new machine in new mode or as an update of
 * the shown one. The department code lives in m_departmentCode, set from the store or from the
 * department picker, since the department box shows only the name. m_newMode, m_shownNumber and
 * m_setsStart together decide what the save, start/stop and date buttons do. Every write ends by
 * reloading the list, which reselects the root and refreshes the start/stop button from the store.
 */
#include "TaxMachineWindow.h"

#include "SettingsUi.h"
#include "app/Controls.h"
#include "app/DepartmentTree.h"
#include "app/WindowUtils.h"
#include "platform/rules/TextRules.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

namespace fin {

namespace {

// Title for the confirmation questions, while the plain notices use programTitle().
const QString kRemind = QStringLiteral("提醒");

QString dateText(const QDate &d)
{
    // An invalid date shows as an empty box rather than as a date text.
    return d.isValid() ? dateTextIso(d) : QString();
}

QString notFoundText(const QString &number)
{
    return QStringLiteral("没有找到编号为 '") + number + QStringLiteral("'的税控机！");
}

} // namespace

TaxMachineWindow::TaxMachineWindow(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_register(session.db())
{
    setObjectName(QStringLiteral("frm税控机设置"));
    setWindowTitle(QStringLiteral("税控机设置"));
    // The fixed size must come before keepAtTopWhenMaximised, whose filter restores the window's
    // maximum to its minimum size when the frame is not maximised.
    setFixedSize(640, 432);
    settingsui::keepAtTopWhenMaximised(*this);
    RemoveMinMaxButtons(this);
    buildControls();
    // Loading needs the controls built above, since it fills the combo, the list and the picker.
    load();
}

void TaxMachineWindow::buildControls()
{
    m_machineList = newControl<QTreeWidget>(this, QStringLiteral("TreeView1"), {10, 10, 190, 380});
    m_machineList->setHeaderHidden(true);
    m_showStopped = newControl<QCheckBox>(this, QStringLiteral("Check1"), {10, 398, 190, 24},
                                          QStringLiteral("显示终止使用数据"));

    buildMachineFields();

    m_newMachine = newControl<QPushButton>(this, QStringLiteral("Command2"), {216, 356, 76, 30},
                                           QStringLiteral("新增"));
    m_save = newControl<QPushButton>(this, QStringLiteral("Command3"), {298, 356, 76, 30},
                                     QStringLiteral("确定"));
    m_delete = newControl<QPushButton>(this, QStringLiteral("Command4"), {380, 356, 76, 30},
                                       QStringLiteral("删除"));
    m_startStop = newControl<QPushButton>(this, QStringLiteral("Command5"), {462, 356, 76, 30},
                                          QStringLiteral("启用"));
    m_exit = newControl<QPushButton>(this, QStringLiteral("Command6"), {544, 356, 76, 30},
                                     QStringLiteral("关闭"));
    // Stays off until updateStartStop finds a shown, stored machine.
    m_startStop->setEnabled(false);

    m_departmentPicker =
        newControl<QTreeWidget>(this, QStringLiteral("TreeView2"), {310, 70, 228, 240});
    m_departmentPicker->setHeaderHidden(true);
    // The picker floats over the machine boxes and is shown only by the … button.
    m_departmentPicker->hide();

    // Built after the picker, so the date frame is stacked above the other controls, and connected
    // last, once every control pointer is set.
    buildDateFrame();
    connectControls();
}

// The machine's labelled boxes, the department's picker button after its box.
void TaxMachineWindow::buildMachineFields()
{
    const QStringList labels = {
        QStringLiteral("税控机编号"), QStringLiteral("使用部门"),   QStringLiteral("对应票据类型"),
        QStringLiteral("税 控 码"),   QStringLiteral("税务登记号"), QStringLiteral("开户银行"),
        QStringLiteral("银行帐号"),   QStringLiteral("启用日期"),   QStringLiteral("停用日期")};
    // Rows: Text1, Text2, Combo1, Text3 .. Text8.
    QLineEdit **boxOfRow[] = {&m_number,      &m_department,      nullptr,
                              &m_taxCode,     &m_taxRegistration, &m_bank,
                              &m_bankAccount, &m_startDate,       &m_stopDate};
    // The Text number of each row; row 2 is the combo and its 0 is never used.
    const int textNumberOfRow[] = {1, 2, 0, 3, 4, 5, 6, 7, 8};
    for (int row = 0; row < 9; ++row) {
        // Rows are 34 apart: row 0 at y 10, row 8 at y 282.
        const int y = 10 + row * 34;
        // Element 2 of the label array is the date frame's label.
        newControl<QLabel>(this, QStringLiteral("Label1(%1)").arg(row < 2 ? row : row + 1),
                           {216, y + 3, 90, 22}, labels[row]);
        // A null entry marks the combo row. Row 1's box is 202 wide, so it ends at x 512 where the
        // 26-wide picker button starts, and both end at 538 like the other boxes.
        if (!boxOfRow[row]) {
            m_receiptType =
                newControl<QComboBox>(this, QStringLiteral("Combo1"), {310, y, 228, 26});
        } else {
            *boxOfRow[row] =
                newControl<QLineEdit>(this, QStringLiteral("Text%1").arg(textNumberOfRow[row]),
                                      {310, y, row == 1 ? 202 : 228, 26});
        }
    }
    m_department->setReadOnly(true); // the department is picked, its code kept aside
    // Dates are written only through the date frame, never typed.
    m_startDate->setReadOnly(true);
    m_stopDate->setReadOnly(true);
    m_pickDepartment = newControl<QPushButton>(this, QStringLiteral("Command1"), {512, 44, 26, 26},
                                               QStringLiteral("…"));
    // The department's picker button is next after its box.
    setTabOrder(m_department, m_pickDepartment);
    // Tab then goes on from the button to the receipt-type combo.
    setTabOrder(m_pickDepartment, m_receiptType);
    newControl<QLabel>(this, QStringLiteral("Label2"), {216, 318, 400, 22},
                       QStringLiteral("说明：设置了使用部门后才能设置启用日期"));
}

// The frame that takes the date a machine starts or stops.
void TaxMachineWindow::buildDateFrame()
{
    m_dateFrame = newControl<QFrame>(this, QStringLiteral("Frame1"), {262, 236, 320, 100});
    m_dateFrame->setFrameShape(QFrame::Panel);
    m_dateFrame->setFrameShadow(QFrame::Raised);
    m_dateFrame->setAutoFillBackground(true);
    m_dateLabel = newControl<QLabel>(m_dateFrame, QStringLiteral("Label1(2)"), {14, 16, 80, 22},
                                     QStringLiteral("启用日期"));
    // The date box starts at the session clock's today.
    m_date = newDateBox(m_dateFrame, QStringLiteral("DTPicker1"), {100, 12, 200, 28},
                        m_session.clock().today());
    m_confirmDate = newControl<QPushButton>(m_dateFrame, QStringLiteral("Command7"),
                                            {100, 58, 90, 30}, QStringLiteral("确定"));
    m_cancelDate = newControl<QPushButton>(m_dateFrame, QStringLiteral("Command8"),
                                           {210, 58, 90, 30}, QStringLiteral("取消"));
    m_dateFrame->hide();
}

void TaxMachineWindow::connectControls()
{
    // clicked fires only on a user click, so the list is reloaded only when the user changes the
    // box.
    connect(m_showStopped, &QCheckBox::clicked, this, &TaxMachineWindow::reloadMachineList);
    connect(m_machineList, &QTreeWidget::itemClicked, this, &TaxMachineWindow::showChosenMachine);
    connect(m_pickDepartment, &QPushButton::clicked, this,
            &TaxMachineWindow::toggleDepartmentPicker);
    connect(m_departmentPicker, &QTreeWidget::itemClicked, this, &TaxMachineWindow::pickDepartment);
    connect(m_newMachine, &QPushButton::clicked, this, &TaxMachineWindow::toggleNewMachine);
    connect(m_save, &QPushButton::clicked, this, &TaxMachineWindow::saveMachine);
    connect(m_delete, &QPushButton::clicked, this, &TaxMachineWindow::deleteMachine);
    connect(m_startStop, &QPushButton::clicked, this, &TaxMachineWindow::openDateFrame);
    connect(m_exit, &QPushButton::clicked, this, [this] { UnloadWindow(this); });
    connect(m_confirmDate, &QPushButton::clicked, this, &TaxMachineWindow::setMachineDate);
    // Cancelling only hides the frame; no state or stored date changes.
    connect(m_cancelDate, &QPushButton::clicked, m_dateFrame, &QWidget::hide);
}

// The eight line edits in row order; the receipt-type combo is not among them.
std::array<QLineEdit *, 8> TaxMachineWindow::boxes() const
{
    return {m_number, m_department,  m_taxCode,   m_taxRegistration,
            m_bank,   m_bankAccount, m_startDate, m_stopDate};
}

void TaxMachineWindow::load()
{
    CenterFormInMdi(this);
    // The whole load runs through guarded with the session's prompter, as every database step in
    // this window does.
    guarded(m_session.prompter(), [&] {
        m_receiptType->clear();
        m_receiptType->addItems(m_register.receiptTypeEntries());
        // No type is chosen until a machine is shown.
        m_receiptType->setCurrentIndex(-1);
        // The combo must be filled before the list, since showing a machine looks for its type
        // among the combo's items.
        loadMachineList();
        loadDepartmentPicker();
    });
}

void TaxMachineWindow::loadDepartmentPicker()
{
    m_departmentPicker->clear();
    const std::vector<DepartmentTreeEntry> entries =
        loadPickerEntries(m_session.db(), m_session.clock().today());
    addDepartmentNodes(*m_departmentPicker, entries, buildPickerTree(entries), QStringLiteral("B"));
}

void TaxMachineWindow::loadMachineList()
{
    m_machineList->clear();
    // The root carries key Z and each machine node its number plus H, e.g. number 12 gives 12H;
    // only H keys are loaded as machines.
    auto *root = new QTreeWidgetItem(m_machineList, {QStringLiteral("税控机列表")});
    root->setData(0, Qt::UserRole, QStringLiteral("Z"));
    const QIcon icon = cachedStandardIcon(QStyle::SP_ComputerIcon);
    root->setIcon(0, icon);
    for (const QString &number : m_register.machineNumbers(m_showStopped->isChecked())) {
        auto *node = new QTreeWidgetItem(root, {number});
        node->setData(0, Qt::UserRole, number + QStringLiteral("H"));
        node->setIcon(0, icon);
    }
    root->setExpanded(true);
    m_machineList->setCurrentItem(root);
    // Choosing the root leaves the boxes as they were, so after a save or delete the start/stop
    // button still follows the machine the boxes show, if it is stored.
    showChosenMachine(root);
}

void TaxMachineWindow::reloadMachineList()
{
    guarded(m_session.prompter(), [&] { loadMachineList(); });
}

void TaxMachineWindow::setNewMode(bool on)
{
    // Leaving new mode also puts the 新增 button's text back.
    m_newMode = on;
    m_newMachine->setText(on ? QStringLiteral("取消") : QStringLiteral("新增"));
    // An edit always goes to the machine shown: its number is not typed over.
    m_number->setReadOnly(!on);
}

void TaxMachineWindow::showChosenMachine(QTreeWidgetItem *node)
{
    // Ignores a click that reaches no node.
    if (!node) {
        return;
    }
    setNewMode(false);
    m_delete->setEnabled(true);
    const QString key = node->data(0, Qt::UserRole).toString();
    guarded(m_session.prompter(), [&] {
        if (key.endsWith(QLatin1Char('H'))) {
            // The node text is the stored number; a machine deleted meanwhile leaves the boxes
            // unchanged.
            if (const auto m = m_register.find(node->text(0))) {
                showMachine(*m);
            }
        }
        // Runs for the root as well, keeping the button in step with the boxes.
        updateStartStop();
    });
}

void TaxMachineWindow::showMachine(const TaxMachine &m)
{
    // Remembers which stored machine the boxes now show, for save, start/stop and date checks.
    m_shownNumber = m.number;
    m_number->setText(m.number);
    m_department->setText(m.departmentName);
    m_departmentCode = m.departmentCode;
    // A machine with an empty type keeps index -1, so the combo shows no choice.
    int index = -1;
    for (int i = 0; i < m_receiptType->count(); ++i) {
        if (codeOfEntry(m_receiptType->itemText(i)) == m.receiptType && !m.receiptType.isEmpty()) {
            index = i;
            break;
        }
    }
    m_receiptType->setCurrentIndex(index);
    m_taxCode->setText(m.taxCode);
    m_taxRegistration->setText(m.taxRegistration);
    m_bank->setText(m.bank);
    m_bankAccount->setText(m.bankAccount);
    m_startDate->setText(dateText(m.startDate));
    m_stopDate->setText(dateText(m.stopDate));
}

// The start/stop button follows the stored dates of the machine shown; it is off
// while the boxes hold no shown machine (emptied by 新增, or typed in new mode).
void TaxMachineWindow::updateStartStop()
{
    // Example: with 12 shown and 13 typed into the number box, the button is switched off.
    if (m_newMode || m_shownNumber.isEmpty() || m_number->text().trimmed() != m_shownNumber) {
        m_startStop->setEnabled(false);
        return;
    }
    const auto m = m_register.find(m_shownNumber);
    // The shown machine is gone from the store, so the boxes no longer count as shown and the
    // button reads 启用 but stays off.
    if (!m) {
        m_shownNumber.clear();
        setStartStop(true, false);
        return;
    }
    // The date boxes are refreshed from the store, which another desk may have changed.
    m_startDate->setText(dateText(m->startDate));
    m_stopDate->setText(dateText(m->stopDate));
    // A stopped machine offers 启用 but disabled; a running one offers 停用, an unstarted one 启用, both
    // enabled.
    if (m->stopDate.isValid()) {
        setStartStop(true, false);
    } else {
        setStartStop(!m->startDate.isValid(), true);
    }
}

void TaxMachineWindow::setStartStop(bool start, bool enabled)
{
    // openDateFrame and setMachineDate read this to choose between start and stop.
    m_setsStart = start;
    m_startStop->setText(start ? QStringLiteral("启用") : QStringLiteral("停用"));
    m_startStop->setEnabled(enabled);
}

void TaxMachineWindow::toggleDepartmentPicker()
{
    m_departmentPicker->setVisible(!m_departmentPicker->isVisible());
    // Raised so it sits above the machine boxes it covers.
    m_departmentPicker->raise();
}

void TaxMachineWindow::pickDepartment(QTreeWidgetItem *node)
{
    // A node without text picks nothing.
    if (!node || node->text(0).isEmpty()) {
        return;
    }
    const QString text = node->text(0);
    // Node text is taken as code and name separated by the first blank, so 0101 Finance shows
    // Finance; text without a blank is shown whole.
    const int blank = text.indexOf(QLatin1Char(' '));
    m_department->setText(blank < 0 ? text : text.mid(blank + 1));
    // The node key without its first character becomes the code; it reaches the store only when 确定
    // saves.
    m_departmentCode = nodeKey(node).mid(1);
    m_departmentPicker->hide();
}

void TaxMachineWindow::toggleNewMachine()
{
    // Entering new mode empties every box and disables delete and start/stop, since no stored
    // machine is shown.
    if (!m_newMode) {
        setNewMode(true);
        for (QLineEdit *box : boxes()) {
            box->clear();
        }
        m_delete->setEnabled(false);
        m_startStop->setEnabled(false);
        m_number->setFocus();
    } else {
        // Leaving new mode keeps whatever the boxes hold; updateStartStop then enables the button
        // only if they still show the recorded machine.
        setNewMode(false);
        m_delete->setEnabled(true);
        guarded(m_session.prompter(), [&] { updateStartStop(); });
    }
}

// Dates are not taken from the boxes, as create and update never write them.
TaxMachine TaxMachineWindow::machineFromBoxes() const
{
    TaxMachine m;
    m.number = m_number->text().trimmed();
    m.departmentCode = m_departmentCode;
    m.receiptType = codeOfEntry(m_receiptType->currentText());
    m.taxCode = m_taxCode->text().trimmed();
    m.taxRegistration = m_taxRegistration->text().trimmed();
    m.bank = m_bank->text().trimmed();
    m.bankAccount = m_bankAccount->text().trimmed();
    return m;
}

void TaxMachineWindow::saveMachine()
{
    Prompter &p = m_session.prompter();
    const QString title = programTitle();
    // Number, department and type are checked in that order, each stopping the save with its own
    // notice.
    if (m_number->text().trimmed().isEmpty()) {
        p.info(QStringLiteral("税控机编号不能为空，请输入税控机编号！"), title);
        return;
    }
    if (m_department->text().isEmpty() || m_departmentCode.isEmpty()) {
        p.info(QStringLiteral("请选择税控机对应部门！"), title);
        return;
    }
    if (m_receiptType->currentIndex() < 0) {
        p.info(QStringLiteral("请选择税控机对应票据类型！"), title);
        return;
    }
    const TaxMachine m = machineFromBoxes();
    guarded(m_session.prompter(), [&] {
        if (m_newMode) {
            // A duplicate keeps new mode, so another number can be typed and saved.
            if (m_register.create(m) == TaxMachineRegister::SaveResult::Duplicate) {
                p.info(QStringLiteral("已存在相同编号的税控机，请重新设置！"), title);
                return;
            }
            // The new machine becomes the shown one, so the reload below can enable 启用 for it.
            m_shownNumber = m.number;
            setNewMode(false);
        } else if (m.number == m_shownNumber && m_register.find(m.number)) {
            if (p.ask(QStringLiteral("确定要修改当前税控机信息吗？"), kRemind,
                      MsgIcon::Information)) {
                m_register.update(m);
            }
        } else if (m.number == m_shownNumber) {
            p.info(notFoundText(m.number), title);
        } else {
            // Typed after 新增 was left (a click in the list ends it): neither a new
            // machine nor the one shown.
            p.info(QStringLiteral("编号为 '") + m.number +
                       QStringLiteral("'的税控机没有保存：新增请先点“新增”，修改请先在列表中"
                                      "选择该税控机！"),
                   title);
        }
        // Reached in every branch but the duplicate one, whose return leaves the lambda before the
        // reload.
        loadMachineList();
    });
}

void TaxMachineWindow::deleteMachine()
{
    Prompter &p = m_session.prompter();
    // The typed number is deleted, whether or not it is the shown machine.
    const QString number = m_number->text().trimmed();
    if (number.isEmpty()) {
        p.info(QStringLiteral("请选择要删除的税控机编号！"), programTitle());
        return;
    }
    if (!p.ask(QStringLiteral("确定要删除该税控机吗？正在使用的税控机不能删除！"), kRemind,
               MsgIcon::Warning)) {
        return;
    }
    guarded(m_session.prompter(), [&] {
        switch (m_register.remove(number)) {
        case TaxMachineRegister::DeleteResult::Deleted:
            p.message(QStringLiteral("编号为 '") + number + QStringLiteral("'的税控机已经删除！"),
                      {}, MsgIcon::None);
            break;
        case TaxMachineRegister::DeleteResult::NotFound:
            p.info(notFoundText(number), programTitle());
            break;
        case TaxMachineRegister::DeleteResult::InUse:
            p.info(QStringLiteral("编号为 '") + number +
                       QStringLiteral("'的税控机已有票据使用，不能删除！"),
                   programTitle());
            break;
        }
        // Reloaded whatever the result, so the list follows the store.
        loadMachineList();
    });
}

void TaxMachineWindow::openDateFrame()
{
    // The label follows the button's current role.
    m_dateLabel->setText(m_setsStart ? QStringLiteral("启用日期") : QStringLiteral("停用日期"));
    m_dateFrame->show();
    m_dateFrame->raise();
}

void TaxMachineWindow::setMachineDate()
{
    Prompter &p = m_session.prompter();
    const QString number = m_number->text().trimmed();
    const QDate date = m_date->date();
    // Dates are set only for the machine shown, not for a number typed over it.
    if (number.isEmpty() || number != m_shownNumber) {
        p.info(QStringLiteral("请先选择要设置日期的税控机！"), programTitle());
        return;
    }
    guarded(p, [&] {
        // The date goes to the machine as it is stored: a department picked in the
        // box and not saved yet does not make the machine unknown.
        const auto stored = m_register.find(number);
        auto result = TaxMachineRegister::DateResult::NotFound;
        if (stored) {
            // The stored department is passed, since both setters match on it as well as on the
            // number.
            result = m_setsStart ? m_register.setStartDate(number, stored->departmentCode, date)
                                 : m_register.setStopDate(number, stored->departmentCode, date);
        }
        switch (result) {
        case TaxMachineRegister::DateResult::Written:
            break;
        case TaxMachineRegister::DateResult::StopBeforeStart:
            // The frame stays open for another date.
            p.info(QStringLiteral("停用日期不能早于启用日期！"), programTitle());
            // Returning here skips the hide and reload below.
            return;
        case TaxMachineRegister::DateResult::NotFound:
            p.info(notFoundText(number), programTitle());
            break;
        case TaxMachineRegister::DateResult::NotStarted:
            p.info(QStringLiteral("编号为 '") + number +
                       QStringLiteral("'的税控机还没有启用，不能停用！"),
                   programTitle());
            break;
        }
        // Written, or changed from another desk since it was shown: the list and
        // the button follow what is stored now.
        m_dateFrame->hide();
        // Reloading also runs updateStartStop, switching the button between 启用 and 停用 for the new
        // dates.
        loadMachineList();
    });
}

} // namespace fin
