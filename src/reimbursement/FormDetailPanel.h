// The pop-up over the payment window with the lines of one pending form.
#pragma once

#include "PendingList.h"
#include "app/Session.h"

#include <QFrame>
#include <QPoint>

#include <vector>

namespace fin {

class FlexGrid;

// The lines of one pending form in a pop-up over the payment window, with their
// total; a click on a line's 附件 cell opens the line's attachments. The panel
// is dragged by any place of it that is not its grid or its button.
class FormDetailPanel : public QFrame
{
    Q_OBJECT

public:
    FormDetailPanel(Session &session, QWidget *parent);

    // Reads the form's lines, shows them and brings the panel up in the middle
    // of its window.
    void showForm(const PendingForm &form);
    // A click on a cell: the 附件 cell of a line opens its attachments.
    void openLineAttachments(int row, int col);

    FlexGrid *grid() const { return m_grid; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Takes the width the columns need within the window; in a window too
    // narrow for them the summary column gives way, so 附件 stays whole.
    void fitWidthToWindow();

    Session &m_session;
    std::vector<FormLine> m_lines; // data row r is m_lines[r - 1]
    FlexGrid *m_grid = nullptr;
    // The drag: on while a press on the panel lasts, with the pressed point in
    // the panel's coordinates.
    bool m_dragging = false;
    QPoint m_dragGrab;
};

} // namespace fin
