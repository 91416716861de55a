// The attachment window (报销附件): the records of one expense line with their pictures and
// documents.
#pragma once

#include "AttachmentEditing.h"
#include "app/Session.h"

#include <QDialog>

#include <array>
#include <memory>

class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace fin {

enum class AttachmentMode { Review, Editing };

// The attachments of one expense line: one record at a time with its pictures
// and documents; a double click opens an entry with the desktop's program. In
// review mode nothing can be changed; in editing mode records are added, saved
// and deleted, and pictures and documents added and deleted.
class AttachmentWindow : public QDialog
{
    Q_OBJECT

public:
    // files: where added pictures and documents come from (none: file dialogs).
    AttachmentWindow(Session &session, qint64 lineId, QWidget *parent,
                     AttachmentMode mode = AttachmentMode::Review,
                     AttachmentFileChooser *files = nullptr);
    ~AttachmentWindow() override;

    void showPrevious(); // 上一份
    void showNext();     // 下一份
    void saveShown();    // 保存
    void deleteShown();  // 删除
    void addPicture();   // 添加图片
    void addDocument();  // 添加文件
    void deleteEntry();  // 删除附件: the picture or document chosen in the strip
    void chooseEntry();  // a click in the strip
    void openEntry();    // a double click: the entry opens with the desktop's program

    int current() const { return m_current; }
    QLabel *caption() const { return m_caption; }
    QLineEdit *field(int i) const { return m_fields[i]; }
    QComboBox *typeBox() const { return m_typeBox; }
    QListWidget *strip() const { return m_strip; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *addPictureButton() const { return m_addPicture; }
    QPushButton *addDocumentButton() const { return m_addDocument; }
    QPushButton *deleteEntryButton() const { return m_deleteEntry; }

private:
    // The controls, group by group, and the layout that holds them.
    void buildControls();
    QFormLayout *buildFields(bool editing);
    QHBoxLayout *buildEntryActions(bool editing);
    QHBoxLayout *buildRecordButtons(bool editing);
    void showRecord(int n);
    void clearFields();
    void showNewEntryPosition(const QString &caption);
    void showPositionCaption();
    void refreshStrip(qint64 attachmentId);
    void rememberShownValues();
    bool isChanged() const;
    AttachmentInput input() const;
    // Saves the record shown (or a new one at the new-entry position); false
    // when it was refused or failed.
    bool saveRecord(bool requireSheets);
    // Before a move: asks to save a changed record; false when the move must not
    // take place.
    bool keepOrSaveChanges();
    void addEntry(bool picture);
    void setPictureActions(bool addEnabled);
    int count() const { return static_cast<int>(m_records.size()); }

    Session &m_session;
    qint64 m_lineId;
    AttachmentMode m_mode;
    std::unique_ptr<AttachmentFileChooser> m_dialogs;
    AttachmentFileChooser *m_files;
    std::vector<AttachmentRecord> m_records;
    QString m_total;
    int m_current = 1;
    std::array<QString, 7> m_storedText;
    QString m_storedType;
    QLabel *m_caption = nullptr;
    QComboBox *m_typeBox = nullptr;
    // 金额, 票据数量, 票据编号, 文件号, 合同编号, 备注, 采购单编号
    std::array<QLineEdit *, 7> m_fields{};
    QWidget *m_purchaseOrderRow = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_contractButton = nullptr;
    QPushButton *m_addPicture = nullptr;
    QPushButton *m_deleteEntry = nullptr;
    QPushButton *m_addDocument = nullptr;
    QListWidget *m_strip = nullptr;
};

// Opens the attachment window for a line, modal, read-only.
void openLineAttachments(Session &session, qint64 lineId, QWidget *parent);
// Opens it in editing mode, modal.
void editLineAttachments(Session &session, qint64 lineId, QWidget *parent);

} // namespace fin
