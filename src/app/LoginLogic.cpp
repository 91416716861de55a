/*
 * Turns a launcher's command line or the settings file into a database connection and a filled
 * log-in context, and checks employee numbers, passwords and posts against the staff tables.
 * startFromLauncher parses the line, copies its ten fields into the context, connects through
 * ConnectDatabase, then asks LoginLookup::refusal whether the identity holds the named post,
 * clearing the context on a refusal or a read failure. ConnectDatabase and ReconnectDatabase both
 * go through opening, which may show a cancellable wait for a server before Session::openDatabase.
 * MaintenanceLogin keeps a salted PBKDF2-SHA256 hash in the Maintenance section of the settings.
 * The launcher line and each PostChoice hold the ten context fields in the one order contextField
 * defines.
 */
#include "LoginLogic.h"

#include "AppVersion.h"
#include "ConnectionWait.h"
#include "WindowUtils.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <optional>

namespace fin {

namespace {

const QString PartSeparator = QStringLiteral("【】");
const QString FieldSeparator = QStringLiteral("{}");
// The first part of a launcher line and a PostChoice's fields both carry exactly this many values,
// in contextField's order.
constexpr int FieldCount = 10;

// Maps 0 to FieldCount - 1 onto the context's fields; callers loop over exactly that range.
QString *contextField(LoginContext &login, int index)
{
    QString *fields[FieldCount] = {&login.UserCode,         &login.UserName,
                                   &login.DeptCode,         &login.DeptName,
                                   &login.PostCode,         &login.PostName,
                                   &login.DeptCategoryCode, &login.DeptCategoryName,
                                   &login.PostCategoryCode, &login.PostCategoryName};
    return fields[index];
}

// 32-byte key, the length matches requires of a stored hash.
QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, 32);
}

// Reads every byte whatever the position of the first difference, so the loop takes the same steps
// for any two equal-length arrays.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

const QString Section = QStringLiteral("Maintenance");

} // namespace

// Example: "a{}b{}c{}d{}e{}f{}g{}h{}i{}j【】Server=x【】Org" gives ten fields, "Server=x" and "Org".
// Parts beyond the third and fields beyond the tenth are dropped; fewer than three parts or ten
// fields, or an empty line, give nullopt.
std::optional<LauncherLine> parseLauncherLine(const QString &commandLine)
{
    if (commandLine.isEmpty()) {
        return std::nullopt;
    }
    const QStringList parts = commandLine.split(PartSeparator);
    if (parts.size() < 3) {
        return std::nullopt;
    }
    const QStringList fields = parts[0].split(FieldSeparator);
    if (fields.size() < FieldCount) {
        return std::nullopt;
    }
    LauncherLine line;
    line.fields = fields.mid(0, FieldCount);
    line.connectionString = parts[1];
    line.organisationName = parts[2];
    return line;
}

// Missing indexes come back empty from value(), and nothing is trimmed here; startFromLauncher
// trims the three codes afterwards.
void applyLauncherFields(LoginContext &login, const QStringList &fields)
{
    for (int i = 0; i < FieldCount; ++i) {
        *contextField(login, i) = fields.value(i);
    }
}

namespace {

// What a value from these texts is called in a message.
const QString LauncherText = QStringLiteral("启动程序传来的连接字符串");
const QString SettingsText = QStringLiteral("设置文件中的连接字符串（Connection）");

// Picks the message by why no server is set: no settings path, no such file, a file in an encoding
// the store cannot read, or a readable file without Svr.
QString noServerText(const SettingsStore &settings)
{
    const QString how = QStringLiteral("请在其中的 [DBConfig] 一节写上 Svr=数据库服务器"
                                       "（以及 UID、PWD、DBname），或写上 Connection=连接字符串。");
    const QString path = QDir::toNativeSeparators(settings.filePath());
    if (path.isEmpty()) {
        return QStringLiteral("设置中没有设置数据库服务器。") + how;
    }
    if (!QFileInfo::exists(settings.filePath())) {
        return QStringLiteral("没有找到设置文件 %1，所以没有设置数据库服务器。").arg(path) + how;
    }
    if (!settings.readable()) {
        return QStringLiteral("设置文件 %1 的文字既不是 UTF-8、UTF-16，也不是 GBK 编码，无法读取。"
                              "请用记事本打开它，另存为“UTF-8”或“ANSI”编码。")
            .arg(path);
    }
    return QStringLiteral("设置文件 %1 中没有设置数据库服务器。").arg(path) + how;
}

} // namespace

// A non-blank Connection key wins outright; only without it are the separate Svr, UID, PWD and
// DBname keys read.
ConnectionSpec settingsConnection(const SettingsStore &settings)
{
    const auto db = [&](const char *key) {
        return settings.value(QStringLiteral("DBConfig"), QString::fromLatin1(key));
    };
    const QString full = db("Connection");
    if (!full.trimmed().isEmpty()) {
        return ConnectionSpec::parse(full, SettingsText);
    }
    // A key the section's reader would pass over, though the clerk reads it
    // as one of these (a password's line among them), is refused by its name.
    const QString path = QDir::toNativeSeparators(settings.filePath());
    ConnectionSpec::refuseDisguisedSettingsKeys(
        settings.keys(QStringLiteral("DBConfig")),
        path.isEmpty() ? QStringLiteral("设置的 [DBConfig] 一节")
                       : QStringLiteral("设置文件 %1 的 [DBConfig] 一节").arg(path));
    // A blank or all-space Svr throws, and opening shows the text as 错误信息.
    if (db("Svr").trimmed().isEmpty()) {
        throw DbError(noServerText(settings));
    }
    return ConnectionSpec::sqlServer(db("Svr"), db("UID"), db("PWD"), db("DBname"));
}

// SQLite is named by its file path, every other backend by server and database name.
QString databasePlace(const ConnectionSpec &spec)
{
    return spec.backend == Backend::SQLite
               ? QStringLiteral("数据库文件 %1").arg(QDir::toNativeSeparators(spec.database))
               : QStringLiteral("数据库服务器 %1 上的数据库“%2”")
                     .arg(spec.serverName(), spec.database);
}

// The advice differs because --create-schema does not build the SQL Server tables; the server's
// own error text follows it.
QString missingTablesText(const ConnectionSpec &spec, const DbError &e)
{
    // On SQL Server the suite's own programs make the tables; --create-schema
    // makes them on PostgreSQL and SQLite only.
    const QString advice =
        spec.backend == Backend::SqlServer
            ? QStringLiteral("请确认连接的是本套系统的数据库（SQL Server 上的数据表由本套系统"
                             "建立，不由本程序建立）。\n")
            : QStringLiteral("请确认连接的是本程序的数据库；新的数据库要先用 finance-desk "
                             "--create-schema 建立数据表（见说明文件中的“Pointing the desk at "
                             "another database”）。\n");
    return QStringLiteral("%1里没有本程序的数据表。").arg(databasePlace(spec)) + advice + e.text();
}

namespace {

// Three outcomes so that only No leads to "数据库连接失败!"; an abandoned wait says nothing and leaves
// the dialog for another try.
enum class Opened {
    Yes,
    No,
    Abandoned, // the clerk ended the wait for the server
};

// Runs the steps that open a connection; a failure is shown as "错误信息：" and
// its reason.
Opened opening(Session &session, const std::function<ConnectionSpec()> &connection)
{
    try {
        // Built inside the try so a DbError from settingsConnection or ConnectionSpec::parse is
        // shown like a failed open.
        const ConnectionSpec spec = connection();
        // A server that does not answer keeps the desk waiting up to the
        // connection's time-out: the clerk sees what it waits for.
        std::optional<BusyNote> note;
        // A SQLite file needs no server, so no note and no wait.
        if (spec.backend != Backend::SQLite) {
            note.emplace(QStringLiteral("正在连接数据库服务器 %1，请稍候（最多约 %2 秒）……")
                             .arg(spec.serverName())
                             .arg(spec.longestWaitSeconds()));
            // The windows stay live while a server is tried (取消 ends the
            // wait); the session's connection is opened once it answered.
            if (session.opensByDefault() &&
                qobject_cast<QApplication *>(QCoreApplication::instance())) {
                // 取消 on the note calls abandonServerWait, which makes waitForServer return
                // Abandoned.
                note->offerCancel([] { abandonServerWait(); });
                QGuiApplication::setOverrideCursor(Qt::BusyCursor);
                // The guard restores the cursor on every way out of this block, the early return
                // and exceptions included.
                const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
                // The wait runs only in a GUI application whose session opens by default;
                // otherwise the note is shown and openDatabase is called straight away.
                if (waitForServer(spec) == ServerWait::Abandoned) {
                    return Opened::Abandoned;
                }
            }
        }
        const BusyPointer busy;
        session.openDatabase(spec);
        return Opened::Yes;
    } catch (const DbError &e) {
        session.prompter().message(QStringLiteral("错误信息：") + e.text(),
                                   QStringLiteral("信息文本"), MsgIcon::Information);
    } catch (const std::exception &e) {
        session.prompter().message(QStringLiteral("错误信息：") + QString::fromUtf8(e.what()),
                                   QStringLiteral("信息文本"), MsgIcon::Information);
    }
    // Reached only after one of the two catches has shown its message.
    return Opened::No;
}

bool connectionFailed(Session &session)
{
    session.prompter().message(QStringLiteral("数据库连接失败!"), QStringLiteral("连接提示"),
                               MsgIcon::Information);
    // Returns false so it can close the conditions on the callers' return lines.
    return false;
}

} // namespace

bool OpenConnection(Session &session, const ConnectionSpec &spec)
{
    // Abandoned counts as failure here, and no "数据库连接失败!" follows the error message.
    return opening(session, [&] { return spec; }) == Opened::Yes;
}

bool ConnectDatabase(Session &session, const QString &connectionString,
                     const QString &organisationName)
{
    // A launcher connection brings its own organisation name; otherwise Name from the CompanyName
    // section is used.
    if (!connectionString.isEmpty()) {
        session.login().OrganisationName = organisationName;
    } else {
        session.login().OrganisationName =
            session.settings().value(QStringLiteral("CompanyName"), QStringLiteral("Name"));
    }
    const Opened opened = opening(session, [&] {
        return connectionString.isEmpty() ? settingsConnection(session.settings())
                                          : ConnectionSpec::parse(connectionString, LauncherText);
    });
    // Yes gives true; No shows the failure and gives false; Abandoned gives false silently.
    return opened == Opened::Yes || (opened == Opened::No && connectionFailed(session));
}

bool ReconnectDatabase(Session &session)
{
    // Without an earlier connection a re-log-in connects from the settings like a first one.
    if (!session.connection()) {
        return ConnectDatabase(session, {}, {});
    }
    // The lambda reads this copy, not the session's connection, while openDatabase reopens it.
    const ConnectionSpec spec = *session.connection();
    const Opened opened = opening(session, [&] { return spec; });
    return opened == Opened::Yes || (opened == Opened::No && connectionFailed(session));
}

bool MaintenanceLogin::configured(const SettingsStore &settings)
{
    // Both User and Hash must be non-empty; Salt and Iterations are checked only in matches.
    return !settings.value(Section, QStringLiteral("User")).isEmpty() &&
           !settings.value(Section, QStringLiteral("Hash")).isEmpty();
}

bool MaintenanceLogin::matches(const SettingsStore &settings, const QString &user,
                               const QString &password)
{
    // The user name is compared exactly, case included.
    if (!configured(settings) || user != settings.value(Section, QStringLiteral("User"))) {
        return false;
    }
    const QByteArray salt =
        QByteArray::fromHex(settings.value(Section, QStringLiteral("Salt")).toLatin1());
    const QByteArray hash =
        QByteArray::fromHex(settings.value(Section, QStringLiteral("Hash")).toLatin1());
    bool ok = false;
    const int iterations = settings.value(Section, QStringLiteral("Iterations")).toInt(&ok);
    // Unparsable or non-positive iterations, an empty salt, or a hash not 32 bytes long mean no
    // match rather than an error.
    if (!ok || iterations < 1 || salt.isEmpty() || hash.size() != 32) {
        return false;
    }
    return sameBytes(derive(password, salt, iterations), hash);
}

QString MaintenanceLogin::store(SettingsStore &settings, const QString &user,
                                const QString &password, int iterations)
{
    // 16 bytes from the system generator, stored as hex next to the hash.
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return storeHashed(settings, user, QString::fromLatin1(salt.toHex()),
                       QString::fromLatin1(derive(password, salt, iterations).toHex()), iterations);
}

QString MaintenanceLogin::storeHashed(SettingsStore &settings, const QString &user,
                                      const QString &saltHex, const QString &hashHex,
                                      int iterations)
{
    // All four keys go in one setValues call; its returned text is handed back unchanged.
    return settings.setValues(
        {{Section, QStringLiteral("User"), user},
         {Section, QStringLiteral("Salt"), saltHex},
         {Section, QStringLiteral("Hash"), hashHex},
         {Section, QStringLiteral("Iterations"), QString::number(iterations)}});
}

QString PostChoice::listText() const
{
    // fields holds the typed number at 0, then the query's columns, so 3 is the department name
    // and 5 the post name: for example "财务处 出纳(主要)".
    return fields.value(3) + QLatin1Char(' ') + fields.value(5) + QLatin1Char('(') +
           (mainPost ? QStringLiteral("主要") : QStringLiteral("兼职")) + QLatin1Char(')');
}

bool LoginLookup::passwordMatches(const QString &typedNumber, const QString &password)
{
    // Compared here, character for character: a server's collation would let
    // "Abc123 " match "abc123" on SQL Server (case and trailing blanks
    // ignored), where SQLite and PostgreSQL compare exactly.
    RowCursor q =
        m_db.query(QStringLiteral("SELECT 帐号密码 FROM 员工档案 WHERE 工号 = ?"), {typedNumber});
    // Several rows for one 工号 pass if any of them matches; a NULL password never matches.
    while (q.next()) {
        if (!q.value(0).isNull() && q.value(0).toString() == password) {
            return true;
        }
    }
    return false;
}

// Only posts of an employee with no 离职日期, on a post with no 离岗日期; main posts first, then by post
// code.
std::vector<PostChoice> LoginLookup::currentPosts(const QString &typedNumber)
{
    RowCursor q = m_db.query(
        QStringLiteral(
            "SELECT 员工档案.姓名, 职能部门new.职能部门编号, 职能部门new.职能部门名称,"
            " 岗位信息new.岗位代号, 岗位信息new.岗位名称, 职能部门类别.部门类别代号,"
            " 职能部门类别.部门类别名称, 岗位类别.岗位类别编号, 岗位类别.岗位类别名称,"
            " 岗位员工new.主要岗位"
            " FROM 岗位员工new"
            " INNER JOIN 岗位信息new ON 岗位员工new.岗位代号 = 岗位信息new.岗位代号"
            " INNER JOIN 职能部门new ON 岗位信息new.职能部门代号 = 职能部门new.职能部门编号"
            " INNER JOIN 岗位类别 ON 岗位信息new.岗位类别代号 = 岗位类别.岗位类别编号"
            " INNER JOIN 职能部门类别 ON 职能部门new.职能部门类别代号 = 职能部门类别.部门类别代号"
            " INNER JOIN 员工档案 ON 岗位员工new.员工代号 = 员工档案.工号"
            " WHERE 岗位员工new.员工代号 = ? AND 员工档案.离职日期 IS NULL"
            " AND 岗位员工new.离岗日期 IS NULL"
            " ORDER BY CASE WHEN 岗位员工new.主要岗位 = 1 THEN 0 ELSE 1 END,"
            " 岗位信息new.岗位代号"),
        {typedNumber});
    // The names a log-in stores; an empty one means the staff records are incomplete.
    static const QString names[9] = {
        QStringLiteral("姓名"),        {}, QStringLiteral("职能部门名称"), {},
        QStringLiteral("岗位名称"),    {}, QStringLiteral("部门类别名称"), {},
        QStringLiteral("岗位类别名称")};
    // Each choice is the typed number followed by columns 0 to 8, which is contextField's order.
    std::vector<PostChoice> out;
    while (q.next()) {
        PostChoice choice;
        choice.fields << typedNumber;
        for (int c = 0; c < 9; ++c) {
            // Only named columns must be present: a NULL 岗位名称 (column 4) throws
            // "员工岗位资料不完整：岗位名称为空", while a NULL code becomes text through variantToText.
            if (!names[c].isEmpty() && q.value(c).isNull()) {
                throw DbError(QStringLiteral("员工岗位资料不完整：%1为空").arg(names[c]));
            }
            choice.fields << variantToText(q.value(c));
        }
        // NULL or zero means a part-time post.
        choice.mainPost = !q.value(9).isNull() && q.value(9).toLongLong() != 0;
        out.push_back(std::move(choice));
    }
    return out;
}

// Empty means the context's user holds its post; otherwise the first reason found, in this order:
// no user, the maintenance user, then a failed post match explained by the staff record.
QString LoginLookup::refusal(const LoginContext &login)
{
    const QString user = login.UserCode.trimmed();
    if (user.isEmpty()) {
        return QStringLiteral("没有员工号");
    }
    if (user == QStringLiteral("超级用户")) {
        return QStringLiteral("维护用户只能在登录窗口登录");
    }
    // Codes of fixed-width columns come back padded with blanks, as the database
    // itself compares them.
    for (const PostChoice &choice : currentPosts(user)) {
        // Field 2 is the department code and field 4 the post code; both sides are trimmed before
        // comparing.
        if (choice.fields.value(4).trimmed() == login.PostCode.trimmed() &&
            choice.fields.value(2).trimmed() == login.DeptCode.trimmed()) {
            return {};
        }
    }
    RowCursor q =
        m_db.query(QStringLiteral("SELECT 离职日期 FROM 员工档案 WHERE 工号 = ?"), {user});
    // No row: the number is unknown.
    if (!q.next()) {
        return QStringLiteral("没有员工号为“%1”的员工").arg(user);
    }
    // A set 离职日期 explains why currentPosts found nothing.
    if (!q.value(0).isNull()) {
        return QStringLiteral("员工号为“%1”的员工已离职").arg(user);
    }
    return QStringLiteral("员工号为“%1”的员工现在不在部门“%2”的岗位“%3”上")
        .arg(user, login.DeptCode.trimmed(), login.PostCode.trimmed());
}

bool LoginLookup::holdsPost(const LoginContext &login)
{
    return refusal(login).isEmpty();
}

void applyPostChoice(LoginContext &login, const PostChoice &choice)
{
    // Unlike applyLauncherFields, every field is trimmed here.
    for (int i = 0; i < FieldCount; ++i) {
        *contextField(login, i) = choice.fields.value(i).trimmed();
    }
}

namespace {

// Why the launcher's start was not taken; the log-in dialog follows.
void sayLauncherRefused(Session &session, const QString &reason)
{
    session.prompter().message(QStringLiteral("启动程序传来的登录身份未被接受：") + reason +
                                   QStringLiteral("。请在登录窗口登录。"),
                               QStringLiteral("登录提示"), MsgIcon::Information);
}

} // namespace

bool startFromLauncher(Session &session, const QString &commandLine)
{
    const std::optional<LauncherLine> line = parseLauncherLine(commandLine);
    // An empty command line is a normal start with the dialog and says nothing; only a malformed
    // one is explained.
    if (!line) {
        if (!commandLine.isEmpty()) {
            sayLauncherRefused(session, QStringLiteral("命令行应有以“【】”分开的三段，"
                                                       "第一段含以“{}”分开的十项"));
        }
        return false;
    }
    LoginContext &login = session.login();
    applyLauncherFields(login, line->fields);
    // On a failed connection the launcher's fields stay in the context and the caller gets false.
    if (!ConnectDatabase(session, line->connectionString, line->organisationName)) {
        return false;
    }
    // The codes are looked up and compared without blanks at their ends: the
    // context keeps them so, as the log-in dialog does, for the menu rights.
    for (QString *code : {&login.UserCode, &login.DeptCode, &login.PostCode}) {
        *code = code->trimmed();
    }
    // Filled only when the lookup ran; a thrown DbError returns early through the catch below.
    QString refusal;
    try {
        refusal = LoginLookup(session.db()).refusal(login);
    } catch (const DbError &e) {
        if (isMissingTableError(e) && session.connection()) {
            // The database is not the desk's: no fault of the identity.
            login.clear();
            session.prompter().message(missingTablesText(*session.connection(), e) +
                                           QStringLiteral("\n请在登录窗口登录。"),
                                       QStringLiteral("登录提示"), MsgIcon::Information);
            return false;
        }
        // The database could not be read (a file that is no database): no
        // fault of the identity either. The place is named.
        login.clear();
        const QString place =
            session.connection() ? databasePlace(*session.connection()) : QStringLiteral("数据库");
        session.prompter().message(QStringLiteral("无法从%1 读取登录资料：").arg(place) + e.text() +
                                       QStringLiteral("\n请在登录窗口登录。"),
                                   QStringLiteral("登录提示"), MsgIcon::Information);
        return false;
    }
    // A refused identity is cleared before the message so the dialog starts from an empty context.
    if (!refusal.isEmpty()) {
        login.clear();
        sayLauncherRefused(session, refusal);
        return false;
    }
    return true;
}

QString versionLabelText()
{
    // For example a major of 3 and a minor of 2 give "V3.2版".
    return QStringLiteral("V%1.%2版").arg(VersionMajor).arg(VersionMinor);
}

} // namespace fin
