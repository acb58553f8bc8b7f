#pragma once

namespace forge::cli {

// Exit statuses.
inline constexpr int Done = 0;
inline constexpr int Found = 1;     // problems or differences found, a setting missing
inline constexpr int FileError = 2; // a file could not be read or written; nothing written
inline constexpr int Usage = 64;    // a usage error or an invalid value; nothing written

// Whether the arguments ask for the command line rather than the window: any
// argument other than the window's own options (Qt's -platform, -style,
// -geometry, ... and their values). No arguments start the window.
bool wantsCommandLine(int argc, char **argv);

// The usage lines printed when the headless program is given no command and
// cannot start the window.
const char *briefUsage();

// Runs one command with only QCoreApplication: it never opens a display.
// Returns the exit status.
int run(int argc, char **argv);

} // namespace forge::cli
