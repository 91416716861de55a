#pragma once

#include "Requisition.h"

#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateTime;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace fin {

class Money;

// The requisition's own boxes under the book lists (Frame1): its number, date,
// department and recipient, the count and face total of the books marked or
// chosen, whether fixed-value books are written off at issue, and the
// window's buttons, which the window connects.
class RequisitionEntryFrame : public QWidget
{
    Q_OBJECT

public:
    explicit RequisitionEntryFrame(QWidget *parent);

    // 自动生成编号 ticked: the number box shows the placeholder and cannot be
    // typed in; unticked: it can, and keeps its text.
    void followAutoNumber();
    // A new entry's number: the placeholder when automatic, else an empty box
    // to type in.
    void startNumber();
    bool autoNumber() const;
    // The number box's text; the placeholder while the number is automatic.
    QString numberText() const;
    // The number printed on the list: none while it is automatic.
    QString printedNumber() const;
    void setNumber(const QString &number);
    void focusNumber();

    QDateTime date() const;
    void setDate(const QDateTime &date);

    // The department box: "code name" of the department picked.
    QString departmentText() const;
    void setDepartmentText(const QString &text);
    void clearDepartment();
    // Whether "…" opens the department tree (not for a tax-controlled type,
    // whose machine gives the department).
    bool departmentPickable() const;
    void setDepartmentPickable(bool pickable);
    // Where the department box is, in the window's coordinates.
    QRect departmentBoxGeometry() const;

    // The recipients of the department picked, none chosen.
    void setRecipients(const std::vector<CodeAndName> &recipients);
    // The code of the recipient chosen; none while nobody is.
    std::optional<QString> recipientCode() const;
    QString recipientName() const;
    bool hasRecipients() const { return !m_recipientCodes.empty(); }

    void showBoxes(int count, const Money &total);
    // Both boxes "0", as a group is chosen.
    void zeroBoxes();
    bool writeOffAtIssue() const;

    // 新增领用 / 取消新增: in new-entry mode the requisition can be posted.
    bool newEntryMode() const;
    void setNewEntryMode(bool on);
    void setPrintable(bool printable);

    QPushButton *newEntryButton() const { return m_newEntry; }
    QPushButton *postButton() const { return m_post; }
    QPushButton *printButton() const { return m_printList; }
    QPushButton *recordsButton() const { return m_records; }
    QPushButton *lookUpHolderButton() const { return m_lookUpHolder; }
    QPushButton *exitButton() const { return m_exit; }
    QPushButton *pickDepartmentButton() const { return m_pickDepartment; }

private:
    QLineEdit *m_numberBox = nullptr;
    QCheckBox *m_autoNumber = nullptr;
    QDateTimeEdit *m_datePicker = nullptr;
    QLineEdit *m_departmentBox = nullptr;
    QPushButton *m_pickDepartment = nullptr;
    QComboBox *m_recipientBox = nullptr;
    std::vector<QString> m_recipientCodes;
    QLineEdit *m_countBox = nullptr;
    QLineEdit *m_totalBox = nullptr;
    QRadioButton *m_writeOffAtIssue = nullptr;
    QRadioButton *m_keepOpenAtIssue = nullptr;
    QPushButton *m_newEntry = nullptr;
    QPushButton *m_post = nullptr;
    QPushButton *m_printList = nullptr;
    QPushButton *m_records = nullptr;
    QPushButton *m_lookUpHolder = nullptr;
    QPushButton *m_exit = nullptr;
};

} // namespace fin
