#pragma once

#include <vector>

#include "TaxDeregistration.h"
#include "app/Session.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace fin {

class FlexGrid;

// 票据注销处理: written-off, returned books are reported to the tax office
// under a numbered deregistration record.
// No Q_OBJECT: moc cannot read the Chinese class name.
class frm票据税务注销处理 : public QWidget
{
public:
    enum Column {
        ColNumber = 0,
        ColTick = 1,
        ColBook = 2,
        ColType = 3,
        ColCopies = 6,
        ColRemark = 13,
        ColBookId = 14
    };

    explicit frm票据税务注销处理(Session &session, QWidget *parent = nullptr);

    qint64 proposedSerial() const { return m_serial; }

    void Form_Load();
    void Combo1_Click();
    // Toggles the row's tick; with Shift, Ctrl or Alt held ticks the rows after
    // the current row down to row.
    void MSFlexGrid1_Click(int row, Qt::KeyboardModifiers modifiers = {});
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void RefreshTaxDeregistrationList();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitColumns();
    void shareFreeWidth();
    void buildControls();
    void countTicks();
    bool guarded(const std::function<void()> &work);

    Session &m_session;
    TaxDeregistration m_deregistration;
    qint64 m_serial = 0; // the Tag of Text8
    int m_anchorRow = -1;
    // Widths (twips) that show the texts of columns 2 to Cols - 2 whole.
    std::vector<int> m_fitted;

    QComboBox *Combo1 = nullptr;
    FlexGrid *MSFlexGrid1 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QLineEdit *Text8 = nullptr;
    QDateEdit *DTPicker1 = nullptr;
    QLineEdit *Text1 = nullptr;
    QLineEdit *Text2 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command3 = nullptr;
    QPushButton *Command4 = nullptr;
    QStatusBar *StatusBar2 = nullptr;
};

} // namespace fin
