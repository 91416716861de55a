#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace fin {

class Prompter;

namespace upload {

// The lines of the upload grid in the import layout and the cash-flow
// headings, as the accounting package's import workbook takes them.
struct ImportWorkbookInput
{
    // Row 0 the headings, every further row one entry line; 70 texts a row:
    // column 0 the row number, 1 to 67 the package's fields, 68 and 69 hidden.
    QList<QStringList> voucherRows;
    // Width of each grid column in twips (70 of them).
    QList<int> voucherWidths;
    // The 40 headings of the cash-flow layout and their widths in twips.
    QStringList cashFlowHeadings;
    QList<int> cashFlowWidths;
};

// Called with the row being written and the number of rows.
using ImportProgress = std::function<void(int row, int rows)>;

// Writes the workbook: sheet "凭证" with grid columns 1 to 67 (headings in row 1,
// line r in row r + 1), sheet "现金流量" with the cash-flow headings. The file at
// path is replaced only once the whole workbook is written. Throws WorkbookError.
void writeImportWorkbook(const QString &path, const ImportWorkbookInput &input,
                         const ImportProgress &progress = {});

// The file the workbook goes to for a name chosen in the save dialog: the file
// name's suffix, if any, replaced by ".xlsx" (a "." in a folder name stays).
QString importWorkbookPath(const QString &chosen);

// "凭证数据_yyyymmdd_yyyymmdd" for the listed date range.
QString proposedImportFileName(const QDate &from, const QDate &to);

// The save dialog: returns the chosen file, or an empty text when cancelled.
class SaveFileChooser
{
public:
    virtual ~SaveFileChooser() = default;
    virtual QString chooseSaveFile(const QString &proposedName, const QString &filter) = 0;
};

// The platform's save dialog, which asks before an existing file is replaced.
class QtSaveFileChooser final : public SaveFileChooser
{
public:
    explicit QtSaveFileChooser(QWidget *parent)
        : m_parent(parent)
    {}
    QString chooseSaveFile(const QString &proposedName, const QString &filter) override;

private:
    QWidget *m_parent;
};

// The export command: with lines in the grid, asks for the file (proposing the
// date range's name), confirms replacing an existing workbook the dialog did not
// ask about, writes it and says how it went. True when the workbook was written.
bool exportImportWorkbook(const ImportWorkbookInput &input, const QDate &from, const QDate &to,
                          SaveFileChooser &chooser, Prompter &prompter,
                          const ImportProgress &progress = {});

} // namespace upload
} // namespace fin
