// The browser of payment confirmation slips (支付确认清单查询和打印).
#pragma once

#include "SlipBrowser.h"
#include "app/Session.h"

#include <QWidget>

#include <array>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace fin {

class FlexGrid;

// The browser of payment confirmation slips: find slips, see their lines, write
// a slip's bank file again, print a line's voucher, export the lines.
class SlipBrowserWindow : public QWidget
{
    Q_OBJECT

public:
    SlipBrowserWindow(Session &session, QWidget *parent);
    ~SlipBrowserWindow() override;

    // The confirmation window's preset: ticks the method and brings its grid to
    // the front.
    void presetMethod(PayMethod method);

    // Reads the slips the conditions find into the list.
    void refreshSlipList();
    // Shows the header and the lines of the slip chosen in the list.
    void showChosenSlip();
    // 打印支付确认单: writes the chosen slip's bank file again.
    void rewriteBankFile();
    void refresh();
    // 打印支付凭证: hands the form of the current line to the voucher window.
    void printVoucher();
    void exportLines();
    void exitWindow();
    // On becoming the active window: the list read afresh, the preset's grid in front.
    void reload();

    QListWidget *slipList() const { return m_slipList; }
    FlexGrid *grid(int i) const { return m_grids[i]; }
    QLabel *header(int i) const { return m_header[i]; }
    QRadioButton *methodOption(int i) const { return m_methodOptions[i]; }
    QCheckBox *filterCheck(int i) const { return m_filterChecks[i]; }
    QLineEdit *numberBox() const { return m_numberBox; }

private:
    void buildControls();
    QLayout *buildSlipList();
    QLayout *buildSlipPanel();
    QWidget *buildQueryFrame();
    QWidget *buildButtons();
    QWidget *buildStatusBar();
    FlexGrid *gridOf(PayMethod method) const;
    // The grid of the slip shown, null when none is shown or its method is unknown.
    FlexGrid *gridOfShownSlip() const;
    bool guarded(const std::function<void()> &work);

    Session &m_session;
    std::optional<PayMethod> m_preset;
    std::optional<SlipHeader> m_shown; // the slip the header shows
    std::vector<SlipViewLine> m_lines; // its grid's data row r is m_lines[r - 1]
    QListWidget *m_slipList = nullptr;
    std::array<QLabel *, 5> m_header{};
    std::array<FlexGrid *, 3> m_grids{}; // cash, online, cheque
    QStackedWidget *m_stack = nullptr;
    std::array<QRadioButton *, 4> m_methodOptions{};
    std::array<QCheckBox *, 3> m_filterChecks{}; // days, department, number
    std::array<QDateEdit *, 2> m_days{};
    QComboBox *m_departmentBox = nullptr;
    QLineEdit *m_numberBox = nullptr;
};

} // namespace fin
