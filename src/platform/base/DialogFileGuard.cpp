#include "DialogFileGuard.h"

#include <QApplication>
#include <QEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMimeDatabase>
#include <QWidget>

namespace fin {

namespace {

// Icons and types from what a name and the directory entry say; never opens
// the file.
class NameOnlyIconProvider final : public QFileIconProvider
{
public:
    using QFileIconProvider::icon;

    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isRoot()) {
            return icon(Drive);
        }
        return icon(info.isDir() ? Folder : File);
    }

    QString type(const QFileInfo &info) const override
    {
        if (!info.isFile()) {
            return QFileIconProvider::type(info);
        }
        const QMimeType mime = m_mimes.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    QMimeDatabase m_mimes;
};

class FileModelGuard final : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->isWindow()) {
            const auto models = watched->findChildren<QFileSystemModel *>();
            for (QFileSystemModel *model : models) {
                if (model->iconProvider() != &m_provider) {
                    model->setIconProvider(&m_provider);
                }
            }
        }
        return false;
    }

private:
    NameOnlyIconProvider m_provider;
};

} // namespace

void keepDialogsOutOfFiles(QApplication &app)
{
    const QString name = QStringLiteral("fin_file_model_guard");
    if (app.findChild<QObject *>(name, Qt::FindDirectChildrenOnly)) {
        return;
    }
#ifndef Q_OS_WIN
    // On Windows a lock belongs to the handle that took it; elsewhere the
    // platform's dialog would read the folder's files inside this process.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
#endif
    auto *guard = new FileModelGuard(&app);
    guard->setObjectName(name);
    app.installEventFilter(guard);
}

} // namespace fin
