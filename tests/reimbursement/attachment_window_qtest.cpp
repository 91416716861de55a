/*
 * Qt Test cases that drive the attachment window on a desk whose demo data is extended with
 * attachment files. PreparedFiles stands in for the file chooser, so adding pictures and documents
 * needs no dialog. The desk's prompter records the last message and hands out queued answers, and
 * its shell records the paths it opened. The cases cover browsing a demo line's records, how the
 * fields look in review and in editing, and a full editing cycle of a record and its entries.
 */
#include "reimbursement/AttachmentWindow.h"
#include "reimbursement/DemoAttachments.h"
#include "support/DeskFixture.h"
#include "support/QtTestMain.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace fin;
using fin::test::Desk;

namespace {

// Hands out prepared files in place of the file dialogs.
struct PreparedFiles final : AttachmentFileChooser
{
    QString picture, document;
    QString choosePicture(QWidget *) override { return picture; }
    QString chooseDocument(QWidget *) override { return document; }
};

// The first line of the demo form BX-0101, which has attachment records.
qint64 firstLineOfBX0101(Desk &d)
{
    // MIN picks the lowest line ID of the form, taken as its first line.
    return d.session.db()
        .scalar(QStringLiteral("SELECT MIN(m.ID) FROM 报销单明细 m INNER JOIN 报销单表 f"
                               " ON f.报销单ID = m.报销单ID WHERE f.报销单编号 = 'BX-0101'"))
        .toLongLong();
}

} // namespace

class AttachmentWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode points QStandardPaths at test locations, so the cache written when an entry is
        // opened stays out of the user's real folders.
        QStandardPaths::setTestModeEnabled(true);
        // Registered before any Desk is built, so every desk's demo data includes the attachment
        // files.
        setDemoDataExtension(addDemoAttachmentFiles);
    }

    // The first line of a demo form: two records, the first with a scanned
    // invoice and a delivery note; moving stops at both ends; the picture opens.
    void showsRecordsAndOpensAPicture()
    {
        Desk d;
        const qint64 line = firstLineOfBX0101(d);
        AttachmentWindow w(d.session, line, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The caption shows the position, the record count and the sheet count summed over both
        // records (3).
        QCOMPARE(w.caption()->text(), QStringLiteral("第 1 份  共 2 份  票据张数合计：3"));
        QCOMPARE(w.typeBox()->currentText(), QStringLiteral("发票"));
        QCOMPARE(w.field(0)->text(), QStringLiteral("860.00"));
        QVERIFY(w.field(0)->isReadOnly());
        QCOMPARE(w.strip()->count(), 2);
        // At the first record, moving back keeps the position at 1, so positions count from 1.
        w.showPrevious();
        QCOMPARE(w.current(), 1);
        // Two steps forward from record 1 reach record 2 and stop there; record 2 has no entries
        // in its strip.
        w.showNext();
        w.showNext();
        QCOMPARE(w.caption()->text(), QStringLiteral("第 2 份  共 2 份  票据张数合计：3"));
        QCOMPARE(w.strip()->count(), 0);
        w.showPrevious();
        w.strip()->setCurrentRow(0);
        // Opening writes the entry to a cache file named 附件 plus the entry's suffix and passes
        // that path to the shell.
        w.openEntry();
        QCOMPARE(d.shell.opened.size(), 1);
        QVERIFY(d.shell.opened[0].endsWith(QStringLiteral("MyPictureFile/附件.Jpg")));
        QFile f(d.shell.opened[0]);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The cached file starts with the JPEG start-of-image marker, so the stored bytes were
        // written out unchanged.
        QVERIFY(f.read(3) == QByteArray("\xFF\xD8\xFF"));

        // A line ID with no records gets the prompt line above the zero counts.
        AttachmentWindow empty(d.session, 999999, nullptr);
        QCOMPARE(empty.caption()->text(),
                 QStringLiteral("您可以输入新的附件内容\r\n第 0 份  共 0 份  票据张数合计：0"));
    }

    // Reviewing, the fields show on the window's colour and take no focus, so
    // nothing looks typeable; editing, they are white boxes that take typing.
    void reviewFieldsLookReadOnly()
    {
        Desk d;
        const qint64 line = firstLineOfBX0101(d);
        for (const AttachmentMode mode : {AttachmentMode::Review, AttachmentMode::Editing}) {
            const bool review = mode == AttachmentMode::Review;
            AttachmentWindow w(d.session, line, nullptr, mode);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // The pixel at (2, 2) of the grabbed window is taken as the window's background
            // colour.
            const QRgb window = w.grab().toImage().pixel(2, 2);
            for (int i = 0; i < 7; ++i) {
                QLineEdit *field = w.field(i);
                QCOMPARE(field->isReadOnly(), review);
                QCOMPARE(field->focusPolicy() == Qt::NoFocus, review);
                // A blank stretch inside the frame, right of any text.
                const QImage look = field->grab().toImage();
                // Six pixels in from the right edge at half the height, a spot that has no text.
                const QRgb inside = look.pixel(look.width() - 6, look.height() / 2);
                // In review, the inside matches the window colour; in editing, it must differ,
                // being the white of an edit box.
                QVERIFY2((inside == window) == review,
                         qPrintable(QStringLiteral("field %1: %2 on a window of %3")
                                        .arg(i)
                                        .arg(QColor(inside).name(), QColor(window).name())));
            }
        }
    }

    // Editing a line without attachments: a record is refused without an
    // amount, saved, given a picture and a document, loses the picture, keeps
    // its stored text when a change is dropped, and is deleted with its entries.
    void editsARecordWithItsPicturesAndDocuments()
    {
        Desk d;
        Database &db = d.session.db();
        // Picks a line with no attachment records, so the window starts on its empty page.
        const qint64 line =
            db.scalar(QStringLiteral("SELECT MIN(m.ID) FROM 报销单明细 m WHERE NOT EXISTS"
                                     " (SELECT 1 FROM 报销附件 a WHERE a.报销单明细ID = m.ID)"))
                .toLongLong();
        QTemporaryDir dir;
        PreparedFiles files;
        files.picture = dir.filePath(QStringLiteral("invoice.jpg"));
        // A white scan larger than a stored picture, so adding it goes through the reduction.
        QImage scan(1800, 1200, QImage::Format_RGB32);
        scan.fill(Qt::white);
        QVERIFY(scan.save(files.picture));
        files.document = dir.filePath(QStringLiteral("note.pdf"));
        QFile pdf(files.document);
        QVERIFY(pdf.open(QIODevice::WriteOnly) && pdf.write("%PDF-1.4") == 8);
        pdf.close();
        // records and entries count this line's rows straight from the database, so each check
        // sees what was saved, not what the window shows.
        auto records = [&] {
            return db
                .scalar(QStringLiteral("SELECT COUNT(*) FROM 报销附件 WHERE 报销单明细ID = ?"),
                        {line})
                .toInt();
        };
        auto entries = [&] {
            return db
                .scalar(QStringLiteral("SELECT COUNT(*) FROM 报销附件图片 p INNER JOIN"
                                       " 报销附件 a ON a.ID = p.附件ID WHERE a.报销单明细ID = ?"),
                        {line})
                .toInt();
        };

        AttachmentWindow w(d.session, line, nullptr, AttachmentMode::Editing, &files);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.caption()->text(),
                 QStringLiteral("您可以输入新的附件内容\r\n第 0 份  共 0 份  票据张数合计：0"));
        QVERIFY(w.saveButton()->isVisible());
        // Both add buttons stay disabled until a record has been saved.
        QVERIFY(!w.addPictureButton()->isEnabled());
        QVERIFY(!w.addDocumentButton()->isEnabled());

        w.saveShown();
        QCOMPARE(d.prompter.lastText(), QStringLiteral("必须输入金额"));
        QCOMPARE(records(), 0);

        // An amount beyond what the desk holds stays as typed and is named on saving.
        QTest::keyClicks(w.field(0), QStringLiteral("999999999999999"));
        // editingFinished is emitted by hand because typing alone does not end editing; the
        // out-of-range text stays as typed, not reformatted.
        emit w.field(0)->editingFinished();
        QCOMPARE(w.field(0)->text(), QStringLiteral("999999999999999"));
        w.saveShown();
        QCOMPARE(d.prompter.lastText(),
                 QStringLiteral("金额“999999999999999”超出了本程序能处理的范围（绝对值最大为 "
                                "922337203685477.5807）"));
        QCOMPARE(records(), 0);
        w.field(0)->clear();

        w.typeBox()->setCurrentText(QStringLiteral("收据"));
        // The field drops the letter, so "8a60" arrives as "860".
        QTest::keyClicks(w.field(0), QStringLiteral("8a60"));
        QCOMPARE(w.field(0)->text(), QStringLiteral("860"));
        w.field(1)->setText(QStringLiteral("2"));
        // Saving with 2 sheets stores the record and then asks for a picture; the caption now
        // counts 1 record and 2 sheets.
        w.saveShown();
        QCOMPARE(d.prompter.lastText(), QStringLiteral("请添加票据图片"));
        QCOMPARE(w.caption()->text(), QStringLiteral("第 1 份  共 1 份  票据张数合计：2"));
        QCOMPARE(records(), 1);

        w.addPicture();
        QCOMPARE(d.prompter.lastText(), QStringLiteral("票据图片上传完成"));
        w.addDocument();
        QCOMPARE(w.strip()->count(), 2);
        QCOMPARE(entries(), 2);
        w.strip()->setCurrentRow(0);
        w.chooseEntry();
        QVERIFY(w.deleteEntryButton()->isEnabled());
        // Queues a yes for the confirmation that deleteEntry asks before removing the picture.
        d.prompter.answer({true});
        w.deleteEntry();
        QCOMPARE(w.strip()->count(), 1);
        QCOMPARE(w.strip()->item(0)->text(), QStringLiteral("pdf"));
        QCOMPARE(entries(), 1);

        // A change dropped on the way out; a change kept with an amount of 0 is refused.
        w.field(2)->setText(QStringLiteral("0351"));
        // No to keeping the change on the way out; moving past the last record shows the blank
        // page for a new record.
        d.prompter.answer({false});
        w.showNext();
        QCOMPARE(w.caption()->text(), QStringLiteral("您可以输入新的附件内容"));
        QCOMPARE(w.strip()->count(), 0);
        w.showPrevious();
        // Back at record 1, the field shows its stored value (empty), so the typed "0351" was
        // dropped.
        QCOMPARE(w.field(2)->text(), QString());
        w.field(0)->setText(QStringLiteral("0"));
        // Yes to keeping the change tries to save an amount of 0, which is refused, and the window
        // stays on record 1.
        d.prompter.answer({true});
        w.showNext();
        QCOMPARE(d.prompter.lastText(), QStringLiteral("必须输入金额"));
        QCOMPARE(w.current(), 1);

        d.prompter.answer({true});
        w.deleteShown();
        QCOMPARE(w.caption()->text(), QStringLiteral("您可以输入新的附件内容"));
        QCOMPARE(records(), 0);
        QCOMPARE(entries(), 0);
        // No picture entry anywhere is left without its record.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM 报销附件图片 WHERE 附件ID NOT IN"
                                          " (SELECT ID FROM 报销附件)"))
                     .toInt(),
                 0);
        // Every queued answer was used, so each expected question was asked.
        QCOMPARE(d.prompter.unanswered(), 0);
    }
};

FIN_QTEST_MAIN(AttachmentWindowTest)
#include "attachment_window_qtest.moc"
