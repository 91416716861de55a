#pragma once

#include "db/Schema.h"
#include "support/TestSession.h"

#include <QTemporaryDir>
#include <QWidget>

namespace fin::test {

inline const QDateTime kNow(QDate(2026, 6, 15), QTime(9, 30));

// The demo database made on the test's day, the cashier CW02 of 财务部 logged in.
struct Desk : TestSession
{
    Desk()
        : TestSession(kNow)
    {
        const QString conn = QStringLiteral("Provider=SQLite;Data Source=") +
                             dir.filePath(QStringLiteral("demo.db"));
        auto db = Database::open(conn);
        createSchema(*db);
        loadDemoData(*db, kNow.date());
        session.setDatabase(std::move(db), conn);
        LoginContext &login = session.login();
        login.UserCode = QStringLiteral("1002");
        login.UserName = QStringLiteral("李丽");
        login.DeptCode = QStringLiteral("02");
        login.DeptName = QStringLiteral("财务部");
        login.PostCode = QStringLiteral("CW02");
        login.PostName = QStringLiteral("出纳");
    }
    ~Desk() { session.setDatabase(nullptr, {}); }

    QTemporaryDir dir;
};

template<typename T> T *control(QWidget &w, const char *name)
{
    return w.findChild<T *>(QString::fromLatin1(name));
}

} // namespace fin::test
