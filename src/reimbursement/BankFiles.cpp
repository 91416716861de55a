#include "BankFiles.h"

#include "platform/Shell.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringEncoder>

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

std::vector<SlipLine> slipLines(Database &db, const QString &slip)
{
    // Each line meets at most one form: the lowest 报销单ID holding its voucher
    // number, so no line is dropped or counted twice.
    QSqlQuery q = db.query(
        QStringLiteral(
            "SELECT c.ID, c.银行, c.卡号, c.姓名, c.单位, c.支票号码, d.帐号, d.职能部门名称, "
            "c.用途,"
            " c.金额, c.凭证编号 FROM 报销支付确认清单 c"
            " LEFT JOIN 报销单表 f ON f.报销单ID = (SELECT MIN(f2.报销单ID) FROM 报销单表 f2"
            " WHERE f2.凭证编号 = c.凭证编号)"
            " LEFT JOIN 职能部门new d ON d.职能部门编号 = f.部门代号"
            " WHERE c.报销支付单编号 = ? ORDER BY c.ID"),
        {slip});
    std::vector<SlipLine> out;
    while (q.next()) {
        SlipLine l;
        l.id = q.value(0).toLongLong();
        l.bank = q.value(1);
        l.card = q.value(2);
        l.name = q.value(3);
        l.unit = q.value(4);
        l.cheque = q.value(5);
        l.account = q.value(6);
        l.department = q.value(7);
        l.purpose = q.value(8);
        l.amount = q.value(9);
        l.voucherNo = q.value(10);
        out.push_back(l);
    }
    return out;
}

namespace {

// Groups lines with equal payee values (a null differs from an empty text), in
// the order of each group's first line; amounts are summed, a group of null
// amounts stays null.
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
            g.sum += Money::fromVariant(l.amount);
            g.anyAmount = true;
        }
    }
    return groups;
}

QString orText(const QVariant &v, const QString &whenNull)
{
    return v.isNull() ? whenNull : v.toString();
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
    for (const Group &g : grouped(slipLines(db, slip), false)) {
        const QString amount = g.anyAmount ? g.sum.toText() : QString();
        writeLine(out, QStringList{amount, orText(g.first.account, QString(20, QLatin1Char('*'))),
                                   orText(g.first.card, QString(19, QLatin1Char('*'))),
                                   orText(g.first.name, QString()), QStringLiteral("上海分行"),
                                   QStringLiteral("GRHH00310")}
                           .join(QLatin1Char('|')));
    }
    return out;
}

QByteArray onlineFile(Database &db, const QString &slip)
{
    QByteArray out;
    for (const Group &g : grouped(slipLines(db, slip), true)) {
        const QString cents =
            g.anyAmount ? Money::fromUnits(g.sum.units() * 100).toPlainText() : QString();
        writeLine(out, QStringList{QStringLiteral("001"), orText(g.first.department, QString()),
                                   orText(g.first.account, QString(20, QLatin1Char('*'))),
                                   QStringLiteral("310000000"), orText(g.first.card, QString()),
                                   orText(g.first.unit, QString()), QString(),
                                   orText(g.first.bank, QString()), QString(), QString(),
                                   QStringLiteral("0"), cents, QStringLiteral("01"),
                                   QString(8, QLatin1Char('*'))}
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
    QSqlQuery q = db.query(QStringLiteral("SELECT ID, 单位, 用途, 金额 FROM 报销支付确认清单"
                                          " WHERE 报销支付单编号 = ? ORDER BY ID"),
                           {slip});
    while (q.next()) {
        const QString unit = orText(q.value(1), QStringLiteral("Null"));
        const QString purpose = orText(q.value(2), QStringLiteral("Null"));
        const QString amount =
            q.value(3).isNull() ? QString() : Money::fromVariant(q.value(3)).toText();
        try {
            line.place(1, unit);
            line.place(50, purpose);
        } catch (const NotInCodePage &) {
            throw NotInCodePage(unit + QLatin1Char(' ') + purpose);
        }
        line.place(100, (QString(20, QLatin1Char(' ')) + amount).right(20));
        line.end();
    }
    writeLine(out, kRule);
    return out;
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
    session.shell().openFile(path);
    return path;
}

QString writeBankFile(const QString &folder, PayMethod method, const QString &stamp,
                      const QString &slip, const QByteArray &bytes)
{
    const QString name = payMethodInfo(method).filePrefix + QLatin1Char('_') + stamp +
                         QLatin1Char('_') + slip + QStringLiteral(".TXT");
    const QString path = QDir(folder).filePath(name);
    QSaveFile file(path);
    const bool ok = file.open(QIODevice::WriteOnly) &&
                    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                    file.write(bytes) == bytes.size() && file.commit();
    if (!ok) {
        file.cancelWriting();
        throw std::runtime_error(path.toStdString());
    }
    return path;
}

} // namespace fin
