#pragma once

#include "PrintJob.h"
#include "platform/ReportContext.h"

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
// the printer. The owner draws on Picture2(), registers its print routine with
// setOwner() and shows the window.
// No Q_OBJECT: moc cannot read the Chinese class name; nothing here needs it.
class frm打印预览 : public QWidget
{
public:
    static constexpr int PageWidth = 11906;  // twips
    static constexpr int PageHeight = 16441; // twips
    static constexpr int Margin = 45;        // twips
    // White kept below the lowest drawing when the page grows past PageHeight.
    static constexpr int BottomMargin = 567; // twips (1 cm)

    // The one window, created with a blank page on first use.
    static frm打印预览 *instance(const ReportContext &report, QWidget *caller = nullptr);
    ~frm打印预览() override;

    // The page, in twips. It keeps what is drawn until the window closes.
    // It measures PageHeight high; what is drawn below that makes the page on
    // screen grow to hold it.
    PageSurface &Picture2();
    // The page's height on screen, in twips: PageHeight or what was drawn.
    int pageHeight() const;

    QString Tag() const { return m_tag; }
    void setTag(const QString &tag);
    // 打印 runs print on the chosen printer while the Tag is still tag and the
    // owner is open; the Tag is set to tag. Once the owner closes, 打印 is off.
    void setOwner(const QString &tag, QObject *owner, PageDrawing print);
    bool canPrint() const;

    void Show(QWidget *caller);

    void Toolbar1_ButtonClick(const QString &key);
    void Form_Resize();
    void Picture1_Resize();
    void VScroll1_Change();

    QWidget *Picture1() const { return m_view; }
    QWidget *pageWidget() const { return m_page; }
    QScrollBar *VScroll1() const { return m_bar; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    frm打印预览(const ReportContext &report, QWidget *parent);
    void updatePrintButton();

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
// on the printer (while the Tag is tag and owner is open) and shows the
// preview beside the owner.
frm打印预览 *showPrintPreview(const ReportContext &report, QWidget *owner, const QString &tag,
                              const PageDrawing &draw);

} // namespace fin
