#include "PendingList.h"

#include "PendingFormSums.h"
#include "StoredValueOrder.h"
#include "platform/base/LargePages.h"
#include "platform/paint/TextBlock.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

namespace fin {

namespace {

// The texts forms of a list share (PendingFormTexts), each set held once: a
// row whose texts are those of the row before shares that row's at the cost
// of comparing their bytes; any other set is looked up among those seen.
class SharedTextsPool
{
public:
    explicit SharedTextsPool(PayMethod method)
    {
        // The forms statement's columns: 2 type, 6 department, then from 8
        // the method's own.
        m_columns = {{&PendingFormTexts::type, 2},
                     {&PendingFormTexts::department, 6},
                     {&PendingFormTexts::payee, 8}};
        if (method == PayMethod::Cash) {
            m_columns.push_back({&PendingFormTexts::bank, 9});
            m_columns.push_back({&PendingFormTexts::cardKind, 10});
            m_columns.push_back({&PendingFormTexts::account, 11});
        } else if (method == PayMethod::Online) {
            m_columns.push_back({&PendingFormTexts::bank, 9});
            m_columns.push_back({&PendingFormTexts::account, 10});
        }
    }

    std::shared_ptr<const PendingFormTexts> operator()(const ResultRow &row)
    {
        if (m_last && sameAsLast(row)) {
            return m_last;
        }
        m_key.clear();
        for (const auto &[member, column] : m_columns) {
            QByteArray made;
            const auto [kind, bytes] = keyOf(row, column, made);
            const auto size = quint32(bytes.size());
            m_key += kind;
            m_key.append(reinterpret_cast<const char *>(&size), sizeof size);
            if (size != 0) {
                m_key.append(bytes.data(), size);
            }
        }
        auto it = m_seen.find(m_key);
        if (it == m_seen.end()) {
            auto texts = std::make_shared<PendingFormTexts>();
            for (const auto &[member, column] : m_columns) {
                (*texts).*member = row.text(column);
            }
            it = m_seen.emplace(m_key, std::move(texts)).first;
        }
        m_lastKey.swap(m_key);
        m_last = it->second;
        return m_last;
    }

private:
    // A column's value as the key holds it: 'N' for NULL, else 'T' and its
    // bytes as the engine gives them, or 'V' and its text (as row.text makes
    // it) held in made.
    static std::pair<char, QByteArrayView> keyOf(const ResultRow &row, int column, QByteArray &made)
    {
        if (const std::optional<QByteArrayView> bytes = row.utf8(column)) {
            return {'T', *bytes};
        }
        if (row.isNull(column)) {
            return {'N', {}};
        }
        made = row.text(column).toUtf8();
        return {'V', QByteArrayView(made)};
    }

    // Whether the row's texts are those of the key of the last row, compared
    // where they stand.
    bool sameAsLast(const ResultRow &row) const
    {
        size_t at = 0;
        for (const auto &[member, column] : m_columns) {
            QByteArray made;
            const auto [kind, bytes] = keyOf(row, column, made);
            quint32 size = 0;
            if (m_lastKey.size() < at + 1 + sizeof size || m_lastKey[at] != kind) {
                return false;
            }
            std::memcpy(&size, m_lastKey.data() + at + 1, sizeof size);
            at += 1 + sizeof size;
            if (size != quint32(bytes.size()) || m_lastKey.size() < at + size ||
                (size != 0 && std::memcmp(m_lastKey.data() + at, bytes.data(), size) != 0)) {
                return false;
            }
            at += size;
        }
        return at == m_lastKey.size();
    }

    std::vector<std::pair<QString PendingFormTexts::*, int>> m_columns;
    std::string m_key;
    std::string m_lastKey;
    std::shared_ptr<const PendingFormTexts> m_last;
    std::unordered_map<std::string, std::shared_ptr<const PendingFormTexts>> m_seen;
};

// Whether the desk can put a pending list into the engine's order of 报销日期
// from the values it reads.
// - SQLite: always, but in a file that keeps its texts as UTF-16 (made so by
//   another program): it orders them by those bytes, which the UTF-8 read here
//   does not show.
// - PostgreSQL: where 报销日期 is a timestamp or a date. Written in ISO style
//   ("2024-06-15 10:00:00", fractions of a second only when there are any,
//   "infinity"), their texts order by their bytes as the engine orders the
//   values, NULL first, as long as the year has four digits and is not BC.
//   The desk checks each day as it reads it (isoDayText), and leaves a list
//   with any other day, or days written in another style, to the engine. A
//   column of another type (made so by another program) orders otherwise,
//   also one of a type named date in a schema the session looks in before the
//   system's: the types are named with their schema.
bool canDeskOrderAsEngine(Database &db)
{
    switch (db.backend()) {
    case Backend::SQLite:
        return db.scalar(QStringLiteral("SELECT encoding FROM pragma_encoding()")).toString() ==
               QLatin1String("UTF-8");
    case Backend::PostgreSQL:
        return db
            .scalar(QStringLiteral("SELECT a.atttypid IN ('pg_catalog.timestamp'::regtype,"
                                   " 'pg_catalog.date'::regtype)"
                                   " FROM pg_attribute a WHERE a.attrelid = "
                                   "to_regclass('报销单表') AND a.attname = '报销日期'"
                                   " AND NOT a.attisdropped"))
            .toBool();
    case Backend::SqlServer:
        break;
    }
    return false;
}

// The pending filter on the forms (alias f), shared by the forms' query and
// their lines'; its values go into params.
QString pendingFilter(PayMethod method, const QString &department, const QDate &cutOff,
                      QVariantList &params)
{
    QString pending =
        QStringLiteral("f.付款方式 = ? AND f.财务支付确认日期 IS NULL AND f.审批日期 IS NOT NULL"
                       " AND f.审批通过 = 1 AND f.出纳退回 = 0"
                       " AND (f.报销单类型 IS NULL OR f.报销单类型 <> ?)");
    params = {payMethodInfo(method).formMethod, QStringLiteral("分摊自动生成")};
    if (method != PayMethod::Cheque) {
        pending += QStringLiteral(" AND f.报销日期 < ?");
        params << QDateTime(cutOff.addDays(1), QTime(0, 0));
    }
    if (!department.isEmpty()) {
        pending += QStringLiteral(" AND f.部门代号 = ?");
        params << department;
    }
    return pending;
}

} // namespace

PendingStatements pendingStatements(Database &db, PayMethod method, const QString &department,
                                    const QDate &cutOff, PendingOrder order)
{
    QVariantList params;
    const QString pending = pendingFilter(method, department, cutOff, params);

    // The forms, oldest first, with only the method's own columns and the 摘要
    // of their first line, found by key.
    // The pending index gives a method's unpaid forms by key: where the desk
    // can order them as the engine would (canDeskOrderAsEngine), the forms and their
    // lines are read in the order they are stored, and the desk puts the list
    // into the order of the stored day. Elsewhere the engine sorts the forms
    // by day: a long list is then sorted on disk, and each form's first line
    // is looked up in day order, all over the lines' index.
    const bool byKey = order == PendingOrder::Desk && canDeskOrderAsEngine(db);
    // PostgreSQL gives the days as text: its driver would build a local date
    // and time for every value, the larger part of reading a long list. By
    // key, 报销日期 comes as the engine writes it, so that the desk can order
    // by it, and shows its day.
    const bool postgres = db.backend() == Backend::PostgreSQL;
    const QString claimDay = !postgres ? QStringLiteral("f.报销日期")
                             : byKey   ? QStringLiteral("CAST(f.报销日期 AS TEXT)")
                                       : db.dialect().dateTextIso(QStringLiteral("f.报销日期"));
    const QString approvalDay = postgres ? db.dialect().dateTextIso(QStringLiteral("f.审批日期"))
                                         : QStringLiteral("f.审批日期");
    PendingStatements out;
    out.forms =
        QStringLiteral("SELECT f.报销单ID, f.报销单编号, f.报销单类型, f.凭证编号, %3,"
                       " %4, d.职能部门名称, (SELECT l.摘要 FROM 报销单明细 l WHERE l.ID ="
                       " (SELECT MIN(x.ID) FROM 报销单明细 x WHERE x.报销单ID = f.报销单ID)), %1%6"
                       " FROM 报销单表 f INNER JOIN 职能部门new d ON d.职能部门编号 = f.部门代号"
                       " WHERE %2 ORDER BY %5")
            .arg(method == PayMethod::Cash
                     ? QStringLiteral("f.报销人, f.发卡银行, f.银行卡种类, f.银行卡号")
                 : method == PayMethod::Cheque
                     ? QStringLiteral("f.对方单位名称")
                     : QStringLiteral("f.对方单位名称, f.对方银行, f.对方帐号"),
                 pending, claimDay, approvalDay,
                 byKey ? QStringLiteral("f.报销单ID")
                       : db.dialect().orderKey(QStringLiteral("f.报销日期")) +
                             QStringLiteral(", f.报销单ID"),
                 // The cash list read in the engine's order tells a form
                 // without lines from one that has them by now.
                 byKey || method != PayMethod::Cash
                     ? QString()
                     : QStringLiteral(", (SELECT MIN(x.ID) FROM 报销单明细 x"
                                      " WHERE x.报销单ID = f.报销单ID)"));
    out.firstLine = byKey || method != PayMethod::Cash ? -1 : 12;
    // Their lines' amounts, each as stored: the desk adds them (the engine's
    // SUM would read a text amount by its leading digits and add doubles on
    // SQLite). By key, every pending form comes with its stored day, once
    // for each line or once with NULLs when it has none: the keys and days
    // are taken from the pending index alone (it holds every column the
    // filter reads) and walked over the lines' index (which holds the
    // amounts), so no pass jumps about a large table.
    if (byKey) {
        out.lines = QStringLiteral("SELECT f.报销单ID, %2, m.报销单ID, m.金额, m.税额"
                                   " FROM 报销单表 f LEFT JOIN 报销单明细 m"
                                   " ON m.报销单ID = f.报销单ID WHERE %1 ORDER BY f.报销单ID")
                        .arg(pending, claimDay);
        out.linesDay = 1;
        out.isoDayTexts = postgres;
    } else {
        out.lines = QStringLiteral("SELECT m.报销单ID, m.金额, m.税额 FROM 报销单明细 m WHERE"
                                   " m.报销单ID IN (SELECT f.报销单ID FROM 报销单表 f WHERE %1)")
                        .arg(pending);
    }
    out.params = params;
    return out;
}

namespace {

// Fills f from a row of the forms statement and its lines' sums (null when it
// has none).
void readPendingForm(PendingForm &f, const ResultRow &q, const FormSums &sums,
                     const LineSums *lines, SharedTextsPool &shared)
{
    f.id = q.integer(0);
    // The form's own texts (number, voucher and its first line's 摘要) made
    // in one block where the engine gives them as UTF-8.
    std::array<Utf8Text, 3> own;
    size_t owned = 0;
    const auto ownText = [&](QString &target, int column) {
        if (const auto utf8 = q.utf8(column); utf8 && !utf8->isEmpty()) {
            own[owned++] = {&target, *utf8};
        } else {
            target = q.text(column);
        }
    };
    ownText(f.number, 1);
    ownText(f.voucherNo, 3);
    if (lines) {
        ownText(f.summary, 7);
    }
    assignInOneBlock(std::span(own.data(), owned));
    f.formDate = storedDay(q, 4);
    f.approvalDate = storedDay(q, 5);
    f.texts = shared(q);
    if (!lines) {
        return;
    }
    f.hasLines = true;
    // Both sums must be readable, and 合计金额 must fit too (as
    // PendingForm::total() adds it).
    std::optional<std::pair<MoneySum, MoneySum>> marked;
    if (lines->marked >= 0) {
        marked = sums.sumsOf(*lines);
    }
    bool readable = !marked || (marked->first.isReadable() && marked->second.isReadable());
    if (readable) {
        f.amount = marked ? marked->first.valueOrZero() : Money::fromUnits(lines->amount);
        f.tax = marked ? marked->second.valueOrZero() : Money::fromUnits(lines->tax);
        try {
            // A total below zero is never paid: the form is marked with it.
            if (const Money total = f.total(); total < Money()) {
                f.marked = std::make_shared<const PendingForm::Marked>(PendingForm::Marked{
                    f.amount.toText(), f.tax.toText(), QStringLiteral("有误：") + total.toText()});
                f.amount = f.tax = Money();
            }
        } catch (const AmountError &) {
            readable = false;
        }
    }
    if (!readable) {
        const auto [amount, tax] = marked ? *marked : sums.sumsOf(*lines);
        f.amount = f.tax = Money();
        f.marked = std::make_shared<const PendingForm::Marked>(
            PendingForm::Marked{amount.text(), tax.text(), QStringLiteral("有误")});
    }
}

// The list read with the forms in the order the forms statement gives them.
// nullopt when a cash form comes without the lines the lines statement gave
// but has lines by now (another desk approved it, or gave it its first line,
// between the two statements): listed, it would show none and 0.00. The last
// read leaves such a form out; it shows with its lines on the next.
std::optional<std::vector<PendingForm>>
readListInOrder(Database &db, PayMethod method, const PendingStatements &statements, bool lastRead)
{
    // The lines first, added up per form: their count sizes the list (a
    // forward-only result never tells its length), so the forms are read into
    // place once.
    FormSums sums;
    bool ordered = true;
    db.readRows(statements.lines, statements.params, [&](const ResultRow &line) {
        sums.startForm(line.integer(0), ordered);
        sums.addLine(line, 1, 2);
    });
    // The lines come by key where the engine walked the keys' index; any
    // other order is sorted here and a form's runs merged.
    if (!ordered) {
        sums.sortByKey();
    }
    const FormSums::List &list = sums.list();
    const FormKeys keys(list, [](const LineSums &s) { return s.id; });

    std::vector<PendingForm> out;
    // Every form with lines, and for cash a few without.
    out.reserve(method == PayMethod::Cash ? list.size() + list.size() / 64 + 16 : list.size());
    adviseLargePages(out.data(), out.capacity() * sizeof(PendingForm));
    SharedTextsPool shared(method);
    bool changed = false;
    db.readRows(statements.forms, statements.params, [&](const ResultRow &q) {
        const LineSums *lines = keys.find(list, q.integer(0));
        if (!lines && statements.firstLine >= 0 && !q.isNull(statements.firstLine)) {
            changed = true;
            return;
        }
        // The cheque and online lists leave out forms without lines.
        if (lines || method == PayMethod::Cash) {
            readPendingForm(out.emplace_back(), q, sums, lines, shared);
        }
    });
    if (changed && !lastRead) {
        return std::nullopt;
    }
    return out;
}

// readListInOrder, read again while forms change under it, a few times.
std::vector<PendingForm> readListInOrder(Database &db, PayMethod method,
                                         const PendingStatements &statements)
{
    constexpr int reads = 3;
    for (int read = 1;; ++read) {
        if (auto list = readListInOrder(db, method, statements, read == reads)) {
            return std::move(*list);
        }
    }
}

// Whether any of the forms ids has a line now, a few hundred keys a
// statement.
bool anyHasLines(Database &db, const std::vector<qint64> &ids)
{
    constexpr size_t keysAStatement = 500;
    for (size_t from = 0; from < ids.size(); from += keysAStatement) {
        const size_t n = std::min(keysAStatement, ids.size() - from);
        QVariantList params;
        params.reserve(qsizetype(n));
        for (size_t i = from; i < from + n; ++i) {
            params << ids[i];
        }
        const QString marks = QStringLiteral(", ?").repeated(qsizetype(n)).mid(2);
        if (db.exists(QStringLiteral("SELECT 1 FROM 报销单明细 WHERE 报销单ID IN (%1)").arg(marks),
                      params)) {
            return true;
        }
    }
    return false;
}

// The lines statement read into sums, each form's stored day into days;
// false when the forms came out of order or a day is one the desk cannot
// order as PostgreSQL does.
bool readLineSums(Database &db, const PendingStatements &statements, FormSums &sums,
                  StoredValueOrder &days)
{
    bool ordered = true;
    bool isoDays = true;
    db.readRows(statements.lines, statements.params, [&](const ResultRow &line) {
        if (sums.startForm(line.integer(0), ordered)) {
            if (statements.isoDayTexts) {
                isoDays = isoDays && isoDayText(line, statements.linesDay);
            }
            days.add(line, statements.linesDay);
        }
        // A form without lines comes once, its line's key NULL.
        if (!line.isNull(statements.linesDay + 1)) {
            sums.addLine(line, statements.linesDay + 2, statements.linesDay + 3);
        }
    });
    return ordered && isoDays;
}

// Closes the places of forms the forms statement left out (of another
// department, or without lines in the cheque and online lists): the forms
// not filled go, the others keep their order.
void closeUnfilledPlaces(std::vector<PendingForm> &out, const std::vector<bool> &filled)
{
    size_t to = 0;
    for (size_t from = 0; from < out.size(); ++from) {
        if (filled[from]) {
            if (to != from) {
                out[to] = std::move(out[from]);
            }
            ++to;
        }
    }
    out.erase(out.begin() + qsizetype(to), out.end());
}

// The list read by key (statements.linesDay set): the lines statement gives
// every pending form with its stored day, so each form's place in the list
// is known before the forms are read, and each is written straight into it.
// nullopt when the forms statement gave a form the lines statement did not,
// one form twice, or a form on another day (another program changed the
// forms between the two, or two departments share a code), or when a day is
// one the desk cannot order as PostgreSQL does: the engine then has to order
// the list.
std::optional<std::vector<PendingForm>> readListPlaced(Database &db, PayMethod method,
                                                       const PendingStatements &statements)
{
    FormSums sums;
    StoredValueOrder days;
    if (!readLineSums(db, statements, sums, days)) {
        return std::nullopt;
    }
    const std::vector<quint32, LargePages<quint32>> places = days.places();
    const FormSums::List &list = sums.list();
    const FormKeys keys(list, [](const LineSums &s) { return s.id; });

    std::vector<PendingForm> out;
    out.reserve(list.size());
    adviseLargePages(out.data(), out.capacity() * sizeof(PendingForm));
    out.resize(list.size());
    std::vector<bool> filled(list.size());
    size_t filledCount = 0;
    bool placed = true;
    // The cash forms placed without lines: the forms statement cannot tell
    // whether one has lines by now (another desk gave it its first line).
    std::vector<qint64> withoutLines;
    SharedTextsPool shared(method);
    db.readRows(statements.forms, statements.params, [&](const ResultRow &q) {
        const LineSums *lines = placed ? keys.find(list, q.integer(0)) : nullptr;
        if (!lines) {
            placed = false;
            return;
        }
        // Placed by the day the lines statement gave: the form shows the day
        // the forms statement gives (column 4), which must be the same.
        const auto at = size_t(lines - list.data());
        const quint32 place = places[at];
        if (filled[place] || !days.holds(at, q, 4)) {
            placed = false;
            return;
        }
        if (lines->lines == 0) {
            // The cheque and online lists leave out forms without lines.
            if (method != PayMethod::Cash) {
                return;
            }
            withoutLines.push_back(lines->id);
            lines = nullptr;
        }
        filled[place] = true;
        ++filledCount;
        readPendingForm(out[place], q, sums, lines, shared);
    });
    if (!placed) {
        return std::nullopt;
    }
    // Listed, a form given its first line since the lines statement would
    // show none and 0.00: the engine orders the list then, and that read
    // tells such a form.
    if (!withoutLines.empty() && anyHasLines(db, withoutLines)) {
        return std::nullopt;
    }
    if (filledCount < out.size()) {
        closeUnfilledPlaces(out, filled);
    }
    return out;
}

} // namespace

std::vector<PendingForm> loadPendingForms(Database &db, PayMethod method, const QString &department,
                                          const QDate &cutOff)
{
    const PendingStatements statements = pendingStatements(db, method, department, cutOff);
    if (statements.linesDay >= 0) {
        if (auto placed = readListPlaced(db, method, statements)) {
            return std::move(*placed);
        }
        return readListInOrder(
            db, method, pendingStatements(db, method, department, cutOff, PendingOrder::Engine));
    }
    return readListInOrder(db, method, statements);
}

std::vector<FormLine> loadFormLines(Database &db, qint64 formId)
{
    RowCursor q =
        db.query(QStringLiteral("SELECT m.ID, m.摘要, a.科目名称, m.金额, m.税额 FROM 报销单明细 m"
                                " LEFT JOIN 财务科目 a ON a.科目代号 = m.科目代号"
                                " WHERE m.报销单ID = ? ORDER BY m.ID"),
                 {formId});
    std::vector<FormLine> out;
    while (q.next()) {
        FormLine &line = out.emplace_back();
        line.id = q.value(0).toLongLong();
        line.summary = variantToText(q.value(1));
        line.accountName = variantToText(q.value(2));
        for (auto [stored, sum] : {std::pair{q.value(3), &line.amount}, {q.value(4), &line.tax}}) {
            if (!stored.isNull()) {
                sum->add(stored);
            }
        }
    }
    return out;
}

} // namespace fin
