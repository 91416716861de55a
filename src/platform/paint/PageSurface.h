// platform/paint: grids and printed pages: the grid, page surfaces, fonts.
#pragma once

#include <QFont>
#include <QMarginsF>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

class QPainter;
class QPrinter;

namespace fin {

// A printer, a preview page or a recorder failed to take a page.
class PrintError : public std::runtime_error
{
public:
    explicit PrintError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The printer model every printed page of the desk is drawn through: a scale
// mode (twips or millimetres), the page size in that scale, a font (name, size
// in points, bold), text measuring, a current position where a printed text
// puts its top-left corner (after which the position moves one line down and
// back to the left edge), straight lines, new page and end of document.
//
// Text is measured the same way on every surface (the font's size in twips,
// independent of the device), so a page lands the same on paper, in a PDF, in
// the preview and in the recorder.
class PageSurface
{
public:
    enum ScaleMode { Twips = 1, Millimetres = 6 };

    PageSurface();
    virtual ~PageSurface();
    PageSurface(const PageSurface &) = delete;
    PageSurface &operator=(const PageSurface &) = delete;

    // 1 = twips, 6 = millimetres; any other value counts as twips.
    void setScaleMode(int mode);
    int scaleMode() const { return m_scaleMode; }
    // The printable page in the current scale.
    double scaleWidth() const;
    double scaleHeight() const;

    void setFontName(const QString &name);
    QString fontName() const { return m_fontName; }
    void setFontSize(double points);
    double fontSize() const { return m_fontSize; }
    void setFontBold(bool bold);
    bool fontBold() const { return m_bold; }

    // Width and height of a text in the current font, in the current scale.
    double textWidth(const QString &text) const;
    double textHeight(const QString &text = QStringLiteral("中")) const;

    double currentX() const { return m_x; }
    double currentY() const { return m_y; }
    void setCurrentX(double x) { m_x = x; }
    void setCurrentY(double y) { m_y = y; }

    // Draws text with its top-left corner at the current position, then moves
    // the position one line height down and back to X = 0. An empty text only
    // moves.
    void print(const QString &text = {});
    void line(double x1, double y1, double x2, double y2);
    // The width of the lines drawn next, in whole device pixels (printer dots
    // on paper, screen pixels on screen); 0 is the surface's own thin pen.
    void setPenWidth(int pixels) { m_penWidth = std::max(0, pixels); }
    int penWidth() const { return m_penWidth; }
    void newPage();
    // Ends the document: what was drawn goes to its destination.
    void endDoc();
    // Drops a document that failed half-way: nothing more is drawn, nothing is
    // sent on. Safe to call at any time.
    virtual void abortDoc() {}

    // The font drawn and measured with: the pixel size is the point size in
    // twips (a point is 20 twips).
    QFont currentFont() const;
    static QFont fontFor(const QString &name, double points, bool bold);

protected:
    // Device side; everything in twips from the printable area's top-left.
    virtual QSizeF pageSizeTwips() const = 0;
    virtual void drawText(QPointF topLeft, const QFont &font, const QString &text) = 0;
    virtual void drawLine(QPointF from, QPointF to) = 0;
    virtual void startNewPage() = 0;
    virtual void finishDocument() = 0;

private:
    double twipsPerUnit() const;

    int m_scaleMode = Twips;
    QString m_fontName;
    double m_fontSize = 9;
    bool m_bold = false;
    int m_penWidth = 0;
    double m_x = 0;
    double m_y = 0;
};

// Draws on a QPrinter: a real printer chosen in the print dialog, or a PDF file
// (QPrinter::PdfFormat with an output file name). The print job opens with the
// first drawing, so a report that stops before drawing leaves no job and no file.
// Positions count from the corner of the printer's paint rectangle; with area,
// for a printer set up for the full page, from the corner of the area that
// lies within those margins of the paper's edges (points).
class PrinterPageSurface final : public PageSurface
{
public:
    explicit PrinterPageSurface(QPrinter &printer, QMarginsF area = {});
    ~PrinterPageSurface() override;

    void abortDoc() override;
    bool started() const;
    // The size of the page this surface draws on, in twips: what a recording
    // surface is made with to lay a document out as it would print, drawing
    // nothing on the printer.
    QSizeF drawnPageTwips() const { return pageSizeTwips(); }

protected:
    QSizeF pageSizeTwips() const override;
    void drawText(QPointF topLeft, const QFont &font, const QString &text) override;
    void drawLine(QPointF from, QPointF to) override;
    void startNewPage() override;
    void finishDocument() override;

private:
    QPainter &painter();

    void dropPdfTemp();

    QPrinter &m_printer;
    QMarginsF m_area;
    std::unique_ptr<QPainter> m_painter;
    bool m_finished = false;
    // A PDF is printed into a new file beside the one named (m_pdfFile) and
    // put in its place only once it is whole.
    QString m_pdfFile;
    QString m_pdfTemp;
    int m_pages = 1; // drawn so far, counting the one being drawn
};

// Keeps every page as a list of drawing steps: the recorder of the tests and
// the page of the print preview. A page can be replayed on any painter whose
// coordinates are twips.
class RecordingPageSurface : public PageSurface
{
public:
    struct Step
    {
        enum Kind { Text, Line } kind = Text;
        QPointF a; // text: top-left corner; line: start
        QPointF b; // line: end
        QString text;
        QString fontName;
        double fontSize = 0;
        bool bold = false;
        int penWidth = 0; // line: device pixels, 0 the painter's own pen
    };
    using Page = std::vector<Step>;

    explicit RecordingPageSurface(QSizeF pageTwips = QSizeF(11906, 16838));

    const std::vector<Page> &pages() const { return m_pages; }
    bool ended() const { return m_ended; }
    bool aborted() const { return m_aborted; }
    void abortDoc() override { m_aborted = true; }
    // Texts of one page in drawing order, and all texts of the document.
    QStringList texts(int page) const;
    QStringList allTexts() const;
    // Back to one blank page, the position at the top-left corner.
    void clear();
    // Draws one page on a painter whose coordinates are twips; a line with a pen
    // width is drawn that many device pixels wide.
    void replay(int page, QPainter &painter) const;

protected:
    QSizeF pageSizeTwips() const override { return m_size; }
    void drawText(QPointF topLeft, const QFont &font, const QString &text) override;
    void drawLine(QPointF from, QPointF to) override;
    void startNewPage() override;
    void finishDocument() override { m_ended = true; }
    // Called after every step (the preview repaints).
    virtual void changed() {}

private:
    QSizeF m_size;
    std::vector<Page> m_pages;
    bool m_ended = false;
    bool m_aborted = false;
};

} // namespace fin
