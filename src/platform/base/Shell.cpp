/*
 * Opens files and web addresses through QDesktopServices, finds the program's data folder, and
 * reduces names from outside to a plain file name.
 */
#include "Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>

namespace fin {

bool DesktopShell::openFile(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopShell::openUrl(const QString &url)
{
    const QUrl u(url);
    // Only valid http and https addresses reach the desktop; any other scheme, file included,
    // returns false.
    if (!u.isValid() ||
        (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https"))) {
        return false;
    }
    return QDesktopServices::openUrl(u);
}

QString appDataFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (dir.isEmpty()) {
        dir = QDir::homePath() + QStringLiteral("/.local/share/finance-desk");
    }
    QDir().mkpath(dir);
    return dir;
}

QString plainFileName(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    n = n.section(QLatin1Char('/'), -1);
    // Everything up to the last colon is cut, so "C:report.xlsx" becomes "report.xlsx".
    const int colon = n.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        n = n.mid(colon + 1);
    }
    n = n.trimmed();
    if (n == QLatin1String(".") || n == QLatin1String("..") || n.isEmpty()) {
        return QStringLiteral("file");
    }
    return n;
}

} // namespace fin
