// A GUI program, as forgebench.exe is, that sends its standard streams to its
// caller's console and writes a line to each: WindowsConsoleTest starts it.
// With the argument "ctrl-c" it then presses Ctrl+C on that console, as a
// user would, and waits to be ended by it.
#include "os/WindowsConsole.h"

#include <cstdio>
#include <cstring>
#include <qt_windows.h>

int main(int argc, char **argv)
{
    const bool attached = forge::attachParentConsole();
    std::fputs("probe: to standard output\n", stdout);
    std::fflush(stdout);
    std::fputs("probe: to standard error\n", stderr);
    std::fflush(stderr);
    if (argc > 1 && std::strcmp(argv[1], "ctrl-c") == 0) {
        if (!attached || !GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
            return 4;
        Sleep(20000);
        return 5; // still here: Ctrl+C was ignored
    }
    return attached ? 3 : 4;
}
