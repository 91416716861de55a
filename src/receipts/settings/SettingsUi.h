#pragma once

class QWidget;

namespace fin::settingsui {

// A settings window of fixed size (setFixedSize first) fills its MDI frame
// while the frame is maximised, so its controls stay at the frame's top left
// rather than in the middle of its height.
void keepAtTopWhenMaximised(QWidget &window);

} // namespace fin::settingsui
