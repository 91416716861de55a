#include "WriteOffWindow.h"

#include "WriteOffRecordsWindow.h"
#include "WriteOffUi.h"
#include "app/WindowUtils.h"
#include "platform/FlexGrid.h"
#include "platform/PageSurface.h"
#include "platform/TextRules.h"
#include "receipts/stockin/StockInDialogs.h"
#include "report/PrintJob.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fin {

using namespace writeoffui;

namespace {

const QString SystemTitle = QStringLiteral("系统提示");
const QString GridFormat = QStringLiteral(
    "序  |^选择|<票据本（箱）编号|<票据类型|<领用日期|<票据起始号码|<票据终止号码|>份数|>已开票数|"
    ">作废数|>未用数|>开票金额合计|>未收款数|>未收款金额合计|>核销数|>通过数|^查看|");

QLineEdit *legend(QWidget *parent, const QString &name, const QString &text, const QColor &colour)
{
    auto *box = new QLineEdit(text, parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    box->setAlignment(Qt::AlignCenter);
    box->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: white; }").arg(colour.name()));
    box->setFixedWidth(110);
    return box;
}

} // namespace

frm票据核销::frm票据核销(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_writeOff(session.db())
{
    setObjectName(QStringLiteral("frm票据核销"));
    setWindowTitle(QStringLiteral("票据核销"));
    resize(1100, 640);
    buildControls();
    maximiseInMdi(this);
    Form_Load();
}

bool frm票据核销::guarded(const std::function<void()> &work)
{
    return fin::guarded(m_session.prompter(), work);
}

void frm票据核销::buildControls()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 0);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("票据管理组"), this));
    Combo3 = named(new QComboBox(this), QStringLiteral("Combo3"));
    Combo3->setMinimumWidth(150);
    top->addWidget(Combo3);
    top->addWidget(new QLabel(QStringLiteral("部门"), this));
    Text10 = named(new QLineEdit(this), QStringLiteral("Text10"));
    Text10->setMinimumWidth(180);
    top->addWidget(Text10);
    Command6 = named(new QToolButton(this), QStringLiteral("Command6"));
    Command6->setArrowType(Qt::DownArrow);
    top->addWidget(Command6);
    top->addSpacing(8);
    top->addWidget(new QLabel(QStringLiteral("票据类型"), this));
    Combo1 = named(new QComboBox(this), QStringLiteral("Combo1"));
    Combo1->setMinimumWidth(150);
    top->addWidget(Combo1);
    Check4 = named(new QCheckBox(QStringLiteral("已使用完"), this), QStringLiteral("Check4"));
    Check5 = named(new QCheckBox(QStringLiteral("全选"), this), QStringLiteral("Check5"));
    Command5 = named(new QPushButton(QStringLiteral("编辑字"), this), QStringLiteral("Command5"));
    top->addWidget(Check4);
    top->addWidget(Check5);
    top->addWidget(Command5);
    top->addStretch(1);
    outer->addLayout(top);

    // The colour legends stand on the list's caption line, at its right end, so
    // that the window fits the desk's opening width.
    auto *caption = new QHBoxLayout;
    caption->addWidget(new QLabel(QStringLiteral("领用的票据（本）"), this));
    caption->addStretch(1);
    Text11 = legend(this, QStringLiteral("Text11"), QStringLiteral("票据未使用数"),
                    QColor(43, 141, 201));
    Text12 =
        legend(this, QStringLiteral("Text12"), QStringLiteral("凭证审核通过数"), QColor(0, 128, 0));
    caption->addWidget(Text11);
    caption->addWidget(Text12);
    outer->addLayout(caption);
    MSFlexGrid1 = named(new FlexGrid(this), QStringLiteral("MSFlexGrid1"));
    applyFormat(*MSFlexGrid1, GridFormat);
    MSFlexGrid1->setFixedCols(4);
    MSFlexGrid1->setColWidth(ColLineId, 0);
    MSFlexGrid1->setItemDelegate(
        new CellColours(MSFlexGrid1, ColTick,
                        {{ColUnused, QColor(43, 141, 201)}, {ColApproved, QColor(0, 128, 0)}}));
    outer->addWidget(MSFlexGrid1, 1);

    Frame1 = named(new QGroupBox(this), QStringLiteral("Frame1"));
    auto *form = new QGridLayout(Frame1);
    auto addBox = [&](int row, int col, const QString &label, QWidget *box) {
        form->addWidget(new QLabel(label, Frame1), row, col * 2, Qt::AlignRight);
        form->addWidget(box, row, col * 2 + 1);
    };
    DTPicker1 = named(new QDateEdit(Frame1), QStringLiteral("DTPicker1"));
    DTPicker1->setCalendarPopup(true);
    DTPicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    addBox(0, 0, QStringLiteral("核销日期"), DTPicker1);
    const QString labels[] = {{},
                              QStringLiteral("核销数量"),
                              QStringLiteral("开票数量合计"),
                              QStringLiteral("作废数量合计"),
                              QStringLiteral("未用数量合计"),
                              QStringLiteral("未收款数量合计"),
                              QStringLiteral("开票金额合计"),
                              QStringLiteral("未收款金额合计"),
                              QStringLiteral("核销记录编号")};
    for (int i = 1; i <= 8; ++i) {
        Text[i] = named(new QLineEdit(Frame1), QStringLiteral("Text%1").arg(i));
        // The totals follow the ticked books and the number is built from the
        // prefix and the serial; neither is typed.
        Text[i]->setReadOnly(true);
        Text[i]->setMinimumWidth(90);
        if (i <= 7) {
            Text[i]->setAlignment(Qt::AlignRight);
        }
    }
    addBox(0, 1, labels[1], Text[1]);
    addBox(0, 2, labels[2], Text[2]);
    addBox(0, 3, labels[3], Text[3]);
    addBox(0, 4, labels[4], Text[4]);
    addBox(1, 0, labels[5], Text[5]);
    addBox(1, 1, labels[6], Text[6]);
    addBox(1, 2, labels[7], Text[7]);
    Combo2 = named(new QComboBox(Frame1), QStringLiteral("Combo2"));
    Combo2->setEditable(true);
    Combo2->addItems({QStringLiteral("已用完"), QStringLiteral("不再使用归还"),
                      QStringLiteral("审计"), QStringLiteral("部门撤销")});
    addBox(1, 3, QStringLiteral("核销原因"), Combo2);
    addBox(1, 4, labels[8], Text[8]);
    Check1 = named(new QCheckBox(QStringLiteral("剩余票据做作废处理"), Frame1),
                   QStringLiteral("Check1"));
    Check2 = named(new QCheckBox(QStringLiteral("未收款票据做作废处理"), Frame1),
                   QStringLiteral("Check2"));
    Check3 = named(new QCheckBox(QStringLiteral("做归还处理"), Frame1), QStringLiteral("Check3"));
    form->addWidget(Check1, 2, 1, 1, 2);
    form->addWidget(Check2, 2, 3, 1, 2);
    form->addWidget(Check3, 2, 5, 1, 2);
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(Frame1);
    centred->addStretch(1);
    outer->addLayout(centred);

    Command1 = button(this, QStringLiteral("Command1"), QStringLiteral("打印核销处理单"));
    Command2 = button(this, QStringLiteral("Command2"), QStringLiteral("核销处理确认"));
    Command3 = button(this, QStringLiteral("Command3"), QStringLiteral("核销记录查询"));
    Command4 = button(this, QStringLiteral("Command4"), QStringLiteral("退出"));
    outer->addWidget(buttonStrip(this, {Command1, Command2, Command3}, Command4));

    StatusBar1 = named(new QStatusBar(this), QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    outer->addWidget(StatusBar1);

    // The department panel drops down under the department box.
    Picture3 = named(new QFrame(this), QStringLiteral("Picture3"));
    Picture3->setFrameShape(QFrame::Box);
    Picture3->setAutoFillBackground(true);
    Picture3->resize(280, 300);
    auto *panel = new QVBoxLayout(Picture3);
    TreeView1 = named(new QTreeWidget(Picture3), QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setRootIsDecorated(false);
    panel->addWidget(TreeView1);
    auto *panelButtons = new QHBoxLayout;
    Command8 = named(new QPushButton(QStringLiteral("确定"), Picture3), QStringLiteral("Command8"));
    Command9 = named(new QPushButton(QStringLiteral("关闭"), Picture3), QStringLiteral("Command9"));
    panelButtons->addStretch(1);
    panelButtons->addWidget(Command8);
    panelButtons->addWidget(Command9);
    panel->addLayout(panelButtons);
    Picture3->hide();

    Picture1 = named(new QFrame(this), QStringLiteral("Picture1"));
    Picture1->setFrameShape(QFrame::Box);
    Picture1->setAutoFillBackground(true);
    auto *prefix = new QHBoxLayout(Picture1);
    prefix->addWidget(new QLabel(QStringLiteral("字"), Picture1));
    Text9 = named(new QLineEdit(Picture1), QStringLiteral("Text9"));
    prefix->addWidget(Text9);
    Command7 = named(new QPushButton(QStringLiteral("确定"), Picture1), QStringLiteral("Command7"));
    prefix->addWidget(Command7);
    Picture1->resize(240, 44);
    Picture1->hide();

    connect(Combo3, &QComboBox::activated, this, [this] { Combo3_Click(); });
    connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
    connect(Check4, &QCheckBox::clicked, this, [this] { Check4_Click(); });
    connect(Check5, &QCheckBox::clicked, this, [this] { Check5_Click(); });
    connect(Command6, &QToolButton::clicked, this, [this] { Command6_Click(); });
    connect(Text10, &QLineEdit::textChanged, this, [this] { Text10_Change(); });
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { TreeView1_DblClick(); });
    connect(Command8, &QPushButton::clicked, this, [this] { Command8_Click(); });
    connect(Command9, &QPushButton::clicked, this, [this] { Command9_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(MSFlexGrid1, &FlexGrid::cellClicked, this, [this](int row, int col) {
        MSFlexGrid1_Click(row, col, QApplication::keyboardModifiers());
    });
    trackTickAnchor(*MSFlexGrid1, m_anchorRow);
    HookWheel(*MSFlexGrid1);
}

void frm票据核销::Form_Load()
{
    const LoginContext &login = m_session.login();
    const QStringList panels = {QStringLiteral("操作员"), login.UserName,
                                QStringLiteral("部门"),   login.DeptName,
                                QStringLiteral("岗位"),   login.PostName};
    for (int i = 0; i < panels.size(); ++i) {
        auto *panel = new QLabel(i % 2 ? QLatin1Char(' ') + panels[i] : panels[i], StatusBar1);
        panel->setObjectName(QStringLiteral("StatusBar1(%1)").arg(i + 1));
        StatusBar1->addWidget(panel);
    }
    auto *clock = new QLabel(StatusBar1);
    clock->setObjectName(QStringLiteral("StatusBar1(7)"));
    StatusBar1->addPermanentWidget(clock);
    keepOnClock(clock, m_session.clock(), QStringLiteral("yyyy-MM-dd HH:mm"));

    DTPicker1->setDate(m_session.clock().today());
    Combo2->setCurrentText(QStringLiteral("已用完"));
    MSFlexGrid1->clearData();
    guarded([&] { 获取管理人ID(); });
}

void frm票据核销::获取管理人ID()
{
    Combo3->clear();
    for (const WriteOffGroup &g : m_writeOff.groups(m_session.login().PostCode)) {
        Combo3->addItem(g.name, g.id);
    }
    Combo3->setCurrentIndex(-1);
}

void frm票据核销::Combo3_Click()
{
    if (Combo3->currentIndex() < 0) {
        return;
    }
    guarded([&] {
        m_groupId = Combo3->currentData().toInt();
        Combo1->clear();
        Combo1->addItem(QStringLiteral("全部"));
        Combo1->addItems(m_writeOff.typeNames(m_groupId));
        Combo1->setCurrentIndex(0);
        // The list shows the group's books only: another group starts with no
        // department taken.
        m_departmentCode.clear();
        m_departmentEntry.clear();
        Text10->clear();
        MSFlexGrid1->clearData();
        Check5->setChecked(false);
        for (int i = 1; i <= 7; ++i) {
            Text[i]->clear();
        }
        loadDepartments({});
    });
}

void frm票据核销::loadDepartments(const QString &filter)
{
    TreeView1->clear();
    if (m_groupId == 0) {
        return;
    }
    for (const ManagedDepartment &d : m_writeOff.departments(m_groupId, filter)) {
        auto *node = new QTreeWidgetItem(TreeView1, {entryText(d.code, d.name)});
        node->setData(0, Qt::UserRole, QLatin1Char('$') + d.code);
    }
}

void frm票据核销::placeDepartmentPanel()
{
    const QPoint below = Text10->mapTo(this, QPoint(0, Text10->height() + 1));
    Picture3->move(below);
    Picture3->raise();
}

void frm票据核销::Combo1_Click()
{
    if (!m_departmentCode.isEmpty()) {
        guarded([&] { RefreshWriteOffBookList(); });
    }
}

void frm票据核销::Check4_Click()
{
    Combo1_Click();
}

void frm票据核销::Command6_Click()
{
    if (Combo3->currentIndex() < 0) {
        m_session.prompter().info(QStringLiteral("请先选择票据管理组！"), SystemTitle);
        Combo3->setFocus();
        return;
    }
    Text10->clear();
    guarded([&] { loadDepartments({}); });
    placeDepartmentPanel();
    Picture3->setVisible(!Picture3->isVisible());
}

void frm票据核销::Text10_Change()
{
    const QString text = Text10->text();
    if (text.isEmpty()) {
        m_departmentEntry.clear();
        guarded([&] { loadDepartments({}); });
        return;
    }
    if (!m_departmentEntry.isEmpty()) {
        return;
    }
    guarded([&] { loadDepartments(text); });
    if (TreeView1->topLevelItemCount() > 0) {
        placeDepartmentPanel();
        Picture3->show();
    } else {
        Picture3->hide();
    }
}

void frm票据核销::TreeView1_DblClick()
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node) {
        return;
    }
    m_departmentEntry = node->text(0);
    Text10->setText(m_departmentEntry);
    m_departmentCode = node->data(0, Qt::UserRole).toString().mid(1);
    guarded([&] { RefreshWriteOffBookList(); });
    Picture3->hide();
}

void frm票据核销::Command8_Click()
{
    TreeView1_DblClick();
}

void frm票据核销::Command9_Click()
{
    Picture3->hide();
}

void frm票据核销::Command5_Click()
{
    Picture1->move(Command5->mapTo(this, QPoint(0, Command5->height() + 1)));
    Picture1->show();
    Picture1->raise();
    Text9->setFocus();
    Text9->selectAll();
}

void frm票据核销::Command7_Click()
{
    showNumber();
    Picture1->hide();
}

void frm票据核销::showNumber()
{
    Text[8]->setText(m_serial > 0 ? PrefixedNumber{Text9->text(), m_serial}.text() : Text9->text());
}

void frm票据核销::proposeNumber()
{
    const PrefixedNumber n = m_writeOff.proposeNumber(Text9->text());
    Text9->setText(n.prefix);
    m_serial = n.serial;
    showNumber();
}

void frm票据核销::RefreshWriteOffBookList()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore
    {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    const QString type = Combo1->currentIndex() > 0 ? Combo1->currentText() : QString();
    const std::vector<WriteOffBookRow> books =
        m_writeOff.books(m_groupId, m_departmentCode, type, Check4->isChecked());
    Check5->setChecked(false);
    MSFlexGrid1->setUpdatesEnabled(false);
    std::vector<QStringList> rows;
    rows.reserve(books.size());
    for (const WriteOffBookRow &b : books) {
        const BookCounts &c = b.counts;
        rows.push_back({QString::number(rows.size() + 1), QString(), b.bookNumber, b.typeName,
                        dateTextIso(b.requisitionDate), b.firstNumber, b.lastNumber, b.copies,
                        QString::number(c.issued), QString::number(c.voided),
                        QString::number(c.unused), c.issuedAmount.toText(),
                        QString::number(c.unpaid), c.unpaidAmount.toText(),
                        QString::number(c.writtenOff), QString::number(b.approved),
                        QStringLiteral("…"), QString::number(b.lineId)});
    }
    MSFlexGrid1->setDataRows(std::move(rows));
    const QFontMetrics metrics(font());
    for (int r = 1; r < MSFlexGrid1->rows(); ++r) {
        growColumns(*MSFlexGrid1, r, metrics, 90, 0, ColApproved);
    }
    MSFlexGrid1->setUpdatesEnabled(true);
    m_anchorRow = MSFlexGrid1->row();
    for (int i = 1; i <= 7; ++i) {
        Text[i]->clear();
    }
    proposeNumber();
}

std::vector<int> frm票据核销::tickedRows() const
{
    std::vector<int> out;
    for (int r = MSFlexGrid1->fixedRows(); r < MSFlexGrid1->rows(); ++r) {
        if (!MSFlexGrid1->textMatrix(r, ColTick).isEmpty()) {
            out.push_back(r);
        }
    }
    return out;
}

void frm票据核销::setTicked(int row, bool ticked)
{
    MSFlexGrid1->setTextMatrix(row, ColTick, ticked ? Tick : QString());
}

// The totals always follow the ticked rows.
void frm票据核销::recomputeTotals()
{
    BookCounts sum;
    Money issued;
    Money unpaid;
    const std::vector<int> rows = tickedRows();
    for (int r : rows) {
        sum.issued += countOf(MSFlexGrid1->textMatrix(r, ColIssued));
        sum.voided += countOf(MSFlexGrid1->textMatrix(r, ColVoided));
        sum.unused += countOf(MSFlexGrid1->textMatrix(r, ColUnused));
        sum.unpaid += countOf(MSFlexGrid1->textMatrix(r, ColUnpaid));
        issued += Money::fromText(MSFlexGrid1->textMatrix(r, ColIssuedAmount));
        unpaid += Money::fromText(MSFlexGrid1->textMatrix(r, ColUnpaidAmount));
    }
    setTotals(sum, static_cast<int>(rows.size()), issued, unpaid);
}

void frm票据核销::setTotals(const BookCounts &c, int books, Money issued, Money unpaid)
{
    Text[1]->setText(QString::number(books));
    Text[2]->setText(QString::number(c.issued));
    Text[3]->setText(QString::number(c.voided));
    Text[4]->setText(QString::number(c.unused));
    Text[5]->setText(QString::number(c.unpaid));
    Text[6]->setText(issued.toText());
    Text[7]->setText(unpaid.toText());
}

void frm票据核销::MSFlexGrid1_Click(int row, int col, Qt::KeyboardModifiers modifiers)
{
    if (MSFlexGrid1->rows() <= MSFlexGrid1->fixedRows() || row < MSFlexGrid1->fixedRows()) {
        return;
    }
    if (ticksRange(modifiers)) {
        for (int r = std::max(m_anchorRow + 1, MSFlexGrid1->fixedRows()); r <= row; ++r) {
            setTicked(r, true);
        }
        m_anchorRow = row;
        recomputeTotals();
        return;
    }
    m_anchorRow = row;
    if (col > ColApproved) {
        if (col == ColView) {
            查询();
        }
        return;
    }
    setTicked(row, MSFlexGrid1->textMatrix(row, ColTick).isEmpty());
    recomputeTotals();
}

void frm票据核销::Check5_Click()
{
    const bool all = Check5->isChecked();
    for (int r = MSFlexGrid1->fixedRows(); r < MSFlexGrid1->rows(); ++r) {
        setTicked(r, all);
    }
    recomputeTotals();
}

void frm票据核销::查询()
{
    const QString book = MSFlexGrid1->textMatrix(MSFlexGrid1->row(), ColBook);
    if (!book.isEmpty()) {
        showReceiptBookDetail(m_session, book, this);
    }
}

WriteOffListSheet frm票据核销::listSheet() const
{
    WriteOffListSheet s;
    s.department = m_departmentEntry;
    s.date = DTPicker1->date();
    s.number = Text[8]->text();
    double left = 0;
    for (int c = 0; c <= ColUnpaidAmount; ++c) {
        if (c >= ColBook) {
            s.columnLeft[c - ColBook] = left;
            s.headings[c - ColBook] = MSFlexGrid1->textMatrix(0, c);
        }
        left += MSFlexGrid1->colWidth(c);
    }
    for (int r : tickedRows()) {
        std::array<QString, 12> row;
        for (int c = ColBook; c <= ColUnpaidAmount; ++c) {
            row[c - ColBook] = MSFlexGrid1->textMatrix(r, c);
        }
        s.rows.push_back(row);
    }
    s.totals = {Text[2]->text(), Text[3]->text(), Text[4]->text(),
                Text[6]->text(), Text[5]->text(), Text[7]->text()};
    s.printDate = m_session.clock().today();
    return s;
}

void frm票据核销::Command1_Click()
{
    const WriteOffListSheet sheet = listSheet();
    try {
        runPrintJob(
            this, [&](PageSurface &page) { drawWriteOffList(page, sheet); },
            QPageLayout::Landscape);
    } catch (const std::exception &e) {
        m_session.prompter().info(QStringLiteral("打印失败：") + QString::fromUtf8(e.what()));
    }
}

void frm票据核销::Command2_Click()
{
    const std::vector<int> rows = tickedRows();
    if (rows.empty()) {
        return;
    }
    Prompter &p = m_session.prompter();
    if (Check1->isChecked() &&
        !p.ask(QStringLiteral("是否确认剩余票据做作废处理？"), SystemTitle, MsgIcon::Warning)) {
        return;
    }
    if (Check2->isChecked()) {
        if (!p.ask(QStringLiteral("是否确认未收款票据做作废处理？"), SystemTitle,
                   MsgIcon::Warning)) {
            return;
        }
    } else {
        for (int r : rows) {
            if (valueOfText(MSFlexGrid1->textMatrix(r, ColUnpaid)) > 0) {
                MSFlexGrid1->setRow(r);
                MSFlexGrid1->setCol(0);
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
    request.date = DTPicker1->date();
    request.options = {Check1->isChecked(), Check2->isChecked(), Check3->isChecked()};
    request.reason = Combo2->currentText();
    request.number = {Text9->text(), m_serial};
    for (int r : rows) {
        request.books.push_back({MSFlexGrid1->textMatrix(r, ColLineId).toLongLong(),
                                 MSFlexGrid1->textMatrix(r, ColBook)});
    }
    WriteOffResult result;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ran = guarded([&] { result = m_writeOff.post(request); });
    QApplication::restoreOverrideCursor();
    if (!ran) {
        return;
    }
    if (result.status != WriteOffResult::Posted) {
        for (int r : rows) {
            if (MSFlexGrid1->textMatrix(r, ColBook) == result.bookNumber) {
                MSFlexGrid1->setRow(r);
            }
        }
        p.info(result.message, SystemTitle);
        return;
    }
    removeTickedRows(*MSFlexGrid1, ColTick);
    m_anchorRow = MSFlexGrid1->row();
    Check5->setChecked(false);
    for (int i = 1; i <= 7; ++i) {
        Text[i]->clear();
    }
    m_serial = result.number.serial + 1;
    showNumber();
    p.info(QStringLiteral("票据核销处理完成！"), QStringLiteral("提醒"));
}

void frm票据核销::Command3_Click()
{
    showWriteOffRecords(m_session, m_groupId, m_departmentCode, this);
}

void frm票据核销::Command4_Click()
{
    UnloadWindow(this);
}

} // namespace fin
