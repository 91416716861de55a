/*
 * Builds the shared voucher dialog: a dark viewport holding the paper widget and its two scroll
 * bars, a paging strip kept just under the paper, a button bar and a status bar. Subclasses supply
 * activate, pageButtonClicked and printPage. showEvent maximises the window and defers activate to
 * the event loop, and activate (as the collection window shows) calls loadPage, which reads the
 * layout, sizes the paper and places it with placeAtLoad. After that, each viewport resize moves
 * the scroll bars and places the paper and strip again with placeOnResize.
 */
#include "VoucherFrame.h"

#include "VoucherApprovals.h"
#include "VoucherPrinting.h"

#include "app/Controls.h"
#include "app/Session.h"
#include "app/WindowUtils.h"
#include "platform/base/Prompter.h"
#include "platform/db/Database.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace fin {

namespace {

// Converts twip heights to pixels: 675 / 15 gives a 45 px paging strip, and 645 / 15 gives a 43 px
// button bar.
constexpr double TwipsPerPixel = 15.0;

} // namespace

VoucherFrame::VoucherFrame(Session &session, const QString &caption, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
{
    setWindowTitle(caption);
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 3, 0);
    outer->setSpacing(0);
    // The viewport must be built before buildPaper and buildPageStrip, since both parent their
    // widgets to m_viewport.
    outer->addWidget(buildViewport(), 1);
    buildPaper();
    buildPageStrip();
    outer->addWidget(buildButtonBar());
    outer->addWidget(buildStatusBar());
    resize(1000, 700);
}

// The dark ground the paper lies on.
QWidget *VoucherFrame::buildViewport()
{
    m_viewport = newControl<QWidget>(this, QStringLiteral("Picture1"));
    m_viewport->setAutoFillBackground(true);
    QPalette pal = m_viewport->palette();
    pal.setColor(QPalette::Window, QApplication::palette().color(QPalette::Dark));
    m_viewport->setPalette(pal);
    // Routes the viewport's resize events to eventFilter, which repositions the bars and the
    // paper.
    m_viewport->installEventFilter(this);
    return m_viewport;
}

// The paper with its scroll bars.
void VoucherFrame::buildPaper()
{
    m_paper = new VoucherPaper(m_viewport);
    m_vScroll = named(new QScrollBar(Qt::Vertical, m_viewport), QStringLiteral("VScroll1"));
    m_hScroll = named(new QScrollBar(Qt::Horizontal, m_viewport), QStringLiteral("HScroll1"));
    for (QScrollBar *bar : {m_vScroll, m_hScroll}) {
        // Both bars start disabled until a placement enables them and sets their range.
        bar->setEnabled(false);
        bar->setSingleStep(1);
        bar->setPageStep(10);
    }
    connect(m_vScroll, &QScrollBar::valueChanged, this, [this](int v) {
        // Scroll values are millimetres and are converted to a pixel offset. At 96 dpi (about
        // 0.2646 mm per pixel), a value of 10 moves the paper's top to −38 px.
        m_paper->move(m_paper->x(), static_cast<int>(std::lround(-v / mmPerPixel())));
    });
    connect(m_hScroll, &QScrollBar::valueChanged, this, [this](int v) {
        m_paper->move(static_cast<int>(std::lround(-v / mmPerPixel())), m_paper->y());
    });
    // Released thumbs move the paper, not dragging ones.
    m_vScroll->setTracking(false);
    m_hScroll->setTracking(false);
}

// The paging strip over the paper: the page buttons round the page label.
void VoucherFrame::buildPageStrip()
{
    m_strip = newControl<QWidget>(m_viewport, QStringLiteral("Picture4"));
    m_strip->setAutoFillBackground(true);
    QPalette blue = m_strip->palette();
    blue.setColor(QPalette::Window, QColor(192, 192, 255));
    m_strip->setPalette(blue);
    m_strip->setFixedHeight(static_cast<int>(675 / TwipsPerPixel));
    m_box = newControl<QWidget>(m_strip, QStringLiteral("Picture5"));
    auto *boxLayout = new QHBoxLayout(m_box);
    boxLayout->setContentsMargins(4, 4, 4, 4);
    const char *captions[4] = {"<", ">", "|<", ">|"};
    // The layout order is |<, <, the label, >, >|. The button index i is what pageButtonClicked
    // receives, so 0 is back, 1 forward, 2 first and any other last, matching steppedPage.
    const int order[5] = {2, 0, -1, 1, 3};
    for (int i = 0; i < 4; ++i) {
        m_pageButtons[i] = newControl<QPushButton>(m_box, QStringLiteral("Command4(%1)").arg(i),
                                                   QString::fromLatin1(captions[i]));
        m_pageButtons[i]->setFixedWidth(40);
        connect(m_pageButtons[i], &QPushButton::clicked, this, [this, i] { pageButtonClicked(i); });
    }
    m_pageLabel =
        newControl<QLabel>(m_box, QStringLiteral("Label1"), QStringLiteral("第 0 张 共 0 张"));
    for (int i : order) {
        boxLayout->addWidget(i < 0 ? static_cast<QWidget *>(m_pageLabel) : m_pageButtons[i]);
    }
    // Gives m_box its final size now, because placeStrip centres it by that width and height.
    m_box->adjustSize();
}

// 打印, 打印机设置 and 退出.
QWidget *VoucherFrame::buildButtonBar()
{
    auto *bar = newControl<QWidget>(this, QStringLiteral("Picture3"));
    bar->setFixedHeight(static_cast<int>(645 / TwipsPerPixel));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->addStretch(1);
    const auto button = [&](const QString &name, const QString &text) {
        auto *b = newControl<QPushButton>(bar, name, text);
        // With auto-default off, pressing Return in the dialog does not click 打印 or the other
        // buttons.
        b->setAutoDefault(false);
        barLayout->addWidget(b);
        return b;
    };
    m_print = button(QStringLiteral("Command1"), QStringLiteral("打印"));
    connect(m_print, &QPushButton::clicked, this, [this] { printPage(); });
    connect(button(QStringLiteral("Command2"), QStringLiteral("打印机设置")), &QPushButton::clicked,
            this, &VoucherFrame::setUpPrinter);
    connect(button(QStringLiteral("Command3"), QStringLiteral("退出")), &QPushButton::clicked, this,
            &QDialog::reject);
    return bar;
}

QWidget *VoucherFrame::buildStatusBar()
{
    m_status = newControl<QStatusBar>(this, QStringLiteral("StatusBar1"));
    m_status->setSizeGripEnabled(false);
    const LoginContext &login = m_session.login();
    const QDateTime now = m_session.clock().now();
    const QStringList panels = {QStringLiteral("操作员"),
                                login.UserName,
                                QStringLiteral("部门"),
                                login.DeptName,
                                QStringLiteral("岗位"),
                                login.PostName,
                                QStringLiteral("凭证按自定义格式打印"),
                                now.date().toString(QStringLiteral("yyyy-MM-dd")),
                                now.time().toString(QStringLiteral("HH:mm"))};
    for (int i = 0; i < panels.size(); ++i) {
        auto *l = newControl<QLabel>(m_status, QStringLiteral("Panel%1").arg(i + 1), panels[i]);
        // Panel 6 (凭证按自定义格式打印) gets stretch 1 and takes the spare width of the status bar.
        m_status->addWidget(l, i == 6 ? 1 : 0);
        // Panels 7 and 8 show the date and the time, and keepOnClock keeps them current in their
        // own formats.
        if (i >= 7) {
            keepOnClock(l, m_session.clock(),
                        i == 7 ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("HH:mm"));
        }
    }
    return m_status;
}

VoucherFrame::~VoucherFrame() = default;

void VoucherFrame::enablePaging(int pageCount)
{
    for (QPushButton *b : m_pageButtons) {
        // Paging is enabled only with two or more pages; with zero or one page, all four buttons
        // stay disabled.
        b->setEnabled(pageCount > 1);
    }
}

// Returns the page to show, or 0 for no move. For a count of 5: "<" on page 5 gives 4, ">" on page
// 5 gives 0, "|<" always gives 1 (even on page 1, which redraws it), and ">|" gives 5.
int VoucherFrame::steppedPage(int index, int current, int count)
{
    if (count == 0) {
        return 0;
    }
    switch (index) {
    case 0:
        return current > 1 ? current - 1 : 0;
    case 1:
        return count > current ? current + 1 : 0;
    case 2:
        return 1;
    default:
        return count;
    }
}

double VoucherFrame::mmPerPixel() const
{
    // The horizontal DPI is used for both axes.
    return 25.4 / logicalDpiX();
}

double VoucherFrame::paperLeftMm() const
{
    return m_paper->x() * mmPerPixel();
}

double VoucherFrame::paperTopMm() const
{
    return m_paper->y() * mmPerPixel();
}

ViewportState VoucherFrame::viewportState() const
{
    const double k = mmPerPixel();
    ViewportState v;
    v.innerWidth = m_viewport->width() * k;
    v.innerHeight = m_viewport->height() * k;
    // Bar breadths come from sizeHint, not from their geometry, so they are known before the bars
    // are positioned.
    v.vBarWidth = m_vScroll->sizeHint().width() * k;
    v.hBarHeight = m_hScroll->sizeHint().height() * k;
    v.paperWidth = m_paperW;
    v.paperHeight = m_paperH;
    return v;
}

void VoucherFrame::applyPlacement(const Placement &p)
{
    const double k = 1 / mmPerPixel();
    m_paper->move(static_cast<int>(std::lround(p.paperLeft * k)),
                  static_cast<int>(std::lround(p.paperTop * k)));
    m_hScroll->setEnabled(p.hEnabled);
    if (p.hEnabled) {
        m_hScroll->setRange(0, p.hMax);
        m_hScroll->setValue(0);
    }
    m_vScroll->setEnabled(p.vEnabled);
    if (p.vEnabled) {
        m_vScroll->setRange(0, p.vMax);
        m_vScroll->setValue(0);
    }
    // The strip follows the paper after every placement.
    placeStrip();
}

void VoucherFrame::placeStrip()
{
    // Directly under the paper, as wide as it, as far as the viewport shows it:
    // a paper reaching down to the horizontal scroll bar (or beyond) has the
    // strip resting on that bar, and a paper wider than the viewport has it
    // across the part in view, so that the page count and buttons stay visible.
    const int left = std::max(m_paper->x(), 0);
    const int right = std::min(m_paper->x() + m_paper->width(), m_vScroll->x());
    // For example, a paper bottom at 600 px, the horizontal bar at y 500 and a 45 px strip give
    // top = min(600, 455) = 455. The outer max keeps it from going above 0.
    const int top =
        std::max(0, std::min(m_paper->y() + m_paper->height(), m_hScroll->y() - m_strip->height()));
    m_strip->setGeometry(left, top, std::max(right - left, 0), m_strip->height());
    m_box->move((m_strip->width() - m_box->width()) / 2, (m_strip->height() - m_box->height()) / 2);
    // Stacking order: the strip lies over the paper, and the scroll bars over the strip.
    m_strip->raise();
    m_vScroll->raise();
    m_hScroll->raise();
}

void VoucherFrame::placePaper(double widthMm, double heightMm)
{
    // The paper size is kept in millimetres for later resizes. A nonzero width also tells
    // viewportResized that a layout has loaded.
    m_paperW = widthMm;
    m_paperH = heightMm;
    const double k = 1 / mmPerPixel();
    m_paper->resize(static_cast<int>(std::lround(widthMm * k)),
                    static_cast<int>(std::lround(heightMm * k)));
    applyPlacement(placeAtLoad(viewportState()));
}

std::unique_ptr<VoucherPage> VoucherFrame::loadPage(VoucherKind kind)
{
    std::shared_ptr<const VoucherLayout> layout;
    try {
        // The loaded layout is moved into a shared pointer, which the VoucherPage then shares.
        layout = std::make_shared<VoucherLayout>(loadVoucherLayout(m_session.db(), kind));
    } catch (const LayoutRefused &e) {
        m_session.prompter().message(e.message(), SystemTitle, MsgIcon::Information);
        // On a refused layout or a database error, the dialog is rejected and null is returned;
        // callers must not go on.
        reject();
        return nullptr;
    } catch (const DbError &e) {
        showVoucherFailure(m_session.prompter(), e.nativeCode(), e.text());
        reject();
        return nullptr;
    }
    placePaper(layout->width, layout->height);
    auto page = std::make_unique<VoucherPage>(layout, kind);
    m_paper->show(page.get());
    // Let the window show the bare layout before the data is read.
    QCoreApplication::processEvents();
    return page;
}

void VoucherFrame::viewportResized()
{
    const int w = m_viewport->width();
    const int h = m_viewport->height();
    const int vb = m_vScroll->sizeHint().width();
    const int hb = m_hScroll->sizeHint().height();
    // The vertical bar hugs the right edge and stops above the horizontal bar. The horizontal bar
    // sits 6 mm above the bottom, about 23 px at 96 dpi.
    m_vScroll->setGeometry(w - vb, 0, vb, h - hb);
    const int sixMm = static_cast<int>(std::lround(6 / mmPerPixel()));
    m_hScroll->setGeometry(0, h - hb - sixMm, w - vb, hb);
    // Before loadPage has set a paper size, only the bars are moved.
    if (m_paperW > 0) {
        applyPlacement(placeOnResize(viewportState()));
    }
}

bool VoucherFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_viewport && event->type() == QEvent::Resize) {
        viewportResized();
    }
    // The event is always passed on; the filter never consumes it.
    return QDialog::eventFilter(watched, event);
}

void VoucherFrame::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show maximises the window and schedules activation; later shows do neither.
    if (!m_activationScheduled) {
        m_activationScheduled = true;
        setWindowState(windowState() | Qt::WindowMaximized);
        // Load once the window has its maximised size: placement needs it.
        QTimer::singleShot(0, this, [this] { activate(); });
    }
}

void VoucherFrame::printVoucher(const VoucherPage &page)
{
    // The job is named after the window and the voucher's number.
    QString title = windowTitle();
    // Uses the last 凭证编号 slot and the text after its first colon. "凭证编号:A12-01" gives the title
    // "收款凭证打印 A12-01". With no colon, indexOf returns −1, so the whole text is used.
    if (const int slot = page.lastSlot(QStringLiteral("凭证编号")); slot >= 0) {
        const QString &text = page.slotTexts[static_cast<std::size_t>(slot)].text;
        const QString number = text.mid(text.indexOf(QLatin1Char(':')) + 1).trimmed();
        if (!number.isEmpty()) {
            title += QLatin1Char(' ') + number;
        }
    }
    try {
        // Any std::exception raised while printing is shown through showPrintFailure instead of
        // leaving the click handler.
        printOnVoucherPrinter(m_session.settings(), m_session.prompter(), title,
                              [&page](PageSurface &s) { printVoucherOnPaper(page, s); });
    } catch (const std::exception &e) {
        showPrintFailure(m_session.prompter(), QString::fromUtf8(e.what()));
    }
}

void VoucherFrame::setUpPrinter()
{
    // A false result from setUpVoucherPrinter is reported to the user as a cancelled printer
    // setup.
    if (!setUpVoucherPrinter(this, m_session.settings(), m_session.prompter())) {
        m_session.prompter().message(QStringLiteral("取消打印机设置!"), SystemTitle,
                                     MsgIcon::Information);
    }
}

} // namespace fin
