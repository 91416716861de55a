/*
 * Provides a window for browsing payment confirmation slips. The query frame's radio buttons,
 * check boxes, date boxes, department combo and number box fill a SlipFilter, and refreshSlipList
 * loads the matching slips into the list on the left. Clicking an item reads that slip's header
 * and lines. They go into one of three grids held in a stacked widget, picked by the slip's method
 * word. The shown slip (m_shown) and its lines (m_lines) are what the print, export and bank-file
 * buttons act on, so those buttons depend on showChosenSlip having run first. All database work
 * runs inside guarded with the session's prompter.
 */
#include "SlipBrowserWindow.h"

#include "BankFiles.h"
#include "app/Controls.h"
#include "app/VoucherHandOff.h"
#include "app/WindowUtils.h"
#include "platform/base/Shell.h"
#include "platform/paint/FlexGrid.h"
#include "platform/rules/Money.h"
#include "report/ExportWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

namespace fin {

namespace {

// These are indexes into m_grids, and also the order in which the grids are added to m_stack.
enum { CashGrid = 0, OnlineGrid = 1, ChequeGrid = 2 };

// The list item's slip: its id and number.
constexpr int SlipIdRole = Qt::UserRole;
// refreshSlipList sets both roles on each list item; showChosenSlip and rewriteBankFile read them
// back.
constexpr int SlipNumberRole = Qt::UserRole + 1;

// Builds a grid with one fixed column and only its heading row. widths and align are read per
// column, so both must have at least as many entries as headings. In align, '>' right-aligns a
// column and any other character left-aligns it; headings are always centred. Example: "<<<<<><"
// right-aligns only column 5.
FlexGrid *makeGrid(QWidget *parent, const QString &name, const QStringList &headings,
                   const QList<int> &widths, const QString &align)
{
    auto *g = newControl<FlexGrid>(parent, name);
    g->setCols(static_cast<int>(headings.size()));
    g->setFixedCols(1);
    g->setHeadings(headings);
    g->setRows(1);
    for (int c = 0; c < g->cols(); ++c) {
        g->setColWidth(c, widths[c]);
        g->setFixedAlignment(c, FlexGrid::CenterCenter);
        g->setColAlignment(c, align[c] == QLatin1Char('>') ? FlexGrid::RightCenter
                                                           : FlexGrid::LeftCenter);
    }
    return g;
}

// The slip's stored total in cents, as its lines below it are shown (a total
// of 20.008 stored before amounts were held to cents shows 20.01), in the
// slip's own form without trailing zeros ("12720"); empty for none, marked
// ("有误：" and the value) when it cannot be read.
QString slipTotalText(const QVariant &stored)
{
    // A NULL total gives blank text, and no conversion is tried.
    if (stored.isNull()) {
        return QString();
    }
    try {
        // fromVariantInCents throws AmountError for a value it cannot read; the catch then hands
        // the raw value to listedAmount.
        return Money::fromVariantInCents(stored).toPlainText();
    } catch (const AmountError &) {
        return listedAmount(stored);
    }
}

} // namespace

SlipBrowserWindow::SlipBrowserWindow(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("frm报销支付确认单"));
    setWindowTitle(QStringLiteral("报销支付确认单"));
    // Closing the window destroys it, so no pointer to it should be kept past close.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1050, 640);
    buildControls();
    // Both date boxes start at the session clock's today. The date check starts ticked, so the
    // first list covers today only.
    const QDate today = m_session.clock().today();
    m_days[0]->setDate(today);
    m_days[1]->setDate(today);
    // The combo shows "code name" and keeps the code as item data. Index -1 leaves nothing chosen,
    // so even a ticked 部门 box adds no condition until a department is picked.
    guarded([&] {
        for (const FilterDepartment &d : filterDepartments(m_session.db())) {
            m_departmentBox->addItem(d.text(), d.code);
        }
        m_departmentBox->setCurrentIndex(-1);
    });
    CenterFormInMdi(this);
    // The list is read afresh when the window becomes the main window's active
    // child; the main window getting the focus back (a message box or the print
    // dialog closed) keeps the slip in view and its lines.
    onBecomingActiveChild(this, [this] { reload(); });
}

SlipBrowserWindow::~SlipBrowserWindow() = default;

// Runs work through the free fin::guarded with this window's session prompter and returns what
// that call returns.
bool SlipBrowserWindow::guarded(const std::function<void()> &work)
{
    return fin::guarded(m_session.prompter(), work);
}

// Lays out the slip list on the left, the stretching slip panel on the right, the query frame and
// buttons below, and the status bar last. The list must exist before the connect at the end, which
// uses m_slipList.
void SlipBrowserWindow::buildControls()
{
    auto *root = new QVBoxLayout(this);
    auto *body = new QHBoxLayout();
    body->addLayout(buildSlipList());
    body->addLayout(buildSlipPanel(), 1);
    root->addLayout(body, 1);

    auto *bottom = new QHBoxLayout();
    bottom->addWidget(buildQueryFrame());
    bottom->addStretch();
    bottom->addWidget(buildButtons(), 0, Qt::AlignBottom);
    root->addLayout(bottom);
    root->addWidget(buildStatusBar());

    // Only a mouse click on an item shows a slip; moving the current item with the keyboard does
    // not emit itemClicked.
    connect(m_slipList, &QListWidget::itemClicked, this, &SlipBrowserWindow::showChosenSlip);
}

// The slips found, on the left.
QLayout *SlipBrowserWindow::buildSlipList()
{
    auto *left = new QVBoxLayout();
    left->addWidget(
        newControl<QLabel>(this, QStringLiteral("Label1(0)"), QStringLiteral("支付确认单")));
    m_slipList = newControl<QListWidget>(this, QStringLiteral("List1"));
    m_slipList->setMaximumWidth(260);
    left->addWidget(m_slipList, 1);
    return left;
}

// The chosen slip: its heading and the grid of its payment method.
QLayout *SlipBrowserWindow::buildSlipPanel()
{
    auto *right = new QVBoxLayout();
    auto *frame2 = newControl<QGroupBox>(this, QStringLiteral("Frame2"));
    auto *hl = new QGridLayout(frame2);
    // Captions go in grid row 0 and value labels in row 1, so m_header[i] shows the number, date,
    // method, confirmer or amount under captions[i].
    const char *captions[] = {"支付确认单编号", "支付日期", "支付方式", "支付确认人", "支付金额"};
    for (int i = 0; i < 5; ++i) {
        hl->addWidget(newControl<QLabel>(frame2, QStringLiteral("Label1(%1)").arg(i + 1),
                                         QString::fromUtf8(captions[i])),
                      0, i);
        m_header[i] = newControl<QLabel>(frame2, QStringLiteral("Label2(%1)").arg(i));
        m_header[i]->setFrameShape(QFrame::Panel);
        m_header[i]->setFrameShadow(QFrame::Sunken);
        hl->addWidget(m_header[i], 1, i);
    }
    right->addWidget(frame2);
    m_stack = new QStackedWidget(this);
    // Each grid's headings, widths and alignment string run in parallel; the rows built in
    // showChosenSlip must follow the same column order.
    m_grids[CashGrid] =
        makeGrid(this, QStringLiteral("MSFlexGrid1"),
                 {"序", "凭证编号", "银行", "卡号", "姓名", "金额", "支付部门"},
                 {500, 1600, 1800, 2400, 1100, 1200, 1800}, QStringLiteral("<<<<<><"));
    m_grids[OnlineGrid] =
        makeGrid(this, QStringLiteral("MSFlexGrid2"),
                 {"序", "凭证编号", "对方单位", "账号", "银行", "金额", "支付部门"},
                 {500, 1600, 2600, 2000, 1500, 1200, 1800}, QStringLiteral("<<<<<><"));
    m_grids[ChequeGrid] = makeGrid(this, QStringLiteral("MSFlexGrid3"),
                                   {"序", "凭证编号", "单位", "用途", "金额", "支付部门"},
                                   {500, 1600, 2600, 2400, 1200, 1800}, QStringLiteral("<<<<><"));
    // The grids are added in CashGrid, OnlineGrid, ChequeGrid order, so stack indexes match the
    // enum.
    for (FlexGrid *g : m_grids) {
        m_stack->addWidget(g);
    }
    right->addWidget(m_stack, 1);
    return right;
}

// 查询条件 with 刷新.
QWidget *SlipBrowserWindow::buildQueryFrame()
{
    auto *frame1 = newControl<QGroupBox>(this, QStringLiteral("Frame1"));
    frame1->setTitle(QStringLiteral("查询条件"));
    auto *fl = new QGridLayout(frame1);
    // This option order is what refreshSlipList's word list and presetMethod's indexes rely on: 0
    // 现金, 1 支票, 2 网上银行, 3 全部.
    const char *methods[] = {"现金", "支票", "网上银行", "全部"};
    auto *methodRow = new QHBoxLayout();
    for (int i = 0; i < 4; ++i) {
        m_methodOptions[i] = newControl<QRadioButton>(frame1, QStringLiteral("Option1(%1)").arg(i),
                                                      QString::fromUtf8(methods[i]));
        methodRow->addWidget(m_methodOptions[i]);
    }
    // 全部 starts checked, so the first query sets no method condition.
    m_methodOptions[3]->setChecked(true);
    fl->addLayout(methodRow, 0, 0, 1, 4);
    m_filterChecks[0] =
        newControl<QCheckBox>(frame1, QStringLiteral("Check1(0)"), QStringLiteral("日期范围"));
    m_filterChecks[0]->setChecked(true);
    fl->addWidget(m_filterChecks[0], 1, 0);
    for (int i = 0; i < 2; ++i) {
        m_days[i] = newDateBox(frame1, QStringLiteral("DTPicker1(%1)").arg(i));
        fl->addWidget(m_days[i], 1, 1 + i);
    }
    m_filterChecks[1] =
        newControl<QCheckBox>(frame1, QStringLiteral("Check1(1)"), QStringLiteral("部门"));
    fl->addWidget(m_filterChecks[1], 2, 0);
    m_departmentBox = newControl<QComboBox>(frame1, QStringLiteral("Combo1"));
    fl->addWidget(m_departmentBox, 2, 1, 1, 2);
    m_filterChecks[2] = newControl<QCheckBox>(frame1, QStringLiteral("Check1(2)"),
                                              QStringLiteral("支付确认单编号"));
    fl->addWidget(m_filterChecks[2], 3, 0);
    m_numberBox = newControl<QLineEdit>(frame1, QStringLiteral("Text1"));
    fl->addWidget(m_numberBox, 3, 1, 1, 2);
    auto *refresh =
        newControl<QPushButton>(frame1, QStringLiteral("Command2"), QStringLiteral("刷新"));
    fl->addWidget(refresh, 3, 3);
    // 刷新 empties the cash and online grids and re-reads the list; it leaves m_preset and the
    // stack's current grid as they were.
    connect(refresh, &QPushButton::clicked, this, &SlipBrowserWindow::refresh);
    return frame1;
}

// The print, export and exit buttons.
QWidget *SlipBrowserWindow::buildButtons()
{
    auto *frame3 = newControl<QWidget>(this, QStringLiteral("Frame3"));
    auto *bl = new QHBoxLayout(frame3);
    auto *print =
        newControl<QPushButton>(frame3, QStringLiteral("Command4"), QStringLiteral("打印支付凭证"));
    auto *exp =
        newControl<QPushButton>(frame3, QStringLiteral("Command5"), QStringLiteral("导出支付凭证"));
    auto *file = newControl<QPushButton>(frame3, QStringLiteral("Command1"),
                                         QStringLiteral("打印支付确认单"));
    auto *quit =
        newControl<QPushButton>(frame3, QStringLiteral("Command3"), QStringLiteral("退出"));
    for (QPushButton *b : {print, exp, file, quit}) {
        bl->addWidget(b);
    }
    connect(print, &QPushButton::clicked, this, &SlipBrowserWindow::printVoucher);
    connect(exp, &QPushButton::clicked, this, &SlipBrowserWindow::exportLines);
    connect(file, &QPushButton::clicked, this, &SlipBrowserWindow::rewriteBankFile);
    connect(quit, &QPushButton::clicked, this, &SlipBrowserWindow::exitWindow);
    return frame3;
}

QWidget *SlipBrowserWindow::buildStatusBar()
{
    auto *status = newControl<QStatusBar>(this, QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    fillStatusBar(*status,
                  {QStringLiteral("部门"), m_session.login().DeptName, QStringLiteral("岗位"),
                   m_session.login().PostName, QString()},
                  m_session.clock(), 5);
    return status;
}

// Remembers the method so reload keeps its grid in front. It checks the matching radio button
// (Cash 0, Cheque 1, Online 2) and re-reads the list at once.
void SlipBrowserWindow::presetMethod(PayMethod method)
{
    m_preset = method;
    m_methodOptions[method == PayMethod::Cash     ? 0
                    : method == PayMethod::Cheque ? 1
                                                  : 2]
        ->setChecked(true);
    reload();
}

void SlipBrowserWindow::reload()
{
    // setRows(1) leaves only the heading row before the list is re-read.
    m_grids[CashGrid]->setRows(1);
    m_grids[OnlineGrid]->setRows(1);
    refreshSlipList();
    // With a preset method, its grid is brought to the front even before any slip is clicked.
    if (m_preset) {
        m_stack->setCurrentWidget(gridOf(*m_preset));
    }
}

void SlipBrowserWindow::refreshSlipList()
{
    guarded([&] {
        SlipFilter f;
        // Indexes 0 to 2 match the first three radio buttons. With 全部 checked none of them match,
        // and methodWord stays empty.
        const char *words[] = {"现金", "支票", "网上银行"};
        for (int i = 0; i < 3; ++i) {
            if (m_methodOptions[i]->isChecked()) {
                f.methodWord = QString::fromUtf8(words[i]);
            }
        }
        if (m_filterChecks[0]->isChecked()) {
            // The days are passed as picked, and listSlips includes both of them.
            f.days = std::make_pair(m_days[0]->date(), m_days[1]->date());
        }
        // A ticked department box with nothing chosen sets no condition.
        if (m_filterChecks[1]->isChecked() && m_departmentBox->currentIndex() >= 0) {
            f.department = m_departmentBox->currentData().toString();
        }
        if (m_filterChecks[2]->isChecked()) {
            // A number that is empty after trimming sets no condition, because listSlips skips
            // empty fields.
            f.number = m_numberBox->text().trimmed();
        }
        m_slipList->clear();
        for (const SlipListItem &s : listSlips(m_session.db(), f)) {
            auto *item = new QListWidgetItem(s.text(), m_slipList);
            item->setData(SlipIdRole, s.id);
            item->setData(SlipNumberRole, s.number);
        }
        // No row is current after a refresh, so rewriteBankFile does nothing until a slip is
        // clicked again.
        m_slipList->setCurrentRow(-1);
    });
}

void SlipBrowserWindow::showChosenSlip()
{
    QListWidgetItem *item = m_slipList->currentItem();
    if (!item) {
        return;
    }
    guarded([&] {
        const auto slip = readSlip(m_session.db(), item->data(SlipIdRole).toLongLong());
        // The slip may have been removed since the list was read. Every grid is emptied and
        // m_lines cleared, so printVoucher finds no line.
        if (!slip) {
            for (FlexGrid *g : m_grids) {
                g->setRows(1);
            }
            m_lines.clear();
            return;
        }
        m_header[0]->setText(slip->number);
        // An invalid or NULL payment date shows as blank.
        m_header[1]->setText(slip->paid.isValid()
                                 ? slip->paid.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                 : QString());
        m_header[2]->setText(slip->method);
        m_header[3]->setText(slip->confirmer);
        m_header[4]->setText(slipTotalText(slip->amount));
        // m_shown is set before the method is checked, so gridOfShownSlip and rewriteBankFile
        // follow this slip even when its method word is not recognised.
        m_shown = slip;
        const auto method = payMethodOfSlipWord(slip->method);
        FlexGrid *g = method ? gridOf(*method) : nullptr;
        // For a method word payMethodOfSlipWord does not recognise, the cheque grid is brought
        // forward and no lines are read.
        m_stack->setCurrentWidget(g ? g : m_grids[ChequeGrid]);
        if (!g) {
            return;
        }
        std::vector<SlipViewLine> lines = slipViewLines(m_session.db(), slip->number);
        std::vector<QStringList> rows;
        int n = 0;
        // Rows are numbered from 1. Each method's column order matches the headings given to
        // makeGrid; for Online, the line's card field fills 账号.
        for (const SlipViewLine &l : lines) {
            const QString no = QString::number(++n);
            switch (*method) {
            case PayMethod::Cash:
                rows.push_back({no, l.voucherNo, l.bank, l.card, l.name, listedAmount(l.amount),
                                l.department});
                break;
            case PayMethod::Online:
                rows.push_back({no, l.voucherNo, l.unit, l.card, l.bank, listedAmount(l.amount),
                                l.department});
                break;
            case PayMethod::Cheque:
                rows.push_back(
                    {no, l.voucherNo, l.unit, l.purpose, listedAmount(l.amount), l.department});
                break;
            }
        }
        // The rows go under the heading, so grid row r corresponds to m_lines[r - 1]; printVoucher
        // depends on this.
        g->setDataRows(std::move(rows));
        m_lines = std::move(lines);
        // Columns are widened to fit their texts from row 1 on, plus a 90-twip margin.
        FlexGrid::ColumnFit fit;
        fit.firstRow = 1;
        fit.marginTwips = 90;
        g->fitColumnsToTexts(fit);
        // The last line becomes the current row, and printVoucher prints it unless another row is
        // clicked.
        if (g->rows() > 1) {
            g->setRow(g->rows() - 1);
        }
    });
}

// Returns null only for a value outside the three listed methods.
FlexGrid *SlipBrowserWindow::gridOf(PayMethod method) const
{
    switch (method) {
    case PayMethod::Cash:
        return m_grids[CashGrid];
    case PayMethod::Online:
        return m_grids[OnlineGrid];
    case PayMethod::Cheque:
        return m_grids[ChequeGrid];
    }
    return nullptr;
}

FlexGrid *SlipBrowserWindow::gridOfShownSlip() const
{
    const auto method = m_shown ? payMethodOfSlipWord(m_shown->method) : std::nullopt;
    return method ? gridOf(*method) : nullptr;
}

// Needs both a current list item and a shown slip of known method. The slip number comes from the
// list item, the method from m_shown. The header is re-read so the file can be stamped with the
// payment day as yyyyMMdd; the stamp is blank if the slip is gone or has no valid date.
void SlipBrowserWindow::rewriteBankFile()
{
    QListWidgetItem *item = m_slipList->currentItem();
    const auto method = m_shown ? payMethodOfSlipWord(m_shown->method) : std::nullopt;
    if (!item || !method) {
        return;
    }
    const QString slip = item->data(SlipNumberRole).toString();
    guarded([&] {
        const auto header = readSlip(m_session.db(), item->data(SlipIdRole).toLongLong());
        const QString stamp = header && header->paid.isValid()
                                  ? header->paid.toString(QStringLiteral("yyyyMMdd"))
                                  : QString();
        saveBankFile(m_session, *method, stamp, slip);
    });
}

void SlipBrowserWindow::refresh()
{
    m_grids[CashGrid]->setRows(1);
    m_grids[OnlineGrid]->setRows(1);
    refreshSlipList();
}

void SlipBrowserWindow::printVoucher()
{
    FlexGrid *g = gridOfShownSlip();
    // The current row must be a data row with a line behind it, since row 0 is the heading.
    // Example: 3 lines give rows 1 to 3, and a current row of 3 reads m_lines[2].
    if (!g || g->rows() <= 1 || g->row() < 1 || static_cast<size_t>(g->row()) > m_lines.size()) {
        return;
    }
    const QString voucherNo = m_lines[static_cast<size_t>(g->row() - 1)].voucherNo;
    guarded([&] {
        // Looks up the form holding the voucher number (the lowest id when several); if there is
        // none, nothing happens.
        const auto id = formOfVoucher(m_session.db(), voucherNo);
        if (!id) {
            return;
        }
        // If openPaymentVoucher returns false, an information message is shown instead.
        if (!openPaymentVoucher(m_session, {QStringLiteral("支付确认清单"), QString(), {*id}},
                                this)) {
            m_session.prompter().message(QStringLiteral("财务凭证打印功能尚未提供。"), {},
                                         MsgIcon::Information);
        }
    });
}

void SlipBrowserWindow::exportLines()
{
    FlexGrid *g = gridOfShownSlip();
    // With no shown slip, or one of unknown method, the online grid is exported, whatever rows it
    // holds.
    if (!g) {
        g = m_grids[OnlineGrid];
    }
    const QString title = QStringLiteral("支付凭证列表");
    guarded([&] { showExportWindow(m_session.report(), *g, title, title, this); });
}

void SlipBrowserWindow::exitWindow()
{
    UnloadWindow(this);
}

} // namespace fin
