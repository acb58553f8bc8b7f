#include "os/LockHolder.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/sysmacros.h>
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

// The process one of whose descriptors holds a lock on `key`: the lock
// table does not name the holders of open-file-description locks, the
// descriptors' fdinfo shows their locks. Only processes this one may look
// into are seen.
qint64 pidFromDescriptors(const std::string &key)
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
            if (fd->d_name[0] == '.')
                continue;
            std::ifstream info(folder + '/' + fd->d_name);
            for (std::string line; std::getline(info, line);) {
                if (line.rfind("lock:", 0) == 0 && lockLinePid(line.substr(5), key) != 0) {
                    found = std::stoll(pid);
                    break;
                }
            }
            if (found)
                break;
        }
        ::closedir(descriptors);
    }
    ::closedir(processes);
    return found;
}

} // namespace
#endif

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
    if (pid <= 0)
        return {};
    const QString name = programName(pid);
    if (!name.isEmpty())
        return QStringLiteral("%1 (process %2)").arg(name).arg(pid);
#else
    Q_UNUSED(device) Q_UNUSED(inode)
    if (pid <= 0)
        return {};
#endif
    return QStringLiteral("process %1").arg(pid);
}

} // namespace forge
