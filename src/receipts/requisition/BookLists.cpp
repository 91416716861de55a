/*
 * Sets up the requisition window's two grids and turns one book into list cells. formatStockList
 * installs MarkDelegate on the 选择 column. The delegate asks the caller's marked function about
 * each view row at paint time, so the marks live outside the grid and a repaint is enough to show
 * them. formatChosenList lays out the eight-column chosen list with whole-row selection.
 * bookListRow gives the eight cells that list shares with the printed list.
 */
#include "BookLists.h"

#include "app/WindowUtils.h"
#include "platform/paint/FlexGrid.h"

#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

namespace fin {

namespace {

const QColor kMarkColour(187, 204, 250);

// The stock list's mark cell: the marked picture on the mark colour.
class MarkDelegate final : public QStyledItemDelegate
{
public:
    MarkDelegate(QObject *parent, std::function<bool(int)> marked)
        : QStyledItemDelegate(parent)
        , m_marked(std::move(marked))
    {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The default painting goes first, and a marked cell is then covered by the colour and the
        // icon.
        QStyledItemDelegate::paint(painter, option, index);
        if (!m_marked(index.row())) {
            return;
        }
        painter->fillRect(option.rect, kMarkColour);
        const QIcon icon = cachedStandardIcon(QStyle::SP_DialogApplyButton);
        // The icon is a square with side equal to the smaller cell dimension less 4, centred in
        // the cell. A cell 100 wide and 20 high, for example, gets a 16 by 16 icon.
        const int side = std::min(option.rect.height(), option.rect.width()) - 4;
        const QRect box(option.rect.center().x() - side / 2, option.rect.center().y() - side / 2,
                        side, side);
        icon.paint(painter, box);
    }

private:
    std::function<bool(int)> m_marked;
};

} // namespace

void formatStockList(FlexGrid &grid, std::function<bool(int viewRow)> marked)
{
    grid.setCols(9);
    grid.setHeadings({QStringLiteral("序"), QStringLiteral("选择"), QStringLiteral("票据类型"),
                      QStringLiteral("票据本编号"), QStringLiteral("入库时间"),
                      QStringLiteral("编号范围"), QStringLiteral("份数"),
                      QStringLiteral("可用票据起始号"), QStringLiteral("金额")});
    const int widths[] = {500, 600, 1500, 1500, 1300, 2000, 700, 1600, 1100};
    for (int c = 0; c < 9; ++c) {
        grid.setColWidth(c, widths[c]);
        grid.setFixedAlignment(c, FlexGrid::CenterCenter);
        // Headings are centred and cells left-aligned. After the loop, 选择 is centred, and 份数 and
        // 金额 are right-aligned.
        grid.setColAlignment(c, FlexGrid::LeftCenter);
    }
    grid.setColAlignment(1, FlexGrid::CenterCenter);
    grid.setColAlignment(6, FlexGrid::RightCenter);
    grid.setColAlignment(8, FlexGrid::RightCenter);
    // The stock list keeps no selection of its own; what it shows as marked comes only from
    // marked.
    grid.setSelectionMode(QAbstractItemView::NoSelection);
    grid.setItemDelegateForColumn(1, new MarkDelegate(&grid, std::move(marked)));
}

void formatChosenList(FlexGrid &grid)
{
    grid.setCols(8);
    grid.setHeadings({QStringLiteral("序"), QStringLiteral("票据类型"),
                      QStringLiteral("票据本编号"), QStringLiteral("入库时间"),
                      QStringLiteral("票据号码范围"), QStringLiteral("份数"),
                      QStringLiteral("领用票据起始号码"), QStringLiteral("金额")});
    const int widths[] = {500, 1500, 1500, 1300, 2000, 700, 1700, 1100};
    for (int c = 0; c < 8; ++c) {
        grid.setColWidth(c, widths[c]);
        grid.setFixedAlignment(c, FlexGrid::CenterCenter);
        grid.setColAlignment(c, FlexGrid::LeftCenter);
    }
    grid.setColAlignment(5, FlexGrid::RightCenter);
    grid.setColAlignment(7, FlexGrid::RightCenter);
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
}

std::array<QString, 8> bookListRow(int n, const StockBook &b, const QString &typeName)
{
    // The amount cell shows faceListed when it is non-empty, and otherwise faceTotal as text.
    return {QString::number(n), typeName,
            b.bookNumber,       b.stockInDate,
            b.range(),          QString::number(b.freeCount),
            b.lowestFree,       b.faceListed.isEmpty() ? b.faceTotal.toText() : b.faceListed};
}

} // namespace fin
