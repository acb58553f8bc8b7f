// attachParentConsole() in a GUI program (ConsoleProbe.exe, built beside this
// test): output that the caller redirected stays redirected, and output that
// it did not reaches the caller's console. Through the console launcher
// (ConsoleProbe.com, the launcher built under the probe's name), Ctrl+C ends
// the program as it ends any console program.
#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>
#include <qt_windows.h>
#include <string>

namespace {

const char *const OutLine = "probe: to standard output";
const char *const ErrLine = "probe: to standard error";

std::wstring probeCommand()
{
    const QString exe = QDir::toNativeSeparators(QDir(QCoreApplication::applicationDirPath()).filePath("ConsoleProbe.exe"));
    return L"\"" + exe.toStdWString() + L"\"";
}

struct Pipe
{
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    Pipe()
    {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        CreatePipe(&read, &write, &inherit, 1 << 16);
        SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    }
    ~Pipe()
    {
        CloseHandle(read);
        if (write)
            CloseHandle(write);
    }
    // All that was written, once the writer is gone.
    std::string drain()
    {
        CloseHandle(write);
        write = nullptr;
        std::string text;
        char buffer[512];
        DWORD got = 0;
        while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0)
            text.append(buffer, got);
        return text;
    }
};

// Starts the probe with these standard handles (null: not redirected) and
// returns its exit status.
DWORD runProbe(HANDLE out, HANDLE err)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    std::wstring command = probeCommand();
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return DWORD(-1);
    WaitForSingleObject(process.hProcess, 60000);
    DWORD status = DWORD(-1);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

// A console of the test's own, and what is written to it from now on. (A
// console Wine makes for a program started without a terminal has no screen
// to read back.)
class Console
{
public:
    static void open()
    {
        FreeConsole();
        AllocConsole();
    }
    Console()
    {
        m_screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (m_screen != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(m_screen, &info)) {
            m_width = info.dwSize.X;
            m_from = info.dwCursorPosition.Y;
        }
    }
    ~Console()
    {
        if (m_screen != INVALID_HANDLE_VALUE)
            CloseHandle(m_screen);
    }
    bool usable() const { return m_width > 0; }
    std::string textSince() const
    {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(m_screen, &info);
        std::string text;
        for (SHORT row = m_from; row <= info.dwCursorPosition.Y; ++row) {
            std::wstring line(m_width, L' ');
            DWORD got = 0;
            ReadConsoleOutputCharacterW(m_screen, line.data(), DWORD(m_width), COORD{0, row}, &got);
            text += QString::fromStdWString(line.substr(0, got)).trimmed().toStdString() + "\n";
        }
        return text;
    }

private:
    HANDLE m_screen = INVALID_HANDLE_VALUE;
    SHORT m_width = 0;
    SHORT m_from = 0;
};

TEST(WindowsConsoleTest, RedirectedOutputStaysRedirected)
{
    Pipe out;
    Pipe err;
    EXPECT_EQ(runProbe(out.write, err.write), 3u);
    EXPECT_EQ(QString::fromStdString(out.drain()).trimmed().toStdString(), OutLine);
    EXPECT_EQ(QString::fromStdString(err.drain()).trimmed().toStdString(), ErrLine);
}

TEST(WindowsConsoleTest, OutputNotRedirectedReachesTheCallersConsole)
{
    Console::open();
    Console console;
    if (!console.usable())
        GTEST_SKIP() << "no console to read back (under Wine: no display)";

    // Nothing redirected: both lines on the console.
    EXPECT_EQ(runProbe(nullptr, nullptr), 3u);
    std::string shown = console.textSince();
    EXPECT_NE(shown.find(OutLine), std::string::npos) << shown;
    EXPECT_NE(shown.find(ErrLine), std::string::npos) << shown;

    // Output to a file or pipe, errors not redirected: errors on the console.
    Console later;
    Pipe out;
    EXPECT_EQ(runProbe(out.write, nullptr), 3u);
    EXPECT_EQ(QString::fromStdString(out.drain()).trimmed().toStdString(), OutLine);
    shown = later.textSince();
    EXPECT_NE(shown.find(ErrLine), std::string::npos) << shown;
    EXPECT_EQ(shown.find(OutLine), std::string::npos) << shown;
}

// The launcher ends with the program's status, so Ctrl+C pressed on their
// console must come back as the status of a program Ctrl+C ended.
TEST(WindowsConsoleTest, CtrlCThroughTheLauncherEndsTheProgram)
{
    const QString launcher =
        QDir::toNativeSeparators(QDir(QCoreApplication::applicationDirPath()).filePath("ConsoleProbe.com"));
    std::wstring command = L"\"" + launcher.toStdWString() + L"\" ctrl-c";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                               &startup, &process))
        << GetLastError();
    CloseHandle(process.hThread);
    const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
    DWORD status = DWORD(-1);
    GetExitCodeProcess(process.hProcess, &status);
    if (waited != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    ASSERT_EQ(waited, WAIT_OBJECT_0);
    if (status == 4)
        GTEST_SKIP() << "the probe found no console to press Ctrl+C on";
    // Wine ends a program on Ctrl+C with status 0 rather than Windows' own.
    const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    EXPECT_EQ(status, wine ? DWORD(0) : DWORD(STATUS_CONTROL_C_EXIT)) << "5: the program ignored Ctrl+C";
}

} // namespace
