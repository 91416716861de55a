#include "platform/Workbook.h"

#include <QString>
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace fin {
namespace {

TEST(XlsxFileName, OldAndMissingSuffixesBecomeXlsx)
{
    const std::pair<const char *, const char *> cases[] = {
        {"/d/奖金.xls", "/d/奖金.xlsx"},       {"/d/奖金.XLS", "/d/奖金.xlsx"},
        {"/d/奖金", "/d/奖金.xlsx"},           {"/d/奖金.", "/d/奖金.xlsx"},
        {"/d/v1.2/奖金", "/d/v1.2/奖金.xlsx"}, {"/d/奖金.xlsx", "/d/奖金.xlsx"},
        {"/d/奖金.xlsm", "/d/奖金.xlsm"},      {"清单.xls", "清单.xlsx"},
    };
    for (const auto &[chosen, written] : cases) {
        EXPECT_EQ(xlsxFileName(QString::fromUtf8(chosen)), QString::fromUtf8(written)) << chosen;
    }
}

// Whatever an export's write throws becomes a message for the user, and an
// export that went through gives none.
TEST(WorkbookWriteFailure, EveryFailureBecomesAMessage)
{
    const std::pair<std::function<void()>, QString> cases[] = {
        {[] {}, QString()},
        {[] { throw WorkbookError(QStringLiteral("文件夹不存在：/x")); },
         QStringLiteral("文件夹不存在：/x")},
        {[] { throw std::bad_alloc(); }, QStringLiteral("内存不足，无法写入工作簿")},
        {[] { throw std::length_error("too long"); }, QStringLiteral("too long")},
        {[] { throw 42; }, QStringLiteral("写入工作簿时发生未知错误")},
    };
    for (const auto &[write, message] : cases) {
        EXPECT_EQ(workbookWriteFailure(write), message);
    }
}

} // namespace
} // namespace fin
