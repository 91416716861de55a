#pragma once

#include <QGroupBox>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace fin {

class Prompter;
class RequisitionDesk;

// 票据查询 of the requisition window: who holds a receipt or a book of the
// group, by receipt number or by book number, from its latest requisition.
class HolderLookupPanel : public QGroupBox
{
    Q_OBJECT

public:
    HolderLookupPanel(RequisitionDesk &desk, Prompter &prompter, QWidget *parent);

    // Shows the panel at geometry for the group, asking by receipt number with
    // nothing typed and nothing found.
    void open(int groupId, const QRect &geometry);

    void askByReceipt();
    void askByBook();
    void lookUp();

private:
    void clearFound();

    RequisitionDesk &m_desk;
    Prompter &m_prompter;
    int m_groupId = 0;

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
