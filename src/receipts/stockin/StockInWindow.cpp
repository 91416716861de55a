#include "receipts/stockin/StockInWindow.h"

#include "app/WindowUtils.h"
#include "platform/FlexGrid.h"
#include "platform/TextRules.h"
#include "receipts/stockin/ReceiptNumbers.h"
#include "receipts/stockin/StockInDialogs.h"
#include "report/ExportWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fin {

namespace {

const QString kNew = QStringLiteral("新增");
const QString kCancelNew = QStringLiteral("取消新增");
const QColor kTaxColour(0, 0, 255);
constexpr int kTypeIndexRole = Qt::UserRole + 1;

template<typename T> T *named(T *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

QLabel *caption(const QString &text, QWidget *buddy)
{
    auto *l = new QLabel(text);
    l->setBuddy(buddy);
    return l;
}

QDateEdit *datePicker(const QString &name, const QDate &day)
{
    auto *d = named(new QDateEdit, name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setDate(day);
    d->setMinimumWidth(120);
    return d;
}

// The type name the list shows: the node text after its first blank, up to the
// next blank.
QString listTypeName(const QString &nodeText)
{
    return nodeText.section(QLatin1Char(' '), 1, 1);
}

const QStringList kHeadings = {QStringLiteral("序"),
                               QStringLiteral("票据类型"),
                               QStringLiteral("票据本编号"),
                               QStringLiteral("税控机编号"),
                               QStringLiteral("份数"),
                               QStringLiteral("票据号码范围"),
                               QStringLiteral("入库时间"),
                               QStringLiteral("领用时间"),
                               QStringLiteral("核销时间"),
                               QStringLiteral("税务注销时间"),
                               QStringLiteral("查看"),
                               QStringLiteral("备注"),
                               QStringLiteral("状态"),
                               QString(),
                               QString(),
                               QString(),
                               QString(),
                               QString()};
// Design widths in twips of the visible columns.
const int kWidths[] = {500, 1500, 1700, 1100, 600, 1900, 1300, 1200, 1200, 1400, 500, 1600, 900};

} // namespace

frm票据入库::frm票据入库(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_logic(session.db(), session.prompter(), session.clock())
{
    setObjectName(QStringLiteral("frm票据入库"));
    setWindowTitle(QStringLiteral("票据入库"));
    resize(1100, 640);
    buildControls();
    // The window fills the main window whenever it becomes the active child.
    onBecomingActiveChild(this, [this] { Form_Activate(); });
    Form_Load();
}

QString frm票据入库::statusPanel(int index) const
{
    return index >= 1 && index <= 4 ? m_panels[index]->text() : QString();
}

void frm票据入库::buildControls()
{
    // Left: the group and its receipt types.
    Combo4 = named(new QComboBox, QStringLiteral("Combo4"));
    TreeView1 = named(new QTreeWidget, QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    auto *left = new QVBoxLayout;
    left->addWidget(caption(QStringLiteral("票据管理组"), Combo4));
    left->addWidget(Combo4);
    left->addWidget(caption(QStringLiteral("票据类型"), TreeView1));
    left->addWidget(TreeView1, 1);

    // The book list.
    MSFlexGrid1 = named(new FlexGrid, QStringLiteral("MSFlexGrid1"));
    MSFlexGrid1->setCols(bookcol::Count);
    MSFlexGrid1->setFixedCols(1);
    MSFlexGrid1->setHeadings(kHeadings);
    for (int c = 0; c < bookcol::Count; ++c) {
        MSFlexGrid1->setColAlignment(c, c == bookcol::Copies ? FlexGrid::RightCenter
                                        : c == bookcol::Detail || c == bookcol::State
                                            ? FlexGrid::CenterCenter
                                            : FlexGrid::LeftCenter);
    }

    // The edit panel.
    Frame1 = named(new QGroupBox(QStringLiteral("票据本")), QStringLiteral("Frame1"));
    Combo2 = named(new QComboBox, QStringLiteral("Combo2"));
    Text1 = named(new QLineEdit, QStringLiteral("Text1"));
    Check1 = named(new QCheckBox(QStringLiteral("自动生成编号")), QStringLiteral("Check1"));
    Check1->setChecked(true);
    Text2 = named(new QLineEdit, QStringLiteral("Text2"));
    Text3 = named(new QLineEdit, QStringLiteral("Text3"));
    Text4 = named(new QLineEdit, QStringLiteral("Text4"));
    dtDate = datePicker(QStringLiteral("dtDate"), m_session.clock().today());
    Text5 = named(new QLineEdit, QStringLiteral("Text5"));
    Text1->setMinimumWidth(150);
    Text3->setMinimumWidth(110);
    Text4->setMinimumWidth(110);
    Text2->setMaximumWidth(70);
    Combo2->setMinimumWidth(180);
    auto *numbers = new QHBoxLayout;
    numbers->addWidget(caption(QStringLiteral("票据本编号"), Text1));
    numbers->addWidget(Text1);
    numbers->addWidget(Check1);
    numbers->addSpacing(12);
    numbers->addWidget(caption(QStringLiteral("税控机"), Combo2));
    numbers->addWidget(Combo2, 1);
    numbers->addSpacing(12);
    numbers->addWidget(caption(QStringLiteral("入库时间"), dtDate));
    numbers->addWidget(dtDate);
    auto *range = new QHBoxLayout;
    range->addWidget(caption(QStringLiteral("票据起始号码"), Text3));
    range->addWidget(Text3);
    range->addWidget(caption(QStringLiteral("终止号码"), Text4));
    range->addWidget(Text4);
    range->addSpacing(12);
    range->addWidget(caption(QStringLiteral("每本份数"), Text2));
    range->addWidget(Text2);
    range->addSpacing(12);
    range->addWidget(caption(QStringLiteral("备注"), Text5));
    range->addWidget(Text5, 1);

    const auto button = [&](const char *name, const char *text) {
        auto *b = named(new QPushButton(QString::fromUtf8(text)), QString::fromUtf8(name));
        b->setMinimumWidth(84);
        return b;
    };
    Command1 = button("Command1", "新增");
    Command2 = button("Command2", "确定");
    Command3 = button("Command3", "删除");
    Command5 = button("Command5", "批量生成");
    Command7 = button("Command7", "票据查询");
    Command9 = button("Command9", "输出EXCEL");
    Command4 = button("Command4", "退出");
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {Command1, Command2, Command3}) {
        buttons->addWidget(b);
    }
    buttons->addSpacing(24);
    for (QPushButton *b : {Command5, Command7, Command9}) {
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    buttons->addWidget(Command4);
    auto *panel = new QVBoxLayout(Frame1);
    panel->addLayout(numbers);
    panel->addLayout(range);
    panel->addLayout(buttons);

    auto *right = new QVBoxLayout;
    right->addWidget(MSFlexGrid1, 1);
    right->addWidget(Frame1);

    auto *body = new QHBoxLayout;
    body->addLayout(left);
    body->addLayout(right, 1);
    TreeView1->setMinimumWidth(200);
    Combo4->setMinimumWidth(200);

    StatusBar2 = named(new QStatusBar, QStringLiteral("StatusBar2"));
    StatusBar2->setSizeGripEnabled(false);
    for (int i = 1; i <= 4; ++i) {
        m_panels[i] = named(new QLabel, QStringLiteral("Panel%1").arg(i));
        m_panels[i]->setMinimumWidth(i == 1 ? 300 : 140);
        StatusBar2->addWidget(m_panels[i], i == 1 ? 1 : 0);
    }
    m_panels[3]->hide();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 0);
    outer->addLayout(body, 1);
    outer->addWidget(StatusBar2);

    Picture1 = static_cast<QFrame *>(buildQueryPanel());

    connect(Combo4, &QComboBox::activated, this, [this] { Combo4_Click(); });
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { TreeView1_NodeClick(item); });
    connect(MSFlexGrid1, &FlexGrid::cellClicked, this, [this] { MSFlexGrid1_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { SaveBook(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
    connect(Command9, &QPushButton::clicked, this, [this] { Command9_Click(); });
    for (QWidget *w : {static_cast<QWidget *>(Text2), static_cast<QWidget *>(Text3),
                       static_cast<QWidget *>(Text4), static_cast<QWidget *>(MSFlexGrid1)}) {
        w->installEventFilter(this);
    }
}

QWidget *frm票据入库::buildQueryPanel()
{
    auto *frame = named(new QFrame(this), QStringLiteral("Picture1"));
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setAutoFillBackground(true);
    auto *box = named(new QGroupBox(QStringLiteral("票据查询条件")), QStringLiteral("Frame2"));
    Label1_16 = named(new QLabel(QStringLiteral("查询票据类型：")), QStringLiteral("Label1(16)"));
    const QStringList checks = {QStringLiteral("按入库时间"), QStringLiteral("按税控机"),
                                QStringLiteral("按票据号码范围"), QStringLiteral("按票据号码"),
                                QStringLiteral("按票据本状态")};
    for (int i = 0; i < 5; ++i) {
        Check2[i] = named(new QCheckBox(checks[i]), QStringLiteral("Check2(%1)").arg(i));
    }
    const QDate today = m_session.clock().today();
    DTPicker1 = datePicker(QStringLiteral("DTPicker1"), today);
    DTPicker2 = datePicker(QStringLiteral("DTPicker2"), today);
    Combo1 = named(new QComboBox, QStringLiteral("Combo1"));
    Text6 = named(new QLineEdit, QStringLiteral("Text6"));
    Text7 = named(new QLineEdit, QStringLiteral("Text7"));
    Text8 = named(new QLineEdit, QStringLiteral("Text8"));
    Combo3 = named(new QComboBox, QStringLiteral("Combo3"));
    Combo3->addItems({QStringLiteral("在库"), QStringLiteral("领用"), QStringLiteral("核销"),
                      QStringLiteral("税务注销")});
    Combo3->setCurrentIndex(-1);

    auto *grid = new QGridLayout(box);
    grid->addWidget(Label1_16, 0, 0, 1, 4);
    grid->addWidget(Check2[0], 1, 0);
    grid->addWidget(DTPicker1, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("至")), 1, 2, Qt::AlignCenter);
    grid->addWidget(DTPicker2, 1, 3);
    grid->addWidget(Check2[1], 2, 0);
    grid->addWidget(Combo1, 2, 1, 1, 3);
    grid->addWidget(Check2[2], 3, 0);
    grid->addWidget(caption(QStringLiteral("起始号码"), Text6), 3, 1);
    grid->addWidget(Text6, 3, 2, 1, 2);
    grid->addWidget(caption(QStringLiteral("终止号码"), Text7), 4, 1);
    grid->addWidget(Text7, 4, 2, 1, 2);
    grid->addWidget(Check2[3], 5, 0);
    grid->addWidget(caption(QStringLiteral("票据号码"), Text8), 5, 1);
    grid->addWidget(Text8, 5, 2, 1, 2);
    grid->addWidget(Check2[4], 6, 0);
    grid->addWidget(Combo3, 6, 1, 1, 3);

    auto *order = named(new QGroupBox(QStringLiteral("排序")), QStringLiteral("Frame3"));
    auto *orderLayout = new QVBoxLayout(order);
    const QStringList orders = {QStringLiteral("按票据本编号"), QStringLiteral("按入库时间"),
                                QStringLiteral("按领用时间"), QStringLiteral("按核销时间")};
    for (int i = 0; i < 4; ++i) {
        Option1[i] = named(new QRadioButton(orders[i]), QStringLiteral("Option1(%1)").arg(i));
        orderLayout->addWidget(Option1[i]);
    }
    Option1[0]->setChecked(true);
    orderLayout->addStretch(1);

    Command6 = named(new QPushButton(QStringLiteral("查询确定")), QStringLiteral("Command6"));
    Command8 = named(new QPushButton(QStringLiteral("关闭")), QStringLiteral("Command8"));
    auto *side = new QVBoxLayout;
    side->addWidget(order, 1);
    side->addWidget(Command6);
    side->addWidget(Command8);

    auto *layout = new QHBoxLayout(frame);
    layout->addWidget(box, 1);
    layout->addLayout(side);
    frame->resize(frame->sizeHint().expandedTo(QSize(560, 0)));
    frame->hide();

    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    connect(Command8, &QPushButton::clicked, this, [this] { Command8_Click(); });
    return frame;
}

void frm票据入库::Form_Load()
{
    const LoginContext &login = m_session.login();
    m_panels[2]->setText(QStringLiteral(" ") + login.DeptName);
    m_panels[4]->setText(QStringLiteral(" ") + login.PostName);
    for (int c = 0; c < bookcol::Count; ++c) {
        MSFlexGrid1->setColWidth(c, c < bookcol::InUse ? kWidths[c] : 0);
        MSFlexGrid1->setFixedAlignment(c, FlexGrid::CenterCenter);
    }
    MSFlexGrid1->clearData();
    const QDate today = m_session.clock().today();
    dtDate->setDate(today);
    DTPicker1->setDate(today);
    DTPicker2->setDate(today);
    for (QPushButton *b : {Command1, Command2, Command3, Command5, Command7, Command9}) {
        b->setEnabled(false);
    }
    fin::guarded(m_session.prompter(), [&] { 获取管理人ID(); });
}

void frm票据入库::Form_Activate()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()); sub && !sub->isMaximized()) {
        sub->showMaximized();
    }
}

bool frm票据入库::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == Text3 || watched == Text4)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Shortcuts (copy, paste, select all) are not typed characters.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
            return false;
        }
        const bool keep = watched == Text3 ? Text3_KeyPress(key->key(), key->text())
                                           : Text4_KeyPress(key->key(), key->text());
        return !keep;
    }
    if (event->type() == QEvent::FocusOut) {
        if (watched == Text2) {
            Text2_LostFocus();
        } else if (watched == Text3) {
            Text3_LostFocus();
        } else if (watched == MSFlexGrid1) {
            MSFlexGrid1_LostFocus();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frm票据入库::获取管理人ID()
{
    Combo4->clear();
    for (const RightGroup &g : m_logic.groups(m_session.login().PostCode)) {
        Combo4->addItem(g.name, g.id);
    }
    Combo4->setCurrentIndex(-1);
}

void frm票据入库::Combo4_Click()
{
    if (Combo4->currentIndex() < 0) {
        return;
    }
    m_groupId = Combo4->currentData().toLongLong();
    for (QPushButton *b : {Command1, Command5, Command7, Command9}) {
        b->setEnabled(true);
    }
    fin::guarded(m_session.prompter(), [&] {
        const std::vector<StockInType> types = m_logic.receiptTypes(m_groupId);
        m_types.assign(1, StockInType{});
        TreeView1->clear();
        const QIcon plain = style()->standardIcon(QStyle::SP_FileIcon);
        const QIcon taxed = style()->standardIcon(QStyle::SP_ComputerIcon);
        for (const StockInType &t : types) {
            auto *node = new QTreeWidgetItem(TreeView1, {t.nodeText()});
            node->setData(0, Qt::UserRole, t.code + QLatin1Char('P'));
            node->setData(0, kTypeIndexRole, static_cast<int>(m_types.size()));
            node->setIcon(0, t.taxControlled ? taxed : plain);
            m_types.push_back(t);
            if (t.taxControlled) {
                node->setForeground(0, kTaxColour);
                TreeView1->setCurrentItem(node);
            }
        }
        fillMachineLists(m_logic.machines(m_groupId));
    });
}

void frm票据入库::fillMachineLists(const std::vector<StockInMachine> &machines)
{
    Combo2->clear();
    Combo1->clear();
    Combo2->addItem(QStringLiteral("[无]"));
    for (const StockInMachine &m : machines) {
        Combo2->addItem(m.itemText());
        Combo1->addItem(m.itemText());
    }
    Combo2->setCurrentIndex(0);
    Combo1->setCurrentIndex(-1);
}

const StockInType *frm票据入库::typeOfNode(const QTreeWidgetItem *node) const
{
    if (!node) {
        return nullptr;
    }
    const int index = node->data(0, kTypeIndexRole).toInt();
    return index >= 1 && index < static_cast<int>(m_types.size()) ? &m_types[index] : nullptr;
}

QTreeWidgetItem *frm票据入库::selectedTypeNode() const
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    return node && node->isSelected() ? node : nullptr;
}

void frm票据入库::TreeView1_NodeClick(QTreeWidgetItem *node)
{
    const StockInType *type = typeOfNode(node);
    if (!type) {
        return;
    }
    if (!Command1->isEnabled()) {
        MSFlexGrid1->clearData();
    }
    if (Check1->isChecked()) {
        Text1->setText(kAutoBookNumber);
        Text1->setReadOnly(true);
    } else {
        Text1->clear();
        Text1->setReadOnly(false);
    }
    Text2->setText(QString::number(type->copies));
    Text3->clear();
    Text4->clear();
    dtDate->setDate(m_session.clock().today());
    Command1->setText(kNew);
    Command1->setEnabled(true);
    Command2->setEnabled(false);
    Command3->setEnabled(false);
    Command5->setEnabled(true);
    machineListFor(*type);
    Label1_16->setText(QStringLiteral("查询票据类型：") + node->text(0));
}

void frm票据入库::machineListFor(const StockInType &type)
{
    // Open for a tax-controlled type, keeping its choice; "[无]" and closed for
    // any other.
    if (type.taxControlled) {
        Combo2->setEnabled(true);
    } else {
        Combo2->setEnabled(false);
        Combo2->setCurrentIndex(Combo2->count() > 0 ? 0 : -1);
    }
}

bool frm票据入库::numberKey(QWidget *next, int key, const QString &text)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        next->setFocus();
        return false;
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Tab ||
        key == Qt::Key_Backtab || key == Qt::Key_Escape || text.isEmpty()) {
        return true;
    }
    if (text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9')) {
        return true;
    }
    m_session.prompter().message(QStringLiteral("只能输入数字"), {}, MsgIcon::None);
    return false;
}

bool frm票据入库::Text3_KeyPress(int key, const QString &text)
{
    return numberKey(Text4, key, text);
}

bool frm票据入库::Text4_KeyPress(int key, const QString &text)
{
    return numberKey(dtDate, key, text);
}

void frm票据入库::ProposeEndNumber()
{
    const QString end = fin::ProposeEndNumber(Text3->text(), Text2->text());
    if (!end.isEmpty()) {
        Text4->setText(end);
    }
}

void frm票据入库::Text2_LostFocus()
{
    ProposeEndNumber();
}

void frm票据入库::Text3_LostFocus()
{
    ProposeEndNumber();
}

bool frm票据入库::newMode() const
{
    return Command1->text() == kCancelNew;
}

void frm票据入库::Command1_Click()
{
    if (newMode()) {
        Command1->setText(kNew);
        Command2->setEnabled(false);
        Command3->setEnabled(false);
        return;
    }
    Command1->setText(kCancelNew);
    Frame1->setEnabled(true);
    Command2->setEnabled(true);
    Command3->setEnabled(false);
    const StockInType *type = typeOfNode(selectedTypeNode());
    if (!type) {
        m_session.prompter().info(QStringLiteral("请选择票据类型！"));
        return;
    }
    Text2->setText(QString::number(type->copies));
    // The type may have been chosen with the keys, which is no click on it.
    machineListFor(*type);
    if (Check1->isChecked()) {
        Text1->setText(kAutoBookNumber);
        Text1->setReadOnly(true);
        (Combo2->isEnabled() ? static_cast<QWidget *>(Combo2) : Text2)->setFocus();
    } else {
        fin::guarded(m_session.prompter(), [&] { Text1->setText(m_logic.proposedTypedNumber()); });
        Text1->setReadOnly(false);
        Text1->setFocus();
        Text1->selectAll();
    }
    // The receipt after the last end number shown, eight digits.
    const qint64 next = ReceiptNumberValue(Text4->text()).value_or(0) + 1;
    Text3->setText(formatWithPattern(next, QStringLiteral("00000000")));
    Text4->clear();
    Text5->clear();
    dtDate->setDate(m_session.clock().today());
}

BookEntry frm票据入库::entryFromPanel() const
{
    BookEntry e;
    e.groupId = m_groupId;
    const QTreeWidgetItem *node = selectedTypeNode();
    if (const StockInType *type = typeOfNode(node)) {
        e.typeChosen = true;
        e.typeCode = type->code;
        e.typeName = node->text(0).section(QLatin1Char(' '), 1);
        e.taxControlled = type->taxControlled;
        e.faceValue = type->faceValue;
    }
    e.autoNumber = newMode() && Check1->isChecked();
    e.number = Text1->text();
    e.copies = Text2->text();
    e.start = Text3->text();
    e.end = Text4->text();
    e.date = dtDate->date();
    e.remark = Text5->text();
    e.machineChosen = Combo2->currentIndex() >= 0;
    e.machine = Combo2->currentIndex() > 0 ? codeOfEntry(Combo2->currentText()) : QString();
    return e;
}

void frm票据入库::focusField(BookField field)
{
    switch (field) {
    case BookField::Type:
        TreeView1->setFocus();
        break;
    case BookField::Number:
        Text1->setFocus();
        Text1->selectAll();
        break;
    case BookField::Copies:
        Text2->setFocus();
        break;
    case BookField::Start:
        Text3->setFocus();
        break;
    case BookField::End:
        Text4->setFocus();
        break;
    case BookField::Machine:
        Combo2->setFocus();
        break;
    case BookField::None:
        break;
    }
}

void frm票据入库::widenColumns(const QStringList &cells)
{
    // The text, 90 twips, and the cell's own margins, which this grid draws
    // inside the column (the text would be cut short otherwise). Every shown
    // column, the remark and the state included, so that nothing is cut short.
    const QFontMetrics fm(MSFlexGrid1->font());
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 1;
    for (int c = 0; c <= bookcol::State && c < cells.size(); ++c) {
        const int wanted =
            (fm.horizontalAdvance(cells[c]) + margins) * FlexGrid::TwipsPerPixel + 90;
        if (wanted > MSFlexGrid1->colWidth(c)) {
            MSFlexGrid1->setColWidth(c, wanted);
        }
    }
}

void frm票据入库::writeRow(int row, const BookListRow &book, int rowNumber)
{
    const QStringList cells = book.cells(rowNumber);
    for (int c = 0; c < cells.size(); ++c) {
        MSFlexGrid1->setTextMatrix(row, c, cells[c]);
    }
    widenColumns(cells);
}

void frm票据入库::setStatus(const QString &text)
{
    m_panels[1]->setText(text);
}

void frm票据入库::SaveBook()
{
    const bool adding = newMode();
    const BookEntry entry = entryFromPanel();
    BusyPointer busy;
    SaveOutcome out;
    const QString post = m_session.login().PostCode;
    if (!fin::guarded(m_session.prompter(), [&] {
            out = adding ? m_logic.saveNew(entry, post) : m_logic.saveEdit(entry, post);
        })) {
        return;
    }
    if (!out.saved) {
        busy.restore();
        focusField(out.focus);
        return;
    }
    if (!adding) {
        const int row = rowOfShownBook();
        if (row >= MSFlexGrid1->fixedRows() && row < MSFlexGrid1->rows()) {
            writeRow(row, out.row, MSFlexGrid1->textMatrix(row, 0).toInt());
        }
        return;
    }
    Text1->setText(out.row.bookNumber);
    const int row = MSFlexGrid1->rows();
    MSFlexGrid1->addRow(out.row.cells(row));
    widenColumns(out.row.cells(row));
    MSFlexGrid1->setRow(row);
    MSFlexGrid1->selectRow(row - MSFlexGrid1->fixedRows());
    setStatus(QStringLiteral("正在生成票据..."));
    Command1->setText(kNew);
    Command1->setEnabled(true);
    Command2->setEnabled(false);
    Command3->setEnabled(true);
    busy.restore();
    if (entry.taxControlled &&
        m_session.prompter().ask(QStringLiteral("税控发票是否要立即做领用处理"), {},
                                 MsgIcon::Question)) {
        领用处理();
    }
}

void frm票据入库::领用处理()
{
    const QString machine =
        Combo2->currentIndex() > 0 ? codeOfEntry(Combo2->currentText()) : QString();
    bool issued = false;
    fin::guarded(m_session.prompter(), [&] {
        issued = m_logic.requisitionDirect(Text1->text(), machine, dtDate->date(), Text2->text(),
                                           Text3->text(), m_session.login().PostCode);
    });
    if (issued) {
        MSFlexGrid1->setTextMatrix(MSFlexGrid1->row(), bookcol::State, QStringLiteral("领用"));
    }
}

int frm票据入库::rowOfShownBook() const
{
    // The row of the book the panel shows (the current row when none holds it).
    for (int r = MSFlexGrid1->fixedRows(); r < MSFlexGrid1->rows(); ++r) {
        if (MSFlexGrid1->textMatrix(r, bookcol::BookNumber) == Text1->text()) {
            return r;
        }
    }
    return MSFlexGrid1->row();
}

void frm票据入库::Command3_Click()
{
    FlexGrid *grid = MSFlexGrid1;
    if (grid->rows() <= grid->fixedRows()) {
        return;
    }
    const QString number = Text1->text();
    const int row = rowOfShownBook();
    const QString requisitioned = grid->textMatrix(row, bookcol::RequisitionDate);
    if (!requisitioned.isEmpty() ||
        grid->textMatrix(row, bookcol::InUse) == QStringLiteral("True") ||
        grid->textMatrix(row, bookcol::State) != QStringLiteral("在库")) {
        m_session.prompter().warning(StockIn::cannotDeleteText(requisitioned));
        return;
    }
    if (!m_session.prompter().ask(QStringLiteral("确认是否要删除") + number +
                                      QStringLiteral("票据本?"),
                                  {}, MsgIcon::Information)) {
        return;
    }
    bool deleted = false;
    fin::guarded(m_session.prompter(),
                 [&] { deleted = m_logic.deleteBook(number, m_session.login().PostCode); });
    if (!deleted) {
        return;
    }
    if (grid->rows() == grid->fixedRows() + 1) {
        grid->clearData();
        Command1->setText(kCancelNew);
        Command1->setEnabled(false);
        Command3->setEnabled(false);
        return;
    }
    std::vector<QStringList> rows;
    for (int r = grid->fixedRows(); r < grid->rows(); ++r) {
        if (r != row) {
            QStringList cells = grid->rowTexts(r);
            cells[0] = QString::number(static_cast<int>(rows.size()) + 1);
            rows.push_back(cells);
        }
    }
    const int count = static_cast<int>(rows.size());
    grid->setDataRows(std::move(rows));
    grid->setRow(std::min(row, grid->fixedRows() + count - 1));
    MSFlexGrid1_Click();
}

void frm票据入库::Command4_Click()
{
    UnloadWindow(this);
}

void frm票据入库::Command5_Click()
{
    if (openBatchStockInDialog(m_session, static_cast<int>(m_groupId), this) &&
        selectedTypeNode()) {
        BookListQuery();
    }
}

void frm票据入库::Command6_Click()
{
    BookListQuery();
    Picture1->hide();
}

void frm票据入库::Command7_Click()
{
    const QRect g = MSFlexGrid1->geometry();
    Picture1->move(g.left() + (g.width() - Picture1->width()) / 2,
                   (height() - Picture1->height()) / 2);
    Picture1->show();
    Picture1->raise();
}

void frm票据入库::Command8_Click()
{
    Picture1->hide();
}

void frm票据入库::Command9_Click()
{
    ExportWindow::instance(m_session.report(), this)->setSubtitle(QString());
    showExportWindow(m_session.report(), *MSFlexGrid1, QStringLiteral("票据清单"),
                     QStringLiteral("票据清单"), this);
}

void frm票据入库::BookListQuery()
{
    BookQuery q;
    if (const QTreeWidgetItem *node = selectedTypeNode();
        const StockInType *type = typeOfNode(node)) {
        q.typeCode = type->code;
        q.typeName = listTypeName(node->text(0));
    }
    q.byDate = Check2[0]->isChecked();
    q.from = DTPicker1->date();
    q.to = DTPicker2->date();
    q.byMachine = Check2[1]->isChecked();
    q.machineText = Combo1->currentText();
    q.byRange = Check2[2]->isChecked();
    q.rangeStart = Text6->text();
    q.rangeEnd = Text7->text();
    q.byReceipt = Check2[3]->isChecked();
    q.receiptNumber = Text8->text();
    q.byState = Check2[4]->isChecked();
    q.stateText = Combo3->currentText();
    for (int i = 0; i < 4; ++i) {
        if (Option1[i]->isChecked()) {
            q.order = static_cast<BookQuery::Order>(i);
        }
    }
    BusyPointer busy;
    std::optional<std::vector<BookListRow>> books;
    fin::guarded(m_session.prompter(), [&] { books = m_logic.listBooks(m_groupId, q); });
    if (!books) {
        return;
    }
    MSFlexGrid1->setUpdatesEnabled(false);
    std::vector<QStringList> rows;
    rows.reserve(books->size());
    for (const BookListRow &b : *books) {
        rows.push_back(b.cells(static_cast<int>(rows.size()) + 1));
        widenColumns(rows.back());
    }
    MSFlexGrid1->setDataRows(std::move(rows));
    Command1->setEnabled(false);
    Command3->setEnabled(false);
    Command5->setEnabled(false);
    for (QLineEdit *box : {Text1, Text2, Text3, Text4, Text5}) {
        box->clear();
    }
    Combo2->setCurrentIndex(-1);
    MSFlexGrid1->setUpdatesEnabled(true);
}

void frm票据入库::MSFlexGrid1_Click()
{
    FlexGrid *grid = MSFlexGrid1;
    Command3->setEnabled(false);
    Command2->setEnabled(false);
    Command1->setText(kNew);
    if (grid->rows() <= grid->fixedRows()) {
        return;
    }
    const int row = grid->row();
    if (grid->col() == bookcol::Detail) {
        查询();
    }
    const auto cell = [&](int col) { return grid->textMatrix(row, col); };
    Text1->setText(cell(bookcol::BookNumber));
    Text1->setReadOnly(true);
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *node = TreeView1->topLevelItem(i);
        const StockInType *type = typeOfNode(node);
        if (type && type->code == cell(bookcol::TypeCode)) {
            TreeView1->setCurrentItem(node);
            machineListFor(*type);
            if (type->taxControlled) {
                for (int m = 1; m < Combo2->count(); ++m) {
                    if (codeOfEntry(Combo2->itemText(m)) == cell(bookcol::Machine)) {
                        Combo2->setCurrentIndex(m);
                        break;
                    }
                }
            }
            break;
        }
    }
    Text2->setText(cell(bookcol::Copies));
    Text2->setReadOnly(false);
    Text3->setText(cell(bookcol::Start));
    Text4->setText(cell(bookcol::End));
    const QDate day = QDate::fromString(cell(bookcol::StockInDate).left(10), Qt::ISODate);
    dtDate->setDate(day.isValid() ? day : m_session.clock().today());
    Text5->setText(cell(bookcol::Remark));
    setStatus(cell(bookcol::State));
    const bool untouched = cell(bookcol::RequisitionDate).isEmpty() &&
                           cell(bookcol::State) == QStringLiteral("在库") &&
                           cell(bookcol::InUse) == QStringLiteral("False");
    Command2->setEnabled(untouched);
    Command3->setEnabled(untouched);
    grid->selectRow(row - grid->fixedRows());
    if (!isWheelHooked(*grid)) {
        HookWheel(*grid);
    }
}

void frm票据入库::MSFlexGrid1_LostFocus()
{
    UnhookWheel(*MSFlexGrid1);
}

void frm票据入库::查询()
{
    const QString number = MSFlexGrid1->textMatrix(MSFlexGrid1->row(), bookcol::BookNumber);
    if (!number.isEmpty()) {
        showReceiptBookDetail(m_session, number, this);
    }
}

} // namespace fin
