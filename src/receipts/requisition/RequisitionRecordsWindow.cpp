#include "RequisitionRecordsWindow.h"

#include "DepartmentNodes.h"
#include "GridWidths.h"
#include "app/WindowUtils.h"
#include "platform/FlexGrid.h"
#include "platform/PageSurface.h"
#include "platform/TextRules.h"
#include "receipts/settings/SettingsUi.h"
#include "report/ExportWindow.h"
#include "report/PrintJob.h"
#include "report/PrintPreviewWindow.h"
#include "report/ReportWindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTreeWidget>

namespace fin {

using settingsui::place;

namespace {

const QString kTag = QStringLiteral("票据领用记录");

QPointer<Frm票据领用记录> &theWindow()
{
    static QPointer<Frm票据领用记录> window;
    return window;
}

} // namespace

Frm票据领用记录 *Frm票据领用记录::instance(Session &session, QWidget *caller)
{
    QPointer<Frm票据领用记录> &w = theWindow();
    if (!w) {
        w = new Frm票据领用记录(session, nullptr);
        Q_UNUSED(caller);
    }
    return w;
}

Frm票据领用记录 *openRequisitionRecords(Session &session, QWidget *caller, int groupId,
                                        const QString &departmentCode)
{
    Frm票据领用记录 *w = Frm票据领用记录::instance(session, caller);
    w->set管理人ID(groupId);
    if (!departmentCode.isEmpty()) {
        w->setPresetDepartment(departmentCode);
    }
    showBesideCaller(w, caller);
    w->Form_Activate();
    return w;
}

Frm票据领用记录::Frm票据领用记录(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_records(session.db())
{
    setObjectName(QStringLiteral("Frm票据领用记录"));
    setWindowTitle(QStringLiteral("票据领用记录"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 600);
    buildControls();
    const int year = m_session.clock().today().year();
    DTPicker1[0]->setDate(QDate(year, 1, 1));
    DTPicker1[1]->setDate(QDate(year, 12, 31));
}

Frm票据领用记录::~Frm票据领用记录() = default;

bool Frm票据领用记录::guarded(const std::function<void()> &work)
{
    return fin::guarded(m_session.prompter(), work);
}

void Frm票据领用记录::buildControls()
{
    ListLabel =
        place<QLabel>(this, QStringLiteral("Label1"), {8, 6, 200, 20}, QStringLiteral("领用记录"));
    MSFlexGrid1 = place<FlexGrid>(this, QStringLiteral("MSFlexGrid1"), {8, 28, 440, 440});
    MSFlexGrid1->setCols(7);
    MSFlexGrid1->setFixedCols(1);
    MSFlexGrid1->setHeadings({QStringLiteral("序"), QStringLiteral("编号"),
                              QStringLiteral("领用日期"), QStringLiteral("领用部门"),
                              QStringLiteral("领用人"), QStringLiteral("数量"),
                              QStringLiteral("票面金额")});
    const int listWidths[] = {500, 1500, 1300, 1800, 900, 700, 1200};
    for (int c = 0; c < 7; ++c) {
        MSFlexGrid1->setColWidth(c, listWidths[c]);
        MSFlexGrid1->setFixedAlignment(c, FlexGrid::CenterCenter);
        MSFlexGrid1->setColAlignment(c, c >= 5 ? FlexGrid::RightCenter : FlexGrid::LeftCenter);
    }
    MSFlexGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);

    DetailLabel = place<QLabel>(this, QStringLiteral("Label2"), {456, 6, 200, 20},
                                QStringLiteral("领用记录明细"));
    MSFlexGrid2 = place<FlexGrid>(this, QStringLiteral("MSFlexGrid2"), {456, 28, 536, 440});
    MSFlexGrid2->setCols(9);
    MSFlexGrid2->setFixedCols(1);
    MSFlexGrid2->setHeadings(
        {QStringLiteral("序"), QStringLiteral("票据类型"), QStringLiteral("票据本编号"),
         QStringLiteral("入库时间"), QStringLiteral("票据号码范围"), QStringLiteral("份数"),
         QStringLiteral("领用票据起始号码"), QStringLiteral("金额"), QStringLiteral("状态")});
    const int detailWidths[] = {500, 1200, 1500, 1100, 1900, 700, 1600, 900, 800};
    for (int c = 0; c < 9; ++c) {
        MSFlexGrid2->setColWidth(c, detailWidths[c]);
        MSFlexGrid2->setFixedAlignment(c, FlexGrid::CenterCenter);
        MSFlexGrid2->setColAlignment(c, FlexGrid::CenterCenter);
    }
    MSFlexGrid2->setColAlignment(5, FlexGrid::General);
    MSFlexGrid2->setColAlignment(7, FlexGrid::General);

    Picture2 = place<QWidget>(this, QStringLiteral("Picture2"), {0, 476, 1000, 90});
    Check1 = place<QCheckBox>(Picture2, QStringLiteral("Check1"), {8, 8, 90, 26},
                              QStringLiteral("选择部门"));
    Text1 = place<QLineEdit>(Picture2, QStringLiteral("Text1"), {100, 8, 200, 26});
    Text1->setReadOnly(true);
    Command5 = place<QPushButton>(Picture2, QStringLiteral("Command5"), {302, 8, 26, 26},
                                  QStringLiteral("…"));
    Command5->setEnabled(false);
    place<QLabel>(Picture2, QStringLiteral("Label3"), {8, 48, 90, 22},
                  QStringLiteral("日期范围  从"));
    DTPicker1[0] = place<QDateEdit>(Picture2, QStringLiteral("DTPicker1(0)"), {100, 46, 120, 26});
    place<QLabel>(Picture2, QStringLiteral("Label4"), {226, 48, 20, 22}, QStringLiteral("到"));
    DTPicker1[1] = place<QDateEdit>(Picture2, QStringLiteral("DTPicker1(1)"), {248, 46, 120, 26});
    for (QDateEdit *d : DTPicker1) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    }
    Command1 = place<QPushButton>(Picture2, QStringLiteral("Command1"), {380, 44, 100, 30},
                                  QStringLiteral("刷新列表"));

    Picture1 = place<QWidget>(Picture2, QStringLiteral("Picture1"), {520, 44, 460, 34});
    Command2 = place<QPushButton>(Picture1, QStringLiteral("Command2"), {0, 0, 110, 30},
                                  QStringLiteral("打印领用清单"));
    Command6 = place<QPushButton>(Picture1, QStringLiteral("Command6"), {116, 0, 110, 30},
                                  QStringLiteral("打印预览"));
    Command4 = place<QPushButton>(Picture1, QStringLiteral("Command4"), {232, 0, 110, 30},
                                  QStringLiteral("导出至Excel"));
    Command3 = place<QPushButton>(Picture1, QStringLiteral("Command3"), {348, 0, 110, 30},
                                  QStringLiteral("退出"));
    Command2->setEnabled(false);
    Command6->setEnabled(false);

    TreeView1 = place<QTreeWidget>(this, QStringLiteral("TreeView1"), {0, 0, 230, 220});
    TreeView1->setHeaderHidden(true);
    TreeView1->hide();

    StatusBar2 = place<QStatusBar>(this, QStringLiteral("StatusBar2"), {0, 576, 1000, 24});
    StatusBar2->setSizeGripEnabled(false);

    connect(Check1, &QCheckBox::clicked, this, &Frm票据领用记录::Check1_Click);
    connect(Command5, &QPushButton::clicked, this, &Frm票据领用记录::Command5_Click);
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *node) { TreeView1_NodeClick(node); });
    connect(Command1, &QPushButton::clicked, this, &Frm票据领用记录::Command1_Click);
    connect(MSFlexGrid1, &FlexGrid::cellClicked, this, [this] { MSFlexGrid1_Click(); });
    connect(Command2, &QPushButton::clicked, this, &Frm票据领用记录::Command2_Click);
    connect(Command6, &QPushButton::clicked, this, &Frm票据领用记录::Command6_Click);
    connect(Command4, &QPushButton::clicked, this, &Frm票据领用记录::Command4_Click);
    connect(Command3, &QPushButton::clicked, this, &Frm票据领用记录::Command3_Click);
}

void Frm票据领用记录::set管理人ID(int groupId)
{
    m_groupId = groupId;
    if (m_treeGroupId != groupId) {
        // The records listed belong to the group chosen before.
        MSFlexGrid1->clearData();
        m_rows.clear();
        clearDetail();
        guarded([&] { LoadManagedDepartmentTree(); });
    }
}

void Frm票据领用记录::LoadManagedDepartmentTree()
{
    Text1->clear();
    m_treeGroupId = m_groupId;
    fillDepartmentNodes(*TreeView1, m_records.departments(m_groupId));
}

void Frm票据领用记录::Form_Activate()
{
    if (!m_presetDepartment.isEmpty()) {
        if (QTreeWidgetItem *node = departmentNode(*TreeView1, m_presetDepartment)) {
            TreeView1->setCurrentItem(node);
            Text1->setText(node->text(0));
        }
        Check1->setChecked(true);
        Check1_Click();
    }
    Command1_Click();
}

void Frm票据领用记录::Check1_Click()
{
    Command5->setEnabled(Check1->isChecked());
}

void Frm票据领用记录::Command5_Click()
{
    TreeView1->setVisible(!TreeView1->isVisible());
    TreeView1->raise();
}

void Frm票据领用记录::TreeView1_NodeClick(QTreeWidgetItem *node)
{
    if (!node) {
        return;
    }
    Text1->setText(node->text(0));
    TreeView1->hide();
}

void Frm票据领用记录::clearDetail()
{
    MSFlexGrid2->clearData();
    m_clicked.clear();
    Command2->setEnabled(false);
    Command6->setEnabled(false);
}

void Frm票据领用记录::Command1_Click()
{
    if (Check1->isChecked() && Text1->text().isEmpty()) {
        m_session.prompter().message(QStringLiteral("请选择部门"), {}, MsgIcon::None);
        return;
    }
    QString department;
    if (Check1->isChecked()) {
        department = departmentOfNode(TreeView1->currentItem());
    }
    guarded([&] {
        m_rows = m_records.list(m_groupId, DTPicker1[0]->date(), DTPicker1[1]->date(), department);
        std::vector<QStringList> rows;
        int n = 0;
        for (const RequisitionRecordRow &r : m_rows) {
            rows.push_back({QString::number(++n), r.number, dateTextSlash(r.date), r.departmentName,
                            r.recipient, QString::number(r.count), r.total.toText()});
        }
        MSFlexGrid1->setDataRows(std::move(rows));
        MSFlexGrid1->clearSelection();
        widenColumnsToText(*MSFlexGrid1, 110);
        // The detail belonged to a row of the list as it was.
        clearDetail();
    });
}

void Frm票据领用记录::MSFlexGrid1_Click()
{
    const int row = MSFlexGrid1->row();
    if (MSFlexGrid1->rows() <= MSFlexGrid1->fixedRows() || row < MSFlexGrid1->fixedRows()) {
        return;
    }
    MSFlexGrid1->selectRow(row - MSFlexGrid1->fixedRows());
    const QString number = MSFlexGrid1->textMatrix(row, 1);
    guarded([&] {
        std::vector<QStringList> rows;
        int n = 0;
        for (const RequisitionLineRow &l : m_records.lines(number)) {
            rows.push_back({QString::number(++n), l.typeName, l.bookNumber, l.stockInDate, l.range,
                            QString::number(l.count), l.startNumber, l.amount.toPlainText(),
                            l.stateText()});
        }
        MSFlexGrid2->setDataRows(std::move(rows));
        widenColumnsToText(*MSFlexGrid2, 110);
        m_clicked = number;
        Command2->setEnabled(true);
        Command6->setEnabled(true);
    });
}

bool Frm票据领用记录::recordValues(const QString &number, RequisitionListValues &v, Money &listed)
{
    const auto header = m_records.record(number);
    if (!header) {
        return false;
    }
    v.department = header->departmentName;
    v.recipient = header->recipient;
    v.date = dateTextSlash(header->date);
    v.number = header->number;
    int n = 0;
    for (const RequisitionLineRow &l : m_records.lines(number)) {
        v.rows.push_back({QString::number(++n), l.typeName, l.bookNumber, l.stockInDate, l.range,
                          QString::number(l.count), l.startNumber, l.amount.toPlainText()});
    }
    v.printDate = dateTextIso(m_session.clock().today());
    listed = header->total;
    return true;
}

void Frm票据领用记录::printRecord(PageSurface &surface, const QString &number)
{
    RequisitionListValues v;
    Money listed;
    if (!recordValues(number, v, listed)) {
        throw PrintError(QStringLiteral("领用记录") + number + QStringLiteral("已不存在"));
    }
    v.total = printedAmountTotal(v.rows);
    DrawRequisitionList(surface, RequisitionListLayout::record(), v);
}

void Frm票据领用记录::Command2_Click()
{
    if (m_clicked.isEmpty()) {
        return;
    }
    const QString number = m_clicked;
    guarded([&] {
        try {
            runPrintJob(this, [this, number](PageSurface &s) { printRecord(s, number); });
        } catch (const PrintError &e) {
            m_session.prompter().message(QStringLiteral("打印失败：") + e.message(), {},
                                         MsgIcon::Information);
        }
    });
}

void Frm票据领用记录::Command6_Click()
{
    if (m_clicked.isEmpty()) {
        return;
    }
    const QString number = m_clicked;
    guarded([&] {
        RequisitionListValues v;
        Money listed;
        if (!recordValues(number, v, listed)) {
            m_session.prompter().message(QStringLiteral("领用记录") + number +
                                             QStringLiteral("已不存在"),
                                         {}, MsgIcon::Information);
            return;
        }
        v.total = listed.toText();
        PrintPreviewWindow *preview =
            showPrintPreview(m_session.report(), this, kTag, [v](PageSurface &s) {
                DrawRequisitionList(s, RequisitionListLayout::preview(), v);
            });
        // 打印 in the preview prints the record it shows, in the printout's layout.
        preview->setOwner(kTag, this, [this, number](PageSurface &s) { printRecord(s, number); });
    });
}

void Frm票据领用记录::Command4_Click()
{
    ExportWindow::instance(m_session.report(), this)->setSubtitle(QString());
    showExportWindow(m_session.report(), *MSFlexGrid2, QStringLiteral("票据领用记录列表"),
                     QStringLiteral("票据领用记录列表"), this);
}

void Frm票据领用记录::Command3_Click()
{
    UnloadWindow(this);
}

void Frm票据领用记录::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    StatusBar2->setGeometry(0, h - 24, w, 24);
    Picture2->setGeometry(0, h - 24 - Picture2->height(), w, Picture2->height());
    const int gridHeight = std::max(60, Picture2->y() - MSFlexGrid1->y() - 3);
    const int listWidth = std::max(200, w * 2 / 5);
    MSFlexGrid1->setGeometry(8, MSFlexGrid1->y(), listWidth, gridHeight);
    const int detailLeft = MSFlexGrid1->x() + listWidth + 8;
    MSFlexGrid2->setGeometry(detailLeft, MSFlexGrid1->y(), std::max(200, w - detailLeft - 1),
                             gridHeight);
    DetailLabel->move(detailLeft, DetailLabel->y());
    Picture1->move(std::max(Command1->x() + Command1->width() + 8,
                            MSFlexGrid2->x() + (MSFlexGrid2->width() - Picture1->width()) / 2),
                   Command1->y());
    TreeView1->move(Picture2->x() + Text1->x(), Picture2->y() + Text1->y() - TreeView1->height());
}

} // namespace fin
