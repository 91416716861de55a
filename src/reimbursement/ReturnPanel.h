// The panel of the payment window where the cashier returns a pending form.
#pragma once

#include "PaymentPosting.h"
#include "PendingList.h"

#include <QFrame>

class QLabel;
class QPlainTextEdit;

namespace fin {

// The cashier's return of one pending form: names the form and takes the
// reason; 确定 asks for the return, 关闭 hides the panel.
class ReturnPanel : public QFrame
{
    Q_OBJECT

public:
    explicit ReturnPanel(QWidget *parent);

    // Names the form, clears the reason and brings the panel up in the middle
    // of its window.
    void open(const PendingForm &form);

    // The form the panel names (the current row when it opened), whatever rows
    // were clicked since.
    qint64 formId() const { return m_formId; }
    const QString &formNumber() const { return m_formNumber; }
    QString reason() const;
    QPlainTextEdit *reasonBox() const { return m_reason; }

signals:
    void returnAsked();

private:
    qint64 m_formId = 0;
    QString m_formNumber;
    QLabel *m_formLabel = nullptr;
    QPlainTextEdit *m_reason = nullptr;
};

} // namespace fin
