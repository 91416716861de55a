#pragma once

#include "upload/MessageLineBuilder.h"
#include "upload/UploadDepartments.h"
#include "upload/UploadLines.h"

#include "app/Session.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QDateEdit;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

namespace upload {
class SaveFileChooser;
} // namespace upload

class FlexGrid;
class LineColourDelegate;
class UploadPanel;

// The voucher upload window: a date range and ticked departments give the
// approved income vouchers as entry lines in the accounting package's import
// layout, which 导出Excel writes to the package's import workbook.
class UploadWindow : public QWidget
{
    Q_OBJECT

public:
    UploadWindow(Session &session, QWidget *parent);
    ~UploadWindow() override;

    // The date range ending today and the empty grid.
    void load();
    // The start months and the department tree, once; without a start month
    // the window says so and closes.
    void prepare();
    void selectAllDepartments();
    void showRedNotice();
    void departmentTicked(QTreeWidgetItem *node);
    void listVouchers();    // 凭证列表
    void closeWindow();     // 退出
    void openUploadPanel(); // 上传
    void exportWorkbook();  // 导出Excel
    void gridClicked();

    // The message layout: per ticked department its payment-voucher and then its
    // transfer-voucher lines, 20 columns, in the grid. No command of the window
    // runs it; the upload panel sends these lines.
    void listMessageVouchers();

    bool prepared() const { return m_prepared; }
    bool unmappedLines() const { return m_unmapped; }
    const UploadLines &lines() const { return m_lines; }
    FlexGrid *grid() const { return m_grid; }
    QTreeWidget *tree() const { return m_tree; }
    UploadPanel *uploadPanel() const { return m_uploadPanel; }
    // The save dialog of the export (tests put a scripted one in).
    void setSaveFileChooser(std::unique_ptr<upload::SaveFileChooser> chooser);

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The controls, panel by panel, and the layout that holds them.
    void buildControls();
    QFrame *buildBanner();
    QFrame *buildDepartmentPanel();
    QFrame *buildListPanel();
    void buildButtonBar();
    QStatusBar *buildStatusBar();
    void connectControls();
    void loadDepartments();
    void showLines();
    // The ticked departments in tree order, as the tree was built from them.
    std::vector<UploadDepartment> tickedDepartments() const;

    Session &m_session;
    bool m_prepared = false;
    QString m_voucherStartMonth;
    QString m_formStartMonth;
    bool m_unmapped = false;
    UploadLines m_lines;
    std::vector<DepartmentTreeEntry> m_departments;
    std::unique_ptr<UploadTreeTicks> m_ticks;

    QCheckBox *m_selectAll = nullptr;
    QCheckBox *m_checkMissing = nullptr;
    QLabel *m_redNotice = nullptr;
    QLabel *m_count = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QTreeWidget *m_tree = nullptr;
    FlexGrid *m_grid = nullptr;
    FlexGrid *m_cashFlow = nullptr;
    LineColourDelegate *m_colours = nullptr;
    QFrame *m_wait = nullptr;
    QFrame *m_buttonBar = nullptr;
    UploadPanel *m_uploadPanel = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_listVouchers = nullptr;
    QPushButton *m_openUpload = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_exit = nullptr;
    std::unique_ptr<upload::SaveFileChooser> m_chooser;
};

} // namespace fin
