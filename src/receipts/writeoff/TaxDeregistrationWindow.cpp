#include "TaxDeregistrationWindow.h"

#include "TaxDeregistrationRecordsWindow.h"
#include "WriteOffUi.h"
#include "app/WindowUtils.h"
#include "platform/FlexGrid.h"
#include "platform/TextRules.h"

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
const QString GridFormat = QStringLiteral(
    "序|^选择|<票据本（箱）编号|<票据类型|<票据起始号码|<票据终止号码|>份数|<入库日期|"
    "<领用日期|领用部门|<领用人|<归还日期|<核销日期|<核销说明|");

} // namespace

frm票据税务注销处理::frm票据税务注销处理(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_deregistration(session.db())
{
    setObjectName(QStringLiteral("frm票据税务注销处理"));
    setWindowTitle(QStringLiteral("票据注销处理"));
    resize(1000, 600);
    buildControls();
    maximiseInMdi(this);
    Form_Load();
}

bool frm票据税务注销处理::guarded(const std::function<void()> &work)
{
    return fin::guarded(m_session.prompter(), work);
}

void frm票据税务注销处理::buildControls()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 0);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("票据类型"), this));
    Combo1 = named(new QComboBox(this), QStringLiteral("Combo1"));
    Combo1->setMinimumWidth(200);
    top->addWidget(Combo1);
    top->addStretch(1);
    outer->addLayout(top);
    outer->addWidget(new QLabel(QStringLiteral("已核销的票据（本）"), this));
    MSFlexGrid1 = named(new FlexGrid(this), QStringLiteral("MSFlexGrid1"));
    applyFormat(*MSFlexGrid1, GridFormat);
    MSFlexGrid1->setFixedCols(4);
    MSFlexGrid1->setColWidth(ColBookId, 0);
    MSFlexGrid1->setItemDelegate(new CellColours(MSFlexGrid1, ColTick, {}));
    MSFlexGrid1->installEventFilter(this);
    HookWheel(*MSFlexGrid1);
    outer->addWidget(MSFlexGrid1, 1);

    Frame1 = named(new QGroupBox(this), QStringLiteral("Frame1"));
    auto *form = new QGridLayout(Frame1);
    Text8 = named(new QLineEdit(Frame1), QStringLiteral("Text8"));
    DTPicker1 = named(new QDateEdit(Frame1), QStringLiteral("DTPicker1"));
    DTPicker1->setCalendarPopup(true);
    DTPicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    Text1 = named(new QLineEdit(Frame1), QStringLiteral("Text1"));
    // The count follows the ticked books.
    Text1->setReadOnly(true);
    Text2 = named(new QLineEdit(Frame1), QStringLiteral("Text2"));
    form->addWidget(new QLabel(QStringLiteral("注销记录编号"), Frame1), 0, 0);
    form->addWidget(Text8, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("税务注销日期"), Frame1), 0, 2);
    form->addWidget(DTPicker1, 0, 3);
    form->addWidget(new QLabel(QStringLiteral("注销数量"), Frame1), 0, 4);
    form->addWidget(Text1, 0, 5);
    form->addWidget(new QLabel(QStringLiteral("注销说明"), Frame1), 1, 0);
    form->addWidget(Text2, 1, 1, 1, 5);
    outer->addWidget(Frame1);

    Command2 = button(this, QStringLiteral("Command2"), QStringLiteral("注销处理确认"));
    Command3 = button(this, QStringLiteral("Command3"), QStringLiteral("注销记录查询"));
    Command4 = button(this, QStringLiteral("Command4"), QStringLiteral("退出"));
    outer->addWidget(buttonStrip(this, {Command2, Command3}, Command4));
    StatusBar2 = named(new QStatusBar(this), QStringLiteral("StatusBar2"));
    StatusBar2->setSizeGripEnabled(false);
    const LoginContext &login = m_session.login();
    StatusBar2->addWidget(new QLabel(QStringLiteral("操作员 ") + login.UserName, StatusBar2));
    outer->addWidget(StatusBar2);

    connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
    connect(MSFlexGrid1, &FlexGrid::cellClicked, this,
            [this](int row, int) { MSFlexGrid1_Click(row, QApplication::keyboardModifiers()); });
    trackTickAnchor(*MSFlexGrid1, m_anchorRow);
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
}

void frm票据税务注销处理::Form_Load()
{
    DTPicker1->setDate(m_session.clock().today());
    guarded([&] {
        Combo1->clear();
        Combo1->addItem(QStringLiteral("全部"));
        Combo1->addItems(m_deregistration.typeEntries());
        Combo1->setCurrentIndex(0);
        Combo1_Click();
    });
}

bool frm票据税务注销处理::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MSFlexGrid1 && event->type() == QEvent::Resize) {
        shareFreeWidth();
    }
    return QWidget::eventFilter(watched, event);
}

void frm票据税务注销处理::Combo1_Click()
{
    if (Combo1->currentIndex() >= 0) {
        guarded([&] { RefreshTaxDeregistrationList(); });
    }
}

void frm票据税务注销处理::RefreshTaxDeregistrationList()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore
    {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    const QString type =
        Combo1->currentIndex() > 0 ? codeOfEntry(Combo1->currentText()) : QString();
    std::vector<QStringList> rows;
    for (const DeregistrationCandidate &c : m_deregistration.candidates(type)) {
        rows.push_back({QString::number(rows.size() + 1), QString(), c.bookNumber, c.typeName,
                        c.firstNumber, c.lastNumber, c.copies, dateTextIso(c.stockInDate),
                        dateTextIso(c.requisitionDate), c.departmentName, c.recipientName,
                        dateTextIso(c.returnDate), dateTextIso(c.writeOffDate), c.remark,
                        QString::number(c.bookId)});
    }
    MSFlexGrid1->setDataRows(std::move(rows));
    fitColumns();
    m_anchorRow = MSFlexGrid1->row();
    Text1->clear();
    const PrefixedNumber n = m_deregistration.proposeNumber();
    m_serial = n.serial;
    Text8->setText(n.text());
}

void frm票据税务注销处理::fitColumns()
{
    const QFontMetrics metrics(MSFlexGrid1->font());
    const int frame = MSFlexGrid1->cellTextPadding();
    m_fitted.clear();
    for (int c = 2; c <= MSFlexGrid1->cols() - 2; ++c) {
        int width = 0;
        for (int r = 0; r < MSFlexGrid1->rows(); ++r) {
            const int text = metrics.horizontalAdvance(MSFlexGrid1->textMatrix(r, c));
            width = std::max(width, (text + frame) * FlexGrid::TwipsPerPixel + 90);
        }
        m_fitted.push_back(width);
    }
    shareFreeWidth();
}

// Columns 2 to Cols - 2 share the grid's free width, each on top of the width
// its texts need, so that none ends in an ellipsis; a grid narrower than the
// texts scrolls sideways.
void frm票据税务注销处理::shareFreeWidth()
{
    const int first = 2;
    const int last = MSFlexGrid1->cols() - 2;
    if (m_fitted.size() != static_cast<std::size_t>(last - first + 1)) {
        return;
    }
    int used = 0;
    for (int c = 0; c < MSFlexGrid1->cols(); ++c) {
        used += c >= first && c <= last ? m_fitted[c - first] : MSFlexGrid1->colWidth(c);
    }
    const int width = MSFlexGrid1->width() * FlexGrid::TwipsPerPixel;
    const int extra = std::max(0, (width - used) / (last - first + 1) - 40);
    for (int c = first; c <= last; ++c) {
        MSFlexGrid1->setColWidth(c, m_fitted[c - first] + extra);
    }
}

void frm票据税务注销处理::countTicks()
{
    int ticked = 0;
    for (int r = MSFlexGrid1->fixedRows(); r < MSFlexGrid1->rows(); ++r) {
        ticked += MSFlexGrid1->textMatrix(r, ColTick).isEmpty() ? 0 : 1;
    }
    Text1->setText(QString::number(ticked));
}

void frm票据税务注销处理::MSFlexGrid1_Click(int row, Qt::KeyboardModifiers modifiers)
{
    if (row < MSFlexGrid1->fixedRows() || row >= MSFlexGrid1->rows()) {
        return;
    }
    if (ticksRange(modifiers)) {
        for (int r = std::max(m_anchorRow + 1, MSFlexGrid1->fixedRows()); r <= row; ++r) {
            MSFlexGrid1->setTextMatrix(r, ColTick, Tick);
        }
    } else {
        const bool ticked = MSFlexGrid1->textMatrix(row, ColTick).isEmpty();
        MSFlexGrid1->setTextMatrix(row, ColTick, ticked ? Tick : QString());
    }
    m_anchorRow = row;
    countTicks();
}

void frm票据税务注销处理::Command2_Click()
{
    Prompter &p = m_session.prompter();
    if (!p.ask(QStringLiteral("您确定当前选择的票据本要做税务注销处理吗？"), Remind,
               MsgIcon::Information)) {
        return;
    }
    DeregistrationRequest request;
    std::vector<int> rows;
    for (int r = MSFlexGrid1->fixedRows(); r < MSFlexGrid1->rows(); ++r) {
        if (!MSFlexGrid1->textMatrix(r, ColTick).isEmpty()) {
            rows.push_back(r);
            request.books << MSFlexGrid1->textMatrix(r, ColBook);
        }
    }
    if (rows.empty()) {
        return;
    }
    request.number = Text8->text().trimmed();
    if (request.number.isEmpty()) {
        p.info(QStringLiteral("请输入注销记录编号！"));
        Text8->setFocus();
        return;
    }
    request.serial = m_serial;
    request.date = DTPicker1->date();
    request.remark = Text2->text();
    request.operatorCode = m_session.login().UserCode;
    request.today = m_session.clock().today();
    DeregistrationResult result;
    if (!guarded([&] { result = m_deregistration.post(request); })) {
        return;
    }
    if (result.status != DeregistrationResult::Posted) {
        for (int r : rows) {
            if (MSFlexGrid1->textMatrix(r, ColBook) == result.bookNumber) {
                MSFlexGrid1->setRow(r);
            }
        }
        p.message(result.message, {}, MsgIcon::None);
        return;
    }
    removeTickedRows(*MSFlexGrid1, ColTick);
    m_anchorRow = MSFlexGrid1->row();
    Text1->clear();
    Text2->clear();
    ++m_serial;
    Text8->setText(PrefixedNumber{QString(), m_serial}.text());
    p.info(QStringLiteral("票据注销处理成功！"), Remind);
}

void frm票据税务注销处理::Command3_Click()
{
    showDeregistrationRecords(m_session, this);
}

void frm票据税务注销处理::Command4_Click()
{
    UnloadWindow(this);
}

} // namespace fin
