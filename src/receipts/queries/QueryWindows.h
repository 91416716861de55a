#pragma once

#include "ReceiptQueries.h"
#include "app/Session.h"
#include "app/WindowRegistry.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

class FlexGrid;

// No Q_OBJECT: moc cannot read the Chinese class names; handlers are plain
// members connected with lambdas.

// 管理处现有票据查询: the books a chosen department holds now.
class frm管理处现有票据查询 : public QWidget
{
public:
    frm管理处现有票据查询(Session &session, QWidget *parent = nullptr);

    void Form_Load();
    void Combo1_Click();
    void Command1_Click();
    void Command3_Click();

private:
    Session &m_session;
    ReceiptQueries m_queries;
    QComboBox *Combo1 = nullptr;
    FlexGrid *MSFlexGrid2 = nullptr;
};

// 票据使用查询: the type, state, drawing departments and issue of one receipt.
class frm票据使用查询 : public QWidget
{
public:
    frm票据使用查询(Session &session, QWidget *parent = nullptr);

    void Command1_Click();
    void Command2_Click();
    // The result as the look-up wrote it, lines ending in CR LF.
    const QString &resultText() const { return m_text; }

private:
    void showResult(const QString &text);

    Session &m_session;
    ReceiptQueries m_queries;
    QString m_text;
    QLineEdit *Text1 = nullptr;
    QLineEdit *Text2 = nullptr;
    QPlainTextEdit *Text3 = nullptr;
};

// 票据库存情况统计: books by state and receipt type, deregistered ones left out.
class frm票据库存情况统计 : public QWidget
{
public:
    frm票据库存情况统计(Session &session, QWidget *parent = nullptr);

    void Form_Load();
    void Form_Activate();
    void Command4_Click();
    void Command6_Click();
    void Command3_Click();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void BuildReceiptTypeColumns();

    Session &m_session;
    ReceiptQueries m_queries;
    QStringList m_typeCodes; // the type columns' codes, left to right
    FlexGrid *MSFlexGrid1 = nullptr;
};

// 部门票据领用汇总: the books each ticked department holds by ticked type.
class frm部门票据领用汇总 : public QWidget
{
public:
    frm部门票据领用汇总(Session &session, QWidget *parent = nullptr);

    void Form_Load();
    void Form_Activate();
    void Check1_Click();
    void Check2_Click();
    void Command4_Click();
    void Command6_Click();
    void Command3_Click();

private:
    void RebuildDepartmentTree();
    void LoadReceiptTypeTree();
    // A node ticked or cleared by hand gives its state to all its descendants.
    void nodeCheck(QTreeWidgetItem *node);

    Session &m_session;
    ReceiptQueries m_queries;
    bool m_settingTicks = false;
    QCheckBox *Check1 = nullptr;
    QCheckBox *Check2 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QTreeWidget *TreeView2 = nullptr;
    FlexGrid *MSFlexGrid1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *Panel[7] = {};
};

// Registers the four windows under their menu entries 管理处现有票据查询,
// 票据使用情况, 票据库存情况统计 and 部门票据领用汇总 (hourglass while loading).
void registerReceiptQueryWindows(WindowRegistry &registry);

} // namespace fin
