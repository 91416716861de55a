/*
 * Builds the grid a payment window shows a method's pending forms in. layoutOf picks the headings,
 * widths and alignments for the method, and newPendingListGrid applies them column by column. It
 * then leaves one fixed column and a single row, and sets the odd-row stripe colour.
 */
#include "PendingListGrid.h"

#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "platform/paint/FlexGrid.h"

#include <QColor>

namespace fin {

namespace {

const QColor kOddRow(208, 248, 255);
constexpr int kVoucherColumn = 3;

struct GridLayout
{
    QStringList headings;
    QList<int> widths;  // twips
    // Must hold one character per heading, since newPendingListGrid reads it by column index.
    QString alignments; // per column: < left, > right, ^ centre
};

// All three layouts share 序 through 报销部门. They differ only in the payee columns, and each ends
// with blank-headed columns of width zero.
GridLayout layoutOf(PayMethod m)
{
    switch (m) {
    case PayMethod::Cash:
        return {{"序", "选择", "打印", "凭证编号", "摘要", "报销日期", "批准日期", "报销金额",
                 "税额", "合计金额", "报销部门", "报销人", "开户银行", "银行卡类别", "银行卡帐号",
                 "查看", "", "", ""},
                {500, 600, 600, 1600, 2600, 1300, 1300, 1200, 1000, 1200, 1800, 900, 1100, 1100,
                 1800, 600, 0, 0, 0},
                QStringLiteral("^^^<<<<>>><<<<<^<<<")};
    case PayMethod::Cheque:
        return {{"序", "选择", "打印", "凭证编号", "摘要", "报销日期", "批准日期", "报销金额",
                 "税额", "合计金额", "报销部门", "对方单位", "查看", "", "", ""},
                {500, 600, 600, 1600, 2600, 1300, 1300, 1200, 1000, 1200, 1800, 3000, 600, 0, 0, 0},
                QStringLiteral("^^^<<<<>>><<^<<<")};
    case PayMethod::Online:
        return {{"序", "选择", "打印", "凭证编号", "摘要", "报销日期", "批准日期", "报销金额",
                 "税额", "合计金额", "报销部门", "对方单位名称", "开户银行", "银行帐号", "查看", "",
                 "", ""},
                {500, 600, 600, 1600, 2600, 1300, 1300, 1200, 1000, 1200, 1800, 2200, 1100, 1600,
                 600, 0, 0, 0},
                QStringLiteral("^^^<<<<>>><<<<^<<<")};
    }
    // Reached only for a value outside the three methods. The grid then gets zero columns.
    return {};
}

// Any character other than '>' or '^', '<' included, aligns left.
int alignmentCode(QChar c)
{
    return c == QLatin1Char('>')   ? FlexGrid::RightCenter
           : c == QLatin1Char('^') ? FlexGrid::CenterCenter
                                   : FlexGrid::LeftCenter;
}

} // namespace

FlexGrid *newPendingListGrid(QWidget *parent, const QString &name, PayMethod method)
{
    auto *grid = newControl<FlexGrid>(parent, name);
    const GridLayout layout = layoutOf(method);
    // The column count comes from the headings. widths and alignments are indexed alike, so each
    // must be at least as long.
    grid->setCols(static_cast<int>(layout.headings.size()));
    grid->setFixedCols(1);
    grid->setHeadings(layout.headings);
    for (int c = 0; c < grid->cols(); ++c) {
        grid->setColWidth(c, layout.widths[c]);
        grid->setFixedAlignment(c, FlexGrid::CenterCenter);
        grid->setColAlignment(c, alignmentCode(layout.alignments[c]));
    }
    grid->setRows(1);
    HookWheel(*grid);
    // cols() - 4 is the 查看 column in every layout: 19 - 4 = 15 for cash, 16 - 4 = 12 for cheque,
    // and 18 - 4 = 14 for online.
    grid->setRowStripe(kOddRow, kVoucherColumn, grid->cols() - 4);
    return grid;
}

} // namespace fin
