/*
 * Drives ReceiptBookDetailWindow through its named controls, on a session whose database
 * DetailFixture extends with two books. The first slot walks one window through the receipt list,
 * the billing panel, the detailed list, export, the filters, a fixed-value book and a number
 * naming no book. The second checks that the longest state texts fit their column. The third opens
 * the window through showReceiptBookDetail and closes it from a zero-delay timer, because that
 * opener blocks while the window is modal. MSFlexGrid3 lists receipts, MSFlexGrid1 holds billing
 * lines and MSFlexGrid2 the detailed list.
 */
#include "platform/paint/FlexGrid.h"
#include "platform/rules/Money.h"
#include "receipts/SettingsWindowFixture.h"
#include "receipts/stockin/ReceiptBookDetailWindow.h"
#include "receipts/stockin/StockInDialogs.h"
#include "report/ExportWindow.h"
#include "support/QtTestMain.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace fin;
using Fixture = fin::test::SettingsWindowFixture;

namespace {

// Two books of the demo's types beside whatever the demo holds: DT-1 of the
// receipt type 04 (billing columns 项目, 摘要, 金额) with receipts in several
// states, DT-2 of the fixed-value type 03.
struct DetailFixture : Fixture
{
    DetailFixture()
    {
        Database &d = db();
        // DT-1 is of type 04, and DT-2 of the fixed-value type 03.
        d.execute(QStringLiteral("INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号, 状态)"
                                 " VALUES (1, 'DT-1', '04', '领用'), (1, 'DT-2', '03', '在库')"));
        // DV-1 is submitted and awaiting audit; DV-2 is submitted, audited and approved.
        d.execute(QStringLiteral("INSERT INTO 收入凭证 (凭证编号, 交审日期, 审批日期, 审批同意)"
                                 " VALUES ('DV-1', ?, NULL, NULL), ('DV-2', ?, ?, 1)"),
                  {issued, issued, issued});
        // Each true flag sets its date column to issued, and a false one leaves it null. 0001 is
        // used on DV-2, 0002 used on DV-1, 0003 only issued, 0004 voided, 0005 written off, and
        // 0006 untouched.
        const struct
        {
            const char *number;
            bool issue, collect, voided, writtenOff;
            const char *voucher;
        } receipts[] = {{"0001", true, true, false, false, "DV-2"},
                        {"0002", true, true, false, false, "DV-1"},
                        {"0003", true, false, false, false, nullptr},
                        {"0004", false, false, true, false, nullptr},
                        {"0005", true, true, false, true, "DV-2"},
                        {"0006", false, false, false, false, nullptr}};
        // A null variant of QString type, bound for every unset column.
        const QVariant none(QMetaType::fromType<QString>());
        for (const auto &r : receipts) {
            // Every DT-1 receipt has amount 320 and department 11, which has a name on file, so
            // the department box shows a name instead of the code.
            d.execute(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号, 金额, 开票日期,"
                                     " 收款日期, 作废日期, 核销日期, 收款凭证编号, 开票部门编号,"
                                     " 开票人, 付款人) VALUES ('DT-1', ?, ?, ?, ?, ?, ?, ?, '11',"
                                     " '李丽', '翠湖花园3栋')"),
                      {QString::fromUtf8(r.number),
                       Money::fromText(QStringLiteral("320")).toVariant(),
                       r.issue ? QVariant(issued) : none, r.collect ? QVariant(issued) : none,
                       r.voided ? QVariant(issued) : none, r.writtenOff ? QVariant(issued) : none,
                       r.voucher ? QVariant(QString::fromUtf8(r.voucher)) : none});
        }
        // Only 0001 gets billing lines, 300 and 20, which add up to its amount of 320.
        d.execute(QStringLiteral("INSERT INTO 票据开票数据 (入库单编号, 票据编号, 项目, 摘要, 金额)"
                                 " VALUES ('DT-1', '0001', '物业管理费', ?, 300),"
                                 " ('DT-1', '0001', '垃圾清运费', '6月', 20)"),
                  {longSummary});
        // DT-2's receipts carry only an amount and are never issued.
        d.execute(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号, 金额) VALUES"
                                 " ('DT-2', '000101', 10), ('DT-2', '000102', 10)"));
    }

    // Members are initialised before the constructor body runs, so the constructor can already
    // bind issued and longSummary.
    const QDateTime issued{QDate(2026, 6, 10), QTime(10, 30)};
    // The commas here are ASCII; the window shows them as full-width commas.
    const QString longSummary = QStringLiteral(
        "2026年6月物业管理费,含公共区域电费,二次供水加压费,电梯运行维护费,绿化养护费,"
        "以及消防设施年度检测费用分摊,门禁系统维护费,公共照明更换费,化粪池清掏费,"
        "外墙清洗费用按建筑面积分摊");
};

// Looks a FlexGrid up in the window by its object name.
FlexGrid *grid(QWidget &w, const char *name)
{
    return Fixture::control<FlexGrid>(w, QString::fromUtf8(name));
}

void clickRow(FlexGrid *g, int row)
{
    // Makes the row current before emitting the click signal on its column 1.
    g->setRow(row);
    emit g->cellClicked(row, 1);
}

} // namespace

class ReceiptBookDetailWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void showsABookItsReceiptsAndTheirIssue()
    {
        DetailFixture f;
        // QPointer lets the end of the test see when closing has destroyed the window.
        QPointer<ReceiptBookDetailWindow> w = new ReceiptBookDetailWindow(f.session);
        // The number is set before show, and the list is already filled once shown, without a
        // query click.
        w->bookNumberBox()->setText(QStringLiteral("DT-1"));
        w->show();
        QCOMPARE(w->windowTitle(), QStringLiteral("票据详细"));
        // The query frame shows its title (a frame's caption is its title).
        QCOMPARE(Fixture::control<QGroupBox>(*w, QStringLiteral("Frame1"))->title(),
                 QStringLiteral("查询范围设置"));
        FlexGrid *list = grid(*w, "MSFlexGrid3");
        FlexGrid *lines = grid(*w, "MSFlexGrid1");
        FlexGrid *detailed = grid(*w, "MSFlexGrid2");

        // The receipts in number order, coloured by the legend.
        QCOMPARE(list->rows(), 7);
        QCOMPARE(list->textMatrix(1, 0), QStringLiteral("1"));
        QCOMPARE(list->textMatrix(1, 1), QStringLiteral("0001"));
        // A state with a voucher text follows the number after two spaces; 0001's approved voucher
        // adds nothing.
        QCOMPARE(list->textMatrix(2, 1), QStringLiteral("0002  已使用审批中"));
        const auto legend = [&](int index) {
            return Fixture::control<QLabel>(*w, QStringLiteral("Label1(%1)").arg(index))
                ->palette()
                .color(QPalette::Window);
        };
        // 0001 gets the colour of legend label 16. 0002 and 0003 get no colour, 0004 and 0005 each
        // get their own, and 0006 none.
        QCOMPARE(list->cellBackColor(1, 1), legend(16));
        QCOMPARE(list->cellBackColor(1, 1), QColor(192, 255, 192));
        QVERIFY(!list->cellBackColor(2, 1).isValid());
        QVERIFY(!list->cellBackColor(3, 1).isValid()); // 预开
        QCOMPARE(list->cellBackColor(4, 1), QColor(255, 255, 0));
        QCOMPARE(list->cellBackColor(5, 1), QColor(255, 224, 192));
        QVERIFY(!list->cellBackColor(6, 1).isValid());

        // The type's billing columns, the hidden last one empty.
        QCOMPARE(w->panelInFront(), 1);
        // The three billing columns are followed by a zero-width column with an empty header.
        QCOMPARE(lines->cols(), 4);
        QCOMPARE(lines->rowTexts(0), QStringList({"项目", "摘要", "金额", ""}));
        QCOMPARE(lines->colWidth(3), 0);
        // Index 1 is where 摘要 stands.
        QCOMPARE(w->summaryColumn(), 1);

        // A used receipt: who, when, and its lines; the long description wraps.
        clickRow(list, 1);
        const auto box = [&](int i) {
            return Fixture::control<QLineEdit>(*w, QStringLiteral("Text3(%1)").arg(i))->text();
        };
        // The five boxes show payer, issue time, amount, department name and issuer, in that
        // order.
        QCOMPARE(box(0), QStringLiteral("翠湖花园3栋"));
        QCOMPARE(box(1), QStringLiteral("2026-06-10 10:30:00"));
        QCOMPARE(box(2), QStringLiteral("320"));
        QCOMPARE(box(3), QStringLiteral("翠湖花园管理处"));
        QCOMPARE(box(4), QStringLiteral("李丽"));
        // The header plus the two billing lines.
        QCOMPARE(lines->rows(), 3);
        QCOMPARE(lines->textMatrix(1, 0), QStringLiteral("物业管理费"));
        QString wrapped = f.longSummary;
        wrapped.replace(QLatin1Char(','), QStringLiteral("，"));
        QCOMPARE(lines->textMatrix(1, 1), wrapped);
        QCOMPARE(lines->textMatrix(1, 2), QStringLiteral("300"));
        QCOMPARE(lines->textMatrix(2, 1), QStringLiteral("6月"));
        // The wrapped summary makes its row more than twice the height of a one-line row.
        QVERIFY(lines->rowHeight(1) > 2 * lines->rowHeight(2));
        Fixture::shot(*w, QStringLiteral("detail-issue"));

        // A receipt without lines empties the boxes and shows one empty row.
        clickRow(list, 6);
        QCOMPARE(box(0), QString());
        // The header plus one blank row.
        QCOMPARE(lines->rows(), 2);
        QCOMPARE(lines->textMatrix(1, 0), QString());

        // The detailed list covers the panels until it is closed.
        Fixture::click(*w, QStringLiteral("Command3"));
        QCOMPARE(w->panelInFront(), 3);
        QCOMPARE(detailed->rows(), 7);
        // Grid columns stand one to the right of detailedRows' cells, so the number sits in column
        // 1 and the state text, with its leading space, in column 10.
        QCOMPARE(detailed->textMatrix(2, 1), QStringLiteral("0002"));
        QCOMPARE(detailed->textMatrix(2, 10), QStringLiteral(" (已使用审批中)"));
        QCOMPARE(detailed->textMatrix(6, 10), QStringLiteral(" (未使用未获取凭证)"));
        Fixture::shot(*w, QStringLiteral("detail-list"));

        // Export: the shared window gets the list, its titles and the book.
        bool exported = false;
        // This callback runs while Command6's click is still inside the export window. A failed
        // QCOMPARE leaves the lambda early, exported stays false, and the check after the click
        // then fails.
        QTimer::singleShot(0, [&] {
            ExportWindow *x = ExportWindow::instance(f.session.report());
            QCOMPARE(x->sourceGrid(), detailed);
            // The subtitle carries the book number.
            QCOMPARE(x->subtitle(), QStringLiteral("票据本编号DT-1"));
            QCOMPARE(x->titleBox()->text(), QStringLiteral("票据开票明细"));
            QCOMPARE(x->sheetNameBox()->text(), QStringLiteral("票据开票明细"));
            exported = true;
            x->close();
        });
        Fixture::click(*w, QStringLiteral("Command6"));
        QVERIFY(exported);
        // Coming back reloads the book: its panel is in front again.
        QCOMPARE(w->panelInFront(), 1);
        Fixture::click(*w, QStringLiteral("Command4"));

        // Filters apply to both lists; a bad date is refused without a query.
        Fixture::click(*w, QStringLiteral("Option1(3)"));
        Fixture::click(*w, QStringLiteral("Command2"));
        QCOMPARE(list->rows(), 2);
        QCOMPARE(list->textMatrix(1, 1), QStringLiteral("0004"));
        // Option 5 filters by the range typed into Text2(0) and Text2(1).
        Fixture::click(*w, QStringLiteral("Option1(5)"));
        Fixture::control<QLineEdit>(*w, QStringLiteral("Text2(0)"))
            ->setText(QStringLiteral("2026-06-10"));
        Fixture::control<QLineEdit>(*w, QStringLiteral("Text2(1)"))
            ->setText(QStringLiteral("2026-13-01"));
        Fixture::click(*w, QStringLiteral("Command2"));
        // A month of 13 is refused with a prompt, and the list keeps its two rows.
        QCOMPARE(f.prompter.lastText(), QStringLiteral("你输入了非法日期"));
        QCOMPARE(list->rows(), 2);
        Fixture::control<QLineEdit>(*w, QStringLiteral("Text2(1)"))
            ->setText(QStringLiteral("2026/6/10"));
        // A date written with slashes and unpadded month and day is accepted.
        Fixture::click(*w, QStringLiteral("Command2"));
        // 0001, 0002, 0003 and 0005 were issued that day; 0004 is voided and 0006 was never
        // issued, so four rows plus the header.
        QCOMPARE(list->rows(), 5); // issued that day and not voided

        // A fixed-value book shows its card; a click shows the number on it.
        Fixture::click(*w, QStringLiteral("Option1(0)"));
        w->bookNumberBox()->setText(QStringLiteral("DT-2"));
        Fixture::click(*w, QStringLiteral("Command2"));
        // A fixed-value book brings panel 2, the card, to the front.
        QCOMPARE(w->panelInFront(), 2);
        const auto label = [&](int i) {
            return Fixture::control<QLabel>(*w, QStringLiteral("Label1(%1)").arg(i))->text();
        };
        QCOMPARE(label(10), QStringLiteral("定额发票"));
        // The face value shows with 元 appended.
        QCOMPARE(label(12), QStringLiteral("10元"));
        clickRow(list, 2);
        // Label 13 takes the number of the clicked receipt.
        QCOMPARE(label(13), QStringLiteral("000102"));
        Fixture::shot(*w, QStringLiteral("detail-card"));

        // A number that names no book: the message and an empty list.
        w->bookNumberBox()->setText(QStringLiteral("DT-1' OR '1'='1"));
        Fixture::click(*w, QStringLiteral("Command2"));
        QCOMPARE(f.prompter.lastText(), QStringLiteral("未找到对应票据入库单"));
        // Only the header remains.
        QCOMPARE(list->rows(), 1);
        clickRow(list, 1); // nothing to click: nothing happens
        // Clicking the header leaves label 13 with the number it had.
        QCOMPARE(label(13), QStringLiteral("000102"));

        Fixture::click(*w, QStringLiteral("Command1"));
        // Waits until Command1's close has destroyed the window.
        QTRY_VERIFY(w.isNull());
    }

    void everyReceiptNumberAndItsStateCanBeReadInFull()
    {
        DetailFixture f;
        // Receipts whose voucher waits for its submission read longest.
        f.db().execute(QStringLiteral("INSERT INTO 收入凭证 (凭证编号) VALUES ('DV-3')"));
        f.db().execute(QStringLiteral("INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号, "
                                      "状态) VALUES (1, 'DT-3', '04', '领用')"));
        // Eight-digit numbers give the longest number text.
        for (const char *number : {"00020001", "00020002", "00020003"}) {
            f.db().execute(
                QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号, 开票日期, "
                               "收款日期, 收款凭证编号) VALUES ('DT-3', ?, ?, ?, 'DV-3')"),
                {QString::fromUtf8(number), f.issued, f.issued});
        }
        QPointer<ReceiptBookDetailWindow> w = new ReceiptBookDetailWindow(f.session);
        w->bookNumberBox()->setText(QStringLiteral("DT-3"));
        w->show();
        FlexGrid *list = grid(*w, "MSFlexGrid3");
        QCOMPARE(list->textMatrix(1, 1), QStringLiteral("00020001  已使用收款凭证未提交"));
        // cutShort lists column 1's clipped texts; on failure they are joined into the message.
        QVERIFY2(Fixture::cutShort(list, 1).isEmpty(),
                 qPrintable(Fixture::cutShort(list, 1).join(QLatin1Char('|'))));
        // Readable where it stands, without scrolling sideways.
        QVERIFY(list->columnViewportPosition(1) + list->columnWidth(1) <=
                list->viewport()->width());
        Fixture::shot(*w, QStringLiteral("detail-long-states"));
        Fixture::click(*w, QStringLiteral("Command1"));
        QTRY_VERIFY(w.isNull());
    }

    void theOpenersShowItModallyOnABook()
    {
        DetailFixture f;
        QString shown;
        // showReceiptBookDetail blocks until its modal window closes, so this timer finds the
        // window as the active modal widget, reads it, and closes it so the call returns.
        QTimer::singleShot(0, [&] {
            QWidget *window = QApplication::activeModalWidget();
            QVERIFY(window);
            shown = grid(*window, "MSFlexGrid3")->textMatrix(1, 1);
            Fixture::click(*window, QStringLiteral("Command1"));
        });
        showReceiptBookDetail(f.session, QStringLiteral("DT-2"), nullptr);
        // The window opened on DT-2, whose first receipt is 000101.
        QCOMPARE(shown, QStringLiteral("000101"));
    }
};

FIN_QTEST_MAIN(ReceiptBookDetailWindowTest)
#include "receipt_book_detail_window_qtest.moc"
