/*
 * Builds the message-layout upload lines department by department. Paid reimbursement forms not
 * uploaded yet give one debit line per form line, plus a debit line for each nonzero tax. Transfer
 * income vouchers not uploaded yet give one line per voucher line, dated the last day of its
 * month. Duplicate mapping keys and unbalanced transfer vouchers are checked before a department's
 * lines are appended. A refusal ends the listing: listMessageLines catches UploadRefused, clears
 * the lines and tells the prompter. Account names and attachment counts stay cached across
 * departments until prepare() clears them.
 */
#include "MessageLineBuilder.h"

#include "upload/UploadSettings.h"

#include "db/VoucherBalance.h"

#include "platform/base/Prompter.h"
#include "platform/rules/Money.h"

#include <QSet>

namespace fin {

namespace {

const QString AccountMapping = QStringLiteral("财务科目第三方软件对照表");

QString day(const QVariant &v)
{
    // A Null or unreadable day gives an empty cell.
    const QDate d = dayOf(v);
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// The mapping join: with unmapped lines listed, a line without a mapping stays.
QString mappingJoin(bool listUnmapped, const QString &line, const QString &department)
{
    // %2 is the line table's alias and %3 the voucher's department column. With LEFT, a line
    // without a mapping keeps Null outside columns and is later marked unmapped.
    return QStringLiteral(" %1 JOIN 财务科目第三方软件对照表 x ON %2.科目代号 = x.科目代号"
                          " AND %3 = x.MIS部门代号")
        .arg(listUnmapped ? QStringLiteral("LEFT") : QStringLiteral("INNER"), line, department);
}

// A line read twice comes from an account mapped twice for the department.
void refuseRepeatedLines(Database &db, const std::vector<std::pair<qint64, QString>> &lineAccounts,
                         const QString &departmentCode)
{
    // A line ID met a second time means the mapping join matched two rows for its account and
    // department. The refusal names that account, and only repeats trigger it.
    QSet<qint64> seen;
    for (const auto &[lineId, account] : lineAccounts) {
        if (seen.contains(lineId)) {
            refuseDuplicateKey(db, AccountMapping,
                               {QStringLiteral("科目代号"), QStringLiteral("MIS部门代号")},
                               {account, departmentCode});
        }
        seen.insert(lineId);
    }
}

void fillDepartment(QStringList &cells, const UploadDepartment &department,
                    const QVariant &outsideDept, const QVariant &itemId, const QVariant &dealerId)
{
    // The department cell is its code and name joined by a space.
    cells[MessageCol::Department] = department.code + QLatin1Char(' ') + department.name;
    cells[MessageCol::Dealer] = variantToText(dealerId);
    cells[MessageCol::Item] = variantToText(itemId);
    cells[MessageCol::OutsideDepartment] = variantToText(outsideDept);
}

// A transfer voucher goes out only when its lines balance as they are sent,
// in whole cents, and as they are stored (VoucherBalance): the listing is
// refused, naming every such voucher and its two sums, before anything is
// listed. A voucher whose lines were not all listed (accounts without a
// mapping left out) says so, and a line whose amount cannot be read names its
// voucher, its line and its department.
// rows are the transfer lines (voucher ID, number, credit and debit at 0, 2, 6
// and 7).
void refuseUnbalancedTransfers(Database &db, const UploadDepartment &department,
                               const std::vector<QVariantList> &rows)
{
    struct Sums
    {
        qint64 id = 0;
        QString number;
        VoucherBalance balance;
        int lines = 0;
        QString unreadable;
    };
    std::vector<Sums> vouchers;
    // Maps a voucher ID to its place in vouchers, which keeps the order in which vouchers are
    // first met, so the refusal follows the row order.
    QHash<qint64, std::size_t> at;
    for (const QVariantList &r : rows) {
        const qint64 id = r[0].toLongLong();
        auto it = at.constFind(id);
        if (it == at.constEnd()) {
            it = at.insert(id, vouchers.size());
            vouchers.push_back({id, variantToText(r[2]), {}, 0, {}});
        }
        Sums &sums = vouchers[*it];
        // Lines are counted even after an unreadable amount, so the count can be compared with the
        // stored lines.
        ++sums.lines;
        // Only a voucher's first unreadable line is reported; its later amounts are not added.
        if (!sums.unreadable.isEmpty()) {
            continue;
        }
        try {
            // The debit comes first here: column 7 is the debit and column 6 the credit.
            sums.balance.add(r[7], r[6]);
        } catch (const AmountError &e) {
            sums.unreadable = QStringLiteral("（收款部门 %1 %2）科目 %3、摘要“%4”一行的%5")
                                  .arg(department.code, department.name, variantToText(r[4]),
                                       variantToText(r[5]), e.text());
        }
    }
    QStringList refused;
    for (const Sums &v : vouchers) {
        if (!v.unreadable.isEmpty()) {
            refused << QStringLiteral("转帐凭证 %1%2").arg(v.number, v.unreadable);
            continue;
        }
        const QString imbalance = v.balance.uploadImbalance(IncomeVoucherKind::Transfer);
        if (imbalance.isEmpty()) {
            continue;
        }
        // Fewer listed than stored lines means unmapped accounts were left out by the inner join.
        // Example: 5 stored and 3 listed prefix the message with "有 2 行没有列出，列出的行".
        const int stored =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM 收入凭证明细 WHERE 凭证ID = ?"), {v.id})
                .toInt();
        const QString left =
            stored > v.lines ? QStringLiteral("有 %1 行没有列出，列出的行").arg(stored - v.lines)
                             : QString();
        refused << QStringLiteral("转帐凭证 %1 %2%3").arg(v.number, left, imbalance);
    }
    // All vouchers are checked first, so one refusal names every unbalanced or unreadable voucher.
    if (!refused.isEmpty()) {
        refuseVouchers(refused);
    }
}

} // namespace

QString settlementAccount(const QVariant &outsideAccount, const QVariant &paymentMethod,
                          const QString &cashLabel, const QString &bankLabel)
{
    // An outside account that is set wins even when its text is empty. Otherwise "现金" gives the
    // cash label, any other payment method gives the bank label, and both Null give an empty text.
    if (!outsideAccount.isNull()) {
        return outsideAccount.toString();
    }
    if (!paymentMethod.isNull()) {
        return paymentMethod.toString() == QStringLiteral("现金") ? cashLabel : bankLabel;
    }
    return {};
}

MessageLineBuilder::MessageLineBuilder(Database &db)
    : m_db(db)
{}

void MessageLineBuilder::prepare(const QString &voucherStartMonth, const QString &formStartMonth,
                                 bool listUnmapped)
{
    // Each month is parsed or refused naming its setting, before any cache is touched.
    m_voucherStart = startMonthOrRefuse(UploadSetting::VoucherStartMonth, voucherStartMonth);
    m_formStart = startMonthOrRefuse(UploadSetting::FormStartMonth, formStartMonth);
    m_listUnmapped = listUnmapped;
    const QString cash = readSystemSetting(m_db, UploadSetting::CashAccountName)
                             .value_or(QStringLiteral("库存现金"));
    const QString bank = readSystemSetting(m_db, UploadSetting::BankAccountName)
                             .value_or(QStringLiteral("银行存款"));
    // The labels put fixed account codes before the configured names, or before the defaults when
    // a setting is unset.
    m_cashLabel = QStringLiteral("1001001 ") + cash;
    m_bankLabel = QStringLiteral("1002001 ") + bank;
    // The caches are emptied so that a new listing reads fresh names and counts.
    m_accountNames.clear();
    m_formAttachments.clear();
    m_voucherAttachments.clear();
}

QString MessageLineBuilder::accountName(const QString &account)
{
    const auto it = m_accountNames.constFind(account);
    if (it != m_accountNames.constEnd()) {
        return *it;
    }
    // Whatever the query gives is cached, so each account is queried once per prepare().
    const QString name = variantToText(
        m_db.scalar(QStringLiteral("SELECT 科目名称 FROM 财务科目 WHERE 科目代号 = ?"), {account}));
    m_accountNames.insert(account, name);
    return name;
}

MessageLineBuilder::OutsideAccount
MessageLineBuilder::taxOutsideAccount(const QString &account, const QString &departmentCode)
{
    // Refused first when the account and department key is held twice, before a mapping is picked.
    refuseDuplicateKey(m_db, AccountMapping,
                       {QStringLiteral("科目代号"), QStringLiteral("MIS部门代号")},
                       {account, departmentCode});
    // The department's own mapping first; an account mapped only under other
    // departments takes the lowest-coded of them.
    const SqlDialect &sql = m_db.dialect();
    // Only rows with a nonempty outside code count. The department's own row comes first, then
    // other departments by department code and ID. No row gives an empty code and name.
    RowCursor q = m_db.query(
        sql.limit(QStringLiteral("SELECT 第三方科目代号, 第三方科目名称"
                                 " FROM 财务科目第三方软件对照表"
                                 " WHERE 科目代号 = ? AND 第三方科目代号 IS NOT NULL"
                                 " AND 第三方科目代号 <> ''"
                                 " ORDER BY CASE WHEN MIS部门代号 = ? THEN 0 ELSE 1 END, ") +
                      sql.orderKey(QStringLiteral("MIS部门代号")) + QStringLiteral(", ID"),
                  1),
        {account, departmentCode});
    OutsideAccount out;
    if (q.next()) {
        out.code = variantToText(q.value(0));
        out.name = variantToText(q.value(1));
    }
    return out;
}

int MessageLineBuilder::formAttachments(qint64 formId)
{
    if (!m_formAttachments.contains(formId)) {
        // Counts the attachments of all the form's lines; cached because every line of a form
        // carries the same count.
        m_formAttachments.insert(
            formId, m_db.scalar(QStringLiteral("SELECT COUNT(a.ID) FROM 报销单明细 d"
                                               " INNER JOIN 报销附件 a ON d.ID = a.报销单明细ID"
                                               " WHERE d.报销单ID = ?"),
                                {formId})
                        .toInt());
    }
    return m_formAttachments.value(formId);
}

int MessageLineBuilder::voucherAttachments(qint64 voucherId)
{
    if (!m_voucherAttachments.contains(voucherId)) {
        m_voucherAttachments.insert(
            voucherId,
            m_db.scalar(QStringLiteral("SELECT COUNT(ID) FROM 收入凭证附件清单 WHERE 凭证ID = ?"),
                        {voucherId})
                .toInt());
    }
    return m_voucherAttachments.value(voucherId);
}

// The department's paid forms not uploaded yet, a row for each line with its
// accounts and mappings; refused when a line comes twice.
std::vector<QVariantList> MessageLineBuilder::paymentRows(const UploadDepartment &department)
{
    // A department mapped twice would repeat every line through the m join.
    refuseDuplicateKey(m_db, QStringLiteral("财务部门第三方软件对照表"),
                       {QStringLiteral("MIS部门代号")}, {department.code});
    // Row columns: 0 form, 1 line, 2 number, 3 approval date, 4 payment date, 5 account, 6
    // summary, 7 amount, 8 account name, 9 and 10 outside account, 11 outside department, 12 tax,
    // 13 tax account, 14 payment method, 15 outside settlement account, 16 itemid, 17 dealerid.
    // The payment date is compared with the voucher start month, the approval date with the form
    // start month.
    const QString sql =
        QStringLiteral(
            "SELECT f.报销单ID, d.ID, f.报销单编号, f.报批日期, f.财务支付确认日期,"
            " d.科目代号, d.摘要, d.金额, a.科目名称, x.第三方科目代号, x.第三方科目名称,"
            " m.对应部门代号, d.税额, d.应税科目, f.付款方式, f.外部对应科目,"
            " x.itemid, x.dealerid"
            " FROM 报销单表 f"
            " INNER JOIN 报销单明细 d ON f.报销单ID = d.报销单ID"
            " INNER JOIN 财务科目 a ON d.科目代号 = a.科目代号") +
        mappingJoin(m_listUnmapped, QStringLiteral("d"), QStringLiteral("f.部门代号")) +
        QStringLiteral(" INNER JOIN 财务部门第三方软件对照表 m ON f.部门代号 = m.MIS部门代号"
                       " WHERE f.报批日期 IS NOT NULL AND f.财务支付确认日期 IS NOT NULL"
                       " AND f.财务支付确认日期 >= ? AND f.报批日期 >= ?"
                       " AND f.作废日期 IS NULL AND f.上传日期 IS NULL AND f.部门代号 = ?"
                       " AND f.审批通过 = 1"
                       " ORDER BY ") +
        m_db.dialect().orderKey(QStringLiteral("f.报销单编号")) + QStringLiteral(", d.科目代号, ") +
        m_db.dialect().length(QStringLiteral("d.科目代号")) + QStringLiteral(", f.报批日期, d.ID");
    std::vector<QVariantList> rows;
    std::vector<std::pair<qint64, QString>> lineAccounts;
    {
        // The cursor ends with the block, before refuseRepeatedLines may query the database again.
        RowCursor q = m_db.query(sql, {m_voucherStart, m_formStart, department.code});
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < 18; ++i) {
                row << q.value(i);
            }
            lineAccounts.emplace_back(row[1].toLongLong(), variantToText(row[5]));
            rows.push_back(std::move(row));
        }
    }
    refuseRepeatedLines(m_db, lineAccounts, department.code);
    return rows;
}

void MessageLineBuilder::buildPaymentLines(const UploadDepartment &department, UploadLines &lines)
{
    const std::vector<QVariantList> rows = paymentRows(department);

    // Each row gives a main line and perhaps a tax line, both Debit and both with the form as
    // their source.
    for (const QVariantList &r : rows) {
        const qint64 formId = r[0].toLongLong();
        const UploadSourceKey source{UploadSource::ReimbursementForm, formId};
        const QString settlement = settlementAccount(r[15], r[14], m_cashLabel, m_bankLabel);
        const QString attachments = QString::number(formAttachments(formId));
        auto fillShared = [&](QStringList &cells) {
            cells[MessageCol::VoucherType] = QStringLiteral("付款凭证");
            cells[MessageCol::VoucherNumber] = variantToText(r[2]);
            cells[MessageCol::Summary] = variantToText(r[6]);
            // Payment lines always send a zero credit.
            cells[MessageCol::Credit] = Money().toText();
            fillDepartment(cells, department, r[11], r[16], r[17]);
            cells[MessageCol::SettlementCopy] = settlement;
            cells[MessageCol::Settlement] = settlement;
            cells[MessageCol::PaymentMethod] = variantToText(r[14]);
            cells[MessageCol::Attachments] = attachments;
            cells[MessageCol::SourceRecord] = QString::number(formId);
        };

        UploadLine &main = lines.append(EntryRole::Debit, source);
        fillShared(main.cells);
        // The main line is dated by the payment confirmation, the tax line below by the approval.
        main.cells[MessageCol::VoucherDate] = day(r[4]);
        main.cells[MessageCol::Account] = variantToText(r[5]);
        main.cells[MessageCol::AccountName] = variantToText(r[8]);
        main.cells[MessageCol::Debit] = Money::fromVariantInCents(r[7]).toText();
        main.cells[MessageCol::OutsideAccount] = variantToText(r[9]);
        main.cells[MessageCol::OutsideAccountName] = variantToText(r[10]);
        // An empty outside code, including a Null from the LEFT join, marks the line unmapped.
        main.unmapped = main.cells[MessageCol::OutsideAccount].isEmpty();

        // A tax that sends 0.00 is no tax line, as a tax of zero.
        const Money tax = Money::fromVariantInCents(r[12]);
        if (tax.isZero()) {
            continue;
        }
        const QString taxAccount = variantToText(r[13]);
        OutsideAccount outside;
        QString taxName;
        // With no tax account the tax line carries no account name or outside mapping and is
        // marked unmapped.
        if (!r[13].isNull()) {
            taxName = accountName(taxAccount);
            outside = taxOutsideAccount(taxAccount, department.code);
        }
        UploadLine &taxLine = lines.append(EntryRole::Debit, source);
        fillShared(taxLine.cells);
        taxLine.cells[MessageCol::VoucherDate] = day(r[3]);
        taxLine.cells[MessageCol::Account] = taxAccount;
        taxLine.cells[MessageCol::AccountName] = taxName;
        taxLine.cells[MessageCol::Debit] = tax.toText();
        taxLine.cells[MessageCol::OutsideAccount] = outside.code;
        taxLine.cells[MessageCol::OutsideAccountName] =
            outside.code.isEmpty() ? QString() : outside.name;
        taxLine.unmapped = outside.code.isEmpty();
    }
}

void MessageLineBuilder::buildTransferLines(const UploadDepartment &department, UploadLines &lines)
{
    refuseDuplicateKey(m_db, QStringLiteral("财务部门第三方软件对照表"),
                       {QStringLiteral("MIS部门代号")}, {department.code});
    // Row columns: 0 voucher, 1 line, 2 number, 3 date, 4 account, 5 summary, 6 credit, 7 debit, 8
    // account name, 9 and 10 outside account, 11 outside department, 12 itemid, 13 dealerid.
    // Vouchers are taken with approval 1, 0 or Null.
    const QString sql =
        QStringLiteral("SELECT v.ID, d.ID, v.凭证编号, v.凭证日期, d.科目代号, d.摘要,"
                       " d.贷方金额, d.借方金额, a.科目名称, x.第三方科目代号, x.第三方科目名称,"
                       " m.对应部门代号, x.itemid, x.dealerid"
                       " FROM 收入凭证 v"
                       " INNER JOIN 收入凭证明细 d ON v.ID = d.凭证ID"
                       " INNER JOIN 财务科目 a ON d.科目代号 = a.科目代号") +
        mappingJoin(m_listUnmapped, QStringLiteral("d"), QStringLiteral("v.收款部门编号")) +
        QStringLiteral(" INNER JOIN 财务部门第三方软件对照表 m ON v.收款部门编号 = m.MIS部门代号"
                       " WHERE v.转帐 = 1 AND v.凭证日期 IS NOT NULL"
                       " AND (v.审批同意 = 1 OR v.审批同意 = 0 OR v.审批同意 IS NULL)"
                       " AND v.作废日期 IS NULL AND v.上传日期 IS NULL AND v.收款部门编号 = ?"
                       " AND v.凭证日期 >= ?"
                       " ORDER BY v.凭证编号, d.科目代号, ") +
        m_db.dialect().length(QStringLiteral("d.科目代号")) + QStringLiteral(", v.凭证日期, d.ID");
    std::vector<QVariantList> rows;
    std::vector<std::pair<qint64, QString>> lineAccounts;
    {
        RowCursor q = m_db.query(sql, {department.code, m_voucherStart});
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < 14; ++i) {
                row << q.value(i);
            }
            lineAccounts.emplace_back(row[1].toLongLong(), variantToText(row[4]));
            rows.push_back(std::move(row));
        }
    }
    // Both checks run before any line of this department is appended, so a refused department adds
    // nothing.
    refuseRepeatedLines(m_db, lineAccounts, department.code);
    refuseUnbalancedTransfers(m_db, department, rows);

    for (const QVariantList &r : rows) {
        const qint64 voucherId = r[0].toLongLong();
        const QDate dated = dayOf(r[3]);
        // First of the month plus one month minus one day: a voucher dated the 15th of a 30-day
        // month gets that month's 30th.
        const QDate monthEnd = QDate(dated.year(), dated.month(), 1).addMonths(1).addDays(-1);
        UploadLine &line = lines.append(EntryRole::Debit, {UploadSource::IncomeVoucher, voucherId});
        QStringList &cells = line.cells;
        const Money debit = Money::fromVariantInCents(r[7]);
        const Money credit = Money::fromVariantInCents(r[6]);
        // Credit only when the credit is nonzero and the debit zero; a line with both zero or both
        // nonzero stays Debit.
        line.role = !credit.isZero() && debit.isZero() ? EntryRole::Credit : EntryRole::Debit;
        cells[MessageCol::VoucherType] = QStringLiteral("转帐凭证");
        cells[MessageCol::VoucherNumber] = variantToText(r[2]);
        cells[MessageCol::VoucherDate] = monthEnd.toString(QStringLiteral("yyyy-MM-dd"));
        cells[MessageCol::Summary] = variantToText(r[5]);
        cells[MessageCol::Account] = variantToText(r[4]);
        cells[MessageCol::AccountName] = variantToText(r[8]);
        cells[MessageCol::Debit] = debit.toText();
        cells[MessageCol::Credit] = credit.toText();
        fillDepartment(cells, department, r[11], r[12], r[13]);
        cells[MessageCol::Attachments] = QString::number(voucherAttachments(voucherId));
        cells[MessageCol::OutsideAccount] = variantToText(r[9]);
        cells[MessageCol::OutsideAccountName] = variantToText(r[10]);
        cells[MessageCol::SourceRecord] = QString::number(voucherId);
        line.unmapped = cells[MessageCol::OutsideAccount].isEmpty();
    }
}

bool listMessageLines(Database &db, Prompter &prompter, const QString &voucherStartMonth,
                      const QString &formStartMonth, bool listUnmapped,
                      const std::vector<UploadDepartment> &departments, UploadLines &lines)
{
    // Departments go in the given order, each with its payment lines before its transfer lines.
    lines = UploadLines(UploadLayout::Message);
    MessageLineBuilder builder(db);
    try {
        builder.prepare(voucherStartMonth, formStartMonth, listUnmapped);
        for (const UploadDepartment &department : departments) {
            builder.buildPaymentLines(department, lines);
            builder.buildTransferLines(department, lines);
        }
    } catch (const UploadRefused &e) {
        // Lines of departments already built are dropped too, so a refused listing leaves the grid
        // empty.
        lines.clear();
        prompter.info(e.text(), SystemTitle);
        return false;
    }
    return true;
}

} // namespace fin
