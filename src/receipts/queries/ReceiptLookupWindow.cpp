/*
 * Builds the 票据使用查询 window, which has entry fields for the book number and the receipt number, a
 * look-up button, a close button and a read-only result box. A click on look-up first resets the
 * box to its heading. It then asks ReceiptQueries::lookUpReceipt for the receipt. When a number is
 * missing or nothing is found, it shows a prompt and moves focus to a field; otherwise it shows
 * the found text. showResult keeps the text as given, with CR LF line ends, in m_text for
 * resultText, and shows the box's copy with plain LF breaks.
 */
#include "ReceiptLookupWindow.h"

#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "platform/base/Prompter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace fin {

ReceiptLookupWindow::ReceiptLookupWindow(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_queries(session.db())
{
    setObjectName(QStringLiteral("frm票据使用查询"));
    setWindowTitle(QStringLiteral("票据使用查询"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(460, 400);

    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(
        newControl<QLabel>(this, QStringLiteral("Label2"), QStringLiteral("票据本编号：")));
    m_bookNumber = newControl<QLineEdit>(this, QStringLiteral("Text2"));
    row->addWidget(m_bookNumber, 1);
    layout->addLayout(row);
    row = new QHBoxLayout;
    row->addWidget(
        newControl<QLabel>(this, QStringLiteral("Label1"), QStringLiteral("票据号码：")));
    m_receiptNumber = newControl<QLineEdit>(this, QStringLiteral("Text1"));
    row->addWidget(m_receiptNumber, 1);
    auto *lookUpButton =
        newControl<QPushButton>(this, QStringLiteral("Command1"), QStringLiteral("查询"));
    auto *closeButton =
        newControl<QPushButton>(this, QStringLiteral("Command2"), QStringLiteral("关闭"));
    row->addWidget(lookUpButton);
    row->addWidget(closeButton);
    layout->addLayout(row);
    m_result = newControl<QPlainTextEdit>(this, QStringLiteral("Text3"));
    m_result->setReadOnly(true);
    m_result->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(m_result, 1);
    // The box opens with the same heading that a failed look-up leaves behind, so it never starts
    // empty.
    showResult(QStringLiteral("票据信息："));

    connect(lookUpButton, &QPushButton::clicked, this, &ReceiptLookupWindow::lookUp);
    connect(closeButton, &QPushButton::clicked, this, [this] { UnloadWindow(this); });
    CenterFormInMdi(this);
}

void ReceiptLookupWindow::showResult(const QString &text)
{
    m_text = text;
    QString shown = text;
    // Only the displayed copy has its CR LF pairs turned into LF; m_text keeps the CR LF form that
    // resultText hands out.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_result->setPlainText(shown);
}

void ReceiptLookupWindow::lookUp()
{
    // Resetting before the query means a look-up that ends in a prompt leaves only the heading,
    // not the previous receipt's text.
    showResult(QStringLiteral("票据信息："));
    guarded(m_session.prompter(), [&] {
        const ReceiptLookup found =
            m_queries.lookUpReceipt(m_bookNumber->text(), m_receiptNumber->text());
        Prompter &p = m_session.prompter();
        switch (found.outcome) {
        case ReceiptLookup::NoBookNumber:
            p.info(QStringLiteral("请输入入库单编号！"));
            m_bookNumber->setFocus();
            return;
        case ReceiptLookup::NoReceiptNumber:
            p.info(QStringLiteral("请输入票据编号！"));
            m_receiptNumber->setFocus();
            return;
        case ReceiptLookup::NotFound:
            p.info(QStringLiteral("票据信息不存在！"));
            // For NotFound, focus goes to the book number field, not the receipt number field.
            m_bookNumber->setFocus();
            return;
        case ReceiptLookup::Found:
            showResult(found.text);
            return;
        }
    });
}

} // namespace fin
