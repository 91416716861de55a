/*
 * Loads the voucher layout with the lowest ID from four tables and checks that it can carry the
 * kind's table. loadVoucherLayout first probes the layout table. It then reads the head row, and
 * then that layout's lines, fixed texts and field slots, each in ID order. From the lines it
 * builds the grid of column and row edges, and last it checks the edges that the kind's filled
 * columns need. RowReader turns the current row's values into numbers, texts and flags, and throws
 * LayoutRefused naming the table, row ID and column when a required value is absent or not
 * numeric. A failure on a closed database passes on as DbError.
 */
#include "VoucherLayout.h"

#include "platform/db/Database.h"

#include <QSqlRecord>

#include <algorithm>

namespace fin {

namespace {

// Every refusal message here has a second line, joined with this, that tells the user what to set
// up.
const QString Crlf = QStringLiteral("\r\n");

QString malformed(const QString &table, const QVariant &id, const QString &column)
{
    return QStringLiteral("【%1】中 ID 为 %2 的行, %3 列没有数值或不是数值!")
               .arg(table, variantToText(id), column) +
           Crlf + QStringLiteral("请先修正凭证自定义格式设置!");
}

// Reads the named columns of the current row; a missing or non-numeric value
// refuses the layout.
class RowReader
{
public:
    RowReader(const RowCursor &q, QString table)
        : m_q(q)
        , m_table(std::move(table))
    {}

    // A null value leaves ok false, so an empty column refuses just as a non-numeric one does.
    // Blanks are trimmed first, so " 12.5 " reads as 12.5.
    double number(const QString &column) const
    {
        const QVariant v = m_q.value(column);
        bool ok = false;
        const double d = v.isNull() ? 0.0 : variantToText(v).trimmed().toDouble(&ok);
        if (!ok) {
            throw LayoutRefused(malformed(m_table, m_q.value(QStringLiteral("ID")), column));
        }
        return d;
    }
    qint64 id() const
    {
        // The ID goes through number(), so a non-numeric ID refuses the layout too; the cast then
        // drops any fraction toward zero (3.9 becomes 3).
        const double d = number(QStringLiteral("ID"));
        return static_cast<qint64>(d);
    }
    QString text(const QString &column) const
    {
        const QVariant v = m_q.value(column);
        // Only a null refuses here; an empty string is accepted as text.
        if (v.isNull()) {
            throw LayoutRefused(malformed(m_table, m_q.value(QStringLiteral("ID")), column));
        }
        return variantToText(v);
    }
    // Null, empty, "0", "false" and "f" (trimmed, any case) read as false; any other value, such
    // as "1", "yes" or "-1", reads as true.
    bool flag(const QString &column) const
    {
        const QVariant v = m_q.value(column);
        if (v.isNull()) {
            return false;
        }
        const QString t = variantToText(v).trimmed().toLower();
        return !(t.isEmpty() || t == QLatin1String("0") || t == QLatin1String("false") ||
                 t == QLatin1String("f"));
    }

private:
    // The reader holds a reference to the cursor and reads whatever row the cursor stands on. That
    // is why each reader below is built once before its next() loop.
    const RowCursor &m_q;
    QString m_table;
};

QString missingEdge(qint64 layoutId, const QString &what)
{
    return QStringLiteral("【凭证自定义格式线】中格式 %1 缺少%2!").arg(layoutId).arg(what) + Crlf +
           QStringLiteral("请先修正凭证自定义格式设置!");
}

} // namespace

LayoutRefused::LayoutRefused(const QString &message)
    : std::runtime_error(message.toStdString())
{}

// Index k - 1 holds the key of table column k. The list is built once and shared.
const QStringList &voucherColumnKeys()
{
    static const QStringList keys = {QStringLiteral("摘要"),     QStringLiteral("科目代码"),
                                     QStringLiteral("科目名称"), QStringLiteral("借方金额"),
                                     QStringLiteral("贷方金额"), QStringLiteral("税额"),
                                     QStringLiteral("合计")};
    return keys;
}

std::vector<int> amountColumns(VoucherKind kind)
{
    // Collection fills columns 4, 5 and 7; payment fills 4, 6 and 7. The checker, usesColumn and
    // the printers all follow this choice.
    return kind == VoucherKind::Collection ? std::vector<int>{4, 5, 7} : std::vector<int>{4, 6, 7};
}

const LayoutField *VoucherLayout::lastField(const QString &key) const
{
    // The search runs from the back, so when keys repeat, the slot stored last wins.
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
        if (it->key == key) {
            return &*it;
        }
    }
    return nullptr;
}

void VoucherLayout::buildGrid()
{
    // Element 0 is a placeholder, so that edge k sits at index k.
    columnEdges.assign(1, 0.0);
    rowEdges.assign(1, 0.0);
    for (const LayoutLine &l : lines) {
        // Both tests use exact equality, so a line where both x1 = x2 and y1 = y2 is added to both
        // lists.
        if (l.x1 == l.x2) {
            columnEdges.push_back(l.x1);
        }
        if (l.y1 == l.y2) {
            rowEdges.push_back(l.y1);
        }
    }
    // Sorting starts at index 1 and leaves the placeholder in place; duplicates stay. Vertical
    // lines at x 120, 20 and 60 give columnEdges {0, 20, 60, 120}.
    std::stable_sort(columnEdges.begin() + 1, columnEdges.end());
    std::stable_sort(rowEdges.begin() + 1, rowEdges.end());
    // Each push lands at index k - 1, so columnWidths[j] = columnEdges[j + 1] - columnEdges[j].
    // The edges {0, 20, 60, 120} give {0, 40, 60}; fewer than two edges leave only the
    // placeholder.
    columnWidths.assign(1, 0.0);
    for (int k = 2; k <= columnEdgeCount(); ++k) {
        columnWidths.push_back(columnEdges[k] - columnEdges[k - 1]);
    }
}

void checkLayoutEdges(const VoucherLayout &layout, VoucherKind kind)
{
    const QStringList &keys = voucherColumnKeys();
    // Column k needs edges k and k + 1. With 3 edges and k = 4 both are missing and the message
    // names "4、5"; with 4 edges it names only 5.
    const auto needColumn = [&](int k, const QString &why) {
        if (layout.columnEdgeCount() < k + 1) {
            const QString edges = layout.columnEdgeCount() < k
                                      ? QStringLiteral("%1、%2").arg(k).arg(k + 1)
                                      : QString::number(k + 1);
            throw LayoutRefused(
                missingEdge(layout.id, QStringLiteral("第 %1 条竖线(%2)").arg(edges, why)));
        }
    };
    bool anyColumn = false;
    const std::vector<int> amounts = amountColumns(kind);
    for (int k = 1; k <= 7; ++k) {
        // Columns 1 to 3 count whenever they have a slot; 4 to 7 count only when they are among
        // the kind's amount columns, so a slot in any other column needs no edges.
        const bool filled = k <= 3 || std::find(amounts.begin(), amounts.end(), k) != amounts.end();
        if (filled && layout.hasField(keys[k - 1])) {
            anyColumn = true;
            needColumn(k, QStringLiteral("%1栏").arg(keys[k - 1]));
        }
    }
    // A 合计(大写) slot requires the edges of all three amount columns, whether or not those columns
    // have slots.
    if (layout.hasField(QStringLiteral("合计(大写)"))) {
        for (int k : amounts) {
            needColumn(k, QStringLiteral("合计(大写)行的%1栏").arg(keys[k - 1]));
        }
    }
    // Table row r sits below row edge r + 1, so the seven collection rows need at least 8 row
    // edges. Payment is not checked here.
    if (kind == VoucherKind::Collection && anyColumn && layout.rowEdgeCount() < 8) {
        throw LayoutRefused(missingEdge(
            layout.id,
            QStringLiteral("第 %1 条横线(七行凭证明细的行线)").arg(layout.rowEdgeCount() + 1)));
    }
}

namespace {

// The layout table must exist; the other three come with it.
void refuseWithoutLayoutTables(Database &db)
{
    try {
        // WHERE 1 = 0 returns no rows; the query only tests that the table can be read.
        db.query(QStringLiteral("SELECT ID FROM 凭证自定义格式 WHERE 1 = 0"));
    } catch (const DbError &) {
        // Only a failure on an open connection is taken as a missing table; on a closed one the
        // DbError is rethrown unchanged.
        if (!db.isOpen()) {
            throw;
        }
        throw LayoutRefused(QStringLiteral("数据库中【凭证自定义格式】表没有建立!") + Crlf +
                            QStringLiteral("请先创建凭证自定义格式的相关数据表!"));
    }
}

// The first layout's own values.
VoucherLayout readLayoutHead(Database &db)
{
    VoucherLayout layout;
    // ORDER BY ID with the dialect's one-row limit picks the lowest ID.
    RowCursor q = db.query(db.dialect().limit(
        QStringLiteral("SELECT ID, 格式代号, 格式名称, 高, 宽 FROM 凭证自定义格式 ORDER BY ID"),
        1));
    if (!q.next()) {
        throw LayoutRefused(QStringLiteral("您还没有设置凭证自定义格式!") + Crlf +
                            QStringLiteral("请先进行凭证自定义格式设置!"));
    }
    const RowReader r(q, QStringLiteral("凭证自定义格式"));
    layout.id = r.id();
    // Code and name are taken by position as they stand; only ID, 高 and 宽 must be numbers.
    layout.code = variantToText(q.value(1));
    layout.name = variantToText(q.value(2));
    layout.height = r.number(QStringLiteral("高"));
    layout.width = r.number(QStringLiteral("宽"));
    return layout;
}

void readLayoutLines(Database &db, const QVariantList &id, VoucherLayout &layout)
{
    RowCursor q =
        db.query(QStringLiteral("SELECT ID, 格式ID, X1, X2, Y1, Y2, W FROM 凭证自定义格式线 "
                                "WHERE 格式ID = ? ORDER BY ID"),
                 id);
    const RowReader r(q, QStringLiteral("凭证自定义格式线"));
    while (q.next()) {
        LayoutLine l;
        l.id = r.id();
        l.x1 = r.number(QStringLiteral("X1"));
        l.x2 = r.number(QStringLiteral("X2"));
        l.y1 = r.number(QStringLiteral("Y1"));
        l.y2 = r.number(QStringLiteral("Y2"));
        // The thickness is cut to a whole pixel count.
        l.w = static_cast<int>(r.number(QStringLiteral("W")));
        layout.lines.push_back(l);
    }
}

void readLayoutTexts(Database &db, const QVariantList &id, VoucherLayout &layout)
{
    RowCursor q = db.query(QStringLiteral("SELECT ID, 格式ID, 内容, L, T, 字体, 字号, 粗体 FROM "
                                          "凭证自定义格式文字 WHERE 格式ID = ? ORDER BY ID"),
                           id);
    const RowReader r(q, QStringLiteral("凭证自定义格式文字"));
    while (q.next()) {
        LayoutText t;
        t.id = r.id();
        t.text = r.text(QStringLiteral("内容"));
        t.left = r.number(QStringLiteral("L"));
        t.top = r.number(QStringLiteral("T"));
        t.font = r.text(QStringLiteral("字体"));
        t.size = r.number(QStringLiteral("字号"));
        t.bold = r.flag(QStringLiteral("粗体"));
        layout.texts.push_back(t);
    }
}

void readLayoutFields(Database &db, const QVariantList &id, VoucherLayout &layout)
{
    RowCursor q =
        db.query(QStringLiteral("SELECT ID, 格式ID, 内容, L, T, W, 行, 字体, 字号, 粗体 FROM "
                                "凭证自定义格式内容 WHERE 格式ID = ? ORDER BY ID"),
                 id);
    const RowReader r(q, QStringLiteral("凭证自定义格式内容"));
    while (q.next()) {
        LayoutField f;
        f.id = r.id();
        f.key = r.text(QStringLiteral("内容"));
        f.left = r.number(QStringLiteral("L"));
        f.top = r.number(QStringLiteral("T"));
        f.width = r.number(QStringLiteral("W"));
        f.font = r.text(QStringLiteral("字体"));
        f.size = r.number(QStringLiteral("字号"));
        f.bold = r.flag(QStringLiteral("粗体"));
        layout.fields.push_back(f);
    }
}

} // namespace

VoucherLayout loadVoucherLayout(Database &db, VoucherKind kind)
{
    refuseWithoutLayoutTables(db);
    VoucherLayout layout = readLayoutHead(db);
    // The one-element list binds the layout's ID to the ? of each of the three detail queries.
    const QVariantList id{layout.id};
    readLayoutLines(db, id, layout);
    readLayoutTexts(db, id, layout);
    readLayoutFields(db, id, layout);
    // The grid is built before the check, because the check counts its edges.
    layout.buildGrid();
    checkLayoutEdges(layout, kind);
    return layout;
}

} // namespace fin
