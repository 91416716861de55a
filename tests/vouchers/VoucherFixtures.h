#pragma once

#include "platform/Database.h"
#include "platform/PageSurface.h"
#include "vouchers/layout/VoucherPage.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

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

} // namespace fin::test

// Positions compared to 0.01 mm.
#define EXPECT_MM(actual, expected) EXPECT_NEAR((actual), (expected), 0.005)
