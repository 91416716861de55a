#include "FormDetailPanel.h"

#include "PendingRows.h"
#include "app/Controls.h"
#include "app/VoucherHandOff.h"
#include "platform/FlexGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace fin {

namespace {

enum Column { AttachmentColumn = 8 };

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
    const int widths[] = {500, 1800, 2200, 1300, 3200, 1300, 1100, 1300, 600, 0};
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
    m_lines = std::move(lines);
    if (QWidget *window = parentWidget()) {
        move((window->width() - width()) / 2, (window->height() - height()) / 2);
    }
    show();
    raise();
}

void FormDetailPanel::openLineAttachments(int row, int col)
{
    if (row < 1 || col != AttachmentColumn || static_cast<size_t>(row) > m_lines.size()) {
        return;
    }
    if (!openAttachmentReview(m_session, m_lines[static_cast<size_t>(row - 1)].id,
                              parentWidget())) {
        m_session.prompter().message(QStringLiteral("附件查看功能尚未提供"), {},
                                     MsgIcon::Information);
    }
}

void FormDetailPanel::mousePressEvent(QMouseEvent *event)
{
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
