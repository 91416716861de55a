#pragma once

#include "AttachmentEditing.h"
#include "app/Session.h"

#include <QDialog>

#include <array>
#include <memory>

class QComboBox;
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
class frm报销单附件 : public QDialog
{
public:
    // files: where added pictures and documents come from (none: file dialogs).
    frm报销单附件(Session &session, qint64 lineId, QWidget *parent,
                  AttachmentMode mode = AttachmentMode::Review,
                  AttachmentFileChooser *files = nullptr);
    ~frm报销单附件() override;

    void Command1_Click();        // 上一份
    void Command2_Click();        // 下一份
    void Command3_Click();        // 保存
    void Command5_Click();        // 删除
    void Label1_Click(int index); // 1 添加图片, 2 删除附件, 6 添加文件
    void MSFlexGrid3_Click();
    void MSFlexGrid3_DblClick();

    int current() const { return m_current; }
    QLabel *caption() const { return labCount; }
    QLineEdit *field(int i) const { return Text1[i]; }
    QComboBox *typeBox() const { return Combo1; }
    QListWidget *strip() const { return MSFlexGrid3; }
    QPushButton *action(int index) const;

private:
    void ShowAttachment(int n);
    void ClearEntryFields();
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
    void deleteEntry();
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
    QLabel *labCount = nullptr;
    QComboBox *Combo1 = nullptr;
    std::array<QLineEdit *, 7> Text1{};
    QWidget *Picture1 = nullptr;
    QPushButton *Command3 = nullptr;
    QPushButton *Command5 = nullptr;
    QPushButton *Command6 = nullptr;
    QPushButton *AddPicture = nullptr;  // Label1(1)
    QPushButton *DeleteEntry = nullptr; // Label1(2)
    QPushButton *AddFile = nullptr;     // Label1(6)
    QListWidget *MSFlexGrid3 = nullptr;
};

// Opens the attachment window for a line, modal, read-only.
void openLineAttachments(Session &session, qint64 lineId, QWidget *parent);
// Opens it in editing mode, modal.
void editLineAttachments(Session &session, qint64 lineId, QWidget *parent);

} // namespace fin
