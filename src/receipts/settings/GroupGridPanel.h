#pragma once

#include "ReceiptManagerSettings.h"

#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;

namespace fin {

class FlexGrid;
class Prompter;

// One of the two lists of what a receipt-manager group serves, its departments
// or its receipt types: the grid, an editor over the current row's cell whose
// drop button opens the window's picker (pickerToggled; the pick comes back
// through putPicked), and 添加, 删除 and 保存.
class GroupGridPanel : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { Departments, ReceiptTypes };

    GroupGridPanel(Kind kind, ReceiptManagerSettings &logic, Prompter &prompter, QWidget *parent);

    // The group chosen in the window: its rows can be added and saved. No group:
    // the grid empties and nothing can be added, deleted or saved.
    void setGroup(std::optional<qint64> group);
    // Shows the rows stored for the group.
    void loadRows();

    void hideEditor();
    void disableDelete();
    // Puts a picked entry into the current row (into a new one when the grid has
    // none), then opens a fresh row.
    void putPicked(const QString &text);
    // Where the picker drops, in the window's coordinates: over the grid, and at
    // least as far right as the editor reaches.
    QRect pickerArea() const;

signals:
    // A row's editor opened: the window closes its pickers.
    void rowEditStarted();
    void pickerToggled();

private:
    void editCurrentRow();
    void addRow();
    void deleteRow();
    void saveRows();
    void showRows(const std::vector<GroupGridRow> &rows);
    // Shows m_rows in the grid.
    void fillGrid();
    // The data row of the grid's current row; -1 when it is on none.
    int currentRow() const;
    QRect cellRect(int row, int col) const;

    const Kind m_kind;
    ReceiptManagerSettings &m_logic;
    Prompter &m_prompter;
    std::optional<qint64> m_group;

    // The grid's data rows, top to bottom: those stored for the group (with their
    // key) and those entered since (without), each with the number it shows.
    struct Row
    {
        GroupGridRow row;
        QString number;
    };
    std::vector<Row> m_rows;

    FlexGrid *m_grid = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_save = nullptr;
    QLineEdit *m_editor = nullptr;
    QPushButton *m_drop = nullptr;
};

} // namespace fin
