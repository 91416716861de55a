#pragma once

#include "../receipts/SettingsWindowFixture.h"
#include "vouchers/layout/VoucherPrinting.h"

#include <QProcess>
#include <QRegularExpression>

namespace fin::test {

// The demo session logged in as the cashier 李丽 (出纳), with the voucher
// printer's set-up answered by the test.
struct VoucherWindowFixture : SettingsWindowFixture
{
    VoucherWindowFixture()
    {
        LoginContext &login = session.login();
        login.PostCode = QStringLiteral("CW02");
        login.PostName = QStringLiteral("出纳");
    }
    ~VoucherWindowFixture()
    {
        setVoucherPrinterSetUp({});
        setVoucherPrintRunner({});
    }

    // 打印机设置 chooses a PDF file, as the dialog would.
    void choosePdf(const QString &path)
    {
        setVoucherPrinterSetUp([this, path](QWidget *) {
            PrinterChoice pdf;
            pdf.pdfFile = path;
            setVoucherPrinter(settings, pdf);
            return true;
        });
    }

    // A word pdftotext -bbox finds: its page and top-left corner in mm.
    struct Word
    {
        int page = 0;
        double x = 0;
        double y = 0;
    };
    static QList<Word> findWord(const QString &pdf, const QString &text)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        p.waitForFinished(-1);
        const QString html = QString::fromUtf8(p.readAllStandardOutput());
        QList<Word> out;
        int page = 0;
        static const QRegularExpression re(QStringLiteral(
            R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">([^<]*)</word>)re"));
        auto it = re.globalMatch(html);
        while (it.hasNext()) {
            const auto m = it.next();
            if (m.captured(0).startsWith(QStringLiteral("<page"))) {
                ++page;
            } else if (m.captured(3) == text) {
                out.append({page, m.captured(1).toDouble() * 25.4 / 72,
                            m.captured(2).toDouble() * 25.4 / 72});
            }
        }
        return out;
    }
    static QString run(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(-1);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

} // namespace fin::test
