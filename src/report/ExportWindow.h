#pragma once

#include "platform/base/ReportContext.h"
#include "platform/paint/FlexGrid.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QToolBar;
class QPushButton;

namespace fin {

// The shared window through which list windows export a grid to a worksheet
// (frmToExcel). A caller optionally sets the subtitle line, configures the
// window with its grid, a sheet name and a title, and shows it; the user
// chooses the columns and the workbook file and presses 输出.
class ExportWindow : public QWidget
{
    Q_OBJECT

public:
    // The one window, created on first use.
    static ExportWindow *instance(const ReportContext &report, QWidget *caller = nullptr);
    ~ExportWindow() override;

    // Offers the columns of grid (all ticked), with the title and sheet name.
    void configure(FlexGrid *grid, const QString &sheetName, const QString &title);
    // Writes the ticked columns of grid into the workbook the file name box
    // names, sheet sheetName, titled title. False on failure, with lastError()
    // telling why; without a file name the window asks for one itself and
    // lastError() stays empty.
    bool exportGrid(FlexGrid *grid, const QString &title, const QString &sheetName);
    const QString &lastError() const { return m_lastError; }

    // The line under the title (the caller's Tag); empty for none.
    QString subtitle() const { return m_subtitle; }
    void setSubtitle(const QString &subtitle) { m_subtitle = subtitle; }
    QLineEdit *fileNameBox() const { return m_fileName; }
    QLineEdit *titleBox() const { return m_title; }
    QLineEdit *sheetNameBox() const { return m_sheetName; }
    QCheckBox *openWorkbookBox() const { return m_openWorkbook; }
    // One column per column of the grid; a tick in row 1 exports it.
    FlexGrid *columnChoice() const { return m_choice; }
    FlexGrid *sourceGrid() const { return m_grid; }

    // Shows the window beside the caller (inside its MDI area when it has one);
    // modal waits until the window is closed.
    void showFor(QWidget *caller, bool modal = false);

    void chooseColumn(int col);
    void leaveOutColumn(int col);

private:
    ExportWindow(const ReportContext &report, QWidget *parent);
    QString workbookPath() const;
    void browseForWorkbook();
    // 输出: exports and closes, or says why not.
    void exportAndClose();

    ReportContext m_report;
    QPointer<FlexGrid> m_grid;
    QString m_subtitle;
    QString m_lastError;
    QLineEdit *m_fileName = nullptr;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_sheetName = nullptr;
    QCheckBox *m_openWorkbook = nullptr;
    FlexGrid *m_choice = nullptr;
    QToolBar *m_toolbar = nullptr;
    QPushButton *m_browse = nullptr;
};

// One line for a list window's export button: configure and show modeless.
ExportWindow *showExportWindow(const ReportContext &report, FlexGrid &grid,
                               const QString &tableName, const QString &title, QWidget *caller);

} // namespace fin
