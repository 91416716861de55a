#pragma once

// The main() of a Qt Test file. The window tests of one folder are linked into
// one program (tests/CMakeLists.txt): each file registers its test object under
// the file's name, and the program runs the one its first argument names,
//   qtests_receipts stock_in_window_qtest [Qt Test arguments]
// with the QApplication Qt Test's own main() would make. CTest runs every file
// as a test of its own, each in a process of its own.

#include <QApplication>
#include <QTest>

namespace fin::test {

using QtTestRun = int (*)(int argc, char **argv);

// Registers the test of the file at sourcePath (its name without folder and
// ".cpp" is the test's name). Always true.
bool registerQtTest(const char *sourcePath, QtTestRun run);

} // namespace fin::test

#define FIN_QTEST_MAIN(TestObject)                                                                 \
    namespace {                                                                                    \
    int runQtTest_##TestObject(int argc, char **argv)                                              \
    {                                                                                              \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                         \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }                                                                                              \
    [[maybe_unused]] const bool registered_##TestObject =                                          \
        ::fin::test::registerQtTest(__FILE__, &runQtTest_##TestObject);                            \
    }
