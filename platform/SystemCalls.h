#pragma once

// Every system call that reading or saving a file makes goes through these
// wrappers, so that tests can make any one of them fail (fault injection).
// They behave as the C library functions of the same name: -1 (or nullptr)
// and errno on failure. Without a fault hook they add nothing but one test of
// an empty std::function.

#include <QtGlobal>

#include <functional>
#include <optional>

#ifndef Q_OS_WIN
#include <dirent.h>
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
};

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
    int error = 0;
};

// Called before each wrapped call; a fault it returns is applied to the call.
// For tests only; not thread-safe: set it while no file is being saved.
using FaultHook = std::function<std::optional<Fault>(Call)>;
void setFaultHook(FaultHook hook);

#ifndef Q_OS_WIN
int open(const char *path, int flags, mode_t mode = 0);
int openat(int dirfd, const char *name, int flags, mode_t mode = 0);
int stat(const char *path, struct stat *st);
int fstat(int fd, struct stat *st);
int fstatat(int dirfd, const char *name, struct stat *st, int flags);
ssize_t read(int fd, void *buffer, size_t size);
ssize_t pread(int fd, void *buffer, size_t size, off_t offset);
ssize_t write(int fd, const void *buffer, size_t size);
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
int ftruncate(int fd, off_t length);
// Reserves space for the file's first `length` bytes without changing its
// size. ENOTSUP where the system or the file system cannot.
int reserve(int fd, off_t length);
ssize_t readlinkat(int dirfd, const char *name, char *buffer, size_t size);
DIR *fdopendir(int fd);
struct dirent *readdir(DIR *dir); // nullptr and errno 0 at the end
int closedir(DIR *dir);
#endif

} // namespace forge::sys
