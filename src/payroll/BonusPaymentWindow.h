#pragma once

#include "BonusHistory.h"
#include "BonusPayment.h"
#include "app/Session.h"
#include "app/WindowRegistry.h"

#include <QWidget>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QTreeWidget;

namespace fin {

class FlexGrid;

// The bonus payment window: approved unpaid bonus sheets to tick, the payment
// list per employee with the cards to pay to (typed cards may be stored for
// the next payout), the payout under a JF- number, and the payout history by
// payment date down to a sheet's names and a payout's roster.
class frm奖金财务处理 : public QWidget
{
public:
    frm奖金财务处理(Session &session, QWidget *parent);

    void Form_Load();
    void Form_Activate();
    void 获取未支付奖金单();
    // True, after its message, when a row of the list has no card number.
    bool 存在卡号为空();
    // True when a row's bank and card are not a stored card unchanged.
    bool 存在未保存卡号() const;
    // The statements that store the cards of those rows, with their values.
    std::vector<BoundStatement> 保存银行卡() const;

    void Check1_Click();
    void TreeView1_NodeCheck();
    void Command1_Click(); // 支付清单列表
    void Command2_Click(); // 已支付情况
    void Command3_Click(); // 支付确认
    void Command4_Click(); // 退出
    void MSFlexGrid1_Click();
    void Text2_Change();
    void Text2_KeyPress(int key);

    void Command7_Click(int index); // the calendar of a range box
    void MonthView1_DateClick(const QDate &date);
    void Command8_Click(); // 确定
    void Command9_Click(); // 返回
    void MSFlexGrid2_Click();
    void MSFlexGrid3_Click();
    void MSFlexGrid3_DblClick();
    void Command11_Click(); // closes the names panel
    void Command12_Click(); // 查看详细
    void Command13_Click(); // closes the roster panel

    QTreeWidget *sheetTree() const { return TreeView1; }
    FlexGrid *grid(int n) const { return m_grids[n]; }
    QLineEdit *cellEditor() const { return Text2; }
    const std::vector<BonusRow> &paymentRows() const { return m_rows; }

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // The print and workbook buttons, connected as slots.
    void Command5_Click();  // 打印清单
    void Command6_Click();  // 导出清单
    void Command14_Click(); // 导出 of the roster panel

private:
    void setNoList(bool withOutputButtons);
    void setListControls(bool enabled);
    QStringList tickedSheets() const;
    void openEditor();
    void placeNamesPanels();
    void setHistoryPanels(bool shown);
    // Fills history grid n and fits its columns to their texts.
    void fillHistoryGrid(int n, std::vector<QStringList> rows);

    Session &m_session;
    QTreeWidget *TreeView1 = nullptr;
    QCheckBox *Check1 = nullptr;
    QLabel *Label1[7] = {};
    QLabel *Label2 = nullptr;
    QPushButton *m_cmd[15] = {};
    QDateEdit *DTPicker1 = nullptr;
    QComboBox *Combo1 = nullptr;
    QLineEdit *Text1 = nullptr;
    QLineEdit *Text2 = nullptr;
    QLineEdit *Text3[2] = {};
    QPushButton *Command7[2] = {};
    QCalendarWidget *MonthView1 = nullptr;
    QWidget *Picture2 = nullptr;
    QWidget *Picture3 = nullptr;
    QWidget *Picture4 = nullptr;
    QWidget *Picture5 = nullptr;
    QWidget *Picture6 = nullptr;
    QWidget *m_treePage = nullptr;
    QWidget *m_listButtons = nullptr;
    QStackedLayout *m_leftStack = nullptr;
    QStackedLayout *m_rightStack = nullptr;
    QStackedLayout *m_barStack = nullptr;
    FlexGrid *m_grids[6] = {}; // MSFlexGrid1 .. MSFlexGrid5
    int m_calendarFor = 0;     // MonthView1.Tag

    // The payment list: one row per grid data row, in grid order, with the
    // bank and card as typed; the sheets it was built from.
    std::vector<BonusRow> m_rows;
    QStringList m_builtFrom;
    // The roster panel's lines, as MSFlexGrid5 shows them.
    std::vector<BonusSheetLineRow> m_roster;
    // The save dialog's file name, offered again by either export.
    QString m_lastWorkbook;
};

void registerBonusWindows(WindowRegistry &registry);

} // namespace fin
