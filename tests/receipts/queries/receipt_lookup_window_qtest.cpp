/*
 * Drives the receipt lookup window, with the book number in Text2 and the receipt number in Text1,
 * pressing Command1 after each change. An empty field, an unknown number and a quoted number each
 * add one prompt, in the order their checks run, and leave the result at its heading. A valid
 * lookup fills the result text, which the plain-text box shows with CRLF turned into LF.
 */
#include "QueryWindowFixture.h"
#include "receipts/queries/ReceiptLookupWindow.h"
#include "support/QtTestMain.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

using namespace fin;
using Fixture = fin::test::QueryWindowFixture;
using Ui = fin::test::SettingsWindowFixture;

class ReceiptLookupWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // The three messages in the order of their checks, a quote finding nothing,
    // then the found receipt's text; 关闭 closes.
    void checksAndLooksUp()
    {
        Fixture f;
        QPointer<ReceiptLookupWindow> w = f.open<ReceiptLookupWindow>();
        QCOMPARE(w->windowTitle(), QStringLiteral("票据使用查询"));
        auto *book = Ui::control<QLineEdit>(*w, "Text2");
        auto *receipt = Ui::control<QLineEdit>(*w, "Text1");
        auto *result = Ui::control<QPlainTextEdit>(*w, "Text3");
        QCOMPARE(result->toPlainText(), QStringLiteral("票据信息："));

        Ui::click(*w, "Command1");
        // The blanks around K11 are trimmed, so the next message concerns the receipt number and
        // not the book.
        book->setText(QStringLiteral(" K11 "));
        Ui::click(*w, "Command1");
        receipt->setText(QStringLiteral("9999"));
        Ui::click(*w, "Command1");
        // Quotes and an OR clause in the number are matched as plain text and find nothing.
        receipt->setText(QStringLiteral("0001' OR '1'='1"));
        Ui::click(*w, "Command1");
        QCOMPARE(f.prompter.texts(), QStringList({"请输入入库单编号！", "请输入票据编号！",
                                                  "票据信息不存在！", "票据信息不存在！"}));
        QCOMPARE(w->resultText(), QStringLiteral("票据信息："));

        receipt->setText(QStringLiteral("0001 "));
        Ui::click(*w, "Command1");
        // Searching twice adds no prompt (the count stays at four) and leaves the same text.
        Ui::click(*w, "Command1");
        QCOMPARE(f.prompter.entries().size(), 4u);
        const QString expected = QStringLiteral(
            "票据信息：\r\n票据类型：收据甲\r\n状态：领用\r\n领用部门：A 总部\r\n\r\n"
            "\r\n票据类型：收据甲\r\n状态：领用\r\n领用部门：A4 四处\r\n\r\n"
            "开票信息：\r\n开票部门：A 总部\r\n开票日期：2026-03-05 09:30:00\r\n"
            "开票金额：120.5\r\n开票人：张三");
        QCOMPARE(w->resultText(), expected);
        // The box holds line feeds only, so the CRLF pairs in resultText are replaced before
        // comparing.
        QCOMPARE(result->toPlainText(), QString(expected).replace(QStringLiteral("\r\n"), "\n"));
        Ui::shot(*w, QStringLiteral("frm票据使用查询"));

        Ui::click(*w, "Command2");
        QTRY_VERIFY(w.isNull());
    }
};

FIN_QTEST_MAIN(ReceiptLookupWindowTest)
#include "receipt_lookup_window_qtest.moc"
