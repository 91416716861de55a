#include "PaymentPosting.h"

#include "BankFiles.h"
#include "app/MenuRights.h"
#include "platform/db/RecordNumbers.h"
#include "platform/db/SavedProbeRead.h"

#include <QHash>
#include <QSet>

namespace fin {

namespace {

const QString kPaymentRight = QStringLiteral("报销支付确认");

QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// The forms of a sheet generated from the form's allocation sheet.
const QString kAllocatedForms =
    QStringLiteral("报销单编号 IN (SELECT d.报销单编号 FROM 分摊单明细表 d INNER JOIN 分摊单表 s"
                   " ON s.分摊单编号 = d.分摊单编号 WHERE s.报销单ID = ?)");

// A text stored as text even when it is empty.
QVariant textNotNull(const QString &text)
{
    return text.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(text);
}

// What read gives; an amount that does not fit names the form.
template<typename Read> auto namingForm(const QString &formNumber, Read read)
{
    try {
        return read();
    } catch (const AmountError &e) {
        throw AmountError(QStringLiteral("报销单 %1：").arg(formNumber) + e.text());
    }
}

} // namespace

void requirePaymentRight(Database &db, const CashierContext &cashier)
{
    if (cashier.maintenanceUser) {
        return;
    }
    bool allowed = false;
    for (const MenuRight &right : readMenuRights(db, cashier.postCode)) {
        if (right.formName == kPaymentRight) {
            allowed = right.enabled;
        }
    }
    if (!allowed) {
        throw NoPaymentRight();
    }
}

QString slipNumber(PayMethod method, int year, qint64 serial)
{
    return formatRecordNumber(payMethodInfo(method).slipWord + QLatin1Char('-'),
                              QString::number(year) + QLatin1Char('-'), serial, 5);
}

QString voucherNumber(const QDate &month, qint64 serial)
{
    return formatRecordNumber(QStringLiteral("o"), month.toString(QStringLiteral("yyyyMM")), serial,
                              6);
}

namespace {

// A form being paid, as postPayment reads it: each value as stored.
struct FormToPay
{
    QVariant number;     // 报销单编号
    QVariant type;       // 报销单类型
    QVariant voucherNo;  // 凭证编号
    QVariant claimant;   // 报销人
    QVariant cardBank;   // 发卡银行
    QVariant card;       // 银行卡号
    QVariant payeeUnit;  // 对方单位名称
    QVariant payeeBank;  // 对方银行
    QVariant payeeCard;  // 对方帐号
    QVariant account;    // the department's 帐号
    QVariant department; // the department's 职能部门名称
};

const QString kFormsToPay = QStringLiteral(
    "SELECT f.报销单ID, f.报销单编号, f.报销单类型, f.凭证编号, f.报销人, f.发卡银行, f.银行卡号,"
    " f.对方单位名称, f.对方银行, f.对方帐号, d.帐号, d.职能部门名称"
    " FROM 报销单表 f LEFT JOIN 职能部门new d ON d.职能部门编号 = f.部门代号"
    " WHERE f.报销单ID IN (%1)");

FormToPay formToPay(const RowCursor &q)
{
    return {q.value(1), q.value(2), q.value(3), q.value(4),  q.value(5), q.value(6),
            q.value(7), q.value(8), q.value(9), q.value(10), q.value(11)};
}

// The slip line a form becomes, as its bank file reads it: the texts the line
// copies by method, the department's account and name.
SlipLine bankLineOf(PayMethod method, const FormToPay &form)
{
    SlipLine line;
    line.formNumber = variantToText(form.number);
    line.voucherNo = form.voucherNo;
    switch (method) {
    case PayMethod::Cash:
        line.bank = form.cardBank;
        line.card = form.card;
        line.name = form.claimant;
        break;
    case PayMethod::Cheque:
        line.unit = form.payeeUnit;
        break;
    case PayMethod::Online:
        line.bank = form.payeeBank;
        line.card = form.payeeCard;
        line.unit = form.payeeUnit;
        break;
    }
    line.account = form.account;
    line.department = form.department;
    return line;
}

// Text or Null, as the slip line stores a copied text.
QVariant copiedText(const QVariant &value)
{
    return textOrNull(variantToText(value));
}

// The slip's serial and number: the next serial of the method's year, moved
// on past a number already taken.
void numberSlip(Database &db, PayMethod method, int year, PostedSlip &slip)
{
    slip.serial =
        nextSerial(db, QStringLiteral("报销支付确认单"), QStringLiteral("流水号"),
                   QStringLiteral("支付方式 = ? AND 支付日期 >= ? AND 支付日期 < ?"),
                   {payMethodInfo(method).slipWord, QDateTime(QDate(year, 1, 1), QTime(0, 0)),
                    QDateTime(QDate(year + 1, 1, 1), QTime(0, 0))});
    while (db.exists(QStringLiteral("SELECT 1 FROM 报销支付确认单 WHERE 报销支付单编号 = ?"),
                     {slipNumber(method, year, slip.serial)})) {
        ++slip.serial;
    }
    slip.number = slipNumber(method, year, slip.serial);
}

// The forms to pay as stored, the sums of their lines' amounts and taxes, and
// which of them have an allocation sheet.
struct FormsToPay
{
    QHash<qint64, FormToPay> forms;
    // The same forms as read with a further department of their code (one that
    // shares it), whose account and name their bank file may write too.
    QMultiHash<qint64, FormToPay> withOtherDepartments;
    QHash<qint64, std::pair<MoneySum, MoneySum>> lineSums;
    QSet<qint64> withSheet;
};

// Reads the forms to pay, a chunk of ids at a time.
FormsToPay readFormsToPay(Database &db, const QList<qint64> &formIds)
{
    FormsToPay read;
    for (qsizetype from = 0; from < formIds.size(); from += 200) {
        const QList<qint64> chunk = formIds.mid(from, 200);
        QVariantList ids;
        for (qint64 id : chunk) {
            ids << id;
        }
        const QString marks = placeholderList(chunk.size());
        RowCursor f = db.query(kFormsToPay.arg(marks), ids);
        while (f.next()) {
            const qint64 id = f.value(0).toLongLong();
            if (read.forms.contains(id)) {
                read.withOtherDepartments.insert(id, formToPay(f));
            } else {
                read.forms.insert(id, formToPay(f));
            }
        }
        // The lines' amounts, each in whole cents as the form's detail shows
        // it, added here.
        RowCursor m = db.query(
            QStringLiteral("SELECT 报销单ID, 金额, 税额 FROM 报销单明细 WHERE 报销单ID IN (%1)")
                .arg(marks),
            ids);
        while (m.next()) {
            auto &[amount, tax] = read.lineSums[m.value(0).toLongLong()];
            amount.addInCents(m.value(1));
            tax.addInCents(m.value(2));
        }
        RowCursor sheets = db.query(
            QStringLiteral("SELECT 报销单ID FROM 分摊单表 WHERE 报销单ID IN (%1)").arg(marks), ids);
        while (sheets.next()) {
            read.withSheet.insert(sheets.value(0).toLongLong());
        }
    }
    return read;
}

// Every text the slip's line copies, and the department's that its bank file
// adds, must go into that file: checked before anything is written. A form
// that was not read is no longer there to pay.
void checkBankTexts(PayMethod method, const QList<qint64> &formIds, const FormsToPay &read)
{
    for (qint64 id : formIds) {
        if (!read.forms.contains(id)) {
            throw FormNoLongerPending(QString::number(id));
        }
        checkBankFields(method, bankLineOf(method, read.forms.value(id)));
        for (auto it = read.withOtherDepartments.constFind(id);
             it != read.withOtherDepartments.cend() && it.key() == id; ++it) {
            checkBankFields(method, bankLineOf(method, it.value()));
        }
    }
}

// Stamps a form with the slip and the day of confirmation while it is still
// pending (for cash and online, numbered too); else the posting stops with
// FormNoLongerPending.
void markFormPaid(Database &db, PayMethod method, const QString &slip, const QDateTime &confirmed,
                  qint64 id, const QString &formNumber)
{
    QString guard = QStringLiteral(
        "UPDATE 报销单表 SET 报销支付单编号 = ?, 财务支付确认日期 = ? WHERE 报销单ID = ?"
        " AND 报销支付单编号 IS NULL AND 财务支付确认日期 IS NULL AND 出纳退回 = 0");
    if (method != PayMethod::Cheque) {
        // An empty text is no number, as the list shows it.
        guard += QStringLiteral(" AND 凭证编号 IS NOT NULL AND 凭证编号 <> ''");
    }
    if (db.execute(guard, {slip, confirmed, id}) != 1) {
        throw FormNoLongerPending(formNumber);
    }
}

// Throws the AmountError Money::toVariant throws for an amount no money
// column keeps exactly; called for that refusal alone, before anything is
// written.
void refuseUnlessAMoneyColumnHolds(Money amount)
{
    (void)amount.toVariant();
}

// What the list showed as 合计金额: the sums of the lines' amounts and taxes
// in whole cents. A form whose amounts cannot be read, whose amount or tax is
// not what the list showed, whose total no money column keeps exactly, or whose
// total is below zero, is refused by name and nothing is posted. A total of zero is paid (a cash
// form without lines is).
Money formTotal(const QString &formNumber, const std::pair<MoneySum, MoneySum> &sums,
                const ListedForm &listed)
{
    const auto &[amounts, taxes] = sums;
    return namingForm(formNumber, [&] {
        const Money amount = amounts.value().roundedToCents();
        const Money tax = taxes.value().roundedToCents();
        const Money total = amount + tax;
        if (total < Money()) {
            throw AmountError(QStringLiteral("合计金额 %1 小于零，不能支付，本次支付没有保存。")
                                  .arg(total.toText()));
        }
        refuseUnlessAMoneyColumnHolds(total);
        if (amount != listed.amount.roundedToCents() || tax != listed.tax.roundedToCents()) {
            throw FormChangedSinceListed(
                formNumber,
                QStringLiteral("本次支付没有保存：报销单 %1 在列表中是金额 %2、税额 %3，"
                               "现存金额 %4、税额 %5，列出后已被改动，请刷新后再支付。")
                    .arg(formNumber, listed.amount.roundedToCents().toText(),
                         listed.tax.roundedToCents().toText(), amount.toText(), tax.toText()));
        }
        return total;
    });
}

// A form whose payee texts (those its row showed, as its slip line copies them)
// are no longer as listed is refused by name: it is paid only to the payee and
// account the cashier saw.
void requirePayeeAsListed(PayMethod method, const QString &formNumber, const FormToPay &form,
                          const ListedForm &listed)
{
    if (!listed.payee) {
        return;
    }
    struct Field
    {
        const char *name;
        QString shown;
        QVariant stored;
    };
    std::vector<Field> fields;
    switch (method) {
    case PayMethod::Cash:
        fields = {{"报销人", listed.payee->name, form.claimant},
                  {"发卡银行", listed.payee->bank, form.cardBank},
                  {"银行卡号", listed.payee->account, form.card}};
        break;
    case PayMethod::Cheque:
        fields = {{"对方单位名称", listed.payee->name, form.payeeUnit}};
        break;
    case PayMethod::Online:
        fields = {{"对方单位名称", listed.payee->name, form.payeeUnit},
                  {"对方银行", listed.payee->bank, form.payeeBank},
                  {"对方帐号", listed.payee->account, form.payeeCard}};
        break;
    }
    for (const Field &f : fields) {
        const QString now = variantToText(f.stored);
        if (now != f.shown) {
            const auto quoted = [](const QString &text) {
                return text.isEmpty() ? QStringLiteral("（空）") : QStringLiteral("“%1”").arg(text);
            };
            throw FormChangedSinceListed(
                formNumber,
                QStringLiteral("本次支付没有保存：报销单 %1 在列表中%2是%3，现存%2%4，"
                               "列出后已被改动，请刷新后再支付。")
                    .arg(formNumber, QString::fromUtf8(f.name), quoted(f.shown), quoted(now)));
        }
    }
}

// The form's line of the slip (报销支付确认清单), in the columns of
// kSlipLineColumns: the texts its method copies and the amount paid.
QVariantList slipLineRow(PayMethod method, const QString &slip, const FormToPay &form, Money amount)
{
    const QVariant voucher = copiedText(form.voucherNo);
    const QVariant null(QMetaType::fromType<QString>());
    switch (method) {
    case PayMethod::Cash:
        return {slip,
                voucher,
                copiedText(form.cardBank),
                copiedText(form.card),
                textNotNull(variantToText(form.claimant)),
                null,
                amount.toVariant()};
    case PayMethod::Cheque:
        return {slip, voucher, null, null, null, copiedText(form.payeeUnit), amount.toVariant()};
    case PayMethod::Online:
        return {slip,
                voucher,
                copiedText(form.payeeBank),
                copiedText(form.payeeCard),
                null,
                textNotNull(variantToText(form.payeeUnit)),
                amount.toVariant()};
    }
    return {};
}

const QStringList kSlipLineColumns{QStringLiteral("报销支付单编号"),
                                   QStringLiteral("凭证编号"),
                                   QStringLiteral("银行"),
                                   QStringLiteral("卡号"),
                                   QStringLiteral("姓名"),
                                   QStringLiteral("单位"),
                                   QStringLiteral("金额")};

// What a paid form carries with it: a "合同付款" form's contract payment
// record, and the unpaid forms generated from its allocation sheet.
void markWhatFollowsTheForm(Database &db, const QString &slip, const QDateTime &confirmed,
                            qint64 id, const FormToPay &form, bool withSheet)
{
    if (variantToText(form.type) == QStringLiteral("合同付款")) {
        db.execute(QStringLiteral("UPDATE 合同付款记录 SET 支付确认单编号 = ? WHERE 凭证编号 = ?"),
                   {slip, variantToText(form.number)});
    }
    if (withSheet) {
        db.execute(
            QStringLiteral("UPDATE 报销单表 SET 报销支付单编号 = ?, 财务支付确认日期 = ?"
                           " WHERE 报销支付单编号 IS NULL AND 财务支付确认日期 IS NULL AND ") +
                kAllocatedForms,
            {slip, confirmed, id});
    }
}

// Writes the slip's lines and the slip itself.
void insertSlip(Database &db, const CashierContext &cashier, PayMethod method,
                const QDateTime &paymentTime, const std::vector<QVariantList> &lines,
                PostedSlip &slip)
{
    db.insertRows(QStringLiteral("报销支付确认清单"), kSlipLineColumns, lines);
    slip.lines = static_cast<int>(lines.size());
    db.execute(
        QStringLiteral("INSERT INTO 报销支付确认单 (报销支付单编号, 流水号, 支付日期, 确认人,"
                       " 支付方式, 金额) VALUES (?, ?, ?, ?, ?, ?)"),
        {slip.number, slip.serial, paymentTime, cashier.userName, payMethodInfo(method).slipWord,
         slip.total.toVariant()});
}

} // namespace

PostedSlip postPayment(Database &db, const CashierContext &cashier, PayMethod method,
                       const std::vector<ListedForm> &forms, const QDateTime &paymentTime,
                       const QDate &today)
{
    if (forms.empty()) {
        throw NoFormToPay();
    }
    // A form given twice (ticked on both rows of a form listed under two
    // departments of its code) is paid once, on one line of the slip.
    QList<qint64> ids;
    QHash<qint64, ListedForm> listed;
    for (const ListedForm &form : forms) {
        if (!listed.contains(form.id)) {
            listed.insert(form.id, form);
            ids << form.id;
        }
    }
    PostedSlip slip;
    const QDateTime confirmed(today, QTime(0, 0));
    // Its forms are marked paid by its number in its transaction: one tells.
    const SavedProbe stored = [&](Database &d) {
        return d.exists(QStringLiteral("SELECT 1 FROM 报销单表%1 WHERE 报销单ID = ?"
                                       " AND 报销支付单编号 = ?")
                            .arg(lockingRead(d)),
                        {ids.first(), slip.number});
    };
    runPosting(db, stored, [&] {
        requirePaymentRight(db, cashier);
        slip = PostedSlip{};
        numberSlip(db, method, paymentTime.date().year(), slip);
        FormsToPay read = readFormsToPay(db, ids);
        checkBankTexts(method, ids, read);
        std::vector<QVariantList> lines;
        for (qint64 id : ids) {
            const FormToPay form = read.forms.value(id);
            const QString formNumber = variantToText(form.number);
            markFormPaid(db, method, slip.number, confirmed, id, formNumber);
            const Money amount = formTotal(formNumber, read.lineSums[id], listed.value(id));
            requirePayeeAsListed(method, formNumber, form, listed.value(id));
            slip.total += amount;
            lines.push_back(slipLineRow(method, slip.number, form, amount));
            markWhatFollowsTheForm(db, slip.number, confirmed, id, form,
                                   read.withSheet.contains(id));
        }
        insertSlip(db, cashier, method, paymentTime, lines, slip);
    });
    return slip;
}

std::vector<NumberedForm> numberVouchers(Database &db, const CashierContext &cashier,
                                         const QList<qint64> &formIds, const QDate &today)
{
    std::vector<NumberedForm> out;
    runPosting(db, [&] {
        out.clear();
        requirePaymentRight(db, cashier);
        qint64 serial = nextSerial(db, QStringLiteral("报销单表"), QStringLiteral("凭证流水号"));
        for (qint64 id : formIds) {
            while (db.exists(QStringLiteral("SELECT 1 FROM 报销单表 WHERE 凭证编号 = ?"),
                             {voucherNumber(today, serial)})) {
                ++serial;
            }
            const QString number = voucherNumber(today, serial);
            // A form another desk numbered meanwhile keeps its number; an
            // empty text is none, as the list shows it.
            if (db.execute(QStringLiteral("UPDATE 报销单表 SET 凭证编号 = ?, 凭证流水号 = ?"
                                          " WHERE 报销单ID = ?"
                                          " AND (凭证编号 IS NULL OR 凭证编号 = '')"),
                           {number, serial, id}) == 1) {
                out.push_back({id, number, true});
                ++serial;
            } else {
                out.push_back(
                    {id,
                     variantToText(db.scalar(
                         QStringLiteral("SELECT 凭证编号 FROM 报销单表 WHERE 报销单ID = ?"), {id})),
                     false});
            }
        }
    });
    return out;
}

} // namespace fin
