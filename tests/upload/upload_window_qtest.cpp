#include "db/Schema.h"
#include "platform/FlexGrid.h"
#include "support/TestSession.h"
#include "upload/UploadLines.h"
#include "upload/UploadWindow.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace fin;

namespace {

const QDateTime kNow(QDate(2026, 6, 15), QTime(9, 30));

// The demo database made on the test's day, the accountant CW03 logged in.
struct Desk : test::TestSession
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
        login.UserCode = QStringLiteral("1003");
        login.UserName = QStringLiteral("张敏");
        login.DeptCode = QStringLiteral("02");
        login.PostCode = QStringLiteral("CW03");
    }
    ~Desk() { session.setDatabase(nullptr, {}); }

    QTemporaryDir dir;
};

QPushButton *button(QWidget &w, int i)
{
    return w.findChild<QPushButton *>(QStringLiteral("Command%1").arg(i));
}

QTreeWidgetItem *node(QTreeWidget *tree, const QString &code)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->text(0).section(QLatin1Char(' '), 0, 0) == code) {
            return *it;
        }
    }
    return nullptr;
}

QStringList ticked(QTreeWidget *tree)
{
    QStringList out;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->checkState(0) == Qt::Checked) {
            out << (*it)->text(0).section(QLatin1Char(' '), 0, 0);
        }
    }
    return out;
}

} // namespace

class UploadWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The clerk opens the window, ticks two offices and lists last month's
    // approved vouchers, debit lines first.
    void opensTicksAndLists()
    {
        Desk d;
        QPointer<frm财务凭证上传> w = new frm财务凭证上传(d.session, nullptr);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(w->prepared());
        QVERIFY(!button(*w, 3)->isVisible()); // 上传 stays hidden
        QVERIFY(!w->findChild<QCheckBox *>(QStringLiteral("Check2"))->isVisible());
        QTreeWidget *tree = w->tree();
        QVERIFY(node(tree, QStringLiteral("11")));
        QVERIFY(!node(tree, QStringLiteral("15"))); // its parent link has ended

        // The exclusive centre: ticked, it is the only ticked node.
        QTreeWidgetItem *centre = node(tree, QStringLiteral("20"));
        QVERIFY(centre);
        centre->setCheckState(0, Qt::Checked);
        node(tree, QStringLiteral("11"))->setCheckState(0, Qt::Checked);
        QCOMPARE(ticked(tree), QStringList({"20"}));
        // 全选 and back frees the tree.
        auto *all = w->findChild<QCheckBox *>(QStringLiteral("Check1"));
        all->click();
        QVERIFY(ticked(tree).size() > 3);
        all->click();
        QVERIFY(ticked(tree).isEmpty());

        node(tree, QStringLiteral("12"))->setCheckState(0, Qt::Checked);
        node(tree, QStringLiteral("11"))->setCheckState(0, Qt::Checked);
        node(tree, QStringLiteral("13"))->setCheckState(0, Qt::Checked); // no office row
        button(*w, 1)->click();
        const UploadLines &lines = w->lines();
        // 翠湖花园: 3 + 1, 2 (the zero voucher), 2 + 1; 金桥大厦: 2 + 1, 1 + 1.
        QCOMPARE(lines.size(), 14);
        FlexGrid *grid = w->grid();
        QCOMPARE(grid->rows(), 15);
        QCOMPARE(grid->textMatrix(1, ImportCol::Reference), QStringLiteral("SC-11-0301"));
        QCOMPARE(grid->textMatrix(1, ImportCol::Debit), QStringLiteral("1280.00"));
        QCOMPARE(grid->textMatrix(1, ImportCol::AuxName2), QStringLiteral("现金"));
        QCOMPARE(grid->textMatrix(2, ImportCol::AuxName2), QStringLiteral("本年"));
        QCOMPARE(grid->textMatrix(10, ImportCol::Company), QStringLiteral("C02"));
        QCOMPARE(grid->textMatrix(10, ImportCol::VoucherNumber), QStringLiteral("0001"));
        QCOMPARE(grid->colWidth(ImportCol::SourceId), 0);
        QVERIFY(d.prompter.entries().empty());

        button(*w, 2)->click();
        QVERIFY(w.isNull() || !w->isVisible());
        delete w.data();
    }

    // A missing start month: the message, and the window closes after showing.
    void missingSettingClosesTheWindow()
    {
        Desk d;
        d.session.db().execute(QStringLiteral("DELETE FROM SystemSetup WHERE Code = ?"),
                               {QStringLiteral("报销单报批起始年月")});
        QPointer<frm财务凭证上传> w = new frm财务凭证上传(d.session, nullptr);
        w->show();
        QCOMPARE(d.prompter.lastText(),
                 QStringLiteral("上传接口的财务凭证报销单报批起始年月没有设置,"
                                "请先设置报销单报批起始年月!"));
        QTRY_VERIFY(w.isNull());
    }
};

QTEST_MAIN(UploadWindowTest)
#include "upload_window_qtest.moc"
