#pragma once

#include "upload/UploadDepartments.h"
#include "upload/UploadLines.h"

#include "app/Session.h"
#include "app/WindowRegistry.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QDateEdit;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

class FlexGrid;
class LineColourDelegate;

// The voucher upload window: a date range and ticked departments give the
// approved income vouchers as entry lines in the accounting package's import
// layout, which 导出Excel writes to the package's import workbook.
class frm财务凭证上传 : public QWidget
{
public:
    frm财务凭证上传(Session &session, QWidget *parent);
    ~frm财务凭证上传() override;

    void Form_Load();
    void Form_Activate();
    void Check1_Click();
    void Check2_Click();
    void TreeView1_NodeCheck(QTreeWidgetItem *node);
    void Command1_Click(); // 凭证列表
    void Command2_Click(); // 退出
    void Command3_Click(); // 上传: opens the upload panel
    void Command7_Click(); // 导出Excel
    void MSFlexGrid1_Click();

    // The message layout: per ticked department its payment-voucher and then its
    // transfer-voucher lines, 20 columns, in the grid. No command of the window
    // runs it; the upload panel sends these lines.
    void ListMessageLines();

    bool prepared() const { return m_prepared; }
    bool unmappedLines() const { return m_unmapped; }
    const UploadLines &lines() const { return m_lines; }
    FlexGrid *grid() const { return m_grid; }
    QTreeWidget *tree() const { return m_tree; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void LoadDepartments();
    void showLines();
    QStringList tickedCodes() const;

    Session &m_session;
    bool m_prepared = false;
    QString m_voucherStartMonth;
    QString m_formStartMonth;
    bool m_unmapped = false;
    UploadLines m_lines;
    std::vector<DepartmentTreeEntry> m_departments;
    std::unique_ptr<UploadTreeTicks> m_ticks;

    QCheckBox *m_check1 = nullptr;
    QCheckBox *m_check2 = nullptr;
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
    QFrame *m_uploadPanel = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_list = nullptr;
    QPushButton *m_upload = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_exit = nullptr;
};

void registerUploadWindows(WindowRegistry &registry);

} // namespace fin
