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
class QLineEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

namespace upload {
class SaveFileChooser;
class UploadLink;
} // namespace upload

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
    void Command4_Click(); // 关闭 (the upload panel)
    void Command5_Click(); // 开始上传
    void Command6_Click(); // 连接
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
    QFrame *uploadPanel() const { return m_uploadPanel; }
    // The link of the upload panel, made when the panel is first opened.
    upload::UploadLink *link() const { return m_link.get(); }
    // The save dialog of the export (tests put a scripted one in).
    void setSaveFileChooser(std::unique_ptr<upload::SaveFileChooser> chooser);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LoadDepartments();
    void showLines();
    void showLinkStatus();
    void buildUploadPanel();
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

    // The upload panel.
    QLineEdit *m_address = nullptr;
    QLineEdit *m_socketState = nullptr;
    QLineEdit *m_connectionState = nullptr;
    QLineEdit *m_uploadProgress = nullptr;
    QLineEdit *m_uploadResult = nullptr;
    QLabel *m_awaiting = nullptr;
    QPushButton *m_connect = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_closePanel = nullptr;
    std::unique_ptr<upload::UploadLink> m_link;
    std::unique_ptr<upload::SaveFileChooser> m_chooser;
    QPoint m_pressPoint;
    bool m_dragging = false;
};

void registerUploadWindows(WindowRegistry &registry);

} // namespace fin
