#pragma once

#include "ViewPlacement.h"
#include "VoucherPaper.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;
class QScrollBar;
class QStatusBar;

namespace fin {

class Session;

// What both voucher windows share: the viewport with the paper at real size
// (centred or scrollable), the paging strip under it, the button bar and the
// status bar. The windows are modal, top-level and maximised.
class VoucherFrame : public QDialog
{
    Q_OBJECT
public:
    VoucherFrame(Session &session, const QString &caption, QWidget *parent);
    ~VoucherFrame() override;

    VoucherPaper *paper() const { return m_paper; }
    QLabel *pageLabel() const { return m_pageLabel; }
    QPushButton *pageButton(int i) const { return m_pageButtons[i]; }
    // The four page buttons work only where there are pages to go to.
    void enablePaging(int pageCount);
    // The paper's position in the viewport, mm.
    double paperLeftMm() const;
    double paperTopMm() const;
    QWidget *pagingStrip() const { return m_strip; }
    // 打印 (Command1): a window without a voucher to print turns it off.
    QPushButton *printButton() const { return m_print; }

    // The page a page button (0 "<", 1 ">", 2 "|<", 3 ">|") leads to from page
    // current of count, or 0 when nothing happens.
    static int steppedPage(int index, int current, int count);

    // Runs the window's activation once after it is shown.
    bool activated() const { return m_activated; }

protected:
    // Loads the layout, sizes and places the paper and shows the bare layout.
    // A refused layout or a failing database is shown and the window closes:
    // null then.
    std::unique_ptr<VoucherPage> loadPage(VoucherKind kind);
    // Sizes the paper to the layout and places it (placement at load).
    void placePaper(double widthMm, double heightMm);
    // The window's own steps.
    virtual void activate() = 0;
    virtual void pageButtonClicked(int index) = 0;
    virtual void printPage() = 0;

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Prints a page on the voucher printer; a failure is shown and the job dropped.
    void printVoucher(const VoucherPage &page);
    // 打印机设置: the voucher printer's set-up; a cancelled one is said.
    void setUpPrinter();

    Session &m_session;
    bool m_activated = false;
    bool m_activationScheduled = false;

private:
    QWidget *buildViewport();
    void buildPaper();
    void buildPageStrip();
    QWidget *buildButtonBar();
    QWidget *buildStatusBar();
    void applyPlacement(const Placement &p);
    void placeStrip();
    void viewportResized();
    ViewportState viewportState() const;
    double mmPerPixel() const;

    QWidget *m_viewport = nullptr;
    VoucherPaper *m_paper = nullptr;
    QScrollBar *m_vScroll = nullptr;
    QScrollBar *m_hScroll = nullptr;
    QWidget *m_strip = nullptr;
    QWidget *m_box = nullptr;
    QLabel *m_pageLabel = nullptr;
    QPushButton *m_pageButtons[4] = {};
    QStatusBar *m_status = nullptr;
    QPushButton *m_print = nullptr;
    double m_paperW = 0;
    double m_paperH = 0;
};

} // namespace fin
