#include "VoucherApprovals.h"

#include "VoucherPage.h"

#include "platform/paint/PageSurface.h"

#include <array>
#include <limits>
#include <optional>

namespace fin {

QStringList approvalLines(const QStringList &chain, const QString &lead, double room,
                          double closeAt, const std::function<double(const QString &)> &measure)
{
    const QString joint = QStringLiteral(" / ");
    QStringList lines;
    QString current;
    // A line as wide as it prints: the first one after the lead.
    const auto printedWidth = [&](const QString &line) {
        return measure(lines.isEmpty() ? lead + line : line);
    };
    for (const QString &step : chain) {
        if (current.isEmpty()) {
            current = step;
        } else if (printedWidth(current + joint + step) <= room) {
            current += joint + step;
        } else {
            lines << current;
            current = step;
        }
        while (!current.isEmpty() && printedWidth(current) > room) {
            QString piece = fittingStart(current, room, printedWidth);
            if (piece.isEmpty()) {
                // Not one character fits: it goes alone.
                piece = current.left(characterEnds(current).front());
            }
            lines << piece;
            current = current.mid(piece.size());
        }
        if (measure(current) >= closeAt) {
            lines << current;
            current.clear();
        }
    }
    lines << current;
    return lines;
}

namespace {

const QString ApprovalLead = QStringLiteral("审批:");

// One way of setting the lines: a type size and the distance between the tops
// of two lines, in line heights.
struct ApprovalSetting
{
    double points;
    double pitch;
};

// The layout's own setting first, then closer lines, then smaller type.
constexpr std::array<ApprovalSetting, 5> ApprovalSettings{
    {{9, 2.8}, {9, 1}, {8, 1}, {7, 1}, {6, 1}}};

// The lines of the chain in a setting, each no wider than room where a single
// character is not wider still.
QStringList linesIn(const QStringList &chain, double room, const ApprovalSetting &setting,
                    const std::function<double(const QString &)> &measure)
{
    const double open = std::numeric_limits<double>::infinity();
    if (setting.pitch < 2.8) {
        return approvalLines(chain, ApprovalLead, room, open, measure);
    }
    QStringList lines = approvalLines(chain, ApprovalLead, room, 108, measure);
    if (lines.size() > 3 && lines.last().isEmpty()) {
        // The third line closed the chain: nothing goes on below it.
        lines.removeLast();
    }
    return lines.size() > 3 ? approvalLines(chain, ApprovalLead, room, open, measure) : lines;
}

// The chain's lines in a setting, and whether they end within the area.
struct ApprovalPlacement
{
    QStringList lines;
    double points = 9;
    double pitch = 0;
    bool fits = false;
};

ApprovalPlacement placementIn(const QStringList &chain, const PageElement &slot,
                              const QString &font, const ApprovalSetting &setting, double width,
                              double height)
{
    const auto measure = [&](const QString &t) {
        return measureTextWidth(t, font, setting.points, false);
    };
    ApprovalPlacement p;
    p.points = setting.points;
    p.lines = linesIn(chain, width - slot.left, setting, measure);
    p.lines.front().prepend(ApprovalLead);
    const double h = measureTextHeight(font, setting.points, false);
    p.pitch = h * setting.pitch;
    p.fits = slot.top + static_cast<double>(p.lines.size() - 1) * p.pitch + h <= height;
    for (const QString &line : p.lines) {
        p.fits = p.fits && slot.left + measure(line) <= width;
    }
    return p;
}

// Whether a line of the smallest type ends within height under the page's
// 审批 slot: where it does not, no chain (not even none) can be printed.
bool approvalSlotWithin(const VoucherPage &page, double height)
{
    const PageElement &slot = page.slotTexts.at(static_cast<std::size_t>(page.approvalSlot));
    const double line =
        measureTextHeight(page.approvals.front().font, ApprovalSettings.back().points, false);
    return slot.top + line <= height;
}

} // namespace

bool placeApprovalLines(VoucherPage &page, double width, double height)
{
    page.approvals.resize(3);
    for (PageElement &e : page.approvals) {
        e.visible = false;
    }
    if (!page.approvalChain || page.approvalSlot < 0) {
        return true;
    }
    const PageElement &slot = page.slotTexts.at(static_cast<std::size_t>(page.approvalSlot));
    const QString font = page.approvals.front().font;
    std::optional<ApprovalPlacement> chosen;
    for (const ApprovalSetting &setting : ApprovalSettings) {
        ApprovalPlacement p = placementIn(*page.approvalChain, slot, font, setting, width, height);
        if (p.fits) {
            chosen = std::move(p);
            break;
        }
    }
    const bool fits = chosen.has_value();
    if (!chosen) {
        chosen =
            placementIn(*page.approvalChain, slot, font, ApprovalSettings.front(), width, height);
    }
    const QStringList &lines = chosen->lines;
    if (page.approvals.size() < static_cast<std::size_t>(lines.size())) {
        page.approvals.resize(static_cast<std::size_t>(lines.size()));
    }
    for (qsizetype j = 0; j < lines.size(); ++j) {
        PageElement &e = page.approvals[static_cast<std::size_t>(j)];
        e.left = slot.left;
        e.top = slot.top + static_cast<double>(j) * chosen->pitch;
        e.size = chosen->points;
        e.text = lines[j];
        e.visible = true;
    }
    return fits;
}

void printVoucherOnPaper(const VoucherPage &page, PageSurface &surface)
{
    surface.setScaleMode(PageSurface::Millimetres);
    if (page.kind != VoucherKind::Payment || !page.approvalChain) {
        printVoucherPage(page, surface);
        return;
    }
    VoucherPage sheet = page;
    if (!placeApprovalLines(sheet, surface.scaleWidth(), surface.scaleHeight())) {
        if (sheet.approvalSlot >= 0 && !approvalSlotWithin(sheet, surface.scaleHeight())) {
            throw PrintError(QStringLiteral(
                "这张付款凭证的审批栏落在所选打印机在这种纸张上的可打印区域之下（打印机在纸张"
                "底部留出的边距太大），没有打印；请在“打印机设置”中另选打印机或更大的纸张。"));
        }
        throw PrintError(
            QStringLiteral("这张付款凭证的审批环节（%1个）在所选纸张上印不下，没有打印；请在"
                           "“打印机设置”中选择更大的纸张或横向打印。")
                .arg(page.approvalChain->size()));
    }
    printVoucherPage(sheet, surface);
}

} // namespace fin
