#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace fin {

namespace {

// The kinds of entry a file dialog's 类型 column names. Qt's Chinese
// translation still files them under the class they had in Qt 5, so Qt 6
// asks for them in vain and the column says "Folder".
class FileKindTranslator final : public QTranslator
{
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (!context || !sourceText || std::strcmp(context, "QAbstractFileIconProvider") != 0) {
            return {};
        }
        static const struct
        {
            const char *source;
            const char *chinese;
        } kinds[] = {{"Folder", "文件夹"},
                     {"File Folder", "文件夹"},
                     {"Drive", "驱动器"},
                     {"Shortcut", "快捷方式"},
                     {"Alias", "替身"}};
        for (const auto &kind : kinds) {
            if (std::strcmp(sourceText, kind.source) == 0) {
                return QString::fromUtf8(kind.chinese);
            }
        }
        return {};
    }
};

} // namespace

bool installQtTranslations(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"), folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(new FileKindTranslator(&app));
    return QCoreApplication::installTranslator(translator);
}

} // namespace fin
