#include "platform/db/SqliteBulk.h"

#include "platform/db/BatchValue.h"
#include "platform/db/BoundValues.h"

#include <QTime>

#include <sqlite3.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace fin::detail {

namespace {

// Rows per statement: fewer steps through SQLite's statement machine, within
// its limit of bound values.
constexpr qsizetype RowsPerStatement = 64;
constexpr qsizetype MaxValues = 32766;

class Statement
{
public:
    Statement(sqlite3 *db, const QString &sql)
    {
        m_code = sqlite3_prepare16_v3(db, sql.utf16(), int(sql.size() * sizeof(char16_t)),
                                      SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool ok() const { return m_code == SQLITE_OK && m_stmt; }
    sqlite3_stmt *get() const { return m_stmt; }

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_code = SQLITE_OK;
};

} // namespace

// UTF-8 copies of the texts bound to one statement, kept until its step: SQLite
// stores UTF-8, so a text bound as UTF-8 is taken as it is, where a UTF-16 one
// would be converted into a buffer SQLite allocates for every value. The
// blocks stay for the next statement.
class Utf8Texts
{
public:
    // Forgets the texts of the statement before.
    void clear()
    {
        m_block = 0;
        m_used = 0;
        // What was seen was seen for the statement before.
        if (++m_statement == 0) {
            m_seen.fill({});
            m_statement = 1;
        }
    }

    // The same for a text the statement's values hold, which stays where it is
    // until the statement has run: a text bound again in one statement (the
    // payout number on every line, one bank typed for many cards) is taken from
    // the room where it was encoded the first time. Characters at one address
    // and of one length are one text while they stay; a text made for the bind
    // alone (a date written out) goes through add, as its address may be
    // another's a moment later.
    std::optional<std::pair<const char *, int>> addHeld(QStringView text)
    {
        const auto at = quintptr(text.constData());
        Seen &seen = m_seen[((at >> 3) ^ (at >> 10)) % m_seen.size()];
        if (seen.chars == text.constData() && seen.size == text.size() &&
            seen.statement == m_statement) {
            return std::pair<const char *, int>(seen.utf8, seen.bytes);
        }
        const auto utf8 = add(text);
        if (utf8) {
            seen = {text.constData(), text.size(), utf8->first, utf8->second, m_statement};
        }
        return utf8;
    }

    // The text as UTF-8 in the current statement's room, or nullopt when it holds
    // a lone surrogate (bound as UTF-16 then, as SQLite would read it). A text
    // holding U+0000 is refused here, on its one pass.
    std::optional<std::pair<const char *, int>> add(QStringView text)
    {
        if (text.isEmpty()) {
            // Bound from no room: a block that grows for the next text would
            // leave it pointing at freed memory, even if no byte is read.
            return std::pair<const char *, int>("", 0);
        }
        char *const start = room(text.size() * 3);
        char *out = start;
        const char16_t *in = text.utf16();
        const char16_t *const end = in + text.size();
        while (in < end) {
#if defined(__SSE2__)
            // Eight ASCII characters at a time, none of them U+0000.
            if (end - in >= 8) {
                const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
                const __m128i none = _mm_setzero_si128();
                const __m128i ascii =
                    _mm_cmpeq_epi16(_mm_and_si128(eight, _mm_set1_epi16(short(0xff80))), none);
                const __m128i nul = _mm_cmpeq_epi16(eight, none);
                if (_mm_movemask_epi8(_mm_andnot_si128(nul, ascii)) == 0xffff) {
                    _mm_storel_epi64(reinterpret_cast<__m128i *>(out),
                                     _mm_packus_epi16(eight, eight));
                    out += 8;
                    in += 8;
                    continue;
                }
            }
#endif
            // Four ASCII characters at a time, none of them U+0000.
            if (end - in >= 4) {
                quint64 four;
                std::memcpy(&four, in, sizeof four);
                constexpr quint64 high = 0xff80ff80ff80ff80ULL;
                constexpr quint64 top = 0x8000800080008000ULL;
                if ((four & high) == 0 && ((four + 0x7fff7fff7fff7fffULL) & top) == top) {
                    out[0] = char(in[0]);
                    out[1] = char(in[1]);
                    out[2] = char(in[2]);
                    out[3] = char(in[3]);
                    out += 4;
                    in += 4;
                    continue;
                }
            }
            const char16_t c = *in++;
            if (c < 0x80) {
                if (c == 0) {
                    throwNulRefused();
                }
                *out++ = char(c);
            } else if (c < 0x800) {
                *out++ = char(0xc0 | (c >> 6));
                *out++ = char(0x80 | (c & 0x3f));
            } else if (QChar::isHighSurrogate(c) && in < end && QChar::isLowSurrogate(*in)) {
                const char32_t u = QChar::surrogateToUcs4(c, *in++);
                *out++ = char(0xf0 | (u >> 18));
                *out++ = char(0x80 | ((u >> 12) & 0x3f));
                *out++ = char(0x80 | ((u >> 6) & 0x3f));
                *out++ = char(0x80 | (u & 0x3f));
            } else if (QChar::isSurrogate(c)) {
                return std::nullopt;
            } else {
                *out++ = char(0xe0 | (c >> 12));
                *out++ = char(0x80 | ((c >> 6) & 0x3f));
                *out++ = char(0x80 | (c & 0x3f));
            }
        }
        m_used += out - start;
        return std::pair<const char *, int>(start, int(out - start));
    }

private:
    // Room for need bytes that stays where it is until clear().
    char *room(qsizetype need)
    {
        for (;;) {
            if (m_block < m_blocks.size()) {
                std::vector<char> &block = m_blocks[m_block];
                if (qsizetype(block.size()) - m_used >= need) {
                    return block.data() + m_used;
                }
                if (m_used == 0) {
                    block.resize(std::size_t(need)); // nothing in it yet
                    continue;
                }
                ++m_block;
                m_used = 0;
                continue;
            }
            m_blocks.emplace_back(std::size_t(std::max<qsizetype>(need, 64 * 1024)));
            m_used = 0;
        }
    }

    // A text encoded in the room of the statement numbered statement. Room
    // for many: a statement's other texts, each bound once, would soon push
    // the few texts bound again out of a small table.
    struct Seen
    {
        const QChar *chars = nullptr;
        qsizetype size = 0;
        const char *utf8 = nullptr;
        int bytes = 0;
        quint32 statement = 0;
    };

    std::vector<std::vector<char>> m_blocks;
    std::size_t m_block = 0;
    qsizetype m_used = 0;
    std::array<Seen, 128> m_seen{};
    quint32 m_statement = 1;
};

namespace {

// Asks for the first characters of each text among values before any is read:
// a batch's texts lie all over the heap, and each read in its turn would wait
// for memory on its own.
void prefetchTexts(const QVariant *values, qsizetype count)
{
    for (const QVariant *v = values; v != values + count; ++v) {
        if (typeOf(*v) == QMetaType::QString) {
            prefetchText(held<QString>(*v));
        }
    }
}

// The same for the texts among a batch's own values.
void prefetchTexts(const BatchValue *values, qsizetype count)
{
    for (const BatchValue *v = values; v != values + count; ++v) {
        if (v->kind() == BatchValue::Kind::Text) {
            prefetchText(v->text());
        }
    }
}

// Binds a text as UTF-8 from texts (its characters and length read in place:
// QString::utf16() would copy a literal to add a terminator). held: the text is
// one the statement's values hold (Utf8Texts::addHeld).
int bindText(sqlite3_stmt *s, int index, QStringView text, Utf8Texts &texts, bool held = false)
{
    if (const auto utf8 = held ? texts.addHeld(text) : texts.add(text)) {
        return sqlite3_bind_text(s, index, utf8->first, utf8->second, SQLITE_STATIC);
    }
    if (text.contains(QChar(0))) {
        throwNulRefused();
    }
    return sqlite3_bind_text16(s, index, text.constData(), int(text.size() * sizeof(char16_t)),
                               SQLITE_TRANSIENT);
}

// Binds one value as Qt's SQLite driver binds the value the desk hands it
// (after adaptValue): texts as text, whole numbers as integers, doubles as
// reals, bytes as a blob, a time of day as "hh:mm:ss.zzz", anything else as its
// text. Bytes the row holds are bound without a copy; they live until the step.
int bindValue(sqlite3_stmt *s, int index, const QVariant &value, Utf8Texts &texts)
{
    switch (typeOf(value)) {
    case QMetaType::QString: {
        const QString &text = held<QString>(value);
        return text.isNull() ? sqlite3_bind_null(s, index) : bindText(s, index, text, texts, true);
    }
    case QMetaType::Int:
        return isNullNumber(value) ? sqlite3_bind_null(s, index)
                                   : sqlite3_bind_int(s, index, held<int>(value));
    case QMetaType::LongLong:
        return isNullNumber(value) ? sqlite3_bind_null(s, index)
                                   : sqlite3_bind_int64(s, index, held<qlonglong>(value));
    case QMetaType::UInt:
        return isNullNumber(value) ? sqlite3_bind_null(s, index)
                                   : sqlite3_bind_int64(s, index, held<uint>(value));
    case QMetaType::Double:
        return isNullNumber(value) ? sqlite3_bind_null(s, index)
                                   : sqlite3_bind_double(s, index, held<double>(value));
    case QMetaType::QByteArray: {
        const QByteArray &bytes = held<QByteArray>(value);
        return bytes.isNull() ? sqlite3_bind_null(s, index)
                              : sqlite3_bind_blob(s, index, bytes.constData(), int(bytes.size()),
                                                  SQLITE_STATIC);
    }
    default:
        break;
    }
    const QVariant v = adaptValue(value, Backend::SQLite);
    if (isNullValue(v)) {
        return sqlite3_bind_null(s, index);
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(s, index, v.toInt());
    case QMetaType::QTime:
        return bindText(s, index, held<QTime>(v).toString(QStringLiteral("hh:mm:ss.zzz")), texts);
    case QMetaType::QString:
        return bindText(s, index, held<QString>(v), texts);
    case QMetaType::QDateTime:
        return bindText(s, index, v.toDateTime().toString(Qt::ISODateWithMs), texts);
    default:
        return bindText(s, index, v.toString(), texts);
    }
}

// Binds a batch's own value as bindValue binds the QVariant it stands for
// (BatchValue::toVariant): a text as UTF-8, a whole number as an integer, an
// amount's text from the value itself, which lives until the step.
int bindValue(sqlite3_stmt *s, int index, const BatchValue &value, Utf8Texts &texts)
{
    switch (value.kind()) {
    case BatchValue::Kind::Text:
        return bindText(s, index, value.text(), texts, true);
    case BatchValue::Kind::Integer:
        return sqlite3_bind_int64(s, index, value.integer());
    case BatchValue::Kind::Ascii: {
        const QByteArrayView ascii = value.ascii();
        return sqlite3_bind_text(s, index, ascii.data(), int(ascii.size()), SQLITE_STATIC);
    }
    case BatchValue::Kind::Null:
        break;
    }
    return sqlite3_bind_null(s, index);
}

QSqlError sqliteError(sqlite3 *db, int code, const char *what)
{
    return QSqlError(QString::fromLatin1(what),
                     QString::fromUtf16(static_cast<const char16_t *>(sqlite3_errmsg16(db))),
                     QSqlError::StatementError,
                     QString::number(code == SQLITE_OK ? sqlite3_extended_errcode(db) : code));
}

} // namespace

// sqliteInsertEach for values of the type Value, each row's values from
// rows(row, scratch), which returns them.
template<typename Value, typename Source>
std::optional<QSqlError> insertEachOf(sqlite3 *db, const QString &sql, qsizetype width,
                                      qsizetype rowCount, const Source &rows)
{
    if (width <= 0 || rowCount <= 0) {
        return std::nullopt;
    }
    const qsizetype perStatement =
        std::max<qsizetype>(1, std::min({RowsPerStatement, MaxValues / width, rowCount}));
    // sql ends in its one row's "(?, ...)"; more rows repeat it.
    const QString tuple = sql.mid(sql.lastIndexOf(QLatin1Char('(')));
    const auto shape = [&](qsizetype n) {
        QString text = sql;
        text.reserve(sql.size() + (n - 1) * (tuple.size() + 2));
        for (qsizetype i = 1; i < n; ++i) {
            text += QStringLiteral(", ") + tuple;
        }
        return text;
    };
    // Two statements' rows of scratch, one row each, used in turn: a row's
    // values stay until its statement has stepped. The next statement's rows are
    // made, and their texts asked for from memory, before this one steps, so
    // they arrive while SQLite writes.
    std::vector<Value> scratch(static_cast<std::size_t>(2 * perStatement * width));
    std::vector<const Value *> rowValues(static_cast<std::size_t>(2 * perStatement));
    const auto take = [&](qsizetype start, qsizetype half) {
        const qsizetype n = std::min(perStatement, rowCount - start);
        for (qsizetype r = 0; r < n; ++r) {
            const qsizetype at = half * perStatement + r;
            const Value *values = rows(start + r, scratch.data() + at * width);
            rowValues[std::size_t(at)] = values;
            prefetchTexts(values, width);
        }
    };
    std::optional<Statement> full;
    std::optional<Statement> tail;
    Utf8Texts texts;
    take(0, 0);
    for (qsizetype start = 0, half = 0; start < rowCount; start += perStatement, half ^= 1) {
        const qsizetype n = std::min(perStatement, rowCount - start);
        std::optional<Statement> &slot = n == perStatement ? full : tail;
        if (!slot) {
            slot.emplace(db, shape(n));
            if (!slot->ok()) {
                const QSqlError e = sqliteError(db, SQLITE_OK, "Unable to execute statement");
                slot.reset();
                return e;
            }
        }
        sqlite3_stmt *s = slot->get();
        texts.clear();
        int index = 1;
        for (qsizetype r = 0; r < n; ++r) {
            const Value *values = rowValues[std::size_t(half * perStatement + r)];
            for (qsizetype c = 0; c < width; ++c, ++index) {
                const int code = bindValue(s, index, values[c], texts);
                if (code != SQLITE_OK) {
                    const QSqlError e = sqliteError(db, code, "Unable to bind parameters");
                    sqlite3_reset(s);
                    return e;
                }
            }
        }
        if (start + perStatement < rowCount) {
            take(start + perStatement, half ^ 1);
        }
        const int code = sqlite3_step(s);
        if (code != SQLITE_DONE) {
            const QSqlError e = sqliteError(db, SQLITE_OK, "Unable to fetch row");
            sqlite3_reset(s);
            return e;
        }
        sqlite3_reset(s);
    }
    return std::nullopt;
}

std::optional<QSqlError> sqliteInsertEach(sqlite3 *db, const QString &sql, qsizetype width,
                                          qsizetype rowCount, const Database::RowSource &rows)
{
    return insertEachOf<QVariant>(db, sql, width, rowCount, rows);
}

std::optional<QSqlError> sqliteInsertEach(sqlite3 *db, const QString &sql, qsizetype width,
                                          qsizetype rowCount, const Database::BatchRowFiller &fill)
{
    return insertEachOf<BatchValue>(db, sql, width, rowCount,
                                    [&fill, width](qsizetype row, BatchValue *scratch) {
                                        fillBatchRow(fill, row, scratch, width);
                                        return const_cast<const BatchValue *>(scratch);
                                    });
}

// The room for the texts of one statement, kept from one run to the next.
struct SqliteKeptStatements::Texts
{
    Utf8Texts utf8;
};

SqliteKeptStatements::SqliteKeptStatements()
    : m_texts(std::make_unique<Texts>())
{}

SqliteKeptStatements::~SqliteKeptStatements()
{
    clear();
}

void SqliteKeptStatements::clear()
{
    for (sqlite3_stmt *s : std::as_const(m_statements)) {
        sqlite3_finalize(s);
    }
    m_statements.clear();
}

std::optional<QSqlError> SqliteKeptStatements::execute(sqlite3 *db, const QString &sql,
                                                       const QVariantList &values, int &changed)
{
    return executeOf(db, sql, values.constData(), values.size(), changed);
}

std::optional<QSqlError> SqliteKeptStatements::execute(sqlite3 *db, const QString &sql,
                                                       const std::vector<BatchValue> &values,
                                                       int &changed)
{
    return executeOf(db, sql, values.data(), qsizetype(values.size()), changed);
}

template<typename Value>
std::optional<QSqlError> SqliteKeptStatements::executeOf(sqlite3 *db, const QString &sql,
                                                         const Value *values, qsizetype count,
                                                         int &changed)
{
    auto it = m_statements.constFind(sql);
    if (it == m_statements.constEnd()) {
        if (m_statements.size() >= 64) {
            clear(); // statements cut from batches of every length: keep a few
        }
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare16_v3(db, sql.utf16(), int(sql.size() * sizeof(char16_t)),
                                 SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK ||
            !s) {
            sqlite3_finalize(s);
            return sqliteError(db, SQLITE_OK, "Unable to execute statement");
        }
        it = m_statements.insert(sql, s);
    }
    sqlite3_stmt *s = *it;
    Utf8Texts &texts = m_texts->utf8;
    texts.clear();
    prefetchTexts(values, count);
    try {
        for (qsizetype i = 0; i < count; ++i) {
            const int code = bindValue(s, int(i) + 1, values[i], texts);
            if (code != SQLITE_OK) {
                const QSqlError e = sqliteError(db, code, "Unable to bind parameters");
                sqlite3_clear_bindings(s);
                return e;
            }
        }
    } catch (...) {
        sqlite3_clear_bindings(s);
        throw;
    }
    int code = sqlite3_step(s);
    while (code == SQLITE_ROW) {
        code = sqlite3_step(s);
    }
    std::optional<QSqlError> error;
    if (code == SQLITE_DONE) {
        changed = sqlite3_changes(db);
    } else {
        error = sqliteError(db, SQLITE_OK, "Unable to fetch row");
    }
    sqlite3_reset(s);
    // The texts are bound where they stand: no statement keeps them after this.
    sqlite3_clear_bindings(s);
    return error;
}

} // namespace fin::detail

namespace fin::detail {

QVariant sqliteValueAsVariant(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(v));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QVariant(
            QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    default: {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(v));
        return QVariant(QString::fromUtf8(bytes, sqlite3_value_bytes(v)));
    }
    }
}

namespace {

// A row of an SQLite statement, each value made as Qt's SQLite driver makes it
// (the value's class decides), texts read as the UTF-8 SQLite stores. Each
// column is one sqlite3_column_value: its value is read while the connection's
// mutex is held (sqliteReadRows holds it over the whole read), which makes it
// a protected value every sqlite3_value_ call may read.
class SqliteRow final : public ResultRow
{
public:
    explicit SqliteRow(sqlite3_stmt *s)
        : m_s(s)
    {}

    QVariant value(int column) const override
    {
        return sqliteValueAsVariant(sqlite3_column_value(m_s, column));
    }

    qint64 integer(int column) const override
    {
        sqlite3_value *v = sqlite3_column_value(m_s, column);
        return sqlite3_value_type(v) == SQLITE_INTEGER ? qint64(sqlite3_value_int64(v))
                                                       : value(column).toLongLong();
    }

    QString text(int column) const override
    {
        sqlite3_value *v = sqlite3_column_value(m_s, column);
        switch (sqlite3_value_type(v)) {
        case SQLITE_TEXT:
            return QString::fromUtf8(textOf(v));
        case SQLITE_NULL:
            return QString();
        default:
            return ResultRow::text(column);
        }
    }

    std::optional<QByteArrayView> utf8(int column) const override
    {
        sqlite3_value *v = sqlite3_column_value(m_s, column);
        if (sqlite3_value_type(v) != SQLITE_TEXT) {
            return std::nullopt;
        }
        return textOf(v);
    }

    bool isNull(int column) const override
    {
        return sqlite3_value_type(sqlite3_column_value(m_s, column)) == SQLITE_NULL;
    }

    StoredValue stored(int column) const override
    {
        sqlite3_value *v = sqlite3_column_value(m_s, column);
        StoredValue out;
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            out.kind = StoredValue::Kind::Integer;
            out.integer = sqlite3_value_int64(v);
            break;
        case SQLITE_FLOAT:
            out.kind = StoredValue::Kind::Real;
            out.real = sqlite3_value_double(v);
            break;
        case SQLITE_NULL:
            out.kind = StoredValue::Kind::Null;
            break;
        case SQLITE_TEXT:
            out.kind = StoredValue::Kind::Text;
            out.utf8 = textOf(v);
            break;
        default:
            break;
        }
        return out;
    }

private:
    // A text value's UTF-8 bytes (the text first, then its length, as SQLite
    // asks).
    static QByteArrayView textOf(sqlite3_value *v)
    {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(v));
        return QByteArrayView(bytes, sqlite3_value_bytes(v));
    }

    sqlite3_stmt *m_s;
};

// Holds a connection's mutex for as long as it lives; nothing where the
// connection was opened without one.
class HeldMutex
{
public:
    explicit HeldMutex(sqlite3 *db)
        : m_mutex(sqlite3_db_mutex(db))
    {
        sqlite3_mutex_enter(m_mutex);
    }
    ~HeldMutex() { sqlite3_mutex_leave(m_mutex); }
    HeldMutex(const HeldMutex &) = delete;
    HeldMutex &operator=(const HeldMutex &) = delete;

private:
    sqlite3_mutex *m_mutex;
};

} // namespace

std::optional<QSqlError> sqliteReadRows(sqlite3 *db, const QString &sql, const QVariantList &params,
                                        const Database::RowVisitor &eachRow)
{
    const Statement statement(db, sql);
    if (!statement.ok()) {
        return sqliteError(db, SQLITE_OK, "Unable to execute statement");
    }
    sqlite3_stmt *s = statement.get();
    Utf8Texts texts;
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (const int code = bindValue(s, int(i + 1), params[i], texts); code != SQLITE_OK) {
            return sqliteError(db, code, "Unable to bind parameters");
        }
    }
    const SqliteRow row(s);
    const HeldMutex held(db);
    int code = SQLITE_OK;
    while ((code = sqlite3_step(s)) == SQLITE_ROW) {
        eachRow(row);
    }
    if (code != SQLITE_DONE) {
        return sqliteError(db, code, "Unable to fetch row");
    }
    return std::nullopt;
}

} // namespace fin::detail
