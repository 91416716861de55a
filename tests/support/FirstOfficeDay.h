#pragma once

#include "app/LoginLogic.h"
#include "app/MenuRights.h"
#include "platform/base/Clock.h"
#include "platform/base/Prompter.h"
#include "platform/db/Database.h"
#include "receipts/requisition/Requisition.h"
#include "receipts/settings/ReceiptManagerSettings.h"
#include "receipts/stockin/StockIn.h"
#include "support/FirstOfficeScript.h"
#include "support/MenuNames.h"
#include "upload/UploadSettings.h"
#include "vouchers/layout/VoucherLayout.h"

#include <QStringList>

namespace fin::test {

// What an office does on its first day on a database that holds the rows of
// scripts/first-office.sql, through the desk's own logic: its 财务经理 (2001)
// logs in, sets up a receipt-manager group in 票据管理人员设置, takes a book of
// every receipt type that needs no tax-control machine into stock and issues
// the first to 第一管理处's 管理处主任 (2003) in 票据领用; the upload's start
// months and the voucher layout are read as their windows read them. failures
// says what did not work, books the books stocked in, requisition the number
// of the requisition posted.
struct FirstOfficeDay
{
    QStringList failures;
    QStringList books;
    QString requisition;
};

inline FirstOfficeDay runFirstOfficeDay(Database &db, Prompter &prompter, Clock &clock)
{
    FirstOfficeDay day;
    const QString number = QStringLiteral("2001");
    LoginLookup lookup(db);
    if (!lookup.passwordMatches(number, QStringLiteral("Change-me-2001"))) {
        day.failures << QStringLiteral("2001 cannot log in with its password");
        return day;
    }
    const std::vector<PostChoice> posts = lookup.currentPosts(number);
    if (posts.size() != 1) {
        day.failures << QStringLiteral("2001 holds %1 posts").arg(posts.size());
        return day;
    }
    LoginContext login;
    applyPostChoice(login, posts[0]);
    const QSet<QString> menu = postMenuRights(db, login.PostCode, allMenuNames());
    for (const QString &entry : {QStringLiteral("票据管理人员设置"), QStringLiteral("票据入库"),
                                 QStringLiteral("财务凭证上传")}) {
        if (!menu.contains(entry)) {
            day.failures << QStringLiteral("the menu of %1 lacks %2").arg(login.PostName, entry);
        }
    }

    // 票据管理人员设置: a group with the 财务经理, the office and every type.
    ReceiptManagerSettings settings(db);
    const qint64 group = settings.createGroup(QStringLiteral("财务部票据组"));
    QString postText;
    for (const QString &text : settings.postsOfDepartment(login.DeptCode)) {
        if (postCodeOfText(text) == login.PostCode) {
            postText = text;
        }
    }
    if (postText.isEmpty()) {
        day.failures
            << QStringLiteral("the post %1 is not offered for its department").arg(login.PostCode);
        return day;
    }
    settings.addMember(group, login.DeptCode + QLatin1Char(' ') + login.DeptName, postText,
                       {true, true, true, true});
    settings.saveGroupDepartments(group, {{QString(), QStringLiteral("11 第一管理处")}});
    std::vector<GroupGridRow> types;
    for (const ReceiptTypeItem &type : settings.receiptTypes()) {
        types.push_back({QString(), type.code + QLatin1Char(' ') + type.name});
    }
    if (types.empty()) {
        day.failures << QStringLiteral("no receipt type to stock in");
    }
    settings.saveGroupReceiptTypes(group, types);

    // 票据入库: a book of each type a machine need not issue.
    StockIn stockIn(db, prompter, clock);
    qint64 first = 1000001; // each book its own thousand numbers
    for (const StockInType &type : stockIn.receiptTypes(group)) {
        if (type.taxControlled) {
            continue;
        }
        BookEntry e;
        e.groupId = group;
        e.typeChosen = true;
        e.typeCode = type.code;
        e.typeName = type.name;
        e.faceValue = type.faceValue;
        e.autoNumber = true;
        const int copies = type.copies > 0 ? type.copies : 50;
        e.copies = QString::number(copies);
        e.start = QString::number(first);
        e.end = QString::number(first + copies - 1);
        e.date = clock.today();
        e.machineChosen = true;
        const SaveOutcome out = stockIn.saveNew(e, login.PostCode);
        if (out.saved) {
            day.books << out.row.bookNumber;
        } else {
            day.failures << QStringLiteral("stock-in of %1 refused").arg(type.nodeText());
        }
        first += 1000;
    }
    if (day.books.isEmpty()) {
        day.failures << QStringLiteral("no book was stocked in");
    }

    // 票据领用: the first book to the office's 管理处主任, as the window lists
    // the group, the office and its recipients.
    RequisitionDesk desk(db);
    const auto groups = desk.groupsForPost(login.PostCode);
    const auto offices = desk.departments(static_cast<int>(group));
    const auto stock = desk.stockBooks(static_cast<int>(group), QString());
    if (groups.size() != 1 || offices.size() != 1 || offices[0].code != QStringLiteral("11")) {
        day.failures << QStringLiteral("票据领用 offers %1 groups and %2 offices")
                            .arg(groups.size())
                            .arg(offices.size());
    } else if (stock.empty()) {
        day.failures << QStringLiteral("票据领用 lists no book in stock");
    } else {
        const std::vector<CodeAndName> recipients = desk.recipients(offices[0].code);
        if (recipients.size() != 1 || recipients[0].code != QStringLiteral("2003")) {
            day.failures << QStringLiteral("第一管理处 lists %1 recipients").arg(recipients.size());
        } else {
            RequisitionRequest request;
            request.groupId = groups[0].first;
            request.postCode = login.PostCode;
            request.date = clock.now();
            request.departmentCode = offices[0].code;
            request.recipientCode = recipients[0].code;
            request.books = {stock.front()};
            const RequisitionResult result = desk.post(request, clock.now());
            if (result.posted) {
                day.requisition = result.number;
            } else {
                day.failures << QStringLiteral("票据领用 refused: ") + result.message;
            }
        }
    }

    // 财务凭证上传 starts from the two months; the vouchers print on the layout.
    const UploadStartMonths months = readUploadStartMonths(db);
    if (!months.missing.isEmpty()) {
        day.failures << months.missing;
    } else {
        try {
            startMonthOrRefuse(UploadSetting::VoucherStartMonth, months.voucher);
            startMonthOrRefuse(UploadSetting::FormStartMonth, months.form);
        } catch (const UploadRefused &e) {
            day.failures << e.text();
        }
    }
    for (VoucherKind kind : {VoucherKind::Collection, VoucherKind::Payment}) {
        try {
            loadVoucherLayout(db, kind);
        } catch (const LayoutRefused &e) {
            day.failures << e.message();
        }
    }
    return day;
}

} // namespace fin::test
