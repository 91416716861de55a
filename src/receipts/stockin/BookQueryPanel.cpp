/*
 * Builds the floating query panel: five condition checkboxes, each beside its inputs, a column of
 * four order options, and the 查询确定 and 关闭 buttons. The panel starts hidden and the owner shows it;
 * 查询确定 emits queryRequested before hiding, so a directly connected slot reads conditions() while
 * the panel is still up. conditions() only copies what the controls hold and checks nothing; the
 * type is left for the window to fill in.
 */
#include "receipts/stockin/BookQueryPanel.h"

#include "app/Controls.h"
#include "receipts/stockin/StockInControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace fin {

namespace {

const QString kTypeCaption = QStringLiteral("查询票据类型：");

} // namespace

BookQueryPanel::BookQueryPanel(const QDate &today, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("Picture1"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    auto *box = named(new QGroupBox(QStringLiteral("票据查询条件")), QStringLiteral("Frame2"));
    m_typeCaption = named(new QLabel(kTypeCaption), QStringLiteral("Label1(16)"));
    // Pointers to the members let one loop create the five checks in display order, named
    // Check2(0) to Check2(4).
    QCheckBox **checks[] = {&m_byDate, &m_byMachine, &m_byRange, &m_byReceipt, &m_byState};
    const QStringList checkTexts = {QStringLiteral("按入库时间"), QStringLiteral("按税控机"),
                                    QStringLiteral("按票据号码范围"), QStringLiteral("按票据号码"),
                                    QStringLiteral("按票据本状态")};
    for (int i = 0; i < 5; ++i) {
        *checks[i] = named(new QCheckBox(checkTexts[i]), QStringLiteral("Check2(%1)").arg(i));
    }
    m_from = newDateBox(nullptr, QStringLiteral("DTPicker1"), today);
    m_from->setMinimumWidth(120);
    m_to = newDateBox(nullptr, QStringLiteral("DTPicker2"), today);
    m_to->setMinimumWidth(120);
    m_machine = named(new QComboBox, QStringLiteral("Combo1"));
    m_rangeStart = named(new QLineEdit, QStringLiteral("Text6"));
    m_rangeEnd = named(new QLineEdit, QStringLiteral("Text7"));
    m_receiptNumber = named(new QLineEdit, QStringLiteral("Text8"));
    m_state = named(new QComboBox, QStringLiteral("Combo3"));
    m_state->addItems({QStringLiteral("在库"), QStringLiteral("领用"), QStringLiteral("核销"),
                       QStringLiteral("税务注销")});
    // No state is chosen at first, so ticking the state condition without choosing one yields an
    // empty stateText.
    m_state->setCurrentIndex(-1);

    auto *grid = new QGridLayout(box);
    grid->addWidget(m_typeCaption, 0, 0, 1, 4);
    grid->addWidget(m_byDate, 1, 0);
    grid->addWidget(m_from, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("至")), 1, 2, Qt::AlignCenter);
    grid->addWidget(m_to, 1, 3);
    grid->addWidget(m_byMachine, 2, 0);
    grid->addWidget(m_machine, 2, 1, 1, 3);
    grid->addWidget(m_byRange, 3, 0);
    grid->addWidget(captionFor(QStringLiteral("起始号码"), m_rangeStart), 3, 1);
    grid->addWidget(m_rangeStart, 3, 2, 1, 2);
    grid->addWidget(captionFor(QStringLiteral("终止号码"), m_rangeEnd), 4, 1);
    grid->addWidget(m_rangeEnd, 4, 2, 1, 2);
    grid->addWidget(m_byReceipt, 5, 0);
    grid->addWidget(captionFor(QStringLiteral("票据号码"), m_receiptNumber), 5, 1);
    grid->addWidget(m_receiptNumber, 5, 2, 1, 2);
    grid->addWidget(m_byState, 6, 0);
    grid->addWidget(m_state, 6, 1, 1, 3);

    auto *order = named(new QGroupBox(QStringLiteral("排序")), QStringLiteral("Frame3"));
    auto *orderLayout = new QVBoxLayout(order);
    const QStringList orders = {QStringLiteral("按票据本编号"), QStringLiteral("按入库时间"),
                                QStringLiteral("按领用时间"), QStringLiteral("按核销时间")};
    for (int i = 0; i < 4; ++i) {
        m_orders[i] = named(new QRadioButton(orders[i]), QStringLiteral("Option1(%1)").arg(i));
        orderLayout->addWidget(m_orders[i]);
    }
    m_orders[0]->setChecked(true);
    orderLayout->addStretch(1);

    m_run = named(new QPushButton(QStringLiteral("查询确定")), QStringLiteral("Command6"));
    m_close = named(new QPushButton(QStringLiteral("关闭")), QStringLiteral("Command8"));
    auto *side = new QVBoxLayout;
    side->addWidget(order, 1);
    side->addWidget(m_run);
    side->addWidget(m_close);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(box, 1);
    layout->addLayout(side);
    // At least 560 pixels wide, however narrow its contents.
    resize(sizeHint().expandedTo(QSize(560, 0)));
    hide();

    // emit runs directly connected slots before hide() is reached.
    connect(m_run, &QPushButton::clicked, this, [this] {
        emit queryRequested();
        hide();
    });
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);
}

BookQuery BookQueryPanel::conditions() const
{
    BookQuery q;
    q.byDate = m_byDate->isChecked();
    q.from = m_from->date();
    q.to = m_to->date();
    q.byMachine = m_byMachine->isChecked();
    q.machineText = m_machine->currentText();
    q.byRange = m_byRange->isChecked();
    q.rangeStart = m_rangeStart->text();
    q.rangeEnd = m_rangeEnd->text();
    q.byReceipt = m_byReceipt->isChecked();
    q.receiptNumber = m_receiptNumber->text();
    q.byState = m_byState->isChecked();
    q.stateText = m_state->currentText();
    // The four options share one group box and are therefore mutually exclusive, with option 0
    // checked at start, so one index is found and it maps to BookQuery::Order by position.
    for (int i = 0; i < 4; ++i) {
        if (m_orders[i]->isChecked()) {
            q.order = static_cast<BookQuery::Order>(i);
        }
    }
    return q;
}

void BookQueryPanel::showType(const QString &nodeText)
{
    // The caption is rebuilt from the fixed prefix each time, so earlier type names do not pile
    // up.
    m_typeCaption->setText(kTypeCaption + nodeText);
}

void BookQueryPanel::setMachines(const std::vector<StockInMachine> &machines)
{
    // Unlike the book panel's list there is no "[无]" item, and no machine is chosen, so an
    // unticked or unset machine condition gives an empty machineText.
    m_machine->clear();
    for (const StockInMachine &m : machines) {
        m_machine->addItem(m.itemText());
    }
    m_machine->setCurrentIndex(-1);
}

} // namespace fin
