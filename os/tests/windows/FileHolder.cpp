// Holds a file open as another program does while it rewrites it in place:
//
//   FileHolder FILE write          open for writing, sharing everything
//   FileHolder FILE write-locked   the same, with the whole file locked
//                                  (LockFileEx), as a program that keeps
//                                  others out while it writes
//
// It writes "holding" once it holds the file, and closes it and ends when its
// standard input ends. Exit status 1 when the file cannot be opened or locked.

#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 3 || (std::wcscmp(argv[2], L"write") != 0 && std::wcscmp(argv[2], L"write-locked") != 0)) {
        std::fprintf(stderr, "usage: FileHolder FILE write|write-locked\n");
        return 2;
    }
    const HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open the file: error %lu\n", GetLastError());
        return 1;
    }
    OVERLAPPED whole = {};
    if (std::wcscmp(argv[2], L"write-locked") == 0
        && !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
        std::fprintf(stderr, "cannot lock the file: error %lu\n", GetLastError());
        return 1;
    }
    std::printf("holding\n");
    std::fflush(stdout);
    char buffer[64];
    DWORD got = 0;
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
    CloseHandle(file);
    return 0;
}
