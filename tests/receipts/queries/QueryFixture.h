#pragma once

#include "platform/db/Database.h"
#include "platform/rules/Money.h"

#include <QDateTime>
#include <QVariant>

namespace fin::test {

// The receipt books of the query tests, on tables without other rows:
//   types 1 收据甲, 2 "增值税 普通发票" (a blank in its name), 3 定额发票
//   (tax-controlled), 10 收据十;
//   departments by display position A 总部 (root), A3, A2, A1, A4 under A, D
//   under A2 (two links on its latest day, A1 and A2), B ended (发票领用 = 1)
//   with its child B1, C1 and C2 a cycle;
//   books K01..K14 in every state: held (an open line and state 领用), a
//   closed line on a 领用 book (K07 returned, K12 written off on its line), an
//   open line on a book in stock (K08) and on a written-off one (K09), a
//   deregistered book (K10), K11 returned by A4 and issued again to A, K06 on
//   two open lines of A, K13 without type or copies, K14 never drawn, K01
//   drawn by an unknown department ZZ.
inline void loadQueryFixture(Database &db)
{
    const auto at = [](int month, int day, int hour = 0, int minute = 0) {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute));
    };
    const struct
    {
        const char *code;
        const char *name;
        int tax;
    } types[] = {
        {"1", "收据甲", 0}, {"2", "增值税 普通发票", 0}, {"3", "定额发票", 1}, {"10", "收据十", 0}};
    for (const auto &t : types) {
        db.execute(
            QStringLiteral("INSERT INTO 票据类型 (票据类型代号, 票据类型, 税控) VALUES (?, ?, ?)"),
            {QString::fromUtf8(t.code), QString::fromUtf8(t.name), t.tax});
    }
    const struct
    {
        const char *code;
        const char *name;
        int position;
        bool ended;
        int requisitions;
    } departments[] = {{"A", "总部", 1, false, 0},        {"A3", "三处", 2, false, 1},
                       {"A2", "二处", 3, false, 1},       {"A1", "一处", 4, false, 1},
                       {"A4", "四处", 5, false, 1},       {"B", "撤销处", 6, true, 1},
                       {"B1", "撤销处分部", 7, false, 0}, {"C1", "环一", 8, false, 0},
                       {"C2", "环二", 9, false, 0},       {"D", "五处", 10, false, 0}};
    for (const auto &d : departments) {
        db.execute(
            QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 显示协调位置,"
                           " 起始日期, 终止日期, 发票领用) VALUES (?, ?, ?, ?, ?, ?)"),
            {QString::fromUtf8(d.code), QString::fromUtf8(d.name), d.position,
             QDateTime(QDate(2015, 1, 1), QTime(0, 0)),
             d.ended ? QVariant(QDateTime(QDate(2025, 6, 30), QTime(0, 0)))
                     : QVariant(QMetaType(QMetaType::QDateTime)),
             d.requisitions});
    }
    const struct
    {
        const char *code;
        const char *parent;
        int year;
    } links[] = {{"A3", "A", 2015},  {"A2", "A", 2015}, {"A1", "A", 2015}, {"A4", "C1", 2015},
                 {"A4", "A", 2020},  {"B", "A", 2015},  {"B1", "B", 2015}, {"C1", "C2", 2015},
                 {"C2", "C1", 2015}, {"D", "A", 2015},  {"D", "A2", 2024}, {"D", "A1", 2024}};
    for (const auto &l : links) {
        db.execute(QStringLiteral("INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期)"
                                  " VALUES (?, ?, ?)"),
                   {QString::fromUtf8(l.code), QString::fromUtf8(l.parent),
                    QDateTime(QDate(l.year, 1, 1), QTime(0, 0))});
    }
    const struct
    {
        const char *book;
        const char *type; // null: none
        const char *state;
        bool deregistered;
    } books[] = {
        {"K01", "1", "在库", false},     {"K02", "1", "领用", false}, {"K03", "10", "领用", false},
        {"K04", "2", "领用", false},     {"K05", "3", "领用", false}, {"K06", "1", "领用", false},
        {"K07", "1", "领用", false},     {"K08", "2", "在库", false}, {"K09", "2", "核销", false},
        {"K10", "3", "核销", true},      {"K11", "1", "领用", false}, {"K12", "10", "领用", false},
        {"K13", nullptr, "领用", false}, {"K14", "3", "在库", false}};
    int n = 0;
    for (const auto &b : books) {
        ++n;
        const QString prefix = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        const bool bare = b.type == nullptr;
        db.execute(
            QStringLiteral("INSERT INTO 票据入库单 (入库单编号, 票据类型编号, 份数, 起始编号,"
                           " 终止编号, 入库时间, 状态, 税务注销日期)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {QString::fromUtf8(b.book),
             bare ? QVariant(QMetaType(QMetaType::QString)) : QString::fromUtf8(b.type),
             bare ? QVariant(QMetaType(QMetaType::Int)) : QVariant(50),
             bare ? QVariant(QMetaType(QMetaType::QString)) : prefix + QStringLiteral("01"),
             prefix + QStringLiteral("50"), at(1, n, 9, 0), QString::fromUtf8(b.state),
             b.deregistered ? QVariant(at(5, 1)) : QVariant(QMetaType(QMetaType::QDateTime))});
    }
    const struct
    {
        const char *record;
        const char *department;
        int day;
    } requisitions[] = {{"R1", "A1", 1}, {"R2", "A2", 2}, {"R3", "A3", 3}, {"R4", "A4", 4},
                        {"R5", "A", 5},  {"R6", "A1", 6}, {"R7", "ZZ", 7}, {"R8", "A", 8}};
    for (const auto &r : requisitions) {
        db.execute(
            QStringLiteral("INSERT INTO 票据领用记录 (票据领用记录编号, 领用日期, 领用部门代号)"
                           " VALUES (?, ?, ?)"),
            {QString::fromUtf8(r.record), at(2, r.day, 10, 15), QString::fromUtf8(r.department)});
    }
    enum Close { Open, Returned, WrittenOff };
    const struct
    {
        const char *record;
        const char *book;
        Close close;
    } lines[] = {{"R1", "K02", Open},       {"R1", "K03", Open},     {"R1", "K12", WrittenOff},
                 {"R2", "K04", Open},       {"R2", "K08", Open},     {"R2", "K13", Open},
                 {"R3", "K07", Returned},   {"R4", "K05", Open},     {"R4", "K11", Returned},
                 {"R4", "K10", WrittenOff}, {"R5", "K06", Open},     {"R5", "K11", Open},
                 {"R6", "K09", Open},       {"R7", "K01", Returned}, {"R8", "K06", Open}};
    const QVariant none(QMetaType(QMetaType::QDateTime));
    for (const auto &l : lines) {
        db.execute(
            QStringLiteral("INSERT INTO 票据领用清单 (领用记录编号, 入库单编号, 核销日期, 归还日期)"
                           " VALUES (?, ?, ?, ?)"),
            {QString::fromUtf8(l.record), QString::fromUtf8(l.book),
             l.close == WrittenOff ? QVariant(at(4, 1)) : none,
             l.close == Returned ? QVariant(at(3, 1)) : none});
    }
    // Receipts: K11 0001 issued by A, 0002 not; K04 0002 with an issuing
    // department but no day; K01 0001 and K14 0001 not issued.
    db.execute(
        QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号, 金额, 开票日期, 开票部门编号,"
                       " 开票人) VALUES (?, ?, ?, ?, ?, ?)"),
        {QStringLiteral("K11"), QStringLiteral("0001"),
         Money::fromText(QStringLiteral("120.5")).toVariant(), at(3, 5, 9, 30), QStringLiteral("A"),
         QStringLiteral("张三")});
    db.execute(
        QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号, 开票部门编号) VALUES (?, ?, ?)"),
        {QStringLiteral("K04"), QStringLiteral("0002"), QStringLiteral("A2")});
    for (const char *book : {"K11", "K01", "K14"}) {
        db.execute(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号) VALUES (?, ?)"),
                   {QString::fromUtf8(book), QString::fromUtf8(book) == QStringLiteral("K11")
                                                 ? QStringLiteral("0002")
                                                 : QStringLiteral("0001")});
    }
}

} // namespace fin::test
