/*
 * One window, shared by every caller, that lists a group's requisitions by date range and
 * optionally by department, shows the clicked record's books beside them, and prints, previews or
 * exports that record. openRequisitionRecords sets the group (reloading the department tree when
 * the group changes) and an optional preset department, shows the window, and runs activate, which
 * refreshes the list. Clicking a record loads its lines and keeps its number in m_clicked, which
 * enables print and preview. Refreshing the list or changing the group clears it. Print and
 * preview read the record again by that number, so a record removed in the meantime is reported
 * rather than drawn.
 */
#include "RequisitionRecordsWindow.h"

#include "DepartmentNodes.h"
#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "platform/paint/FlexGrid.h"
#include "platform/paint/PageSurface.h"
#include "platform/rules/TextRules.h"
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

namespace {

const QString kTag = QStringLiteral("票据领用记录");

QPointer<RequisitionRecordsWindow> &theWindow()
{
    // The QPointer becomes null once the window is deleted on close, so instance then builds a new
    // window.
    static QPointer<RequisitionRecordsWindow> window;
    return window;
}

} // namespace

RequisitionRecordsWindow *RequisitionRecordsWindow::instance(Session &session, QWidget *caller)
{
    QPointer<RequisitionRecordsWindow> &w = theWindow();
    if (!w) {
        // Built with no parent, as a top-level window. caller plays no part in creating it.
        w = new RequisitionRecordsWindow(session, nullptr);
        Q_UNUSED(caller);
    }
    return w;
}

RequisitionRecordsWindow *openRequisitionRecords(Session &session, QWidget *caller, int groupId,
                                                 const QString &departmentCode)
{
    RequisitionRecordsWindow *w = RequisitionRecordsWindow::instance(session, caller);
    // The group is set first, so the department tree belongs to the right group before activate
    // looks up the preset department in it.
    w->setGroupId(groupId);
    if (!departmentCode.isEmpty()) {
        w->setPresetDepartment(departmentCode);
    }
    showBesideCaller(w, caller);
    w->activate();
    return w;
}

RequisitionRecordsWindow::RequisitionRecordsWindow(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_records(session.db())
{
    setObjectName(QStringLiteral("Frm票据领用记录"));
    setWindowTitle(QStringLiteral("票据领用记录"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 600);
    buildControls();
    // The default range is the whole current year by the session's clock.
    const int year = m_session.clock().today().year();
    m_fromDate->setDate(QDate(year, 1, 1));
    m_toDate->setDate(QDate(year, 12, 31));
}

RequisitionRecordsWindow::~RequisitionRecordsWindow() = default;

bool RequisitionRecordsWindow::guarded(const std::function<void()> &work)
{
    return fin::guarded(m_session.prompter(), work);
}

void RequisitionRecordsWindow::buildControls()
{
    buildRecordGrid();
    buildDetailGrid();
    buildFilterStrip();
    // The department tree floats over the window and stays hidden until … is clicked. resizeEvent
    // places it just above the department box.
    m_departmentTree = newControl<QTreeWidget>(this, QStringLiteral("TreeView1"), {0, 0, 230, 220});
    m_departmentTree->setHeaderHidden(true);
    m_departmentTree->hide();

    m_statusBar = newControl<QStatusBar>(this, QStringLiteral("StatusBar2"), {0, 576, 1000, 24});
    m_statusBar->setSizeGripEnabled(false);

    connectControls();
}

void RequisitionRecordsWindow::buildRecordGrid()
{
    m_listLabel = newControl<QLabel>(this, QStringLiteral("Label1"), {8, 6, 200, 20},
                                     QStringLiteral("领用记录"));
    m_recordGrid = newControl<FlexGrid>(this, QStringLiteral("MSFlexGrid1"), {8, 28, 440, 440});
    m_recordGrid->setCols(7);
    m_recordGrid->setFixedCols(1);
    m_recordGrid->setHeadings({QStringLiteral("序"), QStringLiteral("编号"),
                               QStringLiteral("领用日期"), QStringLiteral("领用部门"),
                               QStringLiteral("领用人"), QStringLiteral("数量"),
                               QStringLiteral("票面金额")});
    // Columns 5 and 6 (数量, 票面金额) are right-aligned; the rest are left-aligned.
    const int listWidths[] = {500, 1500, 1300, 1800, 900, 700, 1200};
    for (int c = 0; c < 7; ++c) {
        m_recordGrid->setColWidth(c, listWidths[c]);
        m_recordGrid->setFixedAlignment(c, FlexGrid::CenterCenter);
        m_recordGrid->setColAlignment(c, c >= 5 ? FlexGrid::RightCenter : FlexGrid::LeftCenter);
    }
    m_recordGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
}

void RequisitionRecordsWindow::buildDetailGrid()
{
    m_detailLabel = newControl<QLabel>(this, QStringLiteral("Label2"), {456, 6, 200, 20},
                                       QStringLiteral("领用记录明细"));
    m_detailGrid = newControl<FlexGrid>(this, QStringLiteral("MSFlexGrid2"), {456, 28, 536, 440});
    m_detailGrid->setCols(9);
    m_detailGrid->setFixedCols(1);
    m_detailGrid->setHeadings(
        {QStringLiteral("序"), QStringLiteral("票据类型"), QStringLiteral("票据本编号"),
         QStringLiteral("入库时间"), QStringLiteral("票据号码范围"), QStringLiteral("份数"),
         QStringLiteral("领用票据起始号码"), QStringLiteral("金额"), QStringLiteral("状态")});
    const int detailWidths[] = {500, 1200, 1500, 1100, 1900, 700, 1600, 900, 800};
    for (int c = 0; c < 9; ++c) {
        m_detailGrid->setColWidth(c, detailWidths[c]);
        m_detailGrid->setFixedAlignment(c, FlexGrid::CenterCenter);
        m_detailGrid->setColAlignment(c, FlexGrid::CenterCenter);
    }
    // The detail cells are centred, except 份数 and 金额, which use the grid's general alignment.
    m_detailGrid->setColAlignment(5, FlexGrid::General);
    m_detailGrid->setColAlignment(7, FlexGrid::General);
}

// The department and date filter, with the buttons at its right end.
void RequisitionRecordsWindow::buildFilterStrip()
{
    m_filterStrip = newControl<QWidget>(this, QStringLiteral("Picture2"), {0, 476, 1000, 90});
    m_departmentFilter = newControl<QCheckBox>(m_filterStrip, QStringLiteral("Check1"),
                                               {8, 8, 90, 26}, QStringLiteral("选择部门"));
    m_departmentBox =
        newControl<QLineEdit>(m_filterStrip, QStringLiteral("Text1"), {100, 8, 200, 26});
    m_departmentBox->setReadOnly(true);
    m_pickDepartment = newControl<QPushButton>(m_filterStrip, QStringLiteral("Command5"),
                                               {302, 8, 26, 26}, QStringLiteral("…"));
    // … works only while 选择部门 is ticked. Print and preview wait for a record to be clicked.
    m_pickDepartment->setEnabled(false);
    newControl<QLabel>(m_filterStrip, QStringLiteral("Label3"), {8, 48, 90, 22},
                       QStringLiteral("日期范围  从"));
    const QString slashed = QStringLiteral("yyyy/MM/dd");
    m_fromDate =
        newDateBox(m_filterStrip, QStringLiteral("DTPicker1(0)"), {100, 46, 120, 26}, {}, slashed);
    newControl<QLabel>(m_filterStrip, QStringLiteral("Label4"), {226, 48, 20, 22},
                       QStringLiteral("到"));
    m_toDate =
        newDateBox(m_filterStrip, QStringLiteral("DTPicker1(1)"), {248, 46, 120, 26}, {}, slashed);
    m_refresh = newControl<QPushButton>(m_filterStrip, QStringLiteral("Command1"),
                                        {380, 44, 100, 30}, QStringLiteral("刷新列表"));

    m_buttonStrip =
        newControl<QWidget>(m_filterStrip, QStringLiteral("Picture1"), {520, 44, 460, 34});
    m_print = newControl<QPushButton>(m_buttonStrip, QStringLiteral("Command2"), {0, 0, 110, 30},
                                      QStringLiteral("打印领用清单"));
    m_preview = newControl<QPushButton>(m_buttonStrip, QStringLiteral("Command6"),
                                        {116, 0, 110, 30}, QStringLiteral("打印预览"));
    m_export = newControl<QPushButton>(m_buttonStrip, QStringLiteral("Command4"), {232, 0, 110, 30},
                                       QStringLiteral("导出至Excel"));
    m_exit = newControl<QPushButton>(m_buttonStrip, QStringLiteral("Command3"), {348, 0, 110, 30},
                                     QStringLiteral("退出"));
    m_print->setEnabled(false);
    m_preview->setEnabled(false);
}

void RequisitionRecordsWindow::connectControls()
{
    connect(m_departmentFilter, &QCheckBox::clicked, this,
            &RequisitionRecordsWindow::toggleDepartmentFilter);
    connect(m_pickDepartment, &QPushButton::clicked, this,
            &RequisitionRecordsWindow::toggleDepartmentTree);
    connect(m_departmentTree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *node) { pickDepartment(node); });
    connect(m_refresh, &QPushButton::clicked, this, &RequisitionRecordsWindow::refreshList);
    connect(m_recordGrid, &FlexGrid::cellClicked, this, [this] { showClickedRecord(); });
    connect(m_print, &QPushButton::clicked, this, &RequisitionRecordsWindow::printClickedRecord);
    connect(m_preview, &QPushButton::clicked, this,
            &RequisitionRecordsWindow::previewClickedRecord);
    connect(m_export, &QPushButton::clicked, this, &RequisitionRecordsWindow::exportDetail);
    connect(m_exit, &QPushButton::clicked, this, &RequisitionRecordsWindow::exitWindow);
}

void RequisitionRecordsWindow::setGroupId(int groupId)
{
    m_groupId = groupId;
    // Compares with the group the tree was loaded for, so choosing the same group again keeps the
    // list and detail.
    if (m_treeGroupId != groupId) {
        // The records listed belong to the group chosen before.
        m_recordGrid->clearData();
        m_rows.clear();
        clearDetail();
        guarded([&] { loadDepartmentTree(); });
    }
}

void RequisitionRecordsWindow::loadDepartmentTree()
{
    m_departmentBox->clear();
    m_treeGroupId = m_groupId;
    fillDepartmentNodes(*m_departmentTree, m_records.departments(m_groupId));
}

void RequisitionRecordsWindow::activate()
{
    // A preset department is selected in the tree and shown in the box only if a node has that
    // code. The filter is ticked either way, and an empty box then makes refreshList ask for a
    // department.
    if (!m_presetDepartment.isEmpty()) {
        if (QTreeWidgetItem *node = departmentNode(*m_departmentTree, m_presetDepartment)) {
            m_departmentTree->setCurrentItem(node);
            m_departmentBox->setText(node->text(0));
        }
        m_departmentFilter->setChecked(true);
        // setChecked does not emit clicked, so the … button is enabled by hand.
        toggleDepartmentFilter();
    }
    refreshList();
}

void RequisitionRecordsWindow::toggleDepartmentFilter()
{
    m_pickDepartment->setEnabled(m_departmentFilter->isChecked());
}

void RequisitionRecordsWindow::toggleDepartmentTree()
{
    m_departmentTree->setVisible(!m_departmentTree->isVisible());
    // Raised so that the tree is drawn over the grids and the filter strip.
    m_departmentTree->raise();
}

void RequisitionRecordsWindow::pickDepartment(QTreeWidgetItem *node)
{
    if (!node) {
        return;
    }
    // Only the box text changes here. refreshList takes the department's code from the tree's
    // current item, not from this text.
    m_departmentBox->setText(node->text(0));
    m_departmentTree->hide();
}

void RequisitionRecordsWindow::clearDetail()
{
    m_detailGrid->clearData();
    m_clicked.clear();
    m_print->setEnabled(false);
    m_preview->setEnabled(false);
}

void RequisitionRecordsWindow::refreshList()
{
    if (m_departmentFilter->isChecked() && m_departmentBox->text().isEmpty()) {
        m_session.prompter().message(QStringLiteral("请选择部门"), {}, MsgIcon::None);
        return;
    }
    QString department;
    if (m_departmentFilter->isChecked()) {
        // The department's code comes from the tree's current item, not from the box text.
        department = departmentOfNode(m_departmentTree->currentItem());
    }
    guarded([&] {
        // m_rows keeps the records in the order of the grid's rows, so showClickedRecord can map a
        // clicked row back to its record.
        m_rows = m_records.list(m_groupId, m_fromDate->date(), m_toDate->date(), department);
        std::vector<QStringList> rows;
        int n = 0;
        for (const RequisitionRecordRow &r : m_rows) {
            rows.push_back({QString::number(++n), r.number, dateTextSlash(r.date), r.departmentName,
                            r.recipient, QString::number(r.count), r.total.toText()});
        }
        m_recordGrid->setDataRows(std::move(rows));
        m_recordGrid->clearSelection();
        m_recordGrid->fitColumnsToTexts({.marginTwips = 110});
        // The detail belonged to a row of the list as it was.
        clearDetail();
    });
}

// Does nothing when the grid has no data rows or a heading row was clicked. recordAt turns the
// grid row into an index into m_rows, bounded by its size.
void RequisitionRecordsWindow::showClickedRecord()
{
    const int row = m_recordGrid->row();
    if (m_recordGrid->rows() <= m_recordGrid->fixedRows() || row < m_recordGrid->fixedRows()) {
        return;
    }
    m_recordGrid->selectRow(row - m_recordGrid->fixedRows());
    const auto index = m_recordGrid->recordAt(row, m_rows.size());
    if (!index) {
        return;
    }
    const QString number = m_rows[*index].number;
    guarded([&] {
        std::vector<QStringList> rows;
        int n = 0;
        for (const RequisitionLineRow &l : m_records.lines(number)) {
            rows.push_back({QString::number(++n), l.typeName, l.bookNumber, l.stockInDate, l.range,
                            QString::number(l.count), l.startNumber, l.amount.toPlainText(),
                            l.stateText()});
        }
        m_detailGrid->setDataRows(std::move(rows));
        m_detailGrid->fitColumnsToTexts({.marginTwips = 110});
        // The number is kept only after its lines have loaded, and from then on print and preview
        // act on this record.
        m_clicked = number;
        m_print->setEnabled(true);
        m_preview->setEnabled(true);
    });
}

// Fills the list values from a fresh read of the header and lines. listed gets the stored
// 领用票面金额合计. Returns false when the record no longer exists.
bool RequisitionRecordsWindow::recordValues(const QString &number, RequisitionListValues &v,
                                            Money &listed)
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

void RequisitionRecordsWindow::drawRecordPrintout(PageSurface &surface, const QString &number)
{
    RequisitionListValues v;
    Money listed;
    if (!recordValues(number, v, listed)) {
        // The PrintError stops the print job. printClickedRecord shows its message.
        throw PrintError(QStringLiteral("领用记录") + number + QStringLiteral("已不存在"));
    }
    // The printout's total is the sum of the rounded amounts printed, not the stored total.
    v.total = printedAmountTotal(v.rows);
    DrawRequisitionList(surface, RequisitionListLayout::record(), v);
}

void RequisitionRecordsWindow::printClickedRecord()
{
    if (m_clicked.isEmpty()) {
        return;
    }
    // The number is copied, so a click on another record during the job does not change what is
    // drawn.
    const QString number = m_clicked;
    guarded([&] {
        try {
            runPrintJob(this, m_session.prompter(),
                        [this, number](PageSurface &s) { drawRecordPrintout(s, number); });
        } catch (const PrintError &e) {
            m_session.prompter().message(QStringLiteral("打印失败：") + e.message(), {},
                                         MsgIcon::Information);
        }
    });
}

void RequisitionRecordsWindow::previewClickedRecord()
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
        // The preview shows the stored total, the one listed in the record grid.
        v.total = listed.toText();
        PrintPreviewWindow *preview =
            showPrintPreview(m_session.report(), this, kTag, [v](PageSurface &s) {
                DrawRequisitionList(s, RequisitionListLayout::preview(), v);
            });
        // 打印 in the preview prints the record it shows, in the printout's layout.
        preview->setOwner(kTag, this,
                          [this, number](PageSurface &s) { drawRecordPrintout(s, number); });
    });
}

void RequisitionRecordsWindow::exportDetail()
{
    // The subtitle is cleared before the detail grid is handed to the export window.
    ExportWindow::instance(m_session.report(), this)->setSubtitle(QString());
    showExportWindow(m_session.report(), *m_detailGrid, QStringLiteral("票据领用记录列表"),
                     QStringLiteral("票据领用记录列表"), this);
}

void RequisitionRecordsWindow::exitWindow()
{
    UnloadWindow(this);
}

void RequisitionRecordsWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    // The status bar is 24 high at the bottom, and the filter strip sits right above it at its own
    // height.
    m_statusBar->setGeometry(0, h - 24, w, 24);
    m_filterStrip->setGeometry(0, h - 24 - m_filterStrip->height(), w, m_filterStrip->height());
    // The grids fill down to 3 above the filter strip, but are never less than 60 high.
    const int gridHeight = std::max(60, m_filterStrip->y() - m_recordGrid->y() - 3);
    // The list takes two fifths of the width (at least 200) and the detail grid the rest. For a
    // width of 1000: list 400, detail from 416, 583 wide.
    const int listWidth = std::max(200, w * 2 / 5);
    m_recordGrid->setGeometry(8, m_recordGrid->y(), listWidth, gridHeight);
    const int detailLeft = m_recordGrid->x() + listWidth + 8;
    m_detailGrid->setGeometry(detailLeft, m_recordGrid->y(), std::max(200, w - detailLeft - 1),
                              gridHeight);
    m_detailLabel->move(detailLeft, m_detailLabel->y());
    // The button strip is centred under the detail grid, but never further left than 8 past the
    // 刷新列表 button.
    m_buttonStrip->move(
        std::max(m_refresh->x() + m_refresh->width() + 8,
                 m_detailGrid->x() + (m_detailGrid->width() - m_buttonStrip->width()) / 2),
        m_refresh->y());
    // The tree's bottom edge meets the top of the department box, so it opens upward over the
    // grids.
    m_departmentTree->move(m_filterStrip->x() + m_departmentBox->x(),
                           m_filterStrip->y() + m_departmentBox->y() - m_departmentTree->height());
}

} // namespace fin
