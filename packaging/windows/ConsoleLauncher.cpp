// forgebench.com, the console face of forgebench.exe.
//
// forgebench.exe is a GUI program, so a command prompt or PowerShell does not
// wait for it: `forgebench list` typed there would return at once, print its
// lines over the next prompt and lose its exit status. A prompt looks for
// forgebench.com before forgebench.exe (.COM comes first in PATHEXT), so in
// the installed folder, or with that folder on PATH, `forgebench ...` runs
// this console program instead. It starts forgebench.exe from its own folder
// with the same command line, waits for it and returns its exit status.
//
// Standard streams that the caller redirected (to a file, a pipe, NUL) are
// handed on as they are. Those that are the console are not: forgebench.exe
// then attaches to this program's console and writes there itself, as it does
// when a batch file starts it directly. Ctrl+C reaches forgebench.exe through
// the shared console; this program only waits for it to end.
//
// No Qt and no C++ runtime libraries: it is linked statically and needs
// nothing beside it but forgebench.exe.
#include <windows.h>

#include <string>

namespace {

// The rest of the command line after the program's own name, untouched, so
// that every argument reaches forgebench.exe exactly as it was typed. The
// name ends at the closing quote if it starts with one, else at the first
// space or tab (the rule of the C runtime's argument parser for argv[0]).
const wchar_t *argumentsOf(const wchar_t *line)
{
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"')
            ++line;
        if (*line == L'"')
            ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t')
            ++line;
    }
    return line;
}

// The path of this program with its extension replaced by ".exe".
std::wstring programBeside()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    const size_t dot = path.find_last_of(L'.');
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
        path.resize(dot);
    return path + L".exe";
}

// A standard handle to pass on: one redirected to a file, a pipe or a device
// such as NUL. A console (or nothing) is left for forgebench.exe to attach to
// itself.
HANDLE redirected(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode) || GetFileType(handle) == FILE_TYPE_UNKNOWN)
        return nullptr;
    // Only inheritable handles can be handed on; a redirection by a prompt
    // is one, a handle a caller opened without inheritance is copied.
    HANDLE inheritable = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &inheritable, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    return inheritable;
}

void complain(const std::wstring &text)
{
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(err, &mode)) {
        WriteConsoleW(err, text.data(), DWORD(text.size()), &written, nullptr);
        return;
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), size, nullptr, nullptr);
    WriteFile(err, bytes.data(), DWORD(bytes.size()), &written, nullptr);
}

std::wstring systemMessage(DWORD code)
{
    wchar_t *buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : L"error " + std::to_wstring(code);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return text;
}

// Keeps this program alive through Ctrl+C and Ctrl+Break until forgebench.exe
// has ended, so that its exit status is handed on.
BOOL WINAPI leaveToProgram(DWORD)
{
    return TRUE;
}

} // namespace

int main()
{
    const std::wstring program = programBeside();
    if (program.empty()) {
        complain(L"forgebench: cannot find its own folder: " + systemMessage(GetLastError()) + L"\r\n");
        return 2;
    }
    std::wstring command = L"\"" + program + L"\"" + argumentsOf(GetCommandLineW());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = redirected(STD_INPUT_HANDLE);
    startup.hStdOutput = redirected(STD_OUTPUT_HANDLE);
    startup.hStdError = redirected(STD_ERROR_HANDLE);

    // Ctrl+C and Ctrl+Break are for forgebench.exe, which gets them through
    // the shared console and ends as any console program does; this program
    // ends when it does. A handler of its own, not the "ignore" setting
    // (SetConsoleCtrlHandler(nullptr, TRUE)), which a child inherits.
    SetConsoleCtrlHandler(leaveToProgram, TRUE);

    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    const DWORD startError = GetLastError();
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        if (handle)
            CloseHandle(handle);
    if (!started) {
        complain(L"forgebench: cannot start " + program + L": " + systemMessage(startError) + L"\r\n");
        return 2;
    }
    CloseHandle(process.hThread);
    DWORD status = 2;
    if (WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.hProcess, &status)) {
        complain(L"forgebench: lost track of forgebench.exe: " + systemMessage(GetLastError()) + L"\r\n");
        status = 2;
    }
    CloseHandle(process.hProcess);
    return int(status);
}
