// The pending forms of a payment method, how the list is read, and a form's lines.
#pragma once

#include "PayMethod.h"
#include "platform/db/Database.h"
#include "platform/rules/Money.h"

#include <QDate>
#include <QString>

#include <memory>
#include <vector>

namespace fin {

// The texts a pending form mostly shares with others of its list, held once
// for all the forms that share them.
struct PendingFormTexts
{
    QString type; // 报销单类型
    QString department;
    // Method's own columns: cash claimant, card bank, card kind, card number;
    // cheque payee; online payee, payee bank, payee account.
    QString payee;
    QString bank;
    QString cardKind;
    QString account;
};

// A form waiting for payment, as the pending lists show it.
struct PendingForm
{
    qint64 id = 0;
    QString number;    // 报销单编号
    QString voucherNo; // 凭证编号, empty when none
    QString summary;   // 摘要 of the first line
    QDate formDate;
    QDate approvalDate;
    Money amount; // Σ 金额 of its lines, each in whole cents
    Money tax;    // Σ 税额 of its lines, each in whole cents
    bool hasLines = false;
    // Empty texts when null.
    std::shared_ptr<const PendingFormTexts> texts;
    // Set when the form cannot be paid: the texts its row shows for 金额, 税额
    // and 合计金额. Where its amounts cannot be read (a stored sum beyond the
    // range, or amount and tax together) 金额 and 税额 show listedAmount's text
    // ("有误：" and the value as stored where one cannot be read) and 合计金额
    // "有误"; where its total to pay is below zero, 合计金额 shows "有误：" and
    // that total. The list's totals leave such a form out (amount and tax are
    // zero), and paying it is refused naming it.
    struct Marked
    {
        QString amount;
        QString tax;
        QString total;
    };
    std::shared_ptr<const Marked> marked;

    const QString &type() const { return shared().type; }
    const QString &department() const { return shared().department; }
    const QString &payee() const { return shared().payee; }
    const QString &bank() const { return shared().bank; }
    const QString &cardKind() const { return shared().cardKind; }
    const QString &account() const { return shared().account; }

    // 合计金额, what the form is paid: its amount and its tax as the list shows
    // them, each in whole cents.
    Money total() const { return amount.roundedToCents() + tax.roundedToCents(); }
    // Cash and online forms are paid only once their voucher is numbered; a
    // cheque is paid without one.
    bool needsVoucherBeforePayment(PayMethod method) const
    {
        return method != PayMethod::Cheque && voucherNo.isEmpty();
    }

private:
    const PendingFormTexts &shared() const
    {
        static const PendingFormTexts none;
        return texts ? *texts : none;
    }
};

// The approved, unpaid, not returned forms of a method (generated allocation
// forms left out), oldest first. department empty: every department. A form
// whose amount, tax or total does not fit, or whose total is below zero, is
// listed marked. A form of total zero is listed and paid as any other. The cash
// and online lists stop at the cut-off day (inclusive); the cheque list has none
// and, like the online list, leaves out forms without lines.
std::vector<PendingForm> loadPendingForms(Database &db, PayMethod method, const QString &department,
                                          const QDate &cutOff);

// Who puts a pending list into its order: the desk where it can (on SQLite and
// PostgreSQL, from the forms read by key), or the engine's ORDER BY.
enum class PendingOrder { Desk, Engine };

// The two statements loadPendingForms reads, with their values: the amounts of
// the pending forms' lines, each as stored (read first and added by the desk),
// and the forms with their first line's 摘要.
// On SQLite and PostgreSQL both come in key order where they can, and the desk
// puts each form into its place in the list by the stored day the lines
// statement gives with the key (linesDay): walking a large table by day would
// land every row on another page, and PostgreSQL would sort a long list on
// disk. Elsewhere, and with PendingOrder::Engine, the forms statement gives
// the list's order.
struct PendingStatements
{
    QString forms;
    QString lines;
    QVariantList params;
    // The lines statement's column of 报销日期 as stored, when the forms come by
    // key: its columns are then the form's key, that day, the line's key (NULL
    // for the one row of a form without lines), 金额 and 税额. -1 when the forms
    // statement gives the list's order and the lines statement the key, 金额
    // and 税额 of each line.
    int linesDay = -1;
    // The days come as PostgreSQL writes them (with linesDay): the desk puts
    // the forms in order only when every day is a plain ISO text, whose bytes
    // order as the engine orders the values.
    bool isoDayTexts = false;
    // The forms statement's column of the key of the form's first line (NULL
    // when it has none), when the cash list comes in the engine's order; -1
    // otherwise.
    int firstLine = -1;
};
PendingStatements pendingStatements(Database &db, PayMethod method, const QString &department,
                                    const QDate &cutOff, PendingOrder order = PendingOrder::Desk);

// One expense line of a form, as the detail pop-up shows it.
struct FormLine
{
    qint64 id = 0;
    QString summary;
    QString accountName;
    // As stored: no value added for NULL (shown blank, counted as 0); a value
    // the desk cannot read marks the line ("有误：" and the value).
    MoneySum amount;
    MoneySum tax;
};
// The lines of a form by line id; a line whose account is unknown is kept.
std::vector<FormLine> loadFormLines(Database &db, qint64 formId);

} // namespace fin
