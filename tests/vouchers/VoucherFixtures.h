#pragma once

#include "platform/db/Database.h"
#include "platform/paint/PageSurface.h"
#include "vouchers/layout/VoucherPage.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace fin::test {

constexpr double TwipsPerMm = 1440.0 / 25.4;

// The demo's layout, built in code: columns at 10, 40, 60, 92, 118, 144, 164,
// 184 mm, rows at 30, 38, ... 102 mm, the seven column keys in the heading row,
// 合计(大写) in the totals row, 审批 below.
inline std::shared_ptr<VoucherLayout> demoLikeLayout()
{
    auto l = std::make_shared<VoucherLayout>();
    l->id = 1;
    l->width = 200;
    l->height = 140;
    for (double x : {10, 40, 60, 92, 118, 144, 164, 184}) {
        l->lines.push_back({0, x, 30, x, 102, 1});
    }
    for (double y = 30; y <= 102; y += 8) {
        l->lines.push_back({0, 10, y, 184, y, 1});
    }
    const auto field = [&](const QString &key, double left, double top) {
        l->fields.push_back({0, key, left, top, 30, QStringLiteral("宋体"), 10, false});
    };
    field(QStringLiteral("凭证类型"), 10, 17);
    field(QStringLiteral("凭证日期"), 78, 17);
    field(QStringLiteral("凭证编号"), 140, 17);
    field(QStringLiteral("核算单位"), 10, 23);
    field(QStringLiteral("收/付款方式"), 78, 23);
    field(QStringLiteral("附件张数"), 140, 23);
    const QStringList keys = voucherColumnKeys();
    for (int k = 0; k < 7; ++k) {
        field(keys[k], 12 + 25 * k, 32);
    }
    field(QStringLiteral("合计(大写)"), 11, 96);
    field(QStringLiteral("单位(个人)"), 10, 108);
    field(QStringLiteral("报销人"), 110, 105);
    field(QStringLiteral("制单人"), 150, 105);
    field(QStringLiteral("审批"), 10, 116);
    l->buildGrid();
    return l;
}

inline double mm(double twips)
{
    return twips / TwipsPerMm;
}

// The recorded text steps whose text is t.
inline std::vector<RecordingPageSurface::Step> stepsWithText(const RecordingPageSurface &rec,
                                                             const QString &t)
{
    std::vector<RecordingPageSurface::Step> out;
    for (const auto &s : rec.pages().at(0)) {
        if (s.kind == RecordingPageSurface::Step::Text && s.text == t) {
            out.push_back(s);
        }
    }
    return out;
}

// The one recorded text step whose text is t (a failure when there are none
// or several).
inline RecordingPageSurface::Step only(const RecordingPageSurface &rec, const QString &t)
{
    const auto steps = stepsWithText(rec, t);
    EXPECT_EQ(steps.size(), 1u) << qPrintable(t);
    return steps.empty() ? RecordingPageSurface::Step() : steps.front();
}

// What a page prints in one amount column (4 借方, 5 贷方, 6 税额, 7 合计),
// read off the recorded texts: the cells of the table's rows top to bottom,
// and the total printed on the row of 合计(大写).
struct PrintedColumn
{
    QStringList cells;
    QString total;
};

// The amount columns of the first page, told by where each text starts; the
// total is the text on the row at totalsTop mm.
inline std::map<int, PrintedColumn> printedAmounts(const RecordingPageSurface &rec,
                                                   const VoucherLayout &layout, double totalsTop)
{
    static const QRegularExpression amount(QStringLiteral("^-?[0-9]+\\.[0-9]{2}$"));
    std::map<int, PrintedColumn> out;
    for (const auto &s : rec.pages().at(0)) {
        if (s.kind != RecordingPageSurface::Step::Text || !amount.match(s.text).hasMatch()) {
            continue;
        }
        const double x = mm(s.a.x());
        for (int k = 4; k <= 7; ++k) {
            if (x >= layout.columnEdges[k] && x < layout.columnEdges[k + 1]) {
                PrintedColumn &column = out[k];
                if (std::abs(mm(s.a.y()) - totalsTop) < 0.005) {
                    column.total = s.text;
                } else {
                    column.cells << s.text;
                }
            }
        }
    }
    return out;
}

// The sum of printed amounts, as printed ("#0.00").
inline QString printedSum(const QStringList &texts)
{
    Money sum;
    for (const QString &t : texts) {
        sum += Money::fromText(t);
    }
    return sum.toText();
}

// The text printed after a prefix ("合计(大写):"); empty when none or several
// texts start with it.
inline QString printedAfter(const RecordingPageSurface &rec, const QString &prefix)
{
    QStringList found;
    for (const auto &s : rec.pages().at(0)) {
        if (s.kind == RecordingPageSurface::Step::Text && s.text.startsWith(prefix)) {
            found << s.text.mid(prefix.size());
        }
    }
    return found.size() == 1 ? found.front() : QString();
}

} // namespace fin::test

// Positions compared to 0.01 mm.
#define EXPECT_MM(actual, expected) EXPECT_NEAR((actual), (expected), 0.005)
