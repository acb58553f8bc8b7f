// Load and save of Config.txt beside their floors, one plain read and one
// durable rewrite of the same file (write a temporary file, sync it, rename
// it over the file, sync the folder), on three files:
//   example  examples/Config.txt
//   1 MiB    the example's keys after 1 MiB of sections the program does not
//            know (every lookup has to get past them)
//   1 MiB, known first
//            the example, then 1 MiB of sections the program does not know
//   4 MiB, 16 MiB
//            as the 1 MiB file, larger
//   100 MiB  unknown sections first, 100 MiB (few iterations)
// Parse times the document's share of a load: the bytes, already in memory,
// parsed and their encoding decided. (A load scans its bytes as they are
// read, so its parse costs less than Parse shows.) A load or save asks for
// huge pages for buffers of 16 MiB and more (format/LargeBuffer.h); the
// floors' buffers are QFile's and do not, so at 100 MiB a load can take
// less time than its plain read.
// Load and the saves run against plain controls (testsupport/FakeControls.h),
// each found with one hash lookup: the window's widgets cost more to set.
// Files are made in FORGEBENCH_BENCH_DIR, or else a temporary folder.
//
// settings_bench --peak-save: the peak memory of one save of the 100 MiB
// file with one change, against the file's size (Linux).
#include "FakeControls.h"
#include "format/IniFile.h"
#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

QString scratch()
{
    static const QString dir = [] {
        const QByteArray wanted = qgetenv("FORGEBENCH_BENCH_DIR");
        if (!wanted.isEmpty())
            return QString::fromLocal8Bit(wanted);
        static QTemporaryDir temporary;
        return temporary.path();
    }();
    return dir;
}

QByteArray exampleBytes()
{
    QFile f(QStringLiteral(FORGEBENCH_SOURCE_DIR "/examples/Config.txt"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the example Config.txt");
    return f.readAll();
}

// Sections the program does not know, then the example.
QByteArray unknownFirst(qint64 size)
{
    const QByteArray example = exampleBytes();
    QByteArray bytes;
    bytes.reserve(size + example.size() + 256);
    for (int n = 0; bytes.size() + example.size() < size; ++n) {
        bytes += "[Map" + QByteArray::number(n) + "]\r\n";
        for (int k = 0; k < 8; ++k)
            bytes += "Spawn" + QByteArray::number(k) + "=" + QByteArray::number(n * 31 + k) + " 128 -64 90\r\n";
        bytes += "\r\n";
    }
    return bytes + example;
}

// The example, then sections the program does not know.
QByteArray unknownLast(qint64 size)
{
    const QByteArray example = exampleBytes();
    const QByteArray unknown = unknownFirst(size);
    return example + unknown.first(unknown.size() - example.size());
}

QString fixture(const char *name, const QByteArray &bytes)
{
    const QString path = QDir(scratch()).filePath(QLatin1String(name));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write the fixture");
    return path;
}

enum File { Example, OneMiB, HundredMiB, OneMiBKnownFirst, FourMiB, SixteenMiB };

QString pathFor(int which)
{
    switch (which) {
    case Example: {
        static const QString path = fixture("example.txt", exampleBytes());
        return path;
    }
    case OneMiB: {
        static const QString path = fixture("large.txt", unknownFirst(qint64(1) << 20));
        return path;
    }
    case OneMiBKnownFirst: {
        static const QString path = fixture("large-known-first.txt", unknownLast(qint64(1) << 20));
        return path;
    }
    case FourMiB: {
        static const QString path = fixture("large-4.txt", unknownFirst(qint64(4) << 20));
        return path;
    }
    case SixteenMiB: {
        static const QString path = fixture("large-16.txt", unknownFirst(qint64(16) << 20));
        return path;
    }
    default: {
        static const QString path = fixture("huge.txt", unknownFirst(qint64(100) << 20));
        return path;
    }
    }
}

void Load(benchmark::State &state)
{
    const QString path = pathFor(int(state.range(0)));
    forge::test::FakeControls controls;
    std::unique_ptr<forge::SettingsFile> file;
    for (auto _ : state)
        forge::loadSettings(file, path, controls);
}

// The everyday save: one setting changed since the last one.
void SaveOneChange(benchmark::State &state)
{
    const QString path = pathFor(int(state.range(0)));
    forge::test::FakeControls controls;
    std::unique_ptr<forge::SettingsFile> file;
    forge::loadSettings(file, path, controls);
    int round = 0;
    for (auto _ : state) {
        controls.texts["meRocketDamage"] = QString::number(++round);
        forge::saveSettings(file, path, controls);
    }
}

// Every one of the 126 keys changed since the last save.
void SaveEveryKey(benchmark::State &state)
{
    const QString path = pathFor(int(state.range(0)));
    forge::test::FakeControls controls;
    std::unique_ptr<forge::SettingsFile> file;
    forge::loadSettings(file, path, controls);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        for (auto it = controls.texts.begin(); it != controls.texts.end(); ++it)
            it.value() = QString::number(round);
        for (auto it = controls.checks.begin(); it != controls.checks.end(); ++it)
            it.value() = round % 2;
        for (auto it = controls.indexes.begin(); it != controls.indexes.end(); ++it)
            it.value() = round % 2;
        controls.motd.fill(QString::number(round));
        state.ResumeTiming();
        forge::saveSettings(file, path, controls);
    }
}

// The load's share that is the document's: the file's bytes, already in
// memory, parsed and their encoding decided.
void Parse(benchmark::State &state)
{
    QFile f(pathFor(int(state.range(0))));
    if (!f.open(QIODevice::ReadOnly))
        state.SkipWithError("read failed");
    const QByteArray bytes = f.readAll();
    for (auto _ : state)
        benchmark::DoNotOptimize(forge::parseIniFile(bytes));
}

void PlainRead(benchmark::State &state)
{
    const QString path = pathFor(int(state.range(0)));
    for (auto _ : state) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(f.readAll());
    }
}

// Write a temporary file, sync it, rename it over the file, sync the folder.
bool durableRewrite(const QString &path, const QByteArray &bytes)
{
#ifdef Q_OS_UNIX
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".bench-tmp";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += n;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.constData(), target.constData()) != 0)
        return false;
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const bool synced = ::fsync(folder) == 0;
    return ::close(folder) == 0 && synced;
#else
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
#endif
}

void DurableRewrite(benchmark::State &state)
{
    const QString path = pathFor(int(state.range(0)));
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        state.SkipWithError("read failed");
    const QByteArray bytes = in.readAll();
    for (auto _ : state) {
        if (!durableRewrite(path, bytes))
            state.SkipWithError("rewrite failed");
    }
}

void Small(benchmark::internal::Benchmark *b)
{
    b->ArgName("file")->Arg(Example)->Arg(OneMiB)->Arg(OneMiBKnownFirst)->Arg(FourMiB)->Arg(SixteenMiB);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    b->Repetitions(5)->ReportAggregatesOnly(true);
}

void Huge(benchmark::internal::Benchmark *b)
{
    b->ArgName("file")->Arg(HundredMiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
    b->Repetitions(3)->ReportAggregatesOnly(true);
}

BENCHMARK(Load)->Apply(Small);
BENCHMARK(Parse)->Apply(Small);
BENCHMARK(SaveOneChange)->Apply(Small);
BENCHMARK(SaveEveryKey)->Apply(Small)->Iterations(10);
BENCHMARK(PlainRead)->Apply(Small);
BENCHMARK(DurableRewrite)->Apply(Small);
BENCHMARK(Load)->Apply(Huge);
BENCHMARK(Parse)->Apply(Huge);
BENCHMARK(SaveOneChange)->Apply(Huge);
BENCHMARK(SaveEveryKey)->Apply(Huge);
BENCHMARK(PlainRead)->Apply(Huge);
BENCHMARK(DurableRewrite)->Apply(Huge);

// Kilobytes of a /proc/self/status field.
qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

int peakSave()
{
    const QString path = pathFor(HundredMiB);
    const qint64 size = QFileInfo(path).size();
    forge::test::FakeControls controls;
    std::unique_ptr<forge::SettingsFile> file;
    forge::loadSettings(file, path, controls);
    controls.texts["meRocketDamage"] = QStringLiteral("101");
    const qint64 before = statusKiB("VmRSS:");
    // Resets the peak to the present size (Linux 4.0 and later).
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        std::fprintf(stderr, "cannot reset the peak: the figure includes the load\n");
    clear.close();
    forge::saveSettings(file, path, controls);
    const qint64 peak = statusKiB("VmHWM:");
    std::printf("file %.1f MiB; RSS before the save %.1f MiB; peak during the save %.1f MiB = %.2f x the file\n",
                double(size) / (1 << 20), double(before) / 1024, double(peak) / 1024, double(peak) * 1024 / double(size));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--peak-save") == 0)
        return peakSave();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
