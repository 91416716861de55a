/*
 * Builds the return panel, which starts hidden: a prompt, a label naming the form, a reason box,
 * and 确定 and 关闭 buttons. open() records the form's id and number, clears the reason, centres the
 * panel over its parent and shows it. 确定 only emits returnAsked, so the receiver reads formId(),
 * formNumber() and reason() itself. 关闭 just hides the panel and leaves the stored form as it was.
 */
#include "ReturnPanel.h"

#include "app/Controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace fin {

ReturnPanel::ReturnPanel(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("Picture1"));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    hide();
    resize(420, 220);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(
        newControl<QLabel>(this, QStringLiteral("Label1"), QStringLiteral("请输入退回原因")));
    m_formLabel = newControl<QLabel>(this, QStringLiteral("ReturnForm"));
    layout->addWidget(m_formLabel);
    m_reason = newControl<QPlainTextEdit>(this, QStringLiteral("Text4"));
    layout->addWidget(m_reason);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    auto *confirm =
        newControl<QPushButton>(this, QStringLiteral("Command18"), QStringLiteral("确定"));
    auto *close =
        newControl<QPushButton>(this, QStringLiteral("Command19"), QStringLiteral("关闭"));
    buttons->addWidget(confirm);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(confirm, &QPushButton::clicked, this, &ReturnPanel::returnAsked);
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
}

void ReturnPanel::open(const PendingForm &form)
{
    // The id and number are copied here, so the return still acts on this form if the grid's
    // current row moves while the panel is up.
    m_formId = form.id;
    m_formNumber = form.number;
    m_formLabel->setText(QStringLiteral("报销单 %1  %2").arg(form.number, form.payee()));
    m_reason->clear();
    if (QWidget *window = parentWidget()) {
        // Centres the panel within the parent's current size; with no parent it stays where it
        // last was.
        move((window->width() - width()) / 2, (window->height() - height()) / 2);
    }
    show();
    raise();
    // Focus goes to the reason box so the cashier can type straight away.
    m_reason->setFocus();
}

QString ReturnPanel::reason() const
{
    return m_reason->toPlainText();
}

} // namespace fin
