#pragma once

#include "report/PrinterChoice.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace fin {

class Prompter;

// The desk's printer dialog: chooses a printer or a PDF file, the paper and
// the orientation, and prints nothing itself. Set up (打印机设置) it confirms
// with 确定; before a list print with 打印.
//
// The PDF file is chosen through the desk's file chooser and never opened
// here: a file this program's SQLite database lives in (or its -wal, -shm or
// -journal, under any name) is refused when it is chosen and again on 确定 or
// 打印, before anything else looks at it, since opening and closing it would
// drop the program's locks on the database. An existing file is replaced only
// after the clerk agreed.
class PrinterSetUpDialog final : public QDialog
{
    Q_OBJECT

public:
    enum class Purpose { SetUp, Print };

    PrinterSetUpDialog(const PrinterChoice &start, Purpose purpose, Prompter &prompter,
                       QWidget *parent = nullptr);

    // What the controls hold now.
    PrinterChoice choice() const;
    // Set up, 确定 keeps the choice through keep, after every other check;
    // a text it returns says why it could not, and the dialog stays open.
    using Keeper = std::function<QString(const PrinterChoice &)>;
    void keepChoiceWith(Keeper keep) { m_keep = std::move(keep); }

    void accept() override;

private:
    QStringList makeChoiceControls(const PrinterChoice &start);
    QLayout *choiceForm();
    QLayout *makeButtons(Purpose purpose);
    void startOn(const PrinterChoice &start, const QStringList &printers);
    bool pdfChosen() const;
    void showPrinter();
    void fillPapers(const QPageSize &wanted);
    void browseForPdf();

    Prompter &m_prompter;
    Keeper m_keep;
    Purpose m_purpose;
    QString m_startFile;
    QComboBox *m_printer = nullptr;
    QLineEdit *m_pdfFile = nullptr;
    QPushButton *m_browse = nullptr;
    QComboBox *m_paper = nullptr;
    QRadioButton *m_portrait = nullptr;
    QRadioButton *m_landscape = nullptr;
};

} // namespace fin
