#include "AttachmentWindow.h"

#include "GridText.h"
#include "app/WindowUtils.h"
#include "platform/Money.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

namespace fin {

namespace {

const QString kNewEntry = QStringLiteral("您可以输入新的附件内容");

class DialogFileChooser final : public AttachmentFileChooser
{
public:
    QString choosePicture(QWidget *parent) override
    {
        return QFileDialog::getOpenFileName(
            parent, {}, {}, QStringLiteral("图片文件 (*.Bmp *.Jpg *.bmp *.jpg *.BMP *.JPG)"));
    }
    QString chooseDocument(QWidget *parent) override
    {
        return QFileDialog::getOpenFileName(
            parent, {}, {},
            QStringLiteral("文档文件 (*.Doc *.Docx *.Xls *.Xlsx *.Pdf *.doc *.docx *.xls *.xlsx"
                           " *.pdf *.DOC *.DOCX *.XLS *.XLSX *.PDF)"));
    }
};

} // namespace

frm报销单附件::frm报销单附件(Session &session, qint64 lineId, QWidget *parent, AttachmentMode mode,
                             AttachmentFileChooser *files)
    : QDialog(parent)
    , m_session(session)
    , m_lineId(lineId)
    , m_mode(mode)
    , m_dialogs(files ? nullptr : std::make_unique<DialogFileChooser>())
    , m_files(files ? files : m_dialogs.get())
{
    const bool editing = mode == AttachmentMode::Editing;
    setObjectName(QStringLiteral("frm报销单附件"));
    setWindowTitle(QStringLiteral("附件信息"));
    resize(520, 560);
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout();
    top->addWidget(control<QLabel>(this, QStringLiteral("Label2"), QStringLiteral("附件份数：")));
    labCount = control<QLabel>(this, QStringLiteral("labCount"));
    top->addWidget(labCount, 1);
    root->addLayout(top);
    auto *form = new QFormLayout();
    Combo1 = control<QComboBox>(this, QStringLiteral("Combo1"));
    Combo1->addItems({QStringLiteral("发票"), QStringLiteral("收据"), QStringLiteral("合同"),
                      QStringLiteral("其他")});
    Combo1->setEditable(true);
    Combo1->setEnabled(editing);
    form->addRow(QStringLiteral("附件类型"), Combo1);
    const char *labels[] = {"金    额", "票据数量", "票据编号",  "文 件 号",
                            "合同编号", "备    注", "采购单编号"};
    for (int i = 0; i < 7; ++i) {
        Text1[i] = control<QLineEdit>(this, QStringLiteral("Text1(%1)").arg(i));
        Text1[i]->setReadOnly(!editing);
        if (!editing) {
            // Shown, not typed into: the window's colour and no focus.
            QPalette look = Text1[i]->palette();
            look.setColor(QPalette::Base, look.color(QPalette::Window));
            Text1[i]->setPalette(look);
            Text1[i]->setFocusPolicy(Qt::NoFocus);
        }
        // Enter moves on to the next field.
        connect(Text1[i], &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
        if (i == 4) {
            auto *row = new QHBoxLayout();
            row->addWidget(Text1[4], 1);
            Command6 = control<QPushButton>(this, QStringLiteral("Command6"),
                                            QStringLiteral("浏览合同信息"));
            row->addWidget(Command6);
            form->addRow(QString::fromUtf8(labels[i]), row);
        } else if (i == 6) {
            Picture1 = control<QWidget>(this, QStringLiteral("Picture1"));
            auto *row = new QHBoxLayout(Picture1);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(
                control<QLabel>(Picture1, QStringLiteral("Label3"), QString::fromUtf8(labels[i])));
            row->addWidget(Text1[6], 1);
            row->addWidget(
                control<QPushButton>(Picture1, QStringLiteral("Command8"), QStringLiteral("查看")));
            form->addRow(Picture1);
        } else {
            form->addRow(QString::fromUtf8(labels[i]), Text1[i]);
        }
    }
    // The amount takes digits and one point; the sheet count is a whole number.
    Text1[0]->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), Text1[0]));
    Text1[1]->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Text1[1]));
    if (editing) {
        connect(Text1[0], &QLineEdit::editingFinished, this, [this] {
            if (Text1[0]->text().isEmpty()) {
                return;
            }
            try {
                Text1[0]->setText(Money::fromText(Text1[0]->text()).toText());
            } catch (const AmountError &) {
                // Left as typed: saving names the amount that does not fit.
            }
        });
    }
    root->addLayout(form);
    auto *actions = new QHBoxLayout();
    AddPicture =
        control<QPushButton>(this, QStringLiteral("Label1(1)"), QStringLiteral("添加图片"));
    AddFile = control<QPushButton>(this, QStringLiteral("Label1(6)"), QStringLiteral("添加文件"));
    DeleteEntry =
        control<QPushButton>(this, QStringLiteral("Label1(2)"), QStringLiteral("删除附件"));
    for (QPushButton *b : {AddPicture, AddFile, DeleteEntry}) {
        b->setFlat(true);
        b->setVisible(editing);
        actions->addWidget(b);
    }
    actions->addStretch();
    root->addLayout(actions);
    root->addWidget(control<QLabel>(this, QStringLiteral("Label4"), QStringLiteral("票据附件")));
    MSFlexGrid3 = control<QListWidget>(this, QStringLiteral("MSFlexGrid3"));
    MSFlexGrid3->setViewMode(QListView::IconMode);
    MSFlexGrid3->setIconSize(QSize(75, 56));
    MSFlexGrid3->setFlow(QListView::LeftToRight);
    MSFlexGrid3->setMaximumHeight(110);
    root->addWidget(MSFlexGrid3);
    root->addWidget(
        control<QLabel>(this, QStringLiteral("Label5"), QStringLiteral("双击浏览图片")));
    auto *buttons = new QHBoxLayout();
    auto *prev = control<QPushButton>(this, QStringLiteral("Command1"), QStringLiteral("上一份"));
    auto *next = control<QPushButton>(this, QStringLiteral("Command2"), QStringLiteral("下一份"));
    Command3 = control<QPushButton>(this, QStringLiteral("Command3"), QStringLiteral("保存"));
    Command5 = control<QPushButton>(this, QStringLiteral("Command5"), QStringLiteral("删除"));
    auto *quit = control<QPushButton>(this, QStringLiteral("Command4"), QStringLiteral("退出"));
    Command3->setVisible(editing);
    Command5->setVisible(editing);
    for (QPushButton *b : {prev, next, Command3, Command5}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    buttons->addWidget(quit);
    root->addLayout(buttons);
    connect(prev, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(next, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(quit, &QPushButton::clicked, this, &QDialog::accept);
    connect(AddPicture, &QPushButton::clicked, this, [this] { Label1_Click(1); });
    connect(DeleteEntry, &QPushButton::clicked, this, [this] { Label1_Click(2); });
    connect(AddFile, &QPushButton::clicked, this, [this] { Label1_Click(6); });
    connect(MSFlexGrid3, &QListWidget::itemClicked, this, [this] { MSFlexGrid3_Click(); });
    connect(MSFlexGrid3, &QListWidget::itemDoubleClicked, this, [this] { MSFlexGrid3_DblClick(); });

    Picture1->hide();
    setPictureActions(false);
    guarded(m_session.prompter(), [&] {
        m_records = loadAttachments(m_session.db(), lineId);
        m_total = totalSheets(m_records);
    });
    m_current = 1;
    if (m_records.empty()) {
        ClearEntryFields();
        labCount->setText(emptyCaption());
    } else {
        ShowAttachment(1);
    }
}

frm报销单附件::~frm报销单附件() = default;

QPushButton *frm报销单附件::action(int index) const
{
    switch (index) {
    case 1:
        return AddPicture;
    case 2:
        return DeleteEntry;
    case 3:
        return Command3;
    case 5:
        return Command5;
    case 6:
        return AddFile;
    default:
        return nullptr;
    }
}

void frm报销单附件::ShowAttachment(int n)
{
    const AttachmentRecord &r = m_records[static_cast<size_t>(n - 1)];
    Combo1->setCurrentText(r.type);
    const QString values[] = {r.amount,   r.sheets, r.receipts,     r.signOff,
                              r.contract, r.remark, r.purchaseOrder};
    for (int i = 0; i < 7; ++i) {
        Text1[i]->setText(values[i]);
    }
    rememberShownValues();
    Picture1->setVisible(!r.purchaseOrder.isEmpty());
    Command6->setEnabled(r.purchaseOrder.isEmpty() && !r.contract.isEmpty());
    showPositionCaption();
    guarded(m_session.prompter(), [&] { refreshStrip(r.id); });
    setPictureActions(true);
}

void frm报销单附件::showPositionCaption()
{
    labCount->setText(positionCaption(m_current, count(), m_total));
}

void frm报销单附件::ClearEntryFields()
{
    for (QLineEdit *f : Text1) {
        f->clear();
    }
    m_storedText.fill(QString());
}

// Empty fields for a new record; nothing to add pictures to yet.
void frm报销单附件::showNewEntryPosition(const QString &caption)
{
    ClearEntryFields();
    Picture1->hide();
    MSFlexGrid3->clear();
    setPictureActions(false);
    labCount->setText(caption);
}

void frm报销单附件::rememberShownValues()
{
    for (int i = 0; i < 7; ++i) {
        m_storedText[i] = Text1[i]->text();
    }
    m_storedType = Combo1->currentText();
}

bool frm报销单附件::isChanged() const
{
    for (int i = 0; i < 7; ++i) {
        if (Text1[i]->text() != m_storedText[i]) {
            return true;
        }
    }
    return Combo1->currentText() != m_storedType;
}

// Pictures and documents are added to the record shown only; a deletion needs a
// selected entry.
void frm报销单附件::setPictureActions(bool addEnabled)
{
    AddPicture->setEnabled(addEnabled);
    AddFile->setEnabled(addEnabled);
    DeleteEntry->setEnabled(false);
}

AttachmentInput frm报销单附件::input() const
{
    return {Combo1->currentText(), Text1[0]->text(), Text1[1]->text(), Text1[2]->text(),
            Text1[3]->text(),      Text1[4]->text(), Text1[5]->text()};
}

void frm报销单附件::refreshStrip(qint64 attachmentId)
{
    MSFlexGrid3->clear();
    for (const AttachmentEntry &e : loadAttachmentEntries(m_session.db(), attachmentId)) {
        QIcon icon;
        if (e.isPicture()) {
            QImage thumb;
            thumb.loadFromData(e.thumbnail);
            icon = QIcon(QPixmap::fromImage(thumb));
        } else {
            icon = style()->standardIcon(QStyle::SP_FileIcon);
        }
        auto *item = new QListWidgetItem(icon, e.isPicture() ? QString() : e.suffix, MSFlexGrid3);
        item->setData(Qt::UserRole, e.id);
    }
}

void frm报销单附件::Command1_Click()
{
    if (m_records.empty()) {
        ClearEntryFields();
        labCount->setText(positionCaption(0, 0, QStringLiteral("0")));
        m_current = 1;
        setPictureActions(false);
        return;
    }
    if (!keepOrSaveChanges()) {
        return;
    }
    m_current = std::max(1, m_current - 1);
    ShowAttachment(m_current);
}

void frm报销单附件::Command2_Click()
{
    if (!keepOrSaveChanges()) {
        return;
    }
    if (m_current + 1 <= count()) {
        ShowAttachment(++m_current);
    } else if (m_mode == AttachmentMode::Review) {
        m_current = count();
    } else {
        m_current = count() + 1;
        showNewEntryPosition(kNewEntry);
    }
}

bool frm报销单附件::keepOrSaveChanges()
{
    if (m_mode == AttachmentMode::Review || !isChanged()) {
        return true;
    }
    if (!m_session.prompter().ask(QStringLiteral("是否要保存修改后的数据？"), {},
                                  MsgIcon::Warning)) {
        return true;
    }
    return saveRecord(true);
}

void frm报销单附件::Command3_Click()
{
    saveRecord(false);
}

bool frm报销单附件::saveRecord(bool requireSheets)
{
    if (const auto problem = checkAttachmentInput(input(), requireSheets)) {
        m_session.prompter().message(problem->message, {}, MsgIcon::None);
        Text1[problem->field]->setFocus();
        return false;
    }
    const AttachmentStamp stamp{m_session.login().UserCode, m_session.clock().now()};
    const bool inserting = m_current > count();
    const bool saved = guarded(m_session.prompter(), [&] {
        if (inserting) {
            m_records.push_back(insertAttachment(m_session.db(), m_lineId, input(), stamp));
            m_current = count();
        } else {
            AttachmentRecord &r = m_records[static_cast<size_t>(m_current - 1)];
            r = updateAttachment(m_session.db(), r.id, input(), stamp);
        }
    });
    if (!saved) {
        return false;
    }
    rememberShownValues();
    m_total = totalSheets(m_records);
    showPositionCaption();
    if (inserting) {
        setPictureActions(true);
        m_session.prompter().message(QStringLiteral("请添加票据图片"), {}, MsgIcon::None);
    }
    return true;
}

void frm报销单附件::Command5_Click()
{
    if (m_records.empty() ||
        !m_session.prompter().ask(QStringLiteral("是否要删除当前的附件？"), {}, MsgIcon::Warning) ||
        m_current > count()) {
        return;
    }
    const auto at = m_records.begin() + (m_current - 1);
    if (!guarded(m_session.prompter(), [&] { deleteAttachment(m_session.db(), at->id); })) {
        return;
    }
    m_records.erase(at);
    m_current = std::max(1, m_current - 1);
    m_total = totalSheets(m_records);
    if (m_records.empty()) {
        showNewEntryPosition(kNewEntry);
    } else {
        ClearEntryFields();
        ShowAttachment(m_current);
    }
}

void frm报销单附件::Label1_Click(int index)
{
    if (m_mode != AttachmentMode::Editing) {
        return;
    }
    if (index == 1 || index == 6) {
        addEntry(index == 1);
    } else if (index == 2) {
        deleteEntry();
    }
}

void frm报销单附件::addEntry(bool picture)
{
    if (!AddPicture->isEnabled() || m_current > count()) {
        return;
    }
    const QString path = picture ? m_files->choosePicture(this) : m_files->chooseDocument(this);
    if (path.isEmpty()) {
        return;
    }
    const qint64 attachmentId = m_records[static_cast<size_t>(m_current - 1)].id;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool stored = guarded(m_session.prompter(), [&] {
        if (picture) {
            storePictureFile(m_session.db(), attachmentId, path);
        } else {
            storeDocumentFile(m_session.db(), attachmentId, path);
        }
        refreshStrip(attachmentId);
    });
    QApplication::restoreOverrideCursor();
    if (stored) {
        DeleteEntry->setEnabled(false);
        m_session.prompter().message(QStringLiteral("票据图片上传完成"), {}, MsgIcon::None);
    }
}

void frm报销单附件::deleteEntry()
{
    QListWidgetItem *item = MSFlexGrid3->currentItem();
    if (!DeleteEntry->isEnabled() || !item ||
        !m_session.prompter().ask(QStringLiteral("确定要删除选定的图片？"), {}, MsgIcon::None)) {
        return;
    }
    if (guarded(m_session.prompter(), [&] {
            deleteAttachmentEntry(m_session.db(), item->data(Qt::UserRole).toLongLong());
        })) {
        delete item;
    }
    DeleteEntry->setEnabled(false);
}

void frm报销单附件::MSFlexGrid3_Click()
{
    if (m_mode == AttachmentMode::Editing && MSFlexGrid3->count() > 0) {
        DeleteEntry->setEnabled(true);
    }
}

void frm报销单附件::MSFlexGrid3_DblClick()
{
    QListWidgetItem *item = MSFlexGrid3->currentItem();
    if (!item) {
        return;
    }
    guarded(m_session.prompter(), [&] {
        const QString path = cacheAttachmentEntry(
            m_session.db(), item->data(Qt::UserRole).toLongLong(), appDataFolder());
        m_session.shell().openFile(path);
    });
}

void openLineAttachments(Session &session, qint64 lineId, QWidget *parent)
{
    frm报销单附件 window(session, lineId, parent);
    window.exec();
}

void editLineAttachments(Session &session, qint64 lineId, QWidget *parent)
{
    frm报销单附件 window(session, lineId, parent, AttachmentMode::Editing);
    window.exec();
}

} // namespace fin
