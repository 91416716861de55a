#pragma once

#include "VoucherPage.h"

#include "platform/paint/PageSurface.h"

#include <QWidget>

namespace fin {

// The paper: paints the page's print replay at real size (mm) and, never
// printed, the attachment icon.
class VoucherPaper : public QWidget
{
    Q_OBJECT
public:
    explicit VoucherPaper(QWidget *parent = nullptr);
    // Records the page (or the bare layout) and repaints.
    void show(const VoucherPage *page);
    const RecordingPageSurface &recording() const { return m_recording; }
    double pixelsPerMm() const;
    QRectF iconRect() const;

signals:
    void iconClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    RecordingPageSurface m_recording;
    const VoucherPage *m_page = nullptr;
};

} // namespace fin
