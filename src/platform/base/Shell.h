// platform/base: services every floor may use: messages, clock, shell, links, memory, DbError.
#pragma once

#include <QString>
#include <QStringList>

namespace fin {

// Opens a written file or a web address with the desktop's program.
class Shell
{
public:
    virtual ~Shell() = default;
    virtual bool openFile(const QString &path) = 0;
    virtual bool openUrl(const QString &url) = 0;
};

class DesktopShell final : public Shell
{
public:
    bool openFile(const QString &path) override;
    bool openUrl(const QString &url) override;
};

class RecordingShell final : public Shell
{
public:
    bool openFile(const QString &path) override
    {
        opened << path;
        return result;
    }
    bool openUrl(const QString &url) override
    {
        opened << url;
        return result;
    }
    QStringList opened;
    bool result = true;
};

// The program's own data folder (bank files, attachments, workbooks), created on
// demand.
QString appDataFolder();
// A file name from the database or a peer reduced to a plain name: no folder
// parts, no drive, never "." or "..".
QString plainFileName(const QString &name);

} // namespace fin
