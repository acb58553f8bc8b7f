// Makes one save, for tests that watch or disturb a save from outside the
// process (under strace, say, or racing another process):
//     FileSaveHelper <file> <key> <value> [pause-ms]
// sets the line "key=value" of a file of such lines. With a pause, it prints
// "read" once it has read the file, and waits that long just before it puts
// the new file in place. It prints "written" once the save says so. Exit
// status: 0 written, 1 nothing to change, 2 failed (the reason on standard
// error).

#include "TestFiles.h"
#include "os/FileTransaction.h"
#include "os/SystemCalls.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s <file> <key> <value> [pause-ms]\n", argv[0]);
        return 3;
    }
    const QByteArray key = argv[2];
    const QByteArray value = argv[3];
    const int pauseMs = argc == 5 ? std::atoi(argv[4]) : 0;
    if (pauseMs > 0) {
        using forge::sys::Call;
        forge::sys::setFaultHook([pauseMs](Call call) -> std::optional<forge::sys::Fault> {
            if (call == Call::Replace || call == Call::Exchange || call == Call::Rename
                || call == Call::RenameNoReplace)
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            return std::nullopt;
        });
    }
    QString error;
    const forge::UpdateResult result = forge::updateFile(
        QString::fromLocal8Bit(argv[1]),
        [&](const forge::FileContent &c) {
            if (pauseMs > 0) {
                std::printf("read\n");
                std::fflush(stdout);
            }
            return std::optional(forge::test::withKeyLine(c.bytes, key, value));
        },
        &error);
    switch (result) {
    case forge::UpdateResult::Written:
        std::printf("written\n");
        std::fflush(stdout);
        return 0;
    case forge::UpdateResult::Unchanged:
        return 1;
    case forge::UpdateResult::Failed:
        break;
    }
    std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    return 2;
}
