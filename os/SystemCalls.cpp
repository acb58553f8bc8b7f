/*
 * Thin wrappers around the file system calls of POSIX and Windows, one set compiled per platform,
 * behind which a test can make chosen calls fail. A wrapper that takes part asks one process-wide
 * hook about its Call value first, and only then makes the real call. Calls that move no bytes can
 * be told to fail, while reads and writes can also be told to move nothing or about half. An
 * injected failure looks like a real one: -1 or null with errno set on POSIX, the usual failure
 * value with the thread's last error set on Windows. The hook is read and replaced without a lock,
 * so it has to be set while no other thread is in a wrapper.
 */
#include "os/SystemCalls.h"

#include <cerrno>

#ifdef Q_OS_WIN
#include <aclapi.h>

#include <string>
#else
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#if defined(Q_OS_LINUX) || defined(Q_OS_DARWIN)
#include <sys/xattr.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/syscall.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif
#endif
#endif

namespace forge::sys {

namespace {

FaultHook &hook()
{
    // Built on first use, so wrappers called while other files' static objects are being
    // initialised find it ready.
    static FaultHook instance;
    return instance;
}

// The fault to apply to this call, if any.
std::optional<Fault> faultFor(Call call)
{
    const FaultHook &h = hook();
    // With no hook set, the real call goes ahead.
    if (!h)
        return std::nullopt;
    return h(call);
}

// For calls that move no bytes: true (and errno, or the thread's last
// error on Windows, set) when the call must fail.
bool failed(Call call)
{
    // Zero and Short faults mean nothing for a call without a byte count, so they are ignored here
    // and the real call is made.
    const std::optional<Fault> fault = faultFor(call);
    if (!fault || fault->kind != Fault::Fail)
        return false;
#ifdef Q_OS_WIN
    ::SetLastError(DWORD(fault->error));
#else
    errno = fault->error;
#endif
    return true;
}

#ifndef Q_OS_WIN
// Runs a call that moves bytes, applying a fault to it. `run(size)` does the
// real call; EINTR is retried.
template<typename Run>
ssize_t transfer(Call call, size_t size, Run run)
{
    // Asked once, before the retry loop: a repeated attempt does not count as a new call for the
    // hook, and an injected EINTR reaches the caller instead of being retried.
    const std::optional<Fault> fault = faultFor(call);
    if (fault) {
        switch (fault->kind) {
        case Fault::Fail:
            errno = fault->error;
            return -1;
        case Fault::Zero:
            return 0;
        case Fault::Short:
            // Halves the request, 4096 to 2048 or 5 to 2, and then does the real call. A size of 1
            // stays 1, because 0 would turn the short transfer into an empty one.
            if (size > 1)
                size /= 2;
            break;
        }
    }
    ssize_t n;
    do {
        n = run(size);
    } while (n < 0 && errno == EINTR);
    return n;
}

// Repeats a call while a signal interrupts it. It suits only calls that report failure as -1 with
// errno; the errno of the last attempt is left for the caller.
template<typename Run>
auto retryInterrupted(Run run)
{
    decltype(run()) result;
    do {
        result = run();
    } while (result == -1 && errno == EINTR);
    return result;
}
#endif

} // namespace

const char *callName(Call call)
{
#ifdef Q_OS_WIN
    // Only the calls with a Windows name of their own are listed; the others leave through the
    // default and get their name from the table below, so Call::Link is "link" there too.
    switch (call) {
    case Call::Open: return "CreateFileW";
    case Call::Stat: return "GetFileAttributesExW";
    case Call::Fstat: return "GetFileInformationByHandle";
    case Call::Read: return "ReadFile";
    case Call::Write: return "WriteFile";
    case Call::Fsync: return "FlushFileBuffers";
    case Call::Close: return "CloseHandle";
    case Call::Rename: return "MoveFileExW";
    case Call::Unlink: return "DeleteFileW";
    case Call::Lock: return "LockFileEx";
    case Call::Truncate: return "SetFileInformationByHandle (end of file)";
    case Call::Discard: return "SetFileInformationByHandle (delete)";
    case Call::Fchmod: return "SetFileInformationByHandle (attributes)";
    case Call::Replace: return "ReplaceFileW";
    case Call::Security: return "GetSecurityInfo/SetSecurityInfo";
    case Call::ReadLink: return "GetFinalPathNameByHandleW";
    case Call::OpenDir: return "FindFirstFileW";
    case Call::ReadDir: return "FindNextFileW";
    default: break;
    }
#endif
    switch (call) {
    case Call::Open: return "open";
    case Call::Stat: return "stat";
    case Call::Fstat: return "fstat";
    case Call::Read: return "read";
    case Call::Write: return "write";
    case Call::Fsync: return "fsync";
    case Call::Close: return "close";
    case Call::Rename: return "rename";
    case Call::RenameNoReplace: return "rename (no replace)";
    case Call::Exchange: return "rename (exchange)";
    case Call::Unlink: return "unlink";
    case Call::Fchown: return "fchown";
    case Call::Fchmod: return "fchmod";
    case Call::ListXattr: return "flistxattr";
    case Call::GetXattr: return "fgetxattr";
    case Call::SetXattr: return "fsetxattr";
    case Call::RemoveXattr: return "fremovexattr";
    case Call::Lock: return "flock";
    case Call::Truncate: return "ftruncate";
    case Call::Allocate: return "fallocate";
    case Call::ReadLink: return "readlink";
    case Call::Dup: return "dup";
    case Call::OpenDir: return "opendir";
    case Call::ReadDir: return "readdir";
    case Call::RecordLock: return "fcntl (lock)";
    case Call::Lease: return "fcntl (lease)";
    case Call::Link: return "link";
    case Call::Replace: return "ReplaceFileW";
    case Call::Security: return "GetSecurityInfo/SetSecurityInfo";
    case Call::Discard: return "delete on close";
    }
    // Reached only by a value that is none of the cases above.
    return "?";
}

void setFaultHook(FaultHook h)
{
    // Passing an empty hook turns fault injection off again.
    hook() = std::move(h);
}

#ifndef Q_OS_WIN

int open(const char *path, int flags, mode_t mode)
{
    if (failed(Call::Open))
        return -1;
    return retryInterrupted([&] { return ::open(path, flags, mode); });
}

int openat(int dirfd, const char *name, int flags, mode_t mode)
{
    // Reported as the same Call as open(), so a hook cannot tell the two apart.
    if (failed(Call::Open))
        return -1;
    return retryInterrupted([&] { return ::openat(dirfd, name, flags, mode); });
}

// Opens a folder and has the kernel refuse a symbolic link in any component of the path;
// O_NOFOLLOW would check only the last one. Where the build has no openat2 it fails with ENOSYS,
// the error an older kernel gives for the call as well, so a caller can treat both cases alike.
int openFolderWithoutLinks(int dirfd, const char *path)
{
#if defined(SYS_openat2) && defined(RESOLVE_NO_SYMLINKS)
    if (failed(Call::Open))
        return -1;
    // Must start zeroed: the kernel rejects a non-zero mode when no file is being created.
    struct open_how how = {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    return retryInterrupted([&] { return int(::syscall(SYS_openat2, dirfd, path, &how, sizeof how)); });
#else
    Q_UNUSED(dirfd)
    Q_UNUSED(path)
    errno = ENOSYS;
    return -1;
#endif
}

int stat(const char *path, struct stat *st)
{
    return failed(Call::Stat) ? -1 : ::stat(path, st);
}

int fstat(int fd, struct stat *st)
{
    return failed(Call::Fstat) ? -1 : ::fstat(fd, st);
}

int fstatat(int dirfd, const char *name, struct stat *st, int flags)
{
    return failed(Call::Stat) ? -1 : ::fstatat(dirfd, name, st, flags);
}

ssize_t pread(int fd, void *buffer, size_t size, off_t offset)
{
    // Works at `offset` and leaves the descriptor's file position alone. The count may be smaller
    // than asked, so a caller that needs everything goes on at `offset` plus the result.
    return transfer(Call::Read, size, [&](size_t n) { return ::pread(fd, buffer, n, offset); });
}

ssize_t pwrite(int fd, const void *buffer, size_t size, off_t offset)
{
    return transfer(Call::Write, size, [&](size_t n) { return ::pwrite(fd, buffer, n, offset); });
}

int fsync(int fd)
{
    if (failed(Call::Fsync))
        return -1;
#ifdef F_FULLFSYNC
    // fsync alone leaves the data in the drive's cache on macOS.
    if (::fcntl(fd, F_FULLFSYNC) == 0)
        return 0;
#endif
    // Also the fallback on macOS when the file system refuses F_FULLFSYNC.
    return retryInterrupted([&] { return ::fsync(fd); });
}

int close(int fd)
{
    if (failed(Call::Close)) {
        // A failing close still releases the descriptor.
        const int saved = errno;
        ::close(fd);
        // The real close may have changed errno, so the injected error is put back.
        errno = saved;
        return -1;
    }
    // Never retried: after EINTR the descriptor is gone on Linux.
    return ::close(fd);
}

int dup(int fd)
{
    // Sets close-on-exec in the same step, so no program started by another thread inherits the
    // copy. The copy shares its file position and flock locks with the original.
    return failed(Call::Dup) ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    return failed(Call::Rename) ? -1 : ::renameat(fromDir, from, toDir, to);
}

// Renames only if `to` does not exist yet. The system's own no-replace rename comes first; where
// it is not supported, a hard link followed by removal of the old name gives the same guarantee.
// In that second way both names exist for a moment, and it cannot move a folder, as folders take
// no hard links.
int renameNoReplace(int fromDir, const char *from, int toDir, const char *to)
{
    if (failed(Call::RenameNoReplace))
        return -1;
#if defined(Q_OS_LINUX)
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    // These three errors say that the kernel or file system lacks the flag. Anything else, such as
    // EEXIST for a taken name, is the final answer and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -1;
#elif defined(Q_OS_DARWIN)
    if (::renameatx_np(fromDir, from, toDir, to, RENAME_EXCL) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -1;
#endif
    // A hard link is never made over an existing name.
    if (::linkat(fromDir, from, toDir, to, 0) != 0)
        return -1;
    // Should this fail, the extra name is a stale temporary file that the
    // next save removes.
    ::unlinkat(fromDir, from, 0);
    // Success even if the old name could not be removed, since `to` now names the file.
    return 0;
}

// Swaps two existing names in one step, so neither is missing at any moment. There is no fallback,
// because two or more separate renames could not keep that promise; the caller has to handle the
// error.
int exchange(int fromDir, const char *from, int toDir, const char *to)
{
    if (failed(Call::Exchange))
        return -1;
#if defined(Q_OS_LINUX)
    return ::renameat2(fromDir, from, toDir, to, RENAME_EXCHANGE);
#elif defined(Q_OS_DARWIN)
    return ::renameatx_np(fromDir, from, toDir, to, RENAME_SWAP);
#else
    Q_UNUSED(fromDir) Q_UNUSED(from) Q_UNUSED(toDir) Q_UNUSED(to)
    errno = ENOTSUP;
    return -1;
#endif
}

int unlinkat(int dirfd, const char *name, int flags)
{
    return failed(Call::Unlink) ? -1 : ::unlinkat(dirfd, name, flags);
}

int fchown(int fd, uid_t uid, gid_t gid)
{
    return failed(Call::Fchown) ? -1 : ::fchown(fd, uid, gid);
}

int fchmod(int fd, mode_t mode)
{
    return failed(Call::Fchmod) ? -1 : ::fchmod(fd, mode);
}

ssize_t flistxattr(int fd, char *list, size_t size)
{
    if (failed(Call::ListXattr))
        return -1;
#if defined(Q_OS_LINUX)
    return ::flistxattr(fd, list, size);
#elif defined(Q_OS_DARWIN)
    return ::flistxattr(fd, list, size, 0);
#else
    // An empty list, not an error: a caller that walks the names finds none and has no reason to
    // use the calls below, which fail with ENOTSUP on these systems.
    Q_UNUSED(fd) Q_UNUSED(list) Q_UNUSED(size)
    return 0; // no extended attributes to keep
#endif
}

ssize_t fgetxattr(int fd, const char *name, void *value, size_t size)
{
    if (failed(Call::GetXattr))
        return -1;
#if defined(Q_OS_LINUX)
    return ::fgetxattr(fd, name, value, size);
#elif defined(Q_OS_DARWIN)
    return ::fgetxattr(fd, name, value, size, 0, 0);
#else
    Q_UNUSED(fd) Q_UNUSED(name) Q_UNUSED(value) Q_UNUSED(size)
    errno = ENOTSUP;
    return -1;
#endif
}

int fsetxattr(int fd, const char *name, const void *value, size_t size)
{
    if (failed(Call::SetXattr))
        return -1;
#if defined(Q_OS_LINUX)
    // Flags of 0 create the attribute or replace its value, whichever applies.
    return ::fsetxattr(fd, name, value, size, 0);
#elif defined(Q_OS_DARWIN)
    return ::fsetxattr(fd, name, value, size, 0, 0);
#else
    Q_UNUSED(fd) Q_UNUSED(name) Q_UNUSED(value) Q_UNUSED(size)
    errno = ENOTSUP;
    return -1;
#endif
}

int fremovexattr(int fd, const char *name)
{
    if (failed(Call::RemoveXattr))
        return -1;
#if defined(Q_OS_LINUX)
    return ::fremovexattr(fd, name);
#elif defined(Q_OS_DARWIN)
    return ::fremovexattr(fd, name, 0);
#else
    Q_UNUSED(fd) Q_UNUSED(name)
    errno = ENOTSUP;
    return -1;
#endif
}

int flock(int fd, int operation)
{
    if (failed(Call::Lock))
        return -1;
    // A waiting request resumes waiting after a signal, so a signal handler cannot be used to give
    // up on the lock.
    return retryInterrupted([&] { return ::flock(fd, operation); });
}

int lockRecord(int fd, int command, struct flock *lock)
{
    if (failed(Call::RecordLock))
        return -1;
    return retryInterrupted([&] { return ::fcntl(fd, command, lock); });
}

int setLease(int fd, int type)
{
#ifdef F_SETLEASE
    // Giving a lease up never asks the hook, so an injected fault cannot leave one held.
    if (type != F_UNLCK && failed(Call::Lease))
        return -1;
    return retryInterrupted([&] { return ::fcntl(fd, F_SETLEASE, type); });
#else
    Q_UNUSED(fd) Q_UNUSED(type)
    errno = EINVAL;
    return -1;
#endif
}

int linkat(int fromDir, const char *from, int toDir, const char *to)
{
    return failed(Call::Link) ? -1 : ::linkat(fromDir, from, toDir, to, 0);
}

int ftruncate(int fd, off_t length)
{
    if (failed(Call::Truncate))
        return -1;
    return retryInterrupted([&] { return ::ftruncate(fd, length); });
}

int reserve(int fd, off_t length)
{
    if (failed(Call::Allocate))
        return -1;
#if defined(Q_OS_LINUX)
    // Reserves the blocks but keeps the file's size: a 10-byte file reserved to 100 still reports
    // 10 bytes until more is written.
    return retryInterrupted([&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length); });
#else
    Q_UNUSED(fd) Q_UNUSED(length)
    errno = ENOTSUP;
    return -1;
#endif
}

ssize_t readlinkat(int dirfd, const char *name, char *buffer, size_t size)
{
    // The target is not null-terminated, and a result equal to `size` may mean it was cut off.
    return failed(Call::ReadLink) ? -1 : ::readlinkat(dirfd, name, buffer, size);
}

DIR *fdopendir(int fd)
{
    // On success the stream owns `fd` and closedir() closes it. On failure, injected or real, `fd`
    // still belongs to the caller.
    return failed(Call::OpenDir) ? nullptr : ::fdopendir(fd);
}

struct dirent *readdir(DIR *dir)
{
    if (failed(Call::ReadDir))
        return nullptr;
    // Null means both the end of the folder and an error. Clearing errno first lets the caller
    // tell them apart: null with errno still 0 is the end.
    errno = 0;
    return ::readdir(dir);
}

int closedir(DIR *dir)
{
    return ::closedir(dir);
}

#else // Q_OS_WIN

namespace {

// Runs ReadFile or WriteFile with a fault applied. `run(size, done)` does the
// real call.
template<typename Run>
BOOL transfer(Call call, DWORD size, DWORD *done, Run run)
{
    *done = 0;
    // `*done` is already 0 here, so the Fail and Zero cases report no bytes moved.
    const std::optional<Fault> fault = faultFor(call);
    if (fault) {
        switch (fault->kind) {
        case Fault::Fail:
            ::SetLastError(DWORD(fault->error));
            return FALSE;
        case Fault::Zero:
            return TRUE;
        case Fault::Short:
            if (size > 1)
                size /= 2;
            break;
        }
    }
    return run(size, done);
}

// Splits a 64-bit offset into the two halves Windows takes: 0x100000005 becomes Offset 5 and
// OffsetHigh 1.
OVERLAPPED at(quint64 offset)
{
    OVERLAPPED o = {};
    o.Offset = DWORD(offset & 0xFFFFFFFF);
    o.OffsetHigh = DWORD(offset >> 32);
    return o;
}

} // namespace

HANDLE createFile(const wchar_t *path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                  SECURITY_ATTRIBUTES *security)
{
    if (failed(Call::Open))
        return INVALID_HANDLE_VALUE;
    return ::CreateFileW(path, access, share, security, disposition, flags, nullptr);
}

DWORD getFileAttributes(const wchar_t *path)
{
    return failed(Call::Stat) ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(path);
}

BOOL getFileAttributesEx(const wchar_t *path, WIN32_FILE_ATTRIBUTE_DATA *data)
{
    return !failed(Call::Stat) && ::GetFileAttributesExW(path, GetFileExInfoStandard, data);
}

BOOL getFileInformation(HANDLE h, BY_HANDLE_FILE_INFORMATION *info)
{
    return !failed(Call::Fstat) && ::GetFileInformationByHandle(h, info);
}

BOOL getFileInformationEx(HANDLE h, FILE_INFO_BY_HANDLE_CLASS type, void *info, DWORD size)
{
    return !failed(Call::Fstat) && ::GetFileInformationByHandleEx(h, type, info, size);
}

DWORD getFileType(HANDLE h)
{
    // FILE_TYPE_UNKNOWN can also be a real answer; the thread's last error tells that from a
    // failure.
    return failed(Call::Fstat) ? FILE_TYPE_UNKNOWN : ::GetFileType(h);
}

DWORD getFinalPathName(HANDLE h, wchar_t *buffer, DWORD size, DWORD flags)
{
    return failed(Call::ReadLink) ? 0 : ::GetFinalPathNameByHandleW(h, buffer, size, flags);
}

BOOL readFile(HANDLE h, void *buffer, DWORD size, DWORD *done, quint64 offset)
{
    return transfer(Call::Read, size, done, [&](DWORD n, DWORD *got) {
        // The offset in the OVERLAPPED is used instead of the handle's file pointer. A real read
        // starting at the end of the file fails with ERROR_HANDLE_EOF, unlike a Zero fault, which
        // returns TRUE with no bytes.
        OVERLAPPED o = at(offset);
        return ::ReadFile(h, buffer, n, got, &o);
    });
}

BOOL writeFile(HANDLE h, const void *buffer, DWORD size, DWORD *done, quint64 offset)
{
    return transfer(Call::Write, size, done, [&](DWORD n, DWORD *written) {
        OVERLAPPED o = at(offset);
        return ::WriteFile(h, buffer, n, written, &o);
    });
}

BOOL flushFileBuffers(HANDLE h)
{
    return !failed(Call::Fsync) && ::FlushFileBuffers(h);
}

BOOL closeHandle(HANDLE h)
{
    if (failed(Call::Close)) {
        // As with close() on POSIX, the handle is released even when a failure is injected, and
        // the injected error outlasts the real call.
        const DWORD saved = ::GetLastError();
        ::CloseHandle(h);
        ::SetLastError(saved);
        return FALSE;
    }
    return ::CloseHandle(h);
}

BOOL lockFile(HANDLE h, DWORD flags, quint64 offset, quint64 length)
{
    if (failed(Call::Lock))
        return FALSE;
    // The start of the range travels in the OVERLAPPED, its length as two 32-bit halves.
    OVERLAPPED o = at(offset);
    return ::LockFileEx(h, flags, 0, DWORD(length & 0xFFFFFFFF), DWORD(length >> 32), &o);
}

BOOL setEndOfFile(HANDLE h, qint64 size)
{
    if (failed(Call::Truncate))
        return FALSE;
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = size;
    return ::SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end);
}

BOOL setAttributes(HANDLE h, DWORD attributes)
{
    if (failed(Call::Fchmod))
        return FALSE;
    FILE_BASIC_INFO basic = {};
    // Windows reads attributes of 0 as "leave unchanged", so clearing them all takes
    // FILE_ATTRIBUTE_NORMAL. The times left at 0 in `basic` stay unchanged by the same rule.
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
}

BOOL discard(HANDLE h)
{
    if (failed(Call::Discard))
        return FALSE;
    // Only marks the file: it disappears once its last handle is closed. The handle must have been
    // opened with DELETE access.
    FILE_DISPOSITION_INFO remove = {TRUE};
    return ::SetFileInformationByHandle(h, FileDispositionInfo, &remove, sizeof remove);
}

BOOL replaceFile(const wchar_t *replaced, const wchar_t *replacement, const wchar_t *backup, DWORD flags)
{
    // Asks the hook directly instead of through failed(), because two of the errors must also
    // leave the disk as a half-done replacement would. The last error is set after those steps,
    // since they may change it.
    const std::optional<Fault> fault = faultFor(Call::Replace);
    if (fault && fault->kind == Fault::Fail) {
        // These two errors come after part of the work is done.
        if (fault->error == ERROR_UNABLE_TO_MOVE_REPLACEMENT && !backup) {
            ::DeleteFileW(replaced);
        } else if (fault->error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            // The old file ends up under the backup name, or under "a.txt~replaced" for "a.txt"
            // when none was given, and the replacement keeps its own name. Nothing is then left at
            // `replaced`.
            const std::wstring aside = backup ? std::wstring(backup) : std::wstring(replaced) + L"~replaced";
            ::MoveFileExW(replaced, aside.c_str(), MOVEFILE_REPLACE_EXISTING);
        }
        ::SetLastError(DWORD(fault->error));
        return FALSE;
    }
    return ::ReplaceFileW(replaced, replacement, backup, flags, nullptr, nullptr);
}

BOOL moveFile(const wchar_t *from, const wchar_t *to, DWORD flags)
{
    return !failed(Call::Rename) && ::MoveFileExW(from, to, flags);
}

BOOL deleteFile(const wchar_t *path)
{
    return !failed(Call::Unlink) && ::DeleteFileW(path);
}

HANDLE findFirstFile(const wchar_t *pattern, WIN32_FIND_DATAW *found)
{
    return failed(Call::OpenDir) ? INVALID_HANDLE_VALUE : ::FindFirstFileW(pattern, found);
}

BOOL findNextFile(HANDLE search, WIN32_FIND_DATAW *found)
{
    // The end of the folder is also FALSE, with ERROR_NO_MORE_FILES as the last error; callers
    // must check it to tell the end from a failure.
    return !failed(Call::ReadDir) && ::FindNextFileW(search, found);
}

BOOL findClose(HANDLE search)
{
    return ::FindClose(search);
}

DWORD getSecurity(HANDLE h, SECURITY_INFORMATION what, PSID *owner, PACL *dacl, PSECURITY_DESCRIPTOR *sd)
{
    // The security calls return their error code instead of setting the last error, so the code
    // that failed() stored there is read back and returned.
    if (failed(Call::Security))
        return ::GetLastError();
    // `owner` and `dacl` point into the descriptor returned in `sd`, so they are valid only until
    // the caller frees it with LocalFree.
    return ::GetSecurityInfo(h, SE_FILE_OBJECT, what, owner, nullptr, dacl, nullptr, sd);
}

DWORD setSecurity(HANDLE h, SECURITY_INFORMATION what, PSID owner, PACL dacl)
{
    if (failed(Call::Security))
        return ::GetLastError();
    // `what` selects which of the owner and the access list are applied; the group and the audit
    // list are passed as null.
    return ::SetSecurityInfo(h, SE_FILE_OBJECT, what, owner, nullptr, dacl, nullptr);
}

#endif // Q_OS_WIN

} // namespace forge::sys
