// Starts startup_probe repeatedly, for the main window (with a remembered
// Config.txt that is loaded at start) and for an empty Qt window, and reports
// the median time from process start to the first painted frame and the
// median peak memory of each, and the median time from the application object
// to the first frame (what the window adds to Qt's own start, and less moved
// by the machine's load). Needs a display (run it under xvfb-run).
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

    std::printf("%-14s %12s %12s %12s   (median of %d runs)\n", "window", "first frame", "peak memory",
                "from app", runs);
    double emptyMs = 0;
    long emptyKib = 0;
    for (const char *mode : {"--empty", "--window"}) {
        std::vector<double> ms, fromApp;
        std::vector<long> kib;
        Sample warm{};
        runOnce(probe, mode, warm); // warm the caches
        for (int i = 0; i < runs; ++i) {
            Sample s{};
            if (!runOnce(probe, mode, s)) {
                std::fprintf(stderr, "startup_probe %s failed (is there a display?)\n", mode);
                return 1;
            }
            ms.push_back(s.ms);
            kib.push_back(s.kib);
            fromApp.push_back(s.fromAppMs);
        }
        const double m = median(ms);
        const long k = median(kib);
        std::printf("%-14s %9.1f ms %9.1f MB %9.1f ms", mode + 2, m, k / 1024.0, median(fromApp));
        if (emptyMs > 0)
            std::printf("   x%.2f time, %+.1f MB", m / emptyMs, (k - emptyKib) / 1024.0);
        std::printf("\n");
        emptyMs = emptyMs > 0 ? emptyMs : m;
        emptyKib = emptyKib > 0 ? emptyKib : k;
    }
    return 0;
}
