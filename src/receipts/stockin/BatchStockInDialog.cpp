/*
 * Dialog that collects a batch of receipt books and writes it through BatchStockInBooks. Showing
 * it loads the group's receipt types and the machines in use today. Picking a type fills the
 * copies and a proposed first serial, and typing the book count proposes the last receipt number.
 * 确定 builds BatchEntries from the boxes and checks them with checkBatchEntries and
 * existingBookNumbers, keeping the result in m_checked. It then posts a BatchStockIn while the
 * progress bar follows each written part, and a message reports the outcome.
 */
#include "receipts/stockin/BatchStockInDialog.h"

#include "app/Controls.h"
#include "app/WindowUtils.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

#include <climits>

namespace fin {

namespace {

// The first machine entry, meaning no machine. entries and generateBooks compare the current text
// against it.
const QString kNoMachine = QStringLiteral("[无]");

} // namespace

BatchStockInDialog::BatchStockInDialog(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_books(session.db())
{
    setObjectName(QStringLiteral("frm批量生成票据"));
    setWindowTitle(QStringLiteral("批量生成票据"));
    setFixedSize(560, 452);
    buildControls();
    // The stock-in date starts at the session clock's today.
    m_date->setDate(m_session.clock().today());
}

void BatchStockInDialog::buildControls()
{
    m_frame = newControl<QGroupBox>(this, QStringLiteral("Frame1"), {10, 6, 540, 436});
    auto label = [&](const QString &name, const QRect &r, const QString &text) {
        return newControl<QLabel>(m_frame, name, r, text);
    };
    label(QStringLiteral("Label3"), {16, 26, 90, 24}, QStringLiteral("票据类型"));
    m_typeList = newControl<QComboBox>(m_frame, QStringLiteral("Combo1"), {110, 24, 150, 26});
    label(QStringLiteral("Label4"), {284, 26, 70, 24}, QStringLiteral("税控机"));
    m_machineList = newControl<QComboBox>(m_frame, QStringLiteral("Combo2"), {370, 24, 150, 26});

    label(QStringLiteral("Label5"), {16, 62, 90, 24}, QStringLiteral("票据本编号字"));
    m_bookPrefix = newControl<QLineEdit>(m_frame, QStringLiteral("Text6"), {110, 60, 150, 26});

    // Neither rule starts checked, so saving fails until the clerk picks one.
    m_numberingRules[0] = newControl<QRadioButton>(
        m_frame, QStringLiteral("Option1(0)"), {16, 98, 150, 24}, QStringLiteral("按流水号生成"));
    m_numberingRules[1] =
        newControl<QRadioButton>(m_frame, QStringLiteral("Option1(1)"), {196, 98, 300, 24},
                                 QStringLiteral("按每本首张票据编号为编号"));
    auto *help1 = label(QStringLiteral("Label6"), {16, 124, 510, 22},
                        QStringLiteral("如果选择按每本首张票据编号为票据本编号，系统会自动用首张"
                                       "编号来编号"));
    m_firstSerialLabel =
        label(QStringLiteral("Label1(0)"), {16, 156, 110, 24}, QStringLiteral("票据本起始编号"));
    m_firstSerial = newControl<QLineEdit>(m_frame, QStringLiteral("Text1(0)"), {130, 154, 130, 26});
    m_serialPatternLabel =
        label(QStringLiteral("Label1(1)"), {284, 156, 70, 24}, QStringLiteral("格式"));
    m_serialPattern =
        newControl<QLineEdit>(m_frame, QStringLiteral("Text1(1)"), {370, 154, 150, 26});
    m_serialPattern->setText(QStringLiteral("00000000"));
    auto *help2 = label(QStringLiteral("Label7"), {16, 184, 510, 22},
                        QStringLiteral("说明：如票选择按流水号生成，系统将按输入的票据本起始编号开"
                                       "始逐一编号。"));
    for (QLabel *help : {help1, help2}) {
        help->setStyleSheet(QStringLiteral("color: #0000c0"));
    }

    label(QStringLiteral("Label8"), {16, 220, 90, 24}, QStringLiteral("每本份数"));
    m_copies = newControl<QLineEdit>(m_frame, QStringLiteral("Text2"), {110, 218, 150, 26});
    label(QStringLiteral("Label9"), {284, 220, 80, 24}, QStringLiteral("入库时间"));
    m_date = newDateBox(m_frame, QStringLiteral("dtDate"), {370, 218, 150, 26});

    label(QStringLiteral("Label10"), {16, 256, 90, 24}, QStringLiteral("票据起始号码"));
    m_firstReceipt = newControl<QLineEdit>(m_frame, QStringLiteral("Text4"), {110, 254, 150, 26});
    label(QStringLiteral("Label11"), {284, 256, 80, 24}, QStringLiteral("本数"));
    m_bookCount = newControl<QLineEdit>(m_frame, QStringLiteral("Text5"), {370, 254, 150, 26});
    label(QStringLiteral("Label12"), {16, 292, 90, 24}, QStringLiteral("票据终止号码"));
    m_lastReceipt = newControl<QLineEdit>(m_frame, QStringLiteral("Text3"), {110, 290, 150, 26});

    m_progressText = label(QStringLiteral("Label2"), {16, 330, 504, 22}, QStringLiteral("进度："));
    m_progressBar =
        newControl<QProgressBar>(m_frame, QStringLiteral("ProgressBar1"), {16, 354, 504, 18});
    // A range of 0..1 at value 0 shows an empty bar until generateBooks sets the real range.
    m_progressBar->setRange(0, 1);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);

    m_save = newControl<QPushButton>(m_frame, QStringLiteral("Command2"), {324, 390, 90, 30},
                                     QStringLiteral("确定"));
    m_cancel = newControl<QPushButton>(m_frame, QStringLiteral("Command4"), {430, 390, 90, 30},
                                       QStringLiteral("取消"));
    // Neither button becomes the dialog's default, so Enter in a box does not trigger saving or
    // cancelling.
    m_save->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    setControlTabOrder();
    connectControls();
}

// The type and the machine first, then the numbering, then the figures.
void BatchStockInDialog::setControlTabOrder()
{
    QWidget *order[] = {m_typeList,
                        m_machineList,
                        m_bookPrefix,
                        m_numberingRules[0],
                        m_numberingRules[1],
                        m_firstSerial,
                        m_serialPattern,
                        m_copies,
                        m_date,
                        m_firstReceipt,
                        m_bookCount,
                        m_lastReceipt,
                        m_save,
                        m_cancel};
    // Each widget is chained to the next, so Tab walks from the type list through to 取消.
    for (size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

void BatchStockInDialog::connectControls()
{
    // activated fires only on the clerk's choice, not on setCurrentIndex, so fillLists calls
    // chooseType itself.
    connect(m_typeList, &QComboBox::activated, this, &BatchStockInDialog::chooseType);
    for (int i = 0; i < 2; ++i) {
        connect(m_numberingRules[i], &QRadioButton::clicked, this,
                [this, i] { chooseNumberingRule(i); });
    }
    // Only the book count triggers the proposal. Editing the copies or the first number afterwards
    // changes nothing until the count is typed again.
    connect(m_bookCount, &QLineEdit::textChanged, this, &BatchStockInDialog::proposeLastReceipt);
    connect(m_save, &QPushButton::clicked, this, &BatchStockInDialog::saveBatch);
    connect(m_cancel, &QPushButton::clicked, this, &BatchStockInDialog::cancel);
}

void BatchStockInDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only shows the program requests refill the lists. A spontaneous show from the window system,
    // such as restoring, keeps what the clerk chose.
    if (!event->spontaneous()) {
        fillLists();
    }
}

void BatchStockInDialog::fillLists()
{
    guarded(m_session.prompter(), [&] {
        // The group comes from m_groupTag. Trimmed text that is not a number gives group 0.
        m_groupText = m_groupTag;
        const int groupId = m_groupText.trimmed().toInt();
        m_typeList->clear();
        m_types = groupReceiptTypes(m_session.db(), groupId);
        for (const StockInType &t : m_types) {
            // Each type's tax-controlled flag is stored as item data, which entries reads back.
            m_typeList->addItem(t.name, t.taxControlled);
        }
        // No type is selected, so typeChosen stays false until one is picked.
        m_typeList->setCurrentIndex(-1);
        m_machineList->clear();
        // [无] comes first and is selected, so no machine is the starting choice. Only the group's
        // machines in use today follow it.
        m_machineList->addItem(kNoMachine);
        for (const StockInMachine &m :
             groupMachinesInUse(m_session.db(), groupId, m_session.clock().today())) {
            m_machineList->addItem(m.number);
        }
        m_machineList->setCurrentIndex(0);
    });
    // A type whose code matches m_chosenType is preselected, and chooseType runs as if it had been
    // picked, filling the copies and the serial.
    for (int i = 0; i < static_cast<int>(m_types.size()); ++i) {
        if (!m_chosenType.isEmpty() && m_types[i].code == m_chosenType) {
            m_typeList->setCurrentIndex(i);
            chooseType(i);
            break;
        }
    }
}

void BatchStockInDialog::chooseType(int index)
{
    guarded(m_session.prompter(), [&] {
        // The range guard covers index -1. The serial is still proposed from the database.
        if (index >= 0 && index < static_cast<int>(m_types.size())) {
            m_copies->setText(QString::number(m_types[index].copies));
        }
        m_firstSerial->setText(m_books.proposedFirstSerial());
        m_firstReceipt->setFocus();
    });
}

void BatchStockInDialog::chooseNumberingRule(int index)
{
    // Index 0 is the serial rule. The start number and pattern, with their labels, are usable only
    // then.
    const bool serial = index == 0;
    for (QWidget *w :
         {static_cast<QWidget *>(m_firstSerial), static_cast<QWidget *>(m_serialPattern),
          static_cast<QWidget *>(m_firstSerialLabel),
          static_cast<QWidget *>(m_serialPatternLabel)}) {
        w->setEnabled(serial);
    }
}

void BatchStockInDialog::proposeLastReceipt()
{
    // None leaves the box alone, while an empty text clears it.
    if (const auto last = proposeBatchLastReceipt(m_firstReceipt->text(), m_copies->text(),
                                                  m_bookCount->text())) {
        m_lastReceipt->setText(*last);
    }
}

BatchEntries BatchStockInDialog::entries() const
{
    BatchEntries e;
    const int type = m_typeList->currentIndex();
    e.typeChosen = type >= 0 && type < static_cast<int>(m_types.size());
    e.taxControlledType = e.typeChosen && m_typeList->itemData(type).toBool();
    // Empty text and [无] both count as no machine.
    e.machineChosen =
        !m_machineList->currentText().isEmpty() && m_machineList->currentText() != kNoMachine;
    // If neither radio is checked, rule stays empty, which checkBatchEntries rejects.
    if (m_numberingRules[0]->isChecked()) {
        e.rule = BatchNumberRule::Serial;
    } else if (m_numberingRules[1]->isChecked()) {
        e.rule = BatchNumberRule::FirstReceipt;
    }
    e.prefix = m_bookPrefix->text();
    e.firstSerial = m_firstSerial->text();
    e.serialPattern = m_serialPattern->text();
    e.copies = m_copies->text();
    e.firstReceipt = m_firstReceipt->text();
    e.books = m_bookCount->text();
    e.lastReceipt = m_lastReceipt->text();
    return e;
}

QWidget *BatchStockInDialog::fieldWidget(BatchField field) const
{
    switch (field) {
    case BatchField::Type:
        return m_typeList;
    case BatchField::Copies:
        return m_copies;
    case BatchField::FirstReceipt:
        return m_firstReceipt;
    case BatchField::LastReceipt:
        return m_lastReceipt;
    case BatchField::Books:
        return m_bookCount;
    case BatchField::Machine:
        return m_machineList;
    // None maps to no widget, so the focus stays where it is.
    case BatchField::None:
        break;
    }
    return nullptr;
}

bool BatchStockInDialog::checkBookNumbers()
{
    // Failures show their text and may move the focus. Taken book numbers are looked up only after
    // every typed check passes. Only a full pass stores the numbers in m_checked, which
    // generateBooks and showProgress use.
    const BatchCheck check = checkBatchEntries(entries());
    if (check.failure) {
        const BatchCheckFailure &f = *check.failure;
        m_session.prompter().message(f.text, {}, f.titled ? MsgIcon::Information : MsgIcon::None);
        if (QWidget *w = fieldWidget(f.focus)) {
            w->setFocus();
        }
        return false;
    }
    const QStringList existing = m_books.existingBookNumbers(check.numbers);
    if (!existing.isEmpty()) {
        m_session.prompter().message(existingNumbersMessage(existing), {}, MsgIcon::None);
        return false;
    }
    m_checked = check.numbers;
    return true;
}

void BatchStockInDialog::showProgress(qint64 done)
{
    const qint64 books = m_checked.books;
    // The count shown is the book being made: with 1000 books and 400 written it reads 401, and at
    // 1000 it stays 1000.
    m_progressText->setText(QStringLiteral("共%1本票据：正在生成第%2本票据...")
                                .arg(m_bookCount->text().trimmed())
                                .arg(done < books ? done + 1 : books));
    // The bar counts in units of m_progressScale books, so its int range can hold the count.
    m_progressBar->setValue(static_cast<int>(done / m_progressScale));
    // Repaints during the posting while keeping clicks and keys out.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void BatchStockInDialog::generateBooks()
{
    if (!checkBookNumbers()) {
        return;
    }
    const int type = m_typeList->currentIndex();
    BatchStockIn batch;
    batch.groupId = m_groupText.trimmed().toInt();
    batch.postCode = m_session.login().PostCode;
    // type is a valid index here because checkBookNumbers required typeChosen.
    batch.typeCode = m_types[type].code;
    batch.faceValue = m_types[type].faceValue;
    batch.machine =
        m_machineList->currentText() == kNoMachine ? QString() : m_machineList->currentText();
    batch.date = m_date->date();
    batch.numbers = m_checked;

    BatchResult result;
    {
        // The busy pointer lasts only for this block, so it is gone before any message box below.
        BusyPointer busy;
        // Example: 5000000000 books give scale 3 and a maximum of 1666666666, which fits an int.
        // Any count up to INT_MAX keeps scale 1.
        m_progressScale = 1 + m_checked.books / INT_MAX;
        m_progressBar->setRange(0, static_cast<int>(m_checked.books / m_progressScale));
        m_progressBar->setValue(0);
        m_progressText->setText(QStringLiteral("进度："));
        showProgress(0);
        try {
            result = m_books.post(batch, [this](qint64 done) { showProgress(done); });
        } catch (...) {
            // The progress display is reset before the exception passes on to the guarded call in
            // saveBatch.
            m_progressBar->setValue(0);
            m_progressText->setText(QStringLiteral("进度："));
            throw;
        }
        if (result.outcome != BatchOutcome::Saved) {
            m_progressBar->setValue(0);
            m_progressText->setText(QStringLiteral("进度："));
        } else {
            m_progressBar->setValue(m_progressBar->maximum());
            m_progressText->setText(QStringLiteral("票据已生成！"));
        }
    }
    Prompter &p = m_session.prompter();
    switch (result.outcome) {
    case BatchOutcome::Saved:
        // onSaved runs before the completion message is shown.
        if (onSaved) {
            onSaved();
        }
        p.message(QStringLiteral("票据生成完毕！"), QStringLiteral("提示"), MsgIcon::None);
        break;
    case BatchOutcome::NumbersExist:
        p.message(existingNumbersMessage(result.existing), {}, MsgIcon::None);
        break;
    case BatchOutcome::NotMember:
        p.message(QStringLiteral("当前岗位已没有该票据管理组的入库权限，不能入库！"), {},
                  MsgIcon::Information);
        break;
    case BatchOutcome::NeedsMachine:
        p.message(QStringLiteral("请选择对应的税控机"), {}, MsgIcon::None);
        // The focus goes to the machine list so the clerk can pick a machine and save again.
        m_machineList->setFocus();
        break;
    }
}

void BatchStockInDialog::saveBatch()
{
    // generateBooks runs inside guarded with the session's prompter, like the other handlers that
    // read the database.
    guarded(m_session.prompter(), [&] { generateBooks(); });
}

void BatchStockInDialog::cancel()
{
    UnloadWindow(this);
}

} // namespace fin
