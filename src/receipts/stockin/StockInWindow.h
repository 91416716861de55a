#pragma once

#include "app/Session.h"
#include "receipts/stockin/StockIn.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

class BookEditPanel;
class BookListGrid;
class BookQueryPanel;

// 票据入库: a receipt manager takes receipt books of his group into stock, lists,
// edits and deletes them, issues a tax-controlled book at once to its machine's
// department, and opens the batch dialog and a book's detail.
class StockInWindow : public QWidget
{
    Q_OBJECT

public:
    explicit StockInWindow(Session &session, QWidget *parent = nullptr);

    // The chosen group's 管理人ID (0 before a group is chosen).
    qint64 stockInGroupId() const { return m_groupId; }
    // The receipt types of the tree, by node index from 1 (index 0 unused).
    const std::vector<StockInType> &nodeTypes() const { return m_types; }
    // The text of status bar panel index (1 to 4).
    QString statusPanel(int index) const;

    // The handlers of the window's controls (connected in the constructor).
    void loadGroups();
    void chooseGroup();
    void chooseType(QTreeWidgetItem *node);
    void toggleNewBook();
    void saveBook();
    void issueToMachineDepartment();
    void deleteBook();
    void exitWindow();
    void openBatchStockIn();
    void showQueryPanel();
    void exportList();
    void listBooks();
    void showClickedBook();
    void releaseWheel();
    void showBookDetail();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void load();
    bool newMode() const;
    QTreeWidgetItem *selectedTypeNode() const;
    const StockInType *typeOfNode(const QTreeWidgetItem *node) const;
    BookEntry entryFromPanel() const;
    void focusField(BookField field);
    void setStatus(const QString &text);
    int rowOfShownBook() const;
    void fillMachineLists(const std::vector<StockInMachine> &machines);

    Session &m_session;
    StockIn m_logic;
    qint64 m_groupId = 0;
    std::vector<StockInType> m_types; // by node index from 1

    QComboBox *m_groupList = nullptr;
    QTreeWidget *m_typeTree = nullptr;
    BookListGrid *m_bookGrid = nullptr;
    BookEditPanel *m_bookPanel = nullptr;
    QPushButton *m_addBook = nullptr;
    QPushButton *m_saveBook = nullptr;
    QPushButton *m_deleteBook = nullptr;
    QPushButton *m_exit = nullptr;
    QPushButton *m_batchStockIn = nullptr;
    QPushButton *m_openQuery = nullptr;
    QPushButton *m_exportList = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QLabel *m_panels[5] = {}; // 1 to 4
    BookQueryPanel *m_queryPanel = nullptr;
};

} // namespace fin
