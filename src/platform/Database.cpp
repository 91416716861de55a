#include "Database.h"

namespace fin {

DbError::DbError(const QString &text, const QString &nativeCode, bool uniqueViolation)
    : std::runtime_error(text.toStdString())
    , m_text(text)
    , m_nativeCode(nativeCode)
    , m_uniqueViolation(uniqueViolation)
{}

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

QVariant Database::scalar(const QString &sql, const QVariantList &params)
{
    QSqlQuery q = query(sql, params);
    if (q.next()) {
        return q.value(0);
    }
    return {};
}

bool Database::exists(const QString &sql, const QVariantList &params)
{
    QSqlQuery q = query(sql, params);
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

void runPosting(Database &db, const std::function<void()> &work, int attempts)
{
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction tx(db);
            work();
            tx.commit();
            return;
        } catch (const DbError &e) {
            if (!e.isUniqueViolation() || attempt >= attempts || db.transactionDepth() > 0) {
                throw;
            }
        }
    }
}

} // namespace fin
