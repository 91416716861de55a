/*
 * A pop-up over the payment window that lists one pending form's lines in a grid. showForm loads
 * the lines, fills the grid and keeps the lines so that each grid row maps back to its line, then
 * fits the panel to the window and centres it. Clicks on the attachment cell go through those kept
 * lines. Closing only hides the panel, so the same panel serves the next form.
 */
#include "FormDetailPanel.h"

#include "PendingRows.h"
#include "app/Controls.h"
#include "app/VoucherHandOff.h"
#include "platform/paint/FlexGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace fin {

namespace {

// Grid column indexes: the summary column is narrowed to fit, and the attachment cell opens
// attachments.
enum Column { SummaryColumn = 4, AttachmentColumn = 8 };

constexpr int SummaryTwips = 3200;
// The summary column never shrinks below this, so it can give up at most 3200 - 1200 = 2000 twips.
constexpr int NarrowestSummaryTwips = 1200;

} // namespace

FormDetailPanel::FormDetailPanel(Session &session, QWidget *parent)
    : QFrame(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("Picture5"));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    hide();
    resize(900, 320);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(
        newControl<QLabel>(this, QStringLiteral("Label7"), QStringLiteral("报销单明细")));
    m_grid = newControl<FlexGrid>(this, QStringLiteral("MSFlexGrid4"));
    m_grid->setCols(10);
    m_grid->setFixedCols(0);
    m_grid->setRows(1);
    m_grid->setHeadings({"序", "报销部门", "报销人或对方单位", "报销日期", "摘要", "报销金额",
                         "税额", "合计金额", "附件", ""});
    const int widths[] = {500, 1800, 2200, 1300, SummaryTwips, 1300, 1100, 1300, 600, 0};
    for (int c = 0; c < 10; ++c) {
        m_grid->setColWidth(c, widths[c]);
        m_grid->setFixedAlignment(c, FlexGrid::CenterCenter);
        m_grid->setColAlignment(c, c >= 5 && c <= 7                  ? FlexGrid::RightCenter
                                   : c == AttachmentColumn || c == 0 ? FlexGrid::CenterCenter
                                                                     : FlexGrid::LeftCenter);
    }
    layout->addWidget(m_grid, 1);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    auto *close =
        newControl<QPushButton>(this, QStringLiteral("Command24"), QStringLiteral("关闭"));
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    connect(m_grid, &FlexGrid::cellClicked, this, &FormDetailPanel::openLineAttachments);
}

void FormDetailPanel::showForm(const PendingForm &form)
{
    std::vector<FormLine> lines = loadFormLines(m_session.db(), form.id);
    m_grid->setDataRows(formDetailRows(form, lines));
    // The grid is filled from lines before they are moved into m_lines, which openLineAttachments
    // indexes by grid row.
    m_lines = std::move(lines);
    fitWidthToWindow();
    if (QWidget *window = parentWidget()) {
        move((window->width() - width()) / 2, (window->height() - height()) / 2);
    }
    show();
    raise();
}

void FormDetailPanel::fitWidthToWindow()
{
    // The summary column is reset to its full width first, so a window widened since the last form
    // gives it back.
    m_grid->setColWidth(SummaryColumn, SummaryTwips);
    int columns = 0;
    for (int c = 0; c < m_grid->cols(); ++c) {
        columns += m_grid->colWidth(c);
    }
    // Around the columns: the panel's frame and margins, the grid's frame and
    // room for its vertical scroll bar.
    const QMargins margins = layout()->contentsMargins();
    const int chrome =
        2 * frameWidth() + margins.left() + margins.right() + 2 * m_grid->frameWidth() +
        m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_grid) + 2;
    int needed = columns / FlexGrid::TwipsPerPixel + chrome;
    const QWidget *window = parentWidget();
    const int room = window ? window->width() - 8 : needed;
    if (needed > room) {
        // The shortfall in pixels becomes twips taken off the summary column, capped at 2000
        // twips. When the cap is reached, the panel is still cut to room below.
        const int cut = std::min((needed - room) * FlexGrid::TwipsPerPixel,
                                 SummaryTwips - NarrowestSummaryTwips);
        m_grid->setColWidth(SummaryColumn, SummaryTwips - cut);
        needed -= cut / FlexGrid::TwipsPerPixel;
    }
    resize(std::min(needed, room), height());
}

void FormDetailPanel::openLineAttachments(int row, int col)
{
    // Row 0 holds the headings, so data row r is line r - 1. Other columns, and rows beyond the
    // lines, are ignored.
    if (row < 1 || col != AttachmentColumn || static_cast<size_t>(row) > m_lines.size()) {
        return;
    }
    // When no attachment review opens, the user is told that the feature is not provided.
    if (!openAttachmentReview(m_session, m_lines[static_cast<size_t>(row - 1)].id,
                              parentWidget())) {
        m_session.prompter().message(QStringLiteral("附件查看功能尚未提供"), {},
                                     MsgIcon::Information);
    }
}

void FormDetailPanel::mousePressEvent(QMouseEvent *event)
{
    // A press anywhere on the panel itself starts a drag, and the grab point keeps the panel
    // moving with the pointer.
    m_dragGrab = event->position().toPoint();
    m_dragging = true;
}

void FormDetailPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) {
        move(pos() + event->position().toPoint() - m_dragGrab);
    } else {
        QFrame::mouseMoveEvent(event);
    }
}

void FormDetailPanel::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
}

} // namespace fin
