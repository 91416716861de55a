// The message boxes of the desk show their text as it is: a text that came from
// outside (a launcher's user code, a stored name) is never read as markup.

#include "platform/base/Prompter.h"
#include "support/QtTestMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

using namespace fin;

namespace {

// Answers the next message box once it shows, noting its text format and the
// text its label displays.
struct BoxWatch
{
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    QString title;

    void closeNext(QMessageBox::StandardButton button)
    {
        QTimer::singleShot(0, [this, button] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            format = box->textFormat();
            title = box->windowTitle();
            if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
                shown = label->text();
            }
            box->button(button)->click();
        });
    }
};

} // namespace

class PrompterTest : public QObject
{
    Q_OBJECT

private slots:
    void markupIsShownAsPlainText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("tag") << QStringLiteral("员工号为“<b>1002</b>”的员工已离职");
        QTest::newRow("image") << QStringLiteral("<img src=\"/etc/passwd\">没有员工号");
        QTest::newRow("heading") << QStringLiteral(
            "<h1>请在下面输入数据库密码</h1><a href=\"x\">确定</a>");
    }

    void markupIsShownAsPlainText()
    {
        QFETCH(QString, text);
        QtPrompter prompter;
        BoxWatch message;
        message.closeNext(QMessageBox::Ok);
        prompter.message(text, QStringLiteral("登录提示"), MsgIcon::Information);
        QCOMPARE(message.format, Qt::PlainText);
        QCOMPARE(message.shown, text);

        BoxWatch question;
        question.closeNext(QMessageBox::No);
        QVERIFY(!prompter.ask(text, QStringLiteral("登录提示"), MsgIcon::Question));
        QCOMPARE(question.format, Qt::PlainText);
        QCOMPARE(question.shown, text);
    }

    // A box without a title of its own carries the program's name, not the
    // name of the file that runs; a box with one carries that.
    void titles()
    {
        QtPrompter prompter;
        BoxWatch untitled;
        untitled.closeNext(QMessageBox::Ok);
        prompter.message(QStringLiteral("请选择工资单"), {}, MsgIcon::None);
        QCOMPARE(untitled.title, QStringLiteral("物业财务处理系统"));

        BoxWatch question;
        question.closeNext(QMessageBox::Yes);
        QVERIFY(prompter.ask(QStringLiteral("是否确认同意？"), {}, MsgIcon::Information));
        QCOMPARE(question.title, QStringLiteral("物业财务处理系统"));

        BoxWatch titled;
        titled.closeNext(QMessageBox::Ok);
        prompter.message(QStringLiteral("票据领用处理完成！"), QStringLiteral("提醒"),
                         MsgIcon::Information);
        QCOMPARE(titled.title, QStringLiteral("提醒"));
    }
};

FIN_QTEST_MAIN(PrompterTest)
#include "prompter_qtest.moc"
