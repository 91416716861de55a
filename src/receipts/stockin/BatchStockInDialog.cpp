#include "receipts/stockin/BatchStockInDialog.h"

#include "app/WindowUtils.h"
#include "receipts/settings/SettingsUi.h"

#include <QApplication>
#include <QComboBox>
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

using settingsui::place;

namespace {

const QString kNoMachine = QStringLiteral("[无]");

// The hourglass while a batch is written; the normal pointer whatever happens.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

frm批量生成票据::frm批量生成票据(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_books(session.db())
{
    setObjectName(QStringLiteral("frm批量生成票据"));
    setWindowTitle(QStringLiteral("批量生成票据"));
    setFixedSize(560, 452);
    buildControls();
    Form_Load();
}

void frm批量生成票据::buildControls()
{
    Frame1 = place<QGroupBox>(this, QStringLiteral("Frame1"), {10, 6, 540, 436});
    auto label = [&](const QString &name, const QRect &r, const QString &text) {
        return place<QLabel>(Frame1, name, r, text);
    };
    label(QStringLiteral("Label3"), {16, 26, 90, 24}, QStringLiteral("票据类型"));
    Combo1 = place<QComboBox>(Frame1, QStringLiteral("Combo1"), {110, 24, 150, 26});
    label(QStringLiteral("Label4"), {284, 26, 70, 24}, QStringLiteral("税控机"));
    Combo2 = place<QComboBox>(Frame1, QStringLiteral("Combo2"), {370, 24, 150, 26});

    label(QStringLiteral("Label5"), {16, 62, 90, 24}, QStringLiteral("票据本编号字"));
    Text6 = place<QLineEdit>(Frame1, QStringLiteral("Text6"), {110, 60, 150, 26});

    Option1[0] = place<QRadioButton>(Frame1, QStringLiteral("Option1(0)"), {16, 98, 150, 24},
                                     QStringLiteral("按流水号生成"));
    Option1[1] = place<QRadioButton>(Frame1, QStringLiteral("Option1(1)"), {196, 98, 300, 24},
                                     QStringLiteral("按每本首张票据编号为编号"));
    auto *help1 = label(QStringLiteral("Label6"), {16, 124, 510, 22},
                        QStringLiteral("如果选择按每本首张票据编号为票据本编号，系统会自动用首张"
                                       "编号来编号"));
    Label1[0] =
        label(QStringLiteral("Label1(0)"), {16, 156, 110, 24}, QStringLiteral("票据本起始编号"));
    Text1[0] = place<QLineEdit>(Frame1, QStringLiteral("Text1(0)"), {130, 154, 130, 26});
    Label1[1] = label(QStringLiteral("Label1(1)"), {284, 156, 70, 24}, QStringLiteral("格式"));
    Text1[1] = place<QLineEdit>(Frame1, QStringLiteral("Text1(1)"), {370, 154, 150, 26});
    Text1[1]->setText(QStringLiteral("00000000"));
    auto *help2 = label(QStringLiteral("Label7"), {16, 184, 510, 22},
                        QStringLiteral("说明：如票选择按流水号生成，系统将按输入的票据本起始编号开"
                                       "始逐一编号。"));
    for (QLabel *help : {help1, help2}) {
        help->setStyleSheet(QStringLiteral("color: #0000c0"));
    }

    label(QStringLiteral("Label8"), {16, 220, 90, 24}, QStringLiteral("每本份数"));
    Text2 = place<QLineEdit>(Frame1, QStringLiteral("Text2"), {110, 218, 150, 26});
    label(QStringLiteral("Label9"), {284, 220, 80, 24}, QStringLiteral("入库时间"));
    dtDate = place<QDateEdit>(Frame1, QStringLiteral("dtDate"), {370, 218, 150, 26});
    dtDate->setCalendarPopup(true);
    dtDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));

    label(QStringLiteral("Label10"), {16, 256, 90, 24}, QStringLiteral("票据起始号码"));
    Text4 = place<QLineEdit>(Frame1, QStringLiteral("Text4"), {110, 254, 150, 26});
    label(QStringLiteral("Label11"), {284, 256, 80, 24}, QStringLiteral("本数"));
    Text5 = place<QLineEdit>(Frame1, QStringLiteral("Text5"), {370, 254, 150, 26});
    label(QStringLiteral("Label12"), {16, 292, 90, 24}, QStringLiteral("票据终止号码"));
    Text3 = place<QLineEdit>(Frame1, QStringLiteral("Text3"), {110, 290, 150, 26});

    Label2 = label(QStringLiteral("Label2"), {16, 330, 504, 22}, QStringLiteral("进度："));
    ProgressBar1 = place<QProgressBar>(Frame1, QStringLiteral("ProgressBar1"), {16, 354, 504, 18});
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    Command2 = place<QPushButton>(Frame1, QStringLiteral("Command2"), {324, 390, 90, 30},
                                  QStringLiteral("确定"));
    Command4 = place<QPushButton>(Frame1, QStringLiteral("Command4"), {430, 390, 90, 30},
                                  QStringLiteral("取消"));
    Command2->setAutoDefault(false);
    Command4->setAutoDefault(false);

    // The type and the machine first, then the numbering, then the figures.
    QWidget *order[] = {Combo1, Combo2, Text6, Option1[0], Option1[1], Text1[0], Text1[1],
                        Text2,  dtDate, Text4, Text5,      Text3,      Command2, Command4};
    for (size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }

    connect(Combo1, &QComboBox::activated, this, &frm批量生成票据::Combo1_Click);
    for (int i = 0; i < 2; ++i) {
        connect(Option1[i], &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
    }
    connect(Text5, &QLineEdit::textChanged, this, &frm批量生成票据::Text5_Change);
    connect(Command2, &QPushButton::clicked, this, &frm批量生成票据::Command2_Click);
    connect(Command4, &QPushButton::clicked, this, &frm批量生成票据::Command4_Click);
}

void frm批量生成票据::Form_Load()
{
    dtDate->setDate(m_session.clock().today());
}

void frm批量生成票据::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        Form_Activate();
    }
}

void frm批量生成票据::Form_Activate()
{
    guarded(m_session.prompter(), [&] {
        m_groupText = m_frameTag;
        const int groupId = m_groupText.trimmed().toInt();
        Combo1->clear();
        m_types = groupReceiptTypes(m_session.db(), groupId);
        for (const StockInType &t : m_types) {
            Combo1->addItem(t.name, t.taxControlled);
        }
        Combo1->setCurrentIndex(-1);
        Combo2->clear();
        Combo2->addItem(kNoMachine);
        for (const StockInMachine &m :
             groupMachinesInUse(m_session.db(), groupId, m_session.clock().today())) {
            Combo2->addItem(m.number);
        }
        Combo2->setCurrentIndex(0);
    });
}

void frm批量生成票据::Combo1_Click(int index)
{
    guarded(m_session.prompter(), [&] {
        if (index >= 0 && index < static_cast<int>(m_types.size())) {
            Text2->setText(QString::number(m_types[index].copies));
        }
        Text1[0]->setText(m_books.proposedFirstSerial());
        Text4->setFocus();
    });
}

void frm批量生成票据::Option1_Click(int index)
{
    const bool serial = index == 0;
    for (int i = 0; i < 2; ++i) {
        Text1[i]->setEnabled(serial);
        Label1[i]->setEnabled(serial);
    }
}

void frm批量生成票据::Text5_Change()
{
    if (const auto last = proposeBatchLastReceipt(Text4->text(), Text2->text(), Text5->text())) {
        Text3->setText(*last);
    }
}

BatchEntries frm批量生成票据::entries() const
{
    BatchEntries e;
    const int type = Combo1->currentIndex();
    e.typeChosen = type >= 0 && type < static_cast<int>(m_types.size());
    e.taxControlledType = e.typeChosen && Combo1->itemData(type).toBool();
    e.machineChosen = !Combo2->currentText().isEmpty() && Combo2->currentText() != kNoMachine;
    if (Option1[0]->isChecked()) {
        e.rule = BatchNumberRule::Serial;
    } else if (Option1[1]->isChecked()) {
        e.rule = BatchNumberRule::FirstReceipt;
    }
    e.prefix = Text6->text();
    e.firstSerial = Text1[0]->text();
    e.serialPattern = Text1[1]->text();
    e.copies = Text2->text();
    e.firstReceipt = Text4->text();
    e.books = Text5->text();
    e.lastReceipt = Text3->text();
    return e;
}

QWidget *frm批量生成票据::fieldWidget(BatchField field) const
{
    switch (field) {
    case BatchField::Type:
        return Combo1;
    case BatchField::Copies:
        return Text2;
    case BatchField::FirstReceipt:
        return Text4;
    case BatchField::LastReceipt:
        return Text3;
    case BatchField::Books:
        return Text5;
    case BatchField::Machine:
        return Combo2;
    case BatchField::None:
        break;
    }
    return nullptr;
}

bool frm批量生成票据::票据编号核对()
{
    const BatchCheck check = checkBatchEntries(entries());
    if (check.failure) {
        const BatchCheckFailure &f = *check.failure;
        m_session.prompter().message(f.text, {}, f.titled ? MsgIcon::Information : MsgIcon::None);
        if (QWidget *w = fieldWidget(f.focus)) {
            w->setFocus();
        }
        return true;
    }
    const QStringList existing = m_books.existingBookNumbers(check.numbers);
    if (!existing.isEmpty()) {
        m_session.prompter().message(existingNumbersMessage(existing), {}, MsgIcon::None);
        return true;
    }
    m_checked = check.numbers;
    return false;
}

void frm批量生成票据::showProgress(qint64 done)
{
    const qint64 books = m_checked.books;
    Label2->setText(QStringLiteral("共%1本票据：正在生成第%2本票据...")
                        .arg(Text5->text().trimmed())
                        .arg(done < books ? done + 1 : books));
    ProgressBar1->setValue(static_cast<int>(done / m_progressScale));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frm批量生成票据::GenerateBooks()
{
    if (票据编号核对()) {
        return;
    }
    const int type = Combo1->currentIndex();
    BatchStockIn batch;
    batch.groupId = m_groupText.trimmed().toInt();
    batch.postCode = m_session.login().PostCode;
    batch.typeCode = m_types[type].code;
    batch.faceValue = m_types[type].faceValue;
    batch.machine = Combo2->currentText() == kNoMachine ? QString() : Combo2->currentText();
    batch.date = dtDate->date();
    batch.numbers = m_checked;

    BatchResult result;
    {
        WaitCursor wait;
        m_progressScale = 1 + m_checked.books / INT_MAX;
        ProgressBar1->setRange(0, static_cast<int>(m_checked.books / m_progressScale));
        ProgressBar1->setValue(0);
        Label2->setText(QStringLiteral("进度："));
        showProgress(0);
        try {
            result = m_books.post(batch, [this](qint64 done) { showProgress(done); });
        } catch (...) {
            ProgressBar1->setValue(0);
            Label2->setText(QStringLiteral("进度："));
            throw;
        }
        if (result.outcome != BatchOutcome::Saved) {
            ProgressBar1->setValue(0);
            Label2->setText(QStringLiteral("进度："));
        } else {
            ProgressBar1->setValue(ProgressBar1->maximum());
            Label2->setText(QStringLiteral("票据已生成！"));
        }
    }
    Prompter &p = m_session.prompter();
    switch (result.outcome) {
    case BatchOutcome::Saved:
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
        Combo2->setFocus();
        break;
    }
}

void frm批量生成票据::Command2_Click()
{
    guarded(m_session.prompter(), [&] { GenerateBooks(); });
}

void frm批量生成票据::Command4_Click()
{
    UnloadWindow(this);
}

} // namespace fin
