#include "payroll/PayrollAmount.h"

#include <QAnyStringView>
#include <QHash>

#include <algorithm>

namespace fin {

Money paidAmount(const MoneySum &sum, const QString &refusal, const QString &what)
{
    return paidAmount(sum, refusal, [&what] { return what; });
}

Money paidAmount(const MoneySum &sum, const QString &refusal, const std::function<QString()> &what)
{
    // Made only for a refusal: a payout asks this of every row.
    const auto notSaved = [] { return QStringLiteral("，本次支付没有保存"); };
    if (!sum.isReadable()) {
        throw AmountError((refusal.isEmpty() ? what() + sum.refusal() : refusal) + notSaved());
    }
    const Money paid = sum.value().roundedToCents();
    if (paid < Money()) {
        throw AmountError(QStringLiteral("%1 %2 小于零，不能支付").arg(what(), paid.toText()) +
                          notSaved());
    }
    if (!paid.fitsColumn()) {
        throw AmountError(QStringLiteral("%1 %2 超过了数据库能准确保存的 %3 位有效数字")
                              .arg(what(), paid.toText())
                              .arg(Money::StoredDigits) +
                          notSaved());
    }
    return paid;
}

std::optional<Money> payableAmount(const MoneySum &sum)
{
    if (!sum.isReadable()) {
        return std::nullopt;
    }
    const Money paid = sum.value().roundedToCents();
    return paid < Money() ? std::nullopt : std::optional<Money>(paid);
}

QString listedPayAmount(const MoneySum &sum)
{
    return sum.isReadable() && sum.value().roundedToCents() < Money()
               ? QStringLiteral("有误：") + sum.text()
               : sum.text();
}

QString unreadableRowText(const QString &sheetKind, const QString &sheet, const QString &employee,
                          const QString &name, const MoneySum &sum)
{
    return QStringLiteral("%1 %2 中员工 %3 %4 的%5")
        .arg(sheetKind, sheet, employee, name, sum.refusal());
}

void PaidFigures::addCard(const QString &card, qint64 cardLines, qint64 cardCents)
{
    lines[0] += cardLines;
    cents[0] += cardCents;
    auto at = std::lower_bound(cards.begin(), cards.end(), card,
                               [](const Card &c, const QString &key) { return c.card < key; });
    if (at == cards.end() || at->card != card) {
        at = cards.insert(at, Card{card, 0, 0});
    }
    at->lines += cardLines;
    at->cents += cardCents;
}

std::function<QStringList(const QString &employee)> sheetsHolding(Database &db,
                                                                  const QString &table,
                                                                  const QString &sheetColumn,
                                                                  const QStringList &sheets)
{
    QVariantList params;
    for (const QString &s : sheets) {
        params << s;
    }
    const QString sql = QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %1 IN (%3)"
                                       " AND COALESCE(员工编号, '') = ? ORDER BY %1")
                            .arg(sheetColumn, table, placeholderList(sheets.size()));
    return [&db, params, sql](const QString &employee) {
        QVariantList p = params;
        p << employee;
        QStringList holding;
        RowCursor q = db.query(sql, p);
        while (q.next()) {
            holding << variantToText(q.value(0));
        }
        return holding;
    };
}

namespace {

QString moneyText(qint64 cents)
{
    return Money::fromCents(cents).toText();
}

// "奖金明细 2 行 900.00 元", or "入卡 1 行 100.00 元、现金 1 行 50.00 元"; with
// withCards the first kind's cards after it: "入卡 2 行 800.00 元（卡号 111 1 行
// 300.00 元，卡号 222 1 行 500.00 元）".
QString figuresText(const QStringList &kinds, const PaidFigures &f, bool withCards = false)
{
    QStringList parts;
    for (qsizetype k = 0; k < kinds.size(); ++k) {
        parts << QStringLiteral("%1 %2 行 %3 元")
                     .arg(kinds[k])
                     .arg(f.lines[std::size_t(k)])
                     .arg(moneyText(f.cents[std::size_t(k)]));
    }
    if (withCards && !f.cards.empty() && !parts.isEmpty()) {
        QStringList cards;
        for (const PaidFigures::Card &c : f.cards) {
            cards << (c.card.isEmpty() ? QStringLiteral("无卡号")
                                       : QStringLiteral("卡号 ") + c.card) +
                         QStringLiteral(" %1 行 %2 元").arg(c.lines).arg(moneyText(c.cents));
        }
        parts[0] += QStringLiteral("（") + cards.join(QStringLiteral("，")) + QStringLiteral("）");
    }
    QString text = parts.join(QStringLiteral("、"));
    if (f.unreadable > 0) {
        text += QStringLiteral("（其中 %1 行的金额无法读取）").arg(f.unreadable);
    }
    return text;
}

bool sameCards(const PaidFigures &a, const PaidFigures &b)
{
    return std::equal(a.cards.begin(), a.cards.end(), b.cards.begin(), b.cards.end(),
                      [](const PaidFigures::Card &x, const PaidFigures::Card &y) {
                          return x.lines == y.lines && x.cents == y.cents && x.card == y.card;
                      });
}

bool sameFigures(const PaidFigures &a, const PaidFigures &b, std::size_t kinds)
{
    if (a.unreadable != 0 || b.unreadable != 0) {
        return false;
    }
    for (std::size_t k = 0; k < kinds; ++k) {
        if (a.lines[k] != b.lines[k] || a.cents[k] != b.cents[k]) {
            return false;
        }
    }
    return sameCards(a, b);
}

// True when figures pay nothing: no line counted, none unreadable.
bool paysNothing(const PaidFigures &f, std::size_t kinds)
{
    return sameFigures(f, PaidFigures(), kinds);
}

// Whether column of row holds text, read in place where the engine allows.
bool rowTextIs(const ResultRow &row, int column, const QString &text)
{
    if (const std::optional<QByteArrayView> utf8 = row.utf8(column)) {
        return QAnyStringView::equal(QUtf8StringView(*utf8), QStringView(text));
    }
    return row.text(column) == text;
}

// The card of a row of the grouped statement by card (column 1): the text of
// the same card among expected's, else the row's own.
QString cardOf(const ResultRow &row, const PaidFigures *expected)
{
    if (expected) {
        for (const PaidFigures::Card &c : expected->cards) {
            if (rowTextIs(row, 1, c.card)) {
                return c.card;
            }
        }
    }
    return row.text(1);
}

// The figures of a row of the grouped statement, without employee and name.
PaidFigures numbersOf(const ResultRow &row, std::size_t kinds)
{
    PaidFigures f;
    f.unreadable = row.integer(3);
    for (std::size_t k = 0; k < kinds; ++k) {
        f.lines[k] = row.integer(int(5 + 2 * k));
        f.cents[k] = row.integer(int(6 + 2 * k));
    }
    return f;
}

// Figures of one employee added to those of another with the same key (a NULL
// number and an empty one read alike on both sides).
void addFigures(PaidFigures &to, const PaidFigures &f, std::size_t kinds)
{
    to.unreadable += f.unreadable;
    for (std::size_t k = 0; k < kinds; ++k) {
        to.lines[k] += f.lines[k];
        to.cents[k] += f.cents[k];
    }
    for (const PaidFigures::Card &c : f.cards) {
        // addCard adds to the kind's figures, added above already.
        to.addCard(c.card, c.lines, c.cents);
        to.lines[0] -= c.lines;
        to.cents[0] -= c.cents;
    }
}

[[noreturn]] void refuseFigures(const SheetFigures &stored, const QString &employee,
                                const QString &name, const PaidFigures &server,
                                const PaidFigures &paid)
{
    QStringList sheets = stored.sheetsOf ? stored.sheetsOf(employee) : QStringList();
    if (sheets.isEmpty()) {
        sheets = stored.sheets;
    }
    const QString shownName = !name.isEmpty() || !stored.nameOf ? name : stored.nameOf(employee);
    const QString who = shownName.isEmpty() ? employee : employee + QLatin1Char(' ') + shownName;
    // The cards are named where they differ, unless one card is all there is.
    QStringList named;
    for (const PaidFigures *f : {&server, &paid}) {
        for (const PaidFigures::Card &c : f->cards) {
            if (!named.contains(c.card)) {
                named << c.card;
            }
        }
    }
    const bool withCards = named.size() > 1 && !sameCards(server, paid);
    throw ListNotWholeSheets(
        QStringLiteral("%1 %2 中员工 %3 现有%4；本次支付清单中是%5，与%1不符（读取%1时与数据库的"
                       "连接可能断开了，或%1已被改动）。本次支付没有保存，请刷新支付清单（重新"
                       "选择%1）后再支付。")
            .arg(stored.sheetKind, sheets.join(QStringLiteral("、")), who,
                 figuresText(stored.kinds, server, withCards),
                 figuresText(stored.kinds, paid, withCards)));
}

} // namespace

void requireSameFigures(Database &db, const SheetFigures &stored,
                        const std::vector<PaidFigures> &paid)
{
    const auto kinds = std::size_t(stored.kinds.size());
    // The rows of paid that matched the statement's groups in order; once one
    // does not, the groups left are kept to be matched by key.
    std::size_t matched = 0;
    bool inOrder = true;
    std::vector<PaidFigures> left;
    qint64 linesRead = 0;
    QVariant counted;
    // An employee's figures gathered from its rows (by card), and the figures
    // of paid it is expected to be (none once out of order).
    PaidFigures group;
    bool grouping = false;
    const PaidFigures *expected = nullptr;
    const auto settle = [&](PaidFigures &&f) {
        if (inOrder && matched < paid.size() && f.employee == paid[matched].employee &&
            sameFigures(f, paid[matched], kinds)) {
            ++matched;
            return;
        }
        // An employee whose lines pay nothing has no row in the lists.
        if (paysNothing(f, kinds)) {
            return;
        }
        inOrder = false;
        left.push_back(std::move(f));
    };
    db.readRows(stored.sql, stored.params, [&](const ResultRow &row) {
        linesRead += row.integer(2);
        if (!counted.isValid()) {
            counted = row.value(4);
        }
        if (stored.byCard) {
            if (!grouping || !rowTextIs(row, 0, group.employee)) {
                if (grouping) {
                    settle(std::move(group));
                }
                group = PaidFigures();
                // The employee the lists pay next, when the row is that one's:
                // its number and cards are taken from there, not made anew
                // from the row for every employee.
                expected =
                    inOrder && matched < paid.size() && rowTextIs(row, 0, paid[matched].employee)
                        ? &paid[matched]
                        : nullptr;
                group.employee = expected ? expected->employee : row.text(0);
                grouping = true;
            }
            group.unreadable += row.integer(3);
            for (std::size_t k = 1; k < kinds; ++k) {
                group.lines[k] += row.integer(int(5 + 2 * k));
                group.cents[k] += row.integer(int(6 + 2 * k));
            }
            const qint64 cardLines = row.integer(5);
            const qint64 cardCents = row.integer(6);
            if (cardLines != 0 || cardCents != 0) {
                group.addCard(cardOf(row, expected), cardLines, cardCents);
            }
            return;
        }
        if (inOrder && matched < paid.size()) {
            const PaidFigures &p = paid[matched];
            if (rowTextIs(row, 0, p.employee) && (!stored.byName || rowTextIs(row, 1, p.name)) &&
                sameFigures(numbersOf(row, kinds), p, kinds)) {
                ++matched;
                return;
            }
        }
        inOrder = false;
        PaidFigures f = numbersOf(row, kinds);
        f.employee = row.text(0);
        if (stored.byName) {
            f.name = row.text(1);
        }
        left.push_back(std::move(f));
    });
    if (grouping) {
        settle(std::move(group));
    }
    if (linesRead > 0 || !left.empty()) {
        requireEveryLineRead(stored.sheetKind, stored.sheets, counted, qsizetype(linesRead));
    }
    if (left.empty() && matched == paid.size()) {
        return;
    }
    // The rest by employee (and name): the first that differs, in the list's
    // order, then in the statement's.
    const auto keyOf = [&](const PaidFigures &f) {
        return stored.byName ? f.employee + QChar(0) + f.name : f.employee;
    };
    QHash<QString, PaidFigures> server;
    for (const PaidFigures &f : left) {
        auto it = server.find(keyOf(f));
        if (it == server.end()) {
            server.insert(keyOf(f), f);
        } else {
            addFigures(*it, f, kinds);
        }
    }
    QHash<QString, PaidFigures> desk;
    std::vector<const PaidFigures *> order;
    for (std::size_t i = matched; i < paid.size(); ++i) {
        auto it = desk.find(keyOf(paid[i]));
        if (it == desk.end()) {
            desk.insert(keyOf(paid[i]), paid[i]);
            order.push_back(&paid[i]);
        } else {
            addFigures(*it, paid[i], kinds);
        }
    }
    for (const PaidFigures *p : order) {
        const PaidFigures &mine = desk[keyOf(*p)];
        const auto it = server.constFind(keyOf(*p));
        const PaidFigures none;
        const PaidFigures &theirs = it == server.constEnd() ? none : *it;
        if (!sameFigures(theirs, mine, kinds)) {
            refuseFigures(stored, p->employee, p->name, theirs, mine);
        }
    }
    // An employee the lists have no row for is one whose lines pay nothing
    // (every part shows 0.00).
    for (const PaidFigures &f : left) {
        if (!desk.contains(keyOf(f)) && !paysNothing(server[keyOf(f)], kinds)) {
            refuseFigures(stored, f.employee, f.name, server[keyOf(f)], PaidFigures());
        }
    }
}

void requireEveryLineRead(const QString &sheetKind, const QStringList &sheets,
                          const QVariant &counted, qsizetype read)
{
    const bool known = counted.isValid() && !counted.isNull();
    if (known && counted.toLongLong() == qint64(read)) {
        return;
    }
    throw ListNotWholeSheets(
        QStringLiteral("%1 %2 存有明细%3；本次读到的是 %4 行，与%1不符（读取%1时与数据库的连接"
                       "可能断开了，或%1正被改动）。本次支付没有保存，请重新选择%1后再支付。")
            .arg(sheetKind, sheets.join(QStringLiteral("、")),
                 known ? QStringLiteral(" %1 行").arg(counted.toLongLong())
                       : QStringLiteral("行数不明"))
            .arg(read));
}

} // namespace fin
