#include "app/MainWindow.h"
#include "support/TestSession.h"

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

#include <map>

namespace fin {
namespace {

Qt::CursorShape pointerShape()
{
    return QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                          : Qt::ArrowCursor;
}

// The busy pointer of an entry comes from its row of the menu table, whatever
// registered the window: the pointer shows while the window is built and is
// gone once it is open.
TEST(MainMenu, AWindowOpensUnderTheBusyPointerItsMenuRowAsksFor)
{
    test::TestSession desk(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    desk.session.login().UserCode = QStringLiteral("超级用户"); // every entry enabled
    const struct
    {
        const char *entry;
        bool busyPointer;
    } cases[] = {{"票据入库", true},
                 {"奖金财务处理", false},
                 {"票据管理人员设置", false},
                 {"支付确认清单查询和打印", true}};
    WindowRegistry registry;
    std::map<QString, Qt::CursorShape> whileBuilt;
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.entry);
        registry.add(name, {[&whileBuilt, name](Session &, QWidget *) {
                         whileBuilt[name] = pointerShape();
                         return new QWidget;
                     }});
    }
    MainWindow main(desk.session, registry);
    main.show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        const QString name = QString::fromUtf8(c.entry);
        ASSERT_EQ(findMenuEntry(name)->busyPointer, c.busyPointer);
        main.menuControl(name)->trigger();
        ASSERT_NE(main.entryWindow(name), nullptr);
        EXPECT_EQ(whileBuilt.at(name), c.busyPointer ? Qt::WaitCursor : Qt::ArrowCursor);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// The entries the main window answers itself open no registered window and are
// enabled without one; an entry with neither stays disabled.
TEST(MainMenu, OnlyTheBuiltInEntriesWorkWithoutARegisteredWindow)
{
    test::TestSession desk(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    desk.session.login().UserCode = QStringLiteral("超级用户");
    const WindowRegistry none;
    MainWindow main(desk.session, none);
    main.setExitHandler([] {});
    for (const MenuGroupDef &group : mainMenuDefinition()) {
        for (const MenuEntryDef &entry : group.entries) {
            if (entry.name == QLatin1String("-")) {
                continue;
            }
            SCOPED_TRACE(entry.name.toStdString());
            const bool builtIn =
                group.name == QStringLiteral("退出系统") || group.name == QStringLiteral("关于");
            EXPECT_EQ(isBuiltInEntry(entry.name), builtIn);
            EXPECT_EQ(main.menuControl(entry.name)->isEnabled(), builtIn);
        }
    }
}

} // namespace
} // namespace fin
