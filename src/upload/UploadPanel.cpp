/*
 * Builds the floating upload panel and connects its buttons to an UploadLink that is created on
 * the first open. Presses call connectTo, startUpload or close on the link. The link's
 * statusChanged makes showLinkStatus copy its texts and enabled states back into the fields, and
 * linesMarked is passed on. open must run before 连接 or 开始上传, since both use the link; closePanel
 * also works on a panel never opened. Mouse press, move and release drag the frame over its
 * parent.
 */
#include "upload/UploadPanel.h"

#include "upload/UploadLink.h"

#include "app/Controls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

namespace fin {

namespace {

// The message lines as the link sends and marks them.
QList<upload::UploadLine> linkLines(const UploadLines &lines)
{
    QList<upload::UploadLine> out;
    out.reserve(lines.size());
    for (const UploadLine &line : lines.lines()) {
        upload::UploadLine l;
        l.cells = line.cells;
        // Any source kind other than ReimbursementForm maps to IncomeVoucher.
        l.source.table = line.source.table == UploadSource::ReimbursementForm
                             ? upload::SourceTable::ReimbursementForm
                             : upload::SourceTable::IncomeVoucher;
        l.source.id = line.source.id;
        out.append(l);
    }
    return out;
}

} // namespace

UploadPanel::UploadPanel(Session &session, const UploadLines &lines, QWidget *parent)
    : QFrame(parent)
    , m_session(session)
    , m_lines(lines)
{
    setObjectName(QStringLiteral("Picture5"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    auto *grid = new QGridLayout(this);
    // Captions are named Label2_ plus their index, 0 to 5 in layout order.
    auto caption = [](QWidget *parent, const QString &text, int index) {
        return newControl<QLabel>(parent, QStringLiteral("Label2_%1").arg(index), text);
    };
    auto field = [this](const char *name, bool readOnly) {
        auto *e = newControl<QLineEdit>(this, QString::fromLatin1(name));
        e->setReadOnly(readOnly);
        return e;
    };
    auto *closeIcon =
        newControl<QToolButton>(this, QStringLiteral("Image1_0"), QStringLiteral("×"));
    grid->addWidget(caption(this, QStringLiteral("凭证上传接口通讯状态"), 0), 0, 0, 1, 2);
    grid->addWidget(closeIcon, 0, 2, Qt::AlignRight);
    m_address = field("Text1_0", false);
    m_connect = newControl<QPushButton>(this, QStringLiteral("Command6"), QStringLiteral("连接"));
    grid->addWidget(caption(this, QStringLiteral("接口程序IP地址"), 1), 1, 0);
    grid->addWidget(m_address, 1, 1);
    grid->addWidget(m_connect, 1, 2);
    m_socketState = field("Text1_1", true);
    grid->addWidget(caption(this, QStringLiteral("接口程序通讯状态"), 2), 2, 0);
    grid->addWidget(m_socketState, 2, 1, 1, 2);
    m_connectionState = field("Text1_2", true);
    grid->addWidget(caption(this, QStringLiteral("接口程序连接状态"), 3), 3, 0);
    grid->addWidget(m_connectionState, 3, 1, 1, 2);
    // A group box has a title, not a text: newControl would leave it without.
    auto *frame = named(new QGroupBox(QStringLiteral("上传状态"), this), QStringLiteral("Frame1"));
    auto *frameGrid = new QGridLayout(frame);
    m_uploadProgress = field("Text2_0", true);
    m_uploadResult = field("Text2_1", true);
    frameGrid->addWidget(caption(this, QStringLiteral("上传过程"), 4), 0, 0);
    frameGrid->addWidget(m_uploadProgress, 0, 1);
    frameGrid->addWidget(caption(this, QStringLiteral("上传结果"), 5), 1, 0);
    frameGrid->addWidget(m_uploadResult, 1, 1);
    grid->addWidget(frame, 4, 0, 1, 3);
    // Hidden until showLinkStatus sees awaitingResult.
    m_awaiting = newControl<QLabel>(this, QStringLiteral("Label3"),
                                    QStringLiteral("请等待接口回传凭证保存结果......"));
    m_awaiting->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    m_awaiting->hide();
    grid->addWidget(m_awaiting, 5, 0, 1, 3);
    m_start = newControl<QPushButton>(this, QStringLiteral("Command5"), QStringLiteral("开始上传"));
    m_close = newControl<QPushButton>(this, QStringLiteral("Command4"), QStringLiteral("关闭"));
    grid->addWidget(m_start, 6, 1, Qt::AlignRight);
    grid->addWidget(m_close, 6, 2);
    adjustSize();
    // The panel stays hidden until open places and shows it.
    hide();

    connect(m_connect, &QPushButton::clicked, this, &UploadPanel::connectLink);
    connect(m_start, &QPushButton::clicked, this, &UploadPanel::startUpload);
    connect(m_close, &QPushButton::clicked, this, &UploadPanel::closePanel);
    // The × icon and 关闭 both close the panel.
    connect(closeIcon, &QToolButton::clicked, this, &UploadPanel::closePanel);
}

UploadPanel::~UploadPanel() = default;

void UploadPanel::open(const QString &address)
{
    // Made once and reused on later opens; closing the panel does not destroy it.
    if (!m_link) {
        m_link = std::make_unique<upload::UploadLink>(
            m_session.db(), m_session.prompter(), m_session.clock(), m_session.login().UserCode);
        connect(m_link.get(), &upload::UploadLink::statusChanged, this,
                &UploadPanel::showLinkStatus);
        connect(m_link.get(), &upload::UploadLink::linesMarked, this, &UploadPanel::linesMarked);
    }
    m_address->setText(address);
    adjustSize();
    const QWidget *window = parentWidget();
    // Centred in the parent: a window 800 wide and a panel 300 wide give x = 250.
    move((window->width() - width()) / 2, (window->height() - height()) / 2);
    show();
    raise();
    // Reset by hand, because the link emits statusChanged only on its own changes; the values
    // match what close leaves in the link.
    m_socketState->clear();
    m_connectionState->clear();
    m_uploadResult->clear();
    m_uploadProgress->setText(QStringLiteral("等待上传"));
    m_start->setEnabled(true);
    m_close->setEnabled(true);
}

void UploadPanel::showLinkStatus()
{
    m_socketState->setText(m_link->socketStatus());
    m_connectionState->setText(m_link->connectionStatus());
    m_uploadProgress->setText(m_link->progressText());
    m_uploadResult->setText(m_link->resultText());
    // Both buttons follow the link: 开始上传 is off from the start of an upload until close, and 关闭 is
    // off while the check result is awaited.
    m_start->setEnabled(m_link->canStart());
    m_close->setEnabled(m_link->canClose());
    m_awaiting->setVisible(m_link->awaitingResult());
}

void UploadPanel::connectLink()
{
    // Requires open to have made the link.
    m_link->connectTo(m_address->text());
}

void UploadPanel::startUpload()
{
    m_link->startUpload(linkLines(m_lines));
}

void UploadPanel::closePanel()
{
    // The link is absent if the panel was never opened.
    if (m_link) {
        m_link->close();
    }
    hide();
    emit closed();
}

void UploadPanel::mousePressEvent(QMouseEvent *event)
{
    // The press point is kept in panel coordinates; mouseMoveEvent moves by the pointer's offset
    // from it.
    m_pressPoint = event->position().toPoint();
    m_dragging = true;
    QFrame::mousePressEvent(event);
}

void UploadPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) {
        // Pressed at (10,5) with the pointer now at (14,8), the panel moves by (4,3).
        move(pos() + event->position().toPoint() - m_pressPoint);
    }
    QFrame::mouseMoveEvent(event);
}

void UploadPanel::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QFrame::mouseReleaseEvent(event);
}

} // namespace fin
