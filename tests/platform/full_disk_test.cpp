/*
 * Exercises the desk's file writers (settings store, replaceFile, PDF printing, workbook export,
 * support log) on a SmallDisk that each test mounts itself, skipping when it cannot. The
 * parameterized tests write their starting files first, then fill the disk by the case's Fill,
 * then try a larger write. Each then checks both the exact Chinese message the writer returns or
 * throws and the bytes left on disk. The later tests cover a read-only mount and writes that
 * succeed: a symlinked file keeping its mode and link, and an in-place rewrite by an unprivileged
 * user.
 */
#include "platform/files/OwnFiles.h"
#include "platform/files/SettingsStore.h"
#include "platform/files/SupportLog.h"
#include "platform/files/Workbook.h"
#include "platform/paint/PageSurface.h"
#include "support/FileBytes.h"
#include "support/SmallDisk.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

// On a real small disk that is full (no byte left, or no file left), every
// file the desk writes through its one helper is either whole or exactly as it
// was, and the message says which, in Chinese, naming the file.
namespace fin {
namespace {

using test::asClerk;
using test::fileBytes;
using test::putBytes;
using test::SmallDisk;

// The reason text every full-disk message must carry, the same for both fill modes, so a writer
// may not word running out of bytes differently from running out of files.
const QString kFull = QStringLiteral("磁盘已满：没有剩余空间，或已不能再建立文件");

// A settings file as an office keeps it: the connection and the company.
QByteArray settingsFile(int padTo = 0)
{
    // Lines end in CRLF. With padTo above the size, whole note lines are appended until the size
    // reaches it, so the result can pass padTo by less than one note line. The default of 0 adds
    // nothing.
    QByteArray bytes("[DBConfig]\r\nSvr=127.0.0.1,1433\r\nUID=sa\r\nPWD=S3cr3t-Pw\r\n"
                     "DBname=finance\r\n[Company]\r\nName=ACME\r\n");
    while (bytes.size() < padTo) {
        bytes += "; a note the administrator keeps in the file\r\n";
    }
    return bytes;
}

// Selects which SmallDisk filler a parameterized case runs: fillSpace or fillFiles.
enum class Fill { Space, Files };

struct FullDiskCase
{
    const char *name;
    Fill fill;
};

// Lets gtest print a case by its name in failure output rather than as raw bytes.
void PrintTo(const FullDiskCase &c, std::ostream *out)
{
    *out << c.name;
}

class FullDisk : public testing::TestWithParam<FullDiskCase>
{
protected:
    // Called only after a test has written its starting files, so those writes succeed on the
    // still-empty disk.
    void fill(SmallDisk &disk) const
    {
        if (GetParam().fill == Fill::Space) {
            disk.fillSpace();
        } else {
            disk.fillFiles();
        }
    }
};

TEST_P(FullDisk, StoringAPrinterLeavesTheSettingsFileAsItWasAndSaysSo)
{
    SmallDisk disk;
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    const QString path = disk.path(QStringLiteral("Rodeduri2011.ini"));
    const QByteArray before = settingsFile();
    // The original must be on disk before filling; otherwise the test would compare against a file
    // that was never written.
    ASSERT_TRUE(putBytes(path, before));
    fill(disk);
    QtSettingsStore store(path);
    // setValue returns an empty string on success, otherwise this message.
    EXPECT_EQ(store.setValue(QStringLiteral("Printer"), QStringLiteral("Voucher"),
                             QStringLiteral("凭证打印机")),
              QStringLiteral("设置没有保存：写入设置文件 %1 失败（%2），文件保持原样。")
                  .arg(QDir::toNativeSeparators(path), kFull));
    EXPECT_EQ(fileBytes(path), before);
    // Hidden files are listed too, so a dot-named temporary copy left behind by the failed write
    // would also show up here.
    EXPECT_EQ(QDir(disk.path()).entryList({QStringLiteral("*.tmp")}, QDir::Hidden | QDir::Files),
              QStringList());
}

TEST_P(FullDisk, AWholeFileIsLeftAsItWasOrNeverMade)
{
    SmallDisk disk;
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    const QString old = disk.path(QStringLiteral("ZH_20240105_0001.TXT"));
    const QString fresh = disk.path(QStringLiteral("附件.pdf"));
    ASSERT_TRUE(putBytes(old, "old bank file\r\n"));
    fill(disk);
    // 6000 bytes is far larger than the 15-byte old file, so the write cannot fit in whatever
    // space the old file freed.
    const QByteArray bytes(6000, 'x');
    EXPECT_EQ(replaceFile(old, bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner),
              QStringLiteral("无法写入文件 %1（%2），文件保持原样。")
                  .arg(QDir::toNativeSeparators(old), kFull));
    EXPECT_EQ(fileBytes(old), QByteArray("old bank file\r\n"));
    // For a path that did not exist, the message ends differently and the file must still be
    // absent afterwards.
    EXPECT_EQ(replaceFile(fresh, bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner),
              QStringLiteral("无法写入文件 %1（%2），没有建立这个文件。")
                  .arg(QDir::toNativeSeparators(fresh), kFull));
    EXPECT_FALSE(QFileInfo::exists(fresh));
}

// A voucher printed to a PDF over last month's: the old PDF stays whole. A
// long print fails as the PDF takes a new page, a short one as it ends: both
// say which file and why, neither blames the printer.
TEST_P(FullDisk, APrintedPdfLeavesTheOldOneAsItWas)
{
    SmallDisk disk;
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    const QString path = disk.path(QStringLiteral("凭证.pdf"));
    QByteArray before("%PDF-1.4\n% last month's vouchers\n");
    before += QByteArray(3000, 'v') + "\n%%EOF\n";
    ASSERT_TRUE(putBytes(path, before));
    fill(disk);
    // Each pass writes 40 lines per page over the same path, so every later pass also checks that
    // the earlier failures left the old PDF intact.
    for (const int pages : {1, 5, 12}) {
        SCOPED_TRACE(pages);
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        try {
            PrinterPageSurface surface(printer);
            for (int page = 0; page < pages; ++page) {
                if (page > 0) {
                    surface.newPage();
                }
                for (int i = 0; i < 40; ++i) {
                    surface.print(QStringLiteral("记账凭证 %1 第 %2 行 管理费用 办公用品 1,234.56")
                                      .arg(test::scrambled(page * 40 + i))
                                      .arg(i));
                }
            }
            surface.endDoc();
            // Reached only if neither newPage nor endDoc threw.
            ADD_FAILURE() << "printed on a full disk";
        } catch (const PrintError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("无法写入文件 %1（%2），文件保持原样。")
                                       .arg(QDir::toNativeSeparators(path), kFull));
        }
        EXPECT_EQ(fileBytes(path), before);
        // The printer must still name the user's file after a failed print, not some other file.
        EXPECT_EQ(printer.outputFileName(), path);
        EXPECT_EQ(
            QDir(disk.path()).entryList({QStringLiteral("*.tmp")}, QDir::Hidden | QDir::Files),
            QStringList());
    }
}

// An export into a workbook the clerk keeps: the old workbook stays whole.
TEST_P(FullDisk, AnExportLeavesTheOldWorkbookAsItWas)
{
    SmallDisk disk(128, 64);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    const QString path = disk.path(QStringLiteral("工资表.xlsx"));
    Sheet first(QStringLiteral("一月"));
    first.setText(0, 0, QStringLiteral("姓名"));
    saveSheetToWorkbook(path, first);
    const QByteArray before = fileBytes(path);
    // The first export must already be a real zip workbook, so that the comparison afterwards
    // checks a meaningful file.
    ASSERT_TRUE(before.startsWith("PK"));
    fill(disk);
    Sheet second(QStringLiteral("二月"));
    // 400 rows by 8 columns of text make the second export far larger than the first.
    for (int row = 0; row < 400; ++row) {
        for (int col = 0; col < 8; ++col) {
            second.setText(row, col, QStringLiteral("第%1行第%2列的文字").arg(row).arg(col));
        }
    }
    try {
        saveSheetToWorkbook(path, second);
        ADD_FAILURE() << "written on a full disk";
    } catch (const WorkbookError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("无法写入文件 %1（%2），文件保持原样。")
                                   .arg(QDir::toNativeSeparators(path), kFull));
    }
    EXPECT_EQ(fileBytes(path), before);
}

// The support log gains whole lines or none: a line the disk has no room for
// leaves no part of itself behind.
TEST_P(FullDisk, TheSupportLogGainsWholeLinesOnly)
{
    SmallDisk disk;
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    const QString path = disk.path(QStringLiteral("finance-desk.log"));
    SupportLog log(path);
    log.note(QDateTime(QDate(2024, 1, 5), QTime(9, 0)), QStringLiteral("start"),
             QStringLiteral("登录"));
    const QByteArray before = fileBytes(path);
    ASSERT_TRUE(before.endsWith('\n'));
    fill(disk);
    log.note(QDateTime(QDate(2024, 1, 5), QTime(9, 1)), QStringLiteral("error"),
             QString(6000, QLatin1Char('e')));
    const QByteArray after = fileBytes(path);
    // Either the file is unchanged, or it grew by exactly one line that ends in a newline; a
    // cut-off line fails both branches.
    EXPECT_TRUE(after == before || (after.startsWith(before) && after.endsWith('\n') &&
                                    after.count('\n') == before.count('\n') + 1))
        << after.size() << " bytes after " << before.size();
    // With no bytes left, even the one extra line must not be appended. With no files left, the
    // append may succeed, because appending creates no new file.
    if (GetParam().fill == Fill::Space) {
        EXPECT_EQ(after, before);
    }
}

// Runs every FullDisk TEST_P once per case; the suffix of each test name comes from the case's
// name field, for example NoByteLeft.
INSTANTIATE_TEST_SUITE_P(SmallTmpfs, FullDisk,
                         testing::Values(FullDiskCase{"NoByteLeft", Fill::Space},
                                         FullDiskCase{"NoFileLeft", Fill::Files}),
                         [](const auto &info) { return std::string(info.param.name); });

// On a disk mounted read-only every file the desk writes, new or old, is
// refused saying that the disk is read-only (not that the clerk lacks the
// permission), and what was there stays.
TEST(ReadOnlyDisk, EveryWriteSaysTheDiskIsReadOnly)
{
    SmallDisk disk;
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    const QString oldBook = disk.path(QStringLiteral("工资表.xlsx"));
    Sheet first(QStringLiteral("一月"));
    first.setText(0, 0, QStringLiteral("姓名"));
    saveSheetToWorkbook(oldBook, first);
    const QString oldPdf = disk.path(QStringLiteral("凭证.pdf"));
    ASSERT_TRUE(putBytes(oldPdf, "%PDF-1.4\n%%EOF\n"));
    const QByteArray bookBefore = fileBytes(oldBook);
    // Made read-only only after the old workbook and PDF exist, so the existing-file cases have
    // something to preserve.
    ASSERT_TRUE(disk.makeReadOnly());
    const QString readOnly = QStringLiteral("磁盘是只读的");
    const auto print = [](const QString &path) {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        try {
            PrinterPageSurface surface(printer);
            surface.print(QStringLiteral("记账凭证"));
            surface.endDoc();
        } catch (const PrintError &e) {
            return e.message();
        }
        return QStringLiteral("printed");
    };
    const auto save = [](const QString &path) {
        Sheet second(QStringLiteral("二月"));
        second.setText(0, 0, QStringLiteral("姓名"));
        return workbookWriteFailure([&] { saveSheetToWorkbook(path, second); });
    };
    // Each case maps a path to the writer's message; std::function lets the save, print and
    // replaceFile lambdas, each of a different type, share one array.
    const struct
    {
        const char *name;
        QString path;
        std::function<QString(const QString &)> write;
        bool existed;
    } cases[] = {
        {"new workbook", disk.path(QStringLiteral("新清单.xlsx")), save, false},
        {"existing workbook", oldBook, save, true},
        {"new PDF", disk.path(QStringLiteral("新凭证.pdf")), print, false},
        {"existing PDF", oldPdf, print, true},
        {"whole file", disk.path(QStringLiteral("ZH_20240105_0001.TXT")),
         [](const QString &path) {
             return replaceFile(path, "bank file\r\n",
                                QFileDevice::ReadOwner | QFileDevice::WriteOwner);
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The reason must be the read-only text, never a permission one. The ending depends only
        // on whether the file existed before.
        EXPECT_EQ(c.write(c.path), QStringLiteral("无法写入文件 %1（%2），%3")
                                       .arg(QDir::toNativeSeparators(c.path), readOnly,
                                            c.existed ? QStringLiteral("文件保持原样。")
                                                      : QStringLiteral("没有建立这个文件。")));
        // A failed write neither creates a new file nor removes an old one.
        EXPECT_EQ(QFileInfo::exists(c.path), c.existed);
    }
    EXPECT_EQ(fileBytes(oldBook), bookBefore);
}

TEST(FullDisk, WithRoomTheNewFileIsWholeAndKeepsItsModeAndLink)
{
    SmallDisk disk;
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    const QString target = disk.path(QStringLiteral("shared.ini"));
    const QString link = disk.path(QStringLiteral("Rodeduri2011.ini"));
    ASSERT_TRUE(putBytes(target, settingsFile()));
    // A mode other than the default, so the test can see whether a rewrite keeps it or resets it.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(target, link));
    // Written through the link; an empty result means success.
    EXPECT_EQ(QtSettingsStore(link).setValue(QStringLiteral("Company"), QStringLiteral("Name"),
                                             QStringLiteral("ACME2")),
              QString());
    // Only the Name line contains ACME, so this is the old file with that single value changed.
    EXPECT_EQ(fileBytes(target), settingsFile().replace("ACME", "ACME2"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    // Masked to the permission bits so the file-type bits do not affect the comparison.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The clerk may write the settings file but not its folder: the file is
// written in place only when the disk has room for all of it first, and is
// otherwise left byte for byte as it was.
TEST(FullDisk, InPlaceTheSettingsFileIsWholeOrAsItWas)
{
    SmallDisk disk(64, 64);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    const QString path = disk.path(QStringLiteral("Rodeduri2011.ini"));
    // Within a few bytes of its last page: the new printer needs one more.
    const QByteArray before = settingsFile(20420);
    ASSERT_TRUE(putBytes(path, before));
    // World-writable, so the unprivileged user can write the file itself even though the folder
    // stays closed to it.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    const QString printer = QStringLiteral("凭证打印机（财务室二楼，靠窗的那一台）");
    // Four values stored in one call, so the whole batch lands or none of it does.
    auto store = [&] {
        return QtSettingsStore(path).setValues(
            {{QStringLiteral("Printer"), QStringLiteral("Voucher"), printer},
             {QStringLiteral("Printer"), QStringLiteral("Paper"), QStringLiteral("A4")},
             {QStringLiteral("Printer"), QStringLiteral("PdfFile"), QStringLiteral("/tmp/v.pdf")},
             {QStringLiteral("Printer"), QStringLiteral("Orientation"), QStringLiteral("1")}});
    };
    // A no-op run as the clerk shows whether switching users works at all; the test skips before
    // filling the disk if it does not.
    if (asClerk([] { return QString(); }) != QString()) {
        GTEST_SKIP() << "cannot run as the unprivileged user nobody";
    }
    // Filled by bytes here no matter the parameter, since this is a plain TEST.
    disk.fillSpace();
    EXPECT_EQ(asClerk(store),
              QStringLiteral("设置没有保存：写入设置文件 %1 失败（%2），文件保持原样。")
                  .arg(QDir::toNativeSeparators(path), kFull));
    EXPECT_EQ(fileBytes(path), before);

    // Once .filler is removed, the same store must succeed.
    QFile::remove(disk.path(QStringLiteral(".filler")));
    EXPECT_EQ(asClerk(store), QString());
    const QByteArray after = fileBytes(path);
    // Rewritten in place: the old content stays as a prefix and the new Printer values end the
    // file, the last one being Orientation.
    EXPECT_TRUE(after.startsWith(before)) << after.left(200).toStdString();
    EXPECT_TRUE(after.endsWith("Orientation=1\r\n")) << after.right(200).toStdString();
    EXPECT_EQ(QtSettingsStore(path).value(QStringLiteral("Printer"), QStringLiteral("Voucher")),
              printer);
}

} // namespace
} // namespace fin
