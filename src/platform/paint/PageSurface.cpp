/*
 * Turns the page model into twips. PageSurface keeps the scale, font and current position and
 * hands every drawing, in twips, to a device side: a QPrinter, or a recorder that keeps steps for
 * replay. The printer surface opens its QPainter only on the first drawing. For a PDF it first
 * points the printer at a new file beside the named one, and finishDocument passes that file with
 * the page count to placeWrittenFile only after the painter has ended. abortDoc and the destructor
 * remove that file instead, so a PDF cut short replaces nothing.
 */
#include "PageSurface.h"

#include "platform/files/OwnFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include <cmath>

namespace fin {

namespace {

// 1440 twips to the inch gives about 56.69 twips per millimetre and 20 twips per point.
constexpr double TwipsPerInch = 1440.0;
constexpr double TwipsPerMillimetre = TwipsPerInch / 25.4;
constexpr double TwipsPerPoint = TwipsPerInch / 72;

// What the clerk is told when the PDF file could not take what was drawn,
// read while the temporary file still shows how far it got.
QString unfinishedPdfText(const QString &file, const QString &temporary)
{
    // Built while the temporary file still exists, since its size feeds the reason.
    const FileWriteFailure failure{
        unfinishedFileReason(QFileInfo(file).absolutePath(), QFileInfo(temporary).size()),
        {},
        QFileInfo::exists(file),
        true};
    return writeFailureText(file, failure);
}

} // namespace

PrintError::PrintError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

PageSurface::PageSurface()
    : m_fontName(QStringLiteral("宋体"))
{}

PageSurface::~PageSurface() = default;

void PageSurface::setScaleMode(int mode)
{
    // Any value but Millimetres falls back to Twips, so the mode is always one of the two.
    m_scaleMode = mode == Millimetres ? Millimetres : Twips;
}

double PageSurface::twipsPerUnit() const
{
    return m_scaleMode == Millimetres ? TwipsPerMillimetre : 1.0;
}

double PageSurface::scaleWidth() const
{
    // In millimetres, a page 11906 twips wide reports 11906 / 56.69 ≈ 210.
    return pageSizeTwips().width() / twipsPerUnit();
}

double PageSurface::scaleHeight() const
{
    return pageSizeTwips().height() / twipsPerUnit();
}

void PageSurface::setFontName(const QString &name)
{
    m_fontName = name;
}

void PageSurface::setFontSize(double points)
{
    // Zero or negative sizes are ignored and the previous size stays.
    if (points > 0) {
        m_fontSize = points;
    }
}

void PageSurface::setFontBold(bool bold)
{
    m_bold = bold;
}

QFont PageSurface::fontFor(const QString &name, double points, bool bold)
{
    QFont f(name);
    // The pixel size is the size in twips, for painters scaled to twips: 9 points gives 180, and
    // anything under 0.025 points is clamped to 1.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(points * 20.0))));
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferOutline);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QFont PageSurface::currentFont() const
{
    return fontFor(m_fontName, m_fontSize, m_bold);
}

double PageSurface::textWidth(const QString &text) const
{
    const QFontMetricsF fm(currentFont());
    // Metrics of a font sized in twips come out in twips; dividing converts them to the current
    // scale.
    return fm.horizontalAdvance(text) / twipsPerUnit();
}

double PageSurface::textHeight(const QString &) const
{
    const QFontMetricsF fm(currentFont());
    // The text is not used: the height is the font's line height for any text.
    return fm.height() / twipsPerUnit();
}

void PageSurface::print(const QString &text)
{
    const double k = twipsPerUnit();
    if (!text.isEmpty()) {
        drawText(QPointF(m_x * k, m_y * k), currentFont(), text);
    }
    // The position moves even for an empty text, so print() alone skips one line.
    m_y += textHeight();
    m_x = 0;
}

void PageSurface::line(double x1, double y1, double x2, double y2)
{
    const double k = twipsPerUnit();
    drawLine(QPointF(x1 * k, y1 * k), QPointF(x2 * k, y2 * k));
}

void PageSurface::newPage()
{
    // The device goes first, so if it throws, the position is left unchanged.
    startNewPage();
    m_x = 0;
    m_y = 0;
}

void PageSurface::endDoc()
{
    finishDocument();
    m_x = 0;
    m_y = 0;
}

// --- printer -----------------------------------------------------------------

PrinterPageSurface::PrinterPageSurface(QPrinter &printer, QMarginsF area)
    : m_printer(printer)
    , m_area(area)
{}

PrinterPageSurface::~PrinterPageSurface()
{
    // A job that was started but not finished is aborted, which also removes a temporary PDF.
    if (m_painter && m_painter->isActive() && !m_finished) {
        abortDoc();
    }
}

bool PrinterPageSurface::started() const
{
    return m_painter != nullptr;
}

QPainter &PrinterPageSurface::painter()
{
    // After the end or an abort, any drawing throws instead of opening a second job.
    if (m_finished) {
        throw PrintError(QStringLiteral("打印文档已经结束"));
    }
    if (!m_painter) {
        if (const QString refusal = fileWriteRefusal(m_printer.outputFileName());
            !refusal.isEmpty()) {
            throw PrintError(refusal);
        }
        // Only a PDF with a named file is redirected; a real printer is opened as it is.
        if (m_printer.outputFormat() == QPrinter::PdfFormat &&
            !m_printer.outputFileName().isEmpty()) {
            const QString file = m_printer.outputFileName();
            QString temp;
            if (const QString failed = newFileBeside(file, temp); !failed.isEmpty()) {
                throw PrintError(writeFailureText(
                    file, FileWriteFailure{failed, {}, QFileInfo::exists(file), true}));
            }
            m_pdfFile = file;
            m_pdfTemp = temp;
            // From here the printer writes into the temporary file; m_pdfFile keeps the name to
            // restore.
            m_printer.setOutputFileName(temp);
        }
        auto p = std::make_unique<QPainter>();
        if (!p->begin(&m_printer)) {
            // The redirection is undone and the empty temporary file removed before the error is
            // raised.
            dropPdfTemp();
            throw PrintError(QStringLiteral("打印机无法开始打印"));
        }
        // Painter units become twips: at 600 dpi, s = 600 / 1440 ≈ 0.417 dots per twip.
        const double s = m_printer.resolution() / TwipsPerInch;
        p->scale(s, s);
        // Margins are in points: a 36-point left margin moves the origin by 720 twips.
        p->translate(m_area.left() * TwipsPerPoint, m_area.top() * TwipsPerPoint);
        p->setRenderHint(QPainter::Antialiasing, false);
        QPen pen(Qt::black);
        pen.setWidthF(15); // one screen pixel
        pen.setCosmetic(false);
        p->setPen(pen);
        m_painter = std::move(p);
    }
    return *m_painter;
}

QSizeF PrinterPageSurface::pageSizeTwips() const
{
    const int res = m_printer.resolution();
    const QRect r = m_printer.pageLayout().paintRectPixels(res);
    // At 600 dpi, a paint rectangle 4800 dots wide is 11520 twips; less 36 + 36 points of margin
    // (1440 twips) that leaves 10080.
    return QSizeF(r.width() * TwipsPerInch / res - (m_area.left() + m_area.right()) * TwipsPerPoint,
                  r.height() * TwipsPerInch / res -
                      (m_area.top() + m_area.bottom()) * TwipsPerPoint);
}

void PrinterPageSurface::drawText(QPointF topLeft, const QFont &font, const QString &text)
{
    QPainter &p = painter();
    p.setFont(font);
    const QFontMetricsF fm(font);
    // Qt draws text from its baseline, so the ascent is added to reach the top-left corner.
    p.drawText(QPointF(topLeft.x(), topLeft.y() + fm.ascent()), text);
}

void PrinterPageSurface::drawLine(QPointF from, QPointF to)
{
    QPainter &p = painter();
    if (penWidth() > 0) {
        // Printer dots in the painter's twips.
        QPen pen = p.pen();
        // For example, 3 dots at 600 dpi is 3 × 1440 / 600 = 7.2 twips.
        pen.setWidthF(penWidth() * TwipsPerInch / m_printer.resolution());
        p.setPen(pen);
    } else {
        QPen pen = p.pen();
        pen.setWidthF(15); // one screen pixel
        p.setPen(pen);
    }
    p.drawLine(from, to);
}

void PrinterPageSurface::startNewPage()
{
    // Opening the job here means a page break before any drawing still starts the job.
    painter();
    if (!m_printer.newPage()) {
        if (!m_pdfTemp.isEmpty()) {
            // The PDF's file could not take the page: said as that file, and
            // why, while what was written of it still shows the cause.
            const QString told = unfinishedPdfText(m_pdfFile, m_pdfTemp);
            // The reason is read first, because abortDoc removes the temporary file it is read
            // from.
            abortDoc();
            throw PrintError(told);
        }
        throw PrintError(QStringLiteral("打印机无法换页"));
    }
    // m_pages starts at 1 for the first page, so after one break it is 2.
    ++m_pages;
}

void PrinterPageSurface::finishDocument()
{
    if (m_finished) {
        return;
    }
    // Set before ending, so a throw below does not make the destructor abort the job again.
    m_finished = true;
    if (m_painter && !m_painter->end()) {
        if (!m_pdfTemp.isEmpty()) {
            // The reason before the temporary file goes and gives its room back.
            const QString told = unfinishedPdfText(m_pdfFile, m_pdfTemp);
            dropPdfTemp();
            throw PrintError(told);
        }
        throw PrintError(QStringLiteral("打印文档无法结束"));
    }
    if (m_pdfTemp.isEmpty()) {
        return;
    }
    const QString temp = m_pdfTemp;
    // Cleared before placing, so a later dropPdfTemp does not delete the file handed to
    // placeWrittenFile.
    m_pdfTemp.clear();
    m_printer.setOutputFileName(m_pdfFile);
    // Read back whole, with every page drawn, before it replaces anything.
    const auto failed = placeWrittenFile(temp, m_pdfFile, m_pages);
    if (failed) {
        throw PrintError(writeFailureText(m_pdfFile, *failed));
    }
}

void PrinterPageSurface::dropPdfTemp()
{
    if (!m_pdfTemp.isEmpty()) {
        QFile::remove(m_pdfTemp);
        m_printer.setOutputFileName(m_pdfFile);
        m_pdfTemp.clear();
    }
}

void PrinterPageSurface::abortDoc()
{
    // With no active painter there is no job to abort, only a possible temporary file.
    const bool wasOpen = m_painter && m_painter->isActive();
    m_finished = true;
    if (!wasOpen) {
        dropPdfTemp();
        return;
    }
    m_printer.abort();
    if (m_painter->isActive()) {
        m_painter->end();
    }
    // A PDF that was cut short is no document: the file it would have
    // replaced stays as it was.
    dropPdfTemp();
}

// --- recorder ------------------------------------------------------------------

RecordingPageSurface::RecordingPageSurface(QSizeF pageTwips)
    : m_size(pageTwips)
{
    // One empty page exists from the start, so m_pages.back() is always valid for drawing.
    m_pages.emplace_back();
}

QStringList RecordingPageSurface::texts(int page) const
{
    QStringList out;
    // A page out of range gives an empty list rather than failing.
    if (page < 0 || page >= static_cast<int>(m_pages.size())) {
        return out;
    }
    for (const Step &s : m_pages[page]) {
        if (s.kind == Step::Text) {
            out << s.text;
        }
    }
    return out;
}

QStringList RecordingPageSurface::allTexts() const
{
    QStringList out;
    for (int i = 0; i < static_cast<int>(m_pages.size()); ++i) {
        out << texts(i);
    }
    return out;
}

void RecordingPageSurface::clear()
{
    m_pages.clear();
    m_pages.emplace_back();
    m_ended = false;
    m_aborted = false;
    // Only the position is reset; the scale, font and pen are kept.
    setCurrentX(0);
    setCurrentY(0);
    changed();
}

void RecordingPageSurface::replay(int page, QPainter &painter) const
{
    if (page < 0 || page >= static_cast<int>(m_pages.size())) {
        return;
    }
    for (const Step &s : m_pages[page]) {
        if (s.kind == Step::Line) {
            // A cosmetic pen keeps its width in device pixels even though the painter's units are
            // twips; save and restore give the next steps the painter's own pen.
            if (s.penWidth > 0) {
                painter.save();
                QPen pen = painter.pen();
                pen.setCosmetic(true);
                pen.setWidth(s.penWidth);
                painter.setPen(pen);
                painter.drawLine(s.a, s.b);
                painter.restore();
            } else {
                painter.drawLine(s.a, s.b);
            }
        } else {
            // The font is rebuilt from the recorded name, size and bold, so the replay uses the
            // same twips pixel size as the measuring.
            const QFont f = fontFor(s.fontName, s.fontSize, s.bold);
            painter.setFont(f);
            const QFontMetricsF fm(f);
            painter.drawText(QPointF(s.a.x(), s.a.y() + fm.ascent()), s.text);
        }
    }
}

void RecordingPageSurface::drawText(QPointF topLeft, const QFont &, const QString &text)
{
    Step s;
    s.kind = Step::Text;
    s.a = topLeft;
    s.text = text;
    // The surface's font settings are recorded and the QFont argument is not used.
    s.fontName = fontName();
    s.fontSize = fontSize();
    s.bold = fontBold();
    m_pages.back().push_back(std::move(s));
    changed();
}

void RecordingPageSurface::drawLine(QPointF from, QPointF to)
{
    Step s;
    s.kind = Step::Line;
    s.a = from;
    s.b = to;
    s.penWidth = penWidth();
    m_pages.back().push_back(std::move(s));
    changed();
}

void RecordingPageSurface::startNewPage()
{
    // Steps drawn from now on go to the new page.
    m_pages.emplace_back();
    changed();
}

} // namespace fin
