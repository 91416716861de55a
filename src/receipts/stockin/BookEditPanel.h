#pragma once

#include "platform/base/Prompter.h"
#include "receipts/stockin/StockIn.h"

#include <QGroupBox>

#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLayout;
class QLineEdit;

namespace fin {

// The stock-in window's book panel: the number of the book (or its automatic
// numbering), its machine, copies, receipt range, stock-in date and remark.
// The receipt numbers take digits only; leaving the copies or the start number
// proposes the end number.
class BookEditPanel : public QGroupBox
{
    Q_OBJECT

public:
    BookEditPanel(Prompter &prompter, const QDate &today, QWidget *parent = nullptr);

    // Puts the window's buttons under the fields.
    void addButtons(QLayout *buttons);

    // The fields of a save; the group and the type are the window's to fill in.
    BookEntry entry() const;
    bool autoNumbering() const;
    QString bookNumber() const;
    void setBookNumber(const QString &number);
    // The machine number chosen; empty for "[无]" or none.
    QString machineCode() const;
    QDate date() const;
    QString copies() const;
    QString startNumber() const;
    bool machineListOpen() const;

    // The machines a book can be given, after "[无]", which is chosen.
    void setMachines(const std::vector<StockInMachine> &machines);
    // Opens the machine list for a tax-controlled type, keeping its choice;
    // "[无]" and closed for any other.
    void openMachineListFor(const StockInType &type);
    // Chooses the machine with this number when the list offers it.
    void chooseMachine(const QString &number);

    // A type chosen: the number (automatic or to type), the type's copies, no
    // range, today.
    void showType(const StockInType &type, const QDate &today);
    // A new book of the type: the automatic mark, or else typedNumber (when one
    // was proposed); the type's copies; the range from the receipt after the
    // last end number shown; today; the focus where typing starts.
    void startNewBook(const StockInType &type, const QString &typedNumber, const QDate &today);
    // A listed book, its number fixed.
    void showBook(const BookListRow &book, const QDate &today);
    // Empties every field and chooses no machine.
    void clearFields();
    // Takes the user to the field a refused save names (not the type).
    void focusField(BookField field);
    // Proposes the end number from the start number and the copies.
    void proposeEndNumber();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A key typed into a receipt number; false discards it. Enter moves to next.
    bool numberKey(QWidget *next, int key, const QString &text);

    Prompter &m_prompter;
    QComboBox *m_machineList = nullptr;
    QLineEdit *m_bookNumber = nullptr;
    QCheckBox *m_autoNumber = nullptr;
    QLineEdit *m_copies = nullptr;
    QLineEdit *m_startNumber = nullptr;
    QLineEdit *m_endNumber = nullptr;
    QDateEdit *m_date = nullptr;
    QLineEdit *m_remark = nullptr;
};

} // namespace fin
