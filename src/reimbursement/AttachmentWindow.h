#pragma once

#include "Attachments.h"
#include "app/Session.h"

#include <QDialog>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace fin {

// The attachments of one expense line, read-only: one record at a time with its
// pictures and documents; a double click opens an entry with the desktop's
// program.
class frm报销单附件 : public QDialog
{
public:
    frm报销单附件(Session &session, qint64 lineId, QWidget *parent);
    ~frm报销单附件() override;

    void Command1_Click(); // 上一份
    void Command2_Click(); // 下一份
    void MSFlexGrid3_DblClick();

    int current() const { return m_current; }
    QLabel *caption() const { return labCount; }
    QLineEdit *field(int i) const { return Text1[i]; }
    QComboBox *typeBox() const { return Combo1; }
    QListWidget *strip() const { return MSFlexGrid3; }

private:
    void ShowAttachment(int n);
    void refreshStrip(qint64 attachmentId);

    Session &m_session;
    std::vector<AttachmentRecord> m_records;
    QString m_total;
    int m_current = 1;
    QLabel *labCount = nullptr;
    QComboBox *Combo1 = nullptr;
    std::array<QLineEdit *, 7> Text1{};
    QWidget *Picture1 = nullptr;
    QPushButton *Command6 = nullptr;
    QListWidget *MSFlexGrid3 = nullptr;
};

// Opens the attachment window for a line, modal.
void openLineAttachments(Session &session, qint64 lineId, QWidget *parent);

} // namespace fin
