// forgebench: the commands alone, linking QtCore only. Given no command on a
// desktop it becomes the window program; without a display, or without the
// window program, it says how to use the commands.

#include "cli/CommandLine.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// The folder this program was started from.
std::string ownFolder(const char *argv0)
{
    std::string path;
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0)
        path.assign(buffer, size_t(length));
    else if (argv0 && std::strchr(argv0, '/'))
        path = argv0;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool hasDisplay()
{
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char *value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (forge::cli::wantsCommandLine(argc, argv))
        return forge::cli::run(argc, argv);

    // The window program beside this one (the packages install both in one
    // folder): the process becomes the window's, with the same arguments and
    // environment.
    if (hasDisplay()) {
        const std::string folder = ownFolder(argv[0]);
        const std::string window = folder + "/" FORGEBENCH_WINDOW_PROGRAM;
        if (!folder.empty() && ::access(window.c_str(), X_OK) == 0) {
            argv[0] = const_cast<char *>(window.c_str());
            ::execv(window.c_str(), argv);
            std::fprintf(stderr, "forgebench: cannot start %s: %s\n", window.c_str(), std::strerror(errno));
            return 2;
        }
        std::fprintf(stderr, "forgebench: the window program (%s) is not installed\n", FORGEBENCH_WINDOW_PROGRAM);
    } else {
        std::fprintf(stderr, "forgebench: no display for the window (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
    }
    std::fputs(forge::cli::briefUsage(), stderr);
    return 2;
}
