/*
 * Turns a department's approved, unsent income vouchers into import lines: one credit line for
 * each stored line and one debit line carrying their total. listIncomeVoucherLines drives
 * ImportLineBuilder. prepare resets the skipped and refused lists and loads the second-dimension
 * mappings; buildDepartment then reads, checks and appends each department's lines. Vouchers with
 * a Null column they need are skipped and named afterwards. Vouchers with unreadable amounts or an
 * imbalance are collected and passed to refuseVouchers together. An UploadRefused caught on the
 * way clears the lines and is shown. Finally moveDebitEntriesFirst puts each voucher's debit entry
 * first.
 */
#include "ImportLineBuilder.h"

#include "upload/UploadSettings.h"

#include "db/VoucherBalance.h"

#include "platform/base/Prompter.h"
#include "platform/rules/Money.h"

#include <QSet>

#include <algorithm>

namespace fin {

namespace {

// One row of the department's query: a line of an income voucher with its
// voucher's values and mappings.
struct EntryRow
{
    qint64 voucherId = 0;
    qint64 lineId = 0;
    QVariant voucherNumber;
    QVariant approvalDate;
    // Derived from approvalDate through dayOf; fillVoucherCells takes the business date, the
    // period and the auxiliary date from it.
    QDate approved;
    QVariant account;
    QVariant summary;
    // As stored; a line is written in whole cents (creditInCents) and the
    // debit line adds the credits as written.
    QVariant storedCredit;
    QVariant storedDebit;
    // Text form of the collection method, used for the debit dimension and for the
    // duplicate-mapping refusal.
    QString method;
    QVariant outsideDeptCode;
    QVariant outsideDeptName;
    QVariant companyCode;
    QVariant voucherType;
    QVariant debitAccount;
};

// The first column a line needs that is Null, or empty when none is.
QString firstNullColumn(const EntryRow &r)
{
    // The order sets which column is named when several are Null: a line missing both 凭证编号 and 摘要
    // is named by 凭证编号. The amounts and the method are not checked here.
    const std::pair<const QVariant *, const char16_t *> needed[] = {
        {&r.voucherNumber, u"凭证编号"},
        {&r.approvalDate, u"审批日期"},
        {&r.companyCode, u"对应公司代码"},
        {&r.voucherType, u"对应凭证类型"},
        {&r.summary, u"摘要"},
        {&r.account, u"科目代号"},
        {&r.outsideDeptCode, u"对应部门代号"},
        {&r.outsideDeptName, u"对应部门名称"},
        {&r.debitAccount, u"借方科目"},
    };
    for (const auto &[value, column] : needed) {
        if (value->isNull()) {
            return QString::fromUtf16(column);
        }
    }
    return {};
}

// Fills the cells that a voucher's credit and debit lines share.
void fillVoucherCells(QStringList &cells, const EntryRow &r, const QString &voucherNo)
{
    const QDate &approved = r.approved;
    const QString day = approved.toString(QStringLiteral("yyyy-MM-dd"));
    cells[ImportCol::Company] = variantToText(r.companyCode);
    cells[ImportCol::BusinessDate] = day;
    // The period is the approval month number, so an approval day in March gives "3".
    cells[ImportCol::Period] = QString::number(approved.month());
    cells[ImportCol::VoucherType] = variantToText(r.voucherType);
    // voucherNo is the running number from buildDepartment, while Reference keeps the stored
    // voucher number.
    cells[ImportCol::VoucherNumber] = voucherNo;
    cells[10] = QStringLiteral("BB01");
    cells[11] = QStringLiteral("1");
    cells[14] = QStringLiteral("0");
    cells[15] = QStringLiteral("0");
    cells[21] = QStringLiteral("1");
    cells[22] = QStringLiteral("FALSE");
    cells[ImportCol::Reference] = variantToText(r.voucherNumber);
    cells[29] = QStringLiteral("6");
    cells[ImportCol::AuxClass1] = QStringLiteral("项目核算");
    cells[ImportCol::AuxCode1] = variantToText(r.outsideDeptCode);
    cells[ImportCol::AuxName1] = variantToText(r.outsideDeptName);
    cells[ImportCol::AuxDate] = day;
    cells[ImportCol::SourceId] = QString::number(r.voucherId);
}

void setDimension(QStringList &cells, const std::optional<DimensionValue> &v)
{
    // With no mapping, the second auxiliary cells stay as the line was created.
    if (v) {
        cells[ImportCol::AuxClass2] = v->dimensionClass;
        cells[ImportCol::AuxCode2] = v->code;
        cells[ImportCol::AuxName2] = v->name;
    }
}

} // namespace

// A value is used for credit matching only when its class is also among the distinct 核算项目2 of the
// first table, and for debit matching only when its 方向 is 借方. Each company's list is sorted by
// class, then code. The sort is stable, so equal pairs keep query order and credit's first match
// is fixed.
void SecondDimensions::load(Database &db)
{
    m_byCompany.clear();
    QSet<QString> classes;
    {
        RowCursor q =
            db.query(QStringLiteral("SELECT DISTINCT 核算项目2 FROM 财务部门对应第三方核算项目 "
                                    "WHERE 核算项目2 IS NOT NULL"));
        while (q.next()) {
            classes.insert(q.value(0).toString());
        }
    }
    RowCursor q = db.query(QStringLiteral("SELECT 核算项目2, 编码2, 名称2, 对应公司代码, 方向"
                                          " FROM 财务部门对应第三方核算项目2详细"
                                          " WHERE 名称2 IS NOT NULL AND 对应公司代码 IS NOT NULL"));
    while (q.next()) {
        Value v;
        v.value.dimensionClass = variantToText(q.value(0));
        v.value.code = variantToText(q.value(1));
        v.value.name = variantToText(q.value(2));
        if (v.value.name.isEmpty()) {
            continue; // an empty name would match every summary
        }
        // A Null class never counts as listed.
        v.listedClass = !q.value(0).isNull() && classes.contains(v.value.dimensionClass);
        v.debitSide = variantToText(q.value(4)) == QStringLiteral("借方");
        m_byCompany[variantToText(q.value(3))].push_back(v);
    }
    for (auto &values : m_byCompany) {
        std::stable_sort(values.begin(), values.end(), [](const Value &a, const Value &b) {
            if (a.value.dimensionClass != b.value.dimensionClass) {
                return a.value.dimensionClass < b.value.dimensionClass;
            }
            return a.value.code < b.value.code;
        });
    }
}

// Returns the first listed value, in class-then-code order, whose name occurs anywhere in the
// summary. Only the returned copy is renamed: a summary containing 当年 yields the name 本年, and 预收
// is sent as 小业主.
std::optional<DimensionValue> SecondDimensions::credit(const QString &companyCode,
                                                       const QString &summary) const
{
    const auto it = m_byCompany.constFind(companyCode);
    if (it == m_byCompany.constEnd()) {
        return std::nullopt;
    }
    for (const Value &v : *it) {
        if (v.listedClass && summary.contains(v.value.name)) {
            DimensionValue out = v.value;
            if (out.name == QStringLiteral("当年")) {
                out.name = QStringLiteral("本年");
            } else if (out.name == QStringLiteral("预收")) {
                out.name = QStringLiteral("小业主");
            }
            return out;
        }
    }
    return std::nullopt;
}

// Needs an exact match between the name and the collection method, among debit-side values only,
// and renames nothing.
std::optional<DimensionValue> SecondDimensions::debit(const QString &companyCode,
                                                      const QString &method) const
{
    const auto it = m_byCompany.constFind(companyCode);
    if (it == m_byCompany.constEnd()) {
        return std::nullopt;
    }
    for (const Value &v : *it) {
        if (v.debitSide && v.value.name == method) {
            return v.value;
        }
    }
    return std::nullopt;
}

// For example, 增值税额 becomes the department name followed by 收增值税销项税额, and 物业费 becomes the
// department name followed by 收物业费. A summary that already contains 收, such as 预收款, is only
// prefixed with the department name.
QString creditSummary(const QString &departmentName, const QString &summary)
{
    if (summary == QStringLiteral("增值税额")) {
        return departmentName + QStringLiteral("收增值税销项税额");
    }
    if (!summary.contains(QStringLiteral("收"))) {
        return departmentName + QStringLiteral("收") + summary;
    }
    return departmentName + summary;
}

ImportLineBuilder::ImportLineBuilder(Database &db)
    : m_db(db)
{}

// Must run before buildDepartment. The start month it keeps becomes the earliest submission day
// that is read.
void ImportLineBuilder::prepare(const QString &voucherStartMonth, const QDate &from,
                                const QDate &to)
{
    m_startMonth = startMonthOrRefuse(UploadSetting::VoucherStartMonth, voucherStartMonth);
    m_from = from;
    m_to = to;
    m_skipped.clear();
    m_refused.clear();
    m_dimensions.load(m_db);
}

namespace {

// The department's lines of income vouchers submitted since..to (both whole
// days), voucher by voucher in the order of the import.
std::vector<EntryRow> readEntryRows(Database &db, const QString &departmentCode, const QDate &since,
                                    const QDate &to)
{
    std::vector<EntryRow> rows;
    // The inner joins drop a voucher whose department, collection method or 设置管理处 row has no
    // mapping. The upper bound is the day after to, exclusive, so submissions at any time on to
    // are included. Every sort key before v.ID belongs to the voucher, so one voucher's lines come
    // out adjacent, and voucherRuns depends on that.
    RowCursor q = db.query(
        QStringLiteral("SELECT v.ID, d.ID, v.凭证编号, v.审批日期, d.科目代号, d.摘要, d.贷方金额,"
                       " v.收款方式, m.对应部门代号, m.对应部门名称, m.对应公司代码,"
                       " t.对应凭证类型, t.借方科目, d.借方金额"
                       " FROM 收入凭证 v"
                       " INNER JOIN 收入凭证明细 d ON v.ID = d.凭证ID"
                       " INNER JOIN 财务部门第三方软件对照表 m ON v.收款部门编号 = m.MIS部门代号"
                       " INNER JOIN 财务部门对应第三方收款类型 t ON v.收款方式 = t.收款方式"
                       " INNER JOIN 设置管理处 s ON v.收款部门编号 = s.对应部门代号"
                       " WHERE v.转帐 = 0 AND v.交审日期 IS NOT NULL AND v.审批同意 = 1"
                       " AND v.作废日期 IS NULL AND v.上传日期 IS NULL AND v.收款部门编号 = ?"
                       " AND v.交审日期 >= ? AND v.交审日期 < ? ORDER BY ") +
            db.dialect().orderKey(QStringLiteral("m.对应公司代码")) + QStringLiteral(", ") +
            db.dialect().orderKey(QStringLiteral("v.凭证日期")) +
            QStringLiteral(", v.交审日期, v.ID, d.ID"),
        {departmentCode, since, to.addDays(1)});
    while (q.next()) {
        EntryRow r;
        r.voucherId = q.value(0).toLongLong();
        r.lineId = q.value(1).toLongLong();
        r.voucherNumber = q.value(2);
        r.approvalDate = q.value(3);
        r.approved = dayOf(r.approvalDate);
        r.account = q.value(4);
        r.summary = q.value(5);
        r.storedCredit = q.value(6);
        r.method = variantToText(q.value(7));
        r.outsideDeptCode = q.value(8);
        r.outsideDeptName = q.value(9);
        r.companyCode = q.value(10);
        r.voucherType = q.value(11);
        r.debitAccount = q.value(12);
        r.storedDebit = q.value(13);
        rows.push_back(std::move(r));
    }
    return rows;
}

// The department's own mappings were checked before the read: a line read
// twice comes from a collection method mapped twice.
void refuseDoubleMappedMethods(Database &db, const std::vector<EntryRow> &rows)
{
    QSet<qint64> seen;
    for (const EntryRow &r : rows) {
        // Reached only when a line ID appears for the second time, which only a repeated join on
        // the collection method can cause here.
        if (seen.contains(r.lineId)) {
            refuseDuplicateKey(db, QStringLiteral("财务部门对应第三方收款类型"),
                               {QStringLiteral("收款方式")}, {r.method});
        }
        seen.insert(r.lineId);
    }
}

// A run of rows of one voucher.
struct Run
{
    // Half-open: rows first up to but not including end.
    size_t first;
    size_t end;
};

// The runs of rows of one voucher; a voucher with a Null its lines need is
// left out and named in skipped.
std::vector<Run> voucherRuns(const std::vector<EntryRow> &rows, QStringList &skipped)
{
    std::vector<Run> vouchers;
    // Groups adjacent rows that share a voucher ID, and only the first Null found in the run is
    // named. For example, a voucher whose second line lacks 摘要 is listed as its number followed by
    // （摘要为空）; with a Null number it reads "ID 42". Skipped vouchers get no fault check and no
    // lines.
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        QString nullColumn;
        while (j < rows.size() && rows[j].voucherId == rows[i].voucherId) {
            if (nullColumn.isEmpty()) {
                nullColumn = firstNullColumn(rows[j]);
            }
            ++j;
        }
        if (nullColumn.isEmpty()) {
            vouchers.push_back({i, j});
        } else {
            const QString number = rows[i].voucherNumber.isNull()
                                       ? QStringLiteral("ID %1").arg(rows[i].voucherId)
                                       : rows[i].voucherNumber.toString();
            skipped << QStringLiteral("%1（%2为空）").arg(number, nullColumn);
        }
        i = j;
    }
    return vouchers;
}

// The voucher's credit lines, entries 1..n; returns their total and sets
// entry to the last entry number.
Money appendCreditLines(const std::vector<EntryRow> &rows, const Run &run, const QString &voucherNo,
                        const SecondDimensions &dimensions, UploadLines &lines, int &entry)
{
    // entry is incremented before use, so the first credit entry is 1. The dimension is matched on
    // the stored summary, not on the one built by creditSummary.
    Money total;
    for (size_t k = run.first; k < run.end; ++k) {
        const EntryRow &r = rows[k];
        UploadLine &line =
            lines.append(EntryRole::Credit, {UploadSource::IncomeVoucher, r.voucherId});
        QStringList &cells = line.cells;
        fillVoucherCells(cells, r, voucherNo);
        const QString summary =
            creditSummary(variantToText(r.outsideDeptName), variantToText(r.summary));
        cells[ImportCol::EntryNumber] = QString::number(++entry);
        cells[ImportCol::Summary] = summary;
        cells[ImportCol::Account] = variantToText(r.account);
        cells[ImportCol::Direction] = QStringLiteral("0"); // credit
        const Money credit = Money::fromVariantInCents(r.storedCredit);
        cells[ImportCol::Amount] = credit.toText();
        cells[ImportCol::Credit] = credit.toText();
        cells[ImportCol::AuxSummary] = summary;
        setDimension(cells,
                     dimensions.credit(variantToText(r.companyCode), variantToText(r.summary)));
        total += credit;
    }
    return total;
}

// Why the voucher's run of rows cannot be sent, empty when it can: a line
// whose amount cannot be read (named by its department, account and summary),
// or debit lines it stores that do not balance its credits (VoucherBalance).
QString voucherFault(const std::vector<EntryRow> &rows, const Run &run,
                     const QString &departmentCode)
{
    // Stops at the first line whose amount cannot be read. Otherwise the balance is judged as a
    // collection voucher.
    const QString voucher =
        QStringLiteral("收款凭证 %1").arg(variantToText(rows[run.first].voucherNumber));
    VoucherBalance balance;
    for (size_t k = run.first; k < run.end; ++k) {
        const EntryRow &r = rows[k];
        try {
            balance.add(r.storedDebit, r.storedCredit);
        } catch (const AmountError &e) {
            return voucher + QStringLiteral("（收款部门 %1）科目 %2、摘要“%3”一行的%4")
                                 .arg(departmentCode, variantToText(r.account),
                                      variantToText(r.summary), e.text());
        }
    }
    const QString imbalance = balance.uploadImbalance(IncomeVoucherKind::Collection);
    return imbalance.isEmpty() ? QString() : voucher + QLatin1Char(' ') + imbalance;
}

// The voucher's debit line after its last credit line r, carrying the total.
void appendDebitLine(const EntryRow &r, const QString &voucherNo, int entry, const Money &total,
                     const SecondDimensions &dimensions, UploadLines &lines)
{
    // Takes the shared cells from the last line of the voucher and the account from the
    // collection-method mapping. Its entry number follows the last credit entry, so three credit
    // lines give entry 4.
    UploadLine &line = lines.append(EntryRole::Debit, {UploadSource::IncomeVoucher, r.voucherId});
    QStringList &cells = line.cells;
    fillVoucherCells(cells, r, voucherNo);
    const QString summary = variantToText(r.outsideDeptName) + QStringLiteral("收费");
    cells[ImportCol::EntryNumber] = QString::number(entry + 1);
    cells[ImportCol::Summary] = summary;
    cells[ImportCol::Account] = variantToText(r.debitAccount);
    cells[ImportCol::Direction] = QStringLiteral("1"); // debit
    cells[ImportCol::Amount] = total.toText();
    cells[ImportCol::Debit] = total.toText();
    cells[ImportCol::AuxSummary] = summary;
    setDimension(cells, dimensions.debit(variantToText(r.companyCode), r.method));
}

} // namespace

void ImportLineBuilder::buildDepartment(const QString &departmentCode, UploadLines &lines)
{
    // Both mappings are checked before the read, since a repeated mapping row would repeat lines
    // through the joins.
    refuseDuplicateKey(m_db, QStringLiteral("财务部门第三方软件对照表"),
                       {QStringLiteral("MIS部门代号")}, {departmentCode});
    refuseDuplicateKey(m_db, QStringLiteral("设置管理处"), {QStringLiteral("对应部门代号")},
                       {departmentCode});

    // Submission days from..to, both whole, and not before the start month.
    const QDate since = std::max(m_from, m_startMonth);
    const std::vector<EntryRow> rows = readEntryRows(m_db, departmentCode, since, m_to);
    if (rows.empty()) {
        return;
    }
    refuseDoubleMappedMethods(m_db, rows);
    const std::vector<Run> vouchers = voucherRuns(rows, m_skipped);

    for (const Run &run : vouchers) {
        const QString fault = voucherFault(rows, run, departmentCode);
        if (!fault.isEmpty()) {
            m_refused << fault;
        }
    }
    // m_refused persists across departments. Once any voucher is refused, later departments are
    // still checked and their faults collected, but no further lines are appended.
    if (!m_refused.isEmpty()) {
        return; // nothing is listed
    }

    int counter = 0;
    for (size_t n = 0; n < vouchers.size(); ++n) {
        const Run &run = vouchers[n];
        // Numbering restarts at 0001 for each department, and every voucher takes a number.
        const QString voucherNo = QStringLiteral("%1").arg(++counter, 4, 10, QLatin1Char('0'));
        int entry = 0;
        const Money total = appendCreditLines(rows, run, voucherNo, m_dimensions, lines, entry);
        const bool last = n + 1 == vouchers.size();
        // A voucher whose credits total zero keeps its credit lines but gets no debit line, unless
        // it is the department's last voucher.
        if (total.isZero() && !last) {
            continue;
        }
        appendDebitLine(rows[run.end - 1], voucherNo, entry, total, m_dimensions, lines);
    }
}

// Groups adjacent lines that share a source and a voucher number, and writes the debit lines
// before the credit lines with entries renumbered from 1. For example, credits 1 to 3 with debit 4
// become debit 1 and credits 2 to 4.
void moveDebitEntriesFirst(UploadLines &lines)
{
    QList<UploadLine> &all = lines.lines();
    QList<UploadLine> out;
    out.reserve(all.size());
    for (qsizetype i = 0; i < all.size();) {
        qsizetype j = i;
        while (j < all.size() && all[j].source == all[i].source &&
               all[j].cells[ImportCol::VoucherNumber] == all[i].cells[ImportCol::VoucherNumber]) {
            ++j;
        }
        int entry = 0;
        for (int pass = 0; pass < 2; ++pass) {
            const EntryRole role = pass == 0 ? EntryRole::Debit : EntryRole::Credit;
            for (qsizetype k = i; k < j; ++k) {
                if (all[k].role == role) {
                    out.append(all[k]);
                    out.last().cells[ImportCol::EntryNumber] = QString::number(++entry);
                }
            }
        }
        i = j;
    }
    all = std::move(out);
    lines.renumber();
}

bool listIncomeVoucherLines(Database &db, Prompter &prompter, const QString &voucherStartMonth,
                            const QDate &from, const QDate &to, const QStringList &departmentCodes,
                            UploadLines &lines)
{
    // The lines are cleared up front and again on refusal, so a false return leaves no lines.
    // Skipped vouchers are reported only when listing succeeds.
    lines.clear();
    ImportLineBuilder builder(db);
    try {
        builder.prepare(voucherStartMonth, from, to);
        for (const QString &code : departmentCodes) {
            builder.buildDepartment(code, lines);
        }
        if (!builder.refused().isEmpty()) {
            refuseVouchers(builder.refused());
        }
    } catch (const UploadRefused &e) {
        lines.clear();
        prompter.info(e.text(), SystemTitle);
        return false;
    }
    moveDebitEntriesFirst(lines);
    if (!builder.skipped().isEmpty()) {
        prompter.info(QStringLiteral("以下凭证缺少上传所需的数据，未列出：\n") +
                          builder.skipped().join(QLatin1Char('\n')),
                      SystemTitle);
    }
    return true;
}

} // namespace fin
