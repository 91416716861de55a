/*
 * A Google Test fixture over the demo database that empties every form, line, attachment,
 * allocation and payment-confirmation table before each test, then lets a test build forms and
 * lines with chosen values and read them back. addForm and addLine insert raw rows and return the
 * generated IDs. formValue and count read single values. listedNow sums each form's lines the way
 * a list would. SetUp must run the base setup first, and it returns early when the base has marked
 * the test skipped.
 */
#pragma once

#include "reimbursement/PaymentPosting.h"
#include "reimbursement/PendingList.h"
#include "support/TestDb.h"

#include <QSqlQuery>

namespace fin::test {

// The demo organisation (departments, posts, rights) without the demo forms, and
// helpers that add forms as the suite would.
class ReimbursementTest : public DbTest
{
protected:
    // Returning true makes the base fixture load the demo data; SetUp then clears the form tables
    // that the demo data filled.
    bool loadDemo() const override { return true; }
    void SetUp() override
    {
        DbTest::SetUp();
        // A skipped test has no usable database, so nothing may be deleted.
        if (IsSkipped()) {
            return;
        }
        // Rows that refer to other rows are deleted before the rows they refer to: picture entries
        // before attachment records, confirmation lists before their slips, lines before forms.
        for (const char *table :
             {"报销附件图片", "报销附件", "报销支付确认清单", "报销支付确认单", "分摊单明细表",
              "分摊单表", "合同付款记录", "报销单明细", "报销单表"}) {
            db().execute(QStringLiteral("DELETE FROM ") + QString::fromUtf8(table));
        }
    }

    // Each field has a default that a test only overrides where it matters; addForm stores an
    // empty text as NULL.
    struct Form
    {
        QString number;
        QString method = QStringLiteral("现金");
        QString dept = QStringLiteral("11");
        QDate date = QDate(2024, 1, 10);
        QString type = QStringLiteral("日常报销");
        QString voucher = {};
        bool approved = true;
        int returned = 0;
        QString claimant = QStringLiteral("赵磊");
        QString payee = {};
        QString bank = {};
        QString card = {};
    };

    // The form date is stored at 10:00. An approved form also gets an approval time of 12:00 that
    // day and 审批通过 = 1; an unapproved one gets a typed NULL time and 0. bank and card fill both
    // the claimant's and the counterparty's bank columns. Returns the new 报销单ID.
    qint64 addForm(const Form &f)
    {
        // A null QVariant of QString type, so the driver binds a typed NULL rather than an untyped
        // one.
        const QVariant nullText(QMetaType::fromType<QString>());
        auto text = [&](const QString &s) { return s.isEmpty() ? nullText : QVariant(s); };
        return db().insert(
            QStringLiteral(
                "INSERT INTO 报销单表 (报销单编号, 报销单类型, 部门代号, 付款方式, 报销日期,"
                " 审批日期, 审批通过, 报销人, 发卡银行, 银行卡号, 对方单位名称, 对方银行,"
                " 对方帐号, 凭证编号, 出纳退回) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
            {f.number, f.type, f.dept, f.method, QDateTime(f.date, QTime(10, 0)),
             f.approved ? QVariant(QDateTime(f.date, QTime(12, 0)))
                        : QVariant(QMetaType::fromType<QDateTime>()),
             f.approved ? 1 : 0, text(f.claimant), text(f.bank), text(f.card), text(f.payee),
             text(f.bank), text(f.card), text(f.voucher), f.returned},
            QStringLiteral("报销单ID"));
    }

    // An empty amount or tax is stored as NULL. The summary is NULL only when a null QString is
    // passed; an empty but non-null one is stored as empty text. Amounts go in as text, and the
    // database converts them.
    qint64 addLine(qint64 form, const QString &amount, const QString &tax,
                   const QString &summary = QStringLiteral("办公用品"),
                   const QString &account = QStringLiteral("6602.01"))
    {
        const QVariant nullMoney(QMetaType::fromType<QString>());
        return db().insert(
            QStringLiteral("INSERT INTO 报销单明细 (报销单ID, 科目代号, 摘要, 金额, 税额)"
                           " VALUES (?,?,?,?,?)"),
            {form, account, summary.isNull() ? nullMoney : QVariant(summary),
             amount.isEmpty() ? nullMoney : QVariant(amount),
             tax.isEmpty() ? nullMoney : QVariant(tax)},
            QStringLiteral("ID"));
    }

    QVariant formValue(qint64 id, const QString &column)
    {
        // column is spliced into the SQL unquoted, so it must be a column name of 报销单表.
        return db().scalar(QStringLiteral("SELECT %1 FROM 报销单表 WHERE 报销单ID = ?").arg(column),
                           {id});
    }

    int count(const QString &table)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }

    // The forms as a list read now would show them: each with the sum of its
    // lines' amounts and taxes in whole cents (zero where one cannot be read:
    // the payment refuses that form by name). Read on the fixture's own
    // connection.
    std::vector<ListedForm> listedNow(const QList<qint64> &ids)
    {
        std::vector<ListedForm> out;
        for (qint64 id : ids) {
            MoneySum amount, tax;
            RowCursor q = db().query(
                QStringLiteral("SELECT 金额, 税额 FROM 报销单明细 WHERE 报销单ID = ?"), {id});
            while (q.next()) {
                amount.addInCents(q.value(0));
                tax.addInCents(q.value(1));
            }
            ListedForm form{id, {}, {}, {}};
            // If either sum cannot be read, both amount and tax fall back to a default Money, so
            // an unreadable tax also zeroes the amount.
            try {
                form.amount = amount.value();
                form.tax = tax.value();
            } catch (const AmountError &) {
                form.amount = form.tax = Money();
            }
            out.push_back(form);
        }
        return out;
    }

    CashierContext cashier() const
    {
        return {QStringLiteral("李丽"), QStringLiteral("CW02"), false};
    }
};

} // namespace fin::test
