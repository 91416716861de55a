#pragma once

#include "upload/UploadLines.h"

#include "app/Session.h"

#include <QFrame>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace fin {

namespace upload {
class UploadLink;
} // namespace upload

// The upload panel of the voucher upload window: the interface program's
// address, the link's states, 开始上传 for the window's message lines and
// 关闭. It floats over the window, hidden until opened; the mouse drags it.
class UploadPanel : public QFrame
{
    Q_OBJECT

public:
    // lines is the window's list, sent as it stands when 开始上传 is pressed.
    UploadPanel(Session &session, const UploadLines &lines, QWidget *parent);
    ~UploadPanel() override;

    // Shows the panel in the middle of its window, waiting to connect to the
    // address; the link is made the first time.
    void open(const QString &address);
    void connectLink(); // 连接
    void startUpload(); // 开始上传
    void closePanel();  // 关闭

    // The link, made when the panel is first opened.
    upload::UploadLink *link() const { return m_link.get(); }

signals:
    // The interface program saved the lines and their records are marked.
    void linesMarked();
    void closed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void showLinkStatus();

    Session &m_session;
    const UploadLines &m_lines;
    QLineEdit *m_address = nullptr;
    QLineEdit *m_socketState = nullptr;
    QLineEdit *m_connectionState = nullptr;
    QLineEdit *m_uploadProgress = nullptr;
    QLineEdit *m_uploadResult = nullptr;
    QLabel *m_awaiting = nullptr;
    QPushButton *m_connect = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_close = nullptr;
    std::unique_ptr<upload::UploadLink> m_link;
    QPoint m_pressPoint;
    bool m_dragging = false;
};

} // namespace fin
