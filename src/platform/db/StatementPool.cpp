/*
 * Pools prepared queries by SQL text for one connection. take reuses a free query or prepares a
 * new one. Once the caller has run it, lend wraps it in a LentResult that forwards every call to
 * it. When the last copy of the handed-out query goes, the LentResult finishes the statement and
 * gives it back. That happens only if the pool still exists and has not been cleared since.
 */
#include "platform/db/StatementPool.h"

#include <QSqlDriver>
#include <QSqlRecord>
#include <QSqlResult>

namespace fin::detail {

namespace {

// Statements held at most: a few per text for results read at once, and room
// for every statement a window runs.
constexpr qsizetype MaxHeld = 128;
// Past four statements per text, a returned statement is not kept and is destroyed with its
// LentResult.
constexpr std::size_t MaxPerText = 4;

} // namespace

// The result the caller reads: every call goes to the pooled statement's own
// result, so values, types and records read exactly as Qt's driver gives them.
class LentResult final : public QSqlResult
{
public:
    LentResult(std::weak_ptr<StatementPool> pool, quint64 generation, QString sql,
               QSqlQuery &&inner)
        : QSqlResult(inner.driver())
        , m_pool(std::move(pool))
        , m_generation(generation)
        , m_sql(std::move(sql))
        , m_inner(std::move(inner))
    {
        // Mirrors the run query's state so the wrapping QSqlQuery reports it as active and as a
        // select; it starts before the first row because nothing has been fetched yet.
        setQuery(m_inner.lastQuery());
        setForwardOnly(m_inner.isForwardOnly());
        setSelect(m_inner.isSelect());
        setActive(m_inner.isActive());
        setAt(QSql::BeforeFirstRow);
    }

    ~LentResult() override
    {
        // Finishing releases the result set, so a statement taken from the pool later can be
        // executed again.
        m_inner.finish();
        // The pool is gone once the lock fails; the statement then dies here instead of coming
        // back.
        if (const auto pool = m_pool.lock()) {
            pool->giveBack(m_sql, std::move(m_inner), m_generation);
        }
    }

    QVariant handle() const override { return m_inner.result()->handle(); }

protected:
    QVariant data(int i) override { return m_inner.value(i); }
    bool isNull(int i) override { return m_inner.isNull(i); }
    // A lent result can only be read, never given new SQL.
    bool reset(const QString &) override { return false; }
    bool fetch(int i) override { return moved(m_inner.seek(i)); }
    bool fetchNext() override { return moved(m_inner.next()); }
    bool fetchPrevious() override { return moved(m_inner.previous()); }
    bool fetchFirst() override
    {
        // A forward-only statement cannot go back to its first row, only on.
        return moved(m_inner.at() == QSql::BeforeFirstRow ? m_inner.next() : m_inner.first());
    }
    bool fetchLast() override { return moved(m_inner.last()); }
    int size() override { return m_inner.size(); }
    int numRowsAffected() override { return m_inner.numRowsAffected(); }
    QSqlRecord record() const override { return m_inner.record(); }
    QVariant lastInsertId() const override { return m_inner.lastInsertId(); }
    void detachFromResultSet() override { m_inner.finish(); }
    bool nextResult() override { return false; }

private:
    bool moved(bool ok)
    {
        // Failing moves past the end, so the outer query stops in step with the inner one.
        setAt(ok ? m_inner.at() : QSql::AfterLastRow);
        return ok;
    }

    std::weak_ptr<StatementPool> m_pool;
    quint64 m_generation;
    QString m_sql;
    QSqlQuery m_inner;
};

bool StatementPool::take(const QSqlDatabase &db, const QString &sql, QSqlQuery &out,
                         QSqlError &error)
{
    const auto it = m_free.find(sql);
    if (it != m_free.end() && !it->empty()) {
        out = std::move(it->back());
        it->pop_back();
        // m_count counts only the statements held free, not the ones lent out.
        --m_count;
        return true;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // High precision hands numeric values back without first turning them into doubles.
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.prepare(sql)) {
        error = q.lastError();
        return false;
    }
    out = std::move(q);
    return true;
}

QSqlQuery StatementPool::lend(const QString &sql, QSqlQuery &&ran)
{
    return QSqlQuery(new LentResult(weak_from_this(), m_generation, sql, std::move(ran)));
}

void StatementPool::giveBack(const QString &sql, QSqlQuery &&q, quint64 generation)
{
    if (generation != m_generation) {
        return; // prepared on a connection since closed
    }
    // There is no single eviction: the 128 held are all dropped, and the incoming statement is
    // then kept alone.
    if (m_count >= MaxHeld) {
        m_free.clear();
        m_count = 0;
    }
    std::vector<QSqlQuery> &free = m_free[sql];
    if (free.size() < MaxPerText) {
        free.push_back(std::move(q));
        ++m_count;
    }
}

void StatementPool::clear()
{
    m_free.clear();
    m_count = 0;
    // Statements lent before this call carry the old generation, so giveBack discards them.
    ++m_generation;
}

} // namespace fin::detail
