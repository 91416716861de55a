#include "ReportTestSupport.h"
#include "platform/paint/FlexGrid.h"
#include "platform/paint/Fonts.h"
#include "report/ExportWindow.h"
#include "support/QtTestMain.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTemporaryDir>
#include <QtTest>

using namespace fin;

class ExportWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installFontSubstitutions(); }

    // A list window hands its grid over; the user unticks a column, names the
    // file and exports; the window closes and the workbook opens.
    void exportsTheTickedColumns()
    {
        test::ReportSession rs;
        QWidget caller;
        FlexGrid *grid = new FlexGrid(&caller);
        grid->setFixedRows(2);
        grid->setCols(4);
        grid->setHeadings({"编号", "金额", "金额", ""});
        grid->setHeadings({"编号", "借方", "贷方", ""}, 1);
        grid->setDataRows({{"001", "10.00", "", "7"}, {"002", "", "5.00", "8"}});
        grid->setColWidth(0, 1200);
        caller.resize(500, 300);
        caller.show();

        QPointer<ExportWindow> w =
            showExportWindow(rs.context(), *grid, "收入凭证附件列表", "附件列表", &caller);
        w->setSubtitle("票据本编号A001");
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->windowTitle(), QString("输出到Excel表"));
        QCOMPARE(w->titleBox()->text(), QString("附件列表"));
        QCOMPARE(w->sheetNameBox()->text(), QString("收入凭证附件列表"));
        QVERIFY(w->openWorkbookBox()->isChecked());
        FlexGrid *choice = w->columnChoice();
        QCOMPARE(choice->cols(), 4);
        QCOMPARE(choice->textMatrix(0, 0), QString("编号"));
        QCOMPARE(choice->textMatrix(0, 1), QString("金额(借方)"));
        QCOMPARE(choice->rowTexts(1), (QStringList{"√", "√", "√", ""}));
        QCOMPARE(choice->colWidth(3), 0);
        // Tab goes from the path to its browse button, then on to the title.
        const auto tabFrom = [](QWidget *from) {
            QWidget *next = from->nextInFocusChain();
            while (next != from && !(next->focusPolicy() & Qt::TabFocus)) {
                next = next->nextInFocusChain();
            }
            return next;
        };
        QWidget *browse = w->findChild<QWidget *>("Command1");
        QCOMPARE(tabFrom(w->fileNameBox()), browse);
        QCOMPARE(tabFrom(browse), w->titleBox());

        // A double click unticks column 2 (the grid reports it in its own
        // numbering), a click ticks it again.
        emit choice->cellDoubleClicked(1, 2);
        QCOMPARE(choice->textMatrix(1, 2), QString());
        const QPoint cell2 = choice->visualRect(choice->model()->index(0, 2)).center();
        QTest::mouseClick(choice->viewport(), Qt::LeftButton, {}, cell2);
        QCOMPARE(choice->textMatrix(1, 2), QString("√"));
        emit choice->cellDoubleClicked(1, 2);
        QCOMPARE(choice->textMatrix(1, 2), QString());

        QAction *output = w->findChild<QAction *>("输出");
        QVERIFY(output);
        // No file name yet: asked for once, with no failure after it.
        output->trigger();
        QCOMPARE(rs.prompter.texts(), QStringList{"请确定输出的文件名"});
        QVERIFY(w);

        // No title.
        rs.prompter.clear();
        w->titleBox()->clear();
        output->trigger();
        QCOMPARE(rs.prompter.texts(), QStringList{"请输入标题内容"});
        w->titleBox()->setText("附件列表");

        QTemporaryDir dir;
        const QString path = dir.filePath("附件.xlsx");
        w->fileNameBox()->setText(path);
        if (!qEnvironmentVariableIsEmpty("FINANCE_SCREENSHOTS")) {
            w->grab().save(qEnvironmentVariable("FINANCE_SCREENSHOTS") + "/frmToExcel.png");
        }
        rs.prompter.clear();
        output->trigger();
        QCOMPARE(rs.prompter.texts(), QStringList{});
        QTRY_VERIFY(w.isNull());
        QCOMPARE(rs.shell.opened, QStringList{path});

        const std::vector<QStringList> sheet = test::sheetTexts(path, "收入凭证附件列表");
        QCOMPARE(sheet.size(), size_t(7));
        QCOMPARE(sheet[0].value(0), QString("附件列表"));
        QCOMPARE(sheet[1].value(0), QString("票据本编号A001"));
        QCOMPARE(sheet[2].value(0), QString("打印日期：2011年03月05日"));
        QCOMPARE(sheet[3].value(0), QString("编号"));
        QCOMPARE(sheet[3].value(1), QString("金额"));
        QCOMPARE(sheet[4].value(1), QString("借方"));
        QCOMPARE(sheet[5].value(1), QString("10")); // the amount 10.00 is a number
        QCOMPARE(sheet[6].value(2), QString());     // column 2 and the ID column left out
        QCOMPARE(sheet[5].value(2), QString());
    }

    // A failed export keeps the window open with its settings and says why.
    void failureKeepsTheWindow()
    {
        test::ReportSession rs;
        QWidget caller;
        FlexGrid *grid = new FlexGrid(&caller);
        grid->setHeadings({"编号", "名称"});
        QPointer<ExportWindow> w = showExportWindow(rs.context(), *grid, "a/b", "标题", &caller);
        QTemporaryDir dir;
        w->fileNameBox()->setText(dir.filePath("x.xlsx"));
        w->openWorkbookBox()->setChecked(false);
        w->findChild<QAction *>("输出")->trigger();
        QCOMPARE(rs.prompter.texts().size(), 1);
        QVERIFY(rs.prompter.lastText().startsWith("输出到Execl失败: 工作表名称"));
        QVERIFY(w);
        QVERIFY(!QFile::exists(dir.filePath("x.xlsx")));
        QVERIFY(rs.shell.opened.isEmpty());
        w->findChild<QAction *>("退出")->trigger();
        QTRY_VERIFY(w.isNull());
    }

    // Every heading of the column choice is shown whole, whatever the list's
    // alignment: its text and the header's margins fit the column it gets.
    void headingsAreNotCut()
    {
        test::ReportSession rs;
        QWidget caller;
        FlexGrid *grid = new FlexGrid(&caller);
        const QStringList headings = {"01 增值税普通发票", "02 增值税专用发票（电子）", "金额",
                                      "编号"};
        grid->setHeadings(headings);
        // Lists leave most columns in the general alignment (as the receipt
        // types of the requisition summary); some align theirs.
        grid->setColAlignment(2, FlexGrid::RightCenter);
        grid->setColAlignment(3, FlexGrid::CenterCenter);
        caller.show();
        QPointer<ExportWindow> w = showExportWindow(rs.context(), *grid, "清单", "清单", &caller);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QHeaderView *header = w->columnChoice()->horizontalHeader();
        for (int c = 0; c < headings.size(); ++c) {
            QStyleOptionHeader opt;
            opt.initFrom(header);
            opt.rect = QRect(0, 0, header->sectionSize(c), header->height());
            opt.section = c;
            opt.text = headings[c];
            const QRect label =
                header->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, header);
            QVERIFY2(header->fontMetrics().horizontalAdvance(headings[c]) <= label.width(),
                     qPrintable(headings[c]));
        }
        w->findChild<QAction *>("退出")->trigger();
        QTRY_VERIFY(w.isNull());
    }

    // A name ending in .xls gets the package under .xlsx, the format written.
    void oldSuffixIsWrittenAsXlsx()
    {
        test::ReportSession rs;
        QWidget caller;
        FlexGrid *grid = new FlexGrid(&caller);
        grid->setHeadings({"编号", "名称"});
        grid->setDataRows({{"001", "收据"}});
        QPointer<ExportWindow> w = showExportWindow(rs.context(), *grid, "清单", "清单", &caller);
        QTemporaryDir dir;
        w->fileNameBox()->setText(dir.filePath("清单.xls"));
        w->findChild<QAction *>("输出")->trigger();
        QCOMPARE(rs.prompter.texts(), QStringList{});
        QTRY_VERIFY(w.isNull());
        QVERIFY(!QFile::exists(dir.filePath("清单.xls")));
        QCOMPARE(rs.shell.opened, QStringList{dir.filePath("清单.xlsx")});
        QCOMPARE(test::sheetTexts(dir.filePath("清单.xlsx"), "清单").at(4).value(1),
                 QString("收据"));
    }

    // Shown modal, the window holds its caller until it is closed; a grid
    // closed meanwhile is reported instead of exported.
    void modalUntilClosed()
    {
        test::ReportSession rs;
        QWidget caller;
        auto *grid = new FlexGrid(&caller);
        grid->setHeadings({"编号"});
        caller.show();
        QPointer<ExportWindow> w = ExportWindow::instance(rs.context(), &caller);
        w->configure(grid, "清单", "清单");
        w->fileNameBox()->setText("清单.xlsx");
        delete grid;
        QTimer::singleShot(0, w, [w] {
            w->findChild<QAction *>("输出")->trigger();
            w->findChild<QAction *>("退出")->trigger();
        });
        w->showFor(&caller, true);
        QVERIFY(w.isNull());
        QCOMPARE(rs.prompter.texts(), QStringList{"输出到Execl失败: 要输出的表格已经关闭"});
    }
};

FIN_QTEST_MAIN(ExportWindowTest)
#include "export_window_qtest.moc"
