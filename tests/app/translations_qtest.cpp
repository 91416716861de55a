#include "app/Translations.h"
#include "support/QtTestMain.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace fin;

class TranslationsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt's standard buttons, as its print, printer and file dialogs show them,
    // speak Chinese once the start-up has loaded the translation.
    void standardButtonsSpeakChinese_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << QStringLiteral("取消");
        QTest::newRow("save") << int(QDialogButtonBox::Save) << QStringLiteral("保存");
        QTest::newRow("open") << int(QDialogButtonBox::Open) << QStringLiteral("打开");
    }

    void standardButtonsSpeakChinese()
    {
        static const bool installed = installQtTranslations(*qApp);
        QVERIFY(installed);
        QFETCH(int, button);
        QFETCH(QString, text);
        const auto which = QDialogButtonBox::StandardButton(button);
        QDialogButtonBox box(which);
        QCOMPARE(box.button(which)->text().remove(QLatin1Char('&')).section(QLatin1Char('('), 0, 0),
                 text);
    }

    // The file dialog's 类型 column calls a folder 文件夹, not "Folder".
    void fileDialogKindsSpeakChinese()
    {
        static const bool installed = installQtTranslations(*qApp);
        QVERIFY(installed);
        QTemporaryDir dir;
        QCOMPARE(QAbstractFileIconProvider().type(QFileInfo(dir.path())), QStringLiteral("文件夹"));
    }
};

FIN_QTEST_MAIN(TranslationsTest)
#include "translations_qtest.moc"
