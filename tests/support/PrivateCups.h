#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMarginsF>
#include <QProcess>
#include <QSizeF>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <utility>

namespace fin::test {

// How a test queue's driver file describes its printer: the default paper (A4
// or Letter; it takes both) and how it turns a landscape page.
struct QueueDriver
{
    QString defaultPaper = QStringLiteral("A4");
    QString landscape = QStringLiteral("Plus90"); // or Minus90
};

// A print system of the test's own: a cupsd listening on 127.0.0.1 with its
// configuration, spool, state and logs in a temporary folder, whose queues
// write each job into a file there (the job as the print system hands it to a
// printer). It touches nothing of the machine's own print system. The process
// reaches it through CUPS_SERVER, which the constructor sets: build it before
// anything looks up a printer. The destructor stops it.
class PrivateCups
{
public:
    PrivateCups()
    {
        const QString cupsd = program(QStringLiteral("cupsd"));
        if (cupsd.isEmpty() || program(QStringLiteral("lpadmin")).isEmpty()) {
            m_failure = QStringLiteral("cupsd or lpadmin is not installed");
            return;
        }
        if (!m_dir.isValid()) {
            m_failure = QStringLiteral("no temporary folder");
            return;
        }
        // The filters run as the print system's own user: they must reach the
        // spool and write their temporary files.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther);
        for (const char *sub : {"spool", "tmp", "cache", "state", "log", "out", "ppd"}) {
            QDir(m_dir.path()).mkpath(QString::fromLatin1(sub));
        }
        QFile::setPermissions(path(QStringLiteral("tmp")), QFileDevice::Permissions(0x7777));
        QFile::setPermissions(path(QStringLiteral("out")), QFileDevice::Permissions(0x7777));
        // A port of its own: tried until one is free.
        for (int attempt = 0; attempt < 8 && !m_running; ++attempt) {
            m_port = 20000 + static_cast<int>(
                                 (QCoreApplication::applicationPid() * 7 + attempt * 977) % 30000);
            writeConfiguration();
            m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
            m_cupsd.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), path("cupsd.conf"),
                                  QStringLiteral("-s"), path("cups-files.conf")});
            if (!m_cupsd.waitForStarted(10000)) {
                m_failure = QStringLiteral("cupsd did not start");
                return;
            }
            const QDeadlineTimer deadline(15000);
            while (!deadline.hasExpired() && m_cupsd.state() == QProcess::Running) {
                // Its own log says it listens (not another one on that port).
                if (errorLog().contains(QStringLiteral("Listening to %1").arg(server())) &&
                    lp(QStringLiteral("lpstat"), {QStringLiteral("-r")})
                        .contains(QStringLiteral("scheduler is running"))) {
                    m_running = true;
                    break;
                }
                QThread::msleep(100);
            }
            if (!m_running) {
                m_failure = QStringLiteral("cupsd did not come up: ") +
                            QString::fromUtf8(m_cupsd.readAll()) + errorLog();
                stop();
            }
        }
        if (m_running) {
            qputenv("CUPS_SERVER", server().toUtf8());
            // Its own default printer only, not one the environment names.
            qunsetenv("LPDEST");
            qunsetenv("PRINTER");
        }
    }

    ~PrivateCups()
    {
        stop();
        qunsetenv("CUPS_SERVER");
    }
    PrivateCups(const PrivateCups &) = delete;
    PrivateCups &operator=(const PrivateCups &) = delete;

    bool running() const { return m_running; }
    // Why it is not running.
    QString failure() const { return m_failure; }
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    // Adds a queue whose printable area leaves margins (points: left, top,
    // right, bottom) as its driver file declares them. Its jobs come out as
    // PDF files at output(name). Returns what failed, empty on success.
    QString addQueue(const QString &name, const QMarginsF &marginsPt,
                     const QueueDriver &driver = {})
    {
        const QString ppd = path(QStringLiteral("ppd-%1.ppd").arg(++m_queues));
        QFile f(ppd);
        if (!f.open(QIODevice::WriteOnly)) {
            return QStringLiteral("cannot write ") + ppd;
        }
        // Each paper: its key and its size in points.
        const QList<std::pair<QString, QSizeF>> papers{
            {QStringLiteral("A4"), QSizeF(595, 842)}, {QStringLiteral("Letter"), QSizeF(612, 792)}};
        QString sizes;
        QString regions;
        QString areas;
        QString dimensions;
        for (const auto &[key, size] : papers) {
            const QString dims = QStringLiteral("%1 %2").arg(size.width()).arg(size.height());
            sizes += QStringLiteral("*PageSize %1/%1: \"<</PageSize[%2]>>setpagedevice\"\n")
                         .arg(key, dims);
            regions += QStringLiteral("*PageRegion %1/%1: \"<</PageSize[%2]>>setpagedevice\"\n")
                           .arg(key, dims);
            areas += QStringLiteral("*ImageableArea %1/%1: \"%2 %3 %4 %5\"\n")
                         .arg(key)
                         .arg(marginsPt.left())
                         .arg(marginsPt.bottom())
                         .arg(size.width() - marginsPt.right())
                         .arg(size.height() - marginsPt.top());
            dimensions += QStringLiteral("*PaperDimension %1/%1: \"%2\"\n").arg(key, dims);
        }
        f.write(QStringLiteral("*PPD-Adobe: \"4.3\"\n"
                               "*FormatVersion: \"4.3\"\n"
                               "*FileVersion: \"1.0\"\n"
                               "*LanguageVersion: English\n"
                               "*LanguageEncoding: ISOLatin1\n"
                               "*PCFileName: \"FINTEST.PPD\"\n"
                               "*Manufacturer: \"Test\"\n"
                               "*Product: \"(Test File Printer)\"\n"
                               "*ModelName: \"Test File Printer\"\n"
                               "*ShortNickName: \"Test File Printer\"\n"
                               "*NickName: \"Test File Printer\"\n"
                               "*PSVersion: \"(3010.000) 0\"\n"
                               "*LanguageLevel: \"3\"\n"
                               "*ColorDevice: False\n"
                               "*DefaultColorSpace: Gray\n"
                               "*FileSystem: False\n"
                               "*Throughput: \"1\"\n"
                               "*LandscapeOrientation: %2\n"
                               "*TTRasterizer: Type42\n"
                               "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 -\"\n"
                               "*OpenUI *PageSize/Media Size: PickOne\n"
                               "*OrderDependency: 10 AnySetup *PageSize\n"
                               "*DefaultPageSize: %1\n"
                               "%3"
                               "*CloseUI: *PageSize\n"
                               "*OpenUI *PageRegion: PickOne\n"
                               "*OrderDependency: 10 AnySetup *PageRegion\n"
                               "*DefaultPageRegion: %1\n"
                               "%4"
                               "*CloseUI: *PageRegion\n"
                               "*DefaultImageableArea: %1\n"
                               "%5"
                               "*DefaultPaperDimension: %1\n"
                               "%6")
                    .arg(driver.defaultPaper, driver.landscape, sizes, regions, areas, dimensions)
                    .toUtf8());
        f.close();
        QString error;
        lp(QStringLiteral("lpadmin"),
           {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
            QStringLiteral("file:") + output(name), QStringLiteral("-P"), ppd, QStringLiteral("-o"),
            QStringLiteral("print-scaling-default=none")},
           &error);
        return error;
    }

    // Where the queue's last job lies.
    QString output(const QString &name) const
    {
        return path(QStringLiteral("out/%1.pdf").arg(QString::number(qHash(name), 16)));
    }

    // Makes the queue refuse new jobs (as cupsreject does), or removes it.
    QString reject(const QString &name)
    {
        QString error;
        lp(QStringLiteral("cupsreject"), {name}, &error);
        return error;
    }
    // Pauses the queue (as cupsdisable does): it takes jobs and keeps them;
    // resume lets them print.
    QString pause(const QString &name)
    {
        QString error;
        lp(QStringLiteral("cupsdisable"), {name}, &error);
        return error;
    }
    QString resume(const QString &name)
    {
        QString error;
        lp(QStringLiteral("cupsenable"), {name}, &error);
        return error;
    }
    // Makes the queue the system's default printer.
    QString makeDefault(const QString &name)
    {
        QString error;
        lp(QStringLiteral("lpadmin"), {QStringLiteral("-d"), name}, &error);
        return error;
    }
    // The jobs waiting in any queue, one line each ("queue-id user size
    // date"); with a queue's name, those of that queue alone.
    QStringList waitingJobs(const QString &queue = {}) const
    {
        QStringList jobs;
        for (const QString &line : lp(QStringLiteral("lpstat"), {QStringLiteral("-o")})
                                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (queue.isEmpty() || queueOfJob(line) == queue) {
                jobs << line;
            }
        }
        return jobs;
    }
    QString remove(const QString &name)
    {
        QString error;
        lp(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name}, &error);
        return error;
    }

    // One line per printed page: "queue|job id|job name", in order. Waits
    // until every queue that can print has printed what it holds, and at
    // least atLeast pages are logged. A job held in a paused queue, or left
    // behind by a queue removed under it, is not waited for: nothing will
    // print it. There is no deadline of its own (a busy machine may take
    // long to run a job's filters): a print system that never finishes is
    // ended by the test's own time limit.
    QStringList printedPages(int atLeast = 0)
    {
        for (;;) {
            const bool idle = jobsThatCanPrint().isEmpty();
            QFile log(path(QStringLiteral("log/page_log")));
            const QStringList lines =
                log.open(QIODevice::ReadOnly)
                    ? QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                    : QStringList();
            if (idle && lines.size() >= atLeast) {
                return lines;
            }
            QThread::msleep(100);
        }
    }

    QString errorLog() const
    {
        QFile log(path(QStringLiteral("log/error_log")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

private:
    // The waiting jobs ("queue-id user size date") of queues that exist and
    // are not paused: `lpstat -p` names each queue with "is idle", "now
    // printing" or "disabled".
    QStringList jobsThatCanPrint() const
    {
        QStringList printing;
        for (const QString &line :
             lp(QStringLiteral("lpstat"), {QStringLiteral("-p")}).split(QLatin1Char('\n'))) {
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.size() >= 3 && words.at(0) == QLatin1String("printer") &&
                words.at(2) != QLatin1String("disabled")) {
                printing << words.at(1);
            }
        }
        QStringList jobs;
        for (const QString &line : waitingJobs()) {
            if (printing.contains(queueOfJob(line))) {
                jobs << line;
            }
        }
        return jobs;
    }

    // lpstat writes a job's queue as in its address: "%E8%B4%A2...-3".
    static QString queueOfJob(const QString &line)
    {
        const QString job = line.section(QLatin1Char(' '), 0, 0);
        return QUrl::fromPercentEncoding(job.left(job.lastIndexOf(QLatin1Char('-'))).toUtf8());
    }

    static QString program(const QString &name)
    {
        return QStandardPaths::findExecutable(
            name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"),
                   QStringLiteral("/bin")});
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    void writeConfiguration()
    {
        QFile conf(path(QStringLiteral("cupsd.conf")));
        if (conf.open(QIODevice::WriteOnly)) {
            conf.write(QStringLiteral("Listen 127.0.0.1:%1\n"
                                      "LogLevel info\n"
                                      "PageLogFormat %p|%j|%{job-name}\n"
                                      "Browsing No\n"
                                      "BrowseLocalProtocols none\n"
                                      "DefaultAuthType None\n"
                                      "WebInterface No\n"
                                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                      "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                      "  </Limit>\n</Policy>\n")
                           .arg(m_port)
                           .toUtf8());
        }
        QFile files(path(QStringLiteral("cups-files.conf")));
        if (files.open(QIODevice::WriteOnly)) {
            files.write(QStringLiteral("ServerRoot %1\n"
                                       "RequestRoot %1/spool\n"
                                       "TempDir %1/tmp\n"
                                       "CacheDir %1/cache\n"
                                       "StateDir %1/state\n"
                                       "ErrorLog %1/log/error_log\n"
                                       "AccessLog %1/log/access_log\n"
                                       "PageLog %1/log/page_log\n"
                                       "Printcap %1/printcap\n"
                                       "FileDevice Yes\n")
                            .arg(m_dir.path())
                            .toUtf8());
        }
    }

    // Runs a CUPS command against this server; its output, and its error
    // output in error when it fails.
    QString lp(const QString &name, QStringList args, QString *error = nullptr) const
    {
        QProcess p;
        // Its words ("disabled", "is idle") in English whatever the
        // machine's language.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        p.setProcessEnvironment(environment);
        args.prepend(server());
        args.prepend(QStringLiteral("-h"));
        p.start(program(name), args);
        p.waitForFinished(-1);
        if (error && (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)) {
            *error = name + QStringLiteral(": ") + QString::fromUtf8(p.readAllStandardError());
        }
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    void stop()
    {
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(10000)) {
                m_cupsd.kill();
                m_cupsd.waitForFinished(5000);
            }
        }
        m_running = false;
    }

    QTemporaryDir m_dir;
    QProcess m_cupsd;
    int m_port = 0;
    int m_queues = 0;
    bool m_running = false;
    QString m_failure;
};

} // namespace fin::test
