#pragma once

#include "ReceiptQueries.h"
#include "app/Session.h"

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

namespace fin {

// 票据使用查询: the type, state, drawing departments and issue of one receipt.
class ReceiptLookupWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ReceiptLookupWindow(Session &session, QWidget *parent = nullptr);

    // The result as the look-up wrote it, lines ending in CR LF.
    const QString &resultText() const { return m_text; }

private:
    void lookUp();
    void showResult(const QString &text);

    Session &m_session;
    ReceiptQueries m_queries;
    QString m_text;
    QLineEdit *m_receiptNumber = nullptr;
    QLineEdit *m_bookNumber = nullptr;
    QPlainTextEdit *m_result = nullptr;
};

} // namespace fin
