#pragma once

#include "StockIn.h"
#include "app/Session.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

class FlexGrid;

// 票据入库: a receipt manager takes receipt books of his group into stock, lists,
// edits and deletes them, issues a tax-controlled book at once to its machine's
// department, and opens the batch dialog and a book's detail.
// No Q_OBJECT: moc cannot read the Chinese class name; the handlers are
// connected through member pointers and lambdas, which need no meta-object.
class frm票据入库 : public QWidget
{
public:
    explicit frm票据入库(Session &session, QWidget *parent = nullptr);

    // The chosen group's 管理人ID (0 before a group is chosen).
    qint64 StockInGroupId() const { return m_groupId; }
    // The receipt types of the tree, by node index from 1 (index 0 unused).
    const std::vector<StockInType> &nodeTypes() const { return m_types; }
    // The text of status bar panel index (1 to 4).
    QString statusPanel(int index) const;

    // Handlers of the controls' events (connected in the constructor).
    void Form_Load();
    void Form_Activate();
    void 获取管理人ID();
    void Combo4_Click();
    void TreeView1_NodeClick(QTreeWidgetItem *node);
    // A key typed into the start (Text3) or end (Text4) box; false discards it.
    bool Text3_KeyPress(int key, const QString &text);
    bool Text4_KeyPress(int key, const QString &text);
    void Text2_LostFocus();
    void Text3_LostFocus();
    void Command1_Click();
    void SaveBook();
    void 领用处理();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Command7_Click();
    void Command8_Click();
    void Command9_Click();
    void BookListQuery();
    void MSFlexGrid1_Click();
    void MSFlexGrid1_LostFocus();
    void 查询();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    QWidget *buildQueryPanel();
    void ProposeEndNumber();
    bool numberKey(QWidget *next, int key, const QString &text);
    // The edit panel's machine list as the type needs it.
    void machineListFor(const StockInType &type);
    bool newMode() const;
    QTreeWidgetItem *selectedTypeNode() const;
    const StockInType *typeOfNode(const QTreeWidgetItem *node) const;
    BookEntry entryFromPanel() const;
    void focusField(BookField field);
    void widenColumns(const QStringList &cells);
    void writeRow(int row, const BookListRow &book, int rowNumber);
    void setStatus(const QString &text);
    int rowOfShownBook() const;
    void fillMachineLists(const std::vector<StockInMachine> &machines);

    Session &m_session;
    StockIn m_logic;
    qint64 m_groupId = 0;
    std::vector<StockInType> m_types; // TypeCodeByNode, CopiesByNode, FaceValueByNode

    QComboBox *Combo4 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    FlexGrid *MSFlexGrid1 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QComboBox *Combo2 = nullptr;
    QLineEdit *Text1 = nullptr;
    QCheckBox *Check1 = nullptr;
    QLineEdit *Text2 = nullptr;
    QLineEdit *Text3 = nullptr;
    QLineEdit *Text4 = nullptr;
    QDateEdit *dtDate = nullptr;
    QLineEdit *Text5 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command3 = nullptr;
    QPushButton *Command4 = nullptr;
    QPushButton *Command5 = nullptr;
    QPushButton *Command7 = nullptr;
    QPushButton *Command9 = nullptr;
    QStatusBar *StatusBar2 = nullptr;
    QLabel *m_panels[5] = {};

    QFrame *Picture1 = nullptr;
    QLabel *Label1_16 = nullptr;
    QCheckBox *Check2[5] = {};
    QDateEdit *DTPicker1 = nullptr;
    QDateEdit *DTPicker2 = nullptr;
    QComboBox *Combo1 = nullptr;
    QLineEdit *Text6 = nullptr;
    QLineEdit *Text7 = nullptr;
    QLineEdit *Text8 = nullptr;
    QComboBox *Combo3 = nullptr;
    QRadioButton *Option1[4] = {};
    QPushButton *Command6 = nullptr;
    QPushButton *Command8 = nullptr;
};

} // namespace fin
