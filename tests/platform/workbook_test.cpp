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

// What typed entry makes of a text: numbers with the format that shows their
// decimals, dates with the format that shows them as written, and text for
// whatever would then look different or lose digits.
TEST(TypedValue, TextsBecomeNumbersDatesOrStayText)
{
    struct Case
    {
        const char *text;
        const char *format; // nullptr: stays text
        double number;
    };
    const Case cases[] = {
        {"320.00", "0.00", 320},
        {"1", "0", 1},
        {"0", "0", 0},
        {"0.50", "0.00", 0.5},
        {"-12.50", "0.00", -12.5},
        {"12.5", "0.0", 12.5},
        {"0.0001", "0.0000", 0.0001},
        {"123456789012345", "0", 123456789012345.0}, // 15 digits
        {"1234567890123.45", "0.00", 1234567890123.45},
        {"2026-12-13", "yyyy-mm-dd", 46369},
        {"2026-12-13 18:00:00", "yyyy-mm-dd hh:mm:ss", 46369.75},
        {"2026-12-13 06:30", "yyyy-mm-dd hh:mm", 46369 + 6.5 / 24},
        {"1900-03-01", "yyyy-mm-dd", 61},
        // Codes, card numbers and anything the clerk would see otherwise.
        {"0101", nullptr, 0},
        {"00", nullptr, 0},
        {"-0.00", nullptr, 0},
        {"1234567890123456", nullptr, 0},    // 16 digits
        {"6222021001000020011", nullptr, 0}, // a card number
        {"12345678901234.56", nullptr, 0},
        {"1,234.00", nullptr, 0},
        {"+5", nullptr, 0},
        {".5", nullptr, 0},
        {"5.", nullptr, 0},
        {" 12", nullptr, 0},
        {"12 ", nullptr, 0},
        {"1e5", nullptr, 0},
        {"12%", nullptr, 0},
        {"-", nullptr, 0},
        {"", nullptr, 0},
        {"\uFF11\uFF12", nullptr, 0}, // wide digits
        {"PL-00000001", nullptr, 0},
        {"2026-02-30", nullptr, 0},
        {"2026-2-3", nullptr, 0},
        {"1900-02-28", nullptr, 0},
        {"2026/12/13", nullptr, 0},
        {"2026年12月13日", nullptr, 0},
        {"2026-12-13 24:00:00", nullptr, 0},
        {"2026-12-13T18:00:00", nullptr, 0},
        {"2026-12-13 18:00:00.5", nullptr, 0},
    };
    for (const Case &c : cases) {
        const TypedValue v = typedValue(QString::fromUtf8(c.text));
        EXPECT_EQ(v.isNumber, c.format != nullptr) << c.text;
        if (c.format && v.isNumber) {
            EXPECT_EQ(v.numberFormat, QString::fromUtf8(c.format)) << c.text;
            EXPECT_DOUBLE_EQ(v.number, c.number) << c.text;
        }
    }
    // The text format keeps a cell's text; typed entry is off by default.
    Sheet sheet;
    sheet.setText(0, 0, QStringLiteral("320.00"));
    EXPECT_FALSE(sheet.typed(*sheet.find(0, 0)).isNumber);
    sheet.setTypedEntry(true);
    EXPECT_TRUE(sheet.typed(*sheet.find(0, 0)).isNumber);
    CellStyle text;
    text.textFormat = true;
    sheet.setStyle(0, 0, text);
    EXPECT_FALSE(sheet.typed(*sheet.find(0, 0)).isNumber);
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
