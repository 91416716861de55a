#pragma once

#include "PaymentDesk.h"
#include "app/Session.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace fin {

// A text the bank's code page (GBK) cannot hold; names the slip line.
class NotInCodePage : public std::runtime_error
{
public:
    explicit NotInCodePage(QString text)
        : std::runtime_error("text outside GBK")
        , m_text(std::move(text))
    {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// A value that would change a bank file's layout: the cash and online files'
// field separator "|", a line break or another control character would let the
// bank read more records or fields than the slip holds. Names the form, the
// slip's line (counted from 1, by line id) and the field.
class UnsafeBankText : public std::runtime_error
{
public:
    UnsafeBankText(QString form, int line, QString field, QChar character);
    const QString &form() const { return m_form; }
    int line() const { return m_line; }
    const QString &field() const { return m_field; }
    QChar character() const { return m_character; }
    // The user's message.
    QString text() const;

private:
    QString m_form;
    int m_line;
    QString m_field;
    QChar m_character;
};

// One line of a slip with the account and name of its form's department: each
// line meets at most one form (the lowest 报销单ID holding its voucher number),
// so no line is dropped or counted twice. By line id.
struct SlipLine
{
    qint64 id = 0;
    int position = 0;   // 1 for the slip's first line
    QString formNumber; // 报销单编号 of its form, empty when none
    QVariant voucherNo, bank, card, name, unit, cheque, account, department, purpose;
    QVariant amount;
};
std::vector<SlipLine> slipLines(Database &db, const QString &slip);

// The bytes of a slip's bank file, as the bank's program reads them: GBK, no
// byte-order mark, CR LF after every line. Cash and online files hold one record
// per group of equal payees; each line of the slip counts once, joined to at most
// one form (the lowest 报销单ID with its voucher number). The cheque list holds
// the slip's lines by line id. A value written into a record or list line that
// holds a control character, or "|" in the cash and online files, throws
// UnsafeBankText; a text outside GBK throws NotInCodePage.
QByteArray cashFile(Database &db, const QString &slip);
QByteArray onlineFile(Database &db, const QString &slip);
QByteArray chequeList(Database &db, const QString &slip);
QByteArray bankFile(Database &db, PayMethod method, const QString &slip);

// Columns a text takes in a fixed-width font: its GBK bytes (a Chinese character
// two). Throws NotInCodePage.
int gbkColumns(const QString &text);

// Writes the file <folder>/<prefix>_<stamp>_<slip>.TXT in one piece, readable by
// its owner only, and returns its path. Throws std::runtime_error with the
// file's name when it cannot be written (no partial file is left).
QString writeBankFile(const QString &folder, PayMethod method, const QString &stamp,
                      const QString &slip, const QByteArray &bytes);

// Writes the slip's bank file into the program's data folder and opens it; a
// value refused by the layout, a text outside GBK or a failed write is shown and
// nothing is written. Returns the path, empty on failure.
QString saveBankFile(Session &session, PayMethod method, const QString &stamp, const QString &slip);

} // namespace fin
