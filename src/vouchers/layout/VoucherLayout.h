#pragma once

#include <QString>

#include <stdexcept>
#include <vector>

namespace fin {

class Database;

// A ruled line of a voucher layout, millimetres from the paper's top-left
// corner; w is its thickness in device pixels.
struct LayoutLine
{
    qint64 id = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int w = 1;
};

// A fixed text of a layout.
struct LayoutText
{
    qint64 id = 0;
    QString text;
    double left = 0, top = 0;
    QString font;
    double size = 9;
    bool bold = false;
};

// A keyed field slot of a layout: its key names the datum written into it.
struct LayoutField
{
    qint64 id = 0;
    QString key;
    double left = 0, top = 0, width = 0;
    QString font;
    double size = 9;
    bool bold = false;
};

// The two kinds of voucher drawn on a layout.
enum class VoucherKind { Collection, Payment };

// The layout with the lowest ID, as the voucher windows draw it. The grid
// arrays are numbered from 1 (element 0 holds 0 and is not used):
// columnEdges the x of every vertical line in ascending order, duplicates
// counted; columnWidths[k] = columnEdges[k + 1] - columnEdges[k]; rowEdges the
// y of every horizontal line in ascending order.
struct VoucherLayout
{
    qint64 id = 0;
    QString code;
    QString name;
    double height = 0;
    double width = 0;
    std::vector<LayoutLine> lines;
    std::vector<LayoutText> texts;
    std::vector<LayoutField> fields;
    std::vector<double> columnEdges{0.0};
    std::vector<double> columnWidths{0.0};
    std::vector<double> rowEdges{0.0};

    int columnEdgeCount() const { return static_cast<int>(columnEdges.size()) - 1; }
    int rowEdgeCount() const { return static_cast<int>(rowEdges.size()) - 1; }
    // The last field slot with this key, or null.
    const LayoutField *lastField(const QString &key) const;
    bool hasField(const QString &key) const { return lastField(key) != nullptr; }

    // Builds the grid arrays from the lines (X1 = X2 vertical, Y1 = Y2
    // horizontal, exact equality; a point counts as both).
    void buildGrid();
};

// The keys of the seven table columns, column 1 first.
const QStringList &voucherColumnKeys();
// The amount columns a kind fills (4, 5, 7 for collection; 4, 6, 7 for payment).
std::vector<int> amountColumns(VoucherKind kind);

// The loader refused: the message to show (titled "系统提示") before the window
// closes.
class LayoutRefused : public std::runtime_error
{
public:
    explicit LayoutRefused(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Reads the lowest-ID layout with its lines, texts and slotTexts (each ORDER BY ID).
// Throws LayoutRefused when the layout table is missing, no layout is stored, a
// required column is empty or not a number, or the layout lacks the ruled lines
// that the kind's table needs; DbError when the database fails.
VoucherLayout loadVoucherLayout(Database &db, VoucherKind kind);

// The check of the ruled lines alone (run by the loader).
void checkLayoutEdges(const VoucherLayout &layout, VoucherKind kind);

} // namespace fin
