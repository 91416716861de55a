/*
 * Builds a hidden group box that answers who received a receipt or a receipt book. Two radio
 * buttons pick the kind of number, the line edit takes it, and the look-up button asks the
 * RequisitionDesk for the holder and fills three labels with the department, the recipient and the
 * date. open() places and shows the panel and resets it to asking by receipt number. The close
 * button only hides the panel, so the typed number and the found labels stay until the next
 * open(). The look-up itself runs inside guarded() with the prompter.
 */
#include "HolderLookupPanel.h"

#include "Requisition.h"
#include "app/Controls.h"
#include "app/WindowUtils.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace fin {

// group is stored, not called, so the group id is read again at each look-up rather than fixed
// when the panel is built.
HolderLookupPanel::HolderLookupPanel(RequisitionDesk &desk, Prompter &prompter,
                                     std::function<int()> group, QWidget *parent)
    : QGroupBox(parent)
    , m_desk(desk)
    , m_prompter(prompter)
    , m_group(std::move(group))
{
    setObjectName(QStringLiteral("Frame2"));
    setTitle(QStringLiteral("票据查询"));
    setAutoFillBackground(true);
    auto *way = newControl<QGroupBox>(this, QStringLiteral("Frame3"), {10, 22, 220, 110});
    way->setTitle(QStringLiteral("查询方式："));
    m_byReceipt = newControl<QRadioButton>(way, QStringLiteral("Option2"), {12, 26, 190, 26},
                                           QStringLiteral("按票据查询"));
    m_byBook = newControl<QRadioButton>(way, QStringLiteral("Option3"), {12, 62, 190, 26},
                                        QStringLiteral("按票据本查询"));
    m_numberLabel = newControl<QLabel>(this, QStringLiteral("Label6"), {244, 34, 80, 22},
                                       QStringLiteral("票据编号"));
    m_numberBox = newControl<QLineEdit>(this, QStringLiteral("Text4"), {326, 32, 180, 26});
    m_lookUp = newControl<QPushButton>(this, QStringLiteral("Command10"), {244, 82, 110, 32},
                                       QStringLiteral("查询确定"));
    m_close = newControl<QPushButton>(this, QStringLiteral("Command11"), {396, 82, 110, 32},
                                      QStringLiteral("关闭"));
    auto *found = newControl<QGroupBox>(this, QStringLiteral("Frame4"), {520, 22, 430, 110});
    found->setTitle(QStringLiteral("领用信息显示"));
    newControl<QLabel>(found, QStringLiteral("Label18"), {12, 24, 80, 22},
                       QStringLiteral("领用部门："));
    newControl<QLabel>(found, QStringLiteral("Label19"), {12, 50, 80, 22},
                       QStringLiteral("领用人："));
    newControl<QLabel>(found, QStringLiteral("Label20"), {12, 76, 80, 22},
                       QStringLiteral("领用时间："));
    m_department = newControl<QLabel>(found, QStringLiteral("Label7"), {96, 24, 320, 22});
    m_recipient = newControl<QLabel>(found, QStringLiteral("Label8"), {96, 50, 320, 22});
    m_date = newControl<QLabel>(found, QStringLiteral("Label9"), {96, 76, 320, 22});
    // The panel starts hidden; only open() shows it.
    hide();

    connect(m_byReceipt, &QRadioButton::clicked, this, &HolderLookupPanel::askByReceipt);
    connect(m_byBook, &QRadioButton::clicked, this, &HolderLookupPanel::askByBook);
    connect(m_lookUp, &QPushButton::clicked, this, &HolderLookupPanel::lookUp);
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);
}

void HolderLookupPanel::open(const QRect &geometry)
{
    setGeometry(geometry);
    show();
    raise();
    // setChecked does not emit clicked, so askByReceipt does not run here; that is why the label
    // is reset by hand on the next line.
    m_byReceipt->setChecked(true);
    m_numberLabel->setText(QStringLiteral("票据编号"));
    m_numberBox->clear();
    clearFound();
}

void HolderLookupPanel::clearFound()
{
    m_department->clear();
    m_recipient->clear();
    m_date->clear();
}

void HolderLookupPanel::askByReceipt()
{
    m_numberLabel->setText(QStringLiteral("票据编号"));
    m_numberBox->selectAll();
    m_numberBox->setFocus();
}

void HolderLookupPanel::askByBook()
{
    m_numberLabel->setText(QStringLiteral("票据簿编号"));
    m_numberBox->selectAll();
    m_numberBox->setFocus();
}

void HolderLookupPanel::lookUp()
{
    const QString text = m_numberBox->text();
    // An empty box returns without touching the shown result, so the previous holder stays
    // visible.
    if (text.isEmpty()) {
        return;
    }
    // The group may have changed while the panel stood open.
    const int groupId = m_group();
    guarded(m_prompter, [&] {
        const auto found = m_byReceipt->isChecked() ? m_desk.holderOfReceipt(groupId, text)
                                                    : m_desk.holderOfBook(groupId, text);
        // The labels are cleared only after the query has returned, so a query that fails leaves
        // the previous result; a number with no requisition ends with all three labels empty.
        clearFound();
        if (found) {
            m_department->setText(found->department);
            m_recipient->setText(found->recipient);
            // A requisition without a date leaves the time label empty rather than showing the
            // text of an invalid date.
            if (found->date.isValid()) {
                m_date->setText(found->date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            }
        }
    });
}

} // namespace fin
