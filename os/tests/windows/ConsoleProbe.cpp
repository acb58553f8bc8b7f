// A GUI program, as forgebench.exe is, that sends its standard streams to its
// caller's console and writes a line to each: WindowsConsoleTest starts it.
#include "os/WindowsConsole.h"

#include <cstdio>

int main()
{
    const bool attached = forge::attachParentConsole();
    std::fputs("probe: to standard output\n", stdout);
    std::fflush(stdout);
    std::fputs("probe: to standard error\n", stderr);
    std::fflush(stderr);
    return attached ? 3 : 4;
}
