// The first postings of an office, run by tests/docs/office_guide.py after it
// followed the administration guide: connects with the connection string given (the
// desks' account), does what runFirstOfficeDay does and prints the books it
// stocked in, one a line, then "requisition" and the number of the
// requisition it posted. Ends with 1, saying why on stderr, when anything
// did not work.
#include "support/FirstOfficeDay.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: office_first_posting CONNECTION\n", stderr);
        return 2;
    }
    try {
        auto db = fin::Database::open(QString::fromLocal8Bit(argv[1]));
        fin::ScriptedPrompter prompter;
        fin::SystemClock clock;
        const fin::test::FirstOfficeDay day = fin::test::runFirstOfficeDay(*db, prompter, clock);
        for (const QString &text : prompter.texts()) {
            std::fprintf(stderr, "shown: %s\n", qPrintable(text));
        }
        for (const QString &failure : day.failures) {
            std::fprintf(stderr, "%s\n", qPrintable(failure));
        }
        for (const QString &book : day.books) {
            std::printf("%s\n", qPrintable(book));
        }
        std::printf("requisition %s\n", qPrintable(day.requisition));
        return day.failures.isEmpty() && prompter.texts().isEmpty() ? 0 : 1;
    } catch (const fin::DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
}
