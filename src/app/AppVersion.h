#pragma once

#include <QString>

namespace fin {

// The desk's own version (major.minor.revision), shown on the log-in window, in
// the About box and by --version. The build's one version number: the VERSION of
// the top-level CMake project.
extern const int VersionMajor;
extern const int VersionMinor;
extern const int VersionRevision;

// "1.0.0"
QString versionNumberText();

// What "finance-desk --version" and "finance-desk --help" print.
QString versionOutput();
QString usageOutput();

} // namespace fin
