#include "PendingList.h"

#include "PendingFormSums.h"
#include "StoredValueOrder.h"
#include "platform/base/LargePages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace fin {

// The texts forms of a list share (PendingFormTexts), each set held once: a
// row whose texts are those of the row before shares that row's at the cost
// of comparing their bytes; any other set is looked up among those seen.
class SharedTextsPool
{
public:
    // Each set is added to held once; a row's set is its place there.
    SharedTextsPool(PayMethod method, std::vector<std::shared_ptr<const PendingFormTexts>> &held)
        : m_held(held)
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

    quint32 operator()(const ResultRow &row)
    {
        if (m_last && sameAsLast(row)) {
            return *m_last;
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
            m_held.push_back(std::move(texts));
            it = m_seen.emplace(m_key, quint32(m_held.size() - 1)).first;
        }
        m_lastKey.swap(m_key);
        m_last = it->second;
        return *m_last;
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
    std::vector<std::shared_ptr<const PendingFormTexts>> &m_held;
    std::optional<quint32> m_last;
    std::unordered_map<std::string, quint32> m_seen;
};

namespace {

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

// Writes a text's header, (units << 1) | utf16, as a base-128 varint.
void putTextHeader(std::vector<char, LargePages<char>> &to, quint64 header)
{
    do {
        const auto low = char(header & 0x7f);
        header >>= 7;
        to.push_back(header != 0 ? char(low | 0x80) : low);
    } while (header != 0);
}

void putUtf16(std::vector<char, LargePages<char>> &to, const QString &text)
{
    putTextHeader(to, (quint64(text.size()) << 1) | 1);
    const auto *bytes = reinterpret_cast<const char *>(text.utf16());
    to.insert(to.end(), bytes, bytes + text.size() * qsizetype(sizeof(char16_t)));
}

// Reads the header of the text at at, moving at past it.
quint64 takeTextHeader(const char *&at)
{
    quint64 header = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = quint8(*at++);
        header |= quint64(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) {
            return header;
        }
    }
}

// Reads the text at at, moving at past it.
QString takeText(const char *&at)
{
    const quint64 header = takeTextHeader(at);
    const auto units = qsizetype(header >> 1);
    if (units == 0) {
        return QString();
    }
    if ((header & 1) == 0) {
        const QString text = QString::fromUtf8(at, units);
        at += units;
        return text;
    }
    QString text(units, Qt::Uninitialized);
    std::memcpy(text.data(), at, size_t(units) * sizeof(char16_t));
    at += size_t(units) * sizeof(char16_t);
    return text;
}

} // namespace

PendingForm PendingList::operator[](size_t row) const
{
    const size_t at = m_rows[row];
    const LineSums &e = m_entries[at];
    PendingForm f;
    f.id = e.id;
    const char *texts = m_texts.data() + m_textsAt[at];
    f.number = takeText(texts);
    f.voucherNo = takeText(texts);
    f.summary = takeText(texts);
    f.formDate = dayOf(at, false);
    f.approvalDate = dayOf(at, true);
    f.amount = Money::fromUnits(e.amount);
    f.tax = Money::fromUnits(e.tax);
    f.hasLines = e.lines > 0;
    f.texts = m_shared[m_sharedAt[at]];
    if (e.marked >= 0) {
        f.marked = m_marked[size_t(e.marked)];
    }
    return f;
}

bool PendingList::hasVoucherNo(size_t row) const
{
    const char *texts = m_texts.data() + m_textsAt[m_rows[row]];
    takeText(texts); // the number
    // Made as shown: bytes that are only a byte order mark make no text.
    return !takeText(texts).isEmpty();
}

PendingList::Amounts PendingList::amounts(size_t row) const
{
    const LineSums &e = entry(row);
    return {Money::fromUnits(e.amount), Money::fromUnits(e.tax),
            e.marked >= 0 ? m_marked[size_t(e.marked)].get() : nullptr};
}

void PendingList::setVoucherNo(size_t row, const QString &voucherNo)
{
    const PendingForm f = (*this)[row];
    appendTexts(m_rows[row], f.number, voucherNo, f.summary);
}

void PendingList::erase(size_t row)
{
    m_rows.erase(m_rows.begin() + qsizetype(row));
}

void PendingList::append(const PendingForm &form)
{
    const size_t at = m_entries.size();
    LineSums e{form.id, form.amount.units(), form.tax.units(), form.hasLines ? 1 : 0};
    if (form.marked) {
        m_marked.push_back(form.marked);
        e.marked = qint32(m_marked.size() - 1);
    }
    m_entries.push_back(e);
    sizeColumns();
    appendTexts(at, form.number, form.voucherNo, form.summary);
    setDay(at, false, form.formDate);
    setDay(at, true, form.approvalDate);
    if (m_shared.empty() || m_shared.back() != form.texts) {
        m_shared.push_back(form.texts);
    }
    m_sharedAt[at] = quint32(m_shared.size() - 1);
    m_rows.push_back(quint32(at));
}

size_t PendingList::heldBytes() const
{
    return m_entries.capacity() * sizeof(LineSums) + m_rows.capacity() * sizeof(quint32) +
           (m_formDays.capacity() + m_approvalDays.capacity()) * sizeof(qint32) +
           m_sharedAt.capacity() * sizeof(quint32) + m_textsAt.capacity() * sizeof(size_t) +
           m_texts.capacity() + m_farDays.size() * sizeof(std::pair<quint64, QDate>) +
           m_shared.capacity() * sizeof(m_shared[0]) + m_marked.capacity() * sizeof(m_marked[0]);
}

QDate PendingList::dayOf(size_t entry, bool approval) const
{
    const qint32 day = (approval ? m_approvalDays : m_formDays)[entry];
    if (day == kNoDay) {
        return QDate();
    }
    if (day == kFarDay) {
        return m_farDays.at(quint64(entry) | (approval ? kApprovalDayKey : 0));
    }
    return QDate::fromJulianDay(day);
}

void PendingList::setDay(size_t entry, bool approval, const QDate &day)
{
    qint32 &held = (approval ? m_approvalDays : m_formDays)[entry];
    const qint64 julian = day.isValid() ? day.toJulianDay() : qint64(kNoDay);
    if (day.isValid() && (julian <= kFarDay || julian > std::numeric_limits<qint32>::max())) {
        held = kFarDay;
        m_farDays[quint64(entry) | (approval ? kApprovalDayKey : 0)] = day;
    } else {
        held = qint32(julian);
    }
}

void PendingList::sizeColumns()
{
    const size_t n = m_entries.size();
    m_formDays.resize(n);
    m_approvalDays.resize(n);
    m_sharedAt.resize(n);
    m_textsAt.resize(n);
}

void PendingList::appendTexts(size_t entry, const QString &number, const QString &voucherNo,
                              const QString &summary)
{
    m_textsAt[entry] = m_texts.size();
    for (const QString *text : {&number, &voucherNo, &summary}) {
        putUtf16(m_texts, *text);
    }
}

// Reads the rows of a pending list's two statements into a PendingList.
class PendingListReader
{
public:
    // The list's entries are the forms sums holds, taken from it.
    PendingListReader(PendingList &list, PayMethod method, FormSums &sums)
        : m_list(list)
        , m_sums(sums)
        , m_shared(method, list.m_shared)
    {
        m_list.m_entries = sums.release();
        m_list.sizeColumns();
        // A form's own texts take a few dozen bytes: reserved, not written,
        // so that the block is neither copied nor faulted in twice as it
        // grows.
        m_list.m_texts.reserve(m_list.m_entries.size() * 64 + 4096);
        adviseLargePages(m_list.m_texts.data(), m_list.m_texts.capacity());
    }

    const FormSums::List &entries() const { return m_list.m_entries; }

    // An entry for a form the lines statement did not give (a cash form
    // without lines), its place among the entries.
    size_t addEntry(qint64 id)
    {
        // A cash form without lines comes once a department of its code.
        if (!m_withoutLines.insert(id).second) {
            m_list.m_listedTwice.insert(id);
        }
        m_list.m_entries.push_back({id});
        m_list.sizeColumns();
        return m_list.m_entries.size() - 1;
    }

    // Fills the entry at from a row of the forms statement, with its lines'
    // sums or as a form without lines.
    void fill(size_t at, const ResultRow &q, bool withLines)
    {
        fillTexts(at, q, withLines);
        LineSums &e = m_list.m_entries[at];
        if (!withLines) {
            e = LineSums{e.id};
            return;
        }
        fillAmounts(e);
    }

    // A new entry for a form the forms statement gives again (under a second
    // department of the same code), from its row there: the amounts of the
    // entry at, already filled, and the row's own texts.
    size_t fillAgain(size_t at, const ResultRow &q)
    {
        const LineSums filled = m_list.m_entries[at];
        m_list.m_listedTwice.insert(filled.id);
        m_list.m_entries.push_back(filled);
        m_list.sizeColumns();
        const size_t again = m_list.m_entries.size() - 1;
        fillTexts(again, q, m_list.m_entries[again].lines > 0);
        return again;
    }

    void addRow(size_t at) { m_list.m_rows.push_back(quint32(at)); }

    // The rows of the filled entries in the order of their places.
    void placeRows(const std::vector<quint32, LargePages<quint32>> &places,
                   const std::vector<bool> &filled, size_t filledCount)
    {
        auto &rows = m_list.m_rows;
        rows.resize(places.size());
        adviseLargePages(rows.data(), rows.capacity() * sizeof(quint32));
        for (size_t at = 0; at < places.size(); ++at) {
            rows[places[at]] = quint32(at);
        }
        if (filledCount < rows.size()) {
            std::erase_if(rows, [&](quint32 at) { return !filled[at]; });
        }
    }

    void reserveRows(size_t rows) { m_list.m_rows.reserve(rows); }

private:
    // The entry's own texts, its days and its shared texts from a row of the
    // forms statement.
    void fillTexts(size_t at, const ResultRow &q, bool withLines)
    {
        PendingList &l = m_list;
        l.m_textsAt[at] = l.m_texts.size();
        putText(q, 1);
        putText(q, 3);
        if (withLines) {
            putText(q, 7);
        } else {
            putTextHeader(l.m_texts, 0);
        }
        l.setDay(at, false, storedDay(q, 4));
        l.setDay(at, true, storedDay(q, 5));
        l.m_sharedAt[at] = m_shared(q);
    }

    // A text column of q: the engine's UTF-8 bytes where it gives them, else
    // the text the row makes.
    void putText(const ResultRow &q, int column)
    {
        auto &texts = m_list.m_texts;
        if (const auto utf8 = q.utf8(column); utf8 && !utf8->isEmpty()) {
            putTextHeader(texts, quint64(utf8->size()) << 1);
            texts.insert(texts.end(), utf8->data(), utf8->data() + utf8->size());
        } else {
            putUtf16(texts, q.text(column));
        }
    }

    // The entry's amount and tax as the list shows them, from its lines'
    // sums: both must be readable, and 合计金额 must fit too (as
    // PendingForm::total() adds it). A form whose total is below zero is
    // never paid: it is marked with that total.
    void fillAmounts(LineSums &e)
    {
        std::optional<std::pair<MoneySum, MoneySum>> sums;
        if (e.marked >= 0) {
            sums = m_sums.sumsOf(e);
        }
        std::optional<PendingForm::Marked> marked;
        Money amount, tax;
        bool readable = !sums || (sums->first.isReadable() && sums->second.isReadable());
        if (readable) {
            amount = sums ? sums->first.valueOrZero() : Money::fromUnits(e.amount);
            tax = sums ? sums->second.valueOrZero() : Money::fromUnits(e.tax);
            try {
                if (const Money total = amount.roundedToCents() + tax.roundedToCents();
                    total < Money()) {
                    marked = PendingForm::Marked{amount.toText(), tax.toText(),
                                                 QStringLiteral("有误：") + total.toText()};
                }
            } catch (const AmountError &) {
                readable = false;
            }
        }
        if (!readable) {
            const auto [amountSum, taxSum] = sums ? *sums : m_sums.sumsOf(e);
            marked = PendingForm::Marked{amountSum.text(), taxSum.text(), QStringLiteral("有误")};
        }
        e.marked = -1;
        if (marked) {
            amount = tax = Money();
            m_list.m_marked.push_back(
                std::make_shared<const PendingForm::Marked>(std::move(*marked)));
            e.marked = qint32(m_list.m_marked.size() - 1);
        }
        e.amount = amount.units();
        e.tax = tax.units();
    }

    PendingList &m_list;
    const FormSums &m_sums;
    SharedTextsPool m_shared;
    // The keys of the forms given entries without lines (a few cash forms).
    std::unordered_set<qint64> m_withoutLines;
};

namespace {

// The list read with the forms in the order the forms statement gives them.
// nullopt when a cash form comes without the lines the lines statement gave
// but has lines by now (another desk approved it, or gave it its first line,
// between the two statements): listed, it would show none and 0.00. The last
// read leaves such a form out; it shows with its lines on the next.
std::optional<PendingList> readListInOrder(Database &db, PayMethod method,
                                           const PendingStatements &statements, bool lastRead)
{
    // The lines first, added up per form.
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
    PendingList out;
    PendingListReader reader(out, method, sums);
    // The forms with lines, found by key; cash forms without lines are added
    // after them.
    const size_t withLines = reader.entries().size();
    // The forms with lines among the entries, which grow as forms are added.
    const auto entriesWithLines = [&] {
        return std::span<const LineSums>(reader.entries().data(), withLines);
    };
    const FormKeys keys(entriesWithLines(), [](const LineSums &s) { return s.id; });
    std::vector<bool> filled(withLines);
    // Every form with lines, and for cash a few without.
    reader.reserveRows(method == PayMethod::Cash ? withLines + withLines / 64 + 16 : withLines);
    bool changed = false;
    db.readRows(statements.forms, statements.params, [&](const ResultRow &q) {
        const std::span<const LineSums> found = entriesWithLines();
        const LineSums *lines = keys.find(found, q.integer(0));
        if (!lines && statements.firstLine >= 0 && !q.isNull(statements.firstLine)) {
            changed = true;
            return;
        }
        if (lines) {
            const auto at = size_t(lines - found.data());
            if (!filled[at]) {
                filled[at] = true;
                reader.fill(at, q, true);
                reader.addRow(at);
            } else {
                reader.addRow(reader.fillAgain(at, q));
            }
        } else if (method == PayMethod::Cash) {
            // The cheque and online lists leave out forms without lines.
            const size_t at = reader.addEntry(q.integer(0));
            reader.fill(at, q, false);
            reader.addRow(at);
        }
    });
    if (changed && !lastRead) {
        return std::nullopt;
    }
    return out;
}

// readListInOrder, read again while forms change under it, a few times.
PendingList readListInOrder(Database &db, PayMethod method, const PendingStatements &statements)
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

// The list read by key (statements.linesDay set): the lines statement gives
// every pending form with its stored day, so each form's place in the list
// is known from the days alone, and the forms are read into the entries the
// lines made, in the order they come.
// nullopt when the forms statement gave a form the lines statement did not,
// one form twice, or a form on another day (another program changed the
// forms between the two, or two departments share a code), or when a day is
// one the desk cannot order as PostgreSQL does: the engine then has to order
// the list.
std::optional<PendingList> readListPlaced(Database &db, PayMethod method,
                                          const PendingStatements &statements)
{
    FormSums sums;
    StoredValueOrder days;
    if (!readLineSums(db, statements, sums, days)) {
        return std::nullopt;
    }
    PendingList out;
    PendingListReader reader(out, method, sums);
    const FormSums::List &list = reader.entries();
    const FormKeys keys(list, [](const LineSums &s) { return s.id; });
    std::vector<bool> filled(list.size());
    size_t filledCount = 0;
    bool placed = true;
    // The cash forms placed without lines: the forms statement cannot tell
    // whether one has lines by now (another desk gave it its first line).
    std::vector<qint64> withoutLines;
    db.readRows(statements.forms, statements.params, [&](const ResultRow &q) {
        const LineSums *lines = placed ? keys.find(list, q.integer(0)) : nullptr;
        if (!lines) {
            placed = false;
            return;
        }
        // Placed by the day the lines statement gave: the form shows the day
        // the forms statement gives (column 4), which must be the same.
        const auto at = size_t(lines - list.data());
        if (filled[at] || !days.holds(at, q, 4)) {
            placed = false;
            return;
        }
        const bool hasLines = lines->lines != 0;
        if (!hasLines) {
            // The cheque and online lists leave out forms without lines.
            if (method != PayMethod::Cash) {
                return;
            }
            withoutLines.push_back(lines->id);
        }
        filled[at] = true;
        ++filledCount;
        reader.fill(at, q, hasLines);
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
    // The forms the forms statement left out (of another department, or
    // without lines in the cheque and online lists) take no row.
    reader.placeRows(days.places(), filled, filledCount);
    return out;
}

} // namespace

PendingList loadPendingForms(Database &db, PayMethod method, const QString &department,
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
