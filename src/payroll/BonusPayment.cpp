#include "payroll/BonusPayment.h"

#include "payroll/PayrollAmount.h"
#include "platform/db/BatchValue.h"
#include "platform/db/RecordNumbers.h"
#include "platform/db/SavedProbeRead.h"

#include <QHash>

#include <algorithm>
#include <array>

namespace fin {

namespace {

// True when two values of a grouping column fall in one SQL group: NULL only
// with NULL, text by its characters.
bool sameKey(const QVariant &a, const QVariant &b)
{
    return a.isNull() == b.isNull() && variantToText(a) == variantToText(b);
}

// The texts a payout binds for each row (employee, name, bank, card), copied
// side by side into one block before anything is written. The list's own
// texts lie all over the heap, among the values the list was read with and
// the cards typed since; the card statements and the lines read them again,
// and the engine's work in between pushes them out of the cache. Read from
// one block in the rows' order, they come from memory ahead of their use.
class RowTexts
{
public:
    enum Field : std::size_t { Employee, Name, Bank, Card, Fields };

    explicit RowTexts(const std::vector<BonusRow> &rows)
    {
        qsizetype total = 0;
        for (const BonusRow &r : rows) {
            total += r.employee.size() + r.name.size() + r.bank.size() + r.card.size();
        }
        // Room for every text of every row; a text copied once for many rows
        // leaves room at the end that nothing reads.
        m_chars.resize(total);
        QChar *const out = m_chars.data();
        qsizetype used = 0;
        m_spans.reserve(rows.size() * Fields);
        // A text many rows share (one bank picked for every card typed) is
        // copied once: a statement binding it again at one address writes it
        // out once. The rows stay as they are meanwhile, so one address and
        // one length are one text.
        struct Shared
        {
            const QChar *from = nullptr;
            qsizetype size = 0;
            qsizetype at = 0;
        };
        std::array<Shared, 64> shared{};
        // Each row's texts asked for from memory a few rows ahead of their turn.
        constexpr std::size_t ReadAhead = 16;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i + ReadAhead < rows.size()) {
                const BonusRow &ahead = rows[i + ReadAhead];
                for (const QString *t : {&ahead.employee, &ahead.name, &ahead.bank, &ahead.card}) {
                    prefetchText(*t);
                }
            }
            const BonusRow &r = rows[i];
            for (const QString *t : {&r.employee, &r.name, &r.bank, &r.card}) {
                if (t->isNull()) {
                    m_spans.push_back({0, NullText});
                    continue;
                }
                const auto from = quintptr(t->constData());
                Shared &seen = shared[((from >> 3) ^ (from >> 10)) % shared.size()];
                if (seen.from != t->constData() || seen.size != t->size()) {
                    std::copy_n(t->constData(), t->size(), out + used);
                    seen = {t->constData(), t->size(), used};
                    used += t->size();
                }
                m_spans.push_back({seen.at, t->size()});
            }
        }
    }

    // The row's text: a null text stays null (NULL), an empty one empty.
    void set(BatchValue &value, std::size_t row, Field field) const
    {
        const Span &s = span(row, field);
        if (s.size == NullText) {
            value.setNull();
        } else {
            value.setText(chars(s), s.size);
        }
    }
    // A cell's text: a null text is an empty text, as a cell shows it.
    void setCell(BatchValue &value, std::size_t row, Field field) const
    {
        const Span &s = span(row, field);
        value.setText(chars(s), std::max<qsizetype>(s.size, 0));
    }
    // A text that is empty (or null) as NULL.
    void setOrNull(BatchValue &value, std::size_t row, Field field) const
    {
        const Span &s = span(row, field);
        if (s.size <= 0) {
            value.setNull();
        } else {
            value.setText(chars(s), s.size);
        }
    }
    QStringView text(std::size_t row, Field field) const
    {
        const Span &s = span(row, field);
        return QStringView(chars(s), std::max<qsizetype>(s.size, 0));
    }

private:
    static constexpr qsizetype NullText = -1;
    struct Span
    {
        qsizetype at;
        qsizetype size; // NullText for a null text
    };
    const Span &span(std::size_t row, Field field) const { return m_spans[row * Fields + field]; }
    // Never null, also for an empty text (which binds as text, not NULL).
    const QChar *chars(const Span &s) const
    {
        static constexpr char16_t none[] = u"";
        return s.size > 0 ? m_chars.constData() + s.at : reinterpret_cast<const QChar *>(none);
    }

    QString m_chars;
    std::vector<Span> m_spans;
};

// The rows' unsaved cards: corrected cards by ID (the last correction of a
// card counts), new cards in the order of the rows; indexes into the rows.
struct UnsavedCards
{
    std::vector<std::size_t> updates;
    std::vector<std::size_t> inserts;
};

UnsavedCards unsavedCards(const std::vector<BonusRow> &rows)
{
    UnsavedCards cards;
    std::vector<std::size_t> &updates = cards.updates;
    std::vector<std::size_t> &inserts = cards.inserts;
    QHash<qint64, std::size_t> updateOf;
    updateOf.reserve(std::count_if(rows.begin(), rows.end(), [](const BonusRow &r) {
        return !r.saved && !r.storedCards.isEmpty();
    }));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const BonusRow &r = rows[i];
        if (r.saved) {
            continue;
        }
        if (r.storedCards.isEmpty()) {
            inserts.push_back(i);
        } else if (const auto it = updateOf.constFind(r.cardId); it != updateOf.constEnd()) {
            updates[*it] = i;
        } else {
            updateOf.insert(r.cardId, updates.size());
            updates.push_back(i);
        }
    }
    return cards;
}

// A few hundred cards to a statement, within every back end's limit of bound
// values. A statement's text depends only on its number of cards: made once
// for each number.
constexpr std::size_t UpdatesPerStatement = 100;
constexpr std::size_t InsertsPerStatement = 500;

// The statements that correct the cards of rows chosen by updates, each handed
// to run; params is the one list of values, its room kept from one statement
// to the next.
void runCardUpdates(const std::vector<BonusRow> &rows, const std::vector<std::size_t> &updates,
                    const RowTexts &texts, const StatementRunner &run,
                    std::vector<BatchValue> &params)
{
    QString updateSql;
    std::size_t updateSqlCards = 0;
    for (std::size_t from = 0; from < updates.size(); from += UpdatesPerStatement) {
        const std::size_t n = std::min(UpdatesPerStatement, updates.size() - from);
        if (n == 1) {
            const std::size_t row = updates[from];
            params.resize(3);
            BatchValue *v = params.data();
            texts.setCell(v[0], row, RowTexts::Bank);
            texts.setCell(v[1], row, RowTexts::Card);
            v[2].setInteger(rows[row].cardId);
            run(QStringLiteral("UPDATE 银行卡设置 SET 银行 = ?, 卡号 = ? WHERE ID = ?"), params);
            continue;
        }
        // Each card's bank and number chosen by its ID.
        if (updateSqlCards != n) {
            QString whens;
            whens.reserve(qsizetype(n) * 14);
            for (std::size_t i = 0; i < n; ++i) {
                whens += QLatin1StringView(" WHEN ? THEN ?");
            }
            updateSql = QStringLiteral("UPDATE 银行卡设置 SET 银行 = CASE ID%1 END, 卡号 = "
                                       "CASE ID%2 END WHERE ID IN (%3)")
                            .arg(whens, whens, placeholderList(qsizetype(n)));
            updateSqlCards = n;
        }
        params.resize(n * 5);
        BatchValue *v = params.data();
        for (std::size_t i = from; i < from + n; ++i, v += 2) {
            v[0].setInteger(rows[updates[i]].cardId);
            texts.setCell(v[1], updates[i], RowTexts::Bank);
        }
        for (std::size_t i = from; i < from + n; ++i, v += 2) {
            v[0].setInteger(rows[updates[i]].cardId);
            texts.setCell(v[1], updates[i], RowTexts::Card);
        }
        for (std::size_t i = from; i < from + n; ++i, ++v) {
            v->setInteger(rows[updates[i]].cardId);
        }
        run(updateSql, params);
    }
}

// The statements that insert the new cards of the rows chosen by inserts.
void runCardInserts(const std::vector<std::size_t> &inserts, const RowTexts &texts,
                    const StatementRunner &run, std::vector<BatchValue> &params)
{
    QString insertSql;
    std::size_t insertSqlCards = 0;
    for (std::size_t from = 0; from < inserts.size(); from += InsertsPerStatement) {
        const std::size_t n = std::min(InsertsPerStatement, inserts.size() - from);
        if (insertSqlCards != n) {
            insertSql = QStringLiteral("INSERT INTO 银行卡设置 (员工编号, 银行, 卡号) VALUES ");
            insertSql.reserve(insertSql.size() + qsizetype(n) * 11);
            for (std::size_t i = 0; i < n; ++i) {
                insertSql += i ? QLatin1StringView(", (?, ?, ?)") : QLatin1StringView("(?, ?, ?)");
            }
            insertSqlCards = n;
        }
        params.resize(n * 3);
        BatchValue *v = params.data();
        for (std::size_t i = from; i < from + n; ++i, v += 3) {
            texts.setCell(v[0], inserts[i], RowTexts::Employee);
            texts.setCell(v[1], inserts[i], RowTexts::Bank);
            texts.setCell(v[2], inserts[i], RowTexts::Card);
        }
        run(insertSql, params);
    }
}

// The statements that store the rows' unsaved cards, each handed to run as it
// is made, their texts read from texts (those of rows).
void forEachCardSaveStatement(const std::vector<BonusRow> &rows, const RowTexts &texts,
                              const StatementRunner &run)
{
    const UnsavedCards cards = unsavedCards(rows);
    // One list of values, its room kept from one statement to the next.
    std::vector<BatchValue> params;
    runCardUpdates(rows, cards.updates, texts, run, params);
    runCardInserts(cards.inserts, texts, run, params);
}

} // namespace

BonusSheetNotPayable::BonusSheetNotPayable(const QString &sheet)
    : std::runtime_error(
          QStringLiteral("奖金单 %1 已在别处支付或已不是待支付的奖金单，本次支付没有保存")
              .arg(sheet)
              .toStdString())
    , m_sheet(sheet)
{}

BonusCardInvalid::BonusCardInvalid(const BonusRow &row)
    : std::runtime_error(QStringLiteral("员工 %1 %2 的卡号“%3”不是有效的银行卡号：卡号只能由数字"
                                        "组成。本次支付没有保存")
                             .arg(row.employee, row.name, row.card)
                             .toStdString())
    , m_employee(row.employee)
    , m_card(row.card)
{}

std::vector<BonusRow> withCheckedCards(std::vector<BonusRow> rows)
{
    for (BonusRow &r : rows) {
        const auto isBlank = [](QChar c) { return c.isSpace(); };
        // A card without blanks is taken as it stands (no copy of its text).
        QString card = r.card;
        if (std::any_of(card.cbegin(), card.cend(), isBlank)) {
            card.removeIf(isBlank);
        }
        if (!std::all_of(card.cbegin(), card.cend(),
                         [](QChar c) { return c >= u'0' && c <= u'9'; })) {
            throw BonusCardInvalid(r);
        }
        if (card != r.card) {
            r.card = card;
            r.saved = false;
        }
    }
    return rows;
}

QString bonusTotalName(const BonusRow &row)
{
    const QString who = QStringLiteral("员工 %1 %2 的奖金合计").arg(row.employee, row.name);
    return row.sheets.isEmpty()
               ? who
               : QStringLiteral("奖金单 %1 中").arg(row.sheets.join(QStringLiteral("、"))) + who;
}

QStringList unpayableRows(const std::vector<BonusRow> &rows)
{
    QStringList refusals;
    for (const BonusRow &r : rows) {
        try {
            paidAmount(r.amount, r.refusal, [&r] { return bonusTotalName(r); });
        } catch (const AmountError &e) {
            QString text = e.text();
            // The payout's own ending says nothing was saved; here nothing was paid yet.
            const QString notSaved = QStringLiteral("，本次支付没有保存");
            if (text.endsWith(notSaved)) {
                text.chop(notSaved.size());
            }
            refusals << text;
        }
    }
    return refusals;
}

QString bonusPayoutNumber(int year, qint64 serial)
{
    return formatRecordNumber(QStringLiteral("JF-"), QString::number(year) + QLatin1Char('-'),
                              serial, 8);
}

bool anyCardMissing(const std::vector<BonusRow> &rows)
{
    return std::any_of(rows.begin(), rows.end(),
                       [](const BonusRow &r) { return r.card.trimmed().isEmpty(); });
}

bool anyCardUnsaved(const std::vector<BonusRow> &rows)
{
    return std::any_of(rows.begin(), rows.end(), [](const BonusRow &r) { return !r.saved; });
}

void forEachCardSaveStatement(const std::vector<BonusRow> &rows, const StatementRunner &run)
{
    forEachCardSaveStatement(rows, RowTexts(rows), run);
}

std::vector<BoundStatement> cardSaveStatements(const std::vector<BonusRow> &rows)
{
    std::vector<BoundStatement> statements;
    forEachCardSaveStatement(rows, [&](const QString &sql, const std::vector<BatchValue> &values) {
        // Values of their own: the texts the statements were made with borrow
        // the rows' characters.
        QVariantList own;
        own.reserve(qsizetype(values.size()));
        for (const BatchValue &v : values) {
            own.append(v.kind() == BatchValue::Kind::Text ? QVariant(v.text().toString())
                                                          : v.toVariant());
        }
        statements.push_back({sql, own});
    });
    return statements;
}

std::vector<BonusSheetNode> BonusPayments::unpaidSheets()
{
    std::vector<BonusSheetNode> nodes;
    RowCursor q = m_db.query(QStringLiteral(
        "SELECT 编号, 标题 FROM 奖金单 WHERE 财务发放日期 IS NULL AND 退回 = 0 AND 同意 = 1"
        " AND 审批日期 IS NOT NULL ORDER BY 编号"));
    while (q.next()) {
        const QString number = variantToText(q.value(0));
        nodes.push_back(
            {number, number + QStringLiteral(" [") + variantToText(q.value(1)) + QLatin1Char(']')});
    }
    return nodes;
}

std::vector<BonusRow> BonusPayments::paymentList(const QStringList &sheets)
{
    std::vector<BonusRow> rows;
    if (sheets.isEmpty()) {
        return rows;
    }
    QVariantList params;
    for (const QString &s : sheets) {
        params << s;
    }
    const QString in = placeholderList(sheets.size());
    // Each line's amount read through Money, in whole cents as the sheet shows
    // it, and added here: the engine's SUM reads '1,500' as 1 on SQLite and
    // adds in doubles. Lines come grouped by
    // employee number and name as GROUP BY grouped them (a NULL number is a
    // group apart from an empty one).
    RowCursor q =
        m_db.query(QStringLiteral("SELECT 员工编号, 姓名, 金额, 奖金单编号 FROM 奖金单详细"
                                  " WHERE 奖金单编号 IN (%1)"
                                  " ORDER BY %2, %3, 奖金单编号")
                       .arg(in, m_db.dialect().orderKey(QStringLiteral("员工编号")),
                            m_db.dialect().orderKey(QStringLiteral("姓名"))),
                   params);
    QHash<QString, std::vector<size_t>> byEmployee;
    QVariant lastEmployee, lastName;
    while (q.next()) {
        const QVariant employee = q.value(0);
        const QVariant name = q.value(1);
        if (rows.empty() || !sameKey(employee, lastEmployee) || !sameKey(name, lastName)) {
            BonusRow row;
            row.employee = variantToText(employee);
            row.name = variantToText(name);
            byEmployee[row.employee].push_back(rows.size());
            rows.push_back(row);
            lastEmployee = employee;
            lastName = name;
        }
        BonusRow &row = rows.back();
        const bool wasReadable = row.amount.isReadable();
        row.amount.addInCents(q.value(2));
        const QString sheet = variantToText(q.value(3));
        if (row.sheets.isEmpty() || row.sheets.constLast() != sheet) {
            row.sheets.append(sheet);
        }
        if (wasReadable && !row.amount.isReadable()) {
            row.refusal = unreadableRowText(QStringLiteral("奖金单"), sheet, row.employee, row.name,
                                            row.amount);
        }
    }
    // The stored cards of everyone on the sheets, in one query.
    RowCursor c =
        m_db.query(QStringLiteral("SELECT c.员工编号, c.银行, c.卡号, c.ID FROM 银行卡设置 c"
                                  " WHERE c.员工编号 IN (SELECT d.员工编号 FROM 奖金单详细 d"
                                  " WHERE d.奖金单编号 IN (%1)) ORDER BY c.员工编号, c.ID")
                       .arg(in),
                   params);
    while (c.next()) {
        const auto it = byEmployee.constFind(variantToText(c.value(0)));
        if (it == byEmployee.constEnd()) {
            continue;
        }
        const QString bank = variantToText(c.value(1));
        const QString card = variantToText(c.value(2));
        for (size_t i : *it) {
            BonusRow &row = rows[i];
            if (row.cardId == 0) {
                row.bank = bank;
                row.card = card;
                row.cardId = c.value(3).toLongLong();
                row.saved = true;
            }
            row.storedCards += QLatin1Char('|') + bank + QLatin1Char(';') + card;
        }
    }
    for (BonusRow &row : rows) {
        if (row.storedCards.startsWith(QLatin1Char('|'))) {
            row.storedCards.remove(0, 1);
        }
    }
    return rows;
}

namespace {

std::vector<Money> payoutAmounts(const std::vector<BonusRow> &rows)
{
    std::vector<Money> amounts;
    amounts.reserve(rows.size());
    for (const BonusRow &r : rows) {
        amounts.push_back(paidAmount(r.amount, r.refusal, [&r] { return bonusTotalName(r); }));
    }
    return amounts;
}

// Whether the cards of the first count rows are digits alone.
bool cardsAreDigits(const RowTexts &texts, std::size_t count)
{
    bool cardsPlain = true;
    for (std::size_t i = 0; i < count && cardsPlain; ++i) {
        const QStringView card = texts.text(i, RowTexts::Card);
        cardsPlain =
            std::all_of(card.cbegin(), card.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    }
    return cardsPlain;
}

// The next serial whose payout number of today's year no payout holds yet.
qint64 unusedPayoutSerial(Database &db, const QDate &today)
{
    qint64 serial = nextSerial(db, QStringLiteral("奖金出纳记录"), QStringLiteral("流水号"));
    while (db.exists(QStringLiteral("SELECT 1 FROM 奖金出纳记录 WHERE 发放编号 = ?"),
                     {bonusPayoutNumber(today.year(), serial)})) {
        ++serial;
    }
    return serial;
}

// What the rows pay each employee and name: its lines and their sum in cents.
std::vector<PaidFigures> paidFiguresOf(const std::vector<BonusRow> &rows)
{
    std::vector<PaidFigures> figures;
    figures.reserve(rows.size());
    for (const BonusRow &r : rows) {
        PaidFigures f;
        f.employee = r.employee;
        f.name = r.name;
        f.lines[0] = r.amount.count();
        f.cents[0] = r.amount.value().units() / 100;
        figures.push_back(std::move(f));
    }
    return figures;
}

// The server's count and sum in cents of the sheets' lines per employee number
// and name, grouped and ordered as paymentList groups them; the lines read
// stay as read until the payout is committed.
SheetFigures sheetFiguresOf(Database &db, const QStringList &sheets)
{
    SheetFigures f;
    f.sheetKind = QStringLiteral("奖金单");
    f.sheets = sheets;
    f.kinds = {QStringLiteral("奖金明细")};
    f.byName = true;
    for (const QString &s : sheets) {
        f.params << s;
    }
    const SqlDialect &d = db.dialect();
    const QString lines =
        d.heldRead(QStringLiteral("SELECT 员工编号, 姓名, %1 AS c FROM 奖金单详细"
                                  " WHERE 奖金单编号 IN (%2)")
                       .arg(d.wholeCents(QStringLiteral("金额")), placeholderList(sheets.size())),
                   QStringLiteral("奖金单详细"));
    f.sql =
        QStringLiteral("SELECT 员工编号, 姓名, COUNT(*), COUNT(*) - COUNT(c),"
                       " CAST(SUM(COUNT(*)) OVER () AS BIGINT), COUNT(*),"
                       " CAST(SUM(c) AS BIGINT)"
                       " FROM (%1) d GROUP BY 员工编号, 姓名 ORDER BY %2, %3")
            .arg(lines, d.orderKey(QStringLiteral("员工编号")), d.orderKey(QStringLiteral("姓名")));
    f.sheetsOf =
        sheetsHolding(db, QStringLiteral("奖金单详细"), QStringLiteral("奖金单编号"), sheets);
    return f;
}

// Whether payout is stored with its sheets (one tells: they are stored in its
// transaction).
bool payoutStored(Database &db, const QString &payout, const QStringList &sheets)
{
    const QString hint = lockingRead(db);
    return sheets.isEmpty()
               ? db.exists(
                     QStringLiteral("SELECT 1 FROM 奖金出纳记录%1 WHERE 发放编号 = ?").arg(hint),
                     {payout})
               : db.exists(QStringLiteral("SELECT 1 FROM 奖金出纳记录详细%1 WHERE 发放编号 = ?"
                                          " AND 奖金单编号 = ?")
                               .arg(hint),
                           {payout, sheets.first()});
}

// Each sheet is marked paid out today, or the posting stops.
void markSheetsPaidOut(Database &db, const QStringList &sheets, const QDate &today)
{
    for (const QString &sheet : sheets) {
        if (db.executePrepared(
                QStringLiteral("UPDATE 奖金单 SET 财务发放日期 = ? WHERE 编号 = ?"
                               " AND 财务发放日期 IS NULL AND 同意 = 1 AND 退回 = 0"),
                {today, sheet}) != 1) {
            throw BonusSheetNotPayable(sheet);
        }
    }
}

} // namespace

QString BonusPayments::post(const std::vector<BonusRow> &typedRows, const QStringList &sheets,
                            StoreCards storeCards, const QDate &payDate, const QString &handler,
                            const QString &method, const QDate &today)
{
    // Every row's amount as the payout line holds it, before anything is written
    // (each line's value is made as it is written).
    const std::vector<Money> amounts = payoutAmounts(typedRows);
    // The rows with their cards checked: the rows as they stand when every card
    // is digits alone, which the card check would leave as it is.
    RowTexts texts(typedRows);
    std::vector<BonusRow> checked;
    const bool checkCards = method == BonusPaidByCard || storeCards == StoreCards::Yes;
    if (checkCards) {
        if (!cardsAreDigits(texts, typedRows.size())) {
            checked = withCheckedCards(typedRows);
            texts = RowTexts(checked);
        }
    }
    const std::vector<BonusRow> &rows = checked.empty() ? typedRows : checked;
    QString number;
    const std::vector<PaidFigures> paid = paidFiguresOf(rows);
    const SavedProbe stored = [&](Database &db) { return payoutStored(db, number, sheets); };
    m_db.ensureOpen();
    runPosting(m_db, stored, [&] {
        // The rows pay every line of the sheets they mark paid, as the sheets
        // stand inside this transaction, each employee what the server counts
        // and sums for that employee: a list read short, or a line moved from
        // one employee to another since, is never paid.
        requireSameFigures(m_db, sheetFiguresOf(m_db, sheets), paid);
        // Statements every payout runs again, the card statements over and over,
        // each made as it is sent.
        if (storeCards == StoreCards::Yes) {
            forEachCardSaveStatement(
                rows, texts, [&](const QString &sql, const std::vector<BatchValue> &values) {
                    m_db.executePrepared(sql, values);
                });
        }
        const qint64 serial = unusedPayoutSerial(m_db, today);
        const QString payout = bonusPayoutNumber(today.year(), serial);
        m_db.executePrepared(QStringLiteral("INSERT INTO 奖金出纳记录 (发放编号, 发放日期, 经办人,"
                                            " 支付方式, 流水号) VALUES (?, ?, ?, ?, ?)"),
                             {payout, payDate, handler, method, serial});
        markSheetsPaidOut(m_db, sheets, today);
        m_db.insertRows(QStringLiteral("奖金出纳记录详细"),
                        {QStringLiteral("发放编号"), QStringLiteral("奖金单编号")}, sheets.size(),
                        [&](qsizetype i, QVariant *v) {
                            v[0].setValue(payout);
                            v[1].setValue(sheets[i]);
                        });
        if (!rows.empty()) {
            m_db.insertRows(QStringLiteral("奖金出纳记录清单"),
                            {QStringLiteral("发放编号"), QStringLiteral("员工编号"),
                             QStringLiteral("姓名"), QStringLiteral("金额"), QStringLiteral("银行"),
                             QStringLiteral("卡号")},
                            qsizetype(rows.size()), [&](qsizetype i, BatchValue *v) {
                                const std::size_t row = std::size_t(i);
                                v[0].setText(payout);
                                texts.set(v[1], row, RowTexts::Employee);
                                texts.setCell(v[2], row, RowTexts::Name);
                                v[3].setAmount(amounts[row]);
                                texts.setOrNull(v[4], row, RowTexts::Bank);
                                texts.setOrNull(v[5], row, RowTexts::Card);
                            });
        }
        number = payout;
    });
    return number;
}

} // namespace fin
