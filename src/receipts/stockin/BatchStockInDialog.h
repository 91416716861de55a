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
// The opener gives the group's 管理人ID as its tag and shows the dialog modally;
// it fills its lists when it is shown.
class BatchStockInDialog : public QDialog
{
    Q_OBJECT

public:
    explicit BatchStockInDialog(Session &session, QWidget *parent = nullptr);

    QString groupTag() const { return m_groupTag; }
    void setGroupTag(const QString &tag) { m_groupTag = tag; }
    // The receipt type chosen when the lists are filled (by its code).
    void setChosenType(const QString &code) { m_chosenType = code; }

    // Called after a batch was written.
    std::function<void()> onSaved;

    // False when a check failed (its message has been shown).
    bool checkBookNumbers();
    void generateBooks();

    // The handlers of the dialog's controls (connected in the constructor).
    void fillLists();
    void chooseType(int index);
    void chooseNumberingRule(int index);
    void proposeLastReceipt();
    void saveBatch();
    void cancel();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void setControlTabOrder();
    void connectControls();
    BatchEntries entries() const;
    QWidget *fieldWidget(BatchField field) const;
    void showProgress(qint64 done);

    Session &m_session;
    BatchStockInBooks m_books;
    QString m_groupTag;
    QString m_groupText;              // the group's 管理人ID as read from the tag
    QString m_chosenType;             // the code of the type to choose, if any
    std::vector<StockInType> m_types; // by type list item index
    BatchNumbers m_checked;           // the numbers the last passed check built
    qint64 m_progressScale = 1;

    QGroupBox *m_frame = nullptr;
    QComboBox *m_typeList = nullptr;
    QComboBox *m_machineList = nullptr;
    QLineEdit *m_bookPrefix = nullptr;
    QRadioButton *m_numberingRules[2] = {}; // by serial, by the first receipt
    QLabel *m_firstSerialLabel = nullptr;
    QLabel *m_serialPatternLabel = nullptr;
    QLineEdit *m_firstSerial = nullptr;
    QLineEdit *m_serialPattern = nullptr;
    QLineEdit *m_copies = nullptr;
    QLineEdit *m_firstReceipt = nullptr;
    QLineEdit *m_bookCount = nullptr;
    QLineEdit *m_lastReceipt = nullptr;
    QDateEdit *m_date = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_progressText = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace fin
