#pragma once

#include "PrintJob.h"
#include "platform/base/ReportContext.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QScrollBar;
class QToolBar;

namespace fin {

class PageSurface;
class PreviewPageSurface;

// The print preview: shows one A4 page that an owner window has drawn (longer
// when the drawing runs below the sheet's bottom edge), scrolls it vertically
// and prints by asking the owner to draw the same record again on
// the printer. The owner draws on pageSurface(), registers its print routine
// with setOwner() and shows the window.
class PrintPreviewWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PageWidth = 11906;  // twips
    static constexpr int PageHeight = 16441; // twips
    static constexpr int Margin = 45;        // twips
    // White kept below the lowest drawing when the page grows past PageHeight.
    static constexpr int BottomMargin = 567; // twips (1 cm)

    // The one window, created with a blank page on first use.
    static PrintPreviewWindow *instance(const ReportContext &report, QWidget *caller = nullptr);
    ~PrintPreviewWindow() override;

    // The page, in twips. It keeps what is drawn until the window closes.
    // It measures PageHeight high; what is drawn below that makes the page on
    // screen grow to hold it.
    PageSurface &pageSurface();
    // The page's height on screen, in twips: PageHeight or what was drawn.
    int pageHeight() const;

    // Which record the page shows, as its owner names it.
    QString tag() const { return m_tag; }
    void setTag(const QString &tag);
    // 打印 runs print on the chosen printer while the tag is still tag and the
    // owner is open; the tag is set to tag. Once the owner closes, 打印 is off.
    void setOwner(const QString &tag, QObject *owner, PageDrawing print);
    bool canPrint() const;

    void showFor(QWidget *caller);
    // 打印: prints the shown record again on the chosen printer, when it may.
    void printShown();

    // The grey area the page lies in, the page on it and its scroll bar.
    QWidget *viewport() const { return m_view; }
    QWidget *pageWidget() const { return m_page; }
    QScrollBar *scrollBar() const { return m_bar; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PrintPreviewWindow(const ReportContext &report, QWidget *parent);
    void updatePrintButton();
    void layOut();
    void placePage();
    void scrollPage();

    ReportContext m_report;
    QString m_tag;
    QString m_ownerTag;
    QPointer<QObject> m_owner;
    bool m_hasOwner = false;
    PageDrawing m_print;
    QToolBar *m_toolbar = nullptr;
    QAction *m_printAction = nullptr;
    QWidget *m_view = nullptr;
    QWidget *m_page = nullptr;
    QScrollBar *m_bar = nullptr;
    std::unique_ptr<PreviewPageSurface> m_surface;
};

// One line for an owner's preview button: draws the record on the preview's
// page with draw (in place of any page shown before), lets 打印 draw it again
// on the printer (while the tag is tag and owner is open) and shows the
// preview beside the owner.
PrintPreviewWindow *showPrintPreview(const ReportContext &report, QWidget *owner,
                                     const QString &tag, const PageDrawing &draw);

} // namespace fin
