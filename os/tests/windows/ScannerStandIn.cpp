// Stands in for a virus scanner, a search indexer or a backup agent: it opens
// every new file that appears in a folder (a name with a size and times it
// has not seen before) for reading, sharing everything, reads a little of it
// and holds it open for a moment.
//
//   ScannerStandIn FOLDER HOLD_MS
//
// It writes "watching" when it has looked at the folder once, and then
// "opened NAME SIZE" for each file as it opens it and "closed NAME" as it lets
// go of it. It ends when its standard input ends, letting go of a file it
// holds at once.

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace {

std::atomic<bool> g_stop{false};
HANDLE g_stopped = nullptr; // set when the standard input ends

void say(const std::wstring &line)
{
    std::printf("%ls\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ScannerStandIn FOLDER HOLD_MS\n");
        return 2;
    }
    const std::wstring folder = argv[1];
    const DWORD holdMs = DWORD(_wtoi(argv[2]));
    g_stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread input([] {
        char buffer[64];
        DWORD got = 0;
        const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        }
        g_stop = true;
        SetEvent(g_stopped);
    });

    std::set<std::wstring> seen;
    bool first = true;
    while (!g_stop) {
        WIN32_FIND_DATAW found = {};
        const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    continue;
                const std::wstring name = found.cFileName;
                const auto number = [](DWORD high, DWORD low) {
                    return std::to_wstring((static_cast<unsigned long long>(high) << 32) | low);
                };
                const std::wstring version = name + L"|" + number(found.nFileSizeHigh, found.nFileSizeLow) + L"|"
                                           + number(found.ftCreationTime.dwHighDateTime,
                                                    found.ftCreationTime.dwLowDateTime)
                                           + L"|"
                                           + number(found.ftLastWriteTime.dwHighDateTime,
                                                    found.ftLastWriteTime.dwLowDateTime);
                if (!seen.insert(version).second || first)
                    continue;
                const HANDLE h = CreateFileW((folder + L"\\" + name).c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
                if (h == INVALID_HANDLE_VALUE)
                    continue;
                say(L"opened " + name + L" " + number(found.nFileSizeHigh, found.nFileSizeLow));
                char buffer[4096];
                DWORD got = 0;
                ReadFile(h, buffer, sizeof buffer, &got, nullptr);
                WaitForSingleObject(g_stopped, holdMs);
                CloseHandle(h);
                say(L"closed " + name);
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        if (std::exchange(first, false))
            say(L"watching");
        Sleep(1);
    }
    input.join();
    return 0;
}
