#include "TaxMachineWindow.h"

#include "SettingsUi.h"
#include "app/DepartmentTree.h"
#include "app/WindowUtils.h"
#include "platform/TextRules.h"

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

using settingsui::place;

namespace {

const QString kRemind = QStringLiteral("提醒");

QString dateText(const QDate &d)
{
    return d.isValid() ? dateTextIso(d) : QString();
}

QString notFoundText(const QString &number)
{
    return QStringLiteral("没有找到编号为 '") + number + QStringLiteral("'的税控机！");
}

} // namespace

frm税控机设置::frm税控机设置(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_register(session.db())
{
    setObjectName(QStringLiteral("frm税控机设置"));
    setWindowTitle(QStringLiteral("税控机设置"));
    setFixedSize(640, 432);
    settingsui::keepAtTopWhenMaximised(*this);
    RemoveMinMaxButtons(this);
    buildControls();
    Form_Load();
}

void frm税控机设置::buildControls()
{
    TreeView1 = place<QTreeWidget>(this, QStringLiteral("TreeView1"), {10, 10, 190, 380});
    TreeView1->setHeaderHidden(true);
    Check1 = place<QCheckBox>(this, QStringLiteral("Check1"), {10, 398, 190, 24},
                              QStringLiteral("显示终止使用数据"));

    const QStringList labels = {QString(),
                                QStringLiteral("税控机编号"),
                                QStringLiteral("使用部门"),
                                QStringLiteral("对应票据类型"),
                                QStringLiteral("税 控 码"),
                                QStringLiteral("税务登记号"),
                                QStringLiteral("开户银行"),
                                QStringLiteral("银行帐号"),
                                QStringLiteral("启用日期"),
                                QStringLiteral("停用日期")};
    // Rows: Text1, Text2, Combo1, Text3 .. Text8.
    const int boxOfRow[] = {1, 2, 0, 3, 4, 5, 6, 7, 8};
    for (int row = 0; row < 9; ++row) {
        const int y = 10 + row * 34;
        const int box = boxOfRow[row];
        const QString caption = labels[row + 1];
        // Element 2 of the label array is the date frame's label.
        place<QLabel>(this, QStringLiteral("Label1(%1)").arg(row < 2 ? row : row + 1),
                      {216, y + 3, 90, 22}, caption);
        if (box == 0) {
            Combo1 = place<QComboBox>(this, QStringLiteral("Combo1"), {310, y, 228, 26});
        } else {
            Text[box] = place<QLineEdit>(this, QStringLiteral("Text%1").arg(box),
                                         {310, y, box == 2 ? 202 : 228, 26});
        }
    }
    Text[2]->setReadOnly(true); // the department is picked, its code kept aside
    Text[7]->setReadOnly(true);
    Text[8]->setReadOnly(true);
    Command1 = place<QPushButton>(this, QStringLiteral("Command1"), {512, 44, 26, 26},
                                  QStringLiteral("…"));
    // The department's picker button is next after its box.
    setTabOrder(Text[2], Command1);
    setTabOrder(Command1, Combo1);
    place<QLabel>(this, QStringLiteral("Label2"), {216, 318, 400, 22},
                  QStringLiteral("说明：设置了使用部门后才能设置启用日期"));

    Command2 = place<QPushButton>(this, QStringLiteral("Command2"), {216, 356, 76, 30},
                                  QStringLiteral("新增"));
    Command3 = place<QPushButton>(this, QStringLiteral("Command3"), {298, 356, 76, 30},
                                  QStringLiteral("确定"));
    Command4 = place<QPushButton>(this, QStringLiteral("Command4"), {380, 356, 76, 30},
                                  QStringLiteral("删除"));
    Command5 = place<QPushButton>(this, QStringLiteral("Command5"), {462, 356, 76, 30},
                                  QStringLiteral("启用"));
    Command6 = place<QPushButton>(this, QStringLiteral("Command6"), {544, 356, 76, 30},
                                  QStringLiteral("关闭"));
    Command5->setEnabled(false);

    TreeView2 = place<QTreeWidget>(this, QStringLiteral("TreeView2"), {310, 70, 228, 240});
    TreeView2->setHeaderHidden(true);
    TreeView2->hide();

    Frame1 = place<QFrame>(this, QStringLiteral("Frame1"), {262, 236, 320, 100});
    Frame1->setFrameShape(QFrame::Panel);
    Frame1->setFrameShadow(QFrame::Raised);
    Frame1->setAutoFillBackground(true);
    FrameLabel = place<QLabel>(Frame1, QStringLiteral("Label1(2)"), {14, 16, 80, 22},
                               QStringLiteral("启用日期"));
    DTPicker1 = place<QDateEdit>(Frame1, QStringLiteral("DTPicker1"), {100, 12, 200, 28});
    DTPicker1->setCalendarPopup(true);
    DTPicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DTPicker1->setDate(m_session.clock().today());
    Command7 = place<QPushButton>(Frame1, QStringLiteral("Command7"), {100, 58, 90, 30},
                                  QStringLiteral("确定"));
    Command8 = place<QPushButton>(Frame1, QStringLiteral("Command8"), {210, 58, 90, 30},
                                  QStringLiteral("取消"));
    Frame1->hide();

    connect(Check1, &QCheckBox::clicked, this, &frm税控机设置::Check1_Click);
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { TreeView1_NodeClick(item); });
    connect(Command1, &QPushButton::clicked, this, &frm税控机设置::Command1_Click);
    connect(TreeView2, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { TreeView2_NodeClick(item); });
    connect(Command2, &QPushButton::clicked, this, &frm税控机设置::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frm税控机设置::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &frm税控机设置::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &frm税控机设置::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &frm税控机设置::Command6_Click);
    connect(Command7, &QPushButton::clicked, this, &frm税控机设置::Command7_Click);
    connect(Command8, &QPushButton::clicked, this, &frm税控机设置::Command8_Click);
}

void frm税控机设置::Form_Load()
{
    CenterFormInMdi(this);
    guarded(m_session.prompter(), [&] {
        Combo1->clear();
        Combo1->addItems(m_register.receiptTypeEntries());
        Combo1->setCurrentIndex(-1);
        LoadTaxMachineList();
        loadDepartmentPicker();
    });
}

void frm税控机设置::loadDepartmentPicker()
{
    TreeView2->clear();
    const std::vector<DepartmentTreeEntry> entries =
        loadPickerEntries(m_session.db(), m_session.clock().today());
    addDepartmentNodes(*TreeView2, entries, buildPickerTree(entries), QStringLiteral("B"));
}

void frm税控机设置::LoadTaxMachineList()
{
    TreeView1->clear();
    auto *root = new QTreeWidgetItem(TreeView1, {QStringLiteral("税控机列表")});
    root->setData(0, Qt::UserRole, QStringLiteral("Z"));
    const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    root->setIcon(0, icon);
    for (const QString &number : m_register.machineNumbers(Check1->isChecked())) {
        auto *node = new QTreeWidgetItem(root, {number});
        node->setData(0, Qt::UserRole, number + QStringLiteral("H"));
        node->setIcon(0, icon);
    }
    root->setExpanded(true);
    TreeView1->setCurrentItem(root);
    TreeView1_NodeClick(root);
}

void frm税控机设置::Check1_Click()
{
    guarded(m_session.prompter(), [&] { LoadTaxMachineList(); });
}

void frm税控机设置::setNewMode(bool on)
{
    m_newMode = on;
    Command2->setText(on ? QStringLiteral("取消") : QStringLiteral("新增"));
    // An edit always goes to the machine shown: its number is not typed over.
    Text[1]->setReadOnly(!on);
}

void frm税控机设置::TreeView1_NodeClick(QTreeWidgetItem *node)
{
    if (!node) {
        return;
    }
    setNewMode(false);
    Command4->setEnabled(true);
    const QString key = node->data(0, Qt::UserRole).toString();
    guarded(m_session.prompter(), [&] {
        if (key.endsWith(QLatin1Char('H'))) {
            if (const auto m = m_register.find(node->text(0))) {
                showMachine(*m);
            }
        }
        updateStartStop();
    });
}

void frm税控机设置::showMachine(const TaxMachine &m)
{
    m_shownNumber = m.number;
    Text[1]->setText(m.number);
    Text[2]->setText(m.departmentName);
    m_departmentCode = m.departmentCode;
    int index = -1;
    for (int i = 0; i < Combo1->count(); ++i) {
        if (codeOfEntry(Combo1->itemText(i)) == m.receiptType && !m.receiptType.isEmpty()) {
            index = i;
            break;
        }
    }
    Combo1->setCurrentIndex(index);
    Text[3]->setText(m.taxCode);
    Text[4]->setText(m.taxRegistration);
    Text[5]->setText(m.bank);
    Text[6]->setText(m.bankAccount);
    Text[7]->setText(dateText(m.startDate));
    Text[8]->setText(dateText(m.stopDate));
}

// The start/stop button follows the stored dates of the machine shown; it is off
// while the boxes hold no shown machine (emptied by 新增, or typed in new mode).
void frm税控机设置::updateStartStop()
{
    if (m_newMode || m_shownNumber.isEmpty() || Text[1]->text().trimmed() != m_shownNumber) {
        Command5->setEnabled(false);
        return;
    }
    const auto m = m_register.find(m_shownNumber);
    if (!m) {
        m_shownNumber.clear();
        setStartStop(true, false);
        return;
    }
    Text[7]->setText(dateText(m->startDate));
    Text[8]->setText(dateText(m->stopDate));
    if (m->stopDate.isValid()) {
        setStartStop(true, false);
    } else {
        setStartStop(!m->startDate.isValid(), true);
    }
}

void frm税控机设置::setStartStop(bool start, bool enabled)
{
    m_setsStart = start;
    Command5->setText(start ? QStringLiteral("启用") : QStringLiteral("停用"));
    Command5->setEnabled(enabled);
}

void frm税控机设置::Command1_Click()
{
    TreeView2->setVisible(!TreeView2->isVisible());
    TreeView2->raise();
}

void frm税控机设置::TreeView2_NodeClick(QTreeWidgetItem *node)
{
    if (!node || node->text(0).isEmpty()) {
        return;
    }
    const QString text = node->text(0);
    const int blank = text.indexOf(QLatin1Char(' '));
    Text[2]->setText(blank < 0 ? text : text.mid(blank + 1));
    m_departmentCode = nodeKey(node).mid(1);
    TreeView2->hide();
}

void frm税控机设置::Command2_Click()
{
    if (!m_newMode) {
        setNewMode(true);
        for (int i = 1; i <= 8; ++i) {
            Text[i]->clear();
        }
        Command4->setEnabled(false);
        Command5->setEnabled(false);
        Text[1]->setFocus();
    } else {
        setNewMode(false);
        Command4->setEnabled(true);
        guarded(m_session.prompter(), [&] { updateStartStop(); });
    }
}

TaxMachine frm税控机设置::machineFromBoxes() const
{
    TaxMachine m;
    m.number = Text[1]->text().trimmed();
    m.departmentCode = m_departmentCode;
    m.receiptType = codeOfEntry(Combo1->currentText());
    m.taxCode = Text[3]->text().trimmed();
    m.taxRegistration = Text[4]->text().trimmed();
    m.bank = Text[5]->text().trimmed();
    m.bankAccount = Text[6]->text().trimmed();
    return m;
}

void frm税控机设置::Command3_Click()
{
    Prompter &p = m_session.prompter();
    const QString title = programTitle();
    if (Text[1]->text().trimmed().isEmpty()) {
        p.info(QStringLiteral("税控机编号不能为空，请输入税控机编号！"), title);
        return;
    }
    if (Text[2]->text().isEmpty() || m_departmentCode.isEmpty()) {
        p.info(QStringLiteral("请选择税控机对应部门！"), title);
        return;
    }
    if (Combo1->currentIndex() < 0) {
        p.info(QStringLiteral("请选择税控机对应票据类型！"), title);
        return;
    }
    const TaxMachine m = machineFromBoxes();
    guarded(m_session.prompter(), [&] {
        if (m_newMode) {
            if (m_register.create(m) == TaxMachineRegister::SaveResult::Duplicate) {
                p.info(QStringLiteral("已存在相同编号的税控机，请重新设置！"), title);
                return;
            }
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
        LoadTaxMachineList();
    });
}

void frm税控机设置::Command4_Click()
{
    Prompter &p = m_session.prompter();
    const QString number = Text[1]->text().trimmed();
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
        LoadTaxMachineList();
    });
}

void frm税控机设置::Command5_Click()
{
    FrameLabel->setText(m_setsStart ? QStringLiteral("启用日期") : QStringLiteral("停用日期"));
    Frame1->show();
    Frame1->raise();
}

void frm税控机设置::Command7_Click()
{
    Prompter &p = m_session.prompter();
    const QString number = Text[1]->text().trimmed();
    const QDate date = DTPicker1->date();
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
            result = m_setsStart ? m_register.setStartDate(number, stored->departmentCode, date)
                                 : m_register.setStopDate(number, stored->departmentCode, date);
        }
        switch (result) {
        case TaxMachineRegister::DateResult::Written:
            break;
        case TaxMachineRegister::DateResult::StopBeforeStart:
            // The frame stays open for another date.
            p.info(QStringLiteral("停用日期不能早于启用日期！"), programTitle());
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
        Frame1->hide();
        LoadTaxMachineList();
    });
}

void frm税控机设置::Command8_Click()
{
    Frame1->hide();
}

void frm税控机设置::Command6_Click()
{
    UnloadWindow(this);
}

} // namespace fin
