#include "upload/UploadSettings.h"

#include "support/TestDb.h"

namespace fin {
namespace {

class UploadSettingsTest : public test::DbTest
{
protected:
    // Sets the SystemSetup row of code: a missing value removes the row, a
    // Null one stores Null.
    void setting(const QString &code, const std::optional<QVariant> &value)
    {
        db().execute(QStringLiteral("DELETE FROM SystemSetup WHERE Code = ?"), {code});
        if (value) {
            db().execute(QStringLiteral("INSERT INTO SystemSetup (Code, Value) VALUES (?, ?)"),
                         {code, *value});
        }
    }
};

const QVariant NullText(QMetaType::fromType<QString>());
const QString NoVoucherMonth =
    QStringLiteral("上传接口的财务凭证起始年月没有设置,请先设置凭证起始年月!");
const QString NoFormMonth = QStringLiteral("上传接口的财务凭证报销单报批起始年月没有设置,"
                                           "请先设置报销单报批起始年月!");

// Both start months set, either missing (no row or a Null value), both
// missing: the message names the voucher start month first.
TEST_P(UploadSettingsTest, StartMonthsNameTheFirstOneMissing)
{
    struct Case
    {
        std::optional<QVariant> voucher;
        std::optional<QVariant> form;
        UploadStartMonths expected;
    };
    const std::optional<QVariant> none;
    const Case cases[] = {
        {QVariant(QStringLiteral("202401")),
         QVariant(QStringLiteral("202403")),
         {QStringLiteral("202401"), QStringLiteral("202403"), QString()}},
        {none, QVariant(QStringLiteral("202403")), {QString(), QString(), NoVoucherMonth}},
        {NullText, QVariant(QStringLiteral("202403")), {QString(), QString(), NoVoucherMonth}},
        {QVariant(QStringLiteral("202401")),
         none,
         {QStringLiteral("202401"), QString(), NoFormMonth}},
        {QVariant(QStringLiteral("202401")),
         NullText,
         {QStringLiteral("202401"), QString(), NoFormMonth}},
        {none, none, {QString(), QString(), NoVoucherMonth}},
    };
    for (const Case &c : cases) {
        setting(UploadSetting::VoucherStartMonth, c.voucher);
        setting(UploadSetting::FormStartMonth, c.form);
        const UploadStartMonths months = readUploadStartMonths(db());
        EXPECT_EQ(months.voucher, c.expected.voucher);
        EXPECT_EQ(months.form, c.expected.form);
        EXPECT_EQ(months.missing, c.expected.missing);
    }
}

// The address is missing only without its row; a Null value is an empty
// address the user can still type over.
TEST_P(UploadSettingsTest, InterfaceAddressIsMissingOnlyWithoutItsRow)
{
    setting(UploadSetting::InterfaceAddress, QVariant(QStringLiteral("10.0.0.8")));
    EXPECT_EQ(readInterfaceAddress(db()), std::optional<QString>(QStringLiteral("10.0.0.8")));
    setting(UploadSetting::InterfaceAddress, NullText);
    EXPECT_EQ(readInterfaceAddress(db()), std::optional<QString>(QString()));
    setting(UploadSetting::InterfaceAddress, std::nullopt);
    EXPECT_EQ(readInterfaceAddress(db()), std::nullopt);
}

FIN_DB_TEST_SUITE(UploadSettingsTest);

} // namespace
} // namespace fin
