#pragma once

namespace fin {

// The desk's own version (major.minor.revision), shown on the log-in window and
// in the About box.
inline constexpr int VersionMajor = 1;
inline constexpr int VersionMinor = 0;
inline constexpr int VersionRevision = 0;

} // namespace fin
