#include "BankFiles.h"

#include "platform/base/Shell.h"
#include "platform/files/OwnFiles.h"
#include "platform/rules/Money.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringEncoder>

#include <algorithm>

#include <vector>

namespace fin {

namespace {

QByteArray toGbk(const QString &text)
{
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    if (!encoder.isValid()) {
        throw std::runtime_error("GBK encoder missing");
    }
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError()) {
        throw NotInCodePage(text);
    }
    return bytes;
}

} // namespace

std::optional<BankTextFault> bankTextFault(const QString &text, bool separated)
{
    // A new encoder for each try: one keeps counting the characters it could
    // not encode across texts.
    const auto gbk = [](QStringView part, QByteArray &bytes) {
        QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
        bytes = encoder.encode(part);
        return !encoder.hasError();
    };
    // Most texts pass whole: no control character or "|", and GBK bytes with
    // no "|" byte in them. Only a text that fails is looked at character by
    // character, to name the first that breaks it.
    bool plain = true;
    bool ascii = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80) {
            ascii = false;
            plain = plain && u >= 0xA0; // U+0080 to U+009F are control characters
        } else if (u < 0x20 || u == 0x7F || (separated && u == u'|')) {
            plain = false;
        }
    }
    if (plain) {
        if (ascii) {
            return std::nullopt;
        }
        QByteArray bytes;
        if (gbk(text, bytes) && !(separated && bytes.contains('|'))) {
            return std::nullopt;
        }
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x80) {
            // GBK keeps ASCII as it is, a byte each.
            if (c.category() == QChar::Other_Control) {
                return BankTextFault{BankTextFlaw::Control, QString(c)};
            }
            if (separated && c == QLatin1Char('|')) {
                return BankTextFault{BankTextFlaw::Separator, QString(c)};
            }
            continue;
        }
        const qsizetype length =
            c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QString character = text.mid(i, length);
        i += length - 1;
        if (QChar::category(character.toUcs4().value(0)) == QChar::Other_Control) {
            return BankTextFault{BankTextFlaw::Control, character};
        }
        QByteArray bytes;
        if (!gbk(character, bytes) || bytes.isEmpty()) {
            return BankTextFault{BankTextFlaw::NotInGbk, character};
        }
        if (separated && bytes.size() == 2 && bytes[1] == '|') {
            return BankTextFault{BankTextFlaw::SeparatorByte, character};
        }
    }
    return std::nullopt;
}

UnsafeBankText::UnsafeBankText(QString form, int line, QString field, BankTextFault fault)
    : std::runtime_error("text its bank file cannot hold")
    , m_form(std::move(form))
    , m_line(line)
    , m_field(std::move(field))
    , m_fault(std::move(fault))
{}

QString UnsafeBankText::text() const
{
    const QString code =
        QStringLiteral("U+") +
        QString::number(m_fault.character.toUcs4().value(0), 16).toUpper().rightJustified(4, u'0');
    QString what;
    QString why = QStringLiteral("银行会读出多余的记录或字段");
    switch (m_fault.flaw) {
    case BankTextFlaw::Separator:
        what = QStringLiteral("分隔符“|”");
        break;
    case BankTextFlaw::SeparatorByte:
        what = QStringLiteral("字符“%1”（%2，它的 GBK 编码中含有分隔符“|”的字节）")
                   .arg(m_fault.character, code);
        why = QStringLiteral("银行会读出多余的字段");
        break;
    case BankTextFlaw::NotInGbk:
        what = QStringLiteral("字符“%1”（%2）").arg(m_fault.character, code);
        why = QStringLiteral("银行文件的 GBK 字符集中没有这个字符");
        break;
    case BankTextFlaw::Control:
        switch (m_fault.character.at(0).unicode()) {
        case u'\r':
            what = QStringLiteral("回车符");
            break;
        case u'\n':
            what = QStringLiteral("换行符");
            break;
        case u'\t':
            what = QStringLiteral("制表符");
            break;
        default:
            what = QStringLiteral("控制字符 ") + code;
        }
        break;
    }
    const QString form = m_form.isEmpty() ? QStringLiteral("（无）") : m_form;
    if (m_line == 0) {
        return QStringLiteral("本次支付没有保存：报销单 %1 的“%2”中有%3，%4，"
                              "这张报销单的银行文件无法生成。请更正后再支付。")
            .arg(form, m_field, what, why);
    }
    return QStringLiteral("银行文件没有写入：报销单 %1（支付确认单第 %2 行）的“%3”中有%4，"
                          "%5。请更正后再生成银行文件。")
        .arg(form)
        .arg(m_line)
        .arg(m_field, what, why);
}

namespace {

// The departments of each code, as stored; several where the code is shared.
QHash<QString, std::vector<SlipLine::Department>> departmentsOfCodes(Database &db,
                                                                     const QStringList &codes)
{
    QHash<QString, std::vector<SlipLine::Department>> out;
    for (qsizetype from = 0; from < codes.size(); from += 200) {
        const QStringList chunk = codes.mid(from, 200);
        QVariantList values;
        for (const QString &code : chunk) {
            values << code;
        }
        RowCursor q = db.query(QStringLiteral("SELECT 职能部门编号, 职能部门名称, 帐号 FROM "
                                              "职能部门new WHERE 职能部门编号 IN (%1)")
                                   .arg(placeholderList(chunk.size())),
                               values);
        while (q.next()) {
            out[variantToText(q.value(0))].push_back({q.value(1), q.value(2)});
        }
    }
    return out;
}

// Two stored values alike: both null, or both the same text.
bool sameStored(const QVariant &a, const QVariant &b)
{
    return a.isNull() == b.isNull() && (a.isNull() || a.toString() == b.toString());
}

// Gives the line its department: the one of its code, or what the code's
// departments agree on and, where they differ, each of them.
void placeDepartment(SlipLine &line, const QString &code,
                     const std::vector<SlipLine::Department> &departments)
{
    if (departments.empty()) {
        return;
    }
    const SlipLine::Department &first = departments.front();
    bool namesAgree = true;
    bool accountsAgree = true;
    for (const SlipLine::Department &d : departments) {
        namesAgree = namesAgree && sameStored(d.name, first.name);
        accountsAgree = accountsAgree && sameStored(d.account, first.account);
    }
    line.department = first.name;
    line.account = first.account;
    if (namesAgree && accountsAgree) {
        return;
    }
    // Each department once, by name then account.
    std::vector<SlipLine::Department> differing;
    for (const SlipLine::Department &d : departments) {
        if (std::none_of(differing.begin(), differing.end(), [&](const SlipLine::Department &e) {
                return sameStored(e.name, d.name) && sameStored(e.account, d.account);
            })) {
            differing.push_back(d);
        }
    }
    std::sort(differing.begin(), differing.end(),
              [](const SlipLine::Department &a, const SlipLine::Department &b) {
                  return std::pair(variantToText(a.name), variantToText(a.account)) <
                         std::pair(variantToText(b.name), variantToText(b.account));
              });
    line.departmentCode = code;
    line.departmentsOfCode = differing;
    if (!namesAgree) {
        QStringList names;
        for (const SlipLine::Department &d : differing) {
            if (!names.contains(variantToText(d.name))) {
                names << variantToText(d.name);
            }
        }
        line.department = names.join(QStringLiteral("、"));
    }
    if (!accountsAgree) {
        line.account = QVariant(QMetaType::fromType<QString>());
    }
}

} // namespace

std::vector<SlipLine> slipLines(Database &db, const QString &slip)
{
    // Each line meets at most one form: the lowest 报销单ID holding its voucher
    // number, so no line is dropped or counted twice. Its department is read
    // apart: departments sharing a code would give the line a row each.
    RowCursor q = db.query(
        QStringLiteral(
            "SELECT c.ID, c.银行, c.卡号, c.姓名, c.单位, c.支票号码, f.部门代号, c.用途,"
            " c.金额, c.凭证编号, f.报销单编号 FROM 报销支付确认清单 c"
            " LEFT JOIN 报销单表 f ON f.报销单ID = (SELECT MIN(f2.报销单ID) FROM 报销单表 f2"
            " WHERE f2.凭证编号 = c.凭证编号)"
            " WHERE c.报销支付单编号 = ? ORDER BY c.ID"),
        {slip});
    std::vector<SlipLine> out;
    std::vector<QVariant> codeOf;
    QStringList codes;
    while (q.next()) {
        SlipLine l;
        l.id = q.value(0).toLongLong();
        l.bank = q.value(1);
        l.card = q.value(2);
        l.name = q.value(3);
        l.unit = q.value(4);
        l.cheque = q.value(5);
        l.account = QVariant(QMetaType::fromType<QString>());
        l.department = QVariant(QMetaType::fromType<QString>());
        l.purpose = q.value(7);
        l.amount = q.value(8);
        l.voucherNo = q.value(9);
        l.formNumber = variantToText(q.value(10));
        l.position = static_cast<int>(out.size()) + 1;
        const QVariant code = q.value(6);
        if (!code.isNull() && !codes.contains(code.toString())) {
            codes << code.toString();
        }
        codeOf.push_back(code);
        out.push_back(l);
    }
    const auto departments = departmentsOfCodes(db, codes);
    for (size_t i = 0; i < out.size(); ++i) {
        if (!codeOf[i].isNull()) {
            const QString code = codeOf[i].toString();
            placeDepartment(out[i], code, departments.value(code));
        }
    }
    return out;
}

void requireOneDepartment(PayMethod method, const SlipLine &line)
{
    if (method == PayMethod::Cheque || line.departmentsOfCode.empty()) {
        return;
    }
    const auto differ = [&](QVariant SlipLine::Department::*field) {
        for (const SlipLine::Department &d : line.departmentsOfCode) {
            if (!sameStored(d.*field, line.departmentsOfCode.front().*field)) {
                return true;
            }
        }
        return false;
    };
    const bool accounts = differ(&SlipLine::Department::account);
    const bool names = method == PayMethod::Online && differ(&SlipLine::Department::name);
    if (!accounts && !names) {
        return;
    }
    QStringList each;
    for (const SlipLine::Department &d : line.departmentsOfCode) {
        each << QStringLiteral("%1（帐号 %2）")
                    .arg(d.name.isNull() ? QStringLiteral("无名称") : d.name.toString(),
                         d.account.isNull() ? QStringLiteral("无") : d.account.toString());
    }
    const QString form = formOfLine(line).isEmpty() ? QStringLiteral("（无）") : formOfLine(line);
    throw DepartmentOfLineUnclear(
        QStringLiteral("银行文件没有写入：报销单 %1（支付确认单第 %2 行）的部门代号 %3 下有 %4 "
                       "个部门，%5不同：%6。无法确定%7。请在职能部门资料中更正后再生成银行文件。")
            .arg(form)
            .arg(line.position)
            .arg(line.departmentCode)
            .arg(line.departmentsOfCode.size())
            .arg(accounts ? QStringLiteral("帐号") : QStringLiteral("名称"),
                 each.join(QStringLiteral("、")),
                 accounts ? QStringLiteral("从哪个帐号支付")
                          : QStringLiteral("银行文件中写哪个部门名称")));
}

namespace {

// Groups lines with equal payee values (a null differs from an empty text), in
// the order of each group's first line; amounts are summed as the lines are
// written, each in whole cents; a group of null amounts stays null.
struct Group
{
    SlipLine first;
    Money sum;
    bool anyAmount = false;
};

std::vector<Group> grouped(const std::vector<SlipLine> &lines, bool byDepartment)
{
    auto part = [](const QVariant &v) {
        return v.isNull() ? QStringLiteral("N") : QStringLiteral("V") + v.toString();
    };
    std::vector<Group> groups;
    QHash<QString, size_t> index;
    for (const SlipLine &l : lines) {
        QStringList key{part(l.bank), part(l.card),   part(l.name),
                        part(l.unit), part(l.cheque), part(l.account)};
        if (byDepartment) {
            key << part(l.department);
        }
        const QString k = key.join(QChar(0x1f));
        auto it = index.find(k);
        if (it == index.end()) {
            it = index.insert(k, groups.size());
            groups.push_back({l, {}, false});
        }
        Group &g = groups[it.value()];
        if (!l.amount.isNull()) {
            g.sum += Money::fromVariantInCents(l.amount);
            g.anyAmount = true;
        }
    }
    return groups;
}

QString orText(const QVariant &v, const QString &whenNull)
{
    return v.isNull() ? whenNull : v.toString();
}

// The fields a line writes into its method's bank file, in the file's order.
struct BankField
{
    const char16_t *name;
    QVariant SlipLine::*value;
};

} // namespace

QString formOfLine(const SlipLine &line)
{
    return !line.formNumber.isEmpty() ? line.formNumber : variantToText(line.voucherNo);
}

void checkBankFields(PayMethod method, const SlipLine &line)
{
    static const BankField cash[] = {
        {u"部门帐号", &SlipLine::account}, {u"卡号", &SlipLine::card}, {u"姓名", &SlipLine::name}};
    static const BankField online[] = {{u"部门名称", &SlipLine::department},
                                       {u"部门帐号", &SlipLine::account},
                                       {u"卡号", &SlipLine::card},
                                       {u"单位", &SlipLine::unit},
                                       {u"银行", &SlipLine::bank}};
    static const BankField cheque[] = {{u"单位", &SlipLine::unit}, {u"用途", &SlipLine::purpose}};
    const std::pair<const BankField *, const BankField *> fields =
        method == PayMethod::Cash     ? std::pair(std::begin(cash), std::end(cash))
        : method == PayMethod::Online ? std::pair(std::begin(online), std::end(online))
                                      : std::pair(std::begin(cheque), std::end(cheque));
    for (const BankField *f = fields.first; f != fields.second; ++f) {
        const QVariant &value = line.*(f->value);
        if (value.isNull()) {
            continue; // written as the file's placeholder
        }
        if (auto fault = bankTextFault(value.toString(), method != PayMethod::Cheque)) {
            throw UnsafeBankText(formOfLine(line), line.position, QString::fromUtf16(f->name),
                                 std::move(*fault));
        }
    }
}

namespace {

QString namedSum(const MoneySum &sum)
{
    return sum.isReadable() ? sum.value().toNamedText() : sum.text();
}

} // namespace

namespace {

QVariant storedSlipTotal(Database &db, const QString &slip)
{
    return db.scalar(QStringLiteral("SELECT 金额 FROM 报销支付确认单 WHERE 报销支付单编号 = ?"),
                     {slip});
}

} // namespace

void requireWholeSlip(Database &db, const QString &slip, const std::vector<SlipLine> &lines)
{
    // The lines as stored, to compare with the total stored beside them: a
    // slip of two lines of 100.005 stores 200.01, which the lines in cents
    // (100.01 each) would never meet; one that stored the lines in cents
    // (200.02) meets them so. The file then writes each line in cents.
    MoneySum read;
    MoneySum readInCents;
    for (const SlipLine &l : lines) {
        read.add(l.amount);
        readInCents.addInCents(l.amount);
    }
    // Counted and totalled by the server in one row each: an answer cut off
    // reads as no value, never as a smaller one.
    const QVariant count = db.scalar(
        QStringLiteral("SELECT COUNT(*) FROM 报销支付确认清单 WHERE 报销支付单编号 = ?"), {slip});
    const QVariant total = storedSlipTotal(db, slip);
    const bool counted = count.isValid() && !count.isNull();
    MoneySum stored;
    if (total.isValid() && !total.isNull()) {
        stored.add(total);
    }
    // A slip without a stored total (NULL, or lines a sibling program wrote
    // alone) is held to its count; a line whose amount cannot be read is
    // refused by name as its file is built.
    const bool sumsDiffer = stored.count() > 0 && stored.isReadable() && read.isReadable() &&
                            stored.value() != read.value() &&
                            !(readInCents.isReadable() && stored.value() == readInCents.value());
    const bool whole = counted && count.toLongLong() == qint64(lines.size());
    if (whole && !sumsDiffer) {
        return;
    }
    if (whole) {
        // Every line was read: the slip stores a total its lines do not make.
        const QString inCents =
            readInCents.isReadable() && readInCents.value() != read.value()
                ? QStringLiteral("（按分计 %1 元）").arg(readInCents.value().toNamedText())
                : QString();
        throw SlipNotWhole(QStringLiteral("银行文件没有写入：支付确认单 %1 存有金额合计 %2 元，"
                                          "它的 %3 行金额合计却是 %4 元%5，两者不符（支付确认单"
                                          "或它的行存有的金额有误，或刚被改动）。请核对这张支付确"
                                          "认单后再生成银行文件。")
                               .arg(slip, namedSum(stored), QString::number(lines.size()),
                                    namedSum(read), inCents));
    }
    const QString storedText =
        (counted ? QStringLiteral("%1 行").arg(count.toLongLong()) : QStringLiteral("行数不明")) +
        (stored.count() > 0 ? QStringLiteral("，金额合计 %1 元").arg(namedSum(stored)) : QString());
    throw SlipNotWhole(QStringLiteral("银行文件没有写入：支付确认单 %1 存有 %2；读到的是 %3 行，"
                                      "金额合计 %4 元，与支付确认单不符（读取时与数据库的连接可能"
                                      "断开了，或支付确认单已被改动）。请稍后重新生成银行文件。")
                           .arg(slip, storedText, QString::number(lines.size()), namedSum(read)));
}

namespace {

// A stored line's amount, which a bank file never holds below zero (a bank
// would read it as a payment from the payee); one that cannot be read, or is
// below zero, throws AmountError naming the form and the line.
void checkLineAmount(const SlipLine &line)
{
    const QString where =
        QStringLiteral("银行文件没有写入：报销单 %1（支付确认单第 %2 行）的")
            .arg(formOfLine(line).isEmpty() ? QStringLiteral("（无）") : formOfLine(line))
            .arg(line.position);
    Money amount;
    try {
        amount = Money::fromVariant(line.amount);
    } catch (const AmountError &e) {
        throw AmountError(where + e.text());
    }
    if (amount < Money()) {
        throw AmountError(
            where +
            QStringLiteral("金额 %1 小于零，银行文件不能写入负数金额。").arg(amount.toNamedText()));
    }
}

// The lines of a slip, each checked for what its method's file writes, and
// together every line the slip stores.
std::vector<SlipLine> checkedSlipLines(Database &db, PayMethod method, const QString &slip)
{
    std::vector<SlipLine> lines = slipLines(db, slip);
    requireWholeSlip(db, slip, lines);
    for (const SlipLine &l : lines) {
        requireOneDepartment(method, l);
        checkBankFields(method, l);
        checkLineAmount(l);
    }
    return lines;
}

// A whole number of cents ("2.5" gives "250"): a bank reads the field as an
// integer, so a stored amount with parts of a cent is rounded, as every file
// rounds it.
QString centsText(Money amount)
{
    return QString::number(amount.wholeCents());
}

// A fixed-width line that places fields at columns counted in GBK bytes.
class ColumnLine
{
public:
    explicit ColumnLine(QByteArray &out)
        : m_out(out)
    {}
    void place(int column, const QString &text)
    {
        if (m_width >= column) {
            end();
        }
        m_line += QByteArray(column - 1 - m_width, ' ');
        const QByteArray bytes = toGbk(text);
        m_line += bytes;
        m_width = column - 1 + static_cast<int>(bytes.size());
    }
    void end()
    {
        m_out += m_line + "\r\n";
        m_line.clear();
        m_width = 0;
    }

private:
    QByteArray &m_out;
    QByteArray m_line;
    int m_width = 0;
};

void writeLine(QByteArray &out, const QString &text)
{
    out += toGbk(text) + "\r\n";
}

const QString kRule(125, QLatin1Char('-'));

} // namespace

int gbkColumns(const QString &text)
{
    return static_cast<int>(toGbk(text).size());
}

QByteArray cashFile(Database &db, const QString &slip)
{
    QByteArray out;
    for (const Group &g : grouped(checkedSlipLines(db, PayMethod::Cash, slip), false)) {
        const SlipLine &l = g.first;
        const QString amount = g.anyAmount ? g.sum.toText() : QString();
        writeLine(out, QStringList{amount, orText(l.account, QString(20, QLatin1Char('*'))),
                                   orText(l.card, QString(19, QLatin1Char('*'))),
                                   orText(l.name, QString()), QStringLiteral("上海分行"),
                                   QStringLiteral("GRHH00310")}
                           .join(QLatin1Char('|')));
    }
    return out;
}

QByteArray onlineFile(Database &db, const QString &slip)
{
    QByteArray out;
    for (const Group &g : grouped(checkedSlipLines(db, PayMethod::Online, slip), true)) {
        const SlipLine &l = g.first;
        const QString cents = g.anyAmount ? centsText(g.sum) : QString();
        writeLine(out, QStringList{QStringLiteral("001"), orText(l.department, QString()),
                                   orText(l.account, QString(20, QLatin1Char('*'))),
                                   QStringLiteral("310000000"), orText(l.card, QString()),
                                   orText(l.unit, QString()), QString(), orText(l.bank, QString()),
                                   QString(), QString(), QStringLiteral("0"), cents,
                                   QStringLiteral("01"), QString(8, QLatin1Char('*'))}
                           .join(QLatin1Char('|')));
    }
    return out;
}

QByteArray chequeList(Database &db, const QString &slip)
{
    QByteArray out;
    writeLine(out, QStringLiteral("支票开票清单"));
    writeLine(out, QString());
    ColumnLine line(out);
    line.place(80, QStringLiteral("编号：") + slip);
    line.end();
    writeLine(out, kRule);
    line.place(1, QStringLiteral("单位"));
    line.place(50, QStringLiteral("用途"));
    line.place(100, QString(18, QLatin1Char(' ')) + QStringLiteral("金额"));
    line.place(125, QStringLiteral("支票编号"));
    line.end();
    writeLine(out, kRule);
    for (const SlipLine &l : checkedSlipLines(db, PayMethod::Cheque, slip)) {
        const QString unit = orText(l.unit, QStringLiteral("Null"));
        const QString purpose = orText(l.purpose, QStringLiteral("Null"));
        const QString amount =
            l.amount.isNull() ? QString() : Money::fromVariantInCents(l.amount).toText();
        line.place(1, unit);
        line.place(50, purpose);
        line.place(100, (QString(20, QLatin1Char(' ')) + amount).right(20));
        line.end();
    }
    writeLine(out, kRule);
    return out;
}

QString bankFileTotalNote(Database &db, const QString &slip)
{
    const QVariant total = storedSlipTotal(db, slip);
    if (!total.isValid() || total.isNull()) {
        return {};
    }
    // Each file writes every line in whole cents, a group of lines as the sum
    // of its lines in cents: the file pays this much.
    MoneySum written;
    for (const SlipLine &l : slipLines(db, slip)) {
        if (!l.amount.isNull()) {
            written.addInCents(l.amount);
        }
    }
    MoneySum stored;
    stored.add(total);
    if (!written.isReadable() || !stored.isReadable() ||
        written.value() == stored.value().roundedToCents()) {
        return {};
    }
    const Money approved = stored.value().roundedToCents();
    const Money difference = written.value() - approved;
    return QStringLiteral("银行文件已写入，但请先核对再交银行：支付确认单 %1 的金额合计 %2 元，"
                          "文件中各行按分写入，合计 %3 元，比支付确认单%4 %5 元（该单的行存有"
                          "不足一分的金额）。请与审核人员确认支付金额后再提交银行。")
        .arg(slip, approved.toText(), written.value().toText(),
             difference > Money() ? QStringLiteral("多") : QStringLiteral("少"),
             (difference > Money() ? difference : -difference).toText());
}

QByteArray bankFile(Database &db, PayMethod method, const QString &slip)
{
    switch (method) {
    case PayMethod::Cash:
        return cashFile(db, slip);
    case PayMethod::Cheque:
        return chequeList(db, slip);
    case PayMethod::Online:
        return onlineFile(db, slip);
    }
    return {};
}

QString saveBankFile(Session &session, PayMethod method, const QString &stamp, const QString &slip)
{
    QByteArray bytes;
    try {
        bytes = bankFile(session.db(), method, slip);
    } catch (const NotInCodePage &e) {
        session.prompter().message(
            QStringLiteral("银行文件不能写入这一行的字符（不在 GBK 字符集中）：%1").arg(e.text()),
            {}, MsgIcon::Warning);
        return {};
    } catch (const UnsafeBankText &e) {
        session.prompter().message(e.text(), {}, MsgIcon::Warning);
        return {};
    } catch (const AmountError &e) {
        session.prompter().message(e.text(), {}, MsgIcon::Warning);
        return {};
    } catch (const SlipNotWhole &e) {
        session.prompter().message(e.text(), {}, MsgIcon::Warning);
        return {};
    } catch (const DepartmentOfLineUnclear &e) {
        session.prompter().message(e.text(), {}, MsgIcon::Warning);
        return {};
    }
    QString path;
    try {
        path = writeBankFile(appDataFolder(), method, stamp, slip, bytes);
    } catch (const std::runtime_error &e) {
        session.prompter().message(QStringLiteral("银行文件无法写入：") +
                                       QString::fromStdString(e.what()),
                                   {}, MsgIcon::Critical);
        return {};
    }
    if (const QString note = bankFileTotalNote(session.db(), slip); !note.isEmpty()) {
        session.prompter().message(note, {}, MsgIcon::Warning);
    }
    if (!session.shell().openFile(path)) {
        // No program on this computer opens the file: the cashier still has
        // it, and is told where.
        session.prompter().message(
            QStringLiteral("银行文件已写入：%1\r\n本机没有能打开这个文件的程序，请到该文件夹中"
                           "取用。")
                .arg(QDir::toNativeSeparators(path)),
            {}, MsgIcon::Information);
    }
    return path;
}

QString writeBankFile(const QString &folder, PayMethod method, const QString &stamp,
                      const QString &slip, const QByteArray &bytes)
{
    const QString name = payMethodInfo(method).filePrefix + QLatin1Char('_') + stamp +
                         QLatin1Char('_') + slip + QStringLiteral(".TXT");
    const QString path = QDir(folder).filePath(name);
    if (const QString failed =
            replaceFile(path, bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        !failed.isEmpty()) {
        throw std::runtime_error(failed.toStdString());
    }
    return path;
}

} // namespace fin
