/*
 * A dialog that walks through the attachment records of one expense line, one at a time, showing
 * each record's fields and a strip of its pictures and documents; in editing mode it also saves
 * and deletes records and adds or removes their files. m_records holds the records as loaded and
 * m_current is a 1-based position in it; position count() + 1 stands for a new, unsaved record,
 * and several methods test m_current > count() to recognise it. m_storedText and m_storedType keep
 * the values last shown or saved, so that isChanged can tell whether moving to another record must
 * offer a save. Database work runs inside guarded with the session's prompter, and its bool result
 * tells the caller whether that work succeeded.
 */
#include "AttachmentWindow.h"

#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "platform/base/Shell.h"
#include "platform/rules/Money.h"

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

// The caption shown at the new-record position.
const QString kNewEntry = QStringLiteral("您可以输入新的附件内容");

// The chooser used when the caller passes none; it filters by file extension only.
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

// m_dialogs owns a DialogFileChooser only when files is null. m_files points either at the
// caller's chooser, which is not owned here, or at that one.
AttachmentWindow::AttachmentWindow(Session &session, qint64 lineId, QWidget *parent,
                                   AttachmentMode mode, AttachmentFileChooser *files)
    : QDialog(parent)
    , m_session(session)
    , m_lineId(lineId)
    , m_mode(mode)
    , m_dialogs(files ? nullptr : std::make_unique<DialogFileChooser>())
    , m_files(files ? files : m_dialogs.get())
{
    setObjectName(QStringLiteral("frm报销单附件"));
    setWindowTitle(QStringLiteral("附件信息"));
    resize(520, 560);
    buildControls();

    // The purchase-order row and the add actions start hidden or disabled; showRecord turns them
    // on again for a record that exists.
    m_purchaseOrderRow->hide();
    setPictureActions(false);
    // If loading fails, m_records stays empty and the empty caption is shown.
    guarded(m_session.prompter(), [&] {
        m_records = loadAttachments(m_session.db(), lineId);
        m_total = totalSheets(m_records);
    });
    // Position 1 is set even with no records; with none, 1 > count() means the first save inserts.
    m_current = 1;
    if (m_records.empty()) {
        clearFields();
        m_caption->setText(emptyCaption());
    } else {
        showRecord(1);
    }
}

AttachmentWindow::~AttachmentWindow() = default;

// The type and the seven fields, typed into only when editing; 合同编号 with
// its contract button, 采购单编号 on a row of its own that shows only when the
// record has a purchase order.
QFormLayout *AttachmentWindow::buildFields(bool editing)
{
    auto *form = new QFormLayout();
    m_typeBox = newControl<QComboBox>(this, QStringLiteral("Combo1"));
    m_typeBox->addItems({QStringLiteral("发票"), QStringLiteral("收据"), QStringLiteral("合同"),
                         QStringLiteral("其他")});
    m_typeBox->setEditable(true);
    m_typeBox->setEnabled(editing);
    form->addRow(QStringLiteral("附件类型"), m_typeBox);
    // Field indexes are 0 amount, 1 sheets, 2 receipts, 3 文件号 (signOff), 4 contract, 5 remark, 6
    // purchase order. showRecord, input and InputProblem::field all rely on this order.
    const char *labels[] = {"金    额", "票据数量", "票据编号",  "文 件 号",
                            "合同编号", "备    注", "采购单编号"};
    for (int i = 0; i < 7; ++i) {
        m_fields[i] = newControl<QLineEdit>(this, QStringLiteral("Text1(%1)").arg(i));
        m_fields[i]->setReadOnly(!editing);
        if (!editing) {
            // Shown, not typed into: the window's colour and no focus.
            QPalette look = m_fields[i]->palette();
            look.setColor(QPalette::Base, look.color(QPalette::Window));
            m_fields[i]->setPalette(look);
            m_fields[i]->setFocusPolicy(Qt::NoFocus);
        }
        // Enter moves on to the next field.
        connect(m_fields[i], &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
        // The contract field shares its row with the contract button.
        if (i == 4) {
            auto *row = new QHBoxLayout();
            row->addWidget(m_fields[4], 1);
            m_contractButton = newControl<QPushButton>(this, QStringLiteral("Command6"),
                                                       QStringLiteral("浏览合同信息"));
            row->addWidget(m_contractButton);
            form->addRow(QString::fromUtf8(labels[i]), row);
        } else if (i == 6) {
            // The purchase-order field sits in a widget of its own, so that showRecord can hide
            // the whole row, label and button included.
            m_purchaseOrderRow = newControl<QWidget>(this, QStringLiteral("Picture1"));
            auto *row = new QHBoxLayout(m_purchaseOrderRow);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(newControl<QLabel>(m_purchaseOrderRow, QStringLiteral("Label3"),
                                              QString::fromUtf8(labels[i])));
            row->addWidget(m_fields[6], 1);
            row->addWidget(newControl<QPushButton>(m_purchaseOrderRow, QStringLiteral("Command8"),
                                                   QStringLiteral("查看")));
            form->addRow(m_purchaseOrderRow);
        } else {
            form->addRow(QString::fromUtf8(labels[i]), m_fields[i]);
        }
    }
    // The amount takes digits and one point; the sheet count is a whole number.
    m_fields[0]->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), m_fields[0]));
    m_fields[1]->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_fields[1]));
    if (editing) {
        // On leaving the amount field, the text is rewritten in Money's text form. An empty field
        // is left empty, so that saving still reports that the amount is missing.
        connect(m_fields[0], &QLineEdit::editingFinished, this, [this] {
            if (m_fields[0]->text().isEmpty()) {
                return;
            }
            try {
                m_fields[0]->setText(Money::fromText(m_fields[0]->text()).toText());
            } catch (const AmountError &) {
                // Left as typed: saving names the amount that does not fit.
            }
        });
    }
    return form;
}

// 添加图片, 添加文件 and 删除附件, shown when editing.
QHBoxLayout *AttachmentWindow::buildEntryActions(bool editing)
{
    // The buttons are created in review mode too, so that the connects and the setEnabled calls
    // elsewhere always have a target.
    auto *actions = new QHBoxLayout();
    m_addPicture =
        newControl<QPushButton>(this, QStringLiteral("Label1(1)"), QStringLiteral("添加图片"));
    m_addDocument =
        newControl<QPushButton>(this, QStringLiteral("Label1(6)"), QStringLiteral("添加文件"));
    m_deleteEntry =
        newControl<QPushButton>(this, QStringLiteral("Label1(2)"), QStringLiteral("删除附件"));
    for (QPushButton *b : {m_addPicture, m_addDocument, m_deleteEntry}) {
        b->setFlat(true);
        b->setVisible(editing);
        actions->addWidget(b);
    }
    actions->addStretch();
    return actions;
}

// 上一份, 下一份, 保存 and 删除 (shown when editing), then 退出.
QHBoxLayout *AttachmentWindow::buildRecordButtons(bool editing)
{
    auto *buttons = new QHBoxLayout();
    auto *prev =
        newControl<QPushButton>(this, QStringLiteral("Command1"), QStringLiteral("上一份"));
    auto *next =
        newControl<QPushButton>(this, QStringLiteral("Command2"), QStringLiteral("下一份"));
    m_save = newControl<QPushButton>(this, QStringLiteral("Command3"), QStringLiteral("保存"));
    m_delete = newControl<QPushButton>(this, QStringLiteral("Command5"), QStringLiteral("删除"));
    auto *quit = newControl<QPushButton>(this, QStringLiteral("Command4"), QStringLiteral("退出"));
    // saveShown and deleteShown do not test the mode themselves; in review mode these buttons are
    // simply not shown.
    m_save->setVisible(editing);
    m_delete->setVisible(editing);
    for (QPushButton *b : {prev, next, m_save, m_delete}) {
        // Auto-default is off for these buttons, so that focusing one does not make it the
        // dialog's default button.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    buttons->addWidget(quit);
    connect(prev, &QPushButton::clicked, this, &AttachmentWindow::showPrevious);
    connect(next, &QPushButton::clicked, this, &AttachmentWindow::showNext);
    connect(m_save, &QPushButton::clicked, this, &AttachmentWindow::saveShown);
    connect(m_delete, &QPushButton::clicked, this, &AttachmentWindow::deleteShown);
    // 退出 closes the dialog without offering to save changes.
    connect(quit, &QPushButton::clicked, this, &QDialog::accept);
    return buttons;
}

void AttachmentWindow::buildControls()
{
    const bool editing = m_mode == AttachmentMode::Editing;
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout();
    top->addWidget(
        newControl<QLabel>(this, QStringLiteral("Label2"), QStringLiteral("附件份数：")));
    m_caption = newControl<QLabel>(this, QStringLiteral("labCount"));
    top->addWidget(m_caption, 1);
    root->addLayout(top);
    root->addLayout(buildFields(editing));
    root->addLayout(buildEntryActions(editing));
    root->addWidget(newControl<QLabel>(this, QStringLiteral("Label4"), QStringLiteral("票据附件")));
    // The icon size matches the thumbnail box used when pictures are stored.
    m_strip = newControl<QListWidget>(this, QStringLiteral("MSFlexGrid3"));
    m_strip->setViewMode(QListView::IconMode);
    m_strip->setIconSize(QSize(75, 56));
    m_strip->setFlow(QListView::LeftToRight);
    m_strip->setMaximumHeight(110);
    root->addWidget(m_strip);
    root->addWidget(
        newControl<QLabel>(this, QStringLiteral("Label5"), QStringLiteral("双击浏览图片")));
    root->addLayout(buildRecordButtons(editing));
    connect(m_addPicture, &QPushButton::clicked, this, &AttachmentWindow::addPicture);
    connect(m_deleteEntry, &QPushButton::clicked, this, &AttachmentWindow::deleteEntry);
    connect(m_addDocument, &QPushButton::clicked, this, &AttachmentWindow::addDocument);
    // A single click only enables 删除附件; a double click opens the entry.
    connect(m_strip, &QListWidget::itemClicked, this, &AttachmentWindow::chooseEntry);
    connect(m_strip, &QListWidget::itemDoubleClicked, this, &AttachmentWindow::openEntry);
}

void AttachmentWindow::showRecord(int n)
{
    // n is 1-based and must lie between 1 and count().
    const AttachmentRecord &r = m_records[static_cast<size_t>(n - 1)];
    m_typeBox->setCurrentText(r.type);
    const QString values[] = {r.amount,   r.sheets, r.receipts,     r.signOff,
                              r.contract, r.remark, r.purchaseOrder};
    for (int i = 0; i < 7; ++i) {
        m_fields[i]->setText(values[i]);
    }
    // The values are remembered after the fields are filled, so isChanged is false straight after
    // a record is shown.
    rememberShownValues();
    m_purchaseOrderRow->setVisible(!r.purchaseOrder.isEmpty());
    // The contract button is enabled only for a record that has a contract number and no purchase
    // order.
    m_contractButton->setEnabled(r.purchaseOrder.isEmpty() && !r.contract.isEmpty());
    showPositionCaption();
    guarded(m_session.prompter(), [&] { refreshStrip(r.id); });
    // This also disables 删除附件 until an entry in the strip is clicked.
    setPictureActions(true);
}

void AttachmentWindow::showPositionCaption()
{
    m_caption->setText(positionCaption(m_current, count(), m_total));
}

void AttachmentWindow::clearFields()
{
    for (QLineEdit *f : m_fields) {
        f->clear();
    }
    // The type box and m_storedType are left as they were, so a blank form only counts as changed
    // once something is typed.
    m_storedText.fill(QString());
}

// Empty fields for a new record; nothing to add pictures to yet.
void AttachmentWindow::showNewEntryPosition(const QString &caption)
{
    clearFields();
    m_purchaseOrderRow->hide();
    m_strip->clear();
    setPictureActions(false);
    m_caption->setText(caption);
}

void AttachmentWindow::rememberShownValues()
{
    for (int i = 0; i < 7; ++i) {
        m_storedText[i] = m_fields[i]->text();
    }
    m_storedType = m_typeBox->currentText();
}

bool AttachmentWindow::isChanged() const
{
    for (int i = 0; i < 7; ++i) {
        if (m_fields[i]->text() != m_storedText[i]) {
            return true;
        }
    }
    return m_typeBox->currentText() != m_storedType;
}

// Pictures and documents are added to the record shown only; a deletion needs a
// selected entry.
void AttachmentWindow::setPictureActions(bool addEnabled)
{
    m_addPicture->setEnabled(addEnabled);
    m_addDocument->setEnabled(addEnabled);
    m_deleteEntry->setEnabled(false);
}

// Only fields 0 to 5 go into the input; the purchase-order field is never saved.
AttachmentInput AttachmentWindow::input() const
{
    return {m_typeBox->currentText(), m_fields[0]->text(), m_fields[1]->text(), m_fields[2]->text(),
            m_fields[3]->text(),      m_fields[4]->text(), m_fields[5]->text()};
}

// A picture gets its stored thumbnail as icon and no text; any other entry gets the standard file
// icon with its suffix as text. Each item keeps the entry id under Qt::UserRole for deleting and
// opening.
void AttachmentWindow::refreshStrip(qint64 attachmentId)
{
    m_strip->clear();
    for (const AttachmentEntry &e : loadAttachmentEntries(m_session.db(), attachmentId)) {
        QIcon icon;
        if (e.isPicture()) {
            QImage thumb;
            thumb.loadFromData(e.thumbnail);
            icon = QIcon(QPixmap::fromImage(thumb));
        } else {
            icon = cachedStandardIcon(QStyle::SP_FileIcon);
        }
        auto *item = new QListWidgetItem(icon, e.isPicture() ? QString() : e.suffix, m_strip);
        item->setData(Qt::UserRole, e.id);
    }
}

void AttachmentWindow::showPrevious()
{
    // With no records, the form is reset to position 1 without asking about changes.
    if (m_records.empty()) {
        clearFields();
        m_caption->setText(positionCaption(0, 0, QStringLiteral("0")));
        m_current = 1;
        setPictureActions(false);
        return;
    }
    // A declined or failed save keeps the current record shown.
    if (!keepOrSaveChanges()) {
        return;
    }
    // On the first record, the position stays at 1 and that record is shown again.
    m_current = std::max(1, m_current - 1);
    showRecord(m_current);
}

void AttachmentWindow::showNext()
{
    // With 3 records and position 3, editing mode moves to position 4 with a blank form, while
    // review mode stays at 3 and shows nothing new. At position 4, editing mode shows the blank
    // form again.
    if (!keepOrSaveChanges()) {
        return;
    }
    if (m_current + 1 <= count()) {
        showRecord(++m_current);
    } else if (m_mode == AttachmentMode::Review) {
        m_current = count();
    } else {
        m_current = count() + 1;
        showNewEntryPosition(kNewEntry);
    }
}

// True when moving on may go ahead: in review mode, when nothing changed, or when the user
// declines to save. Otherwise the form is saved with a sheet count required, and the result tells
// whether that save succeeded.
bool AttachmentWindow::keepOrSaveChanges()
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

void AttachmentWindow::saveShown()
{
    saveRecord(false);
}

bool AttachmentWindow::saveRecord(bool requireSheets)
{
    if (const auto problem = checkAttachmentInput(input(), requireSheets)) {
        m_session.prompter().message(problem->message, {}, MsgIcon::None);
        m_fields[problem->field]->setFocus();
        return false;
    }
    const AttachmentStamp stamp{m_session.login().UserCode, m_session.clock().now()};
    // Decided before the work runs, because an insert moves m_current onto the new last record.
    const bool inserting = m_current > count();
    const bool saved = guarded(m_session.prompter(), [&] {
        if (inserting) {
            m_records.push_back(insertAttachment(m_session.db(), m_lineId, input(), stamp));
            m_current = count();
        } else {
            AttachmentRecord &r = m_records[static_cast<size_t>(m_current - 1)];
            // The stored copy is replaced by the record as read back.
            r = updateAttachment(m_session.db(), r.id, input(), stamp);
        }
    });
    if (!saved) {
        return false;
    }
    // The fields still show the typed text, which is what is remembered, not the read-back values.
    rememberShownValues();
    m_total = totalSheets(m_records);
    showPositionCaption();
    // Only a record that now exists can take pictures and documents.
    if (inserting) {
        setPictureActions(true);
        m_session.prompter().message(QStringLiteral("请添加票据图片"), {}, MsgIcon::None);
    }
    return true;
}

void AttachmentWindow::deleteShown()
{
    // Nothing happens with no records, when the user declines, or at the new-record position; the
    // question is asked before the position is tested.
    if (m_records.empty() ||
        !m_session.prompter().ask(QStringLiteral("是否要删除当前的附件？"), {}, MsgIcon::Warning) ||
        m_current > count()) {
        return;
    }
    // The iterator stays valid because m_records is not changed while the deletion runs.
    const auto at = m_records.begin() + (m_current - 1);
    if (!guarded(m_session.prompter(), [&] { deleteAttachment(m_session.db(), at->id); })) {
        return;
    }
    m_records.erase(at);
    // The previous record is shown next: deleting the 3rd of 3 shows the 2nd, and deleting the 1st
    // of 3 shows the new 1st.
    m_current = std::max(1, m_current - 1);
    m_total = totalSheets(m_records);
    if (m_records.empty()) {
        // Position 1 is now past the end, so the next save inserts.
        showNewEntryPosition(kNewEntry);
    } else {
        clearFields();
        showRecord(m_current);
    }
}

void AttachmentWindow::addPicture()
{
    if (m_mode == AttachmentMode::Editing) {
        addEntry(true);
    }
}

void AttachmentWindow::addDocument()
{
    if (m_mode == AttachmentMode::Editing) {
        addEntry(false);
    }
}

void AttachmentWindow::addEntry(bool picture)
{
    // Adding needs the add actions enabled and a saved record shown.
    if (!m_addPicture->isEnabled() || m_current > count()) {
        return;
    }
    const QString path = picture ? m_files->choosePicture(this) : m_files->chooseDocument(this);
    if (path.isEmpty()) {
        return;
    }
    const qint64 attachmentId = m_records[static_cast<size_t>(m_current - 1)].id;
    BusyPointer busy;
    const bool stored = guarded(m_session.prompter(), [&] {
        if (picture) {
            storePictureFile(m_session.db(), attachmentId, path);
        } else {
            storeDocumentFile(m_session.db(), attachmentId, path);
        }
        refreshStrip(attachmentId);
    });
    // The pointer is restored before any message is shown.
    busy.restore();
    if (stored) {
        // The refreshed strip has no selection, so deletion is disabled again.
        m_deleteEntry->setEnabled(false);
        m_session.prompter().message(QStringLiteral("票据图片上传完成"), {}, MsgIcon::None);
    }
}

void AttachmentWindow::deleteEntry()
{
    QListWidgetItem *item = m_strip->currentItem();
    // Deleting an entry needs editing mode, an enabled action, a selected item and the user's
    // confirmation.
    if (m_mode != AttachmentMode::Editing || !m_deleteEntry->isEnabled() || !item ||
        !m_session.prompter().ask(QStringLiteral("确定要删除选定的图片？"), {}, MsgIcon::None)) {
        return;
    }
    if (guarded(m_session.prompter(), [&] {
            deleteAttachmentEntry(m_session.db(), item->data(Qt::UserRole).toLongLong());
        })) {
        // The item leaves the strip only when the database deletion succeeded.
        delete item;
    }
    m_deleteEntry->setEnabled(false);
}

void AttachmentWindow::chooseEntry()
{
    if (m_mode == AttachmentMode::Editing && m_strip->count() > 0) {
        m_deleteEntry->setEnabled(true);
    }
}

void AttachmentWindow::openEntry()
{
    QListWidgetItem *item = m_strip->currentItem();
    if (!item) {
        return;
    }
    guarded(m_session.prompter(), [&] {
        // The entry is written to a file under the application data folder and opened through the
        // shell.
        const QString path = cacheAttachmentEntry(
            m_session.db(), item->data(Qt::UserRole).toLongLong(), appDataFolder());
        m_session.shell().openFile(path);
    });
}

void openLineAttachments(Session &session, qint64 lineId, QWidget *parent)
{
    // Shown modally, with the constructor's default mode and the file dialogs.
    AttachmentWindow window(session, lineId, parent);
    window.exec();
}

void editLineAttachments(Session &session, qint64 lineId, QWidget *parent)
{
    // Shown modally in editing mode, with the file dialogs.
    AttachmentWindow window(session, lineId, parent, AttachmentMode::Editing);
    window.exec();
}

} // namespace fin
