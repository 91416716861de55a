// main() of a program that holds the Qt Test files of one folder
// (support/QtTestMain.h): runs the test its first argument names.

#include "support/QtTestMain.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace fin::test {
namespace {

std::map<std::string, QtTestRun> &registeredTests()
{
    static std::map<std::string, QtTestRun> tests;
    return tests;
}

std::string testNameOf(const char *sourcePath)
{
    std::string name = sourcePath;
    if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    if (const auto dot = name.rfind('.'); dot != std::string::npos) {
        name.erase(dot);
    }
    return name;
}

} // namespace

bool registerQtTest(const char *sourcePath, QtTestRun run)
{
    registeredTests()[testNameOf(sourcePath)] = run;
    return true;
}

} // namespace fin::test

int main(int argc, char **argv)
{
    const auto &tests = fin::test::registeredTests();
    const auto test = argc > 1 ? tests.find(argv[1]) : tests.end();
    if (test == tests.end()) {
        std::fprintf(stderr, "usage: %s TEST [Qt Test arguments]; the tests here:\n", argv[0]);
        for (const auto &[name, run] : tests) {
            std::fprintf(stderr, "  %s\n", name.c_str());
        }
        return 2;
    }
    // Qt Test sees the program as the test itself: its name, then its own arguments.
    argv[1] = argv[0];
    return test->second(argc - 1, argv + 1);
}
