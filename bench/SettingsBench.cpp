// Load and save of Config.txt through the INI engine, beside one plain read
// and one atomic rewrite of the same file, on the example file and on a
// generated 1 MiB file (the same keys plus many sections the program does not
// know).
#include "FakeControls.h"
#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

QByteArray exampleBytes()
{
    QFile f(QStringLiteral(FORGEBENCH_SOURCE_DIR "/examples/Config.txt"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the example Config.txt");
    return f.readAll();
}

QByteArray largeBytes()
{
    QByteArray bytes = exampleBytes();
    for (int n = 0; bytes.size() < 1024 * 1024; ++n) {
        bytes += "\r\n[Map" + QByteArray::number(n) + "]\r\n";
        for (int k = 0; k < 8; ++k)
            bytes += "Spawn" + QByteArray::number(k) + "=" + QByteArray::number(n * 31 + k) + " 128 -64 90\r\n";
    }
    return bytes;
}

QString fixture(const char *name, const QByteArray &bytes)
{
    const QString path = scratch().filePath(QLatin1String(name));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write the fixture");
    return path;
}

QString pathFor(int which)
{
    static const QString example = fixture("example.txt", exampleBytes());
    static const QString large = fixture("large.txt", largeBytes());
    return which == 0 ? example : large;
}

void Load(benchmark::State &state)
{
    const QString path = pathFor(int(state.range(0)));
    forge::test::FakeControls controls;
    std::unique_ptr<forge::SettingsFile> file;
    for (auto _ : state)
        forge::loadSettings(file, path, controls);
}

// Every key changed: 126 atomic rewrites of the file.
void Save(benchmark::State &state)
{
    const QString path = pathFor(int(state.range(0)));
    forge::test::FakeControls controls;
    std::unique_ptr<forge::SettingsFile> file;
    forge::loadSettings(file, path, controls);
    int round = 0;
    for (auto _ : state) {
        // Every value differs from the file's, so that all 126 keys are
        // really rewritten.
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

// The everyday save: one setting changed, the other 125 keys and the message
// lines written back unchanged.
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

void AtomicRewrite(benchmark::State &state)
{
    const QString path = pathFor(int(state.range(0)));
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        state.SkipWithError("read failed");
    const QByteArray bytes = in.readAll();
    for (auto _ : state) {
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            state.SkipWithError("rewrite failed");
    }
}

void Files(benchmark::internal::Benchmark *b)
{
    b->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    b->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(Load)->Apply(Files);
BENCHMARK(Save)->Apply(Files)->Iterations(3);
BENCHMARK(SaveOneChange)->Apply(Files);
BENCHMARK(PlainRead)->Apply(Files);
BENCHMARK(AtomicRewrite)->Apply(Files);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
