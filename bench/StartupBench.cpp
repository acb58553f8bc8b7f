// Starts startup_probe repeatedly, for the main window (with a remembered
// Config.txt that is loaded at start) and for an empty Qt window, and reports
// the median time from process start to the first painted frame and the
// median peak memory of each, and the median time from the application object
// to the first frame (what the window adds to Qt's own start, and less moved
// by the machine's load). Needs a display (run it under xvfb-run).
//
// The two are started in turn (empty, window, empty, window ...), so that a
// drift of the machine's speed touches both, and each start waits until the
// last one's display server has settled: an X server goes on tearing down a
// client for some milliseconds after it has gone, and a start in that time is
// slowed by it (by up to 5 ms after the window, which would count against
// whichever comes next). "ratio" is the median of the ratios of the pairs.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// CLOCK_MONOTONIC counts from one origin for the whole system, so a reading taken here can be
// subtracted from one that startup_probe takes in its own process.
long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

struct Sample
{
    double ms;
    long kib;
    double fromAppMs; // from the application object to the first frame
};

bool runOnce(const QByteArray &probe, const char *mode, Sample &sample)
{
    int out[2];
    if (pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char *> argv{const_cast<char *>(probe.constData()), const_cast<char *>(mode), nullptr};
    pid_t pid = 0;
    const long long start = monotonicNs();
    const int rc = posix_spawn(&pid, probe.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return false;
    }
    char buffer[128] = {};
    ssize_t got = 0, n = 0;
    while ((n = read(out[0], buffer + got, sizeof buffer - 1 - got)) > 0)
        got += n;
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    long long painted = 0, made = 0;
    long kib = 0;
    if (std::sscanf(buffer, "%lld %ld %lld", &painted, &kib, &made) != 3)
        return false;
    sample = {double(painted - start) / 1e6, kib, double(painted - made) / 1e6};
    return true;
}

// Between two starts: long enough for the display server to finish with the
// last one.
constexpr useconds_t SettleUs = 150000;

// Takes a copy, so sorting leaves the caller's samples in order. An even count gives the upper
// middle value: index 2 of 4. The vector must not be empty.
template <typename T>
T median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    const QByteArray probe = QFile::encodeName(QCoreApplication::applicationDirPath() + "/startup_probe");

    // A private per-user store remembering a copy of the example Config.txt.
    QTemporaryDir home;
    QFile::copy(QStringLiteral(FORGEBENCH_SOURCE_DIR "/examples/Config.txt"), home.filePath("Config.txt"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Ravelin").setValue("Config Location", home.filePath("Config.txt"));
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());

    std::printf("%-14s %12s %12s %12s   (median of %d runs each, taken in turn)\n", "window", "first frame",
                "peak memory", "from app", runs);
    const char *const modes[] = {"--empty", "--window"};
    std::vector<Sample> samples[2];
    for (const char *mode : modes) {
        Sample warm{};
        runOnce(probe, mode, warm); // warm the caches
    }
    for (int i = 0; i < runs; ++i) {
        for (int m = 0; m < 2; ++m) {
            usleep(SettleUs);
            Sample s{};
            if (!runOnce(probe, modes[m], s)) {
                std::fprintf(stderr, "startup_probe %s failed (is there a display?)\n", modes[m]);
                return 1;
            }
            samples[m].push_back(s);
        }
    }
    const auto of = [](const std::vector<Sample> &v, auto field) {
        std::vector<double> values;
        for (const Sample &s : v)
            values.push_back(double(s.*field));
        return median(values);
    };
    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i)
        ratios.push_back(samples[1][i].ms / samples[0][i].ms);
    for (int m = 0; m < 2; ++m) {
        std::printf("%-14s %9.1f ms %9.1f MB %9.1f ms", modes[m] + 2, of(samples[m], &Sample::ms),
                    of(samples[m], &Sample::kib) / 1024.0, of(samples[m], &Sample::fromAppMs));
        if (m == 1)
            std::printf("   x%.2f time (ratio x%.2f), %+.1f MB", of(samples[1], &Sample::ms) / of(samples[0], &Sample::ms),
                        median(ratios), (of(samples[1], &Sample::kib) - of(samples[0], &Sample::kib)) / 1024.0);
        std::printf("\n");
    }
    return 0;
}
