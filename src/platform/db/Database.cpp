#include "Database.h"

#include "platform/db/BatchValue.h"
#include "platform/db/DbFailure.h"
#include "platform/db/QueryRow.h"
#include "platform/rules/Money.h"

#include <QThread>

#include <optional>

namespace fin {

namespace {

Database::StatementObserver &statementObserver()
{
    static Database::StatementObserver observer;
    return observer;
}

} // namespace

void Database::setStatementObserver(StatementObserver observer)
{
    statementObserver() = std::move(observer);
}

void Database::noteStatement(Backend backend, const QString &sql, const QString &sqlServerForm)
{
    if (statementObserver()) {
        statementObserver()(backend, sql, sqlServerForm);
    }
}

std::unique_ptr<Database> Database::open(const QString &connectionString)
{
    return open(ConnectionSpec::parse(connectionString));
}

std::unique_ptr<Database> Database::create(const QString &connectionString)
{
    ConnectionSpec spec = ConnectionSpec::parse(connectionString);
    spec.createFile = true;
    return open(spec);
}

QString ResultRow::text(int column) const
{
    return variantToText(value(column));
}

std::optional<Money> plainAmount(const StoredValue &v)
{
    switch (v.kind) {
    case StoredValue::Kind::Null:
        return Money(); // as Money::fromVariant reads NULL
    case StoredValue::Kind::Integer:
        if (qint64 units = 0; !__builtin_mul_overflow(v.integer, Money::Scale, &units)) {
            return Money::fromUnits(units);
        }
        return std::nullopt;
    case StoredValue::Kind::Real:
        return Money::fromPlainDouble(v.real);
    case StoredValue::Kind::Text:
        return Money::fromPlainDecimal(v.utf8);
    default:
        return std::nullopt;
    }
}

void addStoredAmount(MoneySum &sum, const ResultRow &row, int column)
{
    // Anything else (and a sum that would leave the range, which marks it) as
    // a QVariant.
    const std::optional<Money> amount = plainAmount(row.stored(column));
    if (!amount || !sum.addRead(*amount)) {
        sum.add(row.value(column));
    }
}

void Database::readRows(const QString &sql, const QVariantList &params, const RowVisitor &eachRow)
{
    RowCursor q = query(sql, params);
    const detail::QueryRow row(q);
    while (q.next()) {
        eachRow(row);
    }
}

QVariant Database::scalar(const QString &sql, const QVariantList &params)
{
    RowCursor q = query(sql, params);
    if (q.next()) {
        return q.value(0);
    }
    return {};
}

int Database::executePrepared(const QString &sql, const QVariantList &params)
{
    return execute(sql, params);
}

int Database::executePrepared(const QString &sql, const std::vector<BatchValue> &values)
{
    QVariantList params;
    params.reserve(qsizetype(values.size()));
    for (const BatchValue &v : values) {
        params.append(v.toVariant());
    }
    return executePrepared(sql, params);
}

bool Database::exists(const QString &sql, const QVariantList &params)
{
    RowCursor q = query(sql, params);
    return q.next();
}

Transaction::Transaction(Database &db)
    : m_db(db)
{
    m_db.beginTransaction();
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            m_db.rollback();
        } catch (...) {
            // A failed rollback leaves nothing more to undo here.
        }
    }
}

void Transaction::commit()
{
    m_done = true;
    m_db.commit();
}

namespace {

// What PostgreSQL says of transaction txid once its COMMIT's answer was lost:
// true committed, false rolled back (its backend ended before COMMIT took).
// Still running (the old backend has not yet read COMMIT, or not yet noticed
// the link is gone) it is asked again a little later; still running then,
// the outcome cannot be told.
bool committedOnServer(Database &db, qint64 txid)
{
    for (int asked = 1;; ++asked) {
        const QString status = variantToText(
            db.scalar(QStringLiteral("SELECT txid_status(CAST(? AS BIGINT))"), {txid}));
        if (status == QLatin1String("committed")) {
            return true;
        }
        if (status == QLatin1String("aborted")) {
            return false;
        }
        if (asked >= 10) {
            throw CommitOutcomeUnknown();
        }
        QThread::msleep(200);
    }
}

} // namespace

void Transaction::commit(const SavedProbe &isSaved)
{
    // On PostgreSQL the server's own number of the transaction, asked for its
    // status on a new session if COMMIT's answer is lost: a record looked for
    // there may not show yet while the old backend still commits, and "not
    // saved" said then would have the clerk post it twice. Read before m_done:
    // a failure here rolls the transaction back.
    std::optional<qint64> txid;
    if (isSaved && m_db.backend() == Backend::PostgreSQL && m_db.transactionDepth() == 1) {
        txid = m_db.scalar(QStringLiteral("SELECT txid_current()")).toLongLong();
    }
    m_done = true;
    try {
        m_db.commit();
        return;
    } catch (const CommitOutcomeUnknown &) {
        if (!isSaved) {
            throw;
        }
    }
    // Looked for on a new session: the old one is gone with the answer. On SQL
    // Server the probe's reads wait for the old transaction's locks
    // (lockingRead), so what they do not find was not saved.
    bool saved = false;
    try {
        m_db.ensureOpen();
        saved = txid ? committedOnServer(m_db, *txid) : isSaved(m_db);
    } catch (...) {
        throw CommitOutcomeUnknown();
    }
    if (!saved) {
        throw DbError(QString::fromUtf16(detail::kNotSavedAtCommit));
    }
}

CommitOutcomeUnknown::CommitOutcomeUnknown()
    : DbError(QString::fromUtf16(detail::kLostAtCommit))
{}

void setBorrowedText(QVariant &slot, const QString &text)
{
    // A text made over the characters holds no share of their storage (and
    // constData() of a null text is an empty text's, so null is kept apart).
    slot.setValue(text.isNull() ? QString() : QString::fromRawData(text.constData(), text.size()));
}

void runPosting(Database &db, const std::function<void()> &work, int attempts)
{
    runPosting(db, SavedProbe(), work, attempts);
}

void runPosting(Database &db, const SavedProbe &isSaved, const std::function<void()> &work,
                int attempts)
{
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction tx(db);
            work();
            tx.commit(isSaved);
            return;
        } catch (const DbError &e) {
            const bool again = e.isUniqueViolation() || e.isDeadlockVictim();
            if (!again || attempt >= attempts || db.transactionDepth() > 0) {
                throw;
            }
        }
    }
}

} // namespace fin
