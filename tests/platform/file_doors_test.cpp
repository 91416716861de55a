#include "platform/files/OwnFiles.h"
#include "platform/files/Workbook.h"
#include "platform/files/xlsx/WorkbookError.h"
#include "support/FileBytes.h"
#include "support/WatchedCalls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <zip.h>

// What the desk says when a file it writes cannot be made whole, and what it
// leaves behind: each message names the true cause and the step to take.
namespace fin {
namespace {

// What saveSheetToWorkbook says, or empty when it wrote.
QString exportFailure(const QString &path, const Sheet &sheet)
{
    return workbookWriteFailure([&] { saveSheetToWorkbook(path, sheet); });
}

Sheet oneCell(const QString &name, const QString &text)
{
    Sheet sheet(name);
    sheet.setText(0, 0, text);
    return sheet;
}

// Adds a part stored as it is (not deflated) to the package at path.
bool addStoredPart(const QString &path, const char *name, const QByteArray &bytes)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), 0, &error);
    if (!zip) {
        return false;
    }
    zip_source_t *source = zip_source_buffer(zip, bytes.constData(), bytes.size(), 0);
    const zip_int64_t i = zip_file_add(zip, name, source, 0);
    zip_set_file_compression(zip, zip_uint64_t(i), ZIP_CM_STORE, 0);
    return i >= 0 && zip_close(zip) == 0;
}

// A clerk's workbook holding a picture whose stored bytes no longer match
// their checksum is refused as damaged itself, never as a disk that was full:
// the desk copies the clerk's parts as they are stored, and the copy reads
// back as broken as the original. The workbook stays as it was.
TEST(FileDoors, AWorkbookWithADamagedPictureIsSaidDamagedNotTheDisk)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("往来.xlsx"));
    ASSERT_TRUE(
        exportFailure(path, oneCell(QStringLiteral("甲"), QStringLiteral("收据"))).isEmpty());
    const QByteArray picture = "\x89PNG picture of the office's seal, 0123456789";
    ASSERT_TRUE(addStoredPart(path, "xl/media/image1.png", picture));
    QByteArray bytes = test::fileBytes(path);
    const qsizetype at = bytes.indexOf("office's seal");
    ASSERT_GE(at, 0);
    bytes[at] = 'O';
    ASSERT_TRUE(test::putBytes(path, bytes));

    const QString told = exportFailure(path, oneCell(QStringLiteral("乙"), QStringLiteral("付款")));
    EXPECT_EQ(told,
              QStringLiteral("无法写入文件 %1（工作簿 %2 本身已损坏：其中的 xl/media/image1.png "
                             "读不出完整的内容（例如一张损坏的图片），与磁盘无关；"
                             "请在电子表格程序中打开这个工作簿，另存一份后再导出到另存的工作簿），"
                             "文件保持原样。")
                  .arg(path, QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
    EXPECT_FALSE(told.contains(QStringLiteral("一度已满")));
    EXPECT_EQ(test::fileBytes(path), bytes);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("往来.xlsx")});
}

// A lock file the folder will not take is said with the system's reason: here
// a workbook's name so long that the lock file's name beside it is too long.
TEST(FileDoors, ALockFileThatCannotBeMadeSaysTheSystemsReason)
{
    QTemporaryDir dir;
    const QString name = QString(83, QChar(u'账')) + QStringLiteral(".xlsx"); // 254 bytes
    ASSERT_EQ(QFile::encodeName(name).size(), 254);
    const QString path = dir.filePath(name);
    EXPECT_EQ(exportFailure(path, oneCell(QStringLiteral("甲"), QStringLiteral("收据"))),
              QStringLiteral("无法写入文件 %1（文件名太长），没有建立这个文件。").arg(path));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A folder that cannot be flushed once the new file has taken its name is
// said: the file is in place but may not last through a power cut. A file
// system that cannot flush a folder at all (EINVAL) is no failure.
TEST(FileDoors, AFolderThatCannotBeFlushedAfterTheRenameIsSaid)
{
    QTemporaryDir dir;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    const struct
    {
        const char *name;
        const char *file;
        std::function<QString(const QString &)> write; // what the clerk is told
    } doors[] = {
        {"a workbook", "清单.xlsx",
         [](const QString &path) {
             return exportFailure(path, oneCell(QStringLiteral("甲"), QStringLiteral("收据")));
         }},
        {"a whole file", "设置.ini",
         [](const QString &path) {
             const auto failed = writeWholeFile(path, "[DBConfig]\n");
             return failed ? writeFailureText(path, *failed) : QString();
         }},
        {"a file another library wrote", "ZH_0001.TXT",
         [](const QString &path) {
             QString temp;
             if (!newFileBeside(path, temp).isEmpty() || !test::putBytes(temp, "bank file\r\n")) {
                 return QStringLiteral("not written");
             }
             const auto failed = placeWrittenFile(temp, path);
             return failed ? writeFailureText(path, *failed) : QString();
         }},
    };
    for (const auto &door : doors) {
        for (const int error : {EIO, EINVAL}) {
            SCOPED_TRACE(testing::Message() << door.name << ", flush fails with " << error);
            const QString path = QDir(folder).filePath(QString::fromUtf8(door.file));
            for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
                QFile::remove(QDir(folder).filePath(name));
            }
            QString told;
            const QString whyNot = test::WatchedCalls::run(
                [&] { told = door.write(path); }, [](const test::WatchedCall &) {},
                [&](const test::WatchedCall &call) {
                    return call.kind == test::WatchedCall::Sync && call.target() == folder ? error
                                                                                           : 0;
                });
            if (!whyNot.isEmpty()) {
                GTEST_SKIP() << whyNot.toStdString();
            }
            EXPECT_TRUE(QFileInfo::exists(path));
            EXPECT_EQ(told,
                      error == EIO ? notKeptText(path, QStringLiteral("磁盘读写出错")) : QString());
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                      QStringList{QString::fromUtf8(door.file)});
        }
    }
    EXPECT_EQ(
        notKeptText(QStringLiteral("/x/清单.xlsx"), QStringLiteral("磁盘读写出错")),
        QStringLiteral("文件 /x/清单.xlsx 已经写入，但系统没能把它所在的文件夹存入磁盘"
                       "（磁盘读写出错）：断电或系统崩溃后，这个文件可能丢失或恢复成原来的样子。"
                       "请确认这个磁盘正常后再写一次"));
}

// What a desk killed part-way through an export left in the folder (the
// sheet's part and the new file, under the desk's own names) goes with the
// next export into that folder, once it has lain unchanged as long as a lock
// lasts and no desk holds it. Nothing else goes: not a file of the desk's
// naming still fresh or held, not a clerk's file whatever its name, not a
// folder or a link.
TEST(FileDoors, LeftoversOfAStoppedExportGoWithTheNextAndNothingElse)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const auto put = [&](const QString &name, bool old) {
        const QString file = folder.filePath(name);
        ASSERT_TRUE(test::putBytes(file, "left " + name.toUtf8()));
        if (old) {
            const timeval times[2] = {{::time(nullptr) - 11 * 60, 0},
                                      {::time(nullptr) - 11 * 60, 0}};
            ASSERT_EQ(::utimes(QFile::encodeName(file).constData(), times), 0);
        }
    };
    const QStringList gone = {
        QStringLiteral(".sheet-aB3xY9.xml"),
        QStringLiteral(".清单.xlsx.Qw12Er.tmp"),
        QStringLiteral(".往来.xlsx.Zx98Cv.tmp"),
        QStringLiteral(".往来.xlsx.Zx98Cv.tmp.Mn45Bv"),
    };
    for (const QString &name : gone) {
        put(name, true);
    }
    const QStringList kept = {
        QStringLiteral(".sheet-Fresh1.xml"),     // written a moment ago
        QStringLiteral(".sheet-Held99.xml"),     // a desk holds it
        QStringLiteral("sheet-aB3xY9.xml"),      // a clerk's
        QStringLiteral(".sheet-aB3xY9.xml.bak"), // a clerk's
        QStringLiteral(".sheet-toolong1.xml"),   // not the desk's naming
        QStringLiteral(".notes.txt"),            // a clerk's
        QStringLiteral(".报告.pdf.Qw12Er.tmp"),  // not a workbook's
        QStringLiteral(".往来.xlsx.lock"),       // another desk's lock
        QStringLiteral("往来.xlsx"),             // a clerk's workbook
    };
    for (const QString &name : kept) {
        put(name, name != QStringLiteral(".sheet-Fresh1.xml"));
    }
    ASSERT_TRUE(folder.mkdir(QStringLiteral(".sheet-Dir123.xml")));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("往来.xlsx")),
                            folder.filePath(QStringLiteral(".sheet-Lnk123.xml"))));
    const int held =
        ::open(QFile::encodeName(folder.filePath(QStringLiteral(".sheet-Held99.xml"))).constData(),
               O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    const QString path = folder.filePath(QStringLiteral("清单.xlsx"));
    EXPECT_EQ(exportFailure(path, oneCell(QStringLiteral("甲"), QStringLiteral("收据"))),
              QString());
    ::close(held);

    QStringList left = folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs |
                                        QDir::NoDotAndDotDot);
    QStringList expected = kept;
    expected << QStringLiteral("清单.xlsx") << QStringLiteral(".sheet-Dir123.xml")
             << QStringLiteral(".sheet-Lnk123.xml");
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
    for (const QString &name : kept) {
        EXPECT_EQ(test::fileBytes(folder.filePath(name)), "left " + name.toUtf8())
            << qPrintable(name);
    }
}

} // namespace
} // namespace fin
