/*
 * Builds and fills the About dialog. The constructor creates every label and button as a child of
 * the dialog. It puts the icon beside the title, subtitle and version, and puts the rights notice
 * beside the two buttons. It then fixes the dialog's size and connects the buttons. Form_Load runs
 * last: it centres the dialog and writes the version-bearing title. OK closes the dialog, which
 * deletes it. System information only shows a message through the session's prompter.
 */
#include "frmAbout.h"

#include "AppVersion.h"
#include "Banner.h"
#include "WindowUtils.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace fin {

// Each widget is made with the dialog as parent, so all of them are deleted with it. lblVersion
// keeps the text it is given here, and Form_Load never changes it.
frmAbout::frmAbout(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , Label7(new QLabel(this))
    , lblTitle(new QLabel(this))
    , lblVersion(new QLabel(QStringLiteral("版本"), this))
    , lblDisclaimer(new QLabel(this))
    , Label2(new QLabel(this))
    , Label3(new QLabel(this))
    , Picture1(new QLabel(this))
    , cmdOK(new QPushButton(QStringLiteral("确定"), this))
    , cmdSysInfo(new QPushButton(QStringLiteral("系统信息"), this))
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于物业管理信息系统 财务版"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Closing deletes the dialog, so a caller must not keep its pointer after close.
    setAttribute(Qt::WA_DeleteOnClose);
    QFont f = font();
    f.setPointSize(10);
    setFont(f);

    Label7->setObjectName(QStringLiteral("Label7"));
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblDisclaimer->setObjectName(QStringLiteral("lblDisclaimer"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3->setObjectName(QStringLiteral("Label3"));
    Picture1->setObjectName(QStringLiteral("Picture1"));
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));

    Picture1->setPixmap(deskIcon(64));
    QFont big = font();
    big.setPointSize(14);
    big.setBold(true);
    Label7->setFont(big);
    Label2->setText(
        QStringLiteral("警告：本计算机程序受著作权法和国际条约保护。未经授权擅自复制或传播"
                       "本程序的全部或部分，"));
    Label3->setText(
        QStringLiteral("将承担严厉的民事和刑事责任，并将在法律许可的最大限度内受到起诉。"));
    // Wrapping at a maximum of 420 pixels keeps the long notice from widening the fixed-size
    // dialog.
    for (QLabel *l : {Label2, Label3}) {
        l->setWordWrap(true);
        l->setMaximumWidth(420);
    }

    auto *head = new QGridLayout;
    // The icon spans rows 0 to 2 of column 0, aligned to the top, so the title, subtitle and
    // version row stack beside it.
    head->addWidget(Picture1, 0, 0, 3, 1, Qt::AlignTop);
    head->addWidget(Label7, 0, 1);
    head->addWidget(lblTitle, 1, 1);
    auto *version = new QHBoxLayout;
    version->addWidget(lblVersion);
    version->addStretch();
    head->addLayout(version, 2, 1);
    head->setColumnMinimumWidth(1, 320);
    head->setHorizontalSpacing(16);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    buttons->addStretch();

    auto *bottom = new QHBoxLayout;
    auto *legal = new QVBoxLayout;
    legal->addWidget(lblDisclaimer);
    legal->addWidget(Label2);
    legal->addWidget(Label3);
    // Stretch factor 1 gives the notice column the spare width, while the button column keeps its
    // own width.
    bottom->addLayout(legal, 1);
    bottom->addLayout(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(14);
    layout->addLayout(head);
    layout->addLayout(bottom);
    // The dialog takes the layout's size hint and cannot be resized, which matches the fixed-size
    // window hint set above.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);
    // Form_Load needs every label created, so it runs only after the widgets and layout exist.
    Form_Load();
}

void frmAbout::Form_Load()
{
    CenterFormInMdi(this);
    // With version numbers 2, 1 and 0, the title reads 物业财务处理系统2.1.0.
    Label7->setText(QStringLiteral("物业财务处理系统%1.%2.%3")
                        .arg(VersionMajor)
                        .arg(VersionMinor)
                        .arg(VersionRevision));
    lblTitle->setText(QStringLiteral("物业管理信息系统 财务版"));
    lblDisclaimer->setText(QStringLiteral("版权所有 (C) 保留所有权利。"));
}

void frmAbout::cmdOK_Click()
{
    // Because of WA_DeleteOnClose, this also deletes the dialog.
    close();
}

void frmAbout::cmdSysInfo_Click()
{
    StartSysInfo();
}

void frmAbout::StartSysInfo()
{
    // No tool is launched; the user only gets the message, with no icon.
    m_session.prompter().message(QStringLiteral("此时系统信息不可用"), {}, MsgIcon::None);
}

} // namespace fin
