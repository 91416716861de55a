/*
 * Builds the book panel's fields in two rows (number, automatic-numbering check, machine, date;
 * then receipt range, copies, remark) and moves data between them and the window. entry() gathers
 * the fields for a save, while showType, startNewBook, showBook and clearFields fill them for the
 * window's states. Once setMachines has run, the machine list starts with "[无]" at index 0, so
 * machineCode and chooseMachine skip that item. One event filter, installed on the copies and both
 * receipt numbers, refuses typed characters other than digits in the number boxes, moves on with
 * Enter, and proposes the end number when the copies or the start number lose focus.
 */
#include "receipts/stockin/BookEditPanel.h"

#include "app/Controls.h"
#include "platform/rules/TextRules.h"
#include "receipts/stockin/ReceiptNumbers.h"
#include "receipts/stockin/StockInControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace fin {

BookEditPanel::BookEditPanel(Prompter &prompter, const QDate &today, QWidget *parent)
    : QGroupBox(QStringLiteral("票据本"), parent)
    , m_prompter(prompter)
{
    setObjectName(QStringLiteral("Frame1"));
    m_machineList = named(new QComboBox, QStringLiteral("Combo2"));
    m_bookNumber = named(new QLineEdit, QStringLiteral("Text1"));
    m_autoNumber = named(new QCheckBox(QStringLiteral("自动生成编号")), QStringLiteral("Check1"));
    m_autoNumber->setChecked(true);
    m_copies = named(new QLineEdit, QStringLiteral("Text2"));
    m_startNumber = named(new QLineEdit, QStringLiteral("Text3"));
    m_endNumber = named(new QLineEdit, QStringLiteral("Text4"));
    m_date = newDateBox(nullptr, QStringLiteral("dtDate"), today);
    m_date->setMinimumWidth(120);
    m_remark = named(new QLineEdit, QStringLiteral("Text5"));
    m_bookNumber->setMinimumWidth(150);
    m_startNumber->setMinimumWidth(110);
    m_endNumber->setMinimumWidth(110);
    m_copies->setMaximumWidth(70);
    m_machineList->setMinimumWidth(180);
    auto *numbers = new QHBoxLayout;
    numbers->addWidget(captionFor(QStringLiteral("票据本编号"), m_bookNumber));
    numbers->addWidget(m_bookNumber);
    numbers->addWidget(m_autoNumber);
    numbers->addSpacing(12);
    numbers->addWidget(captionFor(QStringLiteral("税控机"), m_machineList));
    numbers->addWidget(m_machineList, 1);
    numbers->addSpacing(12);
    numbers->addWidget(captionFor(QStringLiteral("入库时间"), m_date));
    numbers->addWidget(m_date);
    auto *range = new QHBoxLayout;
    range->addWidget(captionFor(QStringLiteral("票据起始号码"), m_startNumber));
    range->addWidget(m_startNumber);
    range->addWidget(captionFor(QStringLiteral("终止号码"), m_endNumber));
    range->addWidget(m_endNumber);
    range->addSpacing(12);
    range->addWidget(captionFor(QStringLiteral("每本份数"), m_copies));
    range->addWidget(m_copies);
    range->addSpacing(12);
    range->addWidget(captionFor(QStringLiteral("备注"), m_remark));
    range->addWidget(m_remark, 1);
    auto *panel = new QVBoxLayout(this);
    panel->addLayout(numbers);
    panel->addLayout(range);
    // The filter screens keys only in the two receipt numbers; for the copies box it only reacts
    // to leaving it.
    for (QLineEdit *box : {m_copies, m_startNumber, m_endNumber}) {
        box->installEventFilter(this);
    }
}

void BookEditPanel::addButtons(QLayout *buttons)
{
    // The cast holds because the constructor set a QVBoxLayout on this panel; the buttons become a
    // third row under the two field rows.
    static_cast<QVBoxLayout *>(layout())->addLayout(buttons);
}

BookEntry BookEditPanel::entry() const
{
    BookEntry e;
    e.number = m_bookNumber->text();
    e.copies = m_copies->text();
    e.start = m_startNumber->text();
    e.end = m_endNumber->text();
    e.date = m_date->date();
    e.remark = m_remark->text();
    // machineChosen is true even for "[无]" at index 0; only index -1 (after clearFields, or with
    // an empty list) counts as no choice, while machine is empty in both cases.
    e.machineChosen = m_machineList->currentIndex() >= 0;
    e.machine = machineCode();
    return e;
}

bool BookEditPanel::autoNumbering() const
{
    return m_autoNumber->isChecked();
}

QString BookEditPanel::bookNumber() const
{
    return m_bookNumber->text();
}

void BookEditPanel::setBookNumber(const QString &number)
{
    m_bookNumber->setText(number);
}

QString BookEditPanel::machineCode() const
{
    // Index 0 is "[无]" and -1 is none, so both give an empty code; any other item is read back
    // from its text through codeOfEntry.
    return m_machineList->currentIndex() > 0 ? codeOfEntry(m_machineList->currentText())
                                             : QString();
}

QDate BookEditPanel::date() const
{
    return m_date->date();
}

QString BookEditPanel::copies() const
{
    return m_copies->text();
}

QString BookEditPanel::startNumber() const
{
    return m_startNumber->text();
}

bool BookEditPanel::machineListOpen() const
{
    return m_machineList->isEnabled();
}

void BookEditPanel::setMachines(const std::vector<StockInMachine> &machines)
{
    m_machineList->clear();
    // "[无]" is always item 0 here, which machineCode, chooseMachine and openMachineListFor rely
    // on.
    m_machineList->addItem(QStringLiteral("[无]"));
    for (const StockInMachine &m : machines) {
        m_machineList->addItem(m.itemText());
    }
    m_machineList->setCurrentIndex(0);
}

void BookEditPanel::openMachineListFor(const StockInType &type)
{
    if (type.taxControlled) {
        m_machineList->setEnabled(true);
    } else {
        m_machineList->setEnabled(false);
        // A closed list falls back to "[无]"; a list with no items at all gets no choice.
        m_machineList->setCurrentIndex(m_machineList->count() > 0 ? 0 : -1);
    }
}

void BookEditPanel::chooseMachine(const QString &number)
{
    // Starts at 1 so "[无]" is never matched; when no item has the number, the current choice is
    // left as it was.
    for (int m = 1; m < m_machineList->count(); ++m) {
        if (codeOfEntry(m_machineList->itemText(m)) == number) {
            m_machineList->setCurrentIndex(m);
            return;
        }
    }
}

void BookEditPanel::showType(const StockInType &type, const QDate &today)
{
    // The automatic mark is read-only so it cannot be edited into a real number; with manual
    // numbering the field is emptied for typing.
    if (m_autoNumber->isChecked()) {
        m_bookNumber->setText(kAutoBookNumber);
        m_bookNumber->setReadOnly(true);
    } else {
        m_bookNumber->clear();
        m_bookNumber->setReadOnly(false);
    }
    m_copies->setText(QString::number(type.copies));
    m_startNumber->clear();
    m_endNumber->clear();
    m_date->setDate(today);
    openMachineListFor(type);
}

void BookEditPanel::startNewBook(const StockInType &type, const QString &typedNumber,
                                 const QDate &today)
{
    m_copies->setText(QString::number(type.copies));
    // The type may have been chosen with the keys, which is no click on it.
    openMachineListFor(type);
    // With automatic numbering the focus goes to the machine list when the type opened it,
    // otherwise to the copies; with manual numbering it goes to the number box with its text
    // selected, so typing replaces it.
    if (m_autoNumber->isChecked()) {
        m_bookNumber->setText(kAutoBookNumber);
        m_bookNumber->setReadOnly(true);
        (m_machineList->isEnabled() ? static_cast<QWidget *>(m_machineList) : m_copies)->setFocus();
    } else {
        if (!typedNumber.isEmpty()) {
            m_bookNumber->setText(typedNumber);
        }
        m_bookNumber->setReadOnly(false);
        m_bookNumber->setFocus();
        m_bookNumber->selectAll();
    }
    // The receipt after the last end number shown, eight digits.
    const qint64 next = ReceiptNumberValue(m_endNumber->text()).value_or(0) + 1;
    // When ReceiptNumberValue gives no value for the last end number, next is 0 + 1 and the start
    // shows as 00000001.
    m_startNumber->setText(formatWithPattern(next, QStringLiteral("00000000")));
    // The end is cleared so that leaving the copies or the start number proposes it afresh from
    // the new start.
    m_endNumber->clear();
    m_remark->clear();
    m_date->setDate(today);
}

void BookEditPanel::showBook(const BookListRow &book, const QDate &today)
{
    m_bookNumber->setText(book.bookNumber);
    // A listed book keeps its number fixed, while its copies stay editable.
    m_bookNumber->setReadOnly(true);
    m_copies->setText(book.copies);
    m_copies->setReadOnly(false);
    m_startNumber->setText(book.start);
    m_endNumber->setText(book.end);
    // Only the first ten characters are parsed as an ISO date, so any time stored after the date
    // is ignored; an unreadable date shows today instead.
    const QDate day = QDate::fromString(book.stockInDate.left(10), Qt::ISODate);
    m_date->setDate(day.isValid() ? day : today);
    m_remark->setText(book.remark);
}

void BookEditPanel::clearFields()
{
    for (QLineEdit *box : {m_bookNumber, m_copies, m_startNumber, m_endNumber, m_remark}) {
        box->clear();
    }
    // -1 chooses nothing rather than "[无]", so entry() then reports machineChosen as false.
    m_machineList->setCurrentIndex(-1);
}

void BookEditPanel::focusField(BookField field)
{
    switch (field) {
    case BookField::Number:
        m_bookNumber->setFocus();
        m_bookNumber->selectAll();
        break;
    case BookField::Copies:
        m_copies->setFocus();
        break;
    case BookField::Start:
        m_startNumber->setFocus();
        break;
    case BookField::End:
        m_endNumber->setFocus();
        break;
    case BookField::Machine:
        m_machineList->setFocus();
        break;
    case BookField::Type:
    case BookField::None:
        break;
    }
}

void BookEditPanel::proposeEndNumber()
{
    // An empty proposal leaves whatever end number is already there.
    const QString end = ProposeEndNumber(m_startNumber->text(), m_copies->text());
    if (!end.isEmpty()) {
        m_endNumber->setText(end);
    }
}

bool BookEditPanel::numberKey(QWidget *next, int key, const QString &text)
{
    // Enter moves the focus on and is not passed to the box; false tells the filter to discard the
    // key.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        next->setFocus();
        return false;
    }
    // Editing and navigation keys, and keys that carry no text such as arrows, pass through
    // untouched.
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Tab ||
        key == Qt::Key_Backtab || key == Qt::Key_Escape || text.isEmpty()) {
        return true;
    }
    // Only a single ASCII digit is accepted; any other character, full-width digits included, is
    // refused with a message.
    if (text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9')) {
        return true;
    }
    m_prompter.message(QStringLiteral("只能输入数字"), {}, MsgIcon::None);
    return false;
}

bool BookEditPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_startNumber || watched == m_endNumber)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Shortcuts (copy, paste, select all) are not typed characters.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
            return false;
        }
        // Enter goes on from the start to the end number, and from there to the date.
        QWidget *next = watched == m_startNumber ? static_cast<QWidget *>(m_endNumber) : m_date;
        // numberKey's false becomes true here, which consumes the key so the box never sees it.
        return !numberKey(next, key->key(), key->text());
    }
    // FocusOut is not consumed: the proposal runs and the event still reaches the box.
    if (event->type() == QEvent::FocusOut && (watched == m_copies || watched == m_startNumber)) {
        proposeEndNumber();
    }
    return QGroupBox::eventFilter(watched, event);
}

} // namespace fin
