#include "AppVersion.h"

namespace fin {

const int VersionMajor = FINANCE_VERSION_MAJOR;
const int VersionMinor = FINANCE_VERSION_MINOR;
const int VersionRevision = FINANCE_VERSION_PATCH;

QString versionNumberText()
{
    return QStringLiteral("%1.%2.%3").arg(VersionMajor).arg(VersionMinor).arg(VersionRevision);
}

QString versionOutput()
{
    return QStringLiteral("finance-desk %1 (物业财务处理系统)\n").arg(versionNumberText());
}

QString usageOutput()
{
    return QStringLiteral(
        "Usage: finance-desk                 log in to the database of the settings file\n"
        "       finance-desk --demo [FILE]   run on the SQLite demo database (made on first use)\n"
        "       finance-desk --create-schema [CONNECTION] [--demo-rows]\n"
        "                                    create the tables on an empty PostgreSQL or SQLite\n"
        "                                    database (without CONNECTION: the one of the\n"
        "                                    settings file), with the demo company if asked\n"
        "       finance-desk LAUNCHER-LINE   start as the suite's launcher asks (log-in context\n"
        "                                    and connection in one text)\n"
        "       finance-desk --help | --version\n"
        "\n"
        "Settings: ~/.config/Rodeduri2011.ini (section DBConfig holds the connection).\n"
        "Log of the messages shown: finance-desk.log in ~/.local/share/finance-desk/.\n");
}

} // namespace fin
