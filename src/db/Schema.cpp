#include "Schema.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

static void initDbResources()
{
    Q_INIT_RESOURCE(db_sql);
}

namespace fin {

namespace {

QStringList scriptFiles(const QString &folder)
{
    initDbResources();
    QDir dir(QStringLiteral(":/") + folder);
    QStringList files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (QString &f : files) {
        f = dir.filePath(f);
    }
    return files;
}

// Runs every script of a folder in name order; schema scripts have their type
// words mapped to the back end's types first.
void runScripts(Database &db, const QString &folder, bool schema, const QDate &today = {})
{
    for (const QString &path : scriptFiles(folder)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            throw DbError(QStringLiteral("cannot read %1").arg(path));
        }
        QString script = QString::fromUtf8(f.readAll());
        if (schema) {
            script = db.dialect().schemaScript(script);
        } else {
            script = demoDates(script, today);
        }
        for (const QString &statement : splitSqlScript(script)) {
            try {
                db.execute(statement);
            } catch (const DbError &e) {
                throw DbError(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), e.text()),
                              e.nativeCode());
            }
        }
    }
}

} // namespace

QString demoDates(const QString &script, const QDate &today)
{
    static const QRegularExpression token(
        QStringLiteral("@(YEAR|DAY)\\((-?\\d+)(?:\\s+(\\d\\d:\\d\\d(?::\\d\\d)?))?\\)"));
    QString out;
    qsizetype from = 0;
    auto it = token.globalMatch(script);
    while (it.hasNext()) {
        const auto m = it.next();
        out += script.mid(from, m.capturedStart() - from);
        const int offset = m.captured(2).toInt();
        if (m.captured(1) == QLatin1String("YEAR")) {
            out += QString::number(today.year() + offset);
        } else {
            out += today.addDays(offset).toString(QStringLiteral("yyyy-MM-dd"));
            if (m.capturedLength(3) > 0) {
                out += QLatin1Char(' ') + m.captured(3);
                if (m.capturedLength(3) == 5) {
                    out += QStringLiteral(":00");
                }
            }
        }
        from = m.capturedEnd();
    }
    return out + script.mid(from);
}

QStringList splitSqlScript(const QString &script)
{
    QStringList out;
    QString current;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("--")) || (trimmed.isEmpty() && current.isEmpty())) {
            continue;
        }
        current += line + QLatin1Char('\n');
        if (trimmed.endsWith(QLatin1Char(';'))) {
            QString s = current.trimmed();
            s.chop(1);
            if (!s.trimmed().isEmpty()) {
                out << s;
            }
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty()) {
        out << current.trimmed();
    }
    return out;
}

void createSchema(Database &db)
{
    if (db.backend() == Backend::SqlServer) {
        throw DbError(QStringLiteral("the suite's SQL Server database keeps its own tables"));
    }
    Transaction tx(db);
    runScripts(db, QStringLiteral("schema"), true);
    tx.commit();
}

bool schemaExists(Database &db)
{
    try {
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM 职能部门new"));
        return true;
    } catch (const DbError &) {
        return false;
    }
}

namespace {

std::function<void(Database &)> &demoDataExtension()
{
    static std::function<void(Database &)> extension;
    return extension;
}

} // namespace

void setDemoDataExtension(std::function<void(Database &)> extension)
{
    demoDataExtension() = std::move(extension);
}

void loadDemoData(Database &db, const QDate &today)
{
    Transaction tx(db);
    runScripts(db, QStringLiteral("demo"), false, today);
    if (demoDataExtension()) {
        demoDataExtension()(db);
    }
    tx.commit();
}

QString ensureDemoDatabase(const QString &path)
{
    const QString connection = QStringLiteral("Provider=SQLite;Data Source=") + path;
    if (QFileInfo::exists(path)) {
        return connection;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString partial = path + QStringLiteral(".new");
    QFile::remove(partial);
    {
        auto db = Database::create(QStringLiteral("Provider=SQLite;Data Source=") + partial);
        createSchema(*db);
        loadDemoData(*db);
        // Back to a single file before it is renamed: leaving write-ahead mode
        // folds the log into the database.
        db->query(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    if (QFileInfo::exists(partial + QStringLiteral("-wal"))) {
        throw DbError(QStringLiteral("cannot finish %1").arg(partial));
    }
    if (!QFile::rename(partial, path)) {
        throw DbError(QStringLiteral("cannot create %1").arg(path));
    }
    return connection;
}

} // namespace fin
