#include "RequisitionWindow.h"

#include "DepartmentNodes.h"
#include "GridWidths.h"
#include "RequisitionList.h"
#include "RequisitionRecordsWindow.h"
#include "app/WindowUtils.h"
#include "platform/FlexGrid.h"
#include "platform/PageSurface.h"
#include "platform/TextRules.h"
#include "receipts/settings/SettingsUi.h"
#include "report/PrintJob.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace fin {

using settingsui::place;

namespace {

const QString kAutoNumber = QStringLiteral("<保存时自动生成>");
const QColor kMarkColour(187, 204, 250);

// The stock list's mark cell: the marked picture on the mark colour.
class MarkDelegate final : public QStyledItemDelegate
{
public:
    MarkDelegate(QObject *parent, std::function<bool(int)> marked)
        : QStyledItemDelegate(parent)
        , m_marked(std::move(marked))
    {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (!m_marked(index.row())) {
            return;
        }
        painter->fillRect(option.rect, kMarkColour);
        const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
        const int side = std::min(option.rect.height(), option.rect.width()) - 4;
        const QRect box(option.rect.center().x() - side / 2, option.rect.center().y() - side / 2,
                        side, side);
        icon.paint(painter, box);
    }

private:
    std::function<bool(int)> m_marked;
};

std::array<QString, 8> listRow(int n, const StockBook &b, const QString &typeName)
{
    return {
        QString::number(n),           typeName,     b.bookNumber,        b.stockInDate, b.range(),
        QString::number(b.freeCount), b.lowestFree, b.faceTotal.toText()};
}

} // namespace

frm票据领用::frm票据领用(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_desk(session.db())
{
    setObjectName(QStringLiteral("frm票据领用"));
    setWindowTitle(QStringLiteral("票据领用"));
    resize(980, 640);
    buildControls();
    Form_Load();
}

frm票据领用::~frm票据领用() = default;

bool frm票据领用::guarded(const std::function<void()> &work)
{
    return fin::guarded(m_session.prompter(), work);
}

void frm票据领用::buildControls()
{
    place<QLabel>(this, QStringLiteral("Label1"), {10, 12, 70, 22}, QStringLiteral("票据管理组"));
    Combo4 = place<QComboBox>(this, QStringLiteral("Combo4"), {82, 10, 180, 26});
    place<QLabel>(this, QStringLiteral("Label2"), {276, 12, 60, 22}, QStringLiteral("票据类型"));
    Combo1 = place<QComboBox>(this, QStringLiteral("Combo1"), {338, 10, 180, 26});
    place<QLabel>(this, QStringLiteral("Label3"), {532, 12, 120, 22},
                  QStringLiteral("请选择税控机编号"));
    Combo2 = place<QComboBox>(this, QStringLiteral("Combo2"), {654, 10, 200, 26});
    Combo2->setEnabled(false);

    StockLabel = place<QLabel>(this, QStringLiteral("Label4"), {10, 44, 200, 20},
                               QStringLiteral("在库票据清单（本）"));
    HintLabel =
        place<QLabel>(this, QStringLiteral("Label5"), {210, 44, 600, 20},
                      QStringLiteral("按住[Shift]按钮，然后在列表中单击鼠标左键，可以选定多条"
                                     "数据。如果鼠标右键，则会清除所有选择。"));
    MSFlexGrid1 = place<FlexGrid>(this, QStringLiteral("MSFlexGrid1"), {10, 66, 520, 360});
    MSFlexGrid1->setCols(9);
    MSFlexGrid1->setHeadings(
        {QStringLiteral("序"), QStringLiteral("选择"), QStringLiteral("票据类型"),
         QStringLiteral("票据本编号"), QStringLiteral("入库时间"), QStringLiteral("编号范围"),
         QStringLiteral("份数"), QStringLiteral("可用票据起始号"), QStringLiteral("金额")});
    const int stockWidths[] = {500, 600, 1500, 1500, 1300, 2000, 700, 1600, 1100};
    for (int c = 0; c < 9; ++c) {
        MSFlexGrid1->setColWidth(c, stockWidths[c]);
        MSFlexGrid1->setFixedAlignment(c, FlexGrid::CenterCenter);
        MSFlexGrid1->setColAlignment(c, FlexGrid::LeftCenter);
    }
    MSFlexGrid1->setColAlignment(1, FlexGrid::CenterCenter);
    MSFlexGrid1->setColAlignment(6, FlexGrid::RightCenter);
    MSFlexGrid1->setColAlignment(8, FlexGrid::RightCenter);
    MSFlexGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    MSFlexGrid1->setItemDelegateForColumn(1, new MarkDelegate(MSFlexGrid1, [this](int viewRow) {
                                              return m_choice.isMarked(viewRow + 1);
                                          }));
    MSFlexGrid1->viewport()->installEventFilter(this);
    MSFlexGrid1->installEventFilter(this);

    Command6 = place<QPushButton>(this, QStringLiteral("Command6"), {538, 180, 34, 30},
                                  QStringLiteral(">"));
    Command7 = place<QPushButton>(this, QStringLiteral("Command7"), {538, 220, 34, 30},
                                  QStringLiteral("<"));
    Command6->setEnabled(false);
    Command7->setEnabled(false);

    ChosenLabel = place<QLabel>(this, QStringLiteral("Label10"), {580, 44, 200, 20},
                                QStringLiteral("领用票据清单（本）"));
    MSFlexGrid2 = place<FlexGrid>(this, QStringLiteral("MSFlexGrid2"), {580, 66, 390, 360});
    MSFlexGrid2->setCols(8);
    MSFlexGrid2->setHeadings({QStringLiteral("序"), QStringLiteral("票据类型"),
                              QStringLiteral("票据本编号"), QStringLiteral("入库时间"),
                              QStringLiteral("票据号码范围"), QStringLiteral("份数"),
                              QStringLiteral("领用票据起始号码"), QStringLiteral("金额")});
    const int chosenWidths[] = {500, 1500, 1500, 1300, 2000, 700, 1700, 1100};
    for (int c = 0; c < 8; ++c) {
        MSFlexGrid2->setColWidth(c, chosenWidths[c]);
        MSFlexGrid2->setFixedAlignment(c, FlexGrid::CenterCenter);
        MSFlexGrid2->setColAlignment(c, FlexGrid::LeftCenter);
    }
    MSFlexGrid2->setColAlignment(5, FlexGrid::RightCenter);
    MSFlexGrid2->setColAlignment(7, FlexGrid::RightCenter);
    MSFlexGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);

    Frame1 = place<QWidget>(this, QStringLiteral("Frame1"), {10, 434, 960, 150});
    place<QLabel>(Frame1, QStringLiteral("Label11"), {8, 10, 60, 22}, QStringLiteral("记录编号"));
    Text3 = place<QLineEdit>(Frame1, QStringLiteral("Text3"), {70, 8, 150, 26});
    Check1 = place<QCheckBox>(Frame1, QStringLiteral("Check1"), {226, 8, 110, 26},
                              QStringLiteral("自动生成编号"));
    Check1->setChecked(true);
    Text3->setText(kAutoNumber);
    Text3->setReadOnly(true);
    place<QLabel>(Frame1, QStringLiteral("Label12"), {344, 10, 60, 22}, QStringLiteral("领用日期"));
    DTPicker1 = place<QDateTimeEdit>(Frame1, QStringLiteral("DTPicker1"), {406, 8, 170, 26});
    DTPicker1->setCalendarPopup(true);
    DTPicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    place<QLabel>(Frame1, QStringLiteral("Label13"), {588, 10, 60, 22}, QStringLiteral("领用部门"));
    Text5 = place<QLineEdit>(Frame1, QStringLiteral("Text5"), {650, 8, 200, 26});
    Text5->setReadOnly(true);
    Command8 = place<QPushButton>(Frame1, QStringLiteral("Command8"), {852, 8, 26, 26},
                                  QStringLiteral("…"));
    place<QLabel>(Frame1, QStringLiteral("Label14"), {8, 46, 60, 22}, QStringLiteral("领用人"));
    Combo3 = place<QComboBox>(Frame1, QStringLiteral("Combo3"), {70, 44, 150, 26});
    place<QLabel>(Frame1, QStringLiteral("Label15"), {230, 46, 60, 22}, QStringLiteral("领用数量"));
    Text1 = place<QLineEdit>(Frame1, QStringLiteral("Text1"), {292, 44, 60, 26});
    Text1->setReadOnly(true);
    place<QLabel>(Frame1, QStringLiteral("Label16"), {362, 46, 120, 22},
                  QStringLiteral("领用票面金额合计"));
    Text2 = place<QLineEdit>(Frame1, QStringLiteral("Text2"), {484, 44, 100, 26});
    Text2->setReadOnly(true);
    Text2->setAlignment(Qt::AlignRight);
    Option1[0] = place<QRadioButton>(Frame1, QStringLiteral("Option1(0)"), {600, 44, 100, 26},
                                     QStringLiteral("领用时核销"));
    Option1[1] = place<QRadioButton>(Frame1, QStringLiteral("Option1(1)"), {704, 44, 110, 26},
                                     QStringLiteral("领用时不核销"));
    Option1[1]->setChecked(true);
    place<QLabel>(Frame1, QStringLiteral("Label17"), {816, 46, 140, 22},
                  QStringLiteral("(只对定额票据有效）"));

    const QStringList captions = {QStringLiteral("新增领用"),     QStringLiteral("领用确认"),
                                  QStringLiteral("领用清单打印"), QStringLiteral("领用记录查询"),
                                  QStringLiteral("票据查询"),     QStringLiteral("退出")};
    QPushButton **buttons[] = {&Command5, &Command2, &Command1, &Command3, &Command9, &Command4};
    const QString names[] = {QStringLiteral("Command5"), QStringLiteral("Command2"),
                             QStringLiteral("Command1"), QStringLiteral("Command3"),
                             QStringLiteral("Command9"), QStringLiteral("Command4")};
    for (int i = 0; i < 6; ++i) {
        *buttons[i] = place<QPushButton>(Frame1, names[i], {8 + i * 118, 96, 110, 32}, captions[i]);
    }
    Command2->setEnabled(false);
    Command1->setEnabled(false);

    TreeView1 = place<QTreeWidget>(this, QStringLiteral("TreeView1"), {0, 0, 230, 220});
    TreeView1->setHeaderHidden(true);
    TreeView1->hide();

    Frame2 = place<QGroupBox>(this, QStringLiteral("Frame2"), {10, 434, 960, 150});
    Frame2->setTitle(QStringLiteral("票据查询"));
    Frame2->setAutoFillBackground(true);
    auto *frame3 = place<QGroupBox>(Frame2, QStringLiteral("Frame3"), {10, 22, 220, 110});
    frame3->setTitle(QStringLiteral("查询方式："));
    Option2 = place<QRadioButton>(frame3, QStringLiteral("Option2"), {12, 26, 190, 26},
                                  QStringLiteral("按票据查询"));
    Option3 = place<QRadioButton>(frame3, QStringLiteral("Option3"), {12, 62, 190, 26},
                                  QStringLiteral("按票据本查询"));
    Label6 = place<QLabel>(Frame2, QStringLiteral("Label6"), {244, 34, 80, 22},
                           QStringLiteral("票据编号"));
    Text4 = place<QLineEdit>(Frame2, QStringLiteral("Text4"), {326, 32, 180, 26});
    Command10 = place<QPushButton>(Frame2, QStringLiteral("Command10"), {244, 82, 110, 32},
                                   QStringLiteral("查询确定"));
    Command11 = place<QPushButton>(Frame2, QStringLiteral("Command11"), {396, 82, 110, 32},
                                   QStringLiteral("关闭"));
    auto *frame4 = place<QGroupBox>(Frame2, QStringLiteral("Frame4"), {520, 22, 430, 110});
    frame4->setTitle(QStringLiteral("领用信息显示"));
    place<QLabel>(frame4, QStringLiteral("Label18"), {12, 24, 80, 22},
                  QStringLiteral("领用部门："));
    place<QLabel>(frame4, QStringLiteral("Label19"), {12, 50, 80, 22}, QStringLiteral("领用人："));
    place<QLabel>(frame4, QStringLiteral("Label20"), {12, 76, 80, 22},
                  QStringLiteral("领用时间："));
    Label7 = place<QLabel>(frame4, QStringLiteral("Label7"), {96, 24, 320, 22});
    Label8 = place<QLabel>(frame4, QStringLiteral("Label8"), {96, 50, 320, 22});
    Label9 = place<QLabel>(frame4, QStringLiteral("Label9"), {96, 76, 320, 22});
    Frame2->hide();

    StatusBar2 = place<QStatusBar>(this, QStringLiteral("StatusBar2"), {0, 610, 980, 24});
    StatusBar2->setSizeGripEnabled(false);

    connect(Combo4, &QComboBox::activated, this, [this] { Combo4_Click(); });
    connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
    connect(Combo2, &QComboBox::activated, this, [this] { Combo2_Click(); });
    connect(Check1, &QCheckBox::clicked, this, &frm票据领用::Check1_Click);
    connect(Command5, &QPushButton::clicked, this, &frm票据领用::Command5_Click);
    connect(Command8, &QPushButton::clicked, this, &frm票据领用::Command8_Click);
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *node) { TreeView1_NodeClick(node); });
    connect(Command6, &QPushButton::clicked, this, &frm票据领用::Command6_Click);
    connect(Command7, &QPushButton::clicked, this, &frm票据领用::Command7_Click);
    connect(MSFlexGrid2, &FlexGrid::cellClicked, this, [this] { MSFlexGrid2_Click(); });
    connect(Command1, &QPushButton::clicked, this, &frm票据领用::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frm票据领用::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frm票据领用::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &frm票据领用::Command4_Click);
    connect(Command9, &QPushButton::clicked, this, &frm票据领用::Command9_Click);
    connect(Option2, &QRadioButton::clicked, this, &frm票据领用::Option2_Click);
    connect(Option3, &QRadioButton::clicked, this, &frm票据领用::Option3_Click);
    connect(Command10, &QPushButton::clicked, this, &frm票据领用::Command10_Click);
    connect(Command11, &QPushButton::clicked, this, &frm票据领用::Command11_Click);
}

void frm票据领用::Form_Load()
{
    DTPicker1->setDateTime(m_session.clock().now());
    guarded([&] {
        获取管理人ID();
        if (Combo4->count() == 1) {
            Combo4->setCurrentIndex(0);
            Combo4_Click();
        }
    });
}

void frm票据领用::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window works maximised in the main window.
    if (!m_maximised) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) {
            m_maximised = true;
            sub->showMaximized();
        }
    }
}

void frm票据领用::获取管理人ID()
{
    Combo4->clear();
    for (const auto &[id, name] : m_desk.groupsForPost(m_session.login().PostCode)) {
        Combo4->addItem(name, id);
    }
    Combo4->setCurrentIndex(-1);
}

void frm票据领用::Combo4_Click()
{
    if (Combo4->currentIndex() < 0) {
        return;
    }
    m_groupId = Combo4->currentData().toInt();
    guarded([&] {
        m_types = m_desk.receiptTypes(m_groupId);
        Combo1->clear();
        for (const RequisitionType &t : m_types) {
            Combo1->addItem(t.name);
        }
        Combo1->addItem(QStringLiteral("全部"));
        Combo1->setCurrentIndex(-1);
        Combo2->clear();
        Combo2->addItems(m_desk.machines(m_groupId, m_session.clock().now()));
        Combo2->setCurrentIndex(-1);
        Text1->setText(QStringLiteral("0"));
        Text2->setText(QStringLiteral("0"));
        m_choice.setBoxes(0, Money());
        DTPicker1->setDateTime(m_session.clock().now());
        LoadManagedDepartmentTree();
        m_choice.clearStock();
        m_choice.clearChosen();
        showStock();
        showChosen();
    });
}

void frm票据领用::LoadManagedDepartmentTree()
{
    fillDepartmentNodes(*TreeView1, m_desk.departments(m_groupId));
}

bool frm票据领用::newEntryMode() const
{
    return Command5->text() == QStringLiteral("取消新增");
}

void frm票据领用::enterNewEntryMode()
{
    if (Check1->isChecked()) {
        Text3->setText(kAutoNumber);
        Text3->setReadOnly(true);
    } else {
        Text3->clear();
        Text3->setReadOnly(false);
    }
    m_choice.clearMarks();
    Command5->setText(QStringLiteral("取消新增"));
    Command2->setEnabled(true);
    Command6->setEnabled(true);
    Command1->setEnabled(true);
    if (Command8->isEnabled()) {
        Text5->clear();
    }
    // The boxes and "<" follow the chosen list, which a type change keeps.
    m_choice.setBoxes(static_cast<int>(m_choice.chosen().size()), m_choice.chosenTotal());
    Command7->setEnabled(!m_choice.chosen().empty());
    showBoxes();
    MSFlexGrid1->viewport()->update();
}

void frm票据领用::Combo1_Click()
{
    const int index = Combo1->currentIndex();
    if (index < 0) {
        return;
    }
    m_choice.clearStock();
    if (!newEntryMode()) {
        m_choice.clearChosen();
        showChosen();
    }
    showStock();
    const bool all = index >= static_cast<int>(m_types.size());
    if (!all && m_types[index].taxControlled) {
        Combo2->setEnabled(true);
        Combo2->setCurrentIndex(-1);
        Command8->setEnabled(false);
        Text5->clear();
        m_session.prompter().message(QStringLiteral("请选择税控机"), {}, MsgIcon::None);
        return;
    }
    Combo2->setCurrentIndex(-1);
    Combo2->setEnabled(false);
    Command8->setEnabled(true);
    guarded([&] {
        发票本列表();
        if (!m_choice.stock().empty()) {
            enterNewEntryMode();
        }
    });
}

void frm票据领用::Combo2_Click()
{
    if (Combo2->currentIndex() < 0) {
        return;
    }
    Text5->clear();
    guarded([&] {
        const QString machine = codeOfEntry(Combo2->currentText());
        const auto department = m_desk.machineDepartment(machine, m_session.clock().now());
        if (!department) {
            m_session.prompter().message(QStringLiteral("没有设置使用单位，不能作领用处理？"), {},
                                         MsgIcon::None);
            return;
        }
        if (QTreeWidgetItem *node = departmentNode(*TreeView1, *department)) {
            TreeView1->setCurrentItem(node);
            TreeView1_NodeClick(node);
        }
        发票本列表();
    });
}

void frm票据领用::发票本列表()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        m_session.db().ensureOpen();
        const int index = Combo1->currentIndex();
        const bool all = index < 0 || index >= static_cast<int>(m_types.size());
        QString machine;
        if (!all && m_types[index].taxControlled) {
            machine = codeOfEntry(Combo2->currentText());
        }
        m_choice.loadStock(
            m_desk.stockBooks(m_groupId, all ? QString() : m_types[index].code, machine));
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    showStock();
    QApplication::restoreOverrideCursor();
}

void frm票据领用::showStock()
{
    std::vector<QStringList> rows;
    int n = 0;
    for (const StockBook &b : m_choice.stock()) {
        QString typeName;
        for (const RequisitionType &t : m_types) {
            if (t.code == b.typeCode) {
                typeName = t.name;
                break;
            }
        }
        if (typeName.isEmpty()) {
            typeName = b.typeName;
        }
        const auto cells = listRow(++n, b, typeName);
        rows.push_back({cells[0], QString(), cells[1], cells[2], cells[3], cells[4], cells[5],
                        cells[6], cells[7]});
    }
    MSFlexGrid1->setDataRows(std::move(rows));
    widenColumnsToText(*MSFlexGrid1, 90);
}

void frm票据领用::showChosen()
{
    std::vector<QStringList> rows;
    int n = 0;
    for (const StockBook &b : m_choice.chosen()) {
        QString typeName = b.typeName;
        for (const RequisitionType &t : m_types) {
            if (t.code == b.typeCode) {
                typeName = t.name;
                break;
            }
        }
        const auto cells = listRow(++n, b, typeName);
        rows.push_back(QStringList(cells.begin(), cells.end()));
    }
    MSFlexGrid2->setDataRows(std::move(rows));
    widenColumnsToText(*MSFlexGrid2, 90);
}

void frm票据领用::showBoxes()
{
    Text1->setText(QString::number(m_choice.countBox()));
    Text2->setText(m_choice.totalBox().toText());
}

void frm票据领用::Check1_Click()
{
    if (Check1->isChecked()) {
        Text3->setReadOnly(true);
        Text3->setText(kAutoNumber);
    } else {
        Text3->setReadOnly(false);
    }
}

void frm票据领用::Command5_Click()
{
    if (!newEntryMode()) {
        m_choice.clearChosen();
        showChosen();
        enterNewEntryMode();
    } else {
        Command1->setEnabled(false);
        Command2->setEnabled(false);
        Command5->setText(QStringLiteral("新增领用"));
    }
}

void frm票据领用::Command8_Click()
{
    TreeView1->setVisible(!TreeView1->isVisible());
    TreeView1->raise();
}

void frm票据领用::TreeView1_NodeClick(QTreeWidgetItem *node)
{
    if (!node) {
        return;
    }
    Text5->setText(node->text(0));
    TreeView1->hide();
    guarded([&] {
        Combo3->clear();
        m_recipientCodes.clear();
        for (const CodeAndName &r : m_desk.recipients(departmentOfNode(node))) {
            Combo3->addItem(r.name.isEmpty() ? QStringLiteral("None") : r.name);
            m_recipientCodes.push_back(r.code);
        }
        Combo3->setCurrentIndex(-1);
    });
}

QString frm票据领用::departmentCode() const
{
    return departmentOfNode(TreeView1->currentItem());
}

void frm票据领用::MSFlexGrid1_MouseUp(Qt::MouseButton button, bool modifier, int row)
{
    if (m_choice.stock().empty()) {
        return;
    }
    if (button == Qt::RightButton) {
        m_choice.clearMarks();
    } else {
        m_choice.click(row, modifier);
        合计();
    }
    MSFlexGrid1->viewport()->update();
    MSFlexGrid1->setFocus();
}

void frm票据领用::合计()
{
    showBoxes();
}

void frm票据领用::Command6_Click()
{
    if (m_choice.moveMarked()) {
        Command7->setEnabled(true);
    }
    showStock();
    showChosen();
    showBoxes();
}

void frm票据领用::Command7_Click()
{
    if (m_choice.chosen().empty()) {
        return;
    }
    const int current = MSFlexGrid2->row();
    const int row = current >= 1 && current <= static_cast<int>(m_choice.chosen().size())
                        ? current
                        : static_cast<int>(m_choice.chosen().size());
    m_choice.moveBack(row);
    if (m_choice.chosen().empty()) {
        Command7->setEnabled(false);
    }
    showStock();
    showChosen();
    showBoxes();
}

void frm票据领用::MSFlexGrid2_Click()
{
    if (!m_choice.chosen().empty()) {
        MSFlexGrid2->selectRow(MSFlexGrid2->row() - MSFlexGrid2->fixedRows());
    }
}

void frm票据领用::drawWindowList(PageSurface &surface)
{
    RequisitionListValues v;
    const QString department = Text5->text();
    const int blank = department.indexOf(QLatin1Char(' '));
    v.department = blank < 0 ? QString() : department.mid(blank);
    v.recipient = Combo3->currentText();
    v.date = dateTextIso(DTPicker1->date());
    v.number = Text3->text();
    for (int r = 1; r < MSFlexGrid2->rows(); ++r) {
        const QStringList cells = MSFlexGrid2->rowTexts(r);
        std::array<QString, 8> row;
        for (int c = 0; c < 8 && c < cells.size(); ++c) {
            row[c] = cells[c];
        }
        v.rows.push_back(row);
    }
    // The total of the books listed: marks made after the last move change the
    // total box, not the list.
    v.total = printedAmountTotal(v.rows);
    v.printDate = dateTextIso(m_session.clock().today());
    DrawRequisitionList(surface, RequisitionListLayout::window(), v);
}

void frm票据领用::Command1_Click()
{
    if (m_choice.chosen().empty()) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        runPrintJob(this, [this](PageSurface &surface) { drawWindowList(surface); });
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        m_session.prompter().message(QStringLiteral("打印失败：") + QString::fromUtf8(e.what()), {},
                                     MsgIcon::Information);
        return;
    }
    QApplication::restoreOverrideCursor();
}

void frm票据领用::Command2_Click()
{
    Prompter &p = m_session.prompter();
    if (Text5->text().isEmpty()) {
        p.message(QStringLiteral("请确定领用部门"), {}, MsgIcon::None);
        return;
    }
    if (Combo3->currentIndex() < 0) {
        p.message(QStringLiteral("请确定领用人"), {}, MsgIcon::None);
        return;
    }
    const bool writeOff = Option1[0]->isChecked();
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
    request.autoNumber = Check1->isChecked();
    request.typedNumber = Text3->text();
    request.date = DTPicker1->dateTime();
    request.departmentCode = departmentCode();
    request.recipientCode = m_recipientCodes.at(static_cast<size_t>(Combo3->currentIndex()));
    request.writeOffAtIssue = writeOff;
    request.books = m_choice.chosen();
    guarded([&] {
        const RequisitionResult result = m_desk.post(request, m_session.clock().now());
        if (!result.posted) {
            p.message(result.message, {}, MsgIcon::None);
            if (result.numberTaken) {
                Text3->setFocus();
            }
            return;
        }
        Text3->setText(result.number);
        p.message(QStringLiteral("票据领用处理完成！"), QStringLiteral("提醒"),
                  MsgIcon::Information);
        Command7->setEnabled(false);
        Command5->setText(QStringLiteral("新增领用"));
        m_choice.clearChosen();
        showChosen();
        Command2->setEnabled(false);
    });
}

void frm票据领用::Command3_Click()
{
    openRequisitionRecords(m_session, this, m_groupId,
                           Text5->text().isEmpty() ? QString() : departmentCode());
}

void frm票据领用::Command4_Click()
{
    UnloadWindow(this);
}

void frm票据领用::Command9_Click()
{
    Frame2->setGeometry(Frame1->geometry());
    Frame2->show();
    Frame2->raise();
    Option2->setChecked(true);
    Label6->setText(QStringLiteral("票据编号"));
    Text4->clear();
    Label7->clear();
    Label8->clear();
    Label9->clear();
}

void frm票据领用::Option2_Click()
{
    Label6->setText(QStringLiteral("票据编号"));
    Text4->selectAll();
    Text4->setFocus();
}

void frm票据领用::Option3_Click()
{
    Label6->setText(QStringLiteral("票据簿编号"));
    Text4->selectAll();
    Text4->setFocus();
}

void frm票据领用::Command10_Click()
{
    const QString text = Text4->text();
    if (text.isEmpty()) {
        return;
    }
    guarded([&] {
        const auto found = Option2->isChecked() ? m_desk.holderOfReceipt(m_groupId, text)
                                                : m_desk.holderOfBook(m_groupId, text);
        Label7->clear();
        Label8->clear();
        Label9->clear();
        if (found) {
            Label7->setText(found->department);
            Label8->setText(found->recipient);
            if (found->date.isValid()) {
                Label9->setText(found->date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            }
        }
    });
}

void frm票据领用::Command11_Click()
{
    Frame2->hide();
}

bool frm票据领用::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MSFlexGrid1->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = MSFlexGrid1->indexAt(mouse->position().toPoint());
        if (mouse->button() == Qt::RightButton || index.isValid()) {
            MSFlexGrid1_MouseUp(mouse->button(), mouse->modifiers() != Qt::NoModifier,
                                index.row() + 1);
        }
    } else if (watched == MSFlexGrid1 && event->type() == QEvent::FocusIn) {
        HookWheel(*MSFlexGrid1);
    } else if (watched == MSFlexGrid1 && event->type() == QEvent::FocusOut) {
        UnhookWheel(*MSFlexGrid1);
    }
    return QWidget::eventFilter(watched, event);
}

void frm票据领用::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    StatusBar2->setGeometry(0, h - 24, w, 24);
    Frame1->setGeometry(Frame1->x(), h - 24 - Frame1->height() - 4, w - Frame1->x() - 1,
                        Frame1->height());
    if (Frame2->isVisible()) {
        Frame2->setGeometry(Frame1->geometry());
    }
    const int gridTop = MSFlexGrid1->y();
    // The hint on marking lies under the stock list.
    HintLabel->setGeometry(MSFlexGrid1->x(), Frame1->y() - 24, w - MSFlexGrid1->x() - 4, 20);
    const int gridHeight = std::max(60, HintLabel->y() - gridTop - 4);
    const int chosenWidth = std::max(300, w * 2 / 5);
    MSFlexGrid2->setGeometry(w - chosenWidth - 3, gridTop, chosenWidth, gridHeight);
    ChosenLabel->move(MSFlexGrid2->x(), ChosenLabel->y());
    Command6->move(MSFlexGrid2->x() - Command6->width() - 2, gridTop + gridHeight / 2 - 40);
    Command7->move(Command6->x(), Command6->y() + 40);
    MSFlexGrid1->setGeometry(MSFlexGrid1->x(), gridTop,
                             std::max(100, Command6->x() - MSFlexGrid1->x() - 2), gridHeight);
    TreeView1->move(Frame1->x() + Text5->x(), Frame1->y() + Text5->y() - TreeView1->height());
}

} // namespace fin
