#include "AttachmentWindow.h"

#include "GridText.h"
#include "app/WindowUtils.h"
#include "platform/Shell.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace fin {

frm报销单附件::frm报销单附件(Session &session, qint64 lineId, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
{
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
    Combo1->setEnabled(false);
    form->addRow(QStringLiteral("附件类型"), Combo1);
    const char *labels[] = {"金    额", "票据数量", "票据编号",  "文 件 号",
                            "合同编号", "备    注", "采购单编号"};
    for (int i = 0; i < 7; ++i) {
        Text1[i] = control<QLineEdit>(this, QStringLiteral("Text1(%1)").arg(i));
        Text1[i]->setReadOnly(true);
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
    root->addLayout(form);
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
    auto *quit = control<QPushButton>(this, QStringLiteral("Command4"), QStringLiteral("退出"));
    buttons->addWidget(prev);
    buttons->addWidget(next);
    buttons->addStretch();
    buttons->addWidget(quit);
    root->addLayout(buttons);
    connect(prev, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(next, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(quit, &QPushButton::clicked, this, &QDialog::accept);
    connect(MSFlexGrid3, &QListWidget::itemDoubleClicked, this, [this] { MSFlexGrid3_DblClick(); });

    Picture1->hide();
    guarded(m_session.prompter(), [&] {
        m_records = loadAttachments(m_session.db(), lineId);
        m_total = totalSheets(m_records);
    });
    m_current = 1;
    if (m_records.empty()) {
        labCount->setText(emptyCaption());
    } else {
        ShowAttachment(1);
    }
}

frm报销单附件::~frm报销单附件() = default;

void frm报销单附件::ShowAttachment(int n)
{
    const AttachmentRecord &r = m_records[static_cast<size_t>(n - 1)];
    Combo1->setCurrentText(r.type);
    const QString values[] = {r.amount,   r.sheets, r.receipts,     r.signOff,
                              r.contract, r.remark, r.purchaseOrder};
    for (int i = 0; i < 7; ++i) {
        Text1[i]->setText(values[i]);
    }
    Picture1->setVisible(!r.purchaseOrder.isEmpty());
    Command6->setEnabled(r.purchaseOrder.isEmpty() && !r.contract.isEmpty());
    labCount->setText(positionCaption(n, static_cast<int>(m_records.size()), m_total));
    guarded(m_session.prompter(), [&] { refreshStrip(r.id); });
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
        labCount->setText(positionCaption(0, 0, QStringLiteral("0")));
        m_current = 1;
        return;
    }
    m_current = std::max(1, m_current - 1);
    ShowAttachment(m_current);
}

void frm报销单附件::Command2_Click()
{
    if (m_records.empty()) {
        return;
    }
    m_current = std::min(static_cast<int>(m_records.size()), m_current + 1);
    ShowAttachment(m_current);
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

} // namespace fin
