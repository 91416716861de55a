#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace fin {

// Which record of the suite a voucher line comes from; the upload marks that
// record once the accounting package has saved it.
enum class UploadSource {
    IncomeVoucher,    // 收入凭证, key ID
    ReimbursementForm // 报销单表, key 报销单ID
};

struct UploadSourceKey
{
    UploadSource table = UploadSource::IncomeVoucher;
    qint64 id = 0;

    bool operator==(const UploadSourceKey &) const = default;
};

// The side of an entry line.
enum class EntryRole { Credit, Debit };

// One voucher line: its cell texts in the layout's column order (column 0 the
// row number), its side, and the record it comes from.
struct UploadLine
{
    QStringList cells;
    EntryRole role = EntryRole::Credit;
    UploadSourceKey source;
    // The line's account has no outside account: shown red, and the upload of
    // the list is refused.
    bool unmapped = false;
};

// The two layouts the upload window's grid knows.
enum class UploadLayout {
    Import, // 70 columns: the accounting package's import workbook
    Message // 20 columns: the interface program's DATA messages
};

constexpr int ImportColumnCount = 70;
constexpr int ImportWrittenColumns = 67; // columns 1..67 go to the workbook
constexpr int MessageColumnCount = 20;

// Columns of the import layout.
namespace ImportCol {
constexpr int RowNumber = 0;
constexpr int Company = 1;
constexpr int BusinessDate = 3;
constexpr int Period = 4;
constexpr int VoucherType = 5;
constexpr int VoucherNumber = 6;
constexpr int EntryNumber = 7;
constexpr int Summary = 8;
constexpr int Account = 9;
constexpr int Direction = 12; // 方向: 0 credit, 1 debit
constexpr int Amount = 13;
constexpr int Debit = 16;
constexpr int Credit = 17;
constexpr int Reference = 27;
constexpr int AuxSummary = 33;
constexpr int AuxClass1 = 34;
constexpr int AuxCode1 = 35;
constexpr int AuxName1 = 36;
constexpr int AuxClass2 = 37;
constexpr int AuxCode2 = 38;
constexpr int AuxName2 = 39;
constexpr int AuxDate = 66;
constexpr int SourceId = 69;
} // namespace ImportCol

// Columns of the message layout (a grid of exactly 20 columns).
namespace MessageCol {
constexpr int RowNumber = 0;
constexpr int VoucherType = 1;
constexpr int VoucherNumber = 2;
constexpr int VoucherDate = 3;
constexpr int Summary = 4;
constexpr int Account = 5;
constexpr int AccountName = 6;
constexpr int Debit = 7;
constexpr int Credit = 8;
constexpr int Department = 9;
constexpr int Dealer = 10;
constexpr int Item = 11;
constexpr int SettlementCopy = 12;
constexpr int Settlement = 13;
constexpr int PaymentMethod = 14;
constexpr int OutsideDepartment = 15;
constexpr int Attachments = 16;
constexpr int OutsideAccount = 17;
constexpr int OutsideAccountName = 18;
constexpr int SourceRecord = 19;
} // namespace MessageCol

// The headings of the import layout, 70 texts (the last two empty), as the
// package's workbook carries them: "序 ", "公司 ", "记账日起 " ... "名称8  ".
const QStringList &importHeadings();
// The headings of the message layout, 20 texts.
const QStringList &messageHeadings();
// The 40 headings of the workbook's cash-flow sheet, "公司 " ... "名称8".
const QStringList &cashFlowHeadings();

// The lines of one list in one layout. Builders fill it; the grid only shows it.
class UploadLines
{
public:
    explicit UploadLines(UploadLayout layout = UploadLayout::Import);

    UploadLayout layout() const { return m_layout; }
    const QStringList &headings() const;
    int columnCount() const;

    const QList<UploadLine> &lines() const { return m_lines; }
    QList<UploadLine> &lines() { return m_lines; }
    int size() const { return static_cast<int>(m_lines.size()); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    void clear() { m_lines.clear(); }

    // Appends a line of empty cells with its row number in column 0.
    UploadLine &append(EntryRole role, UploadSourceKey source);
    // Writes the row numbers 1, 2, ... into column 0.
    void renumber();

    // Row 0 the headings, then one row per line, all columnCount() wide: what the
    // import workbook writer takes.
    QList<QStringList> rows() const;
    // The cells of every line (no heading row), and each line's source record:
    // what the link sends and marks.
    QList<QStringList> cellRows() const;
    QList<UploadSourceKey> sources() const;
    bool anyUnmapped() const;

private:
    UploadLayout m_layout;
    QList<UploadLine> m_lines;
};

} // namespace fin
