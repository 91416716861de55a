// The bank files of a payment slip: which texts a bank's file can hold, and writing a slip's file
// in the bank's code page.
#pragma once

#include "PayMethod.h"
#include "app/Session.h"
#include "platform/db/Database.h"

#include <QByteArray>
#include <QString>

#include <optional>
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

// What keeps a text out of a field of a bank file, where the bank's program
// would read more records or fields than the slip holds, or cannot read it.
enum class BankTextFlaw {
    Control,       // a line break, tab or other control character
    Separator,     // "|" in a file of "|"-separated fields
    SeparatorByte, // a character whose GBK bytes hold the byte of "|" (妡 is 8A 7C)
    NotInGbk,      // a character the bank's code page cannot hold (U+2028, U+202E, emoji)
};
struct BankTextFault
{
    BankTextFlaw flaw;
    QString character; // the character itself (two code units beyond U+FFFF)
};

// The first character of text that a field of a bank file cannot hold, or none.
// separated: the field stands in a file of "|"-separated fields (the cash and
// online files), where "|" and the characters whose GBK bytes hold it are
// refused too; the cheque list places its fields by column. The one rule of
// what goes into a bank file: the payment checks every text it copies into the
// slip with it, and the file writers every value they write.
std::optional<BankTextFault> bankTextFault(const QString &text, bool separated);

// A value its bank file cannot hold (see bankTextFault). Names the form, the
// field and the character, and the slip's line (counted from 1, by line id) when
// the slip is stored; line 0 when the payment refused it before writing anything.
class UnsafeBankText : public std::runtime_error
{
public:
    UnsafeBankText(QString form, int line, QString field, BankTextFault fault);
    const QString &form() const { return m_form; }
    int line() const { return m_line; }
    const QString &field() const { return m_field; }
    BankTextFlaw flaw() const { return m_fault.flaw; }
    const QString &character() const { return m_fault.character; }
    // The user's message: why the file was not written, or, at the payment, why
    // nothing was paid.
    QString text() const;

private:
    QString m_form;
    int m_line;
    QString m_field;
    BankTextFault m_fault;
};

// One line of a slip with the account and name of its form's department: each
// line meets at most one form (the lowest 报销单ID holding its voucher number),
// and one row however many departments share its form's code, so no line is
// dropped or counted twice. By line id.
struct SlipLine
{
    qint64 id = 0;
    int position = 0;   // 1 for the slip's first line
    QString formNumber; // 报销单编号 of its form, empty when none
    QVariant voucherNo, bank, card, name, unit, cheque, account, department, purpose;
    QVariant amount;
    // A department's name and account as stored.
    struct Department
    {
        QVariant name;
        QVariant account;
    };
    // Where several departments share the form's code (职能部门new has no key)
    // and differ in name or account: the code and each of them, by name; empty
    // otherwise. account then holds what they agree on (null where they
    // differ), department their names joined by "、" where those differ.
    QString departmentCode;
    std::vector<Department> departmentsOfCode;
};
std::vector<SlipLine> slipLines(Database &db, const QString &slip);

// A line whose form's department code names departments that differ in what
// the method's bank file writes of them (the cash file: 帐号; the online file:
// 部门名称 and 帐号): the file cannot tell which pays. Names the form, the line,
// the code and each department with its account.
class DepartmentOfLineUnclear : public std::runtime_error
{
public:
    explicit DepartmentOfLineUnclear(const QString &text)
        : std::runtime_error(text.toStdString())
        , m_text(text)
    {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// Throws DepartmentOfLineUnclear where the line's departments differ in what
// the method's file writes (the cheque list writes neither).
void requireOneDepartment(PayMethod method, const SlipLine &line);
// Lines of a slip that are not every line it stores: fewer or more than the
// server counts (a list read short when the link to the database broke, or a
// slip changed meanwhile), or amounts that, as stored, do not add up to the
// total the slip stores. No file is written from them.
class SlipNotWhole : public std::runtime_error
{
public:
    explicit SlipNotWhole(const QString &text)
        : std::runtime_error(text.toStdString())
        , m_text(text)
    {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// Throws SlipNotWhole, naming the slip and what it stores against what was
// read, unless lines, read from the slip just now, are as many as the server
// counts and (where the slip stores its total) add up, as stored, to exactly that
// total: lines of 100.005 + 100.005 meet a total of 200.01, and the file then
// writes each in cents.
void requireWholeSlip(Database &db, const QString &slip, const std::vector<SlipLine> &lines);

// The form a line names: its form's 报销单编号, else its own 凭证编号.
QString formOfLine(const SlipLine &line);

// Checks every value the method's bank file writes for the line (cash: 部门帐号,
// 卡号, 姓名; online: 部门名称, 部门帐号, 卡号, 单位, 银行; cheque: 单位, 用途)
// with bankTextFault; throws UnsafeBankText naming the first that it cannot hold.
void checkBankFields(PayMethod method, const SlipLine &line);

// The bytes of a slip's bank file, as the bank's program reads them: GBK, no
// byte-order mark, CR LF after every line. Cash and online files hold one record
// per group of equal payees; each line of the slip counts once, joined to at most
// one form (the lowest 报销单ID with its voucher number). The cheque list holds
// the slip's lines by line id. A line holding a value its file cannot hold
// (checkBankFields) throws UnsafeBankText, and one whose amount cannot be read or
// is below zero throws AmountError naming the form and the line, before a byte
// is built: no bank file holds a negative amount. Lines that are not every line
// of the slip (requireWholeSlip) throw SlipNotWhole.
QByteArray cashFile(Database &db, const QString &slip);
QByteArray onlineFile(Database &db, const QString &slip);
QByteArray chequeList(Database &db, const QString &slip);
QByteArray bankFile(Database &db, PayMethod method, const QString &slip);

// What the cashier is told once a slip's file is written whose total, each line
// written in whole cents, is not the slip's stored total in cents (lines of
// 100.005 + 100.005 under a total of 200.01 write 200.02): the slip, both totals
// and the difference. Empty when they agree or the slip stores no total.
QString bankFileTotalNote(Database &db, const QString &slip);

// Columns a text takes in a fixed-width font: its GBK bytes (a Chinese character
// two). Throws NotInCodePage.
int gbkColumns(const QString &text);

// Writes the file <folder>/<prefix>_<stamp>_<slip>.TXT in one piece, readable by
// its owner only, and returns its path. Throws std::runtime_error with the
// file's name when it cannot be written (no partial file is left).
QString writeBankFile(const QString &folder, PayMethod method, const QString &stamp,
                      const QString &slip, const QByteArray &bytes);

// Writes the slip's bank file into the program's data folder and opens it; a
// value refused by the layout, an amount refused, a text outside GBK or a
// failed write, or lines that are not the whole slip, is shown and nothing is
// written. Returns the path, empty on failure.
QString saveBankFile(Session &session, PayMethod method, const QString &stamp, const QString &slip);

} // namespace fin
