#pragma once

#include "SlipBrowser.h"
#include "app/Session.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace fin {

class FlexGrid;

// The browser of payment confirmation slips: find slips, see their lines, write
// a slip's bank file again, print a line's voucher, export the lines.
class frm报销支付确认单 : public QWidget
{
public:
    frm报销支付确认单(Session &session, QWidget *parent);
    ~frm报销支付确认单() override;

    // The confirmation window's preset: "现金", "支票" or "转账" ticks that method
    // and brings its grid to the front.
    void setTag(const QString &tag);

    void ShouNotesToList();
    void List1_Click();
    void Command1_Click(); // 打印支付确认单: the bank file again
    void Command2_Click(); // 刷新
    void Command4_Click(); // 打印支付凭证
    void Command5_Click(); // 导出支付凭证
    void Command3_Click(); // 退出
    void Form_Activate();

    QListWidget *slipList() const { return List1; }
    FlexGrid *grid(int i) const { return m_grids[i]; }
    QLabel *header(int i) const { return m_header[i]; }
    QRadioButton *methodOption(int i) const { return Option1[i]; }
    QCheckBox *filterCheck(int i) const { return Check1[i]; }
    QLineEdit *numberBox() const { return Text1; }

private:
    void buildControls();
    FlexGrid *gridOfMethod(const QString &method) const;
    bool guarded(const std::function<void()> &work);

    Session &m_session;
    QString m_tag;
    QListWidget *List1 = nullptr;
    std::array<QLabel *, 5> m_header{};
    std::array<FlexGrid *, 3> m_grids{}; // cash, online, cheque
    QStackedWidget *m_stack = nullptr;
    std::array<QRadioButton *, 4> Option1{};
    std::array<QCheckBox *, 3> Check1{};
    std::array<QDateEdit *, 2> DTPicker1{};
    QComboBox *Combo1 = nullptr;
    QLineEdit *Text1 = nullptr;
};

} // namespace fin
