// The administration guide's command that makes the maintenance log-in's
// values, run as written (python3, as on a Debian machine): the desk takes the
// password it was given and refuses another.
#include "app/LoginLogic.h"
#include "platform/files/SettingsStore.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace fin {
namespace {

// The command of the guide's paragraph on the maintenance log-in: the first
// indented line after it that starts with "python3".
QString guideCommand()
{
    QFile file(QStringLiteral(FINANCE_SOURCE_DIR "/docs/administration.md"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    bool inParagraph = false;
    for (const QString &line : lines) {
        if (line.startsWith(QStringLiteral("The maintenance log-in"))) {
            inParagraph = true;
        } else if (inParagraph && line.startsWith(QStringLiteral("    python3 "))) {
            return line.mid(4);
        } else if (line.startsWith(QStringLiteral("#"))) {
            inParagraph = false;
        }
    }
    return {};
}

TEST(MaintenanceLoginGuide, TheGuidesCommandMakesValuesTheDeskAccepts)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) {
        GTEST_SKIP() << "no python3";
    }
    const QString command = guideCommand();
    ASSERT_FALSE(command.isEmpty()) << "the guide gives no python3 command for the log-in";
    const QString password = QStringLiteral("维护 Pass-9");

    // The password is typed: without a terminal of its own (a session of its
    // own) the prompt reads it from its input.
    QProcess run;
    run.setChildProcessModifier([] { ::setsid(); });
    run.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    ASSERT_TRUE(run.waitForStarted());
    run.write((password + QLatin1Char('\n')).toUtf8());
    run.closeWriteChannel();
    ASSERT_TRUE(run.waitForFinished(-1));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const QString printed = QString::fromUtf8(run.readAllStandardOutput());
    EXPECT_FALSE(printed.contains(password));
    const QStringList values = printed.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(values.size(), 3) << printed.toStdString();
    EXPECT_TRUE(values[0].startsWith(QStringLiteral("Salt=")));
    EXPECT_TRUE(values[1].startsWith(QStringLiteral("Hash=")));
    EXPECT_TRUE(values[2].startsWith(QStringLiteral("Iterations=")));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rodeduri2011.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("[Maintenance]\r\nUser=keeper\r\n" + values.join(QStringLiteral("\r\n")) + "\r\n")
                   .toUtf8());
    file.close();
    const QtSettingsStore settings(path);
    EXPECT_TRUE(MaintenanceLogin::configured(settings));
    EXPECT_TRUE(MaintenanceLogin::matches(settings, QStringLiteral("keeper"), password));
    EXPECT_FALSE(MaintenanceLogin::matches(settings, QStringLiteral("keeper"),
                                           QStringLiteral("维护 Pass-8")));
    EXPECT_FALSE(MaintenanceLogin::matches(settings, QStringLiteral("admin"), password));
}

} // namespace
} // namespace fin
