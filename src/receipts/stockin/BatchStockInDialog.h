#pragma once

#include "app/Session.h"
#include "receipts/stockin/BatchStockIn.h"
#include "receipts/stockin/StockInLists.h"

#include <QDialog>

#include <functional>
#include <vector>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QShowEvent;

namespace fin {

// 批量生成票据: takes a run of receipt books of one type into a group's stock.
// The opener puts the group's 管理人ID into Frame1's Tag and shows the dialog
// modally; it fills its lists when it is shown.
// No Q_OBJECT: moc cannot read the Chinese class name; the handlers are
// connected through member pointers, which need no meta-object.
class frm批量生成票据 : public QDialog
{
public:
    explicit frm批量生成票据(Session &session, QWidget *parent = nullptr);

    QString Frame1Tag() const { return m_frameTag; }
    void setFrame1Tag(const QString &tag) { m_frameTag = tag; }

    // Called after a batch was written.
    std::function<void()> onSaved;

    // True when a check failed (its message has been shown).
    bool 票据编号核对();
    void GenerateBooks();

    void Form_Load();
    void Form_Activate();
    void Combo1_Click(int index);
    void Option1_Click(int index);
    void Text5_Change();
    void Command2_Click();
    void Command4_Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    BatchEntries entries() const;
    QWidget *fieldWidget(BatchField field) const;
    void showProgress(qint64 done);

    Session &m_session;
    BatchStockInBooks m_books;
    QString m_frameTag;
    QString m_groupText;              // the group's 管理人ID as read from the Tag
    std::vector<StockInType> m_types; // by Combo1 item index
    BatchNumbers m_checked;           // the numbers the last passed check built
    qint64 m_progressScale = 1;

    QGroupBox *Frame1 = nullptr;
    QComboBox *Combo1 = nullptr;
    QComboBox *Combo2 = nullptr;
    QLineEdit *Text6 = nullptr;
    QRadioButton *Option1[2] = {};
    QLabel *Label1[2] = {}; // 票据本起始编号, 格式
    QLineEdit *Text1[2] = {};
    QLineEdit *Text2 = nullptr;
    QLineEdit *Text4 = nullptr;
    QLineEdit *Text5 = nullptr;
    QLineEdit *Text3 = nullptr;
    QDateEdit *dtDate = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command4 = nullptr;
};

} // namespace fin
