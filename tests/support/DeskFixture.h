/*
 * Builds a test desk: a TestSession started at kNow, over a fresh SQLite demo database in a
 * temporary directory, with one of two finance users written into the login. control finds a named
 * child widget of a form under test.
 */
#pragma once

#include "db/Schema.h"
#include "support/TestSession.h"

#include <QTemporaryDir>
#include <QWidget>

namespace fin::test {

inline const QDateTime kNow(QDate(2026, 6, 15), QTime(9, 30));

// Who is logged in at a test desk.
struct DeskUser
{
    QString code, name, deptCode, deptName, postCode, postName;
};

inline DeskUser cashier()
{
    return {QStringLiteral("1002"),   QStringLiteral("李丽"), QStringLiteral("02"),
            QStringLiteral("财务部"), QStringLiteral("CW02"), QStringLiteral("出纳")};
}

inline DeskUser accountant()
{
    return {QStringLiteral("1003"),   QStringLiteral("张敏"), QStringLiteral("02"),
            QStringLiteral("财务部"), QStringLiteral("CW03"), QStringLiteral("会计")};
}

// The demo database made on the test's day, a user of 财务部 logged in (the
// cashier CW02 unless told otherwise).
struct Desk : TestSession
{
    // The database gets its schema and demo data dated kNow's day before the session takes it
    // over. The login fields are then copied from user.
    explicit Desk(const DeskUser &user = cashier())
        : TestSession(kNow)
    {
        const QString conn = QStringLiteral("Provider=SQLite;Data Source=") +
                             dir.filePath(QStringLiteral("demo.db"));
        auto db = Database::create(conn);
        createSchema(*db);
        loadDemoData(*db, kNow.date());
        session.setDatabase(std::move(db), conn);
        LoginContext &login = session.login();
        login.UserCode = user.code;
        login.UserName = user.name;
        login.DeptCode = user.deptCode;
        login.DeptName = user.deptName;
        login.PostCode = user.postCode;
        login.PostName = user.postName;
    }
    // Members are destroyed after this body, so the session lets go of the database before dir
    // removes demo.db.
    ~Desk() { session.setDatabase(nullptr, {}); }

    QTemporaryDir dir;
};

// Returns nullptr when no child has that object name.
template<typename T> T *control(QWidget &w, const char *name)
{
    return w.findChild<T *>(QString::fromLatin1(name));
}

} // namespace fin::test
