#pragma once

#include <QGroupBox>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace fin {

class Prompter;
class RequisitionDesk;

// 票据查询 of the requisition window: who holds a receipt or a book of the
// group chosen in the window when 查询确定 is pressed, by receipt number or by
// book number, from its latest requisition.
class HolderLookupPanel : public QGroupBox
{
    Q_OBJECT

public:
    // group: the group the window has chosen now.
    HolderLookupPanel(RequisitionDesk &desk, Prompter &prompter, std::function<int()> group,
                      QWidget *parent);

    // Shows the panel at geometry, asking by receipt number with nothing typed
    // and nothing found.
    void open(const QRect &geometry);

    void askByReceipt();
    void askByBook();
    void lookUp();

private:
    void clearFound();

    RequisitionDesk &m_desk;
    Prompter &m_prompter;
    std::function<int()> m_group;

    QRadioButton *m_byReceipt = nullptr;
    QRadioButton *m_byBook = nullptr;
    QLabel *m_numberLabel = nullptr;
    QLineEdit *m_numberBox = nullptr;
    QPushButton *m_lookUp = nullptr;
    QPushButton *m_close = nullptr;
    QLabel *m_department = nullptr;
    QLabel *m_recipient = nullptr;
    QLabel *m_date = nullptr;
};

} // namespace fin
