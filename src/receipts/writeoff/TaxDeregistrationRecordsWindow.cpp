#include "TaxDeregistrationRecordsWindow.h"

#include "WriteOffUi.h"
#include "app/WindowUtils.h"
#include "platform/FlexGrid.h"
#include "platform/TextRules.h"
#include "report/ReportWindows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace fin {

using namespace writeoffui;

namespace {

QPointer<frm票据税务注销记录> &theWindow()
{
    static QPointer<frm票据税务注销记录> window;
    return window;
}

} // namespace

frm票据税务注销记录::frm票据税务注销记录(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_deregistration(session.db())
{
    setObjectName(QStringLiteral("frm票据税务注销记录"));
    setWindowTitle(QStringLiteral("票据注销记录"));
    resize(900, 520);
    buildControls();
    Form_Load();
    onActivation(this, [this] { Form_Activate(); });
}

void frm票据税务注销记录::buildControls()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 0);
    auto *dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("日期范围 从"), this));
    for (int i = 0; i < 2; ++i) {
        if (i == 1) {
            dates->addWidget(new QLabel(QStringLiteral("到"), this));
        }
        Text1[i] = named(new QLineEdit(this), QStringLiteral("Text1(%1)").arg(i));
        Text1[i]->setMaximumWidth(120);
        dates->addWidget(Text1[i]);
    }
    dates->addStretch(1);
    outer->addLayout(dates);

    auto *panes = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("注销记录"), this));
    MSFlexGrid1 = named(new FlexGrid(this), QStringLiteral("MSFlexGrid1"));
    applyFormat(*MSFlexGrid1, QStringLiteral("^序|<编号|<注销日期|<注销人|>注销数量"));
    MSFlexGrid1->setFixedCols(1);
    for (int c = 0; c < MSFlexGrid1->cols(); ++c) {
        MSFlexGrid1->setColAlignment(c, FlexGrid::CenterCenter);
    }
    HookWheel(*MSFlexGrid1);
    left->addWidget(MSFlexGrid1, 1);
    panes->addLayout(left, 2);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("注销记录明细"), this));
    MSFlexGrid2 = named(new FlexGrid(this), QStringLiteral("MSFlexGrid2"));
    applyFormat(*MSFlexGrid2, QStringLiteral("^序  |<票据类型   |<票据本编号      |<入库时间   "
                                             "|^票据号码范围          |>注销份数  "));
    MSFlexGrid2->setFixedCols(1);
    for (int c = 0; c < MSFlexGrid2->cols(); ++c) {
        MSFlexGrid2->setColAlignment(c, c == 5 ? FlexGrid::RightCenter : FlexGrid::CenterCenter);
    }
    HookWheel(*MSFlexGrid2);
    right->addWidget(MSFlexGrid2, 1);
    panes->addLayout(right, 3);
    outer->addLayout(panes, 1);

    auto *buttons = new QHBoxLayout;
    Command1 = named(new QPushButton(QStringLiteral("刷新列表"), this), QStringLiteral("Command1"));
    Command3 = named(new QPushButton(QStringLiteral("退出"), this), QStringLiteral("Command3"));
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command3);
    outer->addLayout(buttons);
    StatusBar2 = named(new QStatusBar(this), QStringLiteral("StatusBar2"));
    StatusBar2->setSizeGripEnabled(false);
    outer->addWidget(StatusBar2);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(MSFlexGrid1, &FlexGrid::cellClicked, this, [this] { MSFlexGrid1_Click(); });
}

void frm票据税务注销记录::Form_Load()
{
    CenterFormInMdi(this);
    const int year = m_session.clock().today().year();
    Text1[0]->setText(QStringLiteral("%1/01/01").arg(year));
    Text1[1]->setText(QStringLiteral("%1/12/31").arg(year));
}

void frm票据税务注销记录::Form_Activate()
{
    Command1_Click();
}

void frm票据税务注销记录::Command1_Click()
{
    QDate from;
    QDate to;
    if (!readDateRange(m_session.prompter(), Text1[0], Text1[1], from, to)) {
        return;
    }
    guarded(m_session.prompter(), [&] {
        std::vector<QStringList> rows;
        for (const DeregistrationRecordRow &r : m_deregistration.records(from, to)) {
            rows.push_back({QString::number(rows.size() + 1), r.number, dateTextSlash(r.date),
                            r.operatorName, r.books});
        }
        MSFlexGrid1->setDataRows(std::move(rows));
        const QFontMetrics metrics(font());
        for (int r = 1; r < MSFlexGrid1->rows(); ++r) {
            growColumns(*MSFlexGrid1, r, metrics, 150, 0, 4);
        }
    });
}

void frm票据税务注销记录::MSFlexGrid1_Click()
{
    if (MSFlexGrid1->rows() <= MSFlexGrid1->fixedRows()) {
        return;
    }
    const QString number = MSFlexGrid1->textMatrix(MSFlexGrid1->row(), 1);
    guarded(m_session.prompter(), [&] {
        std::vector<QStringList> rows;
        for (const DeregistrationRecordLine &l : m_deregistration.recordLines(number)) {
            rows.push_back({QString::number(rows.size() + 1), l.typeName, l.bookNumber,
                            dateTextIso(l.stockInDate),
                            l.firstNumber + QLatin1Char('-') + l.lastNumber, l.copies});
        }
        MSFlexGrid2->setDataRows(std::move(rows));
        const QFontMetrics metrics(font());
        for (int r = 1; r < MSFlexGrid2->rows(); ++r) {
            growColumns(*MSFlexGrid2, r, metrics, 120, 0, 5);
        }
    });
}

void frm票据税务注销记录::Command3_Click()
{
    UnloadWindow(this);
}

frm票据税务注销记录 *showDeregistrationRecords(Session &session, QWidget *caller)
{
    QPointer<frm票据税务注销记录> &w = theWindow();
    if (!w) {
        w = new frm票据税务注销记录(session);
    }
    showBesideCaller(w, caller);
    return w;
}

} // namespace fin
