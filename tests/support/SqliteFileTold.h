#pragma once

#include "platform/db/Database.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <memory>

// What a desk tells while it checks the files of an SQLite database, for the
// tests of those checks.
namespace fin::test {

// What the desk shows while it checks the files, and what it says it did.
class Told
{
public:
    Told()
    {
        Database::setFileCheckIndicator([this](const QString &text) {
            m_notes << text;
            return std::shared_ptr<void>(nullptr, [this](void *) { ++m_notesGone; });
        });
        Database::setFileNoticeHandler([this](const QString &text) { m_notices << text; });
    }
    ~Told()
    {
        Database::setFileCheckIndicator({});
        Database::setFileNoticeHandler({});
    }
    Told(const Told &) = delete;
    Told &operator=(const Told &) = delete;

    QStringList m_notes;
    int m_notesGone = 0;
    QStringList m_notices;
};

// The refusal of a file beside a log that running programs use and that
// cannot be told to be the file's.
inline QString liveLogRefusal(const QString &file)
{
    const QString f = QDir::toNativeSeparators(file);
    return QStringLiteral(
               "数据库文件 %1 旁边的日志文件 %2 正被别的正在运行的程序使用，而从两个文件的内容"
               "看不出这个日志属于现在这个数据库文件（例如数据库文件是在那些程序运行时被替换或"
               "移来的）。若把这个日志读进去，数据库会被改乱或损坏，所以本程序没有打开它，也没有"
               "改动任何文件。\n"
               "请关闭所有使用这个数据库的财务程序，再打开本程序：那时本程序会再检查这两个文件，"
               "日志若不是这个数据库文件的，就把它改名留存，不会删除。")
        .arg(f, f + QStringLiteral("-wal"));
}

} // namespace fin::test
