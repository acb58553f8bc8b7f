#pragma once

namespace forge::cli {

// Exit statuses.
inline constexpr int Done = 0;
inline constexpr int Invalid = 1;   // invalid input, or problems or differences found; nothing written
inline constexpr int FileError = 2; // a file could not be read or written; nothing written

// Whether the arguments ask for the command line rather than the window: a
// first argument that is a word (a command) or a long option (--help,
// --version), or -h or -v. No arguments, and Qt's own single-dash options
// (-platform, -style, ...), start the window.
bool wantsCommandLine(int argc, char **argv);

// Runs one command with only QCoreApplication: it never opens a display.
// Returns the exit status.
int run(int argc, char **argv);

} // namespace forge::cli
