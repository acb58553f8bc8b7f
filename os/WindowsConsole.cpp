#include "os/WindowsConsole.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <qt_windows.h>
#endif

namespace forge {

#ifdef Q_OS_WIN

namespace {

bool leadsSomewhere(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Gives a stream that has no descriptor the console as descriptor `fd`.
// Wine's C runtime leaves stdout and stderr of a program started without
// them in that state, and its freopen() refuses such a stream.
bool adoptConsole(FILE *stream, int fd)
{
#ifdef _UCRT
    Q_UNUSED(stream);
    Q_UNUSED(fd);
    return false; // the stream is opaque
#else
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return false;
    const int consoleFd = _open_osfhandle(reinterpret_cast<intptr_t>(console), _O_TEXT);
    if (consoleFd < 0) {
        CloseHandle(console);
        return false;
    }
    const bool moved = consoleFd == fd || _dup2(consoleFd, fd) == 0;
    if (consoleFd != fd)
        _close(consoleFd);
    if (!moved)
        return false;
    stream->_file = fd; // the runtime's FILE is an open structure
    return true;
#endif
}

bool toConsole(DWORD which, FILE *stream, int fd)
{
    FILE *reopened = nullptr;
    const bool reopenedOk = freopen_s(&reopened, "CONOUT$", "w", stream) == 0 && reopened;
    if (!reopenedOk && !adoptConsole(stream, fd))
        return false;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    return handle != INVALID_HANDLE_VALUE && SetStdHandle(which, handle);
}

} // namespace

bool attachParentConsole()
{
    const bool out = leadsSomewhere(STD_OUTPUT_HANDLE);
    const bool err = leadsSomewhere(STD_ERROR_HANDLE);
    if (out && err)
        return true;
    // ERROR_ACCESS_DENIED: the process has a console already.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
        return false;
    const bool outNow = out || toConsole(STD_OUTPUT_HANDLE, stdout, 1);
    const bool errNow = err || toConsole(STD_ERROR_HANDLE, stderr, 2);
    return outNow && errNow;
}

#else

bool attachParentConsole()
{
    return true;
}

#endif

} // namespace forge
