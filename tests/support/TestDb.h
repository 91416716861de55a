#pragma once

#include "platform/db/Database.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace fin::test {

enum class Kind { SQLite, Postgres };

// Prints the back end by name in test listings.
inline void PrintTo(Kind kind, std::ostream *os)
{
    *os << (kind == Kind::SQLite ? "SQLite" : "Postgres");
}

// "SQLite" / "Postgres": the CTest names of PostgreSQL tests carry "Postgres".
std::string kindName(const ::testing::TestParamInfo<Kind> &info);

// A fresh, empty database of one kind: an SQLite file in a temporary folder, or
// a schema of its own on the server named by FINANCE_TEST_PG. Dropped at the end.
class ScratchDatabase
{
public:
    explicit ScratchDatabase(Kind kind);
    ~ScratchDatabase();

    // Opens one more connection to the same database.
    std::unique_ptr<Database> connect() const;
    const QString &connectionString() const { return m_connection; }

private:
    Kind m_kind;
    QTemporaryDir m_dir;
    QString m_connection;
    QString m_schema;
};

// Makes a table of ours look like the suite's own, which lacks our ID key:
// recreates it with only the columns given (their rows are kept).
void keepOnlyColumns(Database &db, const QString &table, const QStringList &columns);

// True when FINANCE_TEST_PG is set.
bool postgresWanted();

// Base of database tests, run once per back end:
//   class MyTest : public DbTest {};  TEST_P(MyTest, Works) {...}
//   FIN_DB_TEST_SUITE(MyTest);
// With createTables the suite's tables are created; db() is the connection.
class DbTest : public ::testing::TestWithParam<Kind>
{
protected:
    void SetUp() override;
    void TearDown() override;
    virtual bool createTables() const { return true; }
    virtual bool loadDemo() const { return false; }

    Database &db() { return *m_db; }
    ScratchDatabase &scratch() { return *m_scratch; }

    std::unique_ptr<ScratchDatabase> m_scratch;
    std::unique_ptr<Database> m_db;
};

} // namespace fin::test

#define FIN_DB_TEST_SUITE(Suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        Backends, Suite,                                                                           \
        ::testing::Values(::fin::test::Kind::SQLite, ::fin::test::Kind::Postgres),                 \
        ::fin::test::kindName)
