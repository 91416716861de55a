/*
 * Holds the fixed heading lists of the import, message and cash-flow layouts and the UploadLines
 * container that builders fill. Each heading list is built once, on first call, as a
 * function-local static and returned by reference. Each appended line gets cells sized to its
 * layout's column count and its one-based row number in column 0. renumber rewrites those numbers
 * from position, for when the list was changed through the mutable lines() accessor.
 */
#include "UploadLines.h"

namespace fin {

namespace {

QStringList makeImportHeadings()
{
    // 34 fixed headings at indices 0..33, each with one trailing space as the workbook carries
    // them.
    QStringList h = {
        QStringLiteral("序 "),
        QStringLiteral("公司 "),
        QStringLiteral("记账日起 "),
        QStringLiteral("业务日期 "),
        QStringLiteral("会计期间 "),
        QStringLiteral("凭证类型 "),
        QStringLiteral("凭证号 "),
        QStringLiteral("分录号 "),
        QStringLiteral("摘要 "),
        QStringLiteral("科目代号 "),
        QStringLiteral("币种 "),
        QStringLiteral("汇率 "),
        QStringLiteral("方向 "),
        QStringLiteral("原币金额 "),
        QStringLiteral("数量 "),
        QStringLiteral("单价 "),
        QStringLiteral("借方金额 "),
        QStringLiteral("贷方金额 "),
        QStringLiteral("制单人 "),
        QStringLiteral("过账人 "),
        QStringLiteral("审核人 "),
        QStringLiteral("附件数量 "),
        QStringLiteral("过账标记 "),
        QStringLiteral("机制凭证模块 "),
        QStringLiteral("删除标记 "),
        QStringLiteral("凭证序号 "),
        QStringLiteral("单位 "),
        QStringLiteral("参考信息 "),
        QStringLiteral("是否有现金流量 "),
        QStringLiteral("现金流量标记 "),
        QStringLiteral("业务流量 "),
        QStringLiteral("结算方式 "),
        QStringLiteral("结算号 "),
        QStringLiteral("辅助账摘要 "),
    };
    // Eight groups of class, code and name make 24 headings at indices 34..57, so 核算项目1 sits at
    // ImportCol::AuxClass1 (34).
    for (int k = 1; k <= 8; ++k) {
        h << QStringLiteral("核算项目%1 ").arg(k) << QStringLiteral("编码%1 ").arg(k)
          << QStringLiteral("名称%1 ").arg(k);
    }
    // The last group's name heading carries two trailing spaces, replacing the one-space text the
    // loop made.
    h.last() = QStringLiteral("名称8  ");
    // Twelve more bring the list to 70 (ImportColumnCount). 辅助账业务日期 lands at 66
    // (ImportCol::AuxDate) and 到期日 at 67, the last written column. The two empty headings are 68
    // and 69, the latter being ImportCol::SourceId.
    h << QStringLiteral("发票号 ") << QStringLiteral("换票证号 ") << QStringLiteral("客户 ")
      << QStringLiteral("费用类别 ") << QStringLiteral("收款人 ") << QStringLiteral("物料 ")
      << QStringLiteral("财务组织 ") << QStringLiteral("供应商 ")
      << QStringLiteral("辅助账业务日期 ") << QStringLiteral("到期日 ") << QString() << QString();
    return h;
}

QStringList makeCashFlowHeadings()
{
    // 16 headings here plus 24 from the loop give the sheet's 40.
    QStringList h = {
        QStringLiteral("公司 "),         QStringLiteral("记账日期 "),
        QStringLiteral("会计期间 "),     QStringLiteral("凭证类型 "),
        QStringLiteral("凭证号 "),       QStringLiteral("币种 "),
        QStringLiteral("分录号 "),       QStringLiteral("对方分录号 "),
        QStringLiteral("主表信息 "),     QStringLiteral("附表信息 "),
        QStringLiteral("原币 "),         QStringLiteral("本位币 "),
        QStringLiteral("报告币 "),       QStringLiteral("主表金额系数 "),
        QStringLiteral("附表金额系数 "), QStringLiteral("性质 "),
    };
    for (int k = 1; k <= 8; ++k) {
        h << QStringLiteral("核算项目%1 ").arg(k) << QStringLiteral("编码%1 ").arg(k)
          << QStringLiteral("名称%1 ").arg(k);
    }
    // Unlike the import list, the last name heading here has no trailing space.
    h.last() = QStringLiteral("名称8");
    return h;
}

} // namespace

const QStringList &importHeadings()
{
    static const QStringList headings = makeImportHeadings();
    return headings;
}

const QStringList &messageHeadings()
{
    // Indices follow MessageCol; 结算科目 appears twice, at SettlementCopy (12) and Settlement (13).
    static const QStringList headings = {
        QStringLiteral("序号"),         QStringLiteral("凭证类型"), QStringLiteral("凭证号"),
        QStringLiteral("凭证日期"),     QStringLiteral("摘要"),     QStringLiteral("科目代号"),
        QStringLiteral("科目名称"),     QStringLiteral("借方金额"), QStringLiteral("贷方金额"),
        QStringLiteral("部门"),         QStringLiteral("往来单位"), QStringLiteral("项目"),
        QStringLiteral("结算科目"),     QStringLiteral("结算科目"), QStringLiteral("付款方式"),
        QStringLiteral("外部部门代号"), QStringLiteral("附件数"),   QStringLiteral("外部科目代号"),
        QStringLiteral("外部科目名称"), QStringLiteral("来源记录"),
    };
    return headings;
}

const QStringList &cashFlowHeadings()
{
    static const QStringList headings = makeCashFlowHeadings();
    return headings;
}

UploadLines::UploadLines(UploadLayout layout)
    : m_layout(layout)
{}

const QStringList &UploadLines::headings() const
{
    // There are only two layouts, so every non-Import list uses the message headings and column
    // count.
    return m_layout == UploadLayout::Import ? importHeadings() : messageHeadings();
}

int UploadLines::columnCount() const
{
    return m_layout == UploadLayout::Import ? ImportColumnCount : MessageColumnCount;
}

UploadLine &UploadLines::append(EntryRole role, UploadSourceKey source)
{
    UploadLine line;
    // Cells are sized before the line is stored, so every column index of the layout is valid on
    // the returned line; each starts as a default, empty string.
    line.cells.resize(columnCount());
    line.role = role;
    line.source = source;
    m_lines.append(line);
    // The number is the new size, so the third appended line reads "3". It goes stale if lines are
    // removed or reordered through lines(), which renumber repairs.
    m_lines.last().cells[0] = QString::number(m_lines.size());
    return m_lines.last();
}

void UploadLines::renumber()
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        m_lines[i].cells[0] = QString::number(i + 1);
    }
}

QList<QStringList> UploadLines::rows() const
{
    QList<QStringList> out;
    // One extra slot holds the heading row.
    out.reserve(m_lines.size() + 1);
    out.append(headings());
    for (const UploadLine &line : m_lines) {
        out.append(line.cells);
    }
    return out;
}

QList<QStringList> UploadLines::cellRows() const
{
    QList<QStringList> out;
    out.reserve(m_lines.size());
    for (const UploadLine &line : m_lines) {
        out.append(line.cells);
    }
    return out;
}

QList<UploadSourceKey> UploadLines::sources() const
{
    QList<UploadSourceKey> out;
    out.reserve(m_lines.size());
    for (const UploadLine &line : m_lines) {
        out.append(line.source);
    }
    return out;
}

bool UploadLines::anyUnmapped() const
{
    // An empty list gives false.
    for (const UploadLine &line : m_lines) {
        if (line.unmapped) {
            return true;
        }
    }
    return false;
}

} // namespace fin
