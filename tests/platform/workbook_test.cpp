#include "platform/files/Workbook.h"
#include "support/FileBytes.h"
#include "support/WatchedCalls.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>

#include <sys/wait.h>

namespace fin {
namespace {

TEST(XlsxFileName, OldAndMissingSuffixesBecomeXlsx)
{
    const std::pair<const char *, const char *> cases[] = {
        {"/d/奖金.xls", "/d/奖金.xlsx"},       {"/d/奖金.XLS", "/d/奖金.xlsx"},
        {"/d/奖金", "/d/奖金.xlsx"},           {"/d/奖金.", "/d/奖金.xlsx"},
        {"/d/v1.2/奖金", "/d/v1.2/奖金.xlsx"}, {"/d/奖金.xlsx", "/d/奖金.xlsx"},
        {"/d/奖金.xlsm", "/d/奖金.xlsm"},      {"清单.xls", "清单.xlsx"},
    };
    for (const auto &[chosen, written] : cases) {
        EXPECT_EQ(xlsxFileName(QString::fromUtf8(chosen)), QString::fromUtf8(written)) << chosen;
    }
}

// What typed entry makes of a text: numbers with the format that shows their
// decimals, dates with the format that shows them as written, and text for
// whatever would then look different or lose digits.
TEST(TypedValue, TextsBecomeNumbersDatesOrStayText)
{
    struct Case
    {
        const char *text;
        const char *format; // nullptr: stays text
        double number;
    };
    const Case cases[] = {
        {"320.00", "0.00", 320},
        {"1", "0", 1},
        {"0", "0", 0},
        {"0.50", "0.00", 0.5},
        {"-12.50", "0.00", -12.5},
        {"12.5", "0.0", 12.5},
        {"0.0001", "0.0000", 0.0001},
        {"123456789012345", "0", 123456789012345.0}, // 15 digits
        {"1234567890123.45", "0.00", 1234567890123.45},
        {"0.1", "0.0", 0.1},
        {"-0.3", "0.0", -0.3},
        {"999999999999.999", "0.000", 999999999999.999},
        {"0.00000000000001", "0.00000000000000", 1e-14}, // 15 digits
        {"2026-12-13", "yyyy-mm-dd", 46369},
        {"2026-12-13 18:00:00", "yyyy-mm-dd hh:mm:ss", 46369.75},
        {"2026-12-13 06:30", "yyyy-mm-dd hh:mm", 46369 + 6.5 / 24},
        {"1900-03-01", "yyyy-mm-dd", 61},
        // Codes, card numbers and anything the clerk would see otherwise.
        {"0101", nullptr, 0},
        {"00", nullptr, 0},
        {"-0.00", nullptr, 0},
        {"1234567890123456", nullptr, 0},    // 16 digits
        {"6222021001000020011", nullptr, 0}, // a card number
        {"12345678901234.56", nullptr, 0},
        {"1,234.00", nullptr, 0},
        {"+5", nullptr, 0},
        {".5", nullptr, 0},
        {"5.", nullptr, 0},
        {" 12", nullptr, 0},
        {"12 ", nullptr, 0},
        {"1e5", nullptr, 0},
        {"12%", nullptr, 0},
        {"-", nullptr, 0},
        {"", nullptr, 0},
        {"\uFF11\uFF12", nullptr, 0}, // wide digits
        {"PL-00000001", nullptr, 0},
        {"2026-02-30", nullptr, 0},
        {"2026-2-3", nullptr, 0},
        {"1900-02-28", nullptr, 0},
        {"2026/12/13", nullptr, 0},
        {"2026年12月13日", nullptr, 0},
        {"2026-12-13 24:00:00", nullptr, 0},
        {"2026-12-13T18:00:00", nullptr, 0},
        {"2026-12-13 18:00:00.5", nullptr, 0},
    };
    for (const Case &c : cases) {
        const TypedValue v = typedValue(QString::fromUtf8(c.text));
        EXPECT_EQ(v.isNumber, c.format != nullptr) << c.text;
        if (c.format && v.isNumber) {
            EXPECT_EQ(v.numberFormat, QString::fromUtf8(c.format)) << c.text;
            EXPECT_DOUBLE_EQ(v.number, c.number) << c.text;
            if (!v.numberFormat.startsWith(u'y')) {
                // The very double reading the text gives, to the last bit.
                EXPECT_EQ(v.number, QString::fromUtf8(c.text).toDouble()) << c.text;
            }
        }
    }
    // The text format keeps a cell's text; typed entry is off by default.
    Sheet sheet;
    sheet.setText(0, 0, QStringLiteral("320.00"));
    EXPECT_FALSE(sheet.typed(*sheet.find(0, 0)).isNumber);
    sheet.setTypedEntry(true);
    EXPECT_TRUE(sheet.typed(*sheet.find(0, 0)).isNumber);
    CellStyle text;
    text.textFormat = true;
    sheet.setStyle(0, 0, text);
    EXPECT_FALSE(sheet.typed(*sheet.find(0, 0)).isNumber);
}

// Whatever an export's write throws becomes a message for the user, and an
// export that went through gives none.
TEST(WorkbookWriteFailure, EveryFailureBecomesAMessage)
{
    const std::pair<std::function<void()>, QString> cases[] = {
        {[] {}, QString()},
        {[] { throw WorkbookError(QStringLiteral("文件夹不存在：/x")); },
         QStringLiteral("文件夹不存在：/x")},
        {[] { throw std::bad_alloc(); }, QStringLiteral("内存不足，无法写入工作簿")},
        {[] { throw std::length_error("too long"); }, QStringLiteral("too long")},
        {[] { throw 42; }, QStringLiteral("写入工作簿时发生未知错误")},
    };
    for (const auto &[write, message] : cases) {
        EXPECT_EQ(workbookWriteFailure(write), message);
    }
}

// A lock another machine's desk left is not checked against its process: the
// export waits, then says who holds it and since when, so the clerk can judge
// whether that desk is still at work. The desk's own lock names its user and
// time; an older lock file gives its owner and its last change.
TEST(FileInPlaceLock, ALockOfAnotherMachineNamesItsHolderAndSince)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("清单.xlsx"));
    const QString lockPath = dir.filePath(QStringLiteral(".清单.xlsx.lock"));

    // The desk's own lock, read while it writes.
    QByteArray own;
    const QByteArray workbook = test::wholeWorkbookBytes();
    writeFileInPlace(path, [&](const QString &temp) {
        QFile f(lockPath);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        own = f.readAll();
        QFile out(temp);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(workbook);
    });
    const QList<QByteArray> lines = own.split('\n');
    ASSERT_EQ(lines.size(), 8) << own.toStdString();
    EXPECT_EQ(QString::fromUtf8(lines.at(5)), qEnvironmentVariable("USER"));
    const QDateTime taken = QDateTime::fromString(QString::fromLatin1(lines.at(6)), Qt::ISODate);
    EXPECT_LE(std::abs(taken.secsTo(QDateTime::currentDateTimeUtc())), 60) << own.toStdString();
    EXPECT_FALSE(QFileInfo::exists(lockPath));

    const QDateTime since = QDateTime::currentDateTime().addSecs(-180);
    const struct
    {
        const char *what;
        QByteArray lock;
        QString user;
    } cases[] = {
        {"this desk's lock",
         "4242\nfinance-desk\nFIN-PC07\nid\nboot\nwangjg\n" +
             since.toUTC().toString(Qt::ISODate).toLatin1() + "\n",
         QStringLiteral("wangjg")},
        {"an older lock", "4242\nfinance-desk\nFIN-PC07\n", QFileInfo(dir.path()).owner()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        {
            QFile f(lockPath);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.lock);
            f.close();
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            ASSERT_TRUE(f.setFileTime(since, QFileDevice::FileModificationTime));
        }
        try {
            // The other desk's lock stays: a short wait ends the same way.
            writeFileInPlace(
                path, [](const QString &) { ADD_FAILURE() << "written"; },
                std::chrono::milliseconds(200));
            ADD_FAILURE() << "the lock was taken";
        } catch (const WorkbookError &e) {
            EXPECT_EQ(
                e.message(),
                QStringLiteral("另一位用户正在写入这个文件，请稍后再试：%1\n锁定者：计算机 "
                               "FIN-PC07，用户 %2，自 %3 起（锁定 10 分钟后自动失效）")
                    .arg(path, c.user, since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
        }
        EXPECT_TRUE(QFileInfo::exists(lockPath));
    }
}

// A workbook put in place lasts through a power cut: once the new file has
// taken the name, the folder that holds the name is flushed to the disk, for
// a new workbook and for one replaced alike.
TEST(FileInPlace, TheFolderIsFlushedAfterTheNewFileTakesTheName)
{
    QTemporaryDir dir;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    const QString path = QDir(folder).filePath(QStringLiteral("清单.xlsx"));
    const QByteArray workbook = test::wholeWorkbookBytes();
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "replaced" : "new");
        ASSERT_EQ(QFileInfo::exists(path), existing);
        // The renames and flushes, in order: what each flush flushed.
        QStringList calls;
        const QString whyNot = test::WatchedCalls::run(
            [&] {
                writeFileInPlace(path,
                                 [&](const QString &temp) { test::putBytes(temp, workbook); });
            },
            [&](const test::WatchedCall &call) {
                if (call.kind == test::WatchedCall::Rename) {
                    calls << QStringLiteral("rename");
                } else if (call.kind == test::WatchedCall::Sync) {
                    calls << call.target();
                }
            });
        if (!whyNot.isEmpty()) {
            GTEST_SKIP() << whyNot.toStdString();
        }
        EXPECT_EQ(test::fileBytes(path), workbook);
        const qsizetype renamed = calls.lastIndexOf(QStringLiteral("rename"));
        ASSERT_GE(renamed, 0) << calls.join(u' ').toStdString();
        EXPECT_TRUE(calls.mid(renamed + 1).contains(folder)) << calls.join(u' ').toStdString();
    }
}

// Where a thread's calls cannot be watched (no seccomp user notification, or
// a kernel that cannot let a watched call go on, before Linux 5.5), the
// watcher says why and runs nothing: it never hangs and never lets the work
// run with its calls failing. Each kernel is stood in for by a filter on a
// child process that refuses the one call that kernel lacks.
TEST(WatchedCalls, WithoutTheKernelsHelpSaysWhyAndRunsNothing)
{
    struct Refused
    {
        const char *what;
        long nr;       // the call refused
        unsigned arg1; // and the second argument it is refused with, 0: any
    };
    const Refused cases[] = {
        {"no user notification", SYS_seccomp, 0},
        {"no going on after a notification", SYS_ioctl, unsigned(SECCOMP_IOCTL_NOTIF_SEND)},
    };
    for (const Refused &refused : cases) {
        SCOPED_TRACE(refused.what);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::vector<sock_filter> code = {
                BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(refused.nr), 0, 4),
                BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, refused.arg1, 1, 0),
                BPF_STMT(BPF_RET | BPF_K,
                         refused.arg1 ? SECCOMP_RET_ALLOW : SECCOMP_RET_ERRNO | EINVAL),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            };
            sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
            if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0) {
                ::_exit(3);
            }
            bool ran = false;
            const QString whyNot =
                test::WatchedCalls::run([&] { ran = true; }, [](const test::WatchedCall &) {});
            ::_exit(whyNot.isEmpty() ? 1 : ran ? 2 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: said watched, 2: ran unwatched, 3: no filter";
    }
}

} // namespace
} // namespace fin
