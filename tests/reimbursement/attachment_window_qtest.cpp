#include "reimbursement/AttachmentWindow.h"
#include "reimbursement/DemoAttachments.h"
#include "support/DeskFixture.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStandardPaths>
#include <QTest>

using namespace fin;
using fin::test::Desk;

class AttachmentWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        setDemoDataExtension(addDemoAttachmentFiles);
    }

    // The first line of a demo form: two records, the first with a scanned
    // invoice and a delivery note; moving stops at both ends; the picture opens.
    void showsRecordsAndOpensAPicture()
    {
        Desk d;
        const qint64 line = d.session.db()
                                .scalar(QStringLiteral(
                                    "SELECT MIN(m.ID) FROM 报销单明细 m INNER JOIN 报销单表 f"
                                    " ON f.报销单ID = m.报销单ID WHERE f.报销单编号 = 'BX-0101'"))
                                .toLongLong();
        frm报销单附件 w(d.session, line, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.caption()->text(), QStringLiteral("第 1 份  共 2 份  票据张数合计：3"));
        QCOMPARE(w.typeBox()->currentText(), QStringLiteral("发票"));
        QCOMPARE(w.field(0)->text(), QStringLiteral("860.00"));
        QVERIFY(w.field(0)->isReadOnly());
        QCOMPARE(w.strip()->count(), 2);
        w.Command1_Click();
        QCOMPARE(w.current(), 1);
        w.Command2_Click();
        w.Command2_Click();
        QCOMPARE(w.caption()->text(), QStringLiteral("第 2 份  共 2 份  票据张数合计：3"));
        QCOMPARE(w.strip()->count(), 0);
        w.Command1_Click();
        w.strip()->setCurrentRow(0);
        w.MSFlexGrid3_DblClick();
        QCOMPARE(d.shell.opened.size(), 1);
        QVERIFY(d.shell.opened[0].endsWith(QStringLiteral("MyPictureFile/附件.Jpg")));
        QFile f(d.shell.opened[0]);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(3) == QByteArray("\xFF\xD8\xFF"));

        frm报销单附件 empty(d.session, 999999, nullptr);
        QCOMPARE(empty.caption()->text(),
                 QStringLiteral("您可以输入新的附件内容\r\n第 0 份  共 0 份  票据张数合计：0"));
    }
};

QTEST_MAIN(AttachmentWindowTest)
#include "attachment_window_qtest.moc"
