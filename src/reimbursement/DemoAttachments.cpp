/*
 * Draws a demo scanned invoice as a picture and a delivery note as a PDF in memory, then stores
 * them in the attachment rows that still lack file data. The picture and its thumbnail go to every
 * 'Jpg' row with no J图片, and the PDF goes to every 'pdf' row with none. Rows already filled are
 * left as they are, so a second call writes nothing new.
 */
#include "DemoAttachments.h"

#include "AttachmentEditing.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

namespace fin {

namespace {

QImage scannedInvoice()
{
    // The canvas is a fixed 1024 by 768 pixels, and the frame at 40 leaves a 40-pixel border on
    // each side (40 + 944 + 40 = 1024, 40 + 688 + 40 = 768).
    QImage image(1024, 768, QImage::Format_RGB32);
    image.fill(QColor(250, 246, 236));
    QPainter p(&image);
    p.setPen(QPen(QColor(170, 40, 40), 4));
    p.drawRect(40, 40, 944, 688);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(56);
    p.setFont(font);
    p.drawText(QRect(40, 70, 944, 80), Qt::AlignCenter, QStringLiteral("上海增值税普通发票"));
    font.setPixelSize(30);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(120, 260, QStringLiteral("购买方：宏远物业管理有限公司 翠湖花园管理处"));
    p.drawText(120, 340, QStringLiteral("货物名称：打印纸 A4  20 包；墨盒 4 只"));
    p.drawText(120, 420, QStringLiteral("价税合计：捌佰陆拾元整   ¥860.00"));
    p.drawText(120, 500, QStringLiteral("发票号码：03518822"));
    return image;
}

QByteArray deliveryNotePdf()
{
    QByteArray bytes;
    // The PDF writer streams into bytes through this buffer rather than into a file.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    pdf.setTitle(QStringLiteral("送货单"));
    QPainter p(&pdf);
    QFont font(QStringLiteral("宋体"), 16);
    p.setFont(font);
    p.drawText(QRect(0, 0, pdf.width(), pdf.height() / 8), Qt::AlignCenter,
               QStringLiteral("送货单"));
    font.setPointSize(11);
    p.setFont(font);
    p.drawText(QRect(0, pdf.height() / 6, pdf.width(), pdf.height()), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("收货单位：翠湖花园管理处\n打印纸 A4 20 包\n墨盒 4 只\n签收：赵磊"));
    // Ending the painter finishes the PDF into the buffer before bytes is returned.
    p.end();
    return bytes;
}

} // namespace

void addDemoAttachmentFiles(Database &db)
{
    // Drawing text needs the GUI application (fonts); without one the entries
    // stay empty.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        return;
    }
    const QImage invoice = scannedInvoice();
    const QByteArray picture = jpegBytes(invoice);
    const QByteArray thumbnail = jpegBytes(pictureThumbnail(invoice));
    const QByteArray pdf = deliveryNotePdf();
    db.execute(
        QStringLiteral(
            "UPDATE 报销附件图片 SET J图片 = ?, J图标 = ? WHERE 后缀 = 'Jpg' AND J图片 IS NULL"),
        {picture, thumbnail});
    db.execute(
        QStringLiteral("UPDATE 报销附件图片 SET J图片 = ? WHERE 后缀 = 'pdf' AND J图片 IS NULL"),
        {pdf});
}

} // namespace fin
