/*
 * Builds the entry strip of the requisition window: number, date, department, recipient, count and
 * total boxes, the write-off choice and six command buttons. Getters and setters let the window
 * read and fill the strip without touching the widgets. The number box either shows the
 * automatic-number placeholder read-only or takes a typed number. Recipients are kept as names in
 * the combo, with their codes in a parallel list under the same indexes. New-entry mode is kept
 * only in the caption of the 新增领用 button.
 */
#include "RequisitionEntryFrame.h"

#include "app/Controls.h"
#include "platform/rules/Money.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace fin {

namespace {

// This is the same text that post() refuses as a typed number, so the placeholder can never be
// posted as a number.
const QString &kAutoNumber = RequisitionAutoNumberText;

} // namespace

RequisitionEntryFrame::RequisitionEntryFrame(QWidget *parent)
    : QWidget(parent)
{
    newControl<QLabel>(this, QStringLiteral("Label11"), {8, 10, 60, 22},
                       QStringLiteral("记录编号"));
    m_numberBox = newControl<QLineEdit>(this, QStringLiteral("Text3"), {70, 8, 150, 26});
    m_autoNumber = newControl<QCheckBox>(this, QStringLiteral("Check1"), {226, 8, 110, 26},
                                         QStringLiteral("自动生成编号"));
    m_autoNumber->setChecked(true);
    m_numberBox->setText(kAutoNumber);
    m_numberBox->setReadOnly(true);
    newControl<QLabel>(this, QStringLiteral("Label12"), {344, 10, 60, 22},
                       QStringLiteral("领用日期"));
    m_datePicker = newDateBox<QDateTimeEdit>(this, QStringLiteral("DTPicker1"), {406, 8, 170, 26},
                                             {}, QStringLiteral("yyyy-MM-dd HH:mm"));
    newControl<QLabel>(this, QStringLiteral("Label13"), {588, 10, 60, 22},
                       QStringLiteral("领用部门"));
    m_departmentBox = newControl<QLineEdit>(this, QStringLiteral("Text5"), {650, 8, 200, 26});
    m_departmentBox->setReadOnly(true);
    m_pickDepartment = newControl<QPushButton>(this, QStringLiteral("Command8"), {852, 8, 26, 26},
                                               QStringLiteral("…"));
    newControl<QLabel>(this, QStringLiteral("Label14"), {8, 46, 60, 22}, QStringLiteral("领用人"));
    m_recipientBox = newControl<QComboBox>(this, QStringLiteral("Combo3"), {70, 44, 150, 26});
    newControl<QLabel>(this, QStringLiteral("Label15"), {230, 46, 60, 22},
                       QStringLiteral("领用数量"));
    m_countBox = newControl<QLineEdit>(this, QStringLiteral("Text1"), {292, 44, 60, 26});
    m_countBox->setReadOnly(true);
    newControl<QLabel>(this, QStringLiteral("Label16"), {362, 46, 120, 22},
                       QStringLiteral("领用票面金额合计"));
    m_totalBox = newControl<QLineEdit>(this, QStringLiteral("Text2"), {484, 44, 100, 26});
    m_totalBox->setReadOnly(true);
    m_totalBox->setAlignment(Qt::AlignRight);
    m_writeOffAtIssue = newControl<QRadioButton>(this, QStringLiteral("Option1(0)"),
                                                 {600, 44, 100, 26}, QStringLiteral("领用时核销"));
    m_keepOpenAtIssue = newControl<QRadioButton>(
        this, QStringLiteral("Option1(1)"), {704, 44, 110, 26}, QStringLiteral("领用时不核销"));
    // Not writing off is the default; writeOffAtIssue() reads only the first of the two buttons.
    m_keepOpenAtIssue->setChecked(true);
    newControl<QLabel>(this, QStringLiteral("Label17"), {816, 46, 140, 22},
                       QStringLiteral("(只对定额票据有效）"));

    const QStringList captions = {QStringLiteral("新增领用"),     QStringLiteral("领用确认"),
                                  QStringLiteral("领用清单打印"), QStringLiteral("领用记录查询"),
                                  QStringLiteral("票据查询"),     QStringLiteral("退出")};
    // The three arrays are paired by index; buttons stand 118 apart, so the sixth sits at x = 8 +
    // 5 * 118 = 598.
    QPushButton **buttons[] = {&m_newEntry, &m_post,         &m_printList,
                               &m_records,  &m_lookUpHolder, &m_exit};
    const QString names[] = {QStringLiteral("Command5"), QStringLiteral("Command2"),
                             QStringLiteral("Command1"), QStringLiteral("Command3"),
                             QStringLiteral("Command9"), QStringLiteral("Command4")};
    for (int i = 0; i < 6; ++i) {
        *buttons[i] =
            newControl<QPushButton>(this, names[i], {8 + i * 118, 96, 110, 32}, captions[i]);
    }
    // Posting and printing stay off until setNewEntryMode and setPrintable turn them on.
    m_post->setEnabled(false);
    m_printList->setEnabled(false);

    // clicked fires on user clicks only, so a setChecked from code does not rerun
    // followAutoNumber.
    connect(m_autoNumber, &QCheckBox::clicked, this, &RequisitionEntryFrame::followAutoNumber);
}

void RequisitionEntryFrame::followAutoNumber()
{
    if (m_autoNumber->isChecked()) {
        m_numberBox->setReadOnly(true);
        m_numberBox->setText(kAutoNumber);
    } else {
        // Turning the automatic number off keeps the placeholder text until the user edits it;
        // post() refuses it if it is left there.
        m_numberBox->setReadOnly(false);
    }
}

// Unlike followAutoNumber, a fresh entry with the automatic number off clears the box.
void RequisitionEntryFrame::startNumber()
{
    if (m_autoNumber->isChecked()) {
        m_numberBox->setText(kAutoNumber);
        m_numberBox->setReadOnly(true);
    } else {
        m_numberBox->clear();
        m_numberBox->setReadOnly(false);
    }
}

bool RequisitionEntryFrame::autoNumber() const
{
    return m_autoNumber->isChecked();
}

QString RequisitionEntryFrame::numberText() const
{
    return m_numberBox->text();
}

QString RequisitionEntryFrame::printedNumber() const
{
    // Before the posting the box holds the automatic number's placeholder: no
    // number is printed then.
    return m_numberBox->text() == kAutoNumber ? QString() : m_numberBox->text();
}

void RequisitionEntryFrame::setNumber(const QString &number)
{
    m_numberBox->setText(number);
}

void RequisitionEntryFrame::focusNumber()
{
    m_numberBox->setFocus();
}

QDateTime RequisitionEntryFrame::date() const
{
    return m_datePicker->dateTime();
}

void RequisitionEntryFrame::setDate(const QDateTime &date)
{
    m_datePicker->setDateTime(date);
}

QString RequisitionEntryFrame::departmentText() const
{
    return m_departmentBox->text();
}

void RequisitionEntryFrame::setDepartmentText(const QString &text)
{
    m_departmentBox->setText(text);
}

void RequisitionEntryFrame::clearDepartment()
{
    m_departmentBox->clear();
}

bool RequisitionEntryFrame::departmentPickable() const
{
    return m_pickDepartment->isEnabled();
}

void RequisitionEntryFrame::setDepartmentPickable(bool pickable)
{
    m_pickDepartment->setEnabled(pickable);
}

QRect RequisitionEntryFrame::departmentBoxGeometry() const
{
    // geometry() is relative to this frame; adding pos() gives the box in the parent's
    // coordinates.
    return m_departmentBox->geometry().translated(pos());
}

void RequisitionEntryFrame::setRecipients(const std::vector<CodeAndName> &recipients)
{
    m_recipientBox->clear();
    m_recipientCodes.clear();
    for (const CodeAndName &r : recipients) {
        // An employee without a name shows as "None"; the code list still takes the code, so the
        // indexes keep matching.
        m_recipientBox->addItem(r.name.isEmpty() ? QStringLiteral("None") : r.name);
        m_recipientCodes.push_back(r.code);
    }
    // No recipient is preselected, so recipientCode() returns nullopt until one is picked.
    m_recipientBox->setCurrentIndex(-1);
}

std::optional<QString> RequisitionEntryFrame::recipientCode() const
{
    const int index = m_recipientBox->currentIndex();
    if (index < 0) {
        return std::nullopt;
    }
    // at() throws rather than reading past the end if the index ever exceeds the codes.
    return m_recipientCodes.at(static_cast<std::size_t>(index));
}

QString RequisitionEntryFrame::recipientName() const
{
    return m_recipientBox->currentText();
}

void RequisitionEntryFrame::showBoxes(int count, const Money &total)
{
    m_countBox->setText(QString::number(count));
    m_totalBox->setText(total.toText());
}

void RequisitionEntryFrame::zeroBoxes()
{
    m_countBox->setText(QStringLiteral("0"));
    // Both boxes are reset to a plain "0", not to Money's formatted text.
    m_totalBox->setText(QStringLiteral("0"));
}

bool RequisitionEntryFrame::writeOffAtIssue() const
{
    return m_writeOffAtIssue->isChecked();
}

bool RequisitionEntryFrame::newEntryMode() const
{
    // The mode is read back from the caption, so any other change to this button's text changes
    // what this returns.
    return m_newEntry->text() == QStringLiteral("取消新增");
}

void RequisitionEntryFrame::setNewEntryMode(bool on)
{
    m_newEntry->setText(on ? QStringLiteral("取消新增") : QStringLiteral("新增领用"));
    // Posting is possible only in new-entry mode.
    m_post->setEnabled(on);
}

void RequisitionEntryFrame::setPrintable(bool printable)
{
    m_printList->setEnabled(printable);
}

} // namespace fin
