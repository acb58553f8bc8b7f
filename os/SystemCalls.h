#pragma once

// Every system call that reading or saving a file makes goes through these
// wrappers, so that tests can make any one of them fail (fault injection).
// On POSIX systems they behave as the C library functions of the same name:
// -1 (or nullptr) and errno on failure. On Windows they behave as the Win32
// functions they wrap: FALSE (or INVALID_HANDLE_VALUE, ...) and
// GetLastError() on failure. Without a fault hook they add nothing but one
// test of an empty std::function.

#include <QtGlobal>

#include <functional>
#include <optional>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace forge::sys {

enum class Call {
    Open,
    Stat,
    Fstat,
    Read,
    Write,
    Fsync,
    Close,
    Rename,
    RenameNoReplace,
    Exchange,
    Unlink,
    Fchown,
    Fchmod,
    ListXattr,
    GetXattr,
    SetXattr,
    RemoveXattr,
    Lock,
    Truncate,
    Allocate,
    ReadLink,
    Dup,
    OpenDir,
    ReadDir,
    RecordLock,
    Lease,
    Link,
    Replace, // Windows: ReplaceFileW
    Security, // Windows: GetSecurityInfo, SetSecurityInfo
    Discard, // Windows: marking an open file for deletion
};

// The name of the system function behind a call, on this system.
const char *callName(Call call);

// What an injected fault does to the call it hits.
struct Fault
{
    enum Kind {
        Fail,  // the call fails with `error`, doing nothing
        Short, // a read or write moves only half of the bytes (at least one)
        Zero,  // a read or write moves no byte and reports 0
    };
    Kind kind = Fail;
    int error = 0; // an errno value; on Windows a GetLastError() value
};

// Called before each wrapped call; a fault it returns is applied to the call.
// For tests only; not thread-safe: set it while no file is being saved.
using FaultHook = std::function<std::optional<Fault>(Call)>;
void setFaultHook(FaultHook hook);

#ifndef Q_OS_WIN
int open(const char *path, int flags, mode_t mode = 0);
int openat(int dirfd, const char *name, int flags, mode_t mode = 0);
// Opens a folder to be read, in one call, when no name on its path is a
// symbolic link (openat2 with RESOLVE_NO_SYMLINKS); -1 and errno otherwise
// (ELOOP for a link on the way, ENOSYS where the system cannot).
int openFolderWithoutLinks(int dirfd, const char *path);
int stat(const char *path, struct stat *st);
int fstat(int fd, struct stat *st);
int fstatat(int dirfd, const char *name, struct stat *st, int flags);
ssize_t pread(int fd, void *buffer, size_t size, off_t offset);
ssize_t pwrite(int fd, const void *buffer, size_t size, off_t offset);
// Flushes data and metadata to stable storage (F_FULLFSYNC where the system
// has it and the file system supports it).
int fsync(int fd);
int close(int fd);
int dup(int fd);
int renameat(int fromDir, const char *from, int toDir, const char *to);
// Renames, failing with EEXIST when `to` exists. Where the file system has no
// such rename, falls back to a hard link and an unlink.
int renameNoReplace(int fromDir, const char *from, int toDir, const char *to);
// Swaps two names atomically. EINVAL, ENOTSUP or ENOSYS where the system or
// the file system cannot.
int exchange(int fromDir, const char *from, int toDir, const char *to);
int unlinkat(int dirfd, const char *name, int flags);
int fchown(int fd, uid_t uid, gid_t gid);
int fchmod(int fd, mode_t mode);
ssize_t flistxattr(int fd, char *list, size_t size);
ssize_t fgetxattr(int fd, const char *name, void *value, size_t size);
int fsetxattr(int fd, const char *name, const void *value, size_t size);
int fremovexattr(int fd, const char *name);
int flock(int fd, int operation);
// fcntl with a record-lock command (F_OFD_SETLK, F_OFD_GETLK, ...).
int lockRecord(int fd, int command, struct flock *lock);
// fcntl(F_SETLEASE) where the system has leases, else EINVAL. Releasing a
// lease (F_UNLCK) is never faulted.
int setLease(int fd, int type);
int linkat(int fromDir, const char *from, int toDir, const char *to);
int ftruncate(int fd, off_t length);
// Reserves space for the file's first `length` bytes without changing its
// size. ENOTSUP where the system or the file system cannot.
int reserve(int fd, off_t length);
ssize_t readlinkat(int dirfd, const char *name, char *buffer, size_t size);
DIR *fdopendir(int fd);
struct dirent *readdir(DIR *dir); // nullptr and errno 0 at the end
int closedir(DIR *dir);
#else
// The calls, by Call:
//   Open      CreateFileW             Fstat    GetFileInformationByHandle(Ex), GetFileType
//   Stat      GetFileAttributes(Ex)W  Read     ReadFile      Write    WriteFile
//   Fsync     FlushFileBuffers        Close    CloseHandle   Lock     LockFileEx
//   Truncate  SetFileInformationByHandle(FileEndOfFileInfo)
//   Fchmod    SetFileInformationByHandle(FileBasicInfo)
//   Discard   SetFileInformationByHandle(FileDispositionInfo)
//   Replace   ReplaceFileW            Rename   MoveFileExW   Unlink   DeleteFileW
//   ReadLink  GetFinalPathNameByHandleW
//   OpenDir   FindFirstFileW          ReadDir  FindNextFileW
//   Security  GetSecurityInfo, SetSecurityInfo
// A new file gets the security descriptor `security` when one is given.
HANDLE createFile(const wchar_t *path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                  SECURITY_ATTRIBUTES *security = nullptr);
DWORD getFileAttributes(const wchar_t *path);
BOOL getFileAttributesEx(const wchar_t *path, WIN32_FILE_ATTRIBUTE_DATA *data);
BOOL getFileInformation(HANDLE h, BY_HANDLE_FILE_INFORMATION *info);
BOOL getFileInformationEx(HANDLE h, FILE_INFO_BY_HANDLE_CLASS type, void *info, DWORD size);
DWORD getFileType(HANDLE h);
DWORD getFinalPathName(HANDLE h, wchar_t *buffer, DWORD size, DWORD flags);
// ReadFile and WriteFile at an offset (the handle's position is not used).
BOOL readFile(HANDLE h, void *buffer, DWORD size, DWORD *done, quint64 offset);
BOOL writeFile(HANDLE h, const void *buffer, DWORD size, DWORD *done, quint64 offset);
BOOL flushFileBuffers(HANDLE h);
// A failing close still releases the handle.
BOOL closeHandle(HANDLE h);
// LockFileEx on `length` bytes at `offset`, without waiting on a handle.
BOOL lockFile(HANDLE h, DWORD flags, quint64 offset, quint64 length);
BOOL setEndOfFile(HANDLE h, qint64 size);
// Sets a file's attributes (FILE_ATTRIBUTE_...), leaving its times alone.
BOOL setAttributes(HANDLE h, DWORD attributes);
// Marks an open file (opened with DELETE access) to be deleted when its last
// handle closes.
BOOL discard(HANDLE h);
// ReplaceFileW. An injected ERROR_UNABLE_TO_MOVE_REPLACEMENT or
// ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 leaves the files as the system
// documents for that error: the first, without a backup name, removes the
// replaced file; the second renames the replaced file (to the backup name
// when one is given), the replacement keeping its own name.
BOOL replaceFile(const wchar_t *replaced, const wchar_t *replacement, const wchar_t *backup, DWORD flags);
BOOL moveFile(const wchar_t *from, const wchar_t *to, DWORD flags);
BOOL deleteFile(const wchar_t *path);
HANDLE findFirstFile(const wchar_t *pattern, WIN32_FIND_DATAW *found);
BOOL findNextFile(HANDLE search, WIN32_FIND_DATAW *found); // FALSE and ERROR_NO_MORE_FILES at the end
BOOL findClose(HANDLE search);
// GetSecurityInfo and SetSecurityInfo on an open file; as those, they return
// the error (ERROR_SUCCESS when it went well). What getSecurity returns in
// `sd` is freed with LocalFree.
DWORD getSecurity(HANDLE h, SECURITY_INFORMATION what, PSID *owner, PACL *dacl, PSECURITY_DESCRIPTOR *sd);
DWORD setSecurity(HANDLE h, SECURITY_INFORMATION what, PSID owner, PACL dacl);
#endif

} // namespace forge::sys
