// Linked into every test program: before main() runs, the process gets folders
// of its own (home, configuration, data, cache, runtime and temporary files) in
// a new folder under the system's temporary folder, removed again when the
// program ends. CTest runs tests side by side (the SQLite and PostgreSQL
// instances of one case among them); with a shared home two of them would write
// one bank file or one settings file at the same moment and meet there.
//
// A program started by a test inherits the folders: a desk, a shell or a second
// test program the test runs sees the files the test wrote, and leaves the
// folders to the process that made them.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>

namespace {

constexpr const char *kOwnerVariable = "FINANCE_TEST_OWN_FOLDERS";

class OwnFolders
{
public:
    OwnFolders()
    {
        if (const char *inherited = std::getenv(kOwnerVariable); inherited && *inherited) {
            return;
        }
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/finance-test-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror(
                "finance tests: no folder of their own could be made under the temporary folder");
            std::abort();
        }
        m_root = pattern;
        const std::string home = m_root + "/home";
        const std::string runtime = m_root + "/runtime";
        const std::string temp = m_root + "/tmp";
        // As on the system: a home others may pass through, a temporary
        // folder everyone may write in (sticky, as /tmp is: some tests act as
        // another user there), and a runtime folder the user's alone, as Qt
        // expects.
        makeFolder(m_root, 0755);
        for (const std::string &folder : {home, home + "/.config", home + "/.local",
                                          home + "/.local/share", home + "/.cache"}) {
            makeFolder(folder, 0755);
        }
        makeFolder(temp, 01777);
        makeFolder(runtime, 0700);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("TMPDIR", temp.c_str(), 1);
        setenv(kOwnerVariable, m_root.c_str(), 1);
    }

    ~OwnFolders()
    {
        if (m_root.empty()) {
            return;
        }
        // Whatever a child still running holds is its own; nothing here may
        // fail the test program at its end.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    OwnFolders(const OwnFolders &) = delete;
    OwnFolders &operator=(const OwnFolders &) = delete;

private:
    static void makeFolder(const std::string &folder, mode_t mode)
    {
        if ((mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) ||
            chmod(folder.c_str(), mode) != 0) {
            std::perror(folder.c_str());
            std::abort();
        }
    }

    std::string m_root;
};

// Made before the program's other static objects, so that none of them reads a
// shared folder first.
OwnFolders ownFolders __attribute__((init_priority(101)));

} // namespace
