#pragma once

// Checks that must run in a child process: as an unprivileged user (root
// ignores permission bits), or under limits that would harm the test runner.
// POSIX only.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/types.h>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace forge::test {

inline constexpr uid_t Nobody = 65534;
inline constexpr gid_t NoGroup = 65534;
// A check's answer starting with this could not be run, and says why.
inline const std::string SkipPrefix = "SKIP:";

// A check reports through the text it returns: empty when all went well,
// otherwise what went wrong (or SkipPrefix and why it could not run).
using Check = std::function<std::string()>;

// Runs `check` in a child process, as nobody when `asNobody` (a member of
// `groups` then, and of no other group); its answer comes back through a pipe.
inline std::string runInChild(const Check &check, bool asNobody, const std::vector<gid_t> &groups = {})
{
    int fds[2];
    if (::pipe(fds) != 0)
        return SkipPrefix + "no pipe";
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return SkipPrefix + "no fork";
    if (pid == 0) {
        ::close(fds[0]);
        std::string result;
        if (asNobody && (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(NoGroup) != 0
                          || ::setuid(Nobody) != 0))
            result = SkipPrefix + "cannot become nobody";
        else {
            // Another user has a state folder of their own.
            if (const char *state = std::getenv("XDG_STATE_HOME"); asNobody && state)
                ::setenv("XDG_STATE_HOME", (std::string(state) + "/nobody").c_str(), 1);
            result = check();
        }
        (void)!::write(fds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string result;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            result.append(buffer, size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the check's process died";
    return result;
}

// Runs a check as a user without privileges: in a child that becomes nobody
// when the tests run as root, directly otherwise.
inline std::string asNormalUser(const Check &check)
{
    return ::geteuid() == 0 ? runInChild(check, true) : check();
}

} // namespace forge::test

// Passes on an empty answer, skips the test on a SkipPrefix answer, fails
// with the answer otherwise.
#define EXPECT_CHECK(outcome)                                                                     \
    do {                                                                                          \
        const std::string result_ = (outcome);                                                    \
        if (result_.rfind(forge::test::SkipPrefix, 0) == 0)                                       \
            GTEST_SKIP() << result_;                                                              \
        EXPECT_EQ(result_, "");                                                                   \
    } while (false)
