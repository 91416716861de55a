#pragma once

#include "platform/FlexGrid.h"
#include "platform/ReportContext.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QToolBar;
class QPushButton;

namespace fin {

// The shared window through which list windows export a grid to a worksheet.
// A caller optionally sets the Tag (the subtitle line), calls Config with its
// grid, a sheet name and a title, and shows the window; the user chooses the
// columns and the workbook file and presses 输出.
class frmToExcel : public QWidget
{
    Q_OBJECT

public:
    // The one window, created on first use.
    static frmToExcel *instance(const ReportContext &report, QWidget *caller = nullptr);
    ~frmToExcel() override;

    void Config(FlexGrid *MGrid, const QString &TableName, const QString &Title);
    // Writes the ticked columns of grid into the workbook of field 0, sheet
    // ExName, titled Caption. False on failure, with lastError() telling why.
    bool To_Execl(FlexGrid *grid, const QString &Caption, const QString &ExName);
    const QString &lastError() const { return m_lastError; }

    QString Tag() const { return m_tag; }
    void setTag(const QString &tag) { m_tag = tag; }
    // Fields 0 (workbook path), 1 (title), 2 (sheet name).
    QLineEdit *Text1(int index) const;
    QCheckBox *Check1() const { return m_check; }
    FlexGrid *Grid1() const { return m_choice; }
    FlexGrid *Grid() const { return m_grid; }

    // Shows the window beside the caller (inside its MDI area when it has one);
    // modal waits until the window is closed.
    void Show(QWidget *caller, bool modal = false);

    void Form_Load();
    void Command1_Click();
    void Grid1_Click(int col);
    void Grid1_DblClick(int col);
    void Toolbar1_ButtonClick(const QString &key);

private:
    frmToExcel(const ReportContext &report, QWidget *parent);
    QString workbookPath() const;

    ReportContext m_report;
    QPointer<FlexGrid> m_grid;
    QString m_tag;
    QString m_lastError;
    QLineEdit *m_text[3] = {};
    QCheckBox *m_check = nullptr;
    FlexGrid *m_choice = nullptr;
    QToolBar *m_toolbar = nullptr;
    QPushButton *m_browse = nullptr;
};

// One line for a list window's export button: Config and show modeless.
frmToExcel *showExportWindow(const ReportContext &report, FlexGrid &grid, const QString &tableName,
                             const QString &title, QWidget *caller);

} // namespace fin
