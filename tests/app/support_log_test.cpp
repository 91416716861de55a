#include "app/WindowUtils.h"
#include "platform/base/Clock.h"
#include "platform/db/Database.h"
#include "platform/files/SupportLog.h"

#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace fin {
namespace {

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool ownerOnly(const QString &path)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther;
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    return (p & QFileDevice::ReadOwner) && !(p & others);
}

// A log in a fresh folder, behind a prompter that records what the clerk saw.
struct LoggedPrompter
{
    QTemporaryDir folder;
    SupportLog log{folder.filePath(QStringLiteral("finance-desk.log"))};
    FixedClock clock{QDateTime(QDate(2026, 12, 13), QTime(9, 30, 5))};
    ScriptedPrompter shown;
    LoggingPrompter prompter{shown, log, clock};

    LoggedPrompter()
    {
        prompter.setUser([] { return QStringLiteral("1002 李丽 财务部 出纳"); });
    }
};

TEST(SupportLog, AnErrorShownByAHandlerIsLoggedWithTimeUserWindowAndTheDriversText)
{
    LoggedPrompter p;
    // The window the clerk works in: a business window in the main window's area.
    QWidget main;
    auto *area = new QMdiArea(&main);
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("frm票据入库"));
    form->setWindowTitle(QStringLiteral("票据入库"));
    QMdiSubWindow *sub = area->addSubWindow(form);
    main.resize(800, 600);
    area->resize(800, 600);
    main.show();
    main.activateWindow();
    area->setActiveSubWindow(sub);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));

    const QString driver = QStringLiteral("ERROR:  duplicate key value violates unique constraint");
    EXPECT_FALSE(guarded(p.prompter, [&] { throw DbError(driver, QStringLiteral("23505")); }));

    // The clerk sees the message as before ...
    ASSERT_EQ(p.shown.entries().size(), 1u);
    EXPECT_EQ(p.shown.lastText(), driver);
    EXPECT_EQ(p.shown.entries()[0].icon, MsgIcon::Critical);
    // ... and the log holds it on one line with its time, user and window.
    const QStringList lines = readAll(p.log.path()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    const QStringList fields = lines[0].split(QLatin1Char('\t'));
    ASSERT_EQ(fields.size(), 5) << qPrintable(lines[0]);
    EXPECT_EQ(fields[0], QStringLiteral("2026-12-13T09:30:05"));
    EXPECT_EQ(fields[1], QStringLiteral("error"));
    EXPECT_EQ(fields[2], QStringLiteral("user=1002 李丽 财务部 出纳"));
    EXPECT_EQ(fields[3], QStringLiteral("window=frm票据入库 (票据入库)"));
    EXPECT_EQ(fields[4], driver);
    // Only its owner may read it.
    EXPECT_TRUE(ownerOnly(p.log.path()));
}

TEST(SupportLog, NoPasswordOrConnectionTextReachesTheLog)
{
    const std::vector<QString> texts = {
        QStringLiteral("连接失败：Provider=PostgreSQL;Host=db;User ID=fin;Password=S3cret;x"),
        QStringLiteral("[FreeTDS] login failed; DSN=suite;UID=fin;PWD={S3cret;}}x};"),
        QStringLiteral("connect: password='S3cret;''x' refused"),
        QStringLiteral("connect: Password=\"S3cret\"\nsecond line"),
        QStringLiteral("Provider=SQLOLEDB.1;Password=S3cret;User ID=sa;Data Source='srv'"),
        // A full-width sign or key, a mark that shows nothing, a third name.
        QStringLiteral("找不到数据库服务器 db01 PWD＝S3cret"),
        QStringLiteral("Login failed for user 'ＰＷＤ＝S3cret'"),
        QStringLiteral("Login failed for user 'sa pwd\uFEFF=S3cret'"),
        QStringLiteral("Login failed for user 'sapasswd=S3cret'"),
    };
    LoggedPrompter p;
    for (const QString &text : texts) {
        p.prompter.message(text, {}, MsgIcon::Information);
    }
    const QString log = readAll(p.log.path());
    EXPECT_EQ(log.count(QLatin1Char('\n')), int(texts.size())) << qPrintable(log);
    EXPECT_FALSE(log.contains(QStringLiteral("S3cret"))) << qPrintable(log);
    EXPECT_FALSE(log.contains(QStringLiteral("Host=db"))) << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral("连接失败：<connection>"))) << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral("second line"))) << qPrintable(log);
    // The clerk's message itself is not changed.
    EXPECT_EQ(p.shown.texts()[0], texts[0]);
}

// A password's key with a character that shows nothing inside its name or
// before its sign is masked as the key itself: each range of Unicode's
// default-ignorable code points, first and last, and a format character. A
// mark that shows (a combining acute) makes another word, left as it is.
TEST(SupportLog, APasswordKeyWithACharacterThatShowsNothingIsMasked)
{
    const char32_t invisible[] = {
        0x00AD, 0x034F, 0x061C, 0x115F,  0x1160,  0x17B4,  0x17B5,  0x180B,  0x180F,  0x200B,
        0x200F, 0x202A, 0x202E, 0x2060,  0x206F,  0x3164,  0xFE00,  0xFE0F,  0xFEFF,  0xFFA0,
        0xFFF0, 0xFFF8, 0xFFF9, 0x1BCA0, 0x1BCA3, 0x1D173, 0x1D17A, 0xE0000, 0xE0041, 0xE0FFF};
    for (const char32_t c : invisible) {
        const QString mark = QString::fromUcs4(&c, 1);
        SCOPED_TRACE(QString::number(uint(c), 16).toStdString());
        for (const QString &text :
             {QStringLiteral("Cannot open database \"db1P%1WD=S3cret\" requested by the login."),
              QStringLiteral("Cannot open database \"db1PW%1D=S3cret\" requested by the login."),
              QStringLiteral("Login failed for user 'Pass%1wo%1rd%1 =S3cret'"),
              QStringLiteral("Login failed for user 'ｐ%1ｗ%1ｄ%1＝S3cret'")}) {
            const QString masked = withoutPasswords(text.arg(mark));
            EXPECT_FALSE(masked.contains(QStringLiteral("S3cret"))) << masked.toStdString();
            EXPECT_TRUE(masked.contains(QStringLiteral("***"))) << masked.toStdString();
        }
    }
    // A blank of another width between the key, its sign and the value: the
    // full-width one a Chinese input method types, a no-break space, an en
    // space, a line separator; and a mark that shows nothing before a quote.
    for (const QString &text :
         {QStringLiteral("Login failed for user 'ＰＡＳＳＷＯＲＤ\u3000＝\u3000S3cret'"),
          QStringLiteral("Login failed for user 'PWD\u3000=S3cret'"),
          QStringLiteral("Login failed for user 'Password\u00A0=S3cret'"),
          QStringLiteral("Login failed for user 'pwd\u2002=\u2002S3cret'"),
          QStringLiteral("Login failed for user 'Pwd\u2028=S3cret'"),
          QStringLiteral("Login failed: PWD=\u200B'S3;cret'")}) {
        SCOPED_TRACE(text.toStdString());
        const QString masked = withoutPasswords(text);
        EXPECT_FALSE(masked.contains(QStringLiteral("S3"))) << masked.toStdString();
        EXPECT_FALSE(masked.contains(QStringLiteral("cret"))) << masked.toStdString();
        EXPECT_TRUE(masked.contains(QStringLiteral("***"))) << masked.toStdString();
    }
    const QString shown = QStringLiteral("Cannot open database \"db1PW\u0301D=report\".");
    EXPECT_EQ(withoutPasswords(shown), shown);
}

TEST(SupportLog, TheFileStaysUnderItsCapAndTheOlderPartMovesToDotOne)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("finance-desk.log"));
    {
        // A log left open to others (written by hand) is closed to them.
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier line\n");
        earlier.setPermissions(earlier.permissions() | QFileDevice::ReadGroup |
                               QFileDevice::ReadOther);
    }
    ASSERT_FALSE(ownerOnly(path));
    SupportLog log(path, 2000);
    const QDateTime at(QDate(2026, 12, 13), QTime(9, 0));
    for (int i = 0; i < 100; ++i) {
        log.write(at, QStringLiteral("1001"), QStringLiteral("frmX"), MsgIcon::Warning,
                  QStringLiteral("message %1 ").arg(i, 3, 10, QLatin1Char('0')) +
                      QString(40, QLatin1Char('x')));
        if (i == 0) {
            EXPECT_TRUE(ownerOnly(path));
        }
    }
    const QString older = path + QStringLiteral(".1");
    EXPECT_LE(QFileInfo(path).size(), 2000);
    EXPECT_LE(QFileInfo(older).size(), 2000);
    EXPECT_GT(QFileInfo(older).size(), 1500);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".2")));
    EXPECT_TRUE(readAll(path).contains(QStringLiteral("message 099")));
    const QString olderText = readAll(older);
    EXPECT_FALSE(olderText.contains(QStringLiteral("message 099")));
    EXPECT_FALSE(olderText.contains(QStringLiteral("message 000")));
    EXPECT_TRUE(ownerOnly(older));
    EXPECT_TRUE(ownerOnly(path));
}

TEST(SupportLog, AMessageIsShownWhenTheLogCannotBeWritten)
{
    QTemporaryDir folder;
    QFile blocker(folder.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SupportLog log(folder.filePath(QStringLiteral("file/finance-desk.log")));
    FixedClock clock(QDateTime(QDate(2026, 12, 13), QTime(9, 0)));
    ScriptedPrompter shown;
    LoggingPrompter prompter(shown, log, clock);
    prompter.error(QStringLiteral("打印机没有响应"));
    EXPECT_EQ(shown.lastText(), QStringLiteral("打印机没有响应"));
}

} // namespace
} // namespace fin
