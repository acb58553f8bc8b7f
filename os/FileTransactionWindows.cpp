// The primitives of a save on Windows. The rules that use them are in
// FileTransactionProtocol.cpp.

#include <QtGlobal>

#ifdef Q_OS_WIN

#include "os/FileTransactionDetail.h"
#include "os/SystemCalls.h"
#include "os/WindowsPath.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <qt_windows.h>
#include <aclapi.h>
#include <restartmanager.h>

#include <cstring>
#include <utility>
#include <vector>

namespace forge::detail {

namespace {

struct HandleTraits
{
    using Type = HANDLE;
    static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
    static bool isValid(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
    static bool close(HANDLE h) { return sys::closeHandle(h) != 0; }
};
using Handle = Owned<HandleTraits>;

// The path in the form the system's calls take: absolute, and in the
// "\\?\" form when it is too long for the plain one or was given so.
QString systemPath(const QString &path)
{
    return windowsFilePath(path);
}

std::wstring wide(const QString &path)
{
    return systemPath(path).toStdWString();
}

bool isMissing(DWORD err)
{
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
}

qint64 fileTime(const LARGE_INTEGER &t)
{
    return qint64(t.QuadPart) * 100; // 100 ns units
}

bool identify(HANDLE h, FileIdentity *id, DWORD *links, DWORD *attributes)
{
    BY_HANDLE_FILE_INFORMATION info = {};
    FILE_BASIC_INFO basic = {};
    if (!sys::getFileInformation(h, &info) || !sys::getFileInformationEx(h, FileBasicInfo, &basic, sizeof basic))
        return false;
    id->exists = true;
    id->device = info.dwVolumeSerialNumber;
    id->inode = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id->size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    id->mtimeNs = fileTime(basic.LastWriteTime);
    id->ctimeNs = fileTime(basic.ChangeTime);
    if (links)
        *links = info.nNumberOfLinks;
    if (attributes)
        *attributes = info.dwFileAttributes;
    return true;
}

// The path a handle leads to, links resolved.
QString finalPath(HANDLE h)
{
    std::vector<wchar_t> buffer(1024);
    for (;;) {
        const DWORD n = sys::getFinalPathName(h, buffer.data(), DWORD(buffer.size()), FILE_NAME_NORMALIZED);
        if (n == 0)
            return {};
        if (n < buffer.size())
            return QString::fromWCharArray(buffer.data(), int(n));
        buffer.resize(n + 1);
    }
}

// ---------------------------------------------------------------------------
// Who uses a file

// A process, as "notepad (process 4242)": the name of its program file, or
// the name the Restart Manager gives it when the program cannot be looked
// into (another user's, or a process that has ended and whose number was
// given to another); "process 4242" when there is neither.
QString processWords(const RM_PROCESS_INFO &p)
{
    const DWORD pid = p.Process.dwProcessId;
    QString name;
    if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
        FILETIME created = {}, exited = {}, kernel = {}, user = {};
        std::vector<wchar_t> image(32768);
        DWORD size = DWORD(image.size());
        if (GetProcessTimes(process, &created, &exited, &kernel, &user)
            && CompareFileTime(&created, &p.Process.ProcessStartTime) == 0
            && QueryFullProcessImageNameW(process, 0, image.data(), &size))
            name = QFileInfo(QString::fromWCharArray(image.data(), int(size))).completeBaseName();
        CloseHandle(process);
    }
    if (name.isEmpty())
        name = QString::fromWCharArray(p.strAppName).trimmed();
    return name.isEmpty() ? QStringLiteral("process %1").arg(pid) : QStringLiteral("%1 (process %2)").arg(name).arg(pid);
}

// The path in the plain form where it fits in it: "\\?\C:\a" as "C:\a",
// "\\?\UNC\server\share" as "\\server\share".
QString plainPath(const QString &path)
{
    QString plain = path;
    if (plain.startsWith(QLatin1String("\\\\?\\UNC\\"), Qt::CaseInsensitive))
        plain = QStringLiteral("\\\\") + plain.mid(8);
    else if (plain.startsWith(QLatin1String("\\\\?\\")))
        plain = plain.mid(4);
    return plain.size() < MAX_PATH ? plain : path;
}

// The one process other than this one that has the file open, in words,
// where the Restart Manager tells; empty when it names none (Wine's names
// none, whoever has the file open) or more than one, as it does not say
// which of them writes or holds a lock. The Restart Manager's library is
// loaded only when a save meets another program, never at start-up.
QString soleOtherUser(HANDLE file)
{
    using Start = decltype(&RmStartSession);
    using Register = decltype(&RmRegisterResources);
    using List = decltype(&RmGetList);
    using End = decltype(&RmEndSession);
    static const HMODULE library = LoadLibraryExW(L"rstrtmgr.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library)
        return {};
    const auto function = [](const char *name) { return reinterpret_cast<void *>(GetProcAddress(library, name)); };
    const auto start = reinterpret_cast<Start>(function("RmStartSession"));
    const auto add = reinterpret_cast<Register>(function("RmRegisterResources"));
    const auto list = reinterpret_cast<List>(function("RmGetList"));
    const auto end = reinterpret_cast<End>(function("RmEndSession"));
    const QString path = plainPath(finalPath(file));
    if (!start || !add || !list || !end || path.isEmpty())
        return {};
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (start(&session, 0, key) != ERROR_SUCCESS)
        return {};
    std::vector<RM_PROCESS_INFO> users;
    const std::wstring name = path.toStdWString();
    LPCWSTR names[] = {name.c_str()};
    if (add(session, 1, names, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
        // Room for this process, one other and one more that shows there are more.
        for (UINT room = 3;; room *= 2) {
            users.resize(room);
            UINT needed = 0, given = room;
            DWORD reasons = 0;
            const DWORD err = list(session, &needed, &given, users.data(), &reasons);
            if (err == ERROR_SUCCESS) {
                users.resize(given);
                break;
            }
            if (err != ERROR_MORE_DATA || room >= 256) {
                users.clear();
                break;
            }
        }
    }
    end(session);
    const DWORD self = GetCurrentProcessId();
    const RM_PROCESS_INFO *other = nullptr;
    for (const RM_PROCESS_INFO &user : users) {
        if (user.Process.dwProcessId == self)
            continue;
        if (other)
            return {};
        other = &user;
    }
    return other ? processWords(*other) : QString();
}

const QString TempInfix = QStringLiteral(".forgebench-");

// A name in a folder; a root already ends with its backslash.
QString inFolder(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('\\')) ? folder + name : folder + QLatin1Char('\\') + name;
}

QString tempPath(const QString &folder, const QString &name)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]);
    return inFolder(folder, QLatin1Char('.') + name + TempInfix + suffix);
}

// A kept version's name: ".Config.txt.forgebench-old-XXXXXX", which the
// removal of stale temporary files never matches.
QString keptPath(const QString &folder, const QString &name)
{
    const QString t = tempPath(folder, name);
    return t.left(t.size() - 6) + QStringLiteral("old-") + t.right(6);
}

QString keptPattern(const QString &folder, const QString &name)
{
    return inFolder(folder, QLatin1Char('.') + name + TempInfix + QStringLiteral("old-*"));
}

// The user's state folder for journals, %LOCALAPPDATA%\Forgebench.
QString stateFolder()
{
    const QString base = qEnvironmentVariable("LOCALAPPDATA");
    return base.isEmpty() ? QString() : QDir::toNativeSeparators(base + QStringLiteral("/Forgebench"));
}

QString stateJournalName(const FileIdentity &id)
{
    return QStringLiteral("journal-%1-%2").arg(id.device, 0, 16).arg(id.inode, 0, 16);
}

bool exists(const QString &path, bool *certain)
{
    if (sys::getFileAttributes(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
        *certain = true;
        return true;
    }
    *certain = isMissing(GetLastError());
    return false;
}

// Opens an existing regular file for reading; a folder or a device is never
// opened.
Location openExisting(const std::wstring &path, Handle *out)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!sys::getFileAttributesEx(path.c_str(), &data)) {
        const DWORD err = GetLastError();
        return isMissing(err) ? Location{Location::Missing} : Location{Location::Failed, int(err), "checking the file"};
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return {Location::Folder};
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
        return {Location::NotRegular};
    Handle h(sys::createFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!h.valid()) {
        const DWORD err = GetLastError();
        // The name exists (checked above) but leads nowhere: a dangling link.
        return isMissing(err) ? Location{Location::DanglingLink} : Location{Location::Failed, int(err), "opening the file"};
    }
    if (const DWORD type = sys::getFileType(h.get()); type != FILE_TYPE_DISK) {
        if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR)
            return {Location::Failed, int(GetLastError()), "checking the file"};
        return {Location::NotRegular};
    }
    *out = std::move(h);
    return {Location::File};
}

// ---------------------------------------------------------------------------
// Open files

class WinFile : public OpenFile
{
public:
    explicit WinFile(Handle h) : m_h(std::move(h)) {}

    SysError facts(FileFacts *out) override
    {
        DWORD links = 1, attributes = 0;
        if (!identify(m_h.get(), &out->identity, &links, &attributes))
            return int(GetLastError());
        out->links = links;
        out->folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
        out->regular = !out->folder && !(attributes & FILE_ATTRIBUTE_DEVICE);
        out->readOnly = attributes & FILE_ATTRIBUTE_READONLY;
        out->ownerKeepable = true;
        return 0;
    }
    SysError readAt(char *data, qint64 size, qint64 offset, qint64 *done) override
    {
        DWORD got = 0;
        if (!sys::readFile(m_h.get(), data, DWORD(size), &got, quint64(offset))) {
            if (GetLastError() != ERROR_HANDLE_EOF)
                return int(GetLastError());
            got = 0;
        }
        *done = got;
        return 0;
    }
    SysError writeAt(const char *data, qint64 size, qint64 offset, qint64 *done) override
    {
        DWORD written = 0;
        if (!sys::writeFile(m_h.get(), data, DWORD(size), &written, quint64(offset)))
            return int(GetLastError());
        *done = written;
        return 0;
    }
    SysError reserve(qint64) override { return 0; }
    SysError truncate(qint64 size) override { return sys::setEndOfFile(m_h.get(), size) ? 0 : int(GetLastError()); }
    SysError sync() override { return sys::flushFileBuffers(m_h.get()) ? 0 : int(GetLastError()); }
    SysError close() override { return m_h.close() ? 0 : int(GetLastError()); }
    bool isOpen() const override { return m_h.valid(); }

    HANDLE handle() const { return m_h.get(); }
    // Marks the file to be deleted when it is closed, and closes it.
    void discard()
    {
        if (m_h.valid())
            sys::discard(m_h.get());
        m_h.reset();
    }

private:
    Handle m_h;
};

HANDLE handleOf(OpenFile &file)
{
    return static_cast<WinFile &>(file).handle();
}

// ---------------------------------------------------------------------------
// Security

// A file's owner and access list, as GetSecurityInfo gives them.
struct Security
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    Security() = default;
    Security(const Security &) = delete;
    Security &operator=(const Security &) = delete;
    ~Security()
    {
        if (sd)
            LocalFree(sd);
    }
    bool read(HANDLE h)
    {
        if (sd)
            LocalFree(std::exchange(sd, nullptr));
        const DWORD err = sys::getSecurity(h, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, &dacl,
                                           &sd);
        SetLastError(err);
        return err == ERROR_SUCCESS;
    }
    // Whether the access list is the file's own: marked so, or holding no
    // entry the folder passed on (Wine marks none).
    bool isOwnList() const
    {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        if (sd && GetSecurityDescriptorControl(sd, &control, &revision) && (control & SE_DACL_PROTECTED))
            return true;
        for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
            void *ace = nullptr;
            if (GetAce(dacl, i, &ace) && (static_cast<ACE_HEADER *>(ace)->AceFlags & INHERITED_ACE))
                return false;
        }
        return true;
    }
};

bool sameSid(PSID a, PSID b)
{
    return !a || !b || EqualSid(a, b);
}

// Whether two access lists hold the same entries in the same order.
bool sameAcl(PACL a, PACL b)
{
    if (!a || !b)
        return a == b;
    if (a->AceCount != b->AceCount)
        return false;
    for (DWORD i = 0; i < a->AceCount; ++i) {
        void *x = nullptr;
        void *y = nullptr;
        if (!GetAce(a, i, &x) || !GetAce(b, i, &y))
            return false;
        const WORD size = static_cast<ACE_HEADER *>(x)->AceSize;
        if (size != static_cast<ACE_HEADER *>(y)->AceSize || memcmp(x, y, size) != 0)
            return false;
    }
    return true;
}

// The user this process runs as, as TOKEN_USER.
std::vector<BYTE> processUser()
{
    std::vector<BYTE> user;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return user;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user.resize(size);
    if (!size || !GetTokenInformation(token, TokenUser, user.data(), size, &size))
        user.clear();
    CloseHandle(token);
    return user;
}

// A security descriptor that gives the process's user alone access, and
// takes nothing from the folder: a temporary file is created with it, so that
// no one else can read the new content before it has the old file's access
// list.
class OwnerOnly
{
public:
    OwnerOnly()
    {
        const std::vector<BYTE> user = processUser();
        if (user.empty())
            return;
        const PSID sid = reinterpret_cast<const TOKEN_USER *>(user.data())->User.Sid;
        m_acl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
        PACL acl = reinterpret_cast<PACL>(m_acl.data());
        m_ok = InitializeAcl(acl, DWORD(m_acl.size()), ACL_REVISION)
            && AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid)
            && InitializeSecurityDescriptor(&m_sd, SECURITY_DESCRIPTOR_REVISION)
            && SetSecurityDescriptorDacl(&m_sd, TRUE, acl, FALSE)
            && SetSecurityDescriptorControl(&m_sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        m_attributes.nLength = sizeof m_attributes;
        m_attributes.lpSecurityDescriptor = &m_sd;
        m_attributes.bInheritHandle = FALSE;
    }
    OwnerOnly(const OwnerOnly &) = delete;
    OwnerOnly &operator=(const OwnerOnly &) = delete;
    // nullptr when the user could not be found: the folder's access list then.
    SECURITY_ATTRIBUTES *attributes() { return m_ok ? &m_attributes : nullptr; }

private:
    std::vector<BYTE> m_acl;
    SECURITY_DESCRIPTOR m_sd = {};
    SECURITY_ATTRIBUTES m_attributes = {};
    bool m_ok = false;
};

// Enables a privilege of the process while it lives, if the process holds
// it, and puts its state back after.
class Privilege
{
public:
    explicit Privilege(const wchar_t *name)
    {
        LUID luid = {};
        if (!LookupPrivilegeValueW(nullptr, name, &luid)
            || !OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &m_token))
            return;
        TOKEN_PRIVILEGES wanted = {1, {{luid, SE_PRIVILEGE_ENABLED}}};
        DWORD size = sizeof m_before;
        m_adjusted = AdjustTokenPrivileges(m_token, FALSE, &wanted, sizeof wanted, &m_before, &size)
                  && GetLastError() == ERROR_SUCCESS;
    }
    Privilege(const Privilege &) = delete;
    Privilege &operator=(const Privilege &) = delete;
    ~Privilege()
    {
        if (m_adjusted)
            AdjustTokenPrivileges(m_token, FALSE, &m_before, 0, nullptr, nullptr);
        if (m_token)
            CloseHandle(m_token);
    }

private:
    HANDLE m_token = nullptr;
    TOKEN_PRIVILEGES m_before = {};
    bool m_adjusted = false;
};

// Answers that mean the system keeps no security here (FAT, some network
// file systems).
bool noSecurityHere(DWORD err)
{
    return err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION;
}

// Gives `to` the owner and the access list of `from`. The owner can be given
// away only with the privilege to restore files; when the system refuses it,
// or takes it and keeps another (Wine keeps none it is given), the file
// cannot be replaced without changing its owner. Nor can it when the access
// list reads back otherwise than it was given (Wine adds what the folder
// passes on even to a list of the file's own).
KeepOutcome keepSecurity(HANDLE from, HANDLE to)
{
    Security old;
    if (!old.read(from)) {
        const DWORD err = GetLastError();
        return noSecurityHere(err) ? KeepOutcome{KeepOutcome::Kept}
                                   : KeepOutcome{KeepOutcome::Failed, int(err), "reading the file's security"};
    }
    Security now;
    if (!now.read(to))
        return {KeepOutcome::Failed, int(GetLastError()), "reading the new file's security"};
    if (!sameSid(old.owner, now.owner)) {
        DWORD err = ERROR_SUCCESS;
        {
            const Privilege restore(L"SeRestorePrivilege");
            err = sys::setSecurity(to, OWNER_SECURITY_INFORMATION, old.owner, nullptr);
        }
        if (err == ERROR_INVALID_OWNER || err == ERROR_PRIVILEGE_NOT_HELD)
            return {KeepOutcome::CannotKeep};
        if (err != ERROR_SUCCESS)
            return {KeepOutcome::Failed, int(err), "keeping the file's owner"};
        if (!now.read(to))
            return {KeepOutcome::Failed, int(GetLastError()), "reading the new file's security"};
        if (!sameSid(old.owner, now.owner))
            return {KeepOutcome::CannotKeep};
    }
    const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION
                                    | (old.isOwnList() ? PROTECTED_DACL_SECURITY_INFORMATION
                                                       : UNPROTECTED_DACL_SECURITY_INFORMATION);
    if (const DWORD err = sys::setSecurity(to, what, nullptr, old.dacl); err != ERROR_SUCCESS) {
        return noSecurityHere(err) ? KeepOutcome{KeepOutcome::Kept}
                                   : KeepOutcome{KeepOutcome::Failed, int(err), "keeping the file's access list"};
    }
    if (!now.read(to))
        return {KeepOutcome::Failed, int(GetLastError()), "reading the new file's security"};
    return sameAcl(old.dacl, now.dacl) ? KeepOutcome{KeepOutcome::Kept} : KeepOutcome{KeepOutcome::CannotKeep};
}

// The byte a save locks, far beyond any end of file.
constexpr quint64 LockByte = 0x7FFFFFFFFFFFFFFEull;

// ---------------------------------------------------------------------------
// One save
//
// The file is opened sharing reading and deletion, so that it can be
// replaced while open, and locked with LockFileEx on a byte far beyond any
// end of file, which other saves respect and readers never meet. The new
// bytes go to a temporary file in the same folder, kept open without write
// sharing so that no other save takes it for stale, and open to the saver
// alone until it is given the old file's attributes, owner and access list
// (keepAttributes). ReplaceFileW keeps the file's streams and creation time,
// and moves the old file to a backup name beside it: whatever part of it
// fails, the old file can be put back under its name. A new file is moved into place with
// MoveFileExW(MOVEFILE_WRITE_THROUGH), which never replaces a file that
// appeared meanwhile. Symbolic links are followed to their final target.
// Whether another program has the file open for writing shows in a second
// handle that refuses writers being refused (otherWriters); who it is, and
// who holds the lock, the Restart Manager tells where it can tell one process
// apart.

class WinSave : public SaveSystem
{
public:
    explicit WinSave(const QString &path) : m_path(path) {}
    ~WinSave() override { discardTemp(); }

    Location locate() override
    {
        m_file.reset();
        m_created = false;
        m_target = systemPath(m_path);
        const Location where = openExisting(m_target.toStdWString(), &m_file);
        if (where.kind == Location::Missing) {
            const DWORD folderAttributes = GetFileAttributesW(wide(folder()).c_str());
            if (folderAttributes == INVALID_FILE_ATTRIBUTES || !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY))
                return {Location::NoFolder};
        }
        if (where.kind != Location::File)
            return where;
        // Work on the link's final target, in the \\?\ form the system gives
        // (the plain form would lose a long path, and parts of names it trims).
        const QString resolved = finalPath(m_file.get());
        if (!resolved.isEmpty())
            m_target = systemPath(resolved);
        return where;
    }
    SysError openFile(std::unique_ptr<OpenFile> *file) override
    {
        if (!m_file.valid())
            return ERROR_FILE_NOT_FOUND;
        *file = std::make_unique<WinFile>(std::move(m_file));
        return 0;
    }
    LockState tryLock(OpenFile &file, SysError *err) override
    {
        if (sys::lockFile(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, LockByte, 1))
            return LockState::Locked;
        *err = int(GetLastError());
        if (*err == ERROR_LOCK_VIOLATION || *err == ERROR_IO_PENDING)
            return LockState::Busy;
        return *err == ERROR_NOT_SUPPORTED || *err == ERROR_INVALID_FUNCTION ? LockState::NoLocks : LockState::Failed;
    }
    // A shared lock on the save's byte is refused while another process
    // holds the lock there (a save, or a program that locks the whole file);
    // one that is granted is given back at once.
    SysError lockHolder(OpenFile &file, bool *held, QString *who) override
    {
        *held = false;
        const HANDLE h = handleOf(file);
        if (sys::lockFile(h, LOCKFILE_FAIL_IMMEDIATELY, LockByte, 1)) {
            OVERLAPPED at = {};
            at.Offset = DWORD(LockByte & 0xFFFFFFFF);
            at.OffsetHigh = DWORD(LockByte >> 32);
            UnlockFileEx(h, 0, 1, 0, &at);
        } else {
            const DWORD err = GetLastError();
            if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING)
                *held = true;
            else if (err != ERROR_NOT_SUPPORTED && err != ERROR_INVALID_FUNCTION)
                return int(err);
        }
        if (who)
            *who = *held ? soleOtherUser(h) : QString();
        return 0;
    }
    // A second handle that lets others read and delete the file, but not
    // write it, is refused with a sharing violation exactly while another
    // handle has it open for writing. The saver's own handle reads and shares
    // everything, as a scanner's or an indexer's does: neither counts. (A
    // process that lets no one else read cannot have opened the file after
    // the saver did.)
    SysError otherWriters(OpenFile &file, Writers *out) override
    {
        *out = Writers::Unknown;
        const HANDLE h = handleOf(file);
        const QString path = finalPath(h);
        if (path.isEmpty()) {
            const DWORD err = GetLastError();
            return isTransient(int(err)) ? int(err) : 0;
        }
        Handle probe(sys::createFile(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
        if (!probe.valid()) {
            const DWORD err = GetLastError();
            if (err == ERROR_SHARING_VIOLATION) {
                *out = Writers::Present;
                return 0;
            }
            // Renamed or removed meanwhile: the check of the name after
            // locking sees it.
            return isMissing(err) ? 0 : int(err);
        }
        FileIdentity mine, probed;
        if (!identify(h, &mine, nullptr, nullptr) || !identify(probe.get(), &probed, nullptr, nullptr))
            return int(GetLastError());
        if (mine.device == probed.device && mine.inode == probed.inode)
            *out = Writers::None;
        return 0;
    }
    QString writer(OpenFile &file) override { return soleOtherUser(handleOf(file)); }
    SysError isStillNamed(OpenFile &file, bool *same) override
    {
        Handle now;
        FileIdentity a, b;
        *same = openExisting(wide(m_target), &now).kind == Location::File && identify(now.get(), &a, nullptr, nullptr)
             && identify(handleOf(file), &b, nullptr, nullptr) && a.device == b.device && a.inode == b.inode;
        return 0;
    }
    void removeStaleTemps() override;

    SysError createTemp(bool forNewFile, OpenFile **temp) override;
    KeepOutcome keepAttributes(OpenFile &from, OpenFile &temp) override
    {
        // ReplaceFileW gives the new file the old one's attributes; Wine's
        // does not, so they are set beforehand.
        FILE_BASIC_INFO old = {};
        if (!sys::getFileInformationEx(handleOf(from), FileBasicInfo, &old, sizeof old))
            return {KeepOutcome::Failed, int(GetLastError()), "checking the file"};
        const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE
                         | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY;
        if (!sys::setAttributes(handleOf(temp), old.FileAttributes & kept))
            return {KeepOutcome::CannotKeep};
        // The temporary file was private to the saver until now.
        return keepSecurity(handleOf(from), handleOf(temp));
    }
    SysError namedIdentity(FileIdentity *id) override { return identityAt(m_target, id); }
    SwapOutcome swap() override;
    SysError backupIdentity(FileIdentity *id) override { return identityAt(m_backup, id); }
    SysError swapBack() override
    {
        if (!sys::moveFile(wide(m_backup).c_str(), wide(m_target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return int(GetLastError());
        m_backup.clear();
        return 0;
    }
    QString backupName() const override { return windowsNameOf(m_backup); }
    // Flushes the replaced file's metadata (its name now leads to the new
    // data); a moved new file was written through already.
    SysError syncFolder() override
    {
        if (m_created)
            return 0;
        Handle done(sys::createFile(wide(m_target).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL));
        if (!done.valid() || !sys::flushFileBuffers(done.get()))
            return int(GetLastError());
        return 0;
    }
    SysError removeBackup() override
    {
        if (m_backup.isEmpty())
            return 0;
        if (!sys::deleteFile(wide(m_backup).c_str()) && !isMissing(GetLastError())) {
            const int err = int(GetLastError());
            // No longer needed: under a temporary file's name, a later save
            // removes it.
            if (sys::moveFile(wide(m_backup).c_str(), wide(tempPath(folder(), name())).c_str(), 0))
                m_backup.clear();
            return err;
        }
        m_backup.clear();
        return 0;
    }
    QString keepBackup() override
    {
        const QString kept = backupName();
        m_backup.clear();
        return kept;
    }
    void discardTemp() override
    {
        if (m_temp && m_temp->isOpen())
            m_temp->discard();
        else if (!m_tempName.isEmpty())
            sys::deleteFile(wide(m_tempName).c_str());
        m_temp.reset();
        m_tempName.clear();
    }
    SysError placeNew() override
    {
        // Without MOVEFILE_REPLACE_EXISTING: never over a file that appeared.
        if (!sys::moveFile(wide(m_tempName).c_str(), wide(m_target).c_str(), MOVEFILE_WRITE_THROUGH))
            return int(GetLastError());
        m_tempName.clear();
        m_created = true;
        return 0;
    }
    SysError unplaceNew() override { return ERROR_NOT_SUPPORTED; }
    SysError openForWriting(std::unique_ptr<OpenFile> *file) override
    {
        Handle h(sys::createFile(wide(m_target).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL));
        if (!h.valid())
            return int(GetLastError());
        *file = std::make_unique<WinFile>(std::move(h));
        return 0;
    }

    SysError createJournal(JournalPlace place, const FileIdentity &id, std::unique_ptr<OpenFile> *journal) override
    {
        if (place == JournalPlace::State && (stateFolder().isEmpty() || !QDir().mkpath(stateFolder())))
            return ERROR_PATH_NOT_FOUND;
        Handle h(sys::createFile(wide(journalPath(place, id)).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN));
        if (!h.valid())
            return int(GetLastError());
        *journal = std::make_unique<WinFile>(std::move(h));
        return 0;
    }
    SysError openJournal(JournalPlace place, const FileIdentity &id, std::unique_ptr<OpenFile> *journal) override
    {
        if (place == JournalPlace::State && stateFolder().isEmpty())
            return ERROR_PATH_NOT_FOUND;
        Handle h;
        const Location where = openExisting(wide(journalPath(place, id)), &h);
        if (where.kind == Location::Failed)
            return where.error;
        if (where.kind != Location::File)
            return ERROR_FILE_NOT_FOUND;
        *journal = std::make_unique<WinFile>(std::move(h));
        return 0;
    }
    SysError removeJournal(JournalPlace place, const FileIdentity &id) override
    {
        if (place == JournalPlace::State && stateFolder().isEmpty())
            return 0;
        if (!sys::deleteFile(wide(journalPath(place, id)).c_str()) && !isMissing(GetLastError()))
            return int(GetLastError());
        return 0;
    }
    // NTFS makes a name durable with its own log; a journal's data is
    // flushed with the journal.
    SysError syncJournalFolder(JournalPlace) override { return 0; }
    QString journalName(JournalPlace place, const FileIdentity &id) const override
    {
        return place == JournalPlace::Folder ? QFileInfo(journalPath(place, id)).fileName() : journalPath(place, id);
    }

    SysError listKept(std::vector<KeptVersion> *kept) override
    {
        kept->clear();
        WIN32_FIND_DATAW found = {};
        HANDLE search = sys::findFirstFile(wide(keptPattern(folder(), name())).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return isMissing(GetLastError()) || GetLastError() == ERROR_NO_MORE_FILES ? 0 : int(GetLastError());
        do {
            if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            LARGE_INTEGER t;
            t.LowPart = found.ftLastWriteTime.dwLowDateTime;
            t.HighPart = LONG(found.ftLastWriteTime.dwHighDateTime);
            kept->push_back({QString::fromWCharArray(found.cFileName), fileTime(t)});
        } while (sys::findNextFile(search, &found));
        const DWORD err = GetLastError();
        sys::findClose(search);
        return err == ERROR_NO_MORE_FILES ? 0 : int(err);
    }
    SysError openKept(const QString &kept, std::unique_ptr<OpenFile> *file) override
    {
        Handle h;
        const Location where = openExisting(wide(folder() + QLatin1Char('\\') + kept), &h);
        if (where.kind == Location::Failed)
            return where.error;
        if (where.kind != Location::File)
            return ERROR_FILE_NOT_FOUND;
        *file = std::make_unique<WinFile>(std::move(h));
        return 0;
    }
    SysError restoreKept(const QString &kept) override
    {
        // Without MOVEFILE_REPLACE_EXISTING: never over a file that appeared.
        if (!sys::moveFile(wide(folder() + QLatin1Char('\\') + kept).c_str(), wide(m_target).c_str(),
                           MOVEFILE_WRITE_THROUGH))
            return int(GetLastError());
        return 0;
    }

private:
    QString journalPath(JournalPlace place, const FileIdentity &id) const
    {
        return place == JournalPlace::Folder
                   ? inFolder(folder(), QLatin1Char('.') + name() + TempInfix + QStringLiteral("journal"))
                   : inFolder(stateFolder(), stateJournalName(id));
    }
    static SysError identityAt(const QString &path, FileIdentity *id)
    {
        Handle h;
        const Location where = openExisting(wide(path), &h);
        if (where.kind == Location::Failed)
            return where.error;
        if (where.kind != Location::File)
            return ERROR_FILE_NOT_FOUND;
        return identify(h.get(), id, nullptr, nullptr) ? 0 : int(GetLastError());
    }
    QString folder() const { return windowsFolderOf(m_target); }
    QString name() const { return windowsNameOf(m_target); }

    const QString m_path;
    QString m_target;        // the file's full path, links resolved
    Handle m_file;           // opened by locate()
    std::unique_ptr<WinFile> m_temp;
    QString m_tempName;      // while it names the new file
    QString m_backup;        // while it names the old file
    bool m_created = false;
};

// Removes temporary files of the file left by a crash. A live save keeps its
// temporary file open, so opening it without sharing fails.
void WinSave::removeStaleTemps()
{
    const QString dir = folder();
    const QString pattern = inFolder(dir, QLatin1Char('.') + name() + TempInfix + QStringLiteral("??????"));
    WIN32_FIND_DATAW found = {};
    HANDLE search = sys::findFirstFile(wide(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        const QString path = inFolder(dir, QString::fromWCharArray(found.cFileName));
        Handle h(sys::createFile(wide(path).c_str(), DELETE, 0, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE));
        // Closing the handle deletes the file; when it is in use, the open failed.
    } while (sys::findNextFile(search, &found));
    sys::findClose(search);
}

// A new file gets what the folder passes on; a replacement, until it is given
// the old file's access list, its user's alone.
SysError WinSave::createTemp(bool forNewFile, OpenFile **temp)
{
    discardTemp();
    OwnerOnly ownerOnly;
    SECURITY_ATTRIBUTES *security = forNewFile ? nullptr : ownerOnly.attributes();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = tempPath(folder(), name());
        Handle t(sys::createFile(wide(path).c_str(),
                                 GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, security));
        if (!t.valid()) {
            const DWORD err = GetLastError();
            if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS)
                continue;
            return int(err);
        }
        m_tempName = path;
        m_temp = std::make_unique<WinFile>(std::move(t));
        *temp = m_temp.get();
        return 0;
    }
    return ERROR_FILE_EXISTS;
}

// ReplaceFileW, the old file going to a backup name of the temporary files'
// pattern. After a failure, the system documents that the files either keep
// their names, or the old file has moved to the backup name and the new one
// kept its temporary name (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2). What is on
// disk decides, not the error code: the old file gets its name back, or else
// the new one takes it (the old one stays under the backup name, as after a
// replacement).
SwapOutcome WinSave::swap()
{
    m_backup = keptPath(folder(), name());
    if (sys::replaceFile(wide(m_target).c_str(), wide(m_tempName).c_str(), wide(m_backup).c_str(), 0)) {
        m_tempName.clear();
        return {SwapOutcome::Swapped};
    }
    const int err = int(GetLastError());
    const std::wstring t = wide(m_target), r = wide(m_tempName), b = wide(m_backup);
    bool certain = false;
    const bool targetThere = exists(m_target, &certain) || !certain;
    const bool newThere = exists(m_tempName, &certain) || !certain;
    if (targetThere) {
        if (!newThere) { // it went through after all
            m_tempName.clear();
            return {SwapOutcome::Swapped};
        }
        m_backup.clear();
        return {SwapOutcome::NotMoved, err};
    }
    if (sys::moveFile(b.c_str(), t.c_str(), MOVEFILE_WRITE_THROUGH)) {
        m_backup.clear();
        return {SwapOutcome::PutBack, err};
    }
    const int moveErr = int(GetLastError());
    if (newThere && sys::moveFile(r.c_str(), t.c_str(), MOVEFILE_WRITE_THROUGH)) {
        m_tempName.clear();
        return {SwapOutcome::Swapped};
    }
    bool backupCertain = false;
    if (exists(m_backup, &backupCertain) || !backupCertain) {
        const QString kept = backupName();
        m_backup.clear();
        return {SwapOutcome::OldKept, moveErr, kept};
    }
    m_backup.clear();
    if (newThere) {
        // Under a kept version's name, which no clean-up removes, where it
        // can be given one.
        QString kept = keptPath(folder(), name());
        if (!sys::moveFile(r.c_str(), wide(kept).c_str(), MOVEFILE_WRITE_THROUGH))
            kept = windowsNameOf(m_tempName);
        m_tempName.clear();
        return {SwapOutcome::NewKept, moveErr, QFileInfo(kept).fileName()};
    }
    return {SwapOutcome::Lost, moveErr};
}

} // namespace

bool isTransient(SysError err)
{
    // What a scanner, an indexer or a backup agent that opens the file for a
    // moment makes the system answer.
    return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION || err == ERROR_ACCESS_DENIED;
}

bool isGone(SysError err)
{
    return isMissing(DWORD(err));
}

bool isDenied(SysError err)
{
    return err == ERROR_ACCESS_DENIED;
}

bool isTaken(SysError err)
{
    return err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS;
}

bool isPinned(SysError)
{
    return false;
}

std::unique_ptr<SaveSystem> makeSaveSystem(const QString &path)
{
    return std::make_unique<WinSave>(path);
}

Location openForReading(const QString &path, std::unique_ptr<OpenFile> *file)
{
    Handle h;
    const Location where = openExisting(wide(path), &h);
    if (where.kind == Location::File)
        *file = std::make_unique<WinFile>(std::move(h));
    return where;
}

} // namespace forge::detail

#endif // Q_OS_WIN
