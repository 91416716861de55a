/*
 * Builds the dialog that picks a printer or a PDF file, a paper and an orientation, and hands them
 * back as a PrinterChoice without printing anything. The constructor makes the controls and lays
 * them out. startOn then picks the starting entry and fills the papers. After that, a printer
 * change refills the papers and keeps the current paper where it can, and 浏览 sets the file and
 * switches to the PDF entry. The PDF entry stays the last item of the printer box, and pdfChosen
 * relies on that. accept runs the file or printer checks, the replace question and the keeper in
 * that order, and closes only when all of them pass.
 */
#include "PrinterSetUpDialog.h"

#include "platform/base/Prompter.h"
#include "platform/db/Database.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace fin {

namespace {

// The PDF entry carries no data, so only its position as the last item marks it.
const QString kPdfEntry = QStringLiteral("PDF 文件");

// The papers offered for a PDF file or a printer that names none.
QList<QPageSize> standardPapers()
{
    QList<QPageSize> out;
    for (QPageSize::PageSizeId id : {QPageSize::A4, QPageSize::A3, QPageSize::A5, QPageSize::B5,
                                     QPageSize::Letter, QPageSize::Legal}) {
        out.append(QPageSize(id));
    }
    return out;
}

} // namespace

PrinterSetUpDialog::PrinterSetUpDialog(const PrinterChoice &start, Purpose purpose,
                                       Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_prompter(prompter)
    , m_purpose(purpose)
    , m_startFile(start.pdfFile)
{
    setObjectName(QStringLiteral("printerSetUpDialog"));
    setWindowTitle(purpose == Purpose::SetUp ? QStringLiteral("打印机设置")
                                             : QStringLiteral("打印"));

    // The controls must exist before choiceForm lays them out. startOn sets the starting index
    // before the signals are connected, so that first selection does not run the refill handler
    // below.
    const QStringList printers = makeChoiceControls(start);
    QLayout *form = choiceForm();
    QLayout *buttons = makeButtons(purpose);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addStretch(1);
    outer->addLayout(buttons);
    startOn(start, printers);

    // The current paper key is read before fillPapers clears the list and is passed on as the
    // wanted paper, so a paper chosen on one printer stays selected on the next.
    connect(m_printer, &QComboBox::currentIndexChanged, this, [this] {
        const QString kept = m_paper->currentData().toString();
        showPrinter();
        fillPapers(paperByKey(kept, choice().printer));
    });
    connect(m_browse, &QPushButton::clicked, this, &PrinterSetUpDialog::browseForPdf);
}

// The printer, PDF file, paper and orientation controls, the orientation as
// start has it; returns the system's printers.
QStringList PrinterSetUpDialog::makeChoiceControls(const PrinterChoice &start)
{
    m_printer = new QComboBox(this);
    m_printer->setObjectName(QStringLiteral("printer"));
    // Each system printer's item stores its name as data; choice() and fillPapers read the name
    // from there.
    const QStringList printers = systemPrinters();
    for (const QString &name : printers) {
        m_printer->addItem(name, name);
    }
    m_printer->addItem(kPdfEntry);

    m_pdfFile = new QLineEdit(this);
    m_pdfFile->setObjectName(QStringLiteral("pdfFile"));
    // Chosen through 浏览 only, so no completer lists folders and every name
    // is a whole path that was checked.
    m_pdfFile->setReadOnly(true);
    m_pdfFile->setMinimumWidth(320);
    // The path is shown with native separators; choice() turns it back with fromNativeSeparators.
    m_pdfFile->setText(QDir::toNativeSeparators(start.pdfFile));
    m_browse = new QPushButton(QStringLiteral("浏览..."), this);
    m_browse->setObjectName(QStringLiteral("browse"));
    // Without this, Enter pressed while 浏览 has focus would open the file chooser instead of
    // reaching the default button.
    m_browse->setAutoDefault(false);

    m_paper = new QComboBox(this);
    m_paper->setObjectName(QStringLiteral("paper"));
    m_portrait = new QRadioButton(QStringLiteral("纵向"), this);
    m_portrait->setObjectName(QStringLiteral("portrait"));
    m_landscape = new QRadioButton(QStringLiteral("横向"), this);
    m_landscape->setObjectName(QStringLiteral("landscape"));
    (start.orientation == QPageLayout::Landscape ? m_landscape : m_portrait)->setChecked(true);

    // startOn uses the list to tell whether the system has no printers at all.
    return printers;
}

// Reads the members set by makeChoiceControls, so it must run after it.
QLayout *PrinterSetUpDialog::choiceForm()
{
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_pdfFile, 1);
    fileRow->addWidget(m_browse);
    auto *orientationRow = new QHBoxLayout;
    orientationRow->addWidget(m_portrait);
    orientationRow->addWidget(m_landscape);
    orientationRow->addStretch(1);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("打印机:"), m_printer);
    form->addRow(QStringLiteral("PDF 文件:"), fileRow);
    form->addRow(QStringLiteral("纸张:"), m_paper);
    form->addRow(QStringLiteral("方向:"), orientationRow);
    return form;
}

// 确定 (or 打印) and 取消.
QLayout *PrinterSetUpDialog::makeButtons(Purpose purpose)
{
    auto *ok = new QPushButton(
        purpose == Purpose::SetUp ? QStringLiteral("确定") : QStringLiteral("打印"), this);
    ok->setObjectName(QStringLiteral("accept"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    // This goes to the overridden accept, so every check runs. 取消 rejects without any check.
    connect(ok, &QPushButton::clicked, this, &PrinterSetUpDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &PrinterSetUpDialog::reject);
    return buttons;
}

// Start on the chosen printer, the PDF file, or the system's default. A
// chosen printer that is gone stays chosen, marked, and is refused on 确定
// or 打印: the choice never turns into another printer unseen.
void PrinterSetUpDialog::startOn(const PrinterChoice &start, const QStringList &printers)
{
    // Index 0 is the first system printer, or the missing printer inserted at 0. For example, a
    // start printer named X that is gone becomes the item "X（找不到）" with data X, and it is
    // selected. The PDF entry stays last.
    int index = 0;
    if (start.toPdf()) {
        index = m_printer->count() - 1;
    } else if (const int found = m_printer->findData(start.printer); found >= 0) {
        index = found;
    } else if (!start.printer.isEmpty()) {
        // The data is the bare name, so choice() returns the missing printer and printerRefusal
        // can refuse it in accept.
        m_printer->insertItem(0, QStringLiteral("%1（找不到）").arg(start.printer), start.printer);
    } else if (printers.isEmpty()) {
        index = m_printer->count() - 1;
    }
    m_printer->setCurrentIndex(index);
    showPrinter();
    // The starting paper is selected even when the printer does not list it.
    fillPapers(start.paper);
}

bool PrinterSetUpDialog::pdfChosen() const
{
    return m_printer->currentIndex() == m_printer->count() - 1;
}

void PrinterSetUpDialog::showPrinter()
{
    // Only the file field follows the choice; 浏览 stays enabled and switches to the PDF entry
    // itself.
    m_pdfFile->setEnabled(pdfChosen());
}

// Selects wanted if it is valid, otherwise the printer's default, otherwise A4. A preferred paper
// that is not in the list is appended and selected. For example, Legal kept on a printer listing
// only A4 and A5 gives A4, A5, Legal with Legal current. Each item stores the size key.
void PrinterSetUpDialog::fillPapers(const QPageSize &wanted)
{
    QList<QPageSize> papers;
    QPageSize preferred(QPageSize::A4);
    if (!pdfChosen()) {
        // A name with no such printer gives a null QPrinterInfo with no sizes, and
        // standardPapers() is used below.
        const QPrinterInfo info = QPrinterInfo::printerInfo(m_printer->currentData().toString());
        papers = info.supportedPageSizes();
        if (info.defaultPageSize().isValid()) {
            preferred = info.defaultPageSize();
        }
    }
    if (papers.isEmpty()) {
        papers = standardPapers();
    }
    if (wanted.isValid()) {
        preferred = wanted;
    }
    m_paper->clear();
    for (const QPageSize &paper : std::as_const(papers)) {
        m_paper->addItem(paper.name(), paper.key());
    }
    int at = m_paper->findData(preferred.key());
    if (at < 0) {
        m_paper->addItem(preferred.name(), preferred.key());
        at = m_paper->count() - 1;
    }
    m_paper->setCurrentIndex(at);
}

PrinterChoice PrinterSetUpDialog::choice() const
{
    PrinterChoice c;
    if (pdfChosen()) {
        // In the PDF case the printer stays empty, so paperByKey receives an empty printer name.
        c.pdfFile = QDir::fromNativeSeparators(m_pdfFile->text());
    } else {
        c.printer = m_printer->currentData().toString();
    }
    c.paper = paperByKey(m_paper->currentData().toString(), c.printer);
    c.orientation = m_landscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
    return c;
}

void PrinterSetUpDialog::browseForPdf()
{
    // The chooser starts at the current file. With no file it starts in Documents, or in the home
    // folder when Documents is missing.
    const QString current = QDir::fromNativeSeparators(m_pdfFile->text());
    QString start = current;
    if (start.isEmpty()) {
        start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (start.isEmpty() || !QFileInfo(start).isDir()) {
            start = QDir::homePath();
        }
    }
    // Replacing an existing file is asked on 确定 or 打印, after the checks.
    const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("选择 PDF 文件"),
                                                        start, QStringLiteral("PDF 文件 (*.pdf)"),
                                                        nullptr, QFileDialog::DontConfirmOverwrite);
    // An empty result means the chooser was cancelled; the field and the selection are kept.
    if (chosen.isEmpty()) {
        return;
    }
    // A refused file is never shown, so the field only ever holds a path that passed this check.
    if (const QString refusal = pdfFileRefusal(chosen); !refusal.isEmpty()) {
        m_prompter.message(refusal, {}, MsgIcon::Information);
        return;
    }
    m_pdfFile->setText(QDir::toNativeSeparators(chosen));
    // Switching to the PDF entry fires the printer-change handler, which refills the papers for
    // PDF.
    m_printer->setCurrentIndex(m_printer->count() - 1);
}

void PrinterSetUpDialog::accept()
{
    if (pdfChosen()) {
        const QString path = choice().pdfFile;
        // The path is empty when 浏览 was never used.
        if (path.isEmpty()) {
            m_prompter.message(QStringLiteral("请先点“浏览...”选择要打印到的 PDF 文件"), {},
                               MsgIcon::Information);
            return;
        }
        // The refusal is checked again here, before mayReplaceFile looks at the path. The replace
        // question is skipped only in set up, when the path is the one the dialog started with.
        if (const QString refusal = pdfFileRefusal(path); !refusal.isEmpty()) {
            m_prompter.message(refusal, {}, MsgIcon::Information);
            return;
        }
        // Set up, a file kept from before is the voucher printer's own output
        // (each print asks before replacing it).
        if ((m_purpose == Purpose::Print || path != m_startFile) &&
            !mayReplaceFile(m_prompter, path)) {
            return;
        }
    } else if (const QString refusal = printerRefusal(choice()); !refusal.isEmpty()) {
        // Only a printer refusal gets the request to choose another printer added to it.
        m_prompter.message(refusal + QStringLiteral("请另选打印机。"), {}, MsgIcon::Information);
        return;
    }
    // With no keeper set, this step is skipped. The keeper gets a fresh choice() after all other
    // checks, and any text it returns keeps the dialog open.
    if (m_keep) {
        if (const QString refusal = m_keep(choice()); !refusal.isEmpty()) {
            m_prompter.message(refusal, {}, MsgIcon::Information);
            return;
        }
    }
    QDialog::accept();
}

} // namespace fin
