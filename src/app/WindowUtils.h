#pragma once

class QWidget;
class QTableView;

namespace fin {

class FlexGrid;

// Places a child window in the middle of the main window's inner area (the MDI
// area it lives in); the edges may be negative when it is larger.
void CenterFormInMdi(QWidget *window);

// Widens every column whose heading alignment is not general to its widest cell
// text (heading rows included) plus 90 twips, measured in measuringWindow's font.
void AutoFitGridColumns(FlexGrid &grid, const QWidget &measuringWindow);

// Lets the mouse wheel move the grid one row per wheel step (an event filter,
// installed once per grid).
void HookWheel(FlexGrid &grid);
void UnhookWheel(FlexGrid &grid);

} // namespace fin
