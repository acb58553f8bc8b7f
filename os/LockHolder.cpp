#include "os/LockHolder.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace forge {

#ifdef Q_OS_LINUX
namespace {

// The name of the program of a process, from /proc/PID/comm.
QString programName(qint64 pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return QString::fromLocal8Bit(name.c_str()).trimmed();
}

// The process of a lock line of /proc/locks or of a descriptor's fdinfo
// ("1: OFDLCK ADVISORY WRITE -1 fe:00:1234 0 EOF") on the file `key`
// ("fe:00:1234"): its pid, -1 when the line names none, 0 when it is about
// another file or is a waiting request ("1: -> FLOCK ...").
qint64 lockLinePid(const std::string &line, const std::string &key)
{
    std::istringstream words(line);
    std::string word, previous;
    while (words >> word) {
        if (word == "->")
            return 0;
        if (word == key) {
            try {
                return std::stoll(previous);
            } catch (...) {
                return 0;
            }
        }
        previous = word;
    }
    return 0;
}

// The process holding a lock on `key` that /proc/locks names.
qint64 pidFromLockTable(const std::string &key)
{
    std::ifstream table("/proc/locks");
    for (std::string line; std::getline(table, line);) {
        if (const qint64 pid = lockLinePid(line, key); pid > 0)
            return pid;
    }
    return 0;
}

// Calls `visit(pid, fd)` for every descriptor of every process this one may
// look into, until it returns true; that pid, or 0.
template<typename Visit>
qint64 findDescriptor(Visit visit)
{
    DIR *processes = ::opendir("/proc");
    if (!processes)
        return 0;
    qint64 found = 0;
    while (!found) {
        const struct dirent *process = ::readdir(processes);
        if (!process)
            break;
        const std::string pid = process->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string folder = "/proc/" + pid + "/fdinfo";
        DIR *descriptors = ::opendir(folder.c_str());
        if (!descriptors)
            continue;
        while (const struct dirent *fd = ::readdir(descriptors)) {
            if (fd->d_name[0] != '.' && visit(pid, std::string(fd->d_name))) {
                found = std::stoll(pid);
                break;
            }
        }
        ::closedir(descriptors);
    }
    ::closedir(processes);
    return found;
}

// The process one of whose descriptors holds a lock on `key`: the lock
// table does not name the holders of open-file-description locks, the
// descriptors' fdinfo shows their locks.
qint64 pidFromDescriptors(const std::string &key)
{
    return findDescriptor([&](const std::string &pid, const std::string &fd) {
        std::ifstream info("/proc/" + pid + "/fdinfo/" + fd);
        for (std::string line; std::getline(info, line);) {
            if (line.rfind("lock:", 0) == 0 && lockLinePid(line.substr(5), key) != 0)
                return true;
        }
        return false;
    });
}

QString describe(qint64 pid)
{
    const QString name = programName(pid);
    if (!name.isEmpty())
        return QStringLiteral("%1 (process %2)").arg(name).arg(pid);
    return QStringLiteral("process %1").arg(pid);
}

} // namespace
#endif

QString fileWriter(quint64 device, quint64 inode)
{
#ifdef Q_OS_LINUX
    const std::string self = std::to_string(::getpid());
    const qint64 pid = findDescriptor([&](const std::string &pid, const std::string &fd) {
        if (pid == self)
            return false;
        // The descriptor's flags and inode first, so that only a descriptor
        // of the file is looked at through its link (which could reach a
        // file system that does not answer).
        std::ifstream info("/proc/" + pid + "/fdinfo/" + fd);
        int flags = -1;
        unsigned long long ino = 0;
        for (std::string line; std::getline(info, line);) {
            if (line.rfind("flags:", 0) == 0)
                flags = int(std::strtol(line.c_str() + 6, nullptr, 8));
            else if (line.rfind("ino:", 0) == 0)
                ino = std::strtoull(line.c_str() + 4, nullptr, 10);
        }
        const bool writing = flags >= 0 && ((flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR);
        if (!writing || (ino != 0 && ino != inode))
            return false;
        struct stat st = {};
        return ::stat(("/proc/" + pid + "/fd/" + fd).c_str(), &st) == 0 && quint64(st.st_dev) == device
            && quint64(st.st_ino) == inode;
    });
    return pid > 0 ? describe(pid) : QString();
#else
    Q_UNUSED(device) Q_UNUSED(inode)
    return {};
#endif
}

QString lockHolder(quint64 device, quint64 inode, qint64 pid)
{
#ifdef Q_OS_LINUX
    if (pid <= 0) {
        char key[64];
        std::snprintf(key, sizeof key, "%02x:%02x:%llu", ::major(dev_t(device)), ::minor(dev_t(device)),
                      static_cast<unsigned long long>(inode));
        pid = pidFromLockTable(key);
        if (pid <= 0)
            pid = pidFromDescriptors(key);
    }
    return pid > 0 ? describe(pid) : QString();
#else
    Q_UNUSED(device) Q_UNUSED(inode)
    if (pid <= 0)
        return {};
    return QStringLiteral("process %1").arg(pid);
#endif
}

} // namespace forge
