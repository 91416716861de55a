#include "reimbursement/AttachmentWindow.h"
#include "reimbursement/PaymentListWindow.h"
#include "reimbursement/PaymentWindow.h"
#include "reimbursement/SlipBrowserWindow.h"
#include "support/DeskFixture.h"
#include "support/QtTestMain.h"

#include <QStandardPaths>
#include <QTest>

#include <functional>
#include <memory>

using namespace fin;
using fin::test::Desk;

namespace {

// "Text%1" for first..last, and the names given as they are.
QStringList numbered(const char *pattern, int first, int last)
{
    QStringList out;
    for (int i = first; i <= last; ++i) {
        out << QString::fromLatin1(pattern).arg(i);
    }
    return out;
}

QStringList plain(std::initializer_list<const char *> names)
{
    QStringList out;
    for (const char *n : names) {
        out << QString::fromLatin1(n);
    }
    return out;
}

} // namespace

class LegacyNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Each window and each of its controls answers to the name of the form and
    // the control it replaces: reports, tests and anyone holding an old note
    // find them by it.
    void windowsAndControlsKeepTheirLegacyNames()
    {
        struct Case
        {
            const char *window;
            std::function<QWidget *(Session &)> open;
            QStringList controls;
        };
        const std::vector<Case> cases = {
            {"frm报销支付确认", [](Session &s) { return new PaymentWindow(s, nullptr); },
             plain({"Picture2(0)", "Label5",    "Text10",    "Command11", "Check1",
                    "Label6",      "DTPicker4", "Command12", "Command13", "TabStrip1",
                    "StatusBar1",  "TreeView1", "Picture1",  "Label1",    "ReturnForm",
                    "Text4",       "Command18", "Command19", "Picture5",  "Label7",
                    "MSFlexGrid4", "Command24", "Label2",    "Label3",    "Label4",
                    "Command1",    "Command2",  "Command3",  "Command4",  "Command5",
                    "Command6",    "Command7",  "Command8",  "Command9",  "Command10",
                    "Command14",   "Command15", "Command16", "Command17", "Command20",
                    "Command21",   "Command22", "Command23"}) +
                 numbered("Picture3(%1)", 0, 2) + numbered("Picture4(%1)", 0, 2) +
                 numbered("Title%1", 0, 2) + numbered("MSFlexGrid%1", 1, 3) +
                 numbered("Frame1(%1)", 0, 2) + numbered("PayDateLabel%1", 0, 2) +
                 numbered("DTPicker%1", 1, 3) + numbered("SelectedLabel%1", 0, 2) +
                 numbered("Text%1", 1, 3)},
            {"frm报销支付确认单", [](Session &s) { return new SlipBrowserWindow(s, nullptr); },
             plain({"List1", "Frame1", "Frame2", "Frame3", "Combo1", "Text1", "Command1",
                    "Command2", "Command3", "Command4", "Command5", "StatusBar1"}) +
                 numbered("Label1(%1)", 0, 5) + numbered("Label2(%1)", 0, 4) +
                 numbered("MSFlexGrid%1", 1, 3) + numbered("Option1(%1)", 0, 3) +
                 numbered("Check1(%1)", 0, 2) + numbered("DTPicker1(%1)", 0, 1)},
            {"frm报销清单", [](Session &s) { return new PaymentListWindow(s, nullptr); },
             plain({"TabStrip1", "StatusBar1", "TreeView1", "TreeView2", "List1", "MSFlexGrid1",
                    "MSFlexGrid2", "Label1", "Label2"}) +
                 numbered("Picture1(%1)", 0, 1) + numbered("Picture2(%1)", 0, 1) +
                 numbered("DTPicker%1", 1, 4) + numbered("Command%1", 1, 8)},
            {"frm报销单附件", [](Session &s) { return new AttachmentWindow(s, 0, nullptr); },
             plain({"Label2", "labCount", "Combo1", "Command6", "Picture1", "Label3", "Command8",
                    "Label1(1)", "Label1(2)", "Label1(6)", "Label4", "MSFlexGrid3", "Label5"}) +
                 numbered("Text1(%1)", 0, 6) + numbered("Command%1", 1, 5)},
        };
        for (const Case &c : cases) {
            Desk d;
            const std::unique_ptr<QWidget> w(c.open(d.session));
            QCOMPARE(w->objectName(), QString::fromUtf8(c.window));
            for (const QString &name : c.controls) {
                QVERIFY2(w->findChildren<QWidget *>(name).size() == 1,
                         qPrintable(QString::fromUtf8(c.window) + QLatin1Char(' ') + name));
            }
        }
    }
};

FIN_QTEST_MAIN(LegacyNamesTest)
#include "legacy_names_qtest.moc"
