/*
 * Checks that Qt's file dialogs and print dialog can list a folder holding an open SQLite database
 * (its main file, -wal and -shm) without breaking it. The test application is guarded once in
 * initTestCase, before any dialog is made. Each case opens a dialog on the folder and waits until
 * the dialog's file model has typed every database file. It then checks that the desk still holds
 * its locks and that a second desk can post alongside it.
 */
#include "platform/base/DialogFileGuard.h"
#include "platform/db/Database.h"
#include "support/QtTestMain.h"
#include "support/SqliteLocks.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

using namespace fin;
using namespace fin::test;

namespace {

// Waits until the model has named the type of every file of the folder, the
// step that read the files.
bool detailsFetched(QFileSystemModel &model, const QString &folder, const QStringList &files)
{
    // qWaitFor polls with the event loop running and gives false if the files never all have a
    // type within its default timeout.
    return QTest::qWaitFor([&] {
        for (const QString &name : files) {
            const QModelIndex index = model.index(folder + QLatin1Char('/') + name);
            // An empty type means the model has not yet fetched that file's details, so the wait
            // goes on.
            if (!index.isValid() || model.type(index).isEmpty()) {
                return false;
            }
        }
        return true;
    });
}

// Shows a dialog that lists the folder and returns the model it lists it with.
using Lister = std::function<QFileSystemModel *(QWidget *&shown, const QString &folder)>;

} // namespace

// Registers Lister so it can be used as a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Lister)

class DialogFileGuardTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { keepDialogsOutOfFiles(*qobject_cast<QApplication *>(qApp)); }

    void aSharedFileKeepsEveryDesksPostingsAfterADialogListedItsFolder_data()
    {
        QTest::addColumn<Lister>("lister");
        QTest::newRow("file dialog") << Lister([](QWidget *&shown, const QString &folder) {
            auto *dialog = new QFileDialog(nullptr, QString(), folder);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->show();
            shown = dialog;
            return dialog->findChild<QFileSystemModel *>();
        });
        // The output-file box of the print dialog completes a typed path from
        // the folder it names.
        QTest::newRow("print dialog") << Lister([](QWidget *&shown, const QString &folder) {
            // Static because the dialog deletes itself on close, later than this lambda returns,
            // and must not outlive its printer.
            static QPrinter printer;
            auto *dialog = new QPrintDialog(&printer);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->show();
            shown = dialog;
            QFileSystemModel *model = dialog->findChild<QFileSystemModel *>();
            if (model) {
                // The print dialog's model lists a folder only when asked, so it is told to fetch
                // this one.
                model->fetchMore(model->index(folder));
            }
            return model;
        });
    }

    void aSharedFileKeepsEveryDesksPostingsAfterADialogListedItsFolder()
    {
        QFETCH(Lister, lister);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("x.db"));
        const QString connection = QStringLiteral("Provider=SQLite;Data Source=") + file;
        auto desk = deskWithOnePosting(connection);
        // The -wal file and both locks show that the desk has the database open in WAL mode before
        // any dialog lists it.
        QVERIFY(QFile::exists(file + QStringLiteral("-wal")));
        QVERIFY(holdsLock(file));
        QVERIFY(holdsLock(file + QStringLiteral("-shm")));

        QWidget *shown = nullptr;
        QFileSystemModel *model = lister(shown, dir.path());
        QVERIFY(model);
        QVERIFY(detailsFetched(
            *model, dir.path(),
            {QStringLiteral("x.db"), QStringLiteral("x.db-wal"), QStringLiteral("x.db-shm")}));
        shown->close();
        // The locks are read here because the desk is moved into the next call and may be gone
        // after it.
        const bool heldDatabase = holdsLock(file);
        const bool heldIndex = holdsLock(file + QStringLiteral("-shm"));

        // Four rows means both desks' postings were kept, for example one desk's 1 and 2 and the
        // other's 3 and 4.
        QCOMPARE(rowsAfterBothDesksPosted(std::move(desk), file, connection),
                 QStringLiteral("1,2,3,4"));
        QVERIFY(heldDatabase);
        QVERIFY(heldIndex);
    }

    // The print dialog's own button for a file name opens a file dialog of
    // Qt's: it, too, names types without reading the files.
    void theFileDialogBehindThePrintDialogsButtonReadsNoFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("x.db"));
        auto desk = deskWithOnePosting(QStringLiteral("Provider=SQLite;Data Source=") + file);

        QPrinter printer;
        printer.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
        QPrintDialog dialog(&printer);
        dialog.show();
        auto *browse = dialog.findChild<QToolButton *>(QStringLiteral("fileBrowser"));
        QVERIFY(browse);
        bool listed = false;
        int tries = 0;
        // click() runs the chooser modally and blocks, so the chooser can only be worked from a
        // timer that fires inside its event loop.
        std::function<void()> listThenClose = [&] {
            auto *chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!chooser) {
                // Retries every 10 ms, up to about five seconds, until the chooser is the active
                // modal widget; after that, listed stays false.
                if (++tries < 500) {
                    QTimer::singleShot(10, &dialog, listThenClose);
                }
                return;
            }
            chooser->setDirectory(dir.path());
            if (auto *model = chooser->findChild<QFileSystemModel *>()) {
                listed = detailsFetched(*model, dir.path(),
                                        {QStringLiteral("x.db"), QStringLiteral("x.db-wal")});
            }
            // Rejecting ends the chooser's modal loop, so click() returns.
            chooser->reject();
        };
        QTimer::singleShot(0, &dialog, listThenClose);
        browse->setEnabled(true);
        browse->click();
        // Closing the print dialog first ensures that the locks are checked after every dialog is
        // gone.
        dialog.reject();
        QVERIFY(listed);
        QVERIFY(holdsLock(file));
        QVERIFY(holdsLock(file + QStringLiteral("-shm")));
    }
};

FIN_QTEST_MAIN(DialogFileGuardTest)
#include "dialog_file_guard_qtest.moc"
