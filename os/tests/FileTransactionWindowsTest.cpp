// The Windows save transaction: every Win32 call of a save failing in turn,
// ReplaceFileW failing halfway, two processes saving at once, other programs
// changing the file during a save, holding it open for writing or for
// reading, or opening every new file for a moment, a read-only file, long
// paths, and what a save keeps of the file (its attributes, its access list
// and its owner) and shows no one before the swap.

#include "TestFiles.h"
#include "os/FileTransaction.h"
#include "os/SystemCalls.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <qt_windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

using namespace forge;
using namespace forge::test;
using sys::Call;
using sys::Fault;

namespace {

std::wstring native(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

DWORD attributesOf(const QString &path)
{
    return GetFileAttributesW(native(path).c_str());
}

// The file's owner and access list in SDDL, or "" when they cannot be read.
std::string securityOf(const QString &path)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfoW(native(path).c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &sd)
        != ERROR_SUCCESS)
        return {};
    wchar_t *text = nullptr;
    std::string out;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
            sd, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
        out = QString::fromWCharArray(text).toStdString();
        LocalFree(text);
    }
    LocalFree(sd);
    return out;
}

std::string sidText(PSID sid)
{
    wchar_t *text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return {};
    const std::string out = QString::fromWCharArray(text).toStdString();
    LocalFree(text);
    return out;
}

// The file's owner, as a SID string.
std::string ownerOf(const QString &path)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    PSID owner = nullptr;
    if (GetNamedSecurityInfoW(native(path).c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                              nullptr, nullptr, &sd)
        != ERROR_SUCCESS)
        return {};
    const std::string out = sidText(owner);
    LocalFree(sd);
    return out;
}

// The SIDs the file's access list allows anything, and "deny" for each
// entry that is not an allowing one.
std::set<std::string> allowedOf(const QString &path)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    PACL dacl = nullptr;
    std::set<std::string> out;
    if (GetNamedSecurityInfoW(native(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &sd)
        != ERROR_SUCCESS)
        return {"unreadable"};
    if (!dacl)
        out.insert("no access list: everyone");
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void *ace = nullptr;
        if (!GetAce(dacl, i, &ace))
            continue;
        if (static_cast<ACE_HEADER *>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE)
            out.insert(sidText(&static_cast<ACCESS_ALLOWED_ACE *>(ace)->SidStart));
        else
            out.insert("deny");
    }
    LocalFree(sd);
    return out;
}

// The user this process runs as, as a SID string.
std::string processUser()
{
    HANDLE token = nullptr;
    std::string out;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        char buffer[512];
        DWORD size = 0;
        if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size))
            out = sidText(reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid);
        CloseHandle(token);
    }
    return out;
}

// Sets a file's or a folder's access list from SDDL ("D:P..." for one of its
// own, "D:..." for one merged with what its folder passes on).
bool setAccessList(const QString &path, const std::wstring &sddl)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    bool ok = GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted)
           && GetSecurityDescriptorControl(sd, &control, &revision);
    if (ok) {
        const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION
                                        | (control & SE_DACL_PROTECTED ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                       : UNPROTECTED_DACL_SECURITY_INFORMATION);
        ok = SetNamedSecurityInfoW(native(path).data(), SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr)
          == ERROR_SUCCESS;
    }
    LocalFree(sd);
    return ok;
}

// Creates a file holding `bytes` with the security descriptor `sddl` (Wine
// keeps one given at creation better than one set later), or the folder's.
bool createWith(const QString &path, const QByteArray &bytes, const std::wstring &sddl)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!sddl.empty()
        && !ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
        return false;
    SECURITY_ATTRIBUTES security = {sizeof security, sd, FALSE};
    HANDLE h = CreateFileW(native(path).c_str(), GENERIC_WRITE, 0, sd ? &security : nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool ok = h != INVALID_HANDLE_VALUE && WriteFile(h, bytes.constData(), DWORD(bytes.size()), &written, nullptr)
                 && written == DWORD(bytes.size());
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    if (sd)
        LocalFree(sd);
    return ok;
}

bool underWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Gives the file to another owner: under Wine, whose files belong to the
// Unix user that runs it, by chown on the Unix side (Wine starts Unix
// programs too), to a user who may write it still; on Windows, to the
// Administrators group, which an elevated process may name. False when
// neither can be done.
bool giveAway(const QString &path)
{
    const std::string before = ownerOf(path);
    if (underWine()) {
        using UnixName = char *(CDECL *)(const wchar_t *);
        const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void *>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
        char *name = unixName ? unixName(native(path).c_str()) : nullptr;
        if (!name)
            return false;
        std::wstring command = L"Z:\\bin\\sh -c \"chmod 666 '" + QString::fromLocal8Bit(name).toStdWString()
                             + L"' && chown nobody '" + QString::fromLocal8Bit(name).toStdWString() + L"'\"";
        HeapFree(GetProcessHeap(), 0, name);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process))
            return false;
        if (process.hProcess)
            CloseHandle(process.hProcess);
        if (process.hThread)
            CloseHandle(process.hThread);
        // A Unix program gives no handle to wait on: its effect is awaited.
        for (int i = 0; i < 200 && ownerOf(path) == before; ++i)
            Sleep(50);
    } else {
        PSID administrators = nullptr;
        if (!ConvertStringSidToSidW(L"BA", &administrators))
            return false;
        SetNamedSecurityInfoW(native(path).data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, administrators,
                              nullptr, nullptr, nullptr);
        LocalFree(administrators);
    }
    const std::string after = ownerOf(path);
    return !after.empty() && after != before;
}

// The file's index on its volume: a replacement gives a new one.
quint64 fileIndexOf(const QString &path)
{
    HANDLE h = CreateFileW(native(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION info = {};
    const bool ok = h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return ok ? (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow : 0;
}

bool hasTemporaryFiles(const QString &folder, const QString &allowed = {})
{
    for (const QString &entry : folderEntries(folder)) {
        if (entry.contains(QLatin1String(".forgebench-")) && entry != allowed)
            return true;
    }
    return false;
}

FileUpdate setKey(const QByteArray &key, const QByteArray &value)
{
    return [=](const FileContent &c) { return std::optional(withKeyLine(c.bytes, key, value)); };
}

const QByteArray kBefore = "; settings\r\nk=old value\r\nother=1\r\n";
const QString kStale = QStringLiteral(".Config.txt.forgebench-Crash1");

class FileTransactionWindowsTest : public testing::Test
{
protected:
    void TearDown() override { sys::setFaultHook({}); }
};

// Every call of a save failing in turn (call 1, then call 2, ... until a save
// meets no fault), for each kind of save and each kind of fault: the save
// either fails with a reason, leaving the old file byte for byte and no
// temporary file, or writes the new file whole.
TEST_F(FileTransactionWindowsTest, EveryFailingCallLeavesTheOldFileOrWritesItWhole)
{
    struct Scenario
    {
        const char *name;
        bool exists;
        bool hardLink; // a second name: written in place
        QByteArray value;
    };
    const Scenario scenarios[] = {
        {"replacement", true, false, "new value"},
        {"new file", false, false, "new value"},
        {"in place, growing", true, true, "a longer new value"},
        {"in place, shrinking", true, true, "n"},
    };
    struct Loop
    {
        const char *name;
        Fault fault;
        std::set<Call> calls; // the calls it may hit; empty: all
        bool mustSucceed;
        int times = 1; // the call fails this often in a row, then succeeds
    };
    const Loop loops[] = {
        {"disk full", {Fault::Fail, ERROR_DISK_FULL}, {}, false},
        {"access denied", {Fault::Fail, ERROR_ACCESS_DENIED}, {}, false},
        {"replacement not renamed", {Fault::Fail, ERROR_UNABLE_TO_MOVE_REPLACEMENT}, {Call::Replace}, false},
        {"replacement not moved", {Fault::Fail, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2}, {Call::Replace}, false},
        {"replaced file not removed", {Fault::Fail, ERROR_UNABLE_TO_REMOVE_REPLACED}, {Call::Replace}, false},
        {"short transfer", {Fault::Short, 0}, {Call::Read, Call::Write}, true},
        {"zero transfer", {Fault::Zero, 0}, {Call::Read, Call::Write}, false},
        // What a scanner or an indexer that opens the file for a moment
        // causes: asked again, the save ends as an unfaulted one.
        {"sharing violation three times",
         {Fault::Fail, ERROR_SHARING_VIOLATION},
         {Call::Open, Call::Replace, Call::Rename, Call::Unlink},
         true,
         3},
        {"lock violation twice", {Fault::Fail, ERROR_LOCK_VIOLATION}, {Call::Read, Call::Write, Call::Lock}, true, 2},
    };
    std::ostringstream table;
    for (const Scenario &s : scenarios) {
        for (const Loop &loop : loops) {
            std::map<Call, std::set<UpdateResult>> outcomes;
            int n = 1;
            for (;; ++n) {
                ASSERT_LT(n, 400) << "a save that never ends";
                SCOPED_TRACE(std::string(s.name) + ", " + loop.name + ", call " + std::to_string(n));
                QTemporaryDir dir;
                const QString file = dir.filePath("Config.txt");
                writeBytes(dir.filePath(kStale), "half a file");
                if (s.exists) {
                    writeBytes(file, kBefore);
                    if (s.hardLink) {
                        ASSERT_TRUE(CreateHardLinkW(native(dir.filePath("second-name.txt")).c_str(),
                                                    native(file).c_str(), nullptr));
                    }
                }
                const quint64 indexBefore = s.exists ? fileIndexOf(file) : 0;
                int count = 0;
                int failures = 0;
                std::optional<Call> hit;
                sys::setFaultHook([&](Call call) -> std::optional<Fault> {
                    if (!loop.calls.empty() && !loop.calls.count(call))
                        return std::nullopt;
                    if (hit && call == *hit && failures < loop.times) {
                        ++failures; // the same call asked again
                        return loop.fault;
                    }
                    if (++count != n || hit)
                        return std::nullopt;
                    hit = call;
                    failures = 1;
                    return loop.fault;
                });
                QString error;
                const UpdateResult result = updateFile(file, setKey("k", s.value), &error);
                sys::setFaultHook({});

                const bool written = result == UpdateResult::Written;
                const QString where = hit ? QString::fromLatin1(sys::callName(*hit)) : QStringLiteral("no call");
                EXPECT_NE(result, UpdateResult::Unchanged);
                if (!written) {
                    EXPECT_FALSE(error.isEmpty()) << "fault on " << where.toStdString();
                }
                if (!s.exists && !written) {
                    EXPECT_FALSE(QFileInfo::exists(file)) << "a failed save created the file";
                } else {
                    const QByteArray expected = written ? withKeyLine(s.exists ? kBefore : QByteArray(), "k", s.value)
                                                        : kBefore;
                    EXPECT_TRUE(QFileInfo::exists(file)) << "the file is gone after a fault on " << where.toStdString()
                                                         << ": " << error.toStdString();
                    if (QFileInfo::exists(file)) {
                        EXPECT_EQ(readBytes(file), expected)
                            << "fault on " << where.toStdString() << ": " << error.toStdString();
                    }
                    if (s.hardLink) {
                        EXPECT_EQ(readBytes(dir.filePath("second-name.txt")), expected);
                    }
                }
                // The planted stale file may stay when the fault kept the
                // save from removing it (a later save does), and so may the
                // old file's backup when removing it was what failed.
                bool strayAllowed = false;
                if (hit && written && *hit == Call::Unlink) {
                    const QStringList left = folderEntries(dir.path()).filter(QLatin1String(".forgebench-"));
                    strayAllowed = left.size() <= 2;
                }
                if (!strayAllowed) {
                    EXPECT_FALSE(hasTemporaryFiles(dir.path(), hit || !s.exists ? kStale : QString()))
                        << "fault on " << where.toStdString() << " left "
                        << folderEntries(dir.path()).join(QLatin1Char(' ')).toStdString();
                }
                if (!hit) {
                    EXPECT_EQ(result, UpdateResult::Written) << error.toStdString();
                    break;
                }
                if (loop.mustSucceed) {
                    EXPECT_TRUE(written) << "fault on " << where.toStdString() << ": " << error.toStdString();
                }
                if (loop.times > 1 && s.exists && !s.hardLink) {
                    EXPECT_NE(fileIndexOf(file), indexBefore)
                        << "written in place after a transient fault on " << where.toStdString();
                }
                outcomes[*hit].insert(result);
            }
            table << s.name << ", " << loop.name << ": " << n - 1 << " faults;";
            for (const auto &[call, results] : outcomes) {
                table << ' ' << sys::callName(call) << '=';
                for (UpdateResult r : results)
                    table << (r == UpdateResult::Written ? 'W' : 'F');
            }
            table << '\n';
            // The faults a save must report as a failure.
            if (loop.fault.error == ERROR_DISK_FULL) {
                std::set<Call> mustFail = {Call::Open, Call::Write, Call::Fsync};
                if (s.exists)
                    mustFail.insert({Call::Read, Call::Fstat, Call::Lock});
                if (s.exists && !s.hardLink)
                    mustFail.insert({Call::Replace, Call::Security});
                if (!s.exists)
                    mustFail.insert(Call::Rename);
                if (s.hardLink && s.value.size() < 9)
                    mustFail.insert(Call::Truncate);
                for (Call call : mustFail) {
                    const auto it = outcomes.find(call);
                    EXPECT_TRUE(it != outcomes.end() && it->second.count(UpdateResult::Failed))
                        << s.name << ": a full disk on " << sys::callName(call) << " did not fail the save";
                }
            }
            if (s.exists && !s.hardLink && loop.calls == std::set<Call>{Call::Replace}) {
                EXPECT_TRUE(outcomes.count(Call::Replace)) << s.name << ": ReplaceFileW was never reached";
            }
        }
    }
    std::cout << table.str();
}

// ReplaceFileW moved the old file aside and left the new one under its
// temporary name, and then the old file cannot be moved back: the new file
// takes the name; when that fails too, the old content stays under the
// name the save reports.
TEST_F(FileTransactionWindowsTest, AHalfDoneReplacementEndsWithOneWholeVersion)
{
    struct Case
    {
        const char *name;
        int failingMoves; // MoveFileExW calls failing after ReplaceFileW
        UpdateResult result;
    };
    const Case cases[] = {
        {"old file put back", 0, UpdateResult::Failed},
        {"old file cannot be put back: new file takes the name", 1, UpdateResult::Written},
        {"neither can take the name", 2, UpdateResult::Failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath("Config.txt");
        writeBytes(file, kBefore);
        bool replaced = false;
        int moves = 0;
        sys::setFaultHook([&](Call call) -> std::optional<Fault> {
            if (call == Call::Replace && !replaced) {
                replaced = true;
                return Fault{Fault::Fail, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2};
            }
            if (call == Call::Rename && replaced && moves++ < c.failingMoves)
                return Fault{Fault::Fail, ERROR_ACCESS_DENIED};
            return std::nullopt;
        });
        QString error;
        const UpdateResult result = updateFile(file, setKey("k", "new"), &error);
        sys::setFaultHook({});
        ASSERT_TRUE(replaced);
        EXPECT_EQ(result, c.result) << error.toStdString();
        const QStringList left = folderEntries(dir.path());
        if (c.result == UpdateResult::Written) {
            EXPECT_EQ(readBytes(file), withKeyLine(kBefore, "k", "new"));
            EXPECT_EQ(left, QStringList{"Config.txt"});
        } else if (c.failingMoves == 0) {
            EXPECT_FALSE(error.isEmpty());
            EXPECT_EQ(readBytes(file), kBefore);
            EXPECT_EQ(left, QStringList{"Config.txt"});
        } else {
            // Only the old file is left, under the name the reason gives.
            ASSERT_EQ(left.size(), 1) << left.join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(error.contains(left[0])) << error.toStdString();
            EXPECT_EQ(readBytes(dir.filePath(left[0])), kBefore);
        }
    }
}

// Two processes save one file, the first holding its save open between its
// check that the file is unchanged and the replacement while the second
// saves: the second waits for the first, and both changes land.
TEST_F(FileTransactionWindowsTest, TwoProcessesSavingAtOnceBothLand)
{
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/FileSaveHelper.exe");
    ASSERT_TRUE(QFileInfo::exists(helper)) << helper.toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath("Config.txt");
    writeBytes(file, "a=0\nb=0\nc=0\n");

    QProcess first, second;
    first.start(helper, {file, "a", "1", "3000"});
    ASSERT_TRUE(first.waitForStarted(30000));
    // It says when it has read the file.
    while (!first.canReadLine() && first.state() == QProcess::Running)
        first.waitForReadyRead(30000);
    ASSERT_EQ(first.readLine().trimmed(), "read");
    second.start(helper, {file, "c", "1"});
    ASSERT_TRUE(second.waitForFinished(60000));
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(readBytes(file), "a=1\nb=0\nc=1\n");
    EXPECT_FALSE(hasTemporaryFiles(dir.path())) << folderEntries(dir.path()).join(' ').toStdString();
}

// Another program changes the file during a save, while the new content is
// being made or just before the replacement: the save starts over on the
// new content, so both changes land.
TEST_F(FileTransactionWindowsTest, ChangesByOtherProgramsDuringTheSaveSurvive)
{
    enum class Edit { RenameOver, Append, CreateMissing };
    struct Case
    {
        const char *name;
        Edit edit;
        std::optional<Call> before; // edit just before this call; during the update otherwise
        bool hardLink;
    };
    const Case cases[] = {
        {"editor saves while the update runs", Edit::RenameOver, {}, false},
        {"editor saves just before the replacement", Edit::RenameOver, Call::Replace, false},
        {"lines appended while the update runs", Edit::Append, {}, false},
        {"lines appended just before the replacement", Edit::Append, Call::Replace, false},
        {"lines appended to a file written in place", Edit::Append, {}, true},
        {"file created while a missing one is being created", Edit::CreateMissing, Call::Rename, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath("Config.txt");
        if (c.edit != Edit::CreateMissing)
            writeBytes(file, "a=0\nb=0\n");
        if (c.hardLink) {
            ASSERT_TRUE(CreateHardLinkW(native(dir.filePath("other.txt")).c_str(), native(file).c_str(), nullptr));
        }
        bool edited = false;
        const auto edit = [&] {
            if (std::exchange(edited, true))
                return;
            if (c.edit == Edit::Append) {
                HANDLE h = CreateFileW(native(file).c_str(), FILE_APPEND_DATA,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
                DWORD written = 0;
                EXPECT_TRUE(h != INVALID_HANDLE_VALUE && WriteFile(h, "appended=1\n", 11, &written, nullptr));
                CloseHandle(h);
                return;
            }
            const QByteArray text = c.edit == Edit::RenameOver ? withKeyLine(readBytes(file), "b", "hand") : "b=hand\n";
            const std::wstring editorFile = native(dir.filePath("editor.tmp"));
            writeBytes(dir.filePath("editor.tmp"), text);
            if (c.edit == Edit::CreateMissing) {
                EXPECT_TRUE(MoveFileExW(editorFile.c_str(), native(file).c_str(), 0)) << GetLastError();
                return;
            }
            // As Windows editors save: a new file takes the old one's place
            // (MoveFileExW cannot replace a file that is open).
            const std::wstring backup = native(dir.filePath("editor.bak"));
            EXPECT_TRUE(ReplaceFileW(native(file).c_str(), editorFile.c_str(), backup.c_str(), 0, nullptr, nullptr))
                << GetLastError();
            DeleteFileW(backup.c_str());
        };
        if (c.before) {
            sys::setFaultHook([&](Call call) -> std::optional<Fault> {
                if (call == *c.before)
                    edit();
                return std::nullopt;
            });
        }
        int updates = 0;
        QString error;
        const UpdateResult result = updateFile(file, [&](const FileContent &current) {
            ++updates;
            if (!c.before)
                edit();
            return std::optional(withKeyLine(current.bytes, "a", "saved"));
        }, &error);
        sys::setFaultHook({});

        ASSERT_TRUE(edited);
        ASSERT_EQ(result, UpdateResult::Written) << error.toStdString();
        EXPECT_EQ(updates, 2) << "the update did not run again on the changed file";
        const QByteArray text = readBytes(file);
        EXPECT_TRUE(text.contains("a=saved\n")) << text.toStdString();
        EXPECT_TRUE(text.contains(c.edit == Edit::Append ? "appended=1\n" : "b=hand\n")) << text.toStdString();
        EXPECT_FALSE(hasTemporaryFiles(dir.path())) << folderEntries(dir.path()).join(' ').toStdString();
    }
}

TEST_F(FileTransactionWindowsTest, AReadOnlyFileIsRefusedAndLeftAlone)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Config.txt");
    writeBytes(file, kBefore);
    ASSERT_TRUE(SetFileAttributesW(native(file).c_str(), FILE_ATTRIBUTE_READONLY));
    QString error;
    EXPECT_EQ(updateFile(file, setKey("k", "new"), &error), UpdateResult::Failed);
    EXPECT_EQ(error, QStringLiteral("Config.txt is read-only."));
    EXPECT_EQ(readBytes(file), kBefore);
    EXPECT_TRUE(attributesOf(file) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"Config.txt"});
    SetFileAttributesW(native(file).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A save keeps the file's attributes and its owner and access list, whether
// the file is replaced or written in place, in a folder that lets everyone
// read what it holds: the access list the folder passes on, one of the
// file's own that lets everyone read, one that lets its owner alone in.
// (Wine keeps an access list as the Unix mode, so that everyone's entry and
// the owner's are what it can tell apart; its ReplaceFileW gives the file the
// new file's list, and its SetSecurityInfo adds what the folder passes on to
// any list: there the last file is written in place.)
TEST_F(FileTransactionWindowsTest, ASaveKeepsAttributesAndSecurity)
{
    const std::wstring user = QString::fromStdString(processUser()).toStdWString();
    const std::wstring ownerAlone = L"D:P(A;;FA;;;" + user + L")";
    struct Case
    {
        const char *name;
        std::wstring dacl; // empty: the folder's
    };
    const Case cases[] = {
        {"the folder's access list", L""},
        {"everyone reads, the owner does anything", L"D:P(A;;FR;;;WD)(A;;FA;;;" + user + L")"},
        {"the owner alone", ownerAlone},
    };
    for (const Case &c : cases) {
        for (const bool hardLink : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (hardLink ? ", written in place" : ", replaced"));
            QTemporaryDir dir;
            ASSERT_TRUE(setAccessList(dir.path(), L"D:(A;OICI;FA;;;" + user + L")(A;OICI;FR;;;WD)"));
            const QString file = dir.filePath("Config.txt");
            ASSERT_TRUE(createWith(file, kBefore, c.dacl));
            if (hardLink) {
                ASSERT_TRUE(CreateHardLinkW(native(dir.filePath("other.txt")).c_str(), native(file).c_str(), nullptr));
            }
            const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
            ASSERT_TRUE(SetFileAttributesW(native(file).c_str(), attributes));
            ASSERT_EQ(attributesOf(file), attributes);
            const std::string security = securityOf(file);
            ASSERT_FALSE(security.empty());

            QString error;
            ASSERT_EQ(updateFile(file, setKey("k", "new"), &error), UpdateResult::Written) << error.toStdString();
            EXPECT_EQ(readBytes(file), withKeyLine(kBefore, "k", "new"));
            EXPECT_EQ(attributesOf(file), attributes);
            EXPECT_EQ(securityOf(file), security);
            EXPECT_EQ(folderEntries(dir.path()).size(), hardLink ? 2 : 1)
                << folderEntries(dir.path()).join(' ').toStdString();
        }
    }
}

// The new content is written to a temporary file that only the saver may
// open, though the folder lets everyone read what it holds; the old file's
// access list comes to it just before the swap (above).
TEST_F(FileTransactionWindowsTest, TheNewContentIsTheSaversAloneUntilTheSwap)
{
    const std::string user = processUser();
    ASSERT_FALSE(user.empty());
    QTemporaryDir dir;
    ASSERT_TRUE(setAccessList(dir.path(), L"D:(A;OICI;FA;;;" + QString::fromStdString(user).toStdWString()
                                              + L")(A;OICI;FR;;;WD)"));
    const QString file = dir.filePath("Config.txt");
    writeBytes(file, kBefore);
    const std::set<std::string> others = allowedOf(file);
    ASSERT_TRUE(others.count("S-1-1-0")) << "the folder does not let everyone read what it holds";
    std::optional<std::set<std::string>> tempAllowed;
    sys::setFaultHook([&](Call call) -> std::optional<Fault> {
        if (call == Call::Write && !tempAllowed) {
            for (const QString &entry : folderEntries(dir.path())) {
                if (entry.contains(QLatin1String(".forgebench-")))
                    tempAllowed = allowedOf(dir.filePath(entry));
            }
        }
        return std::nullopt;
    });
    QString error;
    ASSERT_EQ(updateFile(file, setKey("k", "new"), &error), UpdateResult::Written) << error.toStdString();
    sys::setFaultHook({});
    ASSERT_TRUE(tempAllowed) << "no temporary file was seen while the new content was written";
    // Wine shows SYSTEM's entry on every file.
    std::set<std::string> allowedAlone = {user};
    if (underWine())
        allowedAlone.insert("S-1-5-18");
    for (const std::string &sid : *tempAllowed) {
        EXPECT_TRUE(allowedAlone.count(sid)) << sid << " may open the new content before the swap";
    }
    EXPECT_EQ(allowedOf(file), others);
}

// A file of another owner: a replacement would make the saver its owner.
// Where the saver may give the new file the old owner (the privilege to
// restore files) the file is replaced; otherwise, and under Wine, which
// keeps no owner it is given, it is written in place. Either way its owner
// stays.
TEST_F(FileTransactionWindowsTest, AnotherOwnersFileKeepsItsOwner)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Config.txt");
    writeBytes(file, kBefore);
    if (!giveAway(file))
        GTEST_SKIP() << "this process cannot give a file to another owner";
    const std::string owner = ownerOf(file);
    ASSERT_NE(owner, processUser());
    const quint64 index = fileIndexOf(file);

    QString error;
    ASSERT_EQ(updateFile(file, setKey("k", "new"), &error), UpdateResult::Written) << error.toStdString();
    EXPECT_EQ(readBytes(file), withKeyLine(kBefore, "k", "new"));
    EXPECT_EQ(ownerOf(file), owner);
    if (underWine()) {
        EXPECT_EQ(fileIndexOf(file), index) << "replaced, though Wine cannot give the new file the old owner";
    }
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"Config.txt"});
}

// A path longer than the plain form takes, given plainly and in the long
// form ("\\?\..."): the file is created, then replaced, and a temporary
// file a crash left there is found and removed. (Wine has no length limit of
// its own: there a save that lost the long form would pass as well, and this
// checks only that saving through the long form works.)
TEST_F(FileTransactionWindowsTest, LongPathsAreSaved)
{
    QTemporaryDir dir;
    QString folder = QDir::toNativeSeparators(dir.path());
    while (folder.size() < 300) {
        folder += QStringLiteral("\\") + QString(60, QLatin1Char('d'));
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder.toStdWString()).c_str(), nullptr)) << GetLastError();
    }
    for (const bool longForm : {false, true}) {
        SCOPED_TRACE(longForm ? "the long form" : "the plain form");
        const QString name = longForm ? QStringLiteral("Long.txt") : QStringLiteral("Plain.txt");
        const QString file = (longForm ? QStringLiteral("\\\\?\\") : QString()) + folder + QStringLiteral("\\") + name;
        const std::wstring unlimited = L"\\\\?\\" + (folder + QStringLiteral("\\") + name).toStdWString();
        QString error;
        ASSERT_EQ(updateFile(file, setKey("k", "first"), &error), UpdateResult::Written) << error.toStdString();
        const std::wstring stale = L"\\\\?\\" + (folder + QStringLiteral("\\.") + name).toStdWString()
                                 + L".forgebench-Crash1";
        HANDLE h = CreateFileW(stale.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
        CloseHandle(h);
        ASSERT_EQ(updateFile(file, setKey("k", "second"), &error), UpdateResult::Written) << error.toStdString();
        FileContent content;
        ASSERT_TRUE(readWholeFile(file, &content, &error)) << error.toStdString();
        EXPECT_EQ(content.bytes, withKeyLine(withKeyLine({}, "k", "first"), "k", "second"));
        EXPECT_EQ(GetFileAttributesW(stale.c_str()), INVALID_FILE_ATTRIBUTES) << "the stale temporary file stayed";
        EXPECT_NE(GetFileAttributesW(unlimited.c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

// A stand-in for a scanner opens every new file in the folder for a moment,
// sharing everything; each save waits before its swap until it has opened the
// whole new content under its temporary name, so that the swap meets the open
// file (ReplaceFileW then fails with a sharing violation, under Wine too).
// Every save still lands, as a replacement of the whole file, never written
// in place.
TEST_F(FileTransactionWindowsTest, SavesLandWhileAScannerOpensEveryNewFile)
{
    const QString scanner = QCoreApplication::applicationDirPath() + QStringLiteral("/ScannerStandIn.exe");
    ASSERT_TRUE(QFileInfo::exists(scanner)) << scanner.toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath("Config.txt");
    writeBytes(file, kBefore);

    QProcess watcher;
    watcher.start(scanner, {QDir::toNativeSeparators(dir.path()), QStringLiteral("300")});
    ASSERT_TRUE(watcher.waitForStarted(30000));
    QStringList opened;
    // The next line of the scanner's, within `ms`.
    const auto nextLine = [&](int ms) -> QString {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!watcher.canReadLine() && watcher.state() == QProcess::Running
               && std::chrono::steady_clock::now() < deadline)
            watcher.waitForReadyRead(50);
        return watcher.canReadLine() ? QString::fromLocal8Bit(watcher.readLine()).trimmed() : QString();
    };
    ASSERT_EQ(nextLine(30000), QStringLiteral("watching"));

    QByteArray expected = kBefore;
    int scannedBeforeSwap = 0;
    int swaps = 0;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("save " + std::to_string(i));
        const QByteArray value = "saved " + QByteArray::number(i);
        const QByteArray wanted = withKeyLine(expected, "k", value);
        // The temporary file is the name that is new when the new content
        // is first written.
        const QStringList before = folderEntries(dir.path());
        QString temp;
        bool waited = false;
        sys::setFaultHook([&](Call call) -> std::optional<Fault> {
            if (call == Call::Write && temp.isEmpty()) {
                for (const QString &entry : folderEntries(dir.path())) {
                    if (!before.contains(entry))
                        temp = entry;
                }
            }
            if (call == Call::Replace)
                ++swaps;
            if (call == Call::Replace && !std::exchange(waited, true)) {
                const QString whole = QStringLiteral("opened %1 %2").arg(temp).arg(wanted.size());
                for (QString line = nextLine(5000); !line.isEmpty(); line = nextLine(5000)) {
                    opened << line;
                    if (line == whole) {
                        ++scannedBeforeSwap;
                        break;
                    }
                }
            }
            return std::nullopt;
        });
        const quint64 index = fileIndexOf(file);
        QString error;
        const UpdateResult result = updateFile(file, setKey("k", value), &error);
        sys::setFaultHook({});
        ASSERT_EQ(result, UpdateResult::Written) << error.toStdString();
        expected = wanted;
        EXPECT_EQ(readBytes(file), expected);
        EXPECT_NE(fileIndexOf(file), index) << "written in place";
    }
    watcher.closeWriteChannel();
    ASSERT_TRUE(watcher.waitForFinished(30000));
    opened << QString::fromLocal8Bit(watcher.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(scannedBeforeSwap, 8) << "the scanner opened: " << opened.join(QStringLiteral(", ")).toStdString();
    EXPECT_GT(swaps, 8) << "the scanner never stood in the way of a swap";
    // What the scanner held may be removed only when it lets go: the next
    // save takes care of it.
    QString error;
    ASSERT_EQ(updateFile(file, setKey("k", "last"), &error), UpdateResult::Written) << error.toStdString();
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"Config.txt"});
}

// What a save said while it waited, and whether it has ended; the save runs
// on a thread of its own while the test acts as the other program.
class BackgroundSave
{
public:
    explicit BackgroundSave(const QString &file)
    {
        m_options.waiting = [this](const QString &why) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_said << why;
        };
        m_thread = std::thread([this, file] {
            m_result = updateFile(file, setKey("k", "new"), &m_error, m_options);
            m_done = true;
        });
    }
    ~BackgroundSave() { end(); }
    QStringList said()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_said;
    }
    // Waits until the save says it waits, or ends; false when it ended first.
    bool saysItWaits()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (said().isEmpty() && !m_done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !said().isEmpty();
    }
    UpdateResult end()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_result;
    }
    QString error() const { return m_error; }

private:
    UpdateOptions m_options;
    std::mutex m_mutex;
    QStringList m_said;
    std::atomic<bool> m_done{false};
    UpdateResult m_result = UpdateResult::Failed;
    QString m_error;
    std::thread m_thread;
};

// The line a process writes next, within `ms`; empty when none came.
QString nextLineOf(QProcess &process, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!process.canReadLine() && process.state() == QProcess::Running
           && std::chrono::steady_clock::now() < deadline)
        process.waitForReadyRead(20);
    return process.canReadLine() ? QString::fromLocal8Bit(process.readLine()).trimmed() : QString();
}

// Another program has the file open for writing (a rewrite in place): the
// save says it waits, and lands when the program lets go within about 2
// seconds, else refuses and writes nothing. One that holds a lock on the file
// as well is waited for as a lock, longer than that. Where the system tells
// who it is (the Restart Manager on Windows; Wine's names no one), the
// messages name it.
TEST_F(FileTransactionWindowsTest, AnotherProgramWritingTheFileIsWaitedForThenRefused)
{
    const QString holderProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/FileHolder.exe");
    ASSERT_TRUE(QFileInfo::exists(holderProgram)) << holderProgram.toStdString();
    const QString writing = QStringLiteral("Waiting for another program to finish writing Config.txt.");
    const QString writingNamed = QStringLiteral("Waiting for %1 to finish writing Config.txt.");
    const QString locked = QStringLiteral("Waiting for the lock on Config.txt to be released.");
    const QString lockedNamed = QStringLiteral("Waiting for %1 to release its lock on Config.txt.");
    struct Case
    {
        const char *name;
        const char *mode;
        int letGoAfterMs; // after the save says it waits; -1: once the save has ended
        bool written;
        QString waiting;      // what the save says first
        QString waitingNamed; // the same, naming the program (%1)
    };
    const Case cases[] = {
        {"held open for writing", "write", -1, false, writing, writingNamed},
        {"let go within the wait", "write", 0, true, writing, writingNamed},
        {"locked too, held past the wait", "write-locked", 2500, true, locked, lockedNamed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath("Config.txt");
        writeBytes(file, kBefore);
        QProcess holder;
        holder.start(holderProgram, {QDir::toNativeSeparators(file), QString::fromLatin1(c.mode)});
        ASSERT_TRUE(holder.waitForStarted(30000));
        ASSERT_EQ(nextLineOf(holder, 30000), QStringLiteral("holding"))
            << holder.readAllStandardError().toStdString();
        const QString named = QStringLiteral("FileHolder (process %1)").arg(holder.processId());

        const auto started = std::chrono::steady_clock::now();
        BackgroundSave save(file);
        const bool waited = save.saysItWaits();
        if (c.letGoAfterMs >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.letGoAfterMs));
            holder.closeWriteChannel();
        }
        const UpdateResult result = save.end();
        const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                                  - started).count();
        holder.closeWriteChannel();
        EXPECT_TRUE(holder.waitForFinished(30000));
        EXPECT_EQ(holder.exitCode(), 0) << holder.readAllStandardError().toStdString();

        ASSERT_TRUE(waited) << "the save did not wait: " << save.error().toStdString();
        const QStringList said = save.said();
        EXPECT_TRUE(said[0] == c.waiting || said[0] == c.waitingNamed.arg(named)) << said[0].toStdString();
        if (c.written) {
            EXPECT_EQ(result, UpdateResult::Written) << save.error().toStdString();
            EXPECT_EQ(readBytes(file), withKeyLine(kBefore, "k", "new"));
            EXPECT_GE(tookMs, c.letGoAfterMs);
        } else {
            EXPECT_EQ(result, UpdateResult::Failed);
            const QString refusal = QStringLiteral("%1 has Config.txt open for writing; nothing was saved. "
                                                   "Try again when it has finished.");
            EXPECT_TRUE(save.error() == refusal.arg(QStringLiteral("Another program"))
                        || save.error() == refusal.arg(named))
                << save.error().toStdString();
            EXPECT_GE(tookMs, 2000) << "refused without waiting";
            EXPECT_EQ(readBytes(file), kBefore);
        }
        EXPECT_EQ(folderEntries(dir.path()), QStringList{"Config.txt"});
    }
}

// A program that reads the file sharing everything (the stand-in for a
// scanner, an indexer or a backup agent, which opens the new Config.txt and
// holds it) is no writer: the save neither waits nor refuses, and replaces
// the file while the reader still holds it.
TEST_F(FileTransactionWindowsTest, AReaderSharingEverythingIsNoWriter)
{
    const QString scanner = QCoreApplication::applicationDirPath() + QStringLiteral("/ScannerStandIn.exe");
    ASSERT_TRUE(QFileInfo::exists(scanner)) << scanner.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("server"));
    const QString file = dir.filePath("server/Config.txt");
    QProcess reader;
    reader.start(scanner, {QDir::toNativeSeparators(dir.filePath("server")), QStringLiteral("60000")});
    ASSERT_TRUE(reader.waitForStarted(30000));
    ASSERT_EQ(nextLineOf(reader, 30000), QStringLiteral("watching"));
    // Whole when it appears, so that the reader opens it once.
    writeBytes(dir.filePath("Config.txt"), kBefore);
    ASSERT_TRUE(MoveFileExW(native(dir.filePath("Config.txt")).c_str(), native(file).c_str(), 0)) << GetLastError();
    ASSERT_EQ(nextLineOf(reader, 30000), QStringLiteral("opened Config.txt %1").arg(kBefore.size()));

    const quint64 index = fileIndexOf(file);
    QStringList said;
    UpdateOptions options;
    options.waiting = [&](const QString &why) { said << why; };
    QString error;
    EXPECT_EQ(updateFile(file, setKey("k", "new"), &error, options), UpdateResult::Written) << error.toStdString();
    EXPECT_EQ(said, QStringList{});
    EXPECT_EQ(readBytes(file), withKeyLine(kBefore, "k", "new"));
    EXPECT_NE(fileIndexOf(file), index) << "written in place";
    // It had not let go of the old file when the save ended.
    reader.waitForReadyRead(100);
    const QString held = QString::fromLocal8Bit(reader.readAllStandardOutput());
    EXPECT_FALSE(held.contains(QLatin1String("closed Config.txt"))) << held.toStdString();
    reader.closeWriteChannel();
    EXPECT_TRUE(reader.waitForFinished(30000));
}

} // namespace
