#include "db/Schema.h"
#include "platform/Fonts.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    fin::installFontSubstitutions();
    const QStringList args = app.arguments();
    if (args.size() > 1 && args[1] == QLatin1String("--demo")) {
        const QString file = args.size() > 2 ? args[2]
                                              : fin::appDataFolder() + QStringLiteral("/finance-demo.db");
        fin::ensureDemoDatabase(file);
    }
    QMainWindow w;
    w.setWindowTitle(QStringLiteral(" 财务处理"));
    w.show();
    return app.exec();
}
