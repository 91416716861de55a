#include "payroll/SalaryPayment.h"

#include "payroll/PayrollAmount.h"
#include "platform/base/DbError.h"
#include "platform/db/BatchValue.h"
#include "platform/db/RecordNumbers.h"
#include "platform/db/SavedProbeRead.h"

#include <QHash>

namespace fin {

namespace {

const QString IsoDate = QStringLiteral("yyyy-MM-dd");

QVariantList toParams(const QStringList &values)
{
    QVariantList params;
    params.reserve(values.size());
    for (const QString &v : values) {
        params << v;
    }
    return params;
}

// An amount known in the desk as a sum, so that it adds to stored ones.
MoneySum sumOf(Money amount)
{
    MoneySum sum;
    sum.add(QVariant(amount.toPlainText()));
    return sum;
}

// Adds a line's part to a row of a list; the first part that cannot be read
// names the line's sheet in the row's refusal.
template<typename Row> void addPart(Row &row, const MoneySum &part, const SalaryLine &line)
{
    const bool wasReadable = row.amount.isReadable();
    row.amount.add(part);
    row.amountText = listedPayAmount(row.amount);
    if (wasReadable && !row.amount.isReadable()) {
        row.refusal = unreadableRowText(QStringLiteral("工资单"), line.sheet, row.employee,
                                        row.name, row.amount);
    }
}

// A stored payment's amount: shown as stored, empty for Null; one that cannot
// be read is shown marked.
template<typename Row> void readStored(Row &row, const QVariant &stored)
{
    row.amount.add(stored);
    row.amountText = stored.isNull()           ? QString()
                     : row.amount.isReadable() ? row.amount.value().toPlainText()
                                               : row.amount.text();
}

template<typename Row> MoneySum totalOf(const std::vector<Row> &rows)
{
    MoneySum total;
    for (const Row &r : rows) {
        if (!r.refusal.isEmpty()) {
            continue;
        }
        if (const std::optional<Money> paid = payableAmount(r.amount)) {
            total.add(sumOf(*paid));
        }
    }
    return total;
}

// The IDs of payment number's lines in table, in ID order; expected: the lines
// written. Any other count read back (a row the server added or left out, a
// read cut short) stops the posting: the IDs would be given to other lines.
std::vector<qint64> idsOf(Database &db, const QString &table, const QString &number,
                          std::size_t expected)
{
    std::vector<qint64> ids;
    ids.reserve(expected);
    db.readRows(QStringLiteral("SELECT ID FROM %1 WHERE 支付表编号 = ? ORDER BY ID").arg(table),
                {number}, [&ids](const ResultRow &row) { ids.push_back(row.integer(0)); });
    if (ids.size() != expected) {
        throw DbError(QStringLiteral("写入%1的 %2 行读回时是 %3 行，本次支付没有保存")
                          .arg(table)
                          .arg(expected)
                          .arg(ids.size()));
    }
    return ids;
}

} // namespace

LineSplit splitLine(const SalaryLine &line)
{
    // Each amount in whole cents, as the sheet shows it: the parts of a line
    // are what its sheet shows, and the cash part is the net pay shown less
    // the card part shown (net 200, 入卡 100.005: 100.01 to the card, 99.99 in
    // cash).
    if (line.wholeToCard.value_or(false)) {
        // A part of 0.00 is listed nowhere, on the card as in cash.
        if (line.netPay.isReadable() && line.netPay.value().roundedToCents().isZero()) {
            return {std::nullopt, MoneySum()};
        }
        return {line.netPay.inCents(), MoneySum()};
    }
    if (!line.cardAmount.isReadable()) {
        return {line.cardAmount, line.cardAmount};
    }
    const Money toCard = line.cardAmount.value().roundedToCents();
    if (!toCard.isZero()) {
        return {line.cardAmount.inCents(),
                line.netPay.isReadable() ? sumOf(line.netPay.value().roundedToCents() - toCard)
                                         : line.netPay};
    }
    return {std::nullopt, line.netPay.inCents()};
}

MoneySum SalaryLists::cardTotal() const
{
    return totalOf(card);
}

MoneySum SalaryLists::cashTotal() const
{
    return totalOf(cash);
}

namespace {

// A line that puts more on the card than its net pay: where it stands, and the
// card row that holds its card part.
struct CardOverNet
{
    QString text;
    std::size_t cardRow;
    // The card part the text names, in cents (a card part below zero), and
    // whether it is the line's net pay put wholly on the card.
    Money cardPart = Money();
    bool whole = false;
};

// An employee whose cash row comes out below zero because lines put more on
// the card than their net pay: the cash row and those lines' card rows are
// marked, and each names the sheets and the lines that payroll corrects.
void refuseCardOverNet(SalaryLists &lists, const std::vector<CardOverNet> &over,
                       std::size_t cashRows)
{
    if (over.empty() || lists.cash.size() == cashRows) {
        return;
    }
    CashRow &cash = lists.cash.back();
    const std::optional<Money> paid =
        cash.amount.isReadable() ? std::optional<Money>(cash.amount.value().roundedToCents())
                                 : std::nullopt;
    if (!paid || *paid >= Money()) {
        return;
    }
    QStringList lines;
    for (const CardOverNet &o : over) {
        lines << o.text;
    }
    const QString refusal = QStringLiteral("%1，现金金额 %2 小于零，不能支付")
                                .arg(lines.join(QStringLiteral("；")), paid->toText());
    cash.refusal = refusal;
    for (const CardOverNet &o : over) {
        CardRow &card = lists.card[o.cardRow];
        if (card.refusal.isEmpty()) {
            card.refusal = refusal;
            card.amountText = QStringLiteral("有误：") + card.amountText;
        }
    }
}

// A card row of the employee that comes out below zero in cents (a sheet that
// puts a net pay below zero wholly on the card): the row is marked, and its
// refusal names the sheets and the lines that payroll corrects, as a card part
// beyond the net pay is named.
void refuseCardBelowZero(SalaryLists &lists, const std::vector<CardOverNet> &below,
                         std::size_t firstCard)
{
    for (std::size_t i = firstCard; i < lists.card.size(); ++i) {
        CardRow &card = lists.card[i];
        if (!card.refusal.isEmpty() || !card.amount.isReadable() ||
            card.amount.value().roundedToCents() >= Money()) {
            continue;
        }
        QStringList named;
        const CardOverNet *only = nullptr;
        for (const CardOverNet &b : below) {
            if (b.cardRow == i) {
                named << b.text;
                only = &b;
            }
        }
        if (named.isEmpty()) {
            continue;
        }
        const Money paid = card.amount.value().roundedToCents();
        // A card part named alone that is the whole row is named once; a net
        // pay put wholly on the card is then told as the card's amount.
        if (named.size() == 1 && only->cardPart == paid) {
            card.refusal = only->whole ? QStringLiteral("%1，入卡金额 %2 小于零，不能支付")
                                             .arg(named.first(), paid.toText())
                                       : named.first() + QStringLiteral(" 小于零，不能支付");
        } else {
            card.refusal = QStringLiteral("%1，入卡合计 %2 小于零，不能支付")
                               .arg(named.join(QStringLiteral("；")), paid.toText());
        }
    }
}

// The employee's cash row when it comes out below zero in cents with no line
// named for it (net pay below zero paid in cash): the refusal names the sheets
// whose lines make the row up.
void refuseCashBelowZero(SalaryLists &lists, const QStringList &sheets, std::size_t cashRows)
{
    if (lists.cash.size() == cashRows) {
        return;
    }
    CashRow &cash = lists.cash.back();
    if (!cash.refusal.isEmpty() || !cash.amount.isReadable() ||
        cash.amount.value().roundedToCents() >= Money()) {
        return;
    }
    cash.refusal = QStringLiteral("工资单 %1 中员工 %2 %3 的现金金额 %4 小于零，不能支付")
                       .arg(sheets.join(QStringLiteral("、")), cash.employee, cash.name,
                            cash.amount.value().roundedToCents().toText());
}

} // namespace

SalaryLists mergeLines(const std::vector<SalaryLine> &lines)
{
    SalaryLists lists;
    // The employee whose lines are being merged: where that employee's card
    // rows start, the cash rows before the employee's, and the net pay.
    std::size_t firstCard = 0;
    std::size_t cashRows = 0;
    std::vector<CardOverNet> over;
    std::vector<CardOverNet> belowZero;
    QStringList cashSheets;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const SalaryLine &line = lines[n];
        if (n == 0 || lines[n - 1].employee != line.employee) {
            firstCard = lists.card.size();
            cashRows = lists.cash.size();
            over.clear();
            belowZero.clear();
            cashSheets.clear();
        }
        const LineSplit split = splitLine(line);
        if (split.card) {
            if (lists.card.empty() || lists.card.back().employee != line.employee ||
                lists.card.back().card != line.card) {
                lists.card.push_back({line.employee, line.name, line.card, {}, {}, 0, {}});
            }
            addPart(lists.card.back(), *split.card, line);
            if (!line.wholeToCard.value_or(false) && line.netPay.isReadable() &&
                line.cardAmount.isReadable() &&
                line.cardAmount.value().roundedToCents() > line.netPay.value().roundedToCents()) {
                over.push_back(
                    {QStringLiteral("工资单 %1 中员工 %2 %3 的入卡金额 %4 超过实发金额 %5")
                         .arg(line.sheet, line.employee, line.name,
                              line.cardAmount.value().toText(), line.netPay.value().toText()),
                     lists.card.size() - 1});
            }
            if (split.card->isReadable() && split.card->value().roundedToCents() < Money()) {
                belowZero.push_back(
                    {line.wholeToCard.value_or(false)
                         ? QStringLiteral("工资单 %1 中员工 %2 %3 的实发金额 %4 全部入卡")
                               .arg(line.sheet, line.employee, line.name,
                                    split.card->value().roundedToCents().toText())
                         : QStringLiteral("工资单 %1 中员工 %2 %3 的入卡金额 %4")
                               .arg(line.sheet, line.employee, line.name,
                                    split.card->value().roundedToCents().toText()),
                     lists.card.size() - 1, split.card->value().roundedToCents(),
                     line.wholeToCard.value_or(false)});
            }
        }
        if (!split.cash.isReadable() || !split.cash.value().isZero()) {
            if (lists.cash.empty() || lists.cash.back().employee != line.employee) {
                lists.cash.push_back({line.employee, line.name, {}, {}, 0, {}});
            }
            addPart(lists.cash.back(), split.cash, line);
            if (!cashSheets.contains(line.sheet)) {
                cashSheets << line.sheet;
            }
        }
        if (n + 1 == lines.size() || lines[n + 1].employee != line.employee) {
            refuseCardOverNet(lists, over, cashRows);
            refuseCardBelowZero(lists, belowZero, firstCard);
            refuseCashBelowZero(lists, cashSheets, cashRows);
        }
    }
    return lists;
}

QString salaryPaymentNumber(const QDate &day, qint64 serial)
{
    return formatRecordNumber(QString(), day.toString(QStringLiteral("yyyyMM-")), serial, 8);
}

SheetNotPayable::SheetNotPayable(const QString &sheet)
    : std::runtime_error(
          QStringLiteral("工资单 %1 已不是待支付的工资单（可能已在别处支付），本次支付没有保存")
              .arg(sheet)
              .toStdString())
    , m_sheet(sheet)
{}

SheetLineWithoutStaff::SheetLineWithoutStaff(const QString &sheet, const QString &employee)
    : std::runtime_error(
          QStringLiteral("工资单 %1 的员工 %2 没有员工档案，不在支付清单中，本次支付没有保存")
              .arg(sheet, employee)
              .toStdString())
{}

NoSalaryRight::NoSalaryRight()
    : std::runtime_error(QStringLiteral("你没有处理工资支付的权限").toStdString())
{}

bool SalaryPayments::hasSpecialRight(const QString &deptCode, const QString &postCode)
{
    return m_db.exists(QStringLiteral("SELECT 1 FROM 专项审核权限表 WHERE 类型 = ? AND 部门代号 = ?"
                                      " AND 岗位代号 = ?"),
                       {QStringLiteral("工资支付"), deptCode, postCode});
}

std::vector<PayrollNode> SalaryPayments::unpaidSheets()
{
    std::vector<PayrollNode> nodes;
    RowCursor q = m_db.query(
        QStringLiteral("SELECT g.工资单编号, t.类型名称, g.年月, g.发放日期 FROM 工资单 g"
                       " INNER JOIN 工资单类型 t ON g.工资单类别编号 = t.类型编号"
                       " WHERE g.审批日期 IS NOT NULL AND g.审批通过 = 1 AND g.财务处理 = 0"));
    while (q.next()) {
        const QString number = variantToText(q.value(0));
        nodes.push_back({number, variantToText(q.value(1)) + QLatin1Char(' ') + number +
                                     QStringLiteral("(年月：") + variantToText(q.value(2)) +
                                     QStringLiteral(" 发放日期：") + variantToText(q.value(3)) +
                                     QStringLiteral("日)")});
    }
    return nodes;
}

QString SalaryPayments::paymentNodeText(const QString &number, const QDate &created,
                                        const QDate &paid)
{
    return number + QStringLiteral("  (生成日期：") + created.toString(IsoDate) +
           QStringLiteral(" 支付日期：") +
           (paid.isValid() ? paid.toString(IsoDate) : QStringLiteral("未支付"));
}

std::vector<PayrollNode> SalaryPayments::paymentsOfYear(const QDate &today)
{
    std::vector<PayrollNode> nodes;
    RowCursor q = m_db.query(QStringLiteral("SELECT 编号, 生成日期, 支付日期 FROM 工资支付表"
                                            " WHERE 生成日期 >= ? AND 生成日期 < ? ORDER BY ID"),
                             {QDate(today.year(), 1, 1), QDate(today.year() + 1, 1, 1)});
    while (q.next()) {
        const QString number = variantToText(q.value(0));
        nodes.push_back({number, paymentNodeText(number, variantToDate(q.value(1)),
                                                 variantToDate(q.value(2)))});
    }
    return nodes;
}

std::vector<SalaryLine> SalaryPayments::sheetLines(const QStringList &sheets)
{
    std::vector<SalaryLine> lines;
    if (sheets.isEmpty()) {
        return lines;
    }
    RowCursor q = m_db.query(
        QStringLiteral("SELECT m.员工编号, e.姓名, m.实发金额, m.入卡金额, m.全部入卡, m.卡号,"
                       " m.工资单编号"
                       " FROM 工资单明细 m INNER JOIN 员工档案 e ON m.员工编号 = e.工号"
                       " WHERE m.工资单编号 IN (%1) ORDER BY m.员工编号, m.工资单编号, m.ID")
            .arg(placeholderList(sheets.size())),
        toParams(sheets));
    while (q.next()) {
        SalaryLine line;
        line.employee = variantToText(q.value(0));
        line.name = variantToText(q.value(1));
        line.netPay.add(q.value(2));
        if (!q.value(3).isNull()) {
            line.cardAmount.add(q.value(3));
        }
        if (!q.value(4).isNull()) {
            line.wholeToCard = q.value(4).toInt() != 0;
        }
        line.card = variantToText(q.value(5));
        line.sheet = variantToText(q.value(6));
        lines.push_back(line);
    }
    return lines;
}

namespace {

// Every row's amount as its line stores it, read before anything is written:
// a salary sheet is paid whole or not at all.
struct PaidAmounts
{
    std::vector<Money> card;
    std::vector<Money> cash;
    QVariant total;
};

// The amounts of rows (what names the amount in a refusal), added to total. A
// row marked for the lines that make it up goes into marked (the first one);
// its place holds 0, never written (marked refuses the payment).
template<typename Rows>
std::vector<Money> rowAmounts(const Rows &rows, const char *what, Money &total, QString &marked)
{
    std::vector<Money> amounts;
    amounts.reserve(rows.size());
    for (const auto &r : rows) {
        if (!r.refusal.isEmpty() && r.amount.isReadable()) {
            if (marked.isEmpty()) {
                marked = r.refusal;
            }
            amounts.emplace_back();
            continue;
        }
        const Money amount = paidAmount(r.amount, r.refusal, [&r, what] {
            return QStringLiteral("员工 %1 %2 的%3")
                .arg(r.employee, r.name, QString::fromUtf8(what));
        });
        total += amount;
        amounts.push_back(amount);
    }
    return amounts;
}

PaidAmounts paidAmounts(const SalaryLists &lists)
{
    Money total;
    // A row the lists mark for the lines that make it up (a card part beyond
    // the net pay) refuses the payment once no row holds a value that cannot
    // be read.
    QString marked;
    PaidAmounts paid;
    paid.card = rowAmounts(lists.card, "入卡金额", total, marked);
    paid.cash = rowAmounts(lists.cash, "现金金额", total, marked);
    if (!marked.isEmpty()) {
        throw AmountError(marked + QStringLiteral("，本次支付没有保存"));
    }
    paid.total = paidAmount(sumOf(total), {}, QStringLiteral("本次支付的总金额")).toVariant();
    return paid;
}

// The employee numbers of a list, each found again by its text: one slot per
// number, holding its hash and where its text stands (the list's own, never a
// copy of it), so that a list of many thousand employees is indexed without
// allocating or counting a share in any of its texts.
class EmployeeSet
{
public:
    explicit EmployeeSet(std::size_t count)
    {
        std::size_t room = 16;
        while (room < 2 * count) {
            room *= 2;
        }
        m_slots.resize(room);
    }

    void insert(const QString &employee, std::size_t hash)
    {
        m_slots[slotOf(employee, hash)] = {&employee, hash};
    }
    bool contains(const QString &employee, std::size_t hash) const
    {
        return m_slots[slotOf(employee, hash)].text != nullptr;
    }

private:
    struct Slot
    {
        const QString *text = nullptr;
        std::size_t hash = 0;
    };

    // The slot holding employee, or the empty one where it would go (there
    // is always one: the slots are at least twice the numbers).
    std::size_t slotOf(const QString &employee, std::size_t hash) const
    {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot &slot = m_slots[at];
            if (!slot.text || (slot.hash == hash && *slot.text == employee)) {
                return at;
            }
        }
    }

    std::vector<Slot> m_slots;
};

// What the lists pay each employee: the lines of its card rows (by card) and
// of its cash row, and their sums in cents. Each list holds the employees in
// the order of the sheets' lines, the check's order: the two are merged in
// it, so that the figures meet the check's rows one after another.
std::vector<PaidFigures> paidFiguresOf(const SalaryLists &lists)
{
    // Each employee's card rows, one after another: where they start, and the
    // employee number's hash, taken once for the index and every look-up.
    struct CardRun
    {
        std::size_t first;
        std::size_t hash;
    };
    std::vector<CardRun> runs;
    for (std::size_t r = 0; r < lists.card.size(); ++r) {
        if (runs.empty() || lists.card[r - 1].employee != lists.card[r].employee) {
            runs.push_back({r, qHash(lists.card[r].employee)});
        }
    }
    EmployeeSet cardAt(runs.size());
    for (const CardRun &run : runs) {
        cardAt.insert(lists.card[run.first].employee, run.hash);
    }
    std::vector<std::size_t> cashHash(lists.cash.size());
    EmployeeSet cashAt(lists.cash.size());
    for (std::size_t j = 0; j < lists.cash.size(); ++j) {
        cashHash[j] = qHash(lists.cash[j].employee);
        cashAt.insert(lists.cash[j].employee, cashHash[j]);
    }
    std::vector<PaidFigures> figures;
    figures.reserve(runs.size() + lists.cash.size());
    // The figures of an employee, made in their place in the list.
    const auto startFigures = [&figures](const QString &employee,
                                         const QString &name) -> PaidFigures & {
        PaidFigures &f = figures.emplace_back();
        f.employee = employee;
        f.name = name;
        return f;
    };
    const auto addCards = [&](PaidFigures &f, std::size_t run) {
        const std::size_t end = run + 1 < runs.size() ? runs[run + 1].first : lists.card.size();
        for (std::size_t r = runs[run].first; r < end; ++r) {
            const CardRow &row = lists.card[r];
            f.addCard(row.card, row.amount.count(), row.amount.value().units() / 100);
        }
    };
    const auto addCash = [](PaidFigures &f, const CashRow &r) {
        f.lines[1] += r.amount.count();
        f.cents[1] += r.amount.value().units() / 100;
    };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < runs.size() || j < lists.cash.size()) {
        const bool cards = i < runs.size();
        const bool cash = j < lists.cash.size();
        const CardRow *first = cards ? &lists.card[runs[i].first] : nullptr;
        if (cards && cash && runs[i].hash == cashHash[j] &&
            first->employee == lists.cash[j].employee) {
            PaidFigures &f = startFigures(first->employee, first->name);
            addCards(f, i++);
            addCash(f, lists.cash[j++]);
        } else if (!cash || (cards && !cashAt.contains(first->employee, runs[i].hash) &&
                             (cardAt.contains(lists.cash[j].employee, cashHash[j]) ||
                              first->employee < lists.cash[j].employee))) {
            addCards(startFigures(first->employee, first->name), i++);
        } else {
            const CashRow &r = lists.cash[j++];
            addCash(startFigures(r.employee, r.name), r);
        }
    }
    return figures;
}

// The server's count and sum in cents of the sheets' lines per employee and
// card, to the card and in cash, each line split as splitLine splits it; the
// lines read stay as read until the payment is committed.
SheetFigures sheetFiguresOf(Database &db, const QStringList &sheets)
{
    SheetFigures f;
    f.sheetKind = QStringLiteral("工资单");
    f.sheets = sheets;
    f.kinds = {QStringLiteral("入卡"), QStringLiteral("现金")};
    f.byCard = true;
    f.params = toParams(sheets);
    const SqlDialect &d = db.dialect();
    const QString lines = d.heldRead(
        QStringLiteral("SELECT m.员工编号, m.卡号, %1 AS n, %2 AS c,"
                       " CASE WHEN m.全部入卡 <> 0 THEN 1 ELSE 0 END AS w"
                       " FROM 工资单明细 m INNER JOIN 员工档案 e ON m.员工编号 = e.工号"
                       " WHERE m.工资单编号 IN (%3)")
            .arg(d.wholeCents(QStringLiteral("m.实发金额")),
                 d.wholeCents(QStringLiteral("m.入卡金额")), placeholderList(sheets.size())),
        QStringLiteral("工资单明细 m"));
    // A line pays to its card when all of it goes to the card and is not 0.00,
    // or when its card part is not 0.00; in cash the rest, when not 0.00.
    f.sql = QStringLiteral("SELECT 员工编号, 卡号, COUNT(*),"
                           " SUM(CASE WHEN n IS NULL OR (w = 0 AND c IS NULL) THEN 1 ELSE 0 END),"
                           " CAST(SUM(COUNT(*)) OVER () AS BIGINT),"
                           " SUM(CASE WHEN (w = 1 AND n <> 0) OR (w = 0 AND c <> 0) THEN 1"
                           " ELSE 0 END),"
                           " CAST(SUM(CASE WHEN w = 1 THEN n ELSE c END) AS BIGINT),"
                           " SUM(CASE WHEN w = 1 THEN 0 WHEN n - c <> 0 THEN 1 ELSE 0 END),"
                           " CAST(SUM(CASE WHEN w = 1 THEN 0 ELSE n - c END) AS BIGINT)"
                           " FROM (%1) d GROUP BY 员工编号, 卡号 ORDER BY 员工编号")
                .arg(lines);
    f.sheetsOf =
        sheetsHolding(db, QStringLiteral("工资单明细"), QStringLiteral("工资单编号"), sheets);
    f.nameOf = [&db](const QString &employee) {
        return variantToText(
            db.scalar(QStringLiteral("SELECT 姓名 FROM 员工档案 WHERE 工号 = ?"), {employee}));
    };
    return f;
}

// A line of the sheets whose employee has no record stops the payment.
void refuseLinesWithoutStaff(Database &db, const QStringList &sheets)
{
    RowCursor unlisted = db.query(QStringLiteral("SELECT m.工资单编号, m.员工编号 FROM 工资单明细 m"
                                                 " LEFT JOIN 员工档案 e ON m.员工编号 = e.工号"
                                                 " WHERE m.工资单编号 IN (%1) AND e.工号 IS NULL"
                                                 " ORDER BY m.工资单编号, %2")
                                      .arg(placeholderList(sheets.size()),
                                           db.dialect().orderKey(QStringLiteral("m.员工编号"))),
                                  toParams(sheets));
    if (unlisted.next()) {
        const QString sheet = variantToText(unlisted.value(0));
        const QString employee = variantToText(unlisted.value(1));
        throw SheetLineWithoutStaff(sheet, employee);
    }
}

// The next serial whose payment number of today no payment holds yet, nor
// any line left behind by a payment no longer stored: the payment's lines are
// read back by its number.
qint64 unusedPaymentSerial(Database &db, const QDate &today)
{
    for (qint64 serial = nextSerial(db, QStringLiteral("工资支付表"), QStringLiteral("流水号"));;
         ++serial) {
        const QString number = salaryPaymentNumber(today, serial);
        if (!db.exists(
                QStringLiteral("SELECT 1 FROM 工资支付表 WHERE 编号 = ?"
                               " UNION ALL SELECT 1 FROM 工资支付入卡表 WHERE 支付表编号 = ?"
                               " UNION ALL SELECT 1 FROM 工资支付现金表 WHERE 支付表编号 = ?"),
                {number, number, number})) {
            return serial;
        }
    }
}

// The card rows of payment number, with their IDs. Each value is bound where
// it stands (a payment of many thousand rows makes no QVariant for any).
std::vector<qint64> insertCardRows(Database &db, const std::vector<CardRow> &rows,
                                   const std::vector<Money> &amounts, const QString &number)
{
    const QString cardTable = QStringLiteral("工资支付入卡表");
    db.insertRows(cardTable,
                  {QStringLiteral("支付表编号"), QStringLiteral("员工编号"), QStringLiteral("姓名"),
                   QStringLiteral("卡号"), QStringLiteral("入卡金额")},
                  qsizetype(rows.size()), [&](qsizetype i, BatchValue *v) {
                      const CardRow &r = rows[std::size_t(i)];
                      v[0].setText(number);
                      v[1].setText(r.employee);
                      v[2].setText(r.name);
                      v[3].setText(r.card);
                      v[4].setAmount(amounts[std::size_t(i)]);
                  });
    return idsOf(db, cardTable, number, rows.size());
}

// The cash rows of payment number, with their IDs.
std::vector<qint64> insertCashRows(Database &db, const std::vector<CashRow> &rows,
                                   const std::vector<Money> &amounts, const QString &number)
{
    const QString cashTable = QStringLiteral("工资支付现金表");
    db.insertRows(cashTable,
                  {QStringLiteral("支付表编号"), QStringLiteral("员工编号"), QStringLiteral("姓名"),
                   QStringLiteral("金额")},
                  qsizetype(rows.size()), [&](qsizetype i, BatchValue *v) {
                      const CashRow &r = rows[std::size_t(i)];
                      v[0].setText(number);
                      v[1].setText(r.employee);
                      v[2].setText(r.name);
                      v[3].setAmount(amounts[std::size_t(i)]);
                  });
    return idsOf(db, cashTable, number, rows.size());
}

// Whether payment number is stored with its sheets marked paid by it (one
// sheet tells: they are marked in its transaction).
bool paymentStored(Database &db, const QString &number, const QStringList &sheets)
{
    const QString hint = lockingRead(db);
    return db.exists(QStringLiteral("SELECT 1 FROM 工资支付表%1 WHERE 编号 = ?").arg(hint),
                     {number}) &&
           (sheets.isEmpty() ||
            db.exists(
                QStringLiteral("SELECT 1 FROM 工资单%1 WHERE 工资单编号 = ? AND 支付表编号 = ?")
                    .arg(hint),
                {sheets.first(), number}));
}

// Each sheet is marked paid by payment number, or the posting stops.
void markSheetsPaid(Database &db, const QStringList &sheets, const QString &number,
                    const QDate &today)
{
    for (const QString &sheet : sheets) {
        if (db.execute(QStringLiteral("UPDATE 工资单 SET 财务处理 = 1, 财务处理日期 = ?,"
                                      " 支付表编号 = ? WHERE 工资单编号 = ?"
                                      " AND 财务处理 = 0 AND 审批通过 = 1"),
                       {today, number, sheet}) != 1) {
            throw SheetNotPayable(sheet);
        }
    }
}

} // namespace

PostedSalaryPayment SalaryPayments::post(const SalaryLists &lists, const QStringList &sheets,
                                         const QString &userName, const QString &deptCode,
                                         const QString &postCode, const QDate &today)
{
    PostedSalaryPayment posted;
    const PaidAmounts paid = paidAmounts(lists);
    const std::vector<PaidFigures> figures = paidFiguresOf(lists);
    const SavedProbe stored = [&](Database &db) {
        return paymentStored(db, posted.number, sheets);
    };
    runPosting(m_db, stored, [&] {
        if (!hasSpecialRight(deptCode, postCode)) {
            throw NoSalaryRight();
        }
        refuseLinesWithoutStaff(m_db, sheets);
        // The lists pay every line of the sheets they mark paid, as the sheets
        // stand inside this transaction, each employee what the server counts
        // and sums for that employee to the card and in cash: a list read
        // short, or a line moved from one employee to another since, is never
        // paid.
        requireSameFigures(m_db, sheetFiguresOf(m_db, sheets), figures);
        const qint64 serial = unusedPaymentSerial(m_db, today);
        const QString number = salaryPaymentNumber(today, serial);
        m_db.insertRows(QStringLiteral("工资支付表"),
                        {QStringLiteral("编号"), QStringLiteral("生成日期"),
                         QStringLiteral("支付日期"), QStringLiteral("总金额"),
                         QStringLiteral("支付人"), QStringLiteral("流水号")},
                        {{number, today, today, paid.total, userName, serial}});
        std::vector<qint64> cardIds;
        std::vector<qint64> cashIds;
        if (!lists.card.empty()) {
            cardIds = insertCardRows(m_db, lists.card, paid.card, number);
        }
        if (!lists.cash.empty()) {
            cashIds = insertCashRows(m_db, lists.cash, paid.cash, number);
        }
        markSheetsPaid(m_db, sheets, number, today);
        posted = PostedSalaryPayment{number,
                                     {number, paymentNodeText(number, today, today)},
                                     std::move(cardIds),
                                     std::move(cashIds)};
    });
    return posted;
}

SalaryLists SalaryPayments::storedPayment(const QString &number)
{
    SalaryLists lists;
    RowCursor c =
        m_db.query(QStringLiteral("SELECT ID, 员工编号, 姓名, 卡号, 入卡金额"
                                  " FROM 工资支付入卡表 WHERE 支付表编号 = ? ORDER BY ID"),
                   {number});
    while (c.next()) {
        CardRow row{variantToText(c.value(1)),
                    variantToText(c.value(2)),
                    variantToText(c.value(3)),
                    {},
                    {},
                    c.value(0).toLongLong(),
                    {}};
        readStored(row, c.value(4));
        lists.card.push_back(row);
    }
    RowCursor m =
        m_db.query(QStringLiteral("SELECT ID, 员工编号, 姓名, 金额"
                                  " FROM 工资支付现金表 WHERE 支付表编号 = ? ORDER BY ID"),
                   {number});
    while (m.next()) {
        CashRow row{variantToText(m.value(1)),
                    variantToText(m.value(2)),
                    {},
                    {},
                    m.value(0).toLongLong(),
                    {}};
        readStored(row, m.value(3));
        lists.cash.push_back(row);
    }
    return lists;
}

} // namespace fin
