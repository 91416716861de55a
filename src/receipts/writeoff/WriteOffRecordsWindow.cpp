#include "WriteOffRecordsWindow.h"

#include "WriteOff.h"
#include "WriteOffUi.h"
#include "app/WindowUtils.h"
#include "platform/FlexGrid.h"
#include "platform/TextRules.h"
#include "receipts/stockin/StockInDialogs.h"
#include "report/PrintPreviewWindow.h"
#include "report/ReportWindows.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace fin {

using namespace writeoffui;

namespace {

const QString PreviewTag = QStringLiteral("票据核销记录");
const QString RecordFormat =
    QStringLiteral("序  |<编号      |<核销日期|<核销部门|<核销人|>核销数量|>核销票面金额");
const QString LineFormat = QStringLiteral(
    "^序  |<票据类型   |<票据本编号      |<入库时间   |^票据号码范围          |>核销份数  "
    "|>开票份数  |>作废份数  |>未用份数  |>预开份数  |>预开金额合计  |>开票金额合计|查看");
constexpr int ViewColumn = 12;

QPointer<frm票据核销记录> &theWindow()
{
    static QPointer<frm票据核销记录> window;
    return window;
}

// The record and its books, read again by its number.
WriteOffRecordSheet loadSheet(Session &session, const QString &number)
{
    WriteOffRecords records(session.db());
    WriteOffRecordSheet sheet;
    if (const auto header = records.find(number)) {
        sheet.header = *header;
    } else {
        sheet.header.number = number;
    }
    sheet.lines = records.lines(number);
    sheet.printDate = session.clock().today();
    return sheet;
}

} // namespace

frm票据核销记录::frm票据核销记录(Session &session, int groupId, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_records(session.db())
    , m_groupId(groupId)
{
    setObjectName(QStringLiteral("frm票据核销记录"));
    setWindowTitle(QStringLiteral("票据核销记录"));
    resize(1000, 600);
    buildControls();
    Form_Load();
    onActivation(this, [this] { Form_Activate(); });
}

bool frm票据核销记录::guarded(const std::function<void()> &work)
{
    return fin::guarded(m_session.prompter(), work);
}

void frm票据核销记录::buildControls()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 0);
    auto *panes = new QHBoxLayout;
    outer->addLayout(panes, 1);

    auto *left = named(new QWidget(this), QStringLiteral("Picture1(0)"));
    left->setFixedWidth(4545 / FlexGrid::TwipsPerPixel);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(
        named(new QLabel(QStringLiteral("核销记录"), left), QStringLiteral("Label1(0)")));
    MSFlexGrid1 = named(new FlexGrid(left), QStringLiteral("MSFlexGrid1"));
    applyFormat(*MSFlexGrid1, RecordFormat);
    MSFlexGrid1->setFixedCols(1);
    HookWheel(*MSFlexGrid1);
    leftLayout->addWidget(MSFlexGrid1, 1);

    Picture2 = named(new QWidget(left), QStringLiteral("Picture2"));
    auto *filter = new QVBoxLayout(Picture2);
    filter->setContentsMargins(0, 4, 0, 4);
    auto *dates = new QHBoxLayout;
    dates->addWidget(
        named(new QLabel(QStringLiteral("日期范围 从"), Picture2), QStringLiteral("Label1(1)")));
    for (int i = 0; i < 2; ++i) {
        if (i == 1) {
            dates->addWidget(
                named(new QLabel(QStringLiteral("到"), Picture2), QStringLiteral("Label1(2)")));
        }
        Text1[i] = named(new QLineEdit(Picture2), QStringLiteral("Text1(%1)").arg(i));
        Command5[i] = named(new QToolButton(Picture2), QStringLiteral("Command5(%1)").arg(i));
        Command5[i]->setArrowType(Qt::DownArrow);
        dates->addWidget(Text1[i], 1);
        dates->addWidget(Command5[i]);
        connect(Command5[i], &QToolButton::clicked, this, [this, i] { Command5_Click(i); });
    }
    filter->addLayout(dates);
    auto *department = new QHBoxLayout;
    Check1 = named(new QCheckBox(QStringLiteral("选择部门"), Picture2), QStringLiteral("Check1"));
    Combo1 = named(new QComboBox(Picture2), QStringLiteral("Combo1"));
    Combo1->setEnabled(false);
    department->addWidget(Check1);
    department->addWidget(Combo1, 1);
    filter->addLayout(department);
    leftLayout->addWidget(Picture2);
    panes->addWidget(left);

    auto *right = new QVBoxLayout;
    right->addWidget(
        named(new QLabel(QStringLiteral("核销记录明细"), this), QStringLiteral("Label1(3)")));
    MSFlexGrid2 = named(new FlexGrid(this), QStringLiteral("MSFlexGrid2"));
    applyFormat(*MSFlexGrid2, LineFormat);
    MSFlexGrid2->setFixedCols(1);
    for (int c = 0; c < MSFlexGrid2->cols(); ++c) {
        MSFlexGrid2->setColAlignment(c, c == 5 || c == 7 ? FlexGrid::RightCenter
                                                         : FlexGrid::CenterCenter);
    }
    HookWheel(*MSFlexGrid2);
    right->addWidget(MSFlexGrid2, 1);
    panes->addLayout(right, 1);

    auto *bottom = named(new QWidget(this), QStringLiteral("Picture1(1)"));
    bottom->setFixedHeight(495 / FlexGrid::TwipsPerPixel);
    auto *buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(0, 0, 0, 0);
    Command1 =
        named(new QPushButton(QStringLiteral("刷新列表"), bottom), QStringLiteral("Command1"));
    Command2 =
        named(new QPushButton(QStringLiteral("核销清单预览"), bottom), QStringLiteral("Command2"));
    Command4 =
        named(new QPushButton(QStringLiteral("打印核销清单"), bottom), QStringLiteral("Command4"));
    Command3 = named(new QPushButton(QStringLiteral("退出"), bottom), QStringLiteral("Command3"));
    Command2->setEnabled(false);
    // The list prints from the preview window.
    Command4->setEnabled(false);
    buttons->addStretch(1);
    for (QPushButton *b : {Command1, Command2, Command4, Command3}) {
        buttons->addWidget(b);
    }
    outer->addWidget(bottom);

    MonthView1 = named(new QCalendarWidget(left), QStringLiteral("MonthView1"));
    MonthView1->resize(MonthView1->sizeHint());
    MonthView1->hide();

    connect(Check1, &QCheckBox::clicked, this, [this] { Check1_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(MonthView1, &QCalendarWidget::clicked, this,
            [this](QDate d) { MonthView1_DateClick(d); });
    connect(MSFlexGrid1, &FlexGrid::cellClicked, this, [this] { MSFlexGrid1_Click(); });
    connect(MSFlexGrid2, &FlexGrid::cellClicked, this,
            [this](int row, int col) { MSFlexGrid2_Click(row, col); });
}

void frm票据核销记录::Form_Load()
{
    guarded([&] { loadDepartments(); });
    const int year = m_session.clock().today().year();
    Text1[0]->setText(QStringLiteral("%1/01/01").arg(year));
    Text1[1]->setText(QStringLiteral("%1/12/31").arg(year));
}

void frm票据核销记录::loadDepartments()
{
    Combo1->clear();
    m_departmentCodes.clear();
    m_departmentsOf = m_groupId;
    for (const ManagedDepartment &d : ReceiptWriteOff(m_session.db()).departments(m_groupId)) {
        Combo1->addItem(d.name);
        m_departmentCodes << d.code;
    }
    Combo1->setCurrentIndex(-1);
}

void frm票据核销记录::set管理人ID(int groupId)
{
    m_groupId = groupId;
    if (m_departmentsOf != groupId) {
        guarded([&] { loadDepartments(); });
    }
}

void frm票据核销记录::tickDepartmentSwitch()
{
    Check1->setChecked(true);
    Check1_Click();
}

void frm票据核销记录::Form_Activate()
{
    if (!m_presetDepartment.isEmpty()) {
        const int index = static_cast<int>(m_departmentCodes.indexOf(m_presetDepartment));
        if (index >= 0) {
            Combo1->setCurrentIndex(index);
        }
        tickDepartmentSwitch();
    }
    Command1_Click();
}

void frm票据核销记录::Check1_Click()
{
    Combo1->setEnabled(Check1->isChecked());
}

void frm票据核销记录::Command1_Click()
{
    Prompter &p = m_session.prompter();
    if (Check1->isChecked() && Combo1->currentIndex() < 0) {
        p.message(QStringLiteral("请选择部门"), {}, MsgIcon::None);
        return;
    }
    QDate from;
    QDate to;
    if (!readDateRange(p, Text1[0], Text1[1], from, to)) {
        return;
    }
    const QString department =
        Check1->isChecked() ? m_departmentCodes.value(Combo1->currentIndex()) : QString();
    guarded([&] {
        const std::vector<WriteOffRecordRow> records =
            m_records.list(m_groupId, department, from, to);
        std::vector<QStringList> rows;
        for (const WriteOffRecordRow &r : records) {
            rows.push_back({QString::number(rows.size() + 1), r.number, dateTextSlash(r.date),
                            r.departmentName, r.operatorName, r.books, r.issuedAmount.toText()});
        }
        MSFlexGrid1->setDataRows(std::move(rows));
        const QFontMetrics metrics(font());
        for (int r = 1; r < MSFlexGrid1->rows(); ++r) {
            growColumns(*MSFlexGrid1, r, metrics, 150, 0, 4);
        }
        // The detail and its preview belong to the record clicked next.
        MSFlexGrid2->clearData();
        m_shownRecord.clear();
        Command2->setEnabled(false);
    });
}

void frm票据核销记录::Command5_Click(int index)
{
    m_calendarFor = index;
    QLineEdit *box = Text1[index];
    const QPoint boxTop = box->mapTo(MonthView1->parentWidget(), QPoint(0, 0));
    const int x = index == 0 ? boxTop.x() : boxTop.x() + box->width() - MonthView1->width();
    MonthView1->move(std::max(0, x), std::max(0, boxTop.y() - MonthView1->height()));
    const QDate d = parseTypedDate(box->text());
    if (d.isValid()) {
        MonthView1->setSelectedDate(d);
    }
    MonthView1->setVisible(!MonthView1->isVisible());
    MonthView1->raise();
}

void frm票据核销记录::MonthView1_DateClick(const QDate &date)
{
    if (m_calendarFor >= 0) {
        Text1[m_calendarFor]->setText(dateTextSlash(date));
    }
    MonthView1->hide();
}

void frm票据核销记录::MSFlexGrid1_Click()
{
    if (MSFlexGrid1->rows() <= MSFlexGrid1->fixedRows()) {
        return;
    }
    const QString number = MSFlexGrid1->textMatrix(MSFlexGrid1->row(), 1);
    guarded([&] {
        const std::vector<WriteOffRecordLine> lines = m_records.lines(number);
        std::vector<QStringList> rows;
        for (const WriteOffRecordLine &l : lines) {
            rows.push_back({QString::number(rows.size() + 1), l.typeName, l.bookNumber,
                            dateTextIso(l.stockInDate),
                            l.firstNumber + QLatin1Char('-') + l.lastNumber, l.copies, l.issued,
                            l.voided, l.unused, l.unpaid, lineAmountText(l.unpaidAmount),
                            lineAmountText(l.issuedAmount), QStringLiteral("…")});
        }
        MSFlexGrid2->setDataRows(std::move(rows));
        const QFontMetrics metrics(font());
        for (int r = 1; r < MSFlexGrid2->rows(); ++r) {
            growColumns(*MSFlexGrid2, r, metrics, 120, 0, MSFlexGrid2->cols() - 1);
        }
        m_shownRecord = number;
        Command2->setEnabled(true);
    });
}

void frm票据核销记录::MSFlexGrid2_Click(int row, int col)
{
    if (MSFlexGrid2->rows() <= MSFlexGrid2->fixedRows() || row < MSFlexGrid2->fixedRows()) {
        return;
    }
    if (col == ViewColumn) {
        const QString book = MSFlexGrid2->textMatrix(row, 2);
        showReceiptBookDetail(m_session, book, this);
    }
}

PageDrawing frm票据核销记录::printoutOf(Session &session, const QString &number)
{
    return [&session, number](PageSurface &page) {
        drawWriteOffRecordPrintout(page, loadSheet(session, number));
    };
}

void frm票据核销记录::Command2_Click()
{
    if (m_shownRecord.isEmpty()) {
        return;
    }
    guarded([&] {
        const WriteOffRecordSheet sheet = loadSheet(m_session, m_shownRecord);
        PrintPreviewWindow *preview =
            showPrintPreview(m_session.report(), this, PreviewTag, [sheet](PageSurface &page) {
                drawWriteOffRecordPreview(page, sheet);
            });
        preview->setOwner(PreviewTag, this, printoutOf(m_session, m_shownRecord));
    });
}

void frm票据核销记录::Command4_Click()
{
    if (m_shownRecord.isEmpty()) {
        return;
    }
    try {
        runPrintJob(this, printoutOf(m_session, m_shownRecord));
    } catch (const std::exception &e) {
        m_session.prompter().info(QStringLiteral("打印失败：") + QString::fromUtf8(e.what()));
    }
}

void frm票据核销记录::Command3_Click()
{
    UnloadWindow(this);
}

frm票据核销记录 *showWriteOffRecords(Session &session, int groupId, const QString &departmentCode,
                                     QWidget *caller)
{
    QPointer<frm票据核销记录> &w = theWindow();
    if (!w) {
        w = new frm票据核销记录(session, groupId);
    } else {
        w->set管理人ID(groupId);
    }
    if (!departmentCode.isEmpty()) {
        w->setPresetDepartment(departmentCode);
        w->tickDepartmentSwitch();
    }
    showBesideCaller(w, caller);
    return w;
}

} // namespace fin
