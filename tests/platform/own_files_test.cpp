#include "platform/db/Database.h"
#include "platform/files/OwnFiles.h"
#include "platform/files/SupportLog.h"
#include "platform/paint/PageSurface.h"
#include "support/FileBytes.h"
#include "support/SmallDisk.h"
#include "support/SqliteLocks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <zip.h>

#include <sys/stat.h>

// The files the desk makes in its own folders are written under their own
// names only: a link planted at such a name (by anyone able to write the
// folder) is refused, never followed into the database or another file.
namespace fin {
namespace {

QString sqlite(const QString &file)
{
    return QStringLiteral("Provider=SQLite;Data Source=") + file;
}

// What a file is now: its bytes (not for the open database, which must not be
// opened and closed here), size, permissions and last change.
struct FileState
{
    QByteArray bytes;
    qint64 size = 0;
    mode_t mode = 0;
    qint64 changedNs = 0;
    friend bool operator==(const FileState &, const FileState &) = default;
};

FileState stateOf(const QString &path, bool readBytes)
{
    FileState s;
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return s;
    }
    s.size = st.st_size;
    s.mode = st.st_mode;
    s.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    if (readBytes) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            s.bytes = f.readAll();
        }
    }
    return s;
}

// What the name itself is (a link, a pipe), not what it leads to.
mode_t nameMode(const QString &name)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(name).constData(), &st) == 0 ? st.st_mode : 0;
}

// What is planted at the name the desk writes: a link to the open database,
// to its journal through two links, a second name (hard link) of the
// database, a link to another file of the user, a pipe.
enum class Planted { LinkToDatabase, ChainToJournal, HardLinkToDatabase, LinkToOtherFile, Pipe };

struct PlantedCase
{
    const char *name;
    Planted planted;
    // The refusal names the database rather than the link.
    bool databaseRefusal;
};

const PlantedCase kPlanted[] = {
    {"LinkToDatabase", Planted::LinkToDatabase, true},
    {"ChainToJournal", Planted::ChainToJournal, true},
    {"HardLinkToDatabase", Planted::HardLinkToDatabase, true},
    {"LinkToOtherFile", Planted::LinkToOtherFile, false},
    {"Pipe", Planted::Pipe, false},
};

class PlantedAtTheName : public ::testing::TestWithParam<PlantedCase>
{
protected:
    void SetUp() override
    {
        m_db = test::deskWithOnePosting(sqlite(m_file));
        QFile other(m_otherFile);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("the user's own file\n");
        other.close();
        ASSERT_TRUE(QFile::setPermissions(m_otherFile, QFileDevice::ReadOwner |
                                                           QFileDevice::WriteOwner |
                                                           QFileDevice::ReadGroup));
    }

    void plant(const QString &name) const
    {
        switch (GetParam().planted) {
        case Planted::LinkToDatabase:
            ASSERT_TRUE(QFile::link(m_file, name));
            break;
        case Planted::ChainToJournal:
            ASSERT_TRUE(QFile::link(m_file + QStringLiteral("-journal"),
                                    m_dir.filePath(QStringLiteral("j1"))));
            ASSERT_TRUE(QFile::link(QStringLiteral("j1"), name));
            break;
        case Planted::HardLinkToDatabase:
            std::filesystem::create_hard_link(m_file.toStdU16String(), name.toStdU16String());
            break;
        case Planted::LinkToOtherFile:
            ASSERT_TRUE(QFile::link(m_otherFile, name));
            break;
        case Planted::Pipe:
            ASSERT_EQ(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
            break;
        }
    }

    QString expectedRefusal(const QString &name) const
    {
        const QString path = QDir::toNativeSeparators(name);
        return GetParam().databaseRefusal
                   ? QStringLiteral("%1 是本程序正在使用的数据库文件，不能用作工作簿、附件或"
                                    "打印文件，请另选一个文件")
                         .arg(path)
                   : QStringLiteral("%1 不是普通文件（是链接、文件夹或其他特殊文件），本程序不会"
                                    "写入它。请删除它后再试，或另选一个文件")
                         .arg(path);
    }

    // The database, its lock and its files, the user's other file and the
    // planted name are as they were; the desk posts on.
    void expectNothingTouched(const QString &name) const
    {
        EXPECT_EQ(stateOf(m_file, false), m_fileBefore);
        EXPECT_TRUE(test::holdsLock(m_file)) << "the desk's lock on the database was dropped";
        EXPECT_FALSE(QFileInfo::exists(m_file + QStringLiteral("-journal")));
        EXPECT_EQ(stateOf(m_otherFile, true), m_otherBefore);
        EXPECT_EQ(nameMode(name), m_plantedMode);
        if (GetParam().planted == Planted::HardLinkToDatabase) {
            // While the database has a second name the desk saves nothing;
            // once the name is gone it posts on.
            EXPECT_THROW(test::post(*m_db, 2), DbError);
            EXPECT_EQ(test::rowsOf(*m_db), QStringLiteral("1"));
            ASSERT_TRUE(QFile::remove(name));
        }
        test::post(*m_db, 2);
        EXPECT_EQ(test::rowsOf(*m_db), QStringLiteral("1,2"));
    }

    void remember(const QString &name)
    {
        m_fileBefore = stateOf(m_file, false);
        m_otherBefore = stateOf(m_otherFile, true);
        m_plantedMode = nameMode(name);
    }

    QTemporaryDir m_dir;
    QString m_file = m_dir.filePath(QStringLiteral("finance.db"));
    QString m_otherFile = m_dir.filePath(QStringLiteral("notes.txt"));
    std::unique_ptr<Database> m_db;
    FileState m_fileBefore;
    FileState m_otherBefore;
    mode_t m_plantedMode = 0;
};

// The support log, also when a message would take it past its cap (it is
// then renamed to .1 and begun anew): nothing is written, renamed or given
// other permissions through the planted name.
TEST_P(PlantedAtTheName, TheSupportLogIsNotWritten)
{
    const QString name = m_dir.filePath(QStringLiteral("finance-desk.log"));
    plant(name);
    remember(name);
    for (const qint64 cap : {SupportLog::DefaultCap, qint64(10)}) {
        SupportLog log(name, cap);
        log.write(QDateTime(QDate(2026, 12, 13), QTime(9, 0)), QStringLiteral("1001"),
                  QStringLiteral("frmX"), MsgIcon::Warning, QStringLiteral("打印机没有响应"));
    }
    EXPECT_FALSE(QFileInfo::exists(name + QStringLiteral(".1")));
    expectNothingTouched(name);
}

// A print to a file and a file the desk puts in place whole (bank files, the
// attachment cache) are refused with a message naming the file.
TEST_P(PlantedAtTheName, APrintOrAWholeFileIsRefused)
{
    const QString name = m_dir.filePath(QStringLiteral("print.pdf"));
    plant(name);
    remember(name);
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(name);
    {
        PrinterPageSurface surface(printer);
        try {
            surface.print(QStringLiteral("凭证"));
            ADD_FAILURE() << "printed through the planted name";
        } catch (const PrintError &e) {
            EXPECT_EQ(e.message(), expectedRefusal(name));
        }
    }
    EXPECT_EQ(replaceFile(name, "%PDF-1.4", QFileDevice::ReadOwner | QFileDevice::WriteOwner),
              expectedRefusal(name));
    expectNothingTouched(name);
}

INSTANTIATE_TEST_SUITE_P(Names, PlantedAtTheName, ::testing::ValuesIn(kPlanted),
                         [](const ::testing::TestParamInfo<PlantedCase> &info) {
                             return std::string(info.param.name);
                         });

// A plain name is written as ever: the log appended to and the whole file
// replaced, owner-only, with nothing left beside them.
TEST(OwnFiles, PlainNamesAreWrittenOwnerOnly)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("finance-desk.log"));
    const QString whole = dir.filePath(QStringLiteral("附件.pdf"));
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    for (const char *text : {"first\n", "second\n"}) {
        QFile file;
        ASSERT_EQ(openToAppend(file, log, ownerOnly), QString());
        file.write(text);
        file.close();
        ASSERT_EQ(replaceFile(whole, text, ownerOnly), QString());
    }
    QFile a(log);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), QByteArray("first\nsecond\n"));
    QFile b(whole);
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), QByteArray("second\n"));
    EXPECT_EQ(stateOf(log, false).mode & 0777, mode_t(0600));
    EXPECT_EQ(stateOf(whole, false).mode & 0777, mode_t(0600));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("finance-desk.log"), QStringLiteral("附件.pdf")}));
}

// A PDF the clerk may not write (made read-only, or another user's in a
// folder everyone may write) is not replaced by a print to its name: the
// print is refused, as opening the file for writing refuses it, and the file
// stays as it was.
TEST(OwnFiles, APrintDoesNotReplaceAPdfTheClerkMayNotWrite)
{
    if (test::asClerk([] { return QString(); }) != QString()) {
        GTEST_SKIP() << "cannot run as the unprivileged user nobody";
    }
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const struct
    {
        const char *name;
        uid_t owner;
        mode_t mode;
    } cases[] = {{"read-only.pdf", 65534, 0444}, {"others.pdf", 0, 0644}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        const QByteArray name = QFile::encodeName(path);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4\n% last month's vouchers\n%%EOF\n");
        }
        ASSERT_EQ(::chown(name.constData(), c.owner, c.owner == 0 ? 0 : 65534), 0);
        ASSERT_EQ(::chmod(name.constData(), c.mode), 0);
        const FileState before = stateOf(path, true);
        const QString said = test::asClerk([&] {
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
        });
        EXPECT_EQ(said, QStringLiteral("无法写入文件 %1（没有写入的权限），文件保持原样。")
                            .arg(QDir::toNativeSeparators(path)));
        EXPECT_EQ(stateOf(path, true), before);
        struct stat st;
        ASSERT_EQ(::stat(name.constData(), &st), 0);
        EXPECT_EQ(st.st_uid, c.owner);
    }
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden),
              QStringList());
}

// A zip package of parts, as a library would leave it; stored parts are
// kept as they are (not deflated), so a test can spoil their bytes.
QByteArray package(const std::vector<std::pair<const char *, QByteArray>> &parts, bool stored)
{
    QTemporaryDir dir;
    const QByteArray file = QFile::encodeName(dir.filePath(QStringLiteral("p.zip")));
    int error = 0;
    zip_t *zip = zip_open(file.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) {
        return {};
    }
    for (const auto &[name, bytes] : parts) {
        zip_source_t *source = zip_source_buffer(zip, bytes.constData(), bytes.size(), 0);
        const zip_int64_t i = zip_file_add(zip, name, source, 0);
        zip_set_file_compression(zip, zip_uint64_t(i), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        return {};
    }
    return test::fileBytes(QFile::decodeName(file));
}

// A PDF of pages pages, printed as the desk prints.
QByteArray printedPdf(int pages)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.pdf"));
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    PrinterPageSurface surface(printer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0) {
            surface.newPage();
        }
        surface.print(QStringLiteral("记账凭证 第 %1 页").arg(page + 1));
    }
    surface.endDoc();
    return test::fileBytes(path);
}

// What a library wrote is read back before it takes a name: a workbook
// package part by part to its size, checksum and (for a worksheet) closing
// tag; a PDF to its last line and its pages. Each fault is said in Chinese.
TEST(ReadBack, WorkbooksAndPdfsAreReadBackWhole)
{
    const QByteArray types = "<Types xmlns=\"x\"><Default Extension=\"xml\"/></Types>";
    const QByteArray sheet = "<?xml version=\"1.0\"?>\n<worksheet xmlns=\"x\"><sheetData>"
                             "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>收据</t></is>"
                             "</c></row></sheetData></worksheet>";
    const QByteArray whole = package(
        {{"[Content_Types].xml", types}, {"xl/worksheets/sheet1.xml", sheet + "\r\n"}}, false);
    ASSERT_FALSE(whole.isEmpty());
    QByteArray badChecksum = package({{"xl/worksheets/sheet1.xml", sheet}}, true);
    badChecksum.replace("收据", "收款");
    const QByteArray pdf = printedPdf(3);
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    // Neither a full disk nor a limit now: the disk the workbook is on let
    // part of it go unwritten for a moment.
    QTemporaryDir dir;
    const QString disk =
        QStringLiteral(
            "；文件夹 %1 "
            "所在的磁盘没有写进全部内容，可能曾一度已满；请确认这个磁盘有足够的空间后再写一次")
            .arg(QDir::toNativeSeparators(dir.path()));
    const QString cut = QStringLiteral("读回时工作簿中的 xl/worksheets/sheet1.xml 不完整") + disk;
    const QString noPackage = QStringLiteral("读回时不是完整的工作簿压缩包") + disk;
    // A PDF cut short is said with the same step as a workbook.
    const QString pdfCut = QStringLiteral("读回时 PDF 文件不完整") + disk;
    const struct
    {
        const char *name;
        const char *file; // the name the file is to take
        QByteArray bytes;
        int pdfPages;
        QString reason;
    } cases[] = {
        {"whole workbook", "清单.xlsx", whole, -1, {}},
        {"whole workbook under another name", "清单.dat", whole, -1, {}},
        {"prefixed worksheet",
         "清单.xlsx",
         package({{"xl/worksheets/sheet1.xml",
                   "<x:worksheet xmlns:x=\"x\"><x:sheetData/></x:worksheet>"}},
                 false),
         -1,
         {}},
        {"sheet cut short", "清单.xlsx",
         package({{"[Content_Types].xml", types}, {"xl/worksheets/sheet1.xml", sheet.chopped(14)}},
                 false),
         -1, cut},
        {"sheet cut short under another name", "清单.dat",
         package({{"xl/worksheets/sheet1.xml", sheet.left(65)}}, false), -1, cut},
        {"checksum wrong", "清单.xlsx", badChecksum, -1, cut},
        {"package cut short", "清单.xlsx", whole.left(whole.size() / 2), -1, noPackage},
        {"empty workbook", "清单.xlsx", {}, -1, noPackage},
        {"no package at all", "清单.xlsx", "PK workbook", -1, noPackage},
        {"whole PDF", "凭证.pdf", pdf, 3, {}},
        {"whole PDF, any pages", "凭证.pdf", pdf, -1, {}},
        {"whole PDF under a workbook's name", "凭证.xlsx", pdf, 3, {}},
        {"PDF cut short under a workbook's name", "凭证.xlsx", pdf.left(pdf.size() - 40), 3,
         pdfCut},
        {"PDF short of a page", "凭证.pdf", pdf, 4,
         QStringLiteral("读回时 PDF 文件有 3 页，应有 4 页")},
        {"PDF cut short", "凭证.pdf", pdf.left(pdf.size() - 40), 3, pdfCut},
        {"PDF without its end", "凭证.pdf", pdf.left(pdf.lastIndexOf("startxref")), 3, pdfCut},
        {"empty PDF", "凭证.pdf", {}, -1, pdfCut},
        {"any other file", "ZH_20240105_0001.TXT", "bank file\r\n", -1, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString written = dir.filePath(QStringLiteral("written.tmp"));
        ASSERT_TRUE(test::putBytes(written, c.bytes));
        EXPECT_EQ(readBackReason(written, dir.filePath(QString::fromUtf8(c.file)), c.pdfPages),
                  c.reason);
    }
}

// A part a library wrote with a stretch of it missing (a disk full for a
// moment) may still end as it should and match its checksum: every XML part
// written is read whole as XML, and each worksheet written must hold exactly
// the rows written, counted, in order, to the last; parts copied as they were
// stored are held to their checksums only.
TEST(ReadBack, APartWithAStretchMissingIsNotWhole)
{
    const auto sheetOf = [](const QByteArray &rows) {
        return "<?xml version=\"1.0\"?>\n<worksheet xmlns=\"x\"><sheetData>" + rows +
               "</sheetData></worksheet>";
    };
    const auto row = [](int r) {
        return QByteArray("<row r=\"") + QByteArray::number(r) + "\"><c r=\"A" +
               QByteArray::number(r) + "\" t=\"inlineStr\"><is><t>收据</t></is></c></row>";
    };
    const QByteArray three = row(1) + row(2) + row(3);
    const QByteArray styles = "<styleSheet xmlns=\"x\"><fonts count=\"1\"><font/></fonts>"
                              "<cellXfs count=\"1\"><xf/></cellXfs></styleSheet>";
    const QByteArray stylesCut = styles.left(40) + styles.mid(60);
    const QString sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
    QTemporaryDir dir;
    const QString disk =
        QStringLiteral(
            "；文件夹 %1 "
            "所在的磁盘没有写进全部内容，可能曾一度已满；请确认这个磁盘有足够的空间后再写一次")
            .arg(QDir::toNativeSeparators(dir.path()));
    const QString sheetCut = QStringLiteral("读回时工作簿中的 xl/worksheets/sheet1.xml 不完整");
    const struct
    {
        const char *name;
        QByteArray sheet;
        QByteArray styles;
        bool stylesCopied; // as an export into an existing workbook copies them
        QString reason;    // without the disk's part; empty: whole
    } cases[] = {
        {"whole", sheetOf(three), styles, false, {}},
        {"whole, its names prefixed",
         QByteArray(sheetOf(three))
             .replace("<worksheet xmlns=", "<x:worksheet xmlns:x=")
             .replace("</worksheet>", "</x:worksheet>")
             .replace("sheetData>", "x:sheetData>")
             .replace("<row", "<x:row")
             .replace("</row>", "</x:row>")
             .replace("<c ", "<x:c ")
             .replace("</c>", "</x:c>")
             .replace("<is>", "<x:is>")
             .replace("</is>", "</x:is>")
             .replace("<t>", "<x:t>")
             .replace("</t>", "</x:t>"),
         styles,
         false,
         {}},
        {"a stretch missing inside a row", sheetOf(three.left(150) + three.mid(190)), styles, false,
         sheetCut},
        {"cut where the sheet data ends",
         sheetOf(three).left(sheetOf(three).indexOf("</worksheet>")), styles, false, sheetCut},
        {"a whole row missing", sheetOf(row(1) + row(3)), styles, false,
         sheetCut + QStringLiteral("：写入了 3 行（到第 3 行），读回 2 行（到第 3 行）")},
        {"the last row missing", sheetOf(row(1) + row(2)), styles, false,
         sheetCut + QStringLiteral("：写入了 3 行（到第 3 行），读回 2 行（到第 2 行）")},
        {"rows out of order", sheetOf(row(1) + row(3) + row(2)), styles, false,
         sheetCut + QStringLiteral("：第 3 行之后的行号不连贯")},
        {"the first row's number no number",
         sheetOf(QByteArray(three).replace("<row r=\"1\"", "<row r=\"x\"")), styles, false,
         sheetCut + QStringLiteral("：第一行的行号不对")},
        {"the first row numbered 0",
         sheetOf(QByteArray(three).replace("<row r=\"1\"", "<row r=\"0\"")), styles, false,
         sheetCut + QStringLiteral("：第一行的行号不对")},
        {"a later row's number no number",
         sheetOf(QByteArray(three).replace("<row r=\"2\"", "<row r=\"y\"")), styles, false,
         sheetCut + QStringLiteral("：第 1 行之后的行号不连贯")},
        {"the styles with a stretch missing", sheetOf(three), stylesCut, false,
         QStringLiteral("读回时工作簿中的 xl/styles.xml 不完整")},
        {"the user's styles copied as stored", sheetOf(three), stylesCut, true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString written = dir.filePath(QStringLiteral("written.tmp"));
        ASSERT_TRUE(test::putBytes(
            written,
            package({{"xl/styles.xml", c.styles}, {"xl/worksheets/sheet1.xml", c.sheet}}, false)));
        xlsx::WrittenPackage what;
        if (c.stylesCopied) {
            what.parts = QSet<QString>{sheetPart};
        }
        what.sheets.emplace(sheetPart, xlsx::SheetRows{3, 2});
        EXPECT_EQ(readBackReason(written, dir.filePath(QStringLiteral("清单.xlsx")), -1, &what),
                  c.reason.isEmpty() ? QString() : c.reason + disk);
    }
    // A part cut exactly where a tag ends, the sheet whole: each part the
    // library writes besides the sheets is read as far as its root's end.
    const std::pair<const char *, QByteArray> others[] = {
        {"[Content_Types].xml",
         R"(<Types xmlns="t"><Default Extension="xml" ContentType="application/xml"/></Types>)"},
        {"_rels/.rels", R"(<Relationships xmlns="r"><Relationship Id="rId1"/></Relationships>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships xmlns="r"><Relationship Id="rId1"/></Relationships>)"},
        {"xl/sharedStrings.xml",
         R"(<sst xmlns="x" count="2"><si><t>甲</t></si><si><t>乙</t></si></sst>)"},
        {"xl/styles.xml", styles},
    };
    for (const auto &[part, xml] : others) {
        SCOPED_TRACE(part);
        const QByteArray cut = xml.left(xml.lastIndexOf("</"));
        for (const bool whole : {true, false}) {
            const QString written = dir.filePath(QStringLiteral("written.tmp"));
            ASSERT_TRUE(test::putBytes(
                written,
                package({{part, whole ? xml : cut}, {"xl/worksheets/sheet1.xml", sheetOf(three)}},
                        false)));
            xlsx::WrittenPackage what;
            what.sheets.emplace(sheetPart, xlsx::SheetRows{3, 2});
            EXPECT_EQ(
                readBackReason(written, dir.filePath(QStringLiteral("清单.xlsx")), -1, &what),
                whole ? QString()
                      : QStringLiteral("读回时工作簿中的 %1 不完整").arg(QString::fromUtf8(part)) +
                            disk);
        }
    }
    // The sheet written is not in the package at all.
    const QString written = dir.filePath(QStringLiteral("written.tmp"));
    ASSERT_TRUE(test::putBytes(written, package({{"xl/styles.xml", styles}}, false)));
    xlsx::WrittenPackage what;
    what.sheets.emplace(sheetPart, xlsx::SheetRows{3, 2});
    EXPECT_EQ(readBackReason(written, dir.filePath(QStringLiteral("清单.xlsx")), -1, &what),
              QStringLiteral("读回时工作簿中缺少 xl/worksheets/sheet1.xml") + disk);
}

// A sheet's part may be well-formed with every row and still lack the middle
// of a cell (a write lost while the disk was full for a moment): each sheet
// written is held to the cells the writer gave, each one's place and text.
// A text escaped another way (the spreadsheet's _xHHHH_, XML's entities and
// character references) reads as the same text.
TEST(ReadBack, ACellShortOfItsTextIsNotWhole)
{
    const QByteArray remark = QByteArray("备注").repeated(1500);
    const auto cell = [](const char *ref, const QByteArray &xml) {
        return "<c r=\"" + QByteArray(ref) + "\" t=\"inlineStr\"><is><t>" + xml + "</t></is></c>";
    };
    const auto sheetOf = [&](const QByteArray &second, const QByteArray &thirdRow) {
        return "<?xml version=\"1.0\"?>\n<worksheet xmlns=\"x\"><sheetData>"
               "<row r=\"1\">" +
               cell("A1", "收据") + "<c r=\"B1\" s=\"1\"><v>12.5</v></c></row><row r=\"2\">" +
               cell("A2", second) + "<c r=\"B2\" s=\"2\"/></row>" + thirdRow +
               "</sheetData></worksheet>";
    };
    const QByteArray third = "<row r=\"3\">" + cell("A3", "a_x0001_b&amp;c&#13;d") + "</row>";
    // What the writer gave.
    xlsx::CellDigest written;
    written.add(0, 0, "收据");
    written.add(0, 1, "12.5");
    written.add(1, 0, remark);
    written.add(1, 1, {});
    written.add(2, 0,
                "a\x01"
                "b&c\rd");
    const QString sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
    const QString cut = QStringLiteral("读回时工作簿中的 xl/worksheets/sheet1.xml 不完整：");
    QTemporaryDir dir;
    const struct
    {
        const char *name;
        QByteArray sheet;
        QString reason; // without the disk's part; empty: whole
    } cases[] = {
        {"whole", sheetOf(remark, third), {}},
        {"whole, the text escaped otherwise",
         sheetOf(remark, "<row r=\"3\">" + cell("A3", "a_x0001_b&#x26;c_x000D_d") + "</row>"),
         {}},
        {"a stretch lost inside the long cell",
         sheetOf(remark.left(1365) + remark.right(300), third),
         cut + QStringLiteral("单元格的内容与写入的不符")},
        {"one character changed", sheetOf(QByteArray(remark).replace(3000, 3, "收"), third),
         cut + QStringLiteral("单元格的内容与写入的不符")},
        {"a cell lost from a row", sheetOf(remark, "<row r=\"3\"></row>"),
         cut + QStringLiteral("写入了 5 个单元格，读回 4 个")},
        {"a cell in another column",
         sheetOf(remark, "<row r=\"3\">" + cell("B3", "a_x0001_b&amp;c&#13;d") + "</row>"),
         cut + QStringLiteral("单元格的内容与写入的不符")},
        {"a shared string in place of the text",
         sheetOf(remark, "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>0</v></c></row>"),
         cut + QStringLiteral("单元格的内容与写入的不符")},
    };
    const QString disk =
        QStringLiteral(
            "；文件夹 %1 "
            "所在的磁盘没有写进全部内容，可能曾一度已满；请确认这个磁盘有足够的空间后再写一次")
            .arg(QDir::toNativeSeparators(dir.path()));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("written.tmp"));
        ASSERT_TRUE(test::putBytes(file, package({{"xl/worksheets/sheet1.xml", c.sheet}}, false)));
        xlsx::WrittenPackage what;
        what.sheets.emplace(sheetPart, xlsx::SheetRows{3, 2, written});
        EXPECT_EQ(readBackReason(file, dir.filePath(QStringLiteral("清单.xlsx")), -1, &what),
                  c.reason.isEmpty() ? QString() : c.reason + disk);
    }
}

// A long sheet is read in stretches at once: its verdict is the one reading it
// in one gives, whether it is whole or not, however many stretches, with the
// cuts falling inside one piece inflated or across pieces, and with a fault
// just before a cut, just after it or across it.
TEST(ReadBack, ASheetReadInStretchesHasTheVerdictOfOneReading)
{
    const auto rowOf = [](int r, const QByteArray &number) {
        const QByteArray n = QByteArray::number(r);
        return "<row" + number + "><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>收据" + n +
               "</t></is></c><c r=\"B" + n + "\"><v>" + QByteArray::number(r * 1.5) +
               "</v></c></row>";
    };
    const auto rowsOf = [&](int count) {
        QByteArray rows;
        for (int r = 1; r <= count; ++r) {
            rows += rowOf(r, " r=\"" + QByteArray::number(r) + '"');
        }
        return rows;
    };
    const auto sheetOf = [](const QByteArray &rows) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"x\"><dimension "
               "ref=\"A1\"/><sheetData>" +
               rows + "</sheetData><pageMargins left=\"0.7\"/></worksheet>";
    };
    const auto writtenOf = [](int count) {
        xlsx::CellDigest cells;
        for (int r = 1; r <= count; ++r) {
            cells.add(r - 1, 0, "收据" + QByteArray::number(r));
            cells.add(r - 1, 1, QByteArray::number(r * 1.5));
        }
        return xlsx::SheetRows{count, count - 1, cells};
    };
    // The row that begins at or after the middle of sheet: where two
    // stretches are cut.
    const auto middleRow = [](const QByteArray &sheet) {
        return sheet.indexOf("<row ", sheet.size() / 2);
    };
    const auto renumbered = [&](QByteArray sheet, const QByteArray &number) {
        const qsizetype at = middleRow(sheet);
        return sheet.replace(at, sheet.indexOf('>', at) - at, "<row" + number);
    };
    const QByteArray small = sheetOf(rowsOf(300));  // one piece inflated
    const QByteArray large = sheetOf(rowsOf(3000)); // several pieces
    const qsizetype cut = middleRow(large);
    const qsizetype previous = large.lastIndexOf("<row ", cut - 1);
    // large with what before each row: a row's start tag where no row
    // begins, wherever the stretches are cut.
    const auto beforeEachRow = [&](const QByteArray &what) {
        return QByteArray(large).replace("<row ", what + "<row ");
    };
    QByteArray unnumbered;
    for (int r = 1; r <= 3000; ++r) {
        unnumbered += rowOf(r, {});
    }
    // 200 rows, the 101st long enough that every cut falls on the next row,
    // with that row kept or commented out.
    const auto longRowThen = [&](const QByteArray &before, const QByteArray &after) {
        QByteArray rows;
        for (int r = 1; r <= 200; ++r) {
            QByteArray row = rowOf(r, " r=\"" + QByteArray::number(r) + '"');
            if (r == 101) {
                row.insert(row.size() - 6, "<x>" + QByteArray(200000, 'p') + "</x>");
            }
            rows += r == 102 ? before + row + after : row;
        }
        return sheetOf(rows);
    };
    // Rows 1200 to 1799 inside a comment: read as no rows.
    QByteArray commented = large;
    commented.insert(commented.indexOf(rowOf(1800, " r=\"1800\"")), "-->");
    commented.insert(commented.indexOf(rowOf(1200, " r=\"1200\"")), "<!--");
    struct Case
    {
        std::string name;
        QByteArray sheet;
        int rows; // written
    };
    std::vector<Case> cases = {
        {"whole, in one piece", small, 300},
        {"whole, across pieces", large, 3000},
        {"whole, its names prefixed",
         QByteArray(large)
             .replace("<row ", "<x:row ")
             .replace("</row>", "</x:row>")
             .replace("<worksheet xmlns=", "<worksheet xmlns:x=\"x\" xmlns="),
         3000},
        {"whole, the row at the cut without its number", renumbered(large, {}), 3000},
        {"the row at the cut numbered as the one before", renumbered(large, " r=\"1500\""), 3000},
        {"the row at the cut numbered beyond the next", renumbered(large, " r=\"2999\""), 3000},
        {"the first row's number no number",
         QByteArray(large).replace("<row r=\"1\">", "<row r=\"x\">"), 3000},
        {"the row before the cut lost", QByteArray(large).remove(previous, cut - previous), 3000},
        {"the row at the cut lost",
         QByteArray(large).remove(cut, large.indexOf("<row ", cut + 1) - cut), 3000},
        {"a stretch lost across the cut", QByteArray(large).remove(cut - 40, 80), 3000},
        {"a row lost near the end",
         QByteArray(large).replace(rowOf(2990, " r=\"2990\""), QByteArray()), 3000},
        {"a text changed after the cut", QByteArray(large).replace("收据2900<", "收据2909<"), 3000},
        {"a number changed before the cut", QByteArray(large).replace("<v>150</v>", "<v>15</v>"),
         3000},
        {"cut short", large.left(large.size() - 30), 3000},
        {"a row more than written", large, 2999},
        {"whole, no sheetData", sheetOf({}).replace("<sheetData></sheetData>", {}), 0},
        {"whole, a comment holding a row before each row",
         beforeEachRow("<!-- <row r=\"1\"><c r=\"A1\"><v>1</v></c></row> -->"), 3000},
        {"whole, an instruction holding a row before each row",
         beforeEachRow("<?note <row r=\"1\"/>?>"), 3000},
        {"whole, a CDATA section holding a row in each cell",
         QByteArray(large).replace("<v>", "<![CDATA[<row r=\"1\">]]><v>"), 3000},
        {"whole, no row numbered", sheetOf(unnumbered), 3000},
        {"rows inside a comment", commented, 3000},
        {"whole, a long row before the cuts", longRowThen({}, {}), 200},
        {"the row at the cuts inside a comment", longRowThen("<!--", "-->"), 200},
        {"the row at the cuts inside an instruction", longRowThen("<?note ", "?>"), 200},
        {"whole, the first row without its number",
         QByteArray(large).replace("<row r=\"1\">", "<row>"), 3000},
        {"the last row numbered far beyond",
         QByteArray(large).replace("<row r=\"3000\">", "<row r=\"999999999999\">"), 3000},
    };
    // A number that is none on the first row, on the row at the middle, on
    // every row after the first (every stretch's first row, however many) and
    // on the last row.
    for (const char *const none :
         {"x", "0", "-1", "+1", "", " ", "1.0", "0x1", "99999999999999999999"}) {
        const QByteArray r = QByteArray(" r=\"") + none + '"';
        const std::string what = std::string(" numbered \"") + none + '"';
        QByteArray after = rowOf(1, " r=\"1\"");
        for (int n = 2; n <= 3000; ++n) {
            after += rowOf(n, r);
        }
        cases.push_back({"every row after the first" + what, sheetOf(after), 3000});
        cases.push_back(
            {"the first row" + what, QByteArray(large).replace("<row r=\"1\"", "<row" + r), 3000});
        cases.push_back({"the row at the middle" + what, renumbered(large, r), 3000});
        cases.push_back({"the last row" + what,
                         QByteArray(large).replace("<row r=\"3000\"", "<row" + r), 3000});
    }
    const auto verdict = [](const std::optional<xlsx::PackageFault> &fault) {
        return fault ? QStringLiteral("%1 | %2 | %3 | %4")
                           .arg(fault->what)
                           .arg(fault->cutAt)
                           .arg(fault->part)
                           .arg(fault->copied)
                     : QStringLiteral("whole");
    };
    const QString part = QStringLiteral("xl/worksheets/sheet1.xml");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("written.tmp"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::putBytes(file, package({{"xl/worksheets/sheet1.xml", c.sheet}}, false)));
        xlsx::WrittenPackage what;
        what.sheets.emplace(part, writtenOf(c.rows));
        const QString once = verdict(xlsx::packageFaultInStretches(file, &what, 1, 0));
        if (QByteArrayView(c.name).startsWith("whole")) {
            EXPECT_EQ(once, QStringLiteral("whole"));
        } else {
            EXPECT_NE(once, QStringLiteral("whole"));
        }
        if (QByteArrayView(c.name).startsWith("the first row numbered")) {
            EXPECT_TRUE(once.startsWith(
                QStringLiteral("读回时工作簿中的 %1 不完整：第一行的行号不对 |").arg(part)))
                << once.toStdString();
        }
        for (const int stretches : {2, 3, 4, 5, 6, 7}) {
            SCOPED_TRACE(stretches);
            EXPECT_EQ(verdict(xlsx::packageFaultInStretches(file, &what, stretches, 0)), once);
        }
    }
    // A stored sheet whose rows and cells are as written but whose bytes no
    // longer match the part's checksum: never whole, however it is read.
    QByteArray spoiled = package({{"xl/worksheets/sheet1.xml", large}}, true);
    ASSERT_EQ(spoiled.count("<dimension ref=\"A1\"/>"), 1);
    spoiled.replace("<dimension ref=\"A1\"/>", "<dimension ref=\"A2\"/>");
    ASSERT_TRUE(test::putBytes(file, spoiled));
    xlsx::WrittenPackage what;
    what.sheets.emplace(part, writtenOf(3000));
    const QString once = verdict(xlsx::packageFaultInStretches(file, &what, 1, 0));
    EXPECT_NE(once, QStringLiteral("whole"));
    for (const int stretches : {2, 4}) {
        SCOPED_TRACE(stretches);
        EXPECT_EQ(verdict(xlsx::packageFaultInStretches(file, &what, stretches, 0)), once);
    }
}

// Cells digested in two stretches, the second appended to the first, digest as
// the same cells in one; in the other order, or one cell elsewhere, they do not.
TEST(CellDigest, StretchesAppendedDigestAsOne)
{
    const auto of = [](int from, int to) {
        xlsx::CellDigest d;
        for (int r = from; r < to; ++r) {
            d.add(r, 0, "收据" + QByteArray::number(r));
            d.addNumber(r, 1, r * 0.25);
        }
        return d;
    };
    xlsx::CellDigest stretched = of(0, 5);
    stretched.append(of(5, 12));
    EXPECT_EQ(stretched, of(0, 12));
    xlsx::CellDigest three = of(0, 3);
    three.append(of(3, 3));
    three.append(of(3, 12));
    EXPECT_EQ(three, of(0, 12));
    xlsx::CellDigest swapped = of(5, 12);
    swapped.append(of(0, 5));
    EXPECT_NE(swapped, of(0, 12));
    xlsx::CellDigest moved = of(0, 11);
    moved.add(12, 0, "收据11");
    moved.addNumber(12, 1, 11 * 0.25);
    EXPECT_NE(moved, of(0, 12));
}

} // namespace
} // namespace fin
